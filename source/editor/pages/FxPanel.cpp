/*
 * Builds one effect's card from a table of parameter suffixes and captions. The constructor turns
 * each entry into a menu or a knob by its parameter's type; resized measures the menu captions,
 * has layoutFxPanel compute the rectangles and keeps the caption areas for paint. refresh samples
 * the on parameter into shownOn, which paint reads, so border and header agree with the dimming.
 * Menus, their captions and the caption areas share one index.
 */
#include "FxPanel.h"

#include "../Theme.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>

namespace kv
{
namespace
{
constexpr int knobHeight = 76;
constexpr int controlRowHeight = 76;
constexpr float captionFontHeight = 9.5f;
} // namespace

int getFxMenuCaptionWidth (const juce::String& caption)
{
    return (int) std::ceil (makeFont (captionFontHeight).getStringWidthFloat (caption)) + 2;
}

// At 300 x 200 the inner area is 280 x 184: the header takes 22, the gap 8, and the display starts
// at y 38 with height 154 - 82 = 72. The clamps keep sizes from going negative in a tiny panel.
FxPanelLayout layoutFxPanel (int width, int height, int numKnobs, const std::vector<int>& menuCaptionWidths)
{
    FxPanelLayout l;
    const int iw = juce::jmax (width - 20, 0);
    const int ih = juce::jmax (height - 16, 0);

    const int hh = juce::jmin (22, ih);
    const int bw = juce::jmin (22, iw);
    l.powerButton = { 10, 8, bw, hh };
    const int rw = iw - bw;

    int remaining = ih - hh;
    const int gap = juce::jmin (8, remaining);
    remaining -= gap;
    const int dy = 8 + hh + gap;
    // 82 is the 6 px gap plus the 76 px control row. In a panel too low for both, the display
    // shrinks to 0 while the row keeps its full height and reaches past the bottom margin.
    const int dh = juce::jmax (remaining - 82, 0);
    l.display = { 10, dy, iw, dh };

    const int rowY = dy + dh + 6;
    const int rh = controlRowHeight;
    l.controlRow = { 10, rowY, iw, rh };

    const int numMenus = (int) menuCaptionWidths.size();
    int areaX = 10, areaW = iw;

    // A single menu goes into the header, right-aligned, so the knobs keep the full row. At width
    // 300, rw is 258, the menu spans 210 to 290, and a 30 px caption spans 175 to 205, ending 5 px
    // before it.
    if (numMenus == 1)
    {
        const int mw = juce::jmin (80, rw);
        l.menus.push_back ({ 10 + bw + rw - mw, 8, mw, hh });
        const int free = rw - mw - juce::jmin (5, rw - mw);
        const int cw = juce::jmax (juce::jmin (free, menuCaptionWidths.front()), 0);
        l.captions.push_back ({ 10 + bw + free - cw, 8, cw, hh });
    }
    else if (numMenus > 1)
    {
        // Several menus stack in a column at the left of the row, each under its caption. Two
        // menus have slots of 38 with a 22 px menu in each; with three, the slot is 25 and the
        // menu is squeezed to 10 px.
        const int mc = juce::jmin (74, iw);
        const int columnGap = juce::jmin (6, iw - mc);
        areaX = 10 + mc + columnGap;
        areaW = iw - mc - columnGap;

        const int slot = rh / numMenus;
        for (int i = 0; i < numMenus; ++i)
        {
            const int y0 = rowY + i * slot;
            const int s = juce::jmin (slot, rh - i * slot);
            const int u = juce::jmax (s - 2, 0);
            const int captionH = juce::jmin (13, u);
            l.captions.push_back ({ 10, y0 + 1, mc, captionH });
            l.menus.push_back ({ 10, y0 + 1 + captionH, mc, juce::jmin (22, u - captionH) });
        }
    }

    const int n = numKnobs;
    // jmax avoids a division by zero in a panel without knobs. Three knobs in 280 px get 78 each,
    // not 93, and start at 10 + (280 - 234) / 2 = 33, which centres the group.
    const int kw = juce::jmin (78, areaW / juce::jmax (n, 1));
    const int x0 = areaX + (areaW - n * kw) / 2;
    for (int k = 0; k < n; ++k)
        l.knobs.push_back ({ x0 + k * kw, rowY + (rh - knobHeight) / 2, kw, knobHeight });
    return l;
}

//==============================================================================
const std::vector<FxPanel::ControlList>& FxPanel::controlTable()
{
    // The outer position is the effect index and the suffix goes into fxParamId, so a changed
    // order or suffix binds controls to other parameters.
    static const std::vector<ControlList> table {
        { { "bits", "BITS" }, { "rate", "RATE" }, { "mix", "MIX" } },
        { { "type", "TYPE" }, { "amount", "AMOUNT" }, { "tone", "TONE" }, { "mix", "MIX" } },
        { { "rate", "RATE" }, { "depth", "DEPTH" }, { "mix", "MIX" } },
        { { "time", "TIME" }, { "feedback", "FEEDBACK" }, { "pingpong", "PING PONG" }, { "tone", "TONE" }, { "mix", "MIX" } },
        { { "type", "TYPE" }, { "size", "SIZE" }, { "damping", "DAMPING" }, { "mix", "MIX" } },
        { { "length", "LENGTH" }, { "hold", "REPEAT" }, { "decay", "DECAY" }, { "pitch", "PITCH" }, { "mix", "MIX" } },
        { { "rate", "RATE" }, { "depth", "DEPTH" }, { "feedback", "FEEDBACK" }, { "mix", "MIX" } },
        { { "length", "LENGTH" }, { "mix", "MIX" } },
        { { "mode", "MODE" }, { "size", "SIZE" }, { "density", "DENSITY" }, { "pitch", "PITCH" }, { "spray", "SPRAY" },
          { "feedback", "FEEDBACK" }, { "mix", "MIX" } },
    };
    return table;
}

FxPanel::FxPanel (BrimvolterAudioProcessor& p, int index, std::vector<Live*>& liveComponents)
    : processor (&p),
      effectIndex (index),
      powerButton (p, fxParamId (index, "on"), Theme::accent),
      display (p, index)
{
    addAndMakeVisible (powerButton);
    addAndMakeVisible (display);
    // Only the panel is listed, as its refresh also refreshes the display.
    liveComponents.push_back (this);

    onValue = p.valueTreeState.getRawParameterValue (fxParamId (index, "on"));

    if (index >= 0 && index < (int) controlTable().size())
    {
        for (const auto& [suffix, caption] : controlTable()[(size_t) index])
        {
            const auto id = fxParamId (index, suffix);
            const int parameterIndex = p.getParameterIndex (id);
            const bool isChoice = parameterIndex >= 0 && parameterIndex < (int) p.paramSpecs.size()
                               && p.paramSpecs[(size_t) parameterIndex].type == ParamType::Choice;
            if (isChoice)
            {
                // The menu gets no caption of its own; paint draws it from menuCaptions, so the
                // two arrays must grow together.
                auto* menu = menus.add (new Menu (p, id, {}));
                addAndMakeVisible (menu);
                menu->box.setTooltip (juce::String (caption).toLowerCase());
                menuCaptions.add (caption);
            }
            else
            {
                const bool isMix = juce::String (suffix) == "mix";
                auto* knob = knobs.add (new Knob (p, id, caption, isMix ? Theme::blue : Theme::accent));
                addAndMakeVisible (knob);
            }
        }
    }

    // Needs the knobs to exist, as it sets their opacity. firstRefreshPending makes this call
    // apply the off look too, although shownOn already starts as false.
    refresh();
}

FxPanel::~FxPanel() = default;

void FxPanel::resized()
{
    std::vector<int> captionWidths;
    for (const auto& caption : menuCaptions)
        captionWidths.push_back (getFxMenuCaptionWidth (caption));

    const auto l = layoutFxPanel (getWidth(), getHeight(), knobs.size(), captionWidths);
    powerButton.setBounds (l.powerButton);
    display.setBounds (l.display);
    for (int i = 0; i < menus.size(); ++i)
        menus[i]->setBounds (l.menus[(size_t) i]);
    for (int k = 0; k < knobs.size(); ++k)
        knobs[k]->setBounds (l.knobs[(size_t) k]);
    captionAreas = l.captions;
}

void FxPanel::paint (juce::Graphics& g)
{
    const bool on = shownOn;
    paintCard (g, getLocalBounds().toFloat(), 8.0f, on ? Theme::accent : juce::Colours::transparentBlack);

    g.setColour (on ? Theme::accent : Theme::outline.brighter (0.3f));
    g.fillEllipse (38.0f, 9.0f, 20.0f, 20.0f);
    g.setColour (on ? Theme::dark : Theme::text);
    g.setFont (makeFont (11.0f));
    g.drawText (juce::String (effectIndex + 1), juce::Rectangle<int> (38, 9, 20, 20), juce::Justification::centred, false);

    g.setColour (on ? Theme::text : Theme::dimText);
    g.setFont (makeFont (14.0f));
    g.drawText (effectIndex >= 0 && effectIndex < fxDisplayNames.size() ? fxDisplayNames[effectIndex] : juce::String(),
                juce::Rectangle<int> (64, 8, 120, 22), juce::Justification::centredLeft, true);

    g.setColour (Theme::dimText);
    g.setFont (makeFont (captionFontHeight));
    const auto justification = menus.size() <= 1 ? juce::Justification::centredRight : juce::Justification::centredLeft;
    // The second bound covers a paint before the first resized, when captionAreas is still empty.
    for (int i = 0; i < menuCaptions.size() && i < (int) captionAreas.size(); ++i)
        g.drawText (menuCaptions[i], captionAreas[(size_t) i], justification, true);
}

void FxPanel::refresh()
{
    const bool on = onValue != nullptr && onValue->load (std::memory_order_relaxed) > 0.5f;
    if (on != shownOn || firstRefreshPending)
    {
        shownOn = on;
        firstRefreshPending = false;
        display.setAlpha (on ? 1.0f : offDisplayAlpha);
        for (auto* knob : knobs)
            knob->setAlpha (on ? 1.0f : offKnobAlpha);
        ++refreshRepaints;
        repaint();
    }
    // Outside the test above, because the picture follows values that can change while the switch
    // stays put.
    display.refresh();
}
} // namespace kv
