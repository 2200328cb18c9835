/*
 * Creates the SYNTH page's cards as child components and places them on each resize with the
 * rectangles from layoutSynthPage. Card i takes rectangle i, so the loops in the constructor must
 * create no more cards than the layout's arrays hold.
 */
#include "SynthPage.h"

#include "SynthLayout.h"

namespace kv
{
SynthPage::SynthPage (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents)
    : filterPanel (processor, liveComponents),
      ampPanel (processor, liveComponents),
      modPanel (processor, liveComponents)
{
    // OwnedArray::add returns the pointer it was given, so each panel is owned before it is shown.
    for (int i = 0; i < 4; ++i)
        addAndMakeVisible (lfoPanels.add (new LfoPanel (processor, i, liveComponents)));
    for (int i = 0; i < 4; ++i)
        addAndMakeVisible (oscillatorPanels.add (new OscillatorPanel (processor, i, liveComponents)));
    addAndMakeVisible (filterPanel);
    addAndMakeVisible (ampPanel);
    addAndMakeVisible (modPanel);
}

SynthPage::~SynthPage() = default;

void SynthPage::resized()
{
    const auto layout = layoutSynthPage (getWidth(), getHeight());
    for (int i = 0; i < lfoPanels.size(); ++i)
        lfoPanels[i]->setBounds (layout.lfos[(size_t) i]);
    for (int i = 0; i < oscillatorPanels.size(); ++i)
        oscillatorPanels[i]->setBounds (layout.oscillators[(size_t) i]);
    filterPanel.setBounds (layout.filter);
    ampPanel.setBounds (layout.amp);
    modPanel.setBounds (layout.modulation);
}
} // namespace kv
