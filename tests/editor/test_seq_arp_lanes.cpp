// The step lanes, the chord lane and the dice: their arithmetic as tables, editing through
// synthetic mouse events, refresh signatures and repaints, and the playing step following the
// engine, set directly and driven by a host's transport.
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "../HostHarness.h"

#include "editor/Theme.h"
#include "editor/pages/ChordLane.h"
#include "editor/pages/StepLane.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Kind = kv::StepLane::Kind;

// The lanes' width on the pages at the editor's logical size (a 1526 px page less 2 x 10).
constexpr int laneWidth = 1506;

// Each test gets its own processor through this fixture, and the lanes are locals of the test
// body, so they are destroyed before the processor they were built on. Steps or lengths set in one
// test don't carry into the next.
struct LaneTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;

    // Starting from the init preset gives the tests known values, such as the velocities of 100
    // and the length of 16 that the signature test reads back.
    LaneTest() { processor.loadInitPreset(); }

    // Reads the parameter through the pointer the host's side uses, in real units rather than 0 to
    // 1, so the tests see what an edit left in the processor and not what the lane believes it
    // wrote.
    float value (const juce::String& id) const { return processor.getHostValuePointer (id)->load(); }
    void set (const juce::String& id, float v) { processor.setParameterValue (id, v); }

    // A snapshot of the lane's own parameter over its 16 steps. Taking one before and one after an
    // input and comparing the vectors shows that no step was written, not just the one under the
    // mouse.
    std::vector<float> values (const kv::StepLane& lane) const
    {
        std::vector<float> v;
        for (int i = 0; i < 16; ++i)
            v.push_back (value (lane.stepParamId (i, lane.getIdSuffix())));
        return v;
    }

    // The size is set before the lane is handed out because column positions and the
    // height-to-value mapping both depend on it. The suffix picks the parameter, and arp chooses
    // between the arp_step_ and seq_step_ ids.
    std::unique_ptr<kv::StepLane> makeLane (const char* label, const char* suffix, Kind kind, bool arp, int h = 110)
    {
        auto lane = std::make_unique<kv::StepLane> (processor, label, suffix, kind, kv::Theme::accent, arp);
        lane->setSize (laneWidth, h);
        return lane;
    }

    // The centre of column i of a lane, at height y.
    static juce::Point<float> at (const kv::StepLane& lane, int i, float y)
    {
        // The x comes from the lane's present bounds, so the lane must be sized first. The y is
        // left to the caller because on a value lane it decides the value written.
        return { (float) lane.getColumnBounds (i).getCentreX(), y };
    }
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
} // namespace

//==============================================================================
TEST (StepLaneGeometry, ColumnsAndCellsAtRealAndDegenerateSizes)
{
    using namespace kv::steps;
    struct Case { int x, width, column; };
    const Case cases[] = {
        { 84, laneWidth, 0 },     { 60, laneWidth, 0 },       { 172, laneWidth, 0 },    // 88 x 16 < 1422
        { 173, laneWidth, 1 },    { 795, laneWidth, 8 },      { 1505, laneWidth, 15 },
        { 1506, laneWidth, 15 },  { 4000, laneWidth, 15 },    { 100, 84, 15 },          // no cell area: (16 x 16) / 1
        { 90, 60, 15 },           { 84, 60, 0 },
    };
    // The caption takes the first 84 px, which leaves 1422 px for 16 columns, and the column is (x
    // - 84) x 16 / 1422 rounded down. At x = 173 that is 1424 / 1422, so column 1; at 172 it is
    // 1408 / 1422, so still column 0. Anything left of the caption's edge or right of the lane is
    // held to columns 0 and 15.
    for (const auto& c : cases)
        EXPECT_EQ (columnAt (c.x, c.width), c.column) << c.x << " in " << c.width;

    // Column i spans 84 + i (w - 84) / 16 up to the next one; its cell is 2 px inside.
    EXPECT_EQ (columnBounds (0, laneWidth, 44), juce::Rectangle<int> (84, 0, 88, 44));
    // 1422 doesn't divide by 16, so widths differ by a pixel. Column 1 starts at 84 + 1422 / 16 =
    // 172 and column 2 at 84 + 2844 / 16 = 261, which makes this one 89 wide where column 0 is 88.
    EXPECT_EQ (columnBounds (1, laneWidth, 44), juce::Rectangle<int> (172, 0, 89, 44));
    // Since each edge is computed from the whole width, the rounding doesn't add up and the last
    // column ends exactly at the lane's edge.
    EXPECT_EQ (columnBounds (15, laneWidth, 44).getRight(), laneWidth);
    EXPECT_EQ (cellBounds (1, laneWidth, 44), juce::Rectangle<int> (174, 2, 85, 40));
    EXPECT_EQ (cellBounds (15, laneWidth, 44).getRight(), laneWidth - 2);

    // Lanes too small for cells keep empty, never negative, rectangles.
    EXPECT_EQ (cellBounds (3, 90, 3), juce::Rectangle<int> (87, 2, 0, 0)); // 84 + (3 x 6) / 16 + 2
    // Here the lane is narrower than its 84 px caption, so w - 84 is negative and the width has to
    // be held at zero.
    EXPECT_EQ (cellBounds (3, 40, 4).getWidth(), 0);
    EXPECT_EQ (columnBounds (3, 40, 4).getWidth(), 0);
}

// Inside the length the first step of each group of four is light and the rest plain; from the
// length on, the dark shade wins over the grouping. With length 9, index 8 is light as the last
// step played, while index 12, also the first of a group, is dark.
TEST (StepLaneGeometry, ShadesAndFadesByLength)
{
    using namespace kv::steps;
    const juce::Colour light (0xff141416), plain (0xff0e0e10), beyond (0xff09090a);
    struct Case { int length; std::vector<juce::Colour> shades; };
    const Case cases[] = {
        { 4, { light, plain, plain, plain, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond } },
        { 16, { light, plain, plain, plain, light, plain, plain, plain, light, plain, plain, plain, light, plain, plain, plain } },
        { 9, { light, plain, plain, plain, light, plain, plain, plain, light, beyond, beyond, beyond, beyond, beyond, beyond, beyond } },
        { 1, { light, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond, beyond } },
    };
    for (const auto& c : cases)
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (cellShade (i, c.length), c.shades[(size_t) i]) << "length " << c.length << " step " << i + 1;
            // The comparison is strict: with length 4, index 3 keeps full strength and index 4
            // drops to 0.3.
            EXPECT_FLOAT_EQ (stepFade (i, c.length), i < c.length ? 1.0f : 0.3f);
        }
}

TEST (StepLaneGeometry, ValueMappingWheelStepsCyclingAndText)
{
    using namespace kv::steps;
    struct Case { int y, height; float min, max, expected; };
    // The cell runs from y = 2 to height - 2, top for the maximum and bottom for the minimum, with
    // positions outside held to the ends. At y = 44 in a height of 84 the fraction is (82 - 44) /
    // 80 = 0.475, and 5 + 0.475 x 95 = 50.125. A height of 5 leaves a single pixel, so y = 2 and y
    // = 3 are already the two extremes.
    const Case cases[] = {
        { 2, 190, -7, 14, 14 },     { 0, 190, -7, 14, 14 },     { -30, 190, -7, 14, 14 },
        { 188, 190, -7, 14, -7 },   { 250, 190, -7, 14, -7 },   { 95, 190, -7, 14, 3.5f },
        { 2, 110, 1, 127, 127 },    { 108, 110, 1, 127, 1 },    { 55, 110, 1, 127, 64 },
        { 44, 84, 5, 100, 50.125f },  { 2, 5, 0, 1, 1 },          { 3, 5, 0, 1, 0 },
    };
    for (const auto& c : cases)
    {
        const auto v = valueFromHeight (c.y, c.height, c.min, c.max);
        // This has to be an ASSERT: the lines below dereference the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE (v.has_value()) << c.y << " in " << c.height;
        EXPECT_NEAR (*v, c.expected, 1e-4f) << c.y << " in " << c.height;
    }
    // No cell area, nothing to map (and no division by zero).
    for (const int h : { 4, 3, 0, -5 })
        EXPECT_FALSE (valueFromHeight (1, h, 0.0f, 1.0f).has_value()) << h;

    kv::ParamSpec whole;
    whole.type = kv::ParamType::Int;
    whole.minValue = -7;
    whole.maxValue = 14;
    kv::ParamSpec gate;
    gate.type = kv::ParamType::Float;
    gate.minValue = 5;
    gate.maxValue = 100;
    // A whole-number parameter moves by 1 for a wheel step, and the result is held inside the
    // range, so 14 stays 14 going up and -7 stays -7 going down.
    EXPECT_FLOAT_EQ (wheelValue (whole, 3, true), 4);
    EXPECT_FLOAT_EQ (wheelValue (whole, 3, false), 2);
    EXPECT_FLOAT_EQ (wheelValue (whole, 14, true), 14);
    EXPECT_FLOAT_EQ (wheelValue (whole, -7, false), -7);
    // A continuous parameter moves by a fortieth of its range: 95 / 40 = 2.375, so 50 becomes
    // 52.375. From 99 the sum would be 101.375 and is cut to 100; from 6 the difference would be
    // 3.625 and is raised to 5.
    EXPECT_FLOAT_EQ (wheelValue (gate, 50, true), 52.375f);
    EXPECT_FLOAT_EQ (wheelValue (gate, 99, true), 100);
    EXPECT_FLOAT_EQ (wheelValue (gate, 6, false), 5);

    // Note, Rest, Tie, Chord and round; backwards the other way.
    const int forwards[] = { 1, 2, 3, 0 };
    // Indexed by the starting type, as forwards is: Note (0) goes back to Chord (3), Rest (1) to
    // Note (0).
    const int backwards[] = { 3, 0, 1, 2 };
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ (cycleStepType ((float) v, false), forwards[v]);
        EXPECT_EQ (cycleStepType ((float) v, true), backwards[v]);
    }
    // The argument is a float as read from the parameter, and a fraction doesn't disturb the
    // cycle: 2.4 counts as 2, and the next type is 3.
    EXPECT_EQ (cycleStepType (2.4f, false), 3);
    EXPECT_EQ (cycleStepType (-1.0f, false), 0); // out of the list: taken modulo the four types

    EXPECT_EQ (valueText (whole, 5), "+5");
    EXPECT_EQ (valueText (whole, 0), "0");
    EXPECT_EQ (valueText (whole, -3), "-3");
    EXPECT_EQ (valueText (gate, 52.6f), "53"); // a continuous value never gets a sign
    // Changing only the minimum turns the same spec into a range of 1 to 14. The 100 lies above
    // that range and still prints as it is: the text is formatted, not clamped.
    whole.minValue = 1;
    EXPECT_EQ (valueText (whole, 100), "100"); // no sign when the range has no negative side
}

//==============================================================================
TEST_F (LaneTest, IdsKindsAndTheStepSwitch)
{
    auto seq = makeLane ("VELOCITY", "velocity", Kind::Value, false);
    auto arp = makeLane ("OCTAVE", "octave", Kind::Value, true);
    // Steps are counted from 0 in code and from 1, with two digits, in parameter ids, so index 0
    // is step_01 and index 15 is step_16. The ids written out in the tests below are therefore one
    // above the index beside them.
    EXPECT_EQ (seq->stepParamId (0, "on"), "seq_step_01_on");
    EXPECT_EQ (arp->stepParamId (15, "type"), "arp_step_16_type");

    // Active is the step's switch, whatever the lane's own parameter says.
    set ("seq_step_03_on", 0.0f);
    set ("seq_step_04_on", 1.0f);
    set ("seq_step_03_velocity", 127.0f);
    EXPECT_FALSE (seq->isStepActive (2));
    EXPECT_TRUE (seq->isStepActive (3));
    // The arpeggiator lane takes its state from the step's type instead of an on switch, even
    // though this lane edits the octave.
    for (int type = 0; type < 4; ++type)
    {
        set ("arp_step_05_type", (float) type);
        EXPECT_EQ (arp->isStepActive (4), type != 1) << type; // only Rest is silent
    }
}

TEST_F (LaneTest, PressesInTheCaptionDoNothingAndTheRightEdgeIsTheLastStep)
{
    auto toggle = makeLane ("STEP", "on", Kind::Toggle, false);
    auto bars = makeLane ("NOTE", "note", Kind::Value, false, 190);
    auto types = makeLane ("STEP", "type", Kind::Choice, true, 70);

    for (auto* lane : { toggle.get(), bars.get(), types.get() })
    {
        const auto before = values (*lane);
        // The caption ends at x = 84. The fractional 83.4 checks that a mouse position just short
        // of the edge isn't rounded up into the first column.
        for (const float x : { 0.0f, 40.0f, 83.0f, 83.4f })
        {
            test::click (*lane, { x, 20.0f });
            test::rightClick (*lane, { x, 20.0f });
            test::wheel (*lane, { x, 20.0f }, 1.0f);
        }
        EXPECT_EQ (values (*lane), before) << lane->getLabel();
    }

    const float before = value ("seq_step_16_on");
    // x = 1505 is the last pixel of the lane and must still reach step 16. It also shows that the
    // clicks above had no effect because of where they landed, not because clicks fail to arrive.
    test::click (*toggle, { (float) laneWidth - 1.0f, 20.0f });
    EXPECT_NE (value ("seq_step_16_on"), before);
}

// The press flips one step and fixes the state for the whole gesture; the drag then writes that
// state into the steps it enters instead of flipping each one.
TEST_F (LaneTest, ToggleDragsPaintTheStateThePressedStepGot)
{
    auto lane = makeLane ("STEP", "on", Kind::Toggle, false, 44);
    struct Case { float pressedStep; float entered; };
    // Both directions are run, since a drag that could only switch steps on, or only off, would
    // pass one of them.
    for (const Case c : { Case { 1.0f, 0.0f }, Case { 0.0f, 1.0f } })
    {
        // With the steps all in the pressed step's old state, any step that is written shows up as
        // changed, and any that isn't keeps pressedStep.
        for (int i = 0; i < 16; ++i)
            set (lane->stepParamId (i, "on"), c.pressedStep); // every step as the pressed one

        const auto start = at (*lane, 2, 20);
        test::mouseDown (*lane, start);
        EXPECT_EQ (value ("seq_step_03_on"), c.entered);
        // Across steps 4..7, back over 5 and 4, then into the caption (ignored).
        for (const int i : { 3, 4, 5, 6, 5, 4, 3 })
            test::mouseDrag (*lane, start, at (*lane, i, 20));
        // If positions left of the columns were clamped to column 0 during a drag, this move would
        // write step 1, which the loop below expects untouched.
        test::mouseDrag (*lane, start, { 40.0f, 20.0f });
        test::mouseUp (*lane, at (*lane, 3, 20));

        for (int i = 0; i < 16; ++i)
        {
            // Index 2 is the pressed step and 3 to 6 are those dragged over. Indices 3, 4 and 5
            // are entered twice, so a drag that flipped steps would leave them back at
            // pressedStep.
            const bool entered = i >= 2 && i <= 6;
            EXPECT_EQ (value (lane->stepParamId (i, "on")), entered ? c.entered : c.pressedStep)
                << "pressed " << c.pressedStep << " step " << i + 1;
        }
    }
}

TEST_F (LaneTest, AnIgnoredPressForgetsTheLastOneAndItsDragWritesNothing)
{
    auto toggle = makeLane ("STEP", "on", Kind::Toggle, false, 44);
    auto bars = makeLane ("VELOCITY", "velocity", Kind::Value, false);

    // A real press and release first, so there is a previous press's state to go stale.
    test::click (*toggle, at (*toggle, 1, 20));
    test::click (*bars, at (*bars, 1, 20));

    for (auto* lane : { toggle.get(), bars.get() })
    {
        const auto before = values (*lane);
        // x = 30 lies inside the 84 px caption, so this press is ignored, yet the drag that
        // follows passes over real columns.
        const juce::Point<float> press { 30.0f, 20.0f };
        test::mouseDown (*lane, press);
        // The height changes from column to column so that on the value lane a stray write would
        // give differing velocities, which are unlikely to match what the steps already hold.
        for (int i = 0; i < 16; ++i)
            test::mouseDrag (*lane, press, at (*lane, i, 8.0f + (float) i));
        test::mouseUp (*lane, at (*lane, 15, 20));
        EXPECT_EQ (values (*lane), before) << lane->getLabel();
    }
}

TEST_F (LaneTest, ValueLanesSetFromHeightAndTheWheel)
{
    auto note = makeLane ("NOTE", "note", Kind::Value, false, 190);
    auto gate = makeLane ("GATE", "gate", Kind::Value, false, 84);

    // At a height of 190 the cell spans y = 2 to 188, so these two clicks land on its exact top
    // and bottom and must give the range's ends, 14 and -7.
    test::click (*note, at (*note, 0, 2));
    EXPECT_EQ (value ("seq_step_01_note"), 14.0f);
    test::click (*note, at (*note, 0, 188));
    EXPECT_EQ (value ("seq_step_01_note"), -7.0f);
    test::click (*note, at (*note, 0, 95));
    EXPECT_EQ (value ("seq_step_01_note"), 4.0f); // 3.5 snapped by the whole-number parameter

    // A drag writes every position it passes, in the column under the mouse.
    test::mouseDown (*gate, at (*gate, 4, 2));
    // The press at the top has already written 100 to step 5. This move ends in the next column at
    // y = 82, the cell's bottom in an 84 px lane, and writes 5 there without touching step 5
    // again.
    test::mouseDrag (*gate, at (*gate, 4, 2), at (*gate, 5, 82));
    EXPECT_EQ (value ("seq_step_05_gate"), 100.0f);
    EXPECT_EQ (value ("seq_step_06_gate"), 5.0f);

    set ("seq_step_02_note", 3.0f);
    // Only the direction of the wheel counts, not its size: 0.3 moves the note up by one, and the
    // two events of -0.1 below take it down by one each, 4 to 3 to 2.
    test::wheel (*note, at (*note, 1, 50), 0.3f);
    EXPECT_EQ (value ("seq_step_02_note"), 4.0f);
    test::wheel (*note, at (*note, 1, 50), -0.1f);
    test::wheel (*note, at (*note, 1, 50), -0.1f);
    EXPECT_EQ (value ("seq_step_02_note"), 2.0f);
    // Sideways scrolling is no step up or down.
    test::wheel (*note, at (*note, 1, 50), 0.0f, 0.5f);
    test::wheel (*note, at (*note, 1, 50), 0.0f, -0.5f);
    EXPECT_EQ (value ("seq_step_02_note"), 2.0f);

    set ("seq_step_03_gate", 50.0f);
    test::wheel (*gate, at (*gate, 2, 50), 1.0f);
    EXPECT_FLOAT_EQ (value ("seq_step_03_gate"), 52.375f);
    set ("seq_step_03_gate", 99.0f);
    test::wheel (*gate, at (*gate, 2, 50), 1.0f);
    EXPECT_FLOAT_EQ (value ("seq_step_03_gate"), 100.0f);

    // Toggle lanes take no wheel.
    auto toggle = makeLane ("STEP", "on", Kind::Toggle, false, 44);
    const auto before = values (*toggle);
    test::wheel (*toggle, at (*toggle, 0, 20), 1.0f);
    test::wheel (*toggle, at (*toggle, 1, 20), -1.0f);
    EXPECT_EQ (values (*toggle), before);
}

TEST_F (LaneTest, LanesWithoutACellAreaWriteNothingAndPaintSafely)
{
    // A cell is the lane's height less 2 px above and below, so 4 is the largest height that
    // leaves nothing to map a mouse position onto.
    for (const int h : { 4, 3, 1, 0 })
    {
        auto lane = makeLane ("NOTE", "note", Kind::Value, false, h);
        const auto before = values (*lane);
        test::mouseDown (*lane, at (*lane, 2, 1));
        test::mouseDrag (*lane, at (*lane, 2, 1), at (*lane, 3, 0));
        EXPECT_EQ (values (*lane), before) << h;

        for (const auto kind : { Kind::Toggle, Kind::Value, Kind::Choice })
        {
            kv::StepLane other (processor, "X", kind == Kind::Choice ? "type" : "octave", kind, kv::Theme::blue, true);
            // Width 0 and width 50 are both below the caption's 84 px, so painting has to cope
            // with empty columns as well as empty cells. The full width tests the missing height
            // alone.
            for (const int w : { 0, 50, laneWidth })
            {
                other.setSize (w, h);
                // The component may be empty, but an image needs at least one pixel each way,
                // hence the floor of 1 for the canvas only.
                juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
                juce::Graphics g (image);
                other.paintEntireComponent (g, false);
            }
        }
    }
}

TEST_F (LaneTest, ChoiceCyclesByClickAndWheel)
{
    auto lane = makeLane ("STEP", "type", Kind::Choice, true, 70);
    struct Case { float from; bool right; float to; };
    const Case clicks[] = { { 0, false, 1 }, { 1, false, 2 }, { 2, false, 3 }, { 3, false, 0 },
                            { 0, true, 3 },  { 3, true, 2 },  { 2, true, 1 },  { 1, true, 0 } };
    for (const auto& c : clicks)
    {
        // The start value is written for each case, so a wrong result in one doesn't shift the
        // ones after it.
        set ("arp_step_07_type", c.from);
        if (c.right)
            test::rightClick (*lane, at (*lane, 6, 30));
        else
            test::click (*lane, at (*lane, 6, 30));
        EXPECT_EQ (value ("arp_step_07_type"), c.to) << c.from << (c.right ? " right" : " left");
    }

    // Wheel up goes the way of a left click and wheel down that of a right click, wrapping at both
    // ends: 3 up gives 0, and 0 down gives 3.
    const Case wheels[] = { { 0, true, 1 }, { 3, true, 0 }, { 0, false, 3 }, { 2, false, 1 } };
    for (const auto& c : wheels)
    {
        set ("arp_step_07_type", c.from);
        test::wheel (*lane, at (*lane, 6, 30), c.right ? 0.2f : -0.2f); // `right` reads as "up" here
        EXPECT_EQ (value ("arp_step_07_type"), c.to) << c.from;
    }
    set ("arp_step_07_type", 2.0f);
    test::wheel (*lane, at (*lane, 6, 30), 0.0f, 1.0f);
    EXPECT_EQ (value ("arp_step_07_type"), 2.0f);
}

//==============================================================================
TEST_F (LaneTest, CellsShowTheLengthAndThePlayingStep)
{
    set ("seq_length", 4.0f);
    // With the steps switched off, the cells show their background shade, which is what the pixels
    // below are compared with.
    for (int i = 0; i < 16; ++i)
        set (kv::seqStepParamId (i, "on"), 0.0f);
    auto lane = makeLane ("STEP", "on", Kind::Toggle, false, 44);
    // The stored step counts from 0, so 5 is the sixth step. It is placed beyond the length of 4
    // on purpose, to see the highlight over the darkest shade.
    processor.currentSeqStep.store (5);
    // The lane shows the step it picked up at its last refresh, so a stored step needs this call
    // before the snapshot is taken.
    lane->refresh();
    ASSERT_EQ (lane->getShownPlayStep(), 5);

    const auto image = lane->createComponentSnapshot (lane->getLocalBounds());
    const auto shadeAt = [&] (int i) {
        const auto cell = kv::steps::cellBounds (i, laneWidth, 44);
        // Two pixels inside the cell's left edge keeps the sample off the outline that the playing
        // step gets; the outline itself is read at cell.getX() further down.
        return pixel (image, cell.getX() + 2, cell.getCentreY());
    };
    EXPECT_EQ (shadeAt (0), juce::Colour (0xff141416));
    EXPECT_EQ (shadeAt (1), juce::Colour (0xff0e0e10));
    EXPECT_EQ (shadeAt (4), juce::Colour (0xff09090a)); // step 5: a group's first, but beyond the length
    EXPECT_EQ (shadeAt (15), juce::Colour (0xff09090a));
    // The playing step (6) is lit over its dark shade, and outlined.
    EXPECT_GT (shadeAt (5).getBrightness(), shadeAt (6).getBrightness() + 0.05f);
    const auto cell5 = kv::steps::cellBounds (5, laneWidth, 44);
    EXPECT_GT (pixel (image, cell5.getX(), cell5.getCentreY()).getBrightness(), 0.4f);

    // Beyond the length a step is still editable.
    test::click (*lane, at (*lane, 12, 20));
    EXPECT_EQ (value ("seq_step_13_on"), 1.0f);

    // Nothing plays: no highlight.
    processor.currentSeqStep.store (-1);
    lane->refresh();
    EXPECT_EQ (lane->getShownPlayStep(), -1);
    const auto idle = lane->createComponentSnapshot (lane->getLocalBounds());
    EXPECT_EQ (pixel (idle, cell5.getX() + 2, cell5.getCentreY()), juce::Colour (0xff09090a));
}

TEST_F (LaneTest, BarsDrawFromTheZeroLineInTheirColourOrGreyWhenTheStepIsOff)
{
    auto note = makeLane ("NOTE", "note", Kind::Value, false, 190);
    set ("seq_step_01_on", 1.0f);
    set ("seq_step_01_note", 14.0f);
    set ("seq_step_02_on", 1.0f);
    set ("seq_step_02_note", -7.0f);
    set ("seq_step_03_on", 0.0f);
    set ("seq_step_03_note", 14.0f);
    // With 14 the bar fills from y = 126 up to 2, and with -7 from 126 down to 188. The samples at
    // y = 60 and y = 150 therefore sit well inside one bar and clearly outside the other.
    note->refresh();
    const auto image = note->createComponentSnapshot (note->getLocalBounds());

    // Zero line at b - (7 / 21) ch: ch = 186, b = 188, so y = 126.
    const auto c0 = kv::steps::cellBounds (0, laneWidth, 190);
    const auto c1 = kv::steps::cellBounds (1, laneWidth, 190);
    const auto c2 = kv::steps::cellBounds (2, laneWidth, 190);
    EXPECT_EQ (pixel (image, c0.getCentreX(), 60), kv::Theme::accent); // up from the zero line
    EXPECT_EQ (pixel (image, c0.getCentreX(), 150), juce::Colour (0xff141416));
    EXPECT_EQ (pixel (image, c1.getCentreX(), 150), kv::Theme::accent); // down from it
    EXPECT_NE (pixel (image, c1.getCentreX(), 60), kv::Theme::accent);
    EXPECT_EQ (pixel (image, c2.getCentreX(), 60), kv::Theme::grey); // the step is off
}

TEST_F (LaneTest, AValueOverABarEndingBehindItIsDarkOnTheBarAndLightAboveIt)
{
    auto lane = makeLane ("VELOCITY", "velocity", Kind::Value, false, 110);
    set ("seq_step_01_on", 1.0f);
    set ("seq_step_01_velocity", 117.0f); // the bar's top at 108 - 106 x 116 / 126, about y 10.4
    set ("seq_step_02_on", 1.0f);
    set ("seq_step_02_velocity", 127.0f); // the whole text on the bar
    const auto image = lane->createComponentSnapshot (lane->getLocalBounds());

    // Counts the pixels of one cell that pass a test, over rows y0 up to but not including y1. The
    // exact shape of the text depends on the font, so the checks ask only whether light or dark
    // pixels occur in a band of rows.
    const auto count = [&] (int column, int y0, int y1, const std::function<bool (juce::Colour)>& test) {
        const auto cell = kv::steps::cellBounds (column, laneWidth, 110);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = cell.getX(); x < cell.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    // The saturation limit keeps the accent-coloured bar from being counted as light text.
    const auto light = [] (juce::Colour c) { return c.getBrightness() > 0.85f && c.getSaturation() < 0.2f; };
    const auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.15f; };
    // Step 1's bar begins at about y = 10.4, so rows 2 to 9 are above it and rows 11 to 15 on it.
    // Row 10 is skipped because the edge falls inside it. Step 2's bar reaches the cell's top, so
    // no light text may remain there.
    EXPECT_GT (count (0, 2, 10, light), 0);
    EXPECT_GT (count (0, 11, 16, dark), 0);
    EXPECT_EQ (count (1, 2, 16, light), 0);
    EXPECT_GT (count (1, 3, 16, dark), 0);
}

TEST_F (LaneTest, SignaturesCoverValuesSwitchesLengthAndStep)
{
    auto velocity = makeLane ("VELOCITY", "velocity", Kind::Value, false);
    auto toggle = makeLane ("STEP", "on", Kind::Toggle, false, 44);
    velocity->refresh();
    toggle->refresh();
    auto last = velocity->getSignature();
    EXPECT_TRUE (last.startsWith ("100,100,"));
    // A signature starts with the steps' values and ends with the length and the playing step, -1
    // when nothing plays. refresh compares against these parts, so anything painted but left out
    // of them would go stale on screen.
    EXPECT_TRUE (last.endsWith (",16,-1")) << last;

    velocity->refresh();
    EXPECT_EQ (velocity->getSignature(), last);

    // A STEP edit changes the bars' colour: the value lane must see it.
    set ("seq_step_03_on", 1.0f - value ("seq_step_03_on"));
    velocity->refresh();
    EXPECT_NE (velocity->getSignature(), last);
    last = velocity->getSignature();

    for (const auto& change : std::vector<std::pair<const char*, float>> { { "seq_step_09_velocity", 5 }, { "seq_length", 7 } })
    {
        set (change.first, change.second);
        velocity->refresh();
        EXPECT_NE (velocity->getSignature(), last) << change.first;
        last = velocity->getSignature();
    }
    processor.currentSeqStep.store (3);
    velocity->refresh();
    EXPECT_TRUE (velocity->getSignature().endsWith (",7,3"));
    EXPECT_EQ (velocity->getShownPlayStep(), 3);

    // The arpeggiator's lanes read its own length and step.
    auto arp = makeLane ("LENGTH", "length", Kind::Value, true);
    // The sequencer still has length 7 and step 3 from above, so an ending of 12,6 can only have
    // come from the arpeggiator's own values.
    processor.currentArpStep.store (6);
    set ("arp_length", 12.0f);
    arp->refresh();
    EXPECT_EQ (arp->getShownPlayStep(), 6);
    EXPECT_TRUE (arp->getSignature().endsWith (",12,6"));
}

TEST_F (LaneTest, RefreshRepaintsOnlyTheColumnsThatChanged)
{
    // Keeps the clip area of each paint and then paints as usual. The clip is the region that was
    // marked dirty, which shows how much a refresh asked to redraw.
    struct Recording : kv::StepLane
    {
        using kv::StepLane::StepLane;
        std::vector<juce::Rectangle<int>> clips;
        void paint (juce::Graphics& g) override
        {
            clips.push_back (g.getClipBounds());
            kv::StepLane::paint (g);
        }
    };
    Recording lane (processor, "VELOCITY", "velocity", Kind::Value, kv::Theme::blue, false);
    lane.setSize (laneWidth, 110);
    // Repaint requests reach paint only for a component that is showing in a window, and only
    // while messages are being pumped.
    test::ShownWindow window (lane);
    lane.refresh();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! lane.clips.empty(); }));
    // Lets paints left over from opening the window finish, so they aren't counted against the
    // first change.
    test::pump (100);

    // Clears the record, makes the change, refreshes and waits for the paints, then returns the
    // area covering them. An empty result means that nothing was repainted.
    const auto paintsAfter = [&] (const std::function<void()>& change) {
        lane.clips.clear();
        change();
        lane.refresh();
        test::pump (120);
        juce::Rectangle<int> all;
        for (const auto& c : lane.clips)
            all = all.getUnion (c);
        return all;
    };

    EXPECT_TRUE (paintsAfter ([] {}).isEmpty());

    const auto step = paintsAfter ([&] { processor.currentSeqStep.store (9); });
    EXPECT_TRUE (step.contains (kv::steps::cellBounds (9, laneWidth, 110)));
    // A column is 88 or 89 px wide, so 120 leaves room for a small margin but not for a second
    // column.
    EXPECT_LT (step.getWidth(), 120);

    // Moving the highlight must redraw the old column as well as the new one, or the old one would
    // stay lit. Two columns come to about 178 px, under the limit of 220.
    const auto moved = paintsAfter ([&] { processor.currentSeqStep.store (10); });
    EXPECT_TRUE (moved.contains (kv::steps::cellBounds (9, laneWidth, 110).getUnion (kv::steps::cellBounds (10, laneWidth, 110))));
    EXPECT_LT (moved.getWidth(), 220);

    const auto switched = paintsAfter ([&] { set ("seq_step_02_on", 1.0f - value ("seq_step_02_on")); });
    EXPECT_TRUE (switched.contains (kv::steps::cellBounds (1, laneWidth, 110)));
    EXPECT_LT (switched.getWidth(), 120);

    const auto length = paintsAfter ([&] { set ("seq_length", 5.0f); });
    // A new length may change the shade and fade of many steps at once, so here the whole lane is
    // repainted.
    EXPECT_EQ (length.getWidth(), laneWidth);
}

//==============================================================================
// The lane follows the engine's step while a host's transport plays the sequencer.
TEST_F (LaneTest, ThePlayingStepFollowsTheHostTransport)
{
    auto lane = makeLane ("STEP", "on", Kind::Toggle, false, 44);
    kv::ChordLane chords (processor);
    chords.setSize (laneWidth, 86);

    test::ScriptedPlayHead head;
    head.bpm = 120.0;
    head.ppq = 0.0;
    head.playing = true;
    processor.setPlayHead (&head);
    // A block of 480 samples at 48 kHz lasts 10 ms, or 0.02 beats at 120 bpm; the 400 blocks below
    // cover 8 beats.
    processor.prepareToPlay (48000.0, 480);
    set ("seq_on", 1.0f);
    set ("seq_rate", 2.0f);
    set ("seq_length", 16.0f);
    const double beats = kv::beatsPerStep (2.0f);

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    std::vector<int> seen;
    for (int block = 0; block < 400; ++block)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
        // The play head moves on after the block is rendered, so from here head.ppq is the
        // position of the block's end, which the expected step is worked out from.
        head.blockRendered (480);
        lane->refresh();
        chords.refresh();
        // The step that began last: the one the block's end lies in.
        const int expected = (int) std::floor ((*head.ppq - 1e-9) / beats) % 16;
        EXPECT_EQ (processor.currentSeqStep.load(), expected) << "block " << block;
        EXPECT_EQ (lane->getShownPlayStep(), expected);
        EXPECT_EQ (chords.getShownStep(), expected);
        // Records a step only when it changes, so the size checked after the loop counts step
        // changes and not blocks.
        if (seen.empty() || seen.back() != expected)
            seen.push_back (expected);
    }
    EXPECT_GE (seen.size(), 16u);

    // The transport stops and no key is held: nothing plays, nothing is highlighted.
    head.playing = false;
    // The engine learns that the transport has stopped only while processing a block, so one must
    // run before the lanes are refreshed.
    processor.processBlock (buffer, midi);
    lane->refresh();
    chords.refresh();
    EXPECT_EQ (lane->getShownPlayStep(), -1);
    EXPECT_EQ (chords.getShownStep(), -1);
    // The play head is a local, while the processor belongs to the fixture and outlives it, so the
    // pointer has to be cleared before this body ends.
    processor.setPlayHead (nullptr);
    processor.releaseResources();
}

//==============================================================================
TEST_F (LaneTest, ChordLaneKnobsLayoutAndAlphasByLength)
{
    kv::ChordLane lane (processor);
    lane.setSize (laneWidth, 86);
    ASSERT_EQ (lane.getNumKnobs(), 16);
    for (int i = 0; i < 16; ++i)
    {
        auto& knob = lane.getKnob (i);
        EXPECT_EQ (knob.getParameterIndex(), processor.getParameterIndex (kv::seqStepParamId (i, "chord")));
        EXPECT_TRUE (knob.getCaption().isEmpty());
        EXPECT_EQ (knob.getColour(), kv::Theme::blue);
        const auto rotary = knob.slider.getRotaryParameters();
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.25f);
        // From 1.25 pi to 2.75 pi is a sweep of 1.5 pi, or 270 degrees, with the gap at the
        // bottom.
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.75f);
        EXPECT_TRUE (rotary.stopAtEnd);
        const auto cell = kv::steps::cellBounds (i, laneWidth, 86);
        // The knob is taller than its cell: it begins 6 px above the lane and, being 90 high, ends
        // at 84, which is the cell's bottom in a lane 86 high.
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (cell.getX(), -6, cell.getWidth(), 90)) << i;
    }

    struct Case { float length; int lit; };
    // The lengths go up and down, and 4 comes back at the end, so knobs have to regain full
    // strength as well as lose it. That last 4 also stays in force for the shades checked below.
    for (const Case c : { Case { 4, 4 }, Case { 16, 16 }, Case { 1, 1 }, Case { 9, 9 }, Case { 4, 4 } })
    {
        set ("seq_length", c.length);
        lane.refresh();
        EXPECT_EQ (lane.getShownLength(), c.lit);
        // A component keeps its alpha in 8 bits, so 0.35 comes back as 89 / 255, about 0.349. Half
        // a step of 1 / 255 allows for that rounding and no more.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR (lane.getKnob (i).getAlpha(), i < c.lit ? 1.0f : 0.35f, 0.5f / 255.0f) << "length " << c.length << " knob " << i;
    }

    // The columns behind the knobs: light, plain and dark as the step lanes'.
    processor.currentSeqStep.store (2);
    lane.refresh();
    EXPECT_EQ (lane.getShownStep(), 2);
    juce::Image image (juce::Image::ARGB, laneWidth, 86, true);
    {
        juce::Graphics g (image);
        // Calling paint directly draws the lane without its child knobs, so the column shades can
        // be sampled unobstructed.
        lane.paint (g);
    }
    const auto shadeAt = [&] (int i) {
        const auto cell = kv::steps::cellBounds (i, laneWidth, 86);
        return image.getPixelAt (cell.getX() + 2, cell.getCentreY());
    };
    EXPECT_EQ (shadeAt (0), juce::Colour (0xff141416));
    EXPECT_EQ (shadeAt (1), juce::Colour (0xff0e0e10));
    // Steps 3 and 4 share the plain shade, so the difference in brightness between them comes from
    // the highlight alone.
    EXPECT_GT (shadeAt (2).getBrightness(), shadeAt (3).getBrightness() + 0.05f);
    EXPECT_EQ (shadeAt (4), juce::Colour (0xff09090a));
}

//==============================================================================
TEST (DiceButton, PipsBoundsAndRolls)
{
    const int counts[] = { 6, 1, 2, 3, 4, 5, 6, 6, 6 }; // faces 0..8: outside 1..5 shows six
    for (int face = 0; face <= 8; ++face)
        EXPECT_EQ (kv::DiceButton::getPipPositions (face).size(), counts[face]) << face;
    EXPECT_EQ (kv::DiceButton::getPipPositions (-2).size(), 6);
    EXPECT_EQ (kv::DiceButton::getPipPositions (5)[2], juce::Point<float> (0.5f, 0.5f));

    EXPECT_EQ (kv::DiceButton::getDieBounds (88, 88, false), juce::Rectangle<float> (1, 1, 86, 86));
    // Pressing moves the die down by 1.5 px without changing its size.
    EXPECT_EQ (kv::DiceButton::getDieBounds (88, 88, true), juce::Rectangle<float> (1, 2.5f, 86, 86));
    // The size is the button's less 2 px, held at zero: a width of 1 would otherwise give -1.
    EXPECT_EQ (kv::DiceButton::getDieBounds (1, 0, false), juce::Rectangle<float> (1, 1, 0, 0));

    kv::DiceButton die ("NOTES", 3);
    EXPECT_EQ (die.getName(), "NOTES");
    EXPECT_EQ (die.getFace(), 3);
    // Seven slots let a face from 1 to 6 be its own index, with slot 0 unused. The ASSERTs in the
    // loop stop the test before a face out of range could index past the end.
    std::vector<int> seen (7, 0);
    for (int i = 0; i < 300; ++i)
    {
        die.roll();
        ASSERT_GE (die.getFace(), 1);
        ASSERT_LE (die.getFace(), 6);
        ++seen[(size_t) die.getFace()];
    }
    // With a fair die the chance that some face is missing after 300 rolls is about 6 x (5 /
    // 6)^300, small enough to ignore, so random rolls don't make this check unreliable.
    for (int face = 1; face <= 6; ++face)
        EXPECT_GT (seen[(size_t) face], 0) << face;
}

TEST (DiceButton, HoverLightensAndPressingSinks)
{
    kv::DiceButton die ("ALL", 6);
    die.setSize (88, 88);
    // Passes the hover and pressed states straight to paintButton, so no window or mouse is
    // needed. The image starts out transparent, which lets alpha tell the die's body from the
    // space around it.
    const auto render = [&] (bool highlighted, bool down) {
        juce::Image image (juce::Image::ARGB, 88, 88, true);
        juce::Graphics g (image);
        die.paintButton (g, highlighted, down);
        return image;
    };
    const auto idle = render (false, false), over = render (true, false), down = render (false, true);

    // The body's top-left is lighter under the mouse.
    EXPECT_GT (over.getPixelAt (16, 22).getBrightness(), idle.getPixelAt (16, 22).getBrightness() + 0.01f);
    // Pressed, the die's top edge moves down: row 1 is no longer the body.
    EXPECT_GT (idle.getPixelAt (44, 1).getAlpha(), 200);
    // Alpha is compared with the idle picture and not with zero, because a die sunk by half a
    // pixel may leave soft edges or shading in that row.
    EXPECT_LT (down.getPixelAt (44, 1).getAlpha(), idle.getPixelAt (44, 1).getAlpha());
    // Six pips: the pip square is 0.58 x 86 wide, centred below the caption band.
    const float s = 0.58f * 86.0f, px0 = 1 + 43 - 0.5f * s, py0 = 1 + 16 + 0.5f * 70 - 0.5f * s;
    // Pip positions are fractions of the pip square: with s = 49.88 its corner is at about (19.06,
    // 27.06), and p = (0.5, 0.5) falls on (44, 52).
    for (const auto& p : kv::DiceButton::getPipPositions (6))
        EXPECT_GT (idle.getPixelAt (juce::roundToInt (px0 + p.x * s), juce::roundToInt (py0 + p.y * s)).getBrightness(), 0.7f);
    // Six has no pip in the middle, so the body must show there; a bright pixel would mean that a
    // face with a centre pip had been drawn.
    EXPECT_LT (idle.getPixelAt (juce::roundToInt (px0 + 0.5f * s), juce::roundToInt (py0 + 0.5f * s)).getBrightness(), 0.4f);
}
