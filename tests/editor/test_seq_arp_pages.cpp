// The SEQ and ARP pages: what they hold and register, their layout at real and short sizes, dice
// that randomise only their own lanes, the header following the engines' switches, and
// screenshots of both pages inside a real editor.
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "EditorFixture.h"

#include "editor/MainPanel.h"
#include "editor/Theme.h"
#include "editor/pages/SeqArpPages.h"
#include "engine/processor/PluginProcessor.h"

#include <map>
#include <set>
#include <vector>

namespace
{
using Kind = kv::StepLane::Kind;

// A page at the size the main panel gives it at the editor's logical size.
constexpr int pageWidth = 1526, pageHeight = 714;

struct PageTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;
    std::vector<kv::Live*> live;

    PageTest() { processor.loadInitPreset(); }

    float value (const juce::String& id) const { return processor.getHostValuePointer (id)->load(); }
    void set (const juce::String& id, float v) { processor.setParameterValue (id, v); }

    std::vector<float> snapshot() const
    {
        std::vector<float> v;
        for (auto* p : processor.hostValues)
            v.push_back (p->load());
        return v;
    }

    // Clicks a die as the framework does (asynchronously) and waits until its handler ran.
    static void clickDie (kv::DiceButton& die)
    {
        int clicks = 0;
        const auto handler = die.onClick;
        die.onClick = [&] { handler(); ++clicks; };
        die.triggerClick();
        ASSERT_TRUE (test::pumpUntil ([&] { return clicks == 1; }));
        die.onClick = handler;
    }
};

struct LaneRow
{
    const char* label;
    const char* suffix;
    Kind kind;
    juce::Colour colour;
};

void expectLanes (const juce::OwnedArray<kv::StepLane>& lanes, const std::vector<LaneRow>& rows, bool arp)
{
    ASSERT_EQ (lanes.size(), (int) rows.size());
    for (int i = 0; i < lanes.size(); ++i)
    {
        EXPECT_EQ (lanes[i]->getLabel(), rows[(size_t) i].label);
        EXPECT_EQ (lanes[i]->getIdSuffix(), rows[(size_t) i].suffix);
        EXPECT_EQ (lanes[i]->getKind(), rows[(size_t) i].kind) << rows[(size_t) i].label;
        EXPECT_EQ (lanes[i]->getColour(), rows[(size_t) i].colour) << rows[(size_t) i].label;
        EXPECT_EQ (lanes[i]->isArpeggiatorLane(), arp);
    }
}

struct DieRow
{
    const char* caption;
    int face;
};

void expectDice (const juce::OwnedArray<kv::DiceButton>& dice, const std::vector<DieRow>& rows, const juce::String& tooltip)
{
    ASSERT_EQ (dice.size(), (int) rows.size());
    for (int i = 0; i < dice.size(); ++i)
    {
        EXPECT_EQ (dice[i]->getCaption(), rows[(size_t) i].caption);
        EXPECT_EQ (dice[i]->getName(), rows[(size_t) i].caption);
        EXPECT_EQ (dice[i]->getFace(), rows[(size_t) i].face);
        EXPECT_EQ (dice[i]->getTooltip(), tooltip);
        EXPECT_TRUE (dice[i]->isVisible());
    }
}

// How many pixels of the area are close to the colour (anti-aliased text included).
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) < 24 && std::abs (p.getGreen() - colour.getGreen()) < 24
                && std::abs (p.getBlue() - colour.getBlue()) < 24)
                ++n;
        }
    return n;
}
} // namespace

//==============================================================================
TEST_F (PageTest, SeqPageHoldsItsControlsDiceAndLanesAndRegistersThem)
{
    kv::SeqPage page (processor, live);

    const char* menus[] = { "seq_rate", "seq_direction", "seq_key", "seq_scale" };
    const char* captions[] = { "RATE", "DIRECTION", "KEY", "SCALE" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (page.getMenu (i).getCaption(), captions[i]);
        EXPECT_EQ (page.getMenu (i).box.getNumItems(), processor.paramSpecs[(size_t) processor.getParameterIndex (menus[i])].choices.size());
    }
    const char* knobs[] = { "seq_length", "seq_swing", "seq_octave" };
    const char* knobCaptions[] = { "STEPS", "SWING", "OCTAVE" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (page.getKnob (i).getParameterIndex(), processor.getParameterIndex (knobs[i]));
        EXPECT_EQ (page.getKnob (i).getCaption(), knobCaptions[i]);
        EXPECT_EQ (page.getKnob (i).getColour(), kv::Theme::accent);
    }

    // The power button, menus and knobs first, then the dice, the lanes and the chord lane.
    std::vector<juce::Component*> expectedOrder { &page.getPowerButton(), &page.getMenu (0), &page.getMenu (1), &page.getMenu (2),
                                                  &page.getMenu (3), &page.getKnob (0), &page.getKnob (1), &page.getKnob (2) };
    for (auto* d : page.getDice())
        expectedOrder.push_back (d);
    for (auto* l : page.getLanes())
        expectedOrder.push_back (l);
    expectedOrder.push_back (&page.getChordLane());
    ASSERT_EQ (page.getNumChildComponents(), (int) expectedOrder.size());
    for (int i = 0; i < page.getNumChildComponents(); ++i)
    {
        EXPECT_EQ (page.getChildComponent (i), expectedOrder[(size_t) i]) << i;
        EXPECT_TRUE (page.getChildComponent (i)->isVisible());
    }

    expectDice (page.getDice(), { { "STEPS", 2 }, { "NOTES", 3 }, { "VELOCITY", 4 }, { "GATE", 5 }, { "ALL", 6 } },
                "Roll the dice: randomise this lane (musical ranges; step 1 stays on)");
    expectLanes (page.getLanes(), { { "STEP", "on", Kind::Toggle, kv::Theme::accent }, { "NOTE", "note", Kind::Value, kv::Theme::accent },
                                    { "VELOCITY", "velocity", Kind::Value, kv::Theme::blue }, { "GATE", "gate", Kind::Value, kv::Theme::white } },
                 false);

    // The lanes, the chord lane, then the page (its header follows seq_on).
    const std::vector<kv::Live*> registered { page.getLanes()[0], page.getLanes()[1], page.getLanes()[2], page.getLanes()[3],
                                              &page.getChordLane(), &page };
    EXPECT_EQ (live, registered);

    // The switch is bound: toggling it writes seq_on.
    page.getPowerButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value ("seq_on"), 1.0f);
}

TEST_F (PageTest, ArpPageHoldsItsControlsDiceAndLanesAndRegistersThem)
{
    kv::ArpPage page (processor, live);

    EXPECT_EQ (page.getMenu (0).getCaption(), "MODE");
    EXPECT_EQ (page.getMenu (1).getCaption(), "RATE");
    const char* knobs[] = { "arp_octaves", "arp_gate", "arp_swing", "arp_length" };
    const char* captions[] = { "OCTAVES", "GATE", "SWING", "STEPS" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (page.getKnob (i).getParameterIndex(), processor.getParameterIndex (knobs[i]));
        EXPECT_EQ (page.getKnob (i).getCaption(), captions[i]);
    }
    EXPECT_EQ (page.getLatchPill().getButtonText(), "LATCH");
    EXPECT_EQ (page.getLatchPill().getTooltip(), "Keep the chord playing after you let go; a new chord replaces it");
    page.getLatchPill().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value ("arp_latch"), 1.0f);

    std::vector<juce::Component*> expectedOrder { &page.getPowerButton(), &page.getMenu (0), &page.getMenu (1), &page.getKnob (0),
                                                  &page.getKnob (1), &page.getKnob (2), &page.getKnob (3), &page.getLatchPill() };
    for (auto* d : page.getDice())
        expectedOrder.push_back (d);
    for (auto* l : page.getLanes())
        expectedOrder.push_back (l);
    ASSERT_EQ (page.getNumChildComponents(), (int) expectedOrder.size());
    for (int i = 0; i < page.getNumChildComponents(); ++i)
        EXPECT_EQ (page.getChildComponent (i), expectedOrder[(size_t) i]) << i;

    expectDice (page.getDice(), { { "TYPES", 3 }, { "VELOCITY", 4 }, { "OCTAVE", 2 }, { "LENGTH", 5 }, { "ALL", 6 } },
                "Roll the dice: randomise this lane (step 1 always plays)");
    expectLanes (page.getLanes(), { { "STEP", "type", Kind::Choice, kv::Theme::accent }, { "VELOCITY", "velocity", Kind::Value, kv::Theme::blue },
                                    { "OCTAVE", "octave", Kind::Value, kv::Theme::accent }, { "LENGTH", "length", Kind::Value, kv::Theme::white } },
                 true);

    const std::vector<kv::Live*> registered { page.getLanes()[0], page.getLanes()[1], page.getLanes()[2], page.getLanes()[3], &page };
    EXPECT_EQ (live, registered);
}

//==============================================================================
TEST_F (PageTest, LayoutAtTheEditorsSize)
{
    kv::SeqPage seq (processor, live);
    kv::ArpPage arp (processor, live);
    seq.setSize (pageWidth, pageHeight);
    arp.setSize (pageWidth, pageHeight);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (seq.getPowerButton().getBounds(), R (10, 8, 22, 22));
    const std::vector<std::pair<juce::Component*, R>> seqControls {
        { &seq.getMenu (0), R (10, 36, 100, 48) },  { &seq.getKnob (0), R (118, 32, 62, 66) },
        { &seq.getMenu (1), R (180, 36, 110, 48) }, { &seq.getKnob (1), R (298, 32, 62, 66) },
        { &seq.getMenu (2), R (376, 36, 70, 48) },  { &seq.getMenu (3), R (454, 36, 110, 48) },
        { &seq.getKnob (2), R (572, 32, 62, 66) },
    };
    for (const auto& [c, bounds] : seqControls)
        EXPECT_EQ (c->getBounds(), bounds) << c->getBounds().toString();

    const std::vector<std::pair<juce::Component*, R>> arpControls {
        { &arp.getMenu (0), R (10, 36, 120, 48) },  { &arp.getKnob (0), R (138, 32, 62, 66) },
        { &arp.getMenu (1), R (200, 36, 90, 48) },  { &arp.getKnob (1), R (298, 32, 62, 66) },
        { &arp.getKnob (2), R (360, 32, 62, 66) },  { &arp.getKnob (3), R (422, 32, 62, 66) },
        { &arp.getLatchPill(), R (492, 50, 64, 30) },
    };
    for (const auto& [c, bounds] : arpControls)
        EXPECT_EQ (c->getBounds(), bounds) << c->getBounds().toString();

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (seq.getDice()[i]->getBounds(), R (1040 + 96 * i, 12, 88, 88));
        EXPECT_EQ (arp.getDice()[i]->getBounds(), R (1040 + 96 * i, 12, 88, 88));
    }
    // The dice end 14 px before the right edge.
    EXPECT_EQ (seq.getDice()[4]->getRight(), pageWidth - 14);

    // NOTE and VELOCITY take the slack; the lanes end 10 px above the bottom.
    EXPECT_EQ (seq.getLanes()[0]->getBounds(), R (10, 126, 1506, 44));
    EXPECT_EQ (seq.getLanes()[1]->getBounds(), R (10, 176, 1506, 230));
    EXPECT_EQ (seq.getChordLane().getBounds(), R (10, 412, 1506, 86));
    EXPECT_EQ (seq.getLanes()[2]->getBounds(), R (10, 504, 1506, 110));
    EXPECT_EQ (seq.getLanes()[3]->getBounds(), R (10, 620, 1506, 84));
    EXPECT_EQ (arp.getLanes()[0]->getBounds(), R (10, 126, 1506, 70));
    EXPECT_EQ (arp.getLanes()[1]->getBounds(), R (10, 204, 1506, 214));
    EXPECT_EQ (arp.getLanes()[2]->getBounds(), R (10, 426, 1506, 150));
    EXPECT_EQ (arp.getLanes()[3]->getBounds(), R (10, 584, 1506, 120));
}

TEST (SeqArpLayout, ShortPagesShrinkTheSecondLaneFirstThenCutTheRest)
{
    using R = juce::Rectangle<int>;
    const std::vector<int> seqBases { 44, 190, 86, 110, 84 };
    struct Case { int height; std::vector<R> rows; };
    const Case cases[] = {
        { 500, { R (10, 126, 1506, 44), R (10, 176, 1506, 16), R (10, 198, 1506, 86), R (10, 290, 1506, 110), R (10, 406, 1506, 84) } },
        { 300, { R (10, 126, 1506, 44), R (10, 176, 1506, 0), R (10, 182, 1506, 86), R (10, 274, 1506, 16), R (10, 290, 1506, 0) } },
        { 100, { R (10, 110, 1506, 0), R (10, 110, 1506, 0), R (10, 110, 1506, 0), R (10, 110, 1506, 0), R (10, 110, 1506, 0) } },
    };
    for (const auto& c : cases)
    {
        const auto rows = kv::seqarp::layoutLanes (seqBases, 1, 6, pageWidth, c.height);
        ASSERT_EQ (rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (rows[i], c.rows[i]) << "height " << c.height << " lane " << i << ": " << rows[i].toString();
    }

    // A narrow page cuts the header's widths to what is left and places the dice off its left edge.
    const auto row = kv::seqarp::layoutRow ({ { 0, 100 }, { 8, 62 }, { 0, 110 } }, 200);
    EXPECT_EQ (row, (std::vector<int> { 10, 100, 118, 62, 180, 10 }));
    EXPECT_EQ (kv::seqarp::layoutRow ({ { 0, 100 }, { 8, 62 } }, 0), (std::vector<int> { 10, 0, 10, 0 }));
    EXPECT_EQ (kv::seqarp::diceBounds (0, 0), R (-472, 12, 88, 88));
    EXPECT_EQ (kv::seqarp::headerHeight (60), 60);
    EXPECT_EQ (kv::seqarp::cardGap (60), 0);
    EXPECT_EQ (kv::seqarp::cardGap (112), 4);
}

//==============================================================================
// Every die changes only the steps of its own lanes. Random values can repeat, so each die is
// rolled several times, and each of its lanes must change at least once.
TEST_F (PageTest, EveryDieChangesOnlyItsOwnLanes)
{
    kv::SeqPage seq (processor, live);
    kv::ArpPage arp (processor, live);

    struct Family
    {
        const juce::OwnedArray<kv::DiceButton>& dice;
        const char* prefix;
        std::vector<const char*> lanes; // by mask bit
    };
    const Family families[] = { { seq.getDice(), "seq_step_", { "on", "note", "velocity", "gate" } },
                                { arp.getDice(), "arp_step_", { "type", "velocity", "octave", "length" } } };
    const int masks[] = { 1, 2, 4, 8, 15 };

    for (const auto& family : families)
        for (int d = 0; d < 5; ++d)
        {
            auto& die = *family.dice[d];
            std::set<juce::String> allowed;
            for (int bit = 0; bit < 4; ++bit)
                if ((masks[d] & (1 << bit)) != 0)
                    allowed.insert (family.lanes[(size_t) bit]);

            std::set<juce::String> changedLanes;
            std::set<int> faces;
            for (int roll = 0; roll < 12; ++roll)
            {
                const auto before = snapshot();
                clickDie (die);
                const auto after = snapshot();
                faces.insert (die.getFace());
                for (size_t i = 0; i < before.size(); ++i)
                {
                    if (before[i] == after[i])
                        continue;
                    const auto& id = processor.paramSpecs[i].id;
                    const auto suffix = id.fromLastOccurrenceOf ("_", false, false);
                    EXPECT_TRUE (id.startsWith (family.prefix) && allowed.count (suffix) == 1)
                        << die.getCaption() << " changed " << id;
                    changedLanes.insert (suffix);
                }
                // The first step keeps sounding.
                EXPECT_EQ (value (juce::String (family.prefix) + (family.prefix[0] == 's' ? "01_on" : "01_type")),
                           family.prefix[0] == 's' ? 1.0f : 0.0f);
                for (int i = 0; i < 16; ++i) // whatever was set, the steps stay in their ranges
                    for (const auto* suffix : family.lanes)
                    {
                        const auto id = juce::String (family.prefix) + juce::String (i + 1).paddedLeft ('0', 2) + "_" + suffix;
                        const auto& spec = processor.paramSpecs[(size_t) processor.getParameterIndex (id)];
                        ASSERT_GE (value (id), spec.minValue) << id;
                        ASSERT_LE (value (id), spec.maxValue) << id;
                    }
            }
            EXPECT_EQ (changedLanes, allowed) << die.getCaption();
            EXPECT_GT (faces.size(), 1u) << die.getCaption();
        }
}

//==============================================================================
TEST_F (PageTest, TheArpPageWarnsWhileTheSequencerHasTheKeys)
{
    kv::ArpPage page (processor, live);
    page.setSize (pageWidth, pageHeight);
    const juce::Rectangle<int> hintArea (200, 8, pageWidth - 710, 22);

    page.refresh();
    EXPECT_FALSE (page.isShownArpOn());
    EXPECT_FALSE (page.isWarningShown());

    set ("arp_on", 1.0f);
    set ("seq_on", 1.0f);
    page.refresh(); // one refresh period
    EXPECT_TRUE (page.isWarningShown());
    auto image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_GT (countNear (image, hintArea, kv::seqarp::warningColour), 20);
    EXPECT_GT (countNear (image, { 0, 0, pageWidth, 3 }, kv::Theme::accent), 100); // the header's accent bar

    // Switched off elsewhere (its own page, automation): the plain hint is back.
    set ("seq_on", 0.0f);
    page.refresh();
    EXPECT_FALSE (page.isWarningShown());
    image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_EQ (countNear (image, hintArea, kv::seqarp::warningColour), 0);
    EXPECT_GT (countNear (image, hintArea, kv::Theme::dimText), 20);

    // The sequencer alone gives no warning either: the arpeggiator is off.
    set ("arp_on", 0.0f);
    set ("seq_on", 1.0f);
    page.refresh();
    EXPECT_FALSE (page.isWarningShown());
    image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_EQ (countNear (image, { 0, 0, pageWidth, 3 }, kv::Theme::accent), 0);
}

TEST_F (PageTest, TheSeqHeaderFollowsItsSwitch)
{
    kv::SeqPage page (processor, live);
    page.setSize (pageWidth, pageHeight);
    page.refresh();
    EXPECT_FALSE (page.isShownOn());
    EXPECT_EQ (countNear (page.createComponentSnapshot (page.getLocalBounds()), { 0, 0, pageWidth, 3 }, kv::Theme::accent), 0);

    set ("seq_on", 1.0f);
    page.refresh();
    EXPECT_TRUE (page.isShownOn());
    EXPECT_GT (countNear (page.createComponentSnapshot (page.getLocalBounds()), { 0, 0, pageWidth, 3 }, kv::Theme::accent), 100);
}

//==============================================================================
// Both pages inside a real editor at 100 %, shown on the display: the playing steps highlighted,
// the arpeggiator page with its warning. The images are kept for review.
TEST (SeqArpScreens, BothPagesInTheEditor)
{
    test::EditorOnProcessor e (test::EditorOnProcessor::Window::none,
                               [] (BrimvolterAudioProcessor& p) { p.setStateProperty ("uiScale", 1.0); });
    ASSERT_NE (e.editor, nullptr);
    auto& p = e.processor;
    for (const auto& [id, v] : std::vector<std::pair<const char*, float>> { { "seq_on", 1 }, { "arp_on", 1 }, { "seq_length", 12 },
                                                                             { "arp_length", 8 } })
        p.setParameterValue (id, v);
    // A fixed pattern, so the kept images only change when the drawing does.
    const int notes[] = { 0, 7, -3, 2, 4, 9, 14, 0, 5, -7, 0, 3, 11, 2, -2, 7 };
    const int types[] = { 0, 0, 3, 2, 0, 1, 0, 3, 0, 2, 1, 0, 0, 3, 0, 0 };
    const int octaves[] = { 0, 1, 0, -1, 0, 0, 2, 0, -2, 0, 1, 0, 0, -1, 0, 1 };
    for (int i = 0; i < 16; ++i)
    {
        p.setParameterValue (kv::seqStepParamId (i, "on"), i % 3 == 2 ? 0.0f : 1.0f);
        p.setParameterValue (kv::seqStepParamId (i, "note"), (float) notes[i]);
        p.setParameterValue (kv::seqStepParamId (i, "velocity"), (float) (127 - (i * 37) % 90));
        p.setParameterValue (kv::seqStepParamId (i, "gate"), (float) (100 - (i * 29) % 85));
        p.setParameterValue (kv::arpStepParamId (i, "type"), (float) types[i]);
        p.setParameterValue (kv::arpStepParamId (i, "velocity"), (float) (100 - (i * 23) % 70));
        p.setParameterValue (kv::arpStepParamId (i, "octave"), (float) octaves[i]);
        p.setParameterValue (kv::arpStepParamId (i, "length"), (float) (100 - (i * 31) % 80));
    }
    p.setParameterValue ("seq_step_04_chord", 5);
    p.setParameterValue ("seq_step_07_chord", 12);

    test::ShownWindow window (*e.editor);
    auto& panel = e.panel();

    panel.tabButtons[3]->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.getCurrentPage() == 3; }));
    p.currentSeqStep.store (5);
    e.tick();
    ASSERT_EQ (panel.seqPage->getLanes()[0]->getShownPlayStep(), 5);
    ASSERT_EQ (panel.seqPage->getChordLane().getShownStep(), 5);
    EXPECT_TRUE (test::captureComponent (*e.editor, "seq-page").existsAsFile());

    panel.tabButtons[1]->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.getCurrentPage() == 1; }));
    p.currentArpStep.store (2);
    e.tick();
    ASSERT_EQ (panel.arpPage->getLanes()[1]->getShownPlayStep(), 2);
    ASSERT_TRUE (panel.arpPage->isWarningShown());
    EXPECT_TRUE (test::captureComponent (*e.editor, "arp-page-warning").existsAsFile());

    p.setParameterValue ("seq_on", 0);
    e.tick();
    ASSERT_FALSE (panel.arpPage->isWarningShown());
    EXPECT_TRUE (test::captureComponent (*e.editor, "arp-page").existsAsFile());
}
