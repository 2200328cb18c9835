/*
 * Lays out and paints a card that holds an XY pad above two axis sections. The constructor builds
 * the children from the processor and the caller's list of live components. resized() shares out
 * the height from the bottom up, so the pad gets what the axes leave.
 */
#include "XyPanel.h"

#include "../Theme.h"
#include "engine/processor/PluginProcessor.h"

namespace kv
{
XyPanel::XyPanel (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents)
    : pad (processor),
      xAxis (processor, SourceXyX, liveComponents),
      yAxis (processor, SourceXyY, liveComponents)
{
    addAndMakeVisible (pad);
    addAndMakeVisible (xAxis);
    addAndMakeVisible (yAxis);
    // The list keeps a raw pointer to a member, so it must not be used once this panel is
    // destroyed.
    liveComponents.push_back (&pad);
}

XyPanel::~XyPanel() = default;

void XyPanel::resized()
{
    const int cw = juce::jmax (getWidth() - 20, 0);
    const int ch = juce::jmax (getHeight() - 16, 0);
    const int hh = juce::jmin (ch, 28);
    // r is the height still free below the title strip. At height 500, r starts at 456, the axes
    // land at y 334 and 168, and the pad gets 124 from y 36. In a short panel the pad reaches zero
    // first, then the X axis.
    int r = ch - hh;
    const int y0 = 8 + hh;

    const int yh = juce::jmin (r, 158);
    yAxis.setBounds (10, 8 + ch - yh, cw, yh);
    r -= yh;

    r -= juce::jmin (r, 8);
    const int xh = juce::jmin (r, 158);
    xAxis.setBounds (10, y0 + r - xh, cw, xh);
    r -= xh;

    pad.setBounds (10, y0, cw, r - juce::jmin (r, 8));
}

void XyPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    paintCard (g, getLocalBounds().toFloat(), 8.0f, Theme::accent);

    g.setColour (Theme::text);
    g.setFont (makeFont (14.0f));
    g.drawText ("XY PAD", juce::Rectangle<int> (12, 8, 120, 22), juce::Justification::centredLeft, true);

    g.setColour (Theme::dimText);
    g.setFont (makeFont (10.0f));
    g.drawText ("drag a knob's name onto the pad",
                juce::Rectangle<int> (12, 8, juce::jmax (w - 24, 0), juce::jmin (juce::jmax (h - 16, 0), 22)),
                juce::Justification::centredRight, true);
}
} // namespace kv
