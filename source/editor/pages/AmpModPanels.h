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
// The text of a TARGETS button for a number of routes: "NO TARGETS", "1 TARGET", "2 TARGETS".
juce::String makeTargetsText (int numRoutes);
// The number of routes in the processor's list that leave a source.
int countRoutesFrom (const BrimvolterAudioProcessor& processor, int source);

// The AMP ENVELOPE card: the amplitude envelope's graph and its five knobs.
class AmpPanel : public juce::Component,
                 public OpaqueFace
{
public:
    AmpPanel (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~AmpPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    EnvelopeGraph graph;
    Knob attack, decay, sustain, release, velocity;

    // The card and its captions, painted into the cached background.
    CachedBackground background;

private:
    void paintContent (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPanel)
};

// The MODULATION card: the modulation envelope (drag handle, TARGETS button, graph, four knobs)
// and the drag handles of the performance sources.
class ModPanel : public juce::Component,
                 public OpaqueFace,
                 public Live
{
public:
    ModPanel (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~ModPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

    BrimvolterAudioProcessor* processor = nullptr;
    DragBadge dragHandle;
    juce::TextButton targetsButton;
    EnvelopeGraph graph;
    Knob attack, decay, sustain, release;
    juce::OwnedArray<DragBadge> playingHandles;
    juce::Rectangle<int> envelopeHeader, playingHeader;
    int shownTargetCount = -1;

    // The card and its captions, painted into the cached background.
    CachedBackground background;

private:
    void paintContent (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModPanel)
};
} // namespace kv
