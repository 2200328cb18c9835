#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "CachedBackground.h"

class BrimvolterAudioProcessor;

namespace kv
{
struct Wavetable;

// The frames of an oscillator's wavetable as 22 stacked layers in perspective, each with the
// oscillator's warp applied, the layer nearest the position highlighted. Clicking or dragging
// across it sets the position, one change gesture per press.
class WavetableDisplay : public juce::Component,
                         public OpaqueFace,
                         public Live
{
public:
    WavetableDisplay (BrimvolterAudioProcessor& processor, int oscillatorIndex);
    ~WavetableDisplay() override;

    static constexpr int numLayers = 22;
    static constexpr int pointsPerLayer = 97;

    void paint (juce::Graphics&) override;
    void refresh() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The path of layer k (0 front .. 21 back) of a table in a display of the given size.
    static juce::Path buildFramePath (const Wavetable& table, int layer, int warpMode, float warpAmount, int width, int height);

    // The table the oscillator's "table" parameter names, or null.
    const Wavetable* getTable() const;

    // The whole picture, painted again only when a value it shows (or the size or scale) changed.
    CachedBackground picture;

private:
    void paintPicture (juce::Graphics&);
    void setPositionFrom (const juce::MouseEvent&);
    void endGesture();

    BrimvolterAudioProcessor* processor = nullptr;
    int oscillatorIndex = 0;
    juce::String signature;
    juce::StringArray ids;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableDisplay)
};
} // namespace kv
