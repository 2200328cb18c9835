#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "FxPanel.h"
#include "XyPanel.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// The page sizes of everything on the FX page of width x height: the nine effect panels in chain
// order, three per row, and the XY column at the right.
struct FxPageLayout
{
    juce::Rectangle<int> xyPanel;
    std::vector<juce::Rectangle<int>> panels;
};
FxPageLayout layoutFxPage (int width, int height, int numPanels = FxPanel::numEffects);

// The arrow head between two neighbouring panels of a row, pointing right, level with the headers.
struct ChainArrow
{
    juce::Point<float> top, bottom, tip;
};
std::vector<ChainArrow> getChainArrows (const std::vector<juce::Rectangle<int>>& panels);

// The effects page: the nine effect panels of the chain and the XY panel.
class FxPage : public juce::Component
{
public:
    FxPage (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~FxPage() override;

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    const juce::OwnedArray<FxPanel>& getPanels() const noexcept { return panels; }
    XyPanel& getXyPanel() noexcept { return xyPanel; }

private:
    juce::OwnedArray<FxPanel> panels;
    XyPanel xyPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPage)
};
} // namespace kv
