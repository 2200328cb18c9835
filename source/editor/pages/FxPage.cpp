/*
 * Arranges the effect panels in rows of three beside an XY panel on the right, and paints small
 * arrows between neighbours in a row. The geometry is kept in two free functions that work on
 * plain numbers and rectangles; the page applies their results to its components.
 */
#include "FxPage.h"

#include "../Theme.h"
#include "engine/processor/PluginProcessor.h"

namespace kv
{
FxPageLayout layoutFxPage (int width, int height, int numPanels)
{
    FxPageLayout l;
    // The XY panel takes its width first, so a page of 470 px or less leaves the effect panels a
    // width of 0.
    const int xw = juce::jmin (width, 470);
    l.xyPanel = { width - xw, 0, xw, height };

    const int r = width - xw;
    // Two 12 px gaps and 8 px before the XY panel are taken off. At 1498 x 624, r is 1028 and
    // panels are 332 x 200; panel 4 sits at x 344, y 212.
    const int pw = juce::jmax ((r - juce::jmin (r, 8) - 24) / 3, 0);
    const int ph = juce::jmax ((height - 24) / 3, 0);
    for (int i = 0; i < numPanels; ++i)
        l.panels.push_back ({ (pw + 12) * (i % 3), (ph + 12) * (i / 3), pw, ph });
    return l;
}

std::vector<ChainArrow> getChainArrows (const std::vector<juce::Rectangle<int>>& panels)
{
    std::vector<ChainArrow> arrows;
    for (size_t i = 0; i + 1 < panels.size(); ++i)
    {
        if (i % 3 == 2)
            continue; // the last panel of a row has no arrow after it
        // Centres the arrow in the gap: edges at 332 and 344 give c = 338, with the base at 335
        // and the tip at 342.
        const float c = (float) (panels[i].getRight() + panels[i + 1].getX()) * 0.5f;
        const float t = (float) (panels[i].getY() + 19);
        arrows.push_back ({ { c - 3.0f, t - 5.0f }, { c - 3.0f, t + 5.0f }, { c + 4.0f, t } });
    }
    return arrows;
}

FxPage::FxPage (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents)
    : xyPanel (processor, liveComponents)
{
    for (int i = 0; i < fxIds.size(); ++i)
    {
        auto* panel = panels.add (new FxPanel (processor, i, liveComponents));
        addAndMakeVisible (panel);
    }
    addAndMakeVisible (xyPanel);
}

FxPage::~FxPage() = default;

void FxPage::resized()
{
    const auto l = layoutFxPage (getWidth(), getHeight(), panels.size());
    xyPanel.setBounds (l.xyPanel);
    for (int i = 0; i < panels.size(); ++i)
        panels[i]->setBounds (l.panels[(size_t) i]);
}

void FxPage::paintOverChildren (juce::Graphics& g)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* panel : panels)
        bounds.push_back (panel->getBounds());

    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x8c));
    for (const auto& a : getChainArrows (bounds))
    {
        juce::Path arrow;
        arrow.addTriangle (a.top, a.bottom, a.tip);
        g.fillPath (arrow);
    }
}
} // namespace kv
