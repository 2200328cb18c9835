#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "AmpModPanels.h"
#include "FilterPanel.h"
#include "LfoPanel.h"
#include "OscillatorPanel.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// The SYNTH page: four LFO cards on the left, the four oscillators in the middle, and the filter,
// amp and modulation cards on the right. It paints nothing itself.
class SynthPage : public juce::Component
{
public:
    // Every panel appends its refreshing parts to the list (the main panel's refresh timer walks it).
    SynthPage (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~SynthPage() override;

    void resized() override;

    juce::OwnedArray<LfoPanel> lfoPanels;
    juce::OwnedArray<OscillatorPanel> oscillatorPanels;
    FilterPanel filterPanel;
    AmpPanel ampPanel;
    ModPanel modPanel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPage)
};
} // namespace kv
