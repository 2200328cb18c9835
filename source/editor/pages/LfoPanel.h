#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../Live.h"
#include "CachedBackground.h"
#include "../ModSlider.h"

#include <cstdint>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// One cycle of an LFO's shape with a dot on the running LFO. The random shapes are drawn with the
// values of the cycle the LFO is in, so the dot rides on the line the engine plays.
class LfoDisplay : public juce::Component,
                   public OpaqueFace,
                   public Live
{
public:
    LfoDisplay (BrimvolterAudioProcessor& processor, int lfoIndex);
    ~LfoDisplay() override;

    void paint (juce::Graphics&) override;
    void refresh() override;

    // The picture's curve for a shape and cycle in a display of the given size (161 points).
    static juce::Path makeCurve (int shape, std::int64_t cycle, int lfoIndex, int width, int height);

private:
    BrimvolterAudioProcessor* processor = nullptr;
    int lfoIndex = 0;
    // Reads the running LFO's phase, value and cycle once: the dot is drawn where they were read,
    // so a repaint of only the dot's old and new places always covers the dot that is drawn.
    void sampleRunningLfo();
    juce::Rectangle<int> getDotArea() const;

    juce::String signature;
    float lastDrawnPhase = -1.0f;
    float shownValue = 0.0f;
    bool sampled = false;
    std::int64_t lastDrawnCycle = 0;
    juce::StringArray ids;
    // The well, grid, curve and caption (everything but the dot), painted again only when the
    // shape, the random cycle or the size changes.
    CachedBackground staticLayer;
    juce::String staticSignature;
    std::int64_t staticCycle = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoDisplay)
};

// An LFO card: drag handle, TARGETS button, shape, synced rate or free speed (SYNC picks which is
// shown), phase and smoothing, and the display.
class LfoPanel : public juce::Component,
                 public OpaqueFace,
                 public Live
{
public:
    LfoPanel (BrimvolterAudioProcessor& processor, int lfoIndex, std::vector<Live*>& liveComponents);
    ~LfoPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;
    void updateRateControls();

    BrimvolterAudioProcessor* processor = nullptr;
    int lfoIndex = 0;
    DragBadge dragHandle;
    juce::TextButton targetsButton;
    Menu shape, rate;
    Pill sync;
    Knob speed, phase, smooth;
    LfoDisplay display;
    int shownTargetCount = -1;

    // The card and its captions, painted into the cached background.
    CachedBackground background;

private:
    void paintContent (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPanel)
};
} // namespace kv
