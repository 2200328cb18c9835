#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../Live.h"
#include "CachedBackground.h"
#include "../ModSlider.h"
#include "EnvelopeGraph.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// The filter's magnitude response, drawn from the parameter values with closed-form formulas.
class FilterGraph : public juce::Component,
                    public OpaqueFace,
                    public Live
{
public:
    explicit FilterGraph (BrimvolterAudioProcessor& processor);
    ~FilterGraph() override;

    void paint (juce::Graphics&) override;
    void refresh() override;

    // The curve's path for a graph of the given size (161 points, 20 Hz .. 20 kHz).
    static juce::Path makeCurve (int type, float cutoff, float resonance01, int width, int height);

    // The picture, painted again only when a value it shows (or the size or scale) changed.
    CachedBackground picture;

private:
    void paintPicture (juce::Graphics&);

    BrimvolterAudioProcessor* processor = nullptr;
    juce::String signature;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGraph)
};

// The FILTER card: switch, type and character, the oscillators' routing pills, the response
// graph, the six filter knobs, FAT and DRIVE, and the filter envelope.
class FilterPanel : public juce::Component,
                    public OpaqueFace,
                    public Live
{
public:
    FilterPanel (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~FilterPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

    bool isShownOn() const noexcept { return shownOn; }

    BrimvolterAudioProcessor* processor = nullptr;
    bool shownOn = true;
    PowerButton power;
    Menu type, character;
    juce::OwnedArray<Pill> oscillatorPills;
    FilterGraph graph;
    Knob cutoff, resonance, drive, key, velocity, envelope;
    Pill fat, driveOn;
    EnvelopeGraph envelopeGraph;
    Knob attack, decay, sustain, release;
    juce::Rectangle<int> envelopeHeader;

    // The card and its captions, painted into the cached background.
    CachedBackground background;

private:
    void paintContent (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterPanel)
};
} // namespace kv
