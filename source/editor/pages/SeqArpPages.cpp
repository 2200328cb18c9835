/*
 * Lays out, paints and wires the sequencer and arpeggiator pages. Both take their geometry from
 * the pure functions in seqarp, which cut sizes to the room left instead of letting them go
 * negative, and both draw their two background cards through paintHeader. The controls are bound
 * to parameters by id, while the dice call the processor to randomise steps. Each constructor adds
 * its lanes and the page itself to the shared live list, and refresh repaints the header when an
 * on/off switch differs from what was last seen.
 */
#include "SeqArpPages.h"

#include "engine/processor/PluginProcessor.h"
#include "../Theme.h"

namespace kv
{
namespace seqarp
{
const char* const seqHint = "Runs with the host's transport; stopped, it runs while you hold a key, and held keys transpose it. "
                            "Each step plays the chord on its knob.";
const char* const arpHint = "Hold a chord. Runs with the host's transport, or from the first key. Click a step to change its type.";
const char* const arpWarning = "The sequencer is on: it has the keys, so the arp waits. Switch SEQ off to arpeggiate.";

// A page lower than 108 px is all header, which leaves a height of 0 for the gap and the lanes.
int headerHeight (int pageHeight) noexcept { return juce::jlimit (0, 108, pageHeight); }

// The gap gives way before the header does: a page 110 px high has a header of 108 and a gap of 2.
int cardGap (int pageHeight) noexcept { return juce::jmax (juce::jmin (pageHeight - headerHeight (pageHeight), 8), 0); }

// Example for a page 300 px wide, where the inner width ends at x 290: the items {0,100}, {8,62},
// {0,110}, {8,62} give x 10, 118, 180 and 290 with widths 100, 62, 110 and 0. An item without room
// still adds its pair, so callers can index the result by fixed positions.
std::vector<int> layoutRow (const std::vector<RowItem>& items, int pageWidth)
{
    // Returns the x and the cut width of each item, in pairs.
    std::vector<int> result;
    const int right = 10 + juce::jmax (pageWidth - 20, 0);
    int x = 10;
    for (const auto& item : items)
    {
        x += juce::jlimit (0, juce::jmax (right - x, 0), item.gapBefore);
        const int width = juce::jlimit (0, juce::jmax (right - x, 0), item.width);
        result.push_back (x);
        result.push_back (width);
        x += width;
    }
    return result;
}

juce::Rectangle<int> diceBounds (int index, int pageWidth) noexcept
{
    // 472 is the width of the whole row, five dice of 88 and four gaps of 8. On a page 1000 px
    // wide die 0 starts at 514 and die 4 at 898, ending at 986.
    return { juce::jmax (pageWidth - 14, 0) - 472 + index * 96, 12, 88, 88 };
}

// Works down the page with `left` as the height still free. With the SEQ page's lanes (44, 190,
// 86, 110, 84, gap 6, stretch index 1) and a height of 700, the space is 564 and the slack 564 -
// 514 - 24 = 26. The second lane grows to 216, and the last one ends at y 690, 10 px above the
// page's bottom. At a height of 600 the slack is -74 and the second lane shrinks to 116.
std::vector<juce::Rectangle<int>> layoutLanes (const std::vector<int>& baseHeights, int stretchIndex, int gap,
                                               int pageWidth, int pageHeight)
{
    const int header = headerHeight (pageHeight);
    const int g = cardGap (pageHeight);
    const int space = juce::jmax (pageHeight - header - g - 20, 0);
    const int n = (int) baseHeights.size();

    int total = 0;
    for (const int b : baseHeights)
        total += b;
    const int slack = space - total - gap * juce::jmax (n - 1, 0);

    std::vector<juce::Rectangle<int>> result;
    int y = header + g + 10, left = space;
    for (int k = 0; k < n; ++k)
    {
        if (k > 0)
        {
            const int gg = juce::jmin (gap, left);
            y += gg;
            left -= gg;
        }
        // The limit to `left` matters once the stretched lane has shrunk to 0 and the others still
        // do not fit: the lanes at the bottom are then cut first. Neither the gap nor the height
        // can exceed `left`, so it stays at 0 or above and the limits remain in order.
        const int height = juce::jlimit (0, left, baseHeights[(size_t) k] + (k == stretchIndex ? slack : 0));
        result.emplace_back (10, y, juce::jmax (pageWidth - 20, 0), height);
        y += height;
        left -= height;
    }
    return result;
}
} // namespace seqarp

namespace
{
// One die of a page: `mask` is the bit set handed to the processor's randomise call, one bit per
// lane, and `face` goes to the button.
struct DieSpec
{
    const char* caption;
    int mask;
    int face;
};

// ALL is the four single bits together, 1 + 2 + 4 + 8 = 15. The bits belong to one page only: 4 is
// VELOCITY here but OCTAVE in arpDice, so the two tables cannot share masks.
const DieSpec seqDice[] = { { "STEPS", 1, 2 }, { "NOTES", 2, 3 }, { "VELOCITY", 4, 4 }, { "GATE", 8, 5 }, { "ALL", 15, 6 } };
const DieSpec arpDice[] = { { "TYPES", 1, 3 }, { "VELOCITY", 2, 4 }, { "OCTAVE", 4, 2 }, { "LENGTH", 8, 5 }, { "ALL", 15, 6 } };

void paintHeader (juce::Graphics& g, int w, int h, bool engineOn, const juce::String& title, int titleWidth,
                  const juce::String& hint, juce::Colour hintColour, int hintX, int hintWidth)
{
    const int header = seqarp::headerHeight (h);
    const int gap = seqarp::cardGap (h);

    // The top card passes the accent only while the engine is on. The second card takes the rest
    // of the height, which cannot be negative because the header and the gap are themselves
    // limited by h.
    paintCard (g, juce::Rectangle<int> (0, 0, w, header).toFloat(), 8.0f, engineOn ? Theme::accent : juce::Colours::transparentBlack);
    paintCard (g, juce::Rectangle<int> (0, header + gap, w, h - header - gap).toFloat(), 8.0f, juce::Colours::transparentBlack);

    g.setColour (Theme::accent);
    g.setFont (makeFont (14.0f));
    g.drawText (title, juce::Rectangle<int> (36, 8, titleWidth, 22), juce::Justification::centredLeft, true);

    // The hints end 510 px before the right edge, clear of the dice.
    g.setColour (hintColour);
    g.setFont (makeFont (10.0f));
    g.drawText (hint, juce::Rectangle<int> (hintX, 8, hintWidth, 22), juce::Justification::centredRight, true);
}

// Keeps x, y and width, and cuts the height at the header's lower edge. A knob at y 32 with height
// 66 is whole in a 108 px header and 28 px high in one of 60.
void placeHeaderControl (juce::Component& c, int x, int width, int y, int height, int header)
{
    c.setBounds (x, y, width, juce::jlimit (0, height, header - y));
}
} // namespace

//==============================================================================
SeqPage::SeqPage (BrimvolterAudioProcessor& p, std::vector<Live*>& liveComponents)
    : processor (&p),
      powerButton (p, "seq_on", Theme::accent),
      rateMenu (p, "seq_rate", "RATE"),
      directionMenu (p, "seq_direction", "DIRECTION"),
      keyMenu (p, "seq_key", "KEY"),
      scaleMenu (p, "seq_scale", "SCALE"),
      lengthKnob (p, "seq_length", "STEPS", Theme::accent),
      swingKnob (p, "seq_swing", "SWING", Theme::accent),
      octaveKnob (p, "seq_octave", "OCTAVE", Theme::accent),
      chordLane (p),
      seqOnValue (p.getHostValuePointer ("seq_on"))
{
    for (auto* c : std::initializer_list<juce::Component*> { &powerButton, &rateMenu, &directionMenu, &keyMenu, &scaleMenu,
                                                             &lengthKnob, &swingKnob, &octaveKnob })
        addAndMakeVisible (c);

    for (const auto& d : seqDice)
    {
        auto* die = dice.add (new DiceButton (d.caption, d.face));
        die->setTooltip ("Roll the dice: randomise this lane (musical ranges; step 1 stays on)");
        // The mask and the die pointer are captured by value because the callback outlives this
        // loop. The pointer stays valid, as the die itself owns the callback.
        const int mask = d.mask;
        die->onClick = [this, die, mask]
        {
            processor->randomiseSeqSteps (mask);
            die->roll();
        };
        addAndMakeVisible (die);
    }

    // resized() addresses the lanes by index, with the chord lane between the second and the
    // third, so a change of this order has to be made there as well.
    lanes.add (new StepLane (p, "STEP", "on", StepLane::Kind::Toggle, Theme::accent, false));
    lanes.add (new StepLane (p, "NOTE", "note", StepLane::Kind::Value, Theme::accent, false));
    lanes.add (new StepLane (p, "VELOCITY", "velocity", StepLane::Kind::Value, Theme::blue, false));
    lanes.add (new StepLane (p, "GATE", "gate", StepLane::Kind::Value, Theme::white, false));
    for (auto* lane : lanes)
    {
        addAndMakeVisible (lane);
        // The list holds plain pointers and does not own the components; its entries must not be
        // used after this page is gone.
        liveComponents.push_back (lane);
    }

    addAndMakeVisible (chordLane);
    liveComponents.push_back (&chordLane);
    liveComponents.push_back (this);
}

SeqPage::~SeqPage() = default;

Menu& SeqPage::getMenu (int index) noexcept
{
    // The order is part of the interface, since callers select by number. An index out of range is
    // clamped: -1 gives RATE and 9 gives SCALE.
    Menu* menus[] = { &rateMenu, &directionMenu, &keyMenu, &scaleMenu };
    return *menus[juce::jlimit (0, 3, index)];
}

Knob& SeqPage::getKnob (int index) noexcept
{
    Knob* knobs[] = { &lengthKnob, &swingKnob, &octaveKnob };
    return *knobs[juce::jlimit (0, 2, index)];
}

void SeqPage::resized()
{
    const int w = getWidth(), h = getHeight();
    const int header = seqarp::headerHeight (h);
    const int inner = juce::jmax (w - 20, 0);

    powerButton.setBounds (10, 8, juce::jmin (inner, 22), juce::jmax (juce::jmin (header - 16, 22), 0));

    // The entries pair up by position with `items` below. Uncut, the row ends at x 634; the first
    // die starts at w - 486, so the two are clear of each other from a page width of 1120.
    const auto row = seqarp::layoutRow ({ { 0, 100 }, { 8, 62 }, { 0, 110 }, { 8, 62 }, { 16, 70 }, { 8, 110 }, { 8, 62 } }, w);
    juce::Component* items[] = { &rateMenu, &lengthKnob, &directionMenu, &swingKnob, &keyMenu, &scaleMenu, &octaveKnob };
    for (int i = 0; i < 7; ++i)
    {
        // Knobs sit 4 px higher than menus and are 18 px taller, so the type decides both y and
        // height.
        const bool isKnob = dynamic_cast<Knob*> (items[i]) != nullptr;
        placeHeaderControl (*items[i], row[(size_t) (2 * i)], row[(size_t) (2 * i + 1)], isKnob ? 32 : 36, isKnob ? 66 : 48, header);
    }

    for (int i = 0; i < dice.size(); ++i)
        dice.getUnchecked (i)->setBounds (seqarp::diceBounds (i, w));

    // Index 1, the NOTE lane, takes the slack. The chord lane uses row 2, which shifts the last
    // two lanes to rows 3 and 4.
    const auto rows = seqarp::layoutLanes ({ 44, 190, 86, 110, 84 }, 1, 6, w, h);
    lanes.getUnchecked (0)->setBounds (rows[0]);
    lanes.getUnchecked (1)->setBounds (rows[1]);
    chordLane.setBounds (rows[2]);
    lanes.getUnchecked (2)->setBounds (rows[3]);
    lanes.getUnchecked (3)->setBounds (rows[4]);
}

void SeqPage::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // The hint starts at x 170 and is w - 680 wide, which puts its end at w - 510; changing one
    // number means changing the other.
    paintHeader (g, w, getHeight(), seqOnValue->load() > 0.5f, "SEQUENCER", 120,
                 seqarp::seqHint, Theme::dimText, 170, juce::jmax (w - 680, 0));
}

void SeqPage::refresh()
{
    // The header's accent follows seq_on, whoever switched it (this page, automation, a preset).
    const bool on = seqOnValue->load() > 0.5f;
    // Without this check the header would be repainted on every refresh.
    if (on == shownOn)
        return;
    shownOn = on;
    repaint (0, 0, getWidth(), seqarp::headerHeight (getHeight()));
}

//==============================================================================
ArpPage::ArpPage (BrimvolterAudioProcessor& p, std::vector<Live*>& liveComponents)
    : processor (&p),
      powerButton (p, "arp_on", Theme::accent),
      modeMenu (p, "arp_mode", "MODE"),
      rateMenu (p, "arp_rate", "RATE"),
      octavesKnob (p, "arp_octaves", "OCTAVES", Theme::accent),
      gateKnob (p, "arp_gate", "GATE", Theme::accent),
      swingKnob (p, "arp_swing", "SWING", Theme::accent),
      lengthKnob (p, "arp_length", "STEPS", Theme::accent),
      latchPill (p, "arp_latch", "LATCH", Theme::accent),
      arpOnValue (p.getHostValuePointer ("arp_on")),
      seqOnValue (p.getHostValuePointer ("seq_on"))
{
    for (auto* c : std::initializer_list<juce::Component*> { &powerButton, &modeMenu, &rateMenu, &octavesKnob, &gateKnob,
                                                             &swingKnob, &lengthKnob, &latchPill })
        addAndMakeVisible (c);
    latchPill.setTooltip ("Keep the chord playing after you let go; a new chord replaces it");

    for (const auto& d : arpDice)
    {
        auto* die = dice.add (new DiceButton (d.caption, d.face));
        die->setTooltip ("Roll the dice: randomise this lane (step 1 always plays)");
        const int mask = d.mask;
        die->onClick = [this, die, mask]
        {
            // These mask bits are the ones from arpDice; apart from the processor call, the dice
            // work as on the SEQ page.
            processor->randomiseArpSteps (mask);
            die->roll();
        };
        addAndMakeVisible (die);
    }

    lanes.add (new StepLane (p, "STEP", "type", StepLane::Kind::Choice, Theme::accent, true));
    lanes.add (new StepLane (p, "VELOCITY", "velocity", StepLane::Kind::Value, Theme::blue, true));
    lanes.add (new StepLane (p, "OCTAVE", "octave", StepLane::Kind::Value, Theme::accent, true));
    lanes.add (new StepLane (p, "LENGTH", "length", StepLane::Kind::Value, Theme::white, true));
    for (auto* lane : lanes)
    {
        addAndMakeVisible (lane);
        liveComponents.push_back (lane);
    }
    liveComponents.push_back (this);
}

ArpPage::~ArpPage() = default;

Menu& ArpPage::getMenu (int index) noexcept
{
    Menu* menus[] = { &modeMenu, &rateMenu };
    return *menus[juce::jlimit (0, 1, index)];
}

Knob& ArpPage::getKnob (int index) noexcept
{
    Knob* knobs[] = { &octavesKnob, &gateKnob, &swingKnob, &lengthKnob };
    return *knobs[juce::jlimit (0, 3, index)];
}

void ArpPage::resized()
{
    const int w = getWidth(), h = getHeight();
    const int header = seqarp::headerHeight (h);
    const int inner = juce::jmax (w - 20, 0);

    powerButton.setBounds (10, 8, juce::jmin (inner, 22), juce::jmax (juce::jmin (header - 16, 22), 0));

    // Seven items give fourteen numbers, so the fixed indices up to row[13] hold at any page
    // width. Uncut, the row ends at x 556.
    const auto row = seqarp::layoutRow ({ { 0, 120 }, { 8, 62 }, { 0, 90 }, { 8, 62 }, { 0, 62 }, { 0, 62 }, { 8, 64 } }, w);
    placeHeaderControl (modeMenu, row[0], row[1], 36, 48, header);
    placeHeaderControl (octavesKnob, row[2], row[3], 32, 66, header);
    placeHeaderControl (rateMenu, row[4], row[5], 36, 48, header);
    placeHeaderControl (gateKnob, row[6], row[7], 32, 66, header);
    placeHeaderControl (swingKnob, row[8], row[9], 32, 66, header);
    placeHeaderControl (lengthKnob, row[10], row[11], 32, 66, header);
    placeHeaderControl (latchPill, row[12], row[13], 50, 30, header);

    for (int i = 0; i < dice.size(); ++i)
        dice.getUnchecked (i)->setBounds (seqarp::diceBounds (i, w));

    // Index 1, VELOCITY, takes the slack. The lanes need 510 px and three gaps of 8, so the slack
    // is 0 at a page height of 670 and negative below that.
    const auto rows = seqarp::layoutLanes ({ 70, 170, 150, 120 }, 1, 8, w, h);
    for (int i = 0; i < lanes.size(); ++i)
        lanes.getUnchecked (i)->setBounds (rows[(size_t) i]);
}

void ArpPage::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // Painting uses the flags stored by refresh(), not the live values, so the accent and the hint
    // always come from the same reading. Until the first refresh both flags are false and the page
    // is drawn as switched off.
    const bool warn = isWarningShown();
    paintHeader (g, w, getHeight(), shownArpOn, "ARPEGGIATOR", 160, warn ? seqarp::arpWarning : seqarp::arpHint,
                 warn ? seqarp::warningColour : Theme::dimText, 200, juce::jmax (w - 710, 0));
}

void ArpPage::refresh()
{
    const bool arpOn = arpOnValue->load() > 0.5f;
    const bool seqOn = seqOnValue->load() > 0.5f;
    // seq_on counts here too, because it switches the hint between the normal text and the
    // warning.
    if (arpOn == shownArpOn && seqOn == shownSeqOn)
        return;
    shownArpOn = arpOn;
    shownSeqOn = seqOn;
    // Only the header shows the two switches: the accent and the hint.
    repaint (0, 0, getWidth(), seqarp::headerHeight (getHeight()));
}
} // namespace kv
