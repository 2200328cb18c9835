// The parameter widgets, the modulation rings and bars and the modulation menus: pure arithmetic,
// menus through their builders, and synthetic mouse events delivered to the controls' handlers.
#include <gtest/gtest.h>

#include "EditorHarness.h"

#include "editor/Controls.h"
#include "editor/ModMenus.h"
#include "editor/ModSlider.h"
#include "editor/LookAndFeel.h"
#include "editor/Theme.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A processor with no routes and no macro names, whatever the start-up preset brought.
struct WidgetTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;

    WidgetTest()
    {
        processor.loadInitPreset();
        processor.modRoutes.clear();
        processor.writeModRoutesToState();
        processor.publishModRoutes();
    }

    int index (const char* id) const
    {
        const int i = processor.getParameterIndex (id);
        EXPECT_GE (i, 0) << id;
        return i;
    }

    int add (int source, const char* id, float depth) { return processor.addModRoute (source, index (id), depth); }

    float hostValue (const char* id) const { return processor.getHostValuePointer (id)->load(); }

    void setEffective (const char* id, float value) { processor.effectiveValues[(size_t) index (id)].store (value); }
};

juce::DragAndDropTarget::SourceDetails dragDetails (const juce::String& description, juce::Component& source)
{
    return { juce::var (description), &source, { 10, 10 } };
}

// A menu's top level as one line per row: "H:" header, "-" separator, "S:label" submenu,
// "<id>:text" item, with " [off]" when disabled and " [x]" when ticked.
std::vector<std::string> flatten (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    for (const auto& row : test::flattenMenu (menu))
    {
        if (row.depth != 0)
            continue;
        juce::String line;
        if (row.separator)
            line = "-";
        else if (row.sectionHeader)
            line = "H:" + row.text;
        else if (row.hasSubMenu)
            line = "S:" + row.text;
        else
            line = juce::String (row.id) + ":" + row.text;
        if (! row.separator && ! row.sectionHeader && ! row.enabled)
            line << " [off]";
        if (row.ticked)
            line << " [x]";
        lines.push_back (line.toStdString());
    }
    return lines;
}

const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& label)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == label)
            return it.getItem().subMenu.get();
    return nullptr;
}

// The ids of a submenu's ticked items.
std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            ids.push_back (it.getItem().itemID);
    return ids;
}

int itemIdWithText (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;
    return -1;
}
} // namespace

//==============================================================================
TEST (DragDescriptions, ReadTheNumberAfterTheirOwnPrefixWithoutWrapping)
{
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();
    const struct
    {
        const char* text;
        int source, parameter;
    } cases[] {
        { "mod:12", 12, -1 },
        { "mod:-3", -3, -1 },
        { "mod:abc", 0, -1 },
        { "mod:", 0, -1 },
        { "mod:+4", 4, -1 },
        { "mod: 7", 7, -1 },
        { "mod:\t 9x", 9, -1 },
        { "mod:21.9", 21, -1 },
        { "MOD:3", -1, -1 },
        { "xmod:3", -1, -1 },
        { " mod:3", -1, -1 },
        { "param:7", -1, 7 },
        { "param:349", -1, 349 },
        { "param:-1", -1, -1 },
        { "Param:7", -1, -1 },
        { "mod:param:7", 0, -1 },
        // Past the int range: saturated, never wrapped (4294967308 would wrap to 12).
        { "mod:4294967308", intMax, -1 },
        { "mod:2147483648", intMax, -1 },
        { "mod:2147483647", intMax, -1 },
        { "mod:-2147483648", intMin, -1 },
        { "mod:-99999999999999999999", intMin, -1 },
        { "param:99999999999999999999999", -1, intMax },
        { "", -1, -1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kv::getSourceIndexFromDrag (juce::var (c.text)), c.source) << c.text;
        EXPECT_EQ (kv::getParameterIndexFromDrag (juce::var (c.text)), c.parameter) << c.text;
    }

    // Non-string descriptions go through their text.
    EXPECT_EQ (kv::getSourceIndexFromDrag (juce::var (12)), -1);
    EXPECT_EQ (kv::getSourceIndexFromDrag (juce::var()), -1);

    EXPECT_EQ (kv::makeSourceDragDescription (12), "mod:12");
    EXPECT_EQ (kv::makeParameterDragDescription (41), "param:41");
    EXPECT_EQ (kv::getSourceIndexFromDrag (kv::makeSourceDragDescription (21)), 21);
    EXPECT_EQ (kv::getParameterIndexFromDrag (kv::makeParameterDragDescription (0)), 0);
}

//==============================================================================
TEST (ModRings, GeometryAndHitDistances)
{
    // A 60 x 60 slider: inset 3 px, R = 27, rings at 25, 21, 17.
    const auto g = kv::getRingGeometry (60.0f, 60.0f);
    EXPECT_FLOAT_EQ (g.centreX, 30.0f);
    EXPECT_FLOAT_EQ (g.centreY, 30.0f);
    EXPECT_FLOAT_EQ (g.radius, 27.0f);
    EXPECT_FLOAT_EQ (kv::getRingRadius (27.0f, 2), 17.0f);

    // Non-square and degenerate sliders.
    const auto wide = kv::getRingGeometry (100.0f, 40.0f);
    EXPECT_FLOAT_EQ (wide.centreX, 50.0f);
    EXPECT_FLOAT_EQ (wide.radius, 17.0f);
    EXPECT_FLOAT_EQ (kv::getRingGeometry (2.0f, 0.0f).radius, 0.0f);

    const struct
    {
        float distance, radius;
        int rings, expected;
    } cases[] {
        { 25.0f, 27.0f, 2, 0 },       // on the first ring
        { 21.0f, 27.0f, 2, 1 },       // on the second
        { 22.5f, 27.0f, 2, 1 },       // nearer the second
        { 23.0f, 27.0f, 2, 0 },       // exactly midway: the first wins
        { 31.0f, 27.0f, 2, 0 },       // R + 4 still hits
        { 31.01f, 27.0f, 2, -1 },     // beyond R + 4
        { 14.76f, 27.0f, 3, 2 },      // (R - 9) x 0.82 still hits
        { 14.7f, 27.0f, 3, -1 },      // inside the cap area: a slider press
        { 0.0f, 27.0f, 1, -1 },
        { 25.0f, 27.0f, 0, -1 },      // no routes
        { 1.0f, 10.0f, 3, 2 },        // a ring too small to draw can still be hit
        { std::numeric_limits<float>::quiet_NaN(), 27.0f, 2, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::findNearestRing (c.distance, c.radius, c.rings), c.expected)
            << "d " << c.distance << " R " << c.radius << " rings " << c.rings;

    EXPECT_TRUE (kv::isRingDrawn (4.5f));
    EXPECT_FALSE (kv::isRingDrawn (4.0f));
}

TEST (ModRings, DepthDragArithmeticAndReadOut)
{
    const struct
    {
        float start;
        int dy;
        bool fine;
        float expected;
    } knob[] {
        { 0.0f, -75, false, 0.5f },   // 75 px up: half a unit
        { 0.0f, -60, true, 0.1f },    // fine: 600 px per unit
        { 0.0f, 150, false, -1.0f },
        { 0.5f, -300, false, 1.0f },  // clamped
        { -0.2f, 0, false, -0.2f },
        { std::numeric_limits<float>::quiet_NaN(), -15, false, 0.1f },
    };
    for (const auto& c : knob)
        EXPECT_NEAR (kv::getKnobDragDepth (c.start, c.dy, c.fine), c.expected, 1.0e-6f) << c.start << " " << c.dy;

    const struct
    {
        float start;
        int dx;
        float width;
        bool fine;
        float expected;
    } fader[] {
        { 0.0f, 52, 116.0f, false, 0.5f },    // a fader 212 px wide: divisor max (104, 40)
        { 0.0f, 52, 116.0f, true, 0.125f },   // fine: four times the travel
        { 0.25f, -26, 116.0f, false, 0.0f },
        { 0.0f, 20, 30.0f, false, 0.5f },     // narrow: at least 40 px per unit
        { 0.0f, 20, 0.0f, false, 0.5f },      // no track at all: still finite
        { 0.9f, 500, 116.0f, false, 1.0f },
        { 0.0f, 10, std::numeric_limits<float>::quiet_NaN(), false, 0.25f },
    };
    for (const auto& c : fader)
    {
        const float depth = kv::getFaderDragDepth (c.start, c.dx, c.width, c.fine);
        EXPECT_TRUE (std::isfinite (depth));
        EXPECT_NEAR (depth, c.expected, 1.0e-6f) << c.dx << " over " << c.width;
    }

    const struct
    {
        const char* name;
        float depth;
        const char* text;
    } readOuts[] {
        { "LFO 1", 0.25f, "LFO 1 +25%" },
        { "MACRO 2", -0.4f, "MACRO 2 -40%" },
        { "VELOCITY", 0.0f, "VELOCITY 0%" },
        { "KEY", -0.004f, "KEY 0%" },   // rounds to 0: no sign
        { "KEY", 0.006f, "KEY +1%" },
        { "LFO 1", 1.0f, "LFO 1 +100%" },
        { "LFO 1", std::numeric_limits<float>::quiet_NaN(), "LFO 1 0%" },
    };
    for (const auto& c : readOuts)
        EXPECT_EQ (kv::formatDepthReadout (c.name, c.depth), juce::String (c.text));
}

//==============================================================================
TEST (SourceNames, NamesAndDisplayNames)
{
    const struct
    {
        int source;
        const char* name;
    } cases[] {
        { 0, "LFO 1" }, { 3, "LFO 4" }, { 4, "Macro 1" }, { 7, "Macro 4" }, { 11, "Macro 8" },
        { 12, "Mod Env" }, { 13, "Velocity" }, { 14, "Key" }, { 15, "Random" }, { 16, "Mod Wheel" },
        { 17, "Aftertouch" }, { 18, "XY X" }, { 19, "XY Y" }, { 20, "Pressure" }, { 21, "Slide" },
        { 25, "Slide" }, { 1000, "Slide" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::getSourceName (c.source), juce::String (c.name)) << c.source;
}

TEST_F (WidgetTest, DisplayNamesUseTheMacroNames)
{
    processor.setMacroName (3, "Wobble");
    EXPECT_EQ (kv::getSourceDisplayName (processor, 7), "Wobble");      // unchanged, not upper-cased
    EXPECT_EQ (kv::getSourceDisplayName (processor, 5), "MACRO 2");     // none given
    EXPECT_EQ (kv::getSourceDisplayName (processor, 12), "MOD ENV");
    EXPECT_EQ (kv::getSourceDisplayName (processor, 18), "XY X");
    EXPECT_EQ (kv::getSourceDisplayName (processor, 0), "LFO 1");
}

//==============================================================================
TEST (ModMenus, DepthTicksCompareInDouble)
{
    // 0.74 x 100 is 74.0 in float, a whole point away from 75; in double it is within it.
    EXPECT_TRUE (kv::isDepthStepTicked (0.74f, 75));
    EXPECT_TRUE (kv::isDepthStepTicked (-0.74f, -75));
    EXPECT_TRUE (kv::isDepthStepTicked (0.5f, 50));
    EXPECT_FALSE (kv::isDepthStepTicked (0.5f, 75));
    EXPECT_FALSE (kv::isDepthStepTicked (0.0f, 10));
    EXPECT_FALSE (kv::isDepthStepTicked (std::numeric_limits<float>::quiet_NaN(), 50));

    EXPECT_EQ (kv::makeRouteMenuLabel ("LFO 1", 0.5f), "LFO 1   50 %");
    EXPECT_EQ (kv::makeRouteMenuLabel ("Velocity", -0.74f), "Velocity   -74 %");
    EXPECT_EQ (kv::makeRouteMenuLabel ("Key", 1.0f), "Key   100 %");
}

TEST_F (WidgetTest, ParameterMenuListsRoutesThenTheSourcesAllowed)
{
    add (1, "filter_res", 0.3f);      // route 0: another parameter
    add (0, "filter_cutoff", 0.5f);   // route 1
    add (5, "filter_cutoff", 0.74f);  // route 2
    add (13, "filter_cutoff", -0.74f); // route 3
    processor.setMacroName (0, "Bright");

    const int cutoff = index ("filter_cutoff");
    const auto menu = kv::buildParameterModMenu (processor, cutoff, processor.getModRoutes());
    const std::vector<std::string> expected {
        "H:FILTER CUTOFF",
        "S:LFO 1   50 %",
        "S:Macro 2   74 %",
        "S:Velocity   -74 %",
        "-",
        "100:Modulate with LFO 1 [off]",
        "101:Modulate with LFO 2",
        "102:Modulate with LFO 3",
        "103:Modulate with LFO 4",
        "-",
        "104:Modulate with Bright",
        "105:Modulate with MACRO 2 [off]",
        "106:Modulate with MACRO 3",
        "107:Modulate with MACRO 4",
        "108:Modulate with MACRO 5",
        "109:Modulate with MACRO 6",
        "110:Modulate with MACRO 7",
        "111:Modulate with MACRO 8",
        "-",
        "112:Modulate with Mod Env",
        "113:Modulate with Velocity [off]",
        "114:Modulate with Key",
        "115:Modulate with Random",
        "116:Modulate with Mod Wheel",
        "117:Modulate with Aftertouch",
        "-",
        "118:Put on the XY pad: X (left - right)",
        "119:Put on the XY pad: Y (down - up)",
        "-",
        "120:Modulate with Pressure",
        "121:Modulate with Slide",
    };
    EXPECT_EQ (flatten (menu), expected);

    // Each route's submenu: the ten steps in its own id block, a separator, Remove; ticks within a
    // percentage point only.
    const auto* lfo = findSubMenu (menu, "LFO 1   50 %");
    ASSERT_NE (lfo, nullptr);
    const std::vector<std::string> steps {
        "1020:+100 %", "1021:+75 %", "1022:+50 % [x]", "1023:+25 %", "1024:+10 %",
        "1025:-10 %", "1026:-25 %", "1027:-50 %", "1028:-75 %", "1029:-100 %", "-", "3001:Remove",
    };
    EXPECT_EQ (flatten (*lfo), steps);

    const auto* macro = findSubMenu (menu, "Macro 2   74 %");
    ASSERT_NE (macro, nullptr);
    EXPECT_EQ (tickedIds (*macro), std::vector<int> { 1041 });
    const auto* velocity = findSubMenu (menu, "Velocity   -74 %");
    ASSERT_NE (velocity, nullptr);
    EXPECT_EQ (tickedIds (*velocity), std::vector<int> { 1068 });
}

TEST_F (WidgetTest, ParameterMenuOfAGlobalOnlyTargetAndOfParametersThatCannotBeModulated)
{
    // No per-voice source may reach the delay mix: no separator is left dangling at the end.
    const auto menu = kv::buildParameterModMenu (processor, index ("fx_delay_mix"), processor.getModRoutes());
    const auto lines = flatten (menu);
    ASSERT_GE (lines.size(), 3u);
    EXPECT_EQ (lines[0], "H:DELAY MIX");
    EXPECT_EQ (lines[1], "-"); // no routes: header, separator, then the sources
    EXPECT_EQ (lines.back(), "119:Put on the XY pad: Y (down - up)");
    for (const auto& line : lines)
        EXPECT_EQ (line.find ("Velocity"), std::string::npos);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_FALSE (lines[i] == "-" && lines[i - 1] == "-") << i;
    EXPECT_NE (std::find (lines.begin(), lines.end(), "117:Modulate with Aftertouch"), lines.end());

    // Nothing at all for a switch, an LFO setting or an index that names no parameter, even
    // where the XY pad may switch the parameter.
    for (int target : { index ("filter_on"), index ("lfo1_rate"), index ("filter_fat"), -1, 100000 })
        EXPECT_EQ (kv::buildParameterModMenu (processor, target, processor.getModRoutes()).getNumItems(), 0) << target;
}

TEST_F (WidgetTest, SourceMenuListsTheSourcesRoutesOrItsHint)
{
    add (4, "filter_cutoff", -0.25f); // route 0
    add (0, "filter_res", 0.5f);      // route 1
    add (4, "amp_attack", 1.0f);      // route 2
    processor.setMacroName (0, "Bright");

    const auto macro = kv::buildSourceTargetsMenu (processor, 4, processor.getModRoutes());
    const std::vector<std::string> expected {
        "H:MACRO 1 TARGETS", // the generic name, not the user's
        "S:Filter Cutoff   -25 %",
        "S:Amp Attack   100 %",
    };
    EXPECT_EQ (flatten (macro), expected);
    const auto* attack = findSubMenu (macro, "Amp Attack   100 %");
    ASSERT_NE (attack, nullptr);
    EXPECT_EQ (tickedIds (*attack), std::vector<int> { 1040 });
    EXPECT_EQ (itemIdWithText (*attack, "Remove"), 3002);

    const auto none = kv::buildSourceTargetsMenu (processor, 12, processor.getModRoutes());
    const std::vector<std::string> hint { "H:MOD ENV TARGETS", "1:Drag the handle onto a knob to add a target [off]" };
    EXPECT_EQ (flatten (none), hint);
}

TEST_F (WidgetTest, ParameterMenuItemsActOnTheirRoute)
{
    const int cutoff = index ("filter_cutoff");
    add (1, "filter_res", 0.3f);
    add (0, "filter_cutoff", 0.5f);
    add (13, "filter_cutoff", -0.2f);
    auto routes = processor.getModRoutes();

    // +100 % on the last route: it alone changes.
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::depthStep (2, 0), routes);
    EXPECT_EQ (processor.getModRoutes()[2].depth, 1.0f);
    EXPECT_EQ (processor.getModRoutes()[1].depth, 0.5f);
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.3f);

    // -75 % is exactly -0.75.
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::depthStep (1, 8), routes);
    EXPECT_EQ (processor.getModRoutes()[1].depth, -0.75f);

    // Dismissed, the hint id and ids between blocks' steps change nothing.
    const auto before = processor.getModRoutes();
    for (int id : { 0, 1, 99, kv::modMenuIds::depthBase + 10, kv::modMenuIds::depthBase + 19, 3999, -5 })
        kv::handleParameterModMenuResult (processor, cutoff, id, routes);
    ASSERT_EQ (processor.getModRoutes().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (processor.getModRoutes()[i].depth, before[i].depth);

    // Adding a source gives it the suggested depth; adding it again changes nothing.
    processor.setParameterValue ("filter_cutoff", 20.0f);
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::addSource (4), processor.getModRoutes());
    const int macro = processor.findModRoute (4, cutoff);
    ASSERT_EQ (macro, 3);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[3].depth, 1.0f); // from the bottom of the range
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::addSource (4), processor.getModRoutes());
    EXPECT_EQ (processor.getModRoutes().size(), 4u);

    // A source that may not reach the parameter is refused.
    kv::handleParameterModMenuResult (processor, index ("fx_delay_mix"), kv::modMenuIds::addSource (13), processor.getModRoutes());
    EXPECT_EQ (processor.getModRoutes().size(), 4u);

    // Remove.
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::remove (0), processor.getModRoutes());
    EXPECT_EQ (processor.findModRoute (1, index ("filter_res")), -1);
    EXPECT_EQ (processor.getModRoutes().size(), 3u);
}

TEST_F (WidgetTest, MenuItemsFollowTheirRouteWhenTheListChangesWhileTheMenuIsOpen)
{
    const int cutoff = index ("filter_cutoff");
    add (0, "filter_cutoff", 0.5f);  // route 0
    add (1, "filter_cutoff", 0.4f);  // route 1
    add (2, "filter_cutoff", 0.3f);  // route 2
    const auto shown = processor.getModRoutes();

    // Route 0 goes (a removal elsewhere); then the old route 1's Remove is chosen: LFO 2 goes,
    // not LFO 3, which now stands at index 1.
    processor.removeModRoute (0);
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::remove (1), shown);
    ASSERT_EQ (processor.getModRoutes().size(), 1u);
    EXPECT_EQ (processor.getModRoutes()[0].source, 2);

    // The old route 2's depth step edits LFO 3 at its new place.
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::depthStep (2, 3), shown);
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.25f);

    // Items of routes that are gone do nothing (route 0 and route 1 of the old list).
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::remove (0), shown);
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::depthStep (1, 0), shown);
    ASSERT_EQ (processor.getModRoutes().size(), 1u);
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.25f);

    // A preset load that replaced the list: nothing the old menu names exists any more.
    processor.loadInitPreset();
    add (5, "filter_res", 0.6f);
    kv::handleParameterModMenuResult (processor, cutoff, kv::modMenuIds::remove (0), shown);
    kv::handleSourceTargetsMenuResult (processor, kv::modMenuIds::depthStep (0, 0), shown);
    ASSERT_EQ (processor.getModRoutes().size(), 1u);
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.6f);
}

TEST_F (WidgetTest, SourceMenuItemsActOnTheirRoute)
{
    add (4, "filter_cutoff", -0.25f);
    add (0, "filter_res", 0.5f);
    add (4, "amp_attack", 1.0f);
    const auto shown = processor.getModRoutes();

    kv::handleSourceTargetsMenuResult (processor, kv::modMenuIds::depthStep (2, 4), shown); // +10 %
    EXPECT_FLOAT_EQ (processor.getModRoutes()[2].depth, 0.1f);
    kv::handleSourceTargetsMenuResult (processor, kv::modMenuIds::addSource (3), shown);   // not in this menu
    kv::handleSourceTargetsMenuResult (processor, 0, shown);
    EXPECT_EQ (processor.getModRoutes().size(), 3u);
    kv::handleSourceTargetsMenuResult (processor, kv::modMenuIds::remove (0), shown);
    ASSERT_EQ (processor.getModRoutes().size(), 2u);
    EXPECT_EQ (processor.getModRoutes()[0].target, index ("filter_res"));
}

//==============================================================================
// A knob 60 x 84: caption row 12, slider 60 x 60 at y 12 (R 27, rings 25, 21, 17), value row 12.
struct KnobTest : WidgetTest
{
    kv::Knob knob { processor, "filter_cutoff", "CUTOFF", juce::Colours::orange };
    int cutoff = index ("filter_cutoff");

    KnobTest() { knob.setBounds (0, 0, 60, 84); }

    // A point on a ring, in slider coordinates, straight above the centre.
    static juce::Point<float> onRing (float radius) { return { 30.0f, 30.0f - radius }; }

    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downAt = at;
        test::mouseDown (knob.slider, at, { mods });
    }
    void drag (float dx, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        test::mouseDrag (knob.slider, downAt, downAt + juce::Point<float> (dx, dy), { mods });
    }
    void release()
    {
        test::mouseUp (knob.slider, downAt);
    }

    juce::Point<float> downAt;
};

TEST_F (KnobTest, LayoutAndBinding)
{
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 12, 60, 60));
    knob.setShowValueText (false);
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 12, 60, 72));
    knob.setBounds (0, 0, 40, 10); // shorter than a caption row
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 10, 40, 0));

    EXPECT_EQ (knob.getParameterIndex(), cutoff);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colours::orange);
    EXPECT_EQ (knob.getTooltip(), "Drag the name onto the XY pad");
    EXPECT_TRUE (knob.getMouseCursor() == kv::getDragHandCursor());

    // The attachment binds both ways.
    processor.setParameterValue ("filter_cutoff", 1000.0f);
    EXPECT_NEAR (knob.slider.getValue(), 1000.0, 0.5);
    knob.slider.setValue (500.0, juce::sendNotificationSync);
    EXPECT_NEAR (hostValue ("filter_cutoff"), 500.0f, 0.5f);

    // No tooltip for an empty caption or a parameter that cannot be modulated.
    kv::Knob macro (processor, "macro_1", "", juce::Colours::white);
    EXPECT_TRUE (macro.getTooltip().isEmpty());
    kv::Knob rate (processor, "lfo1_rate", "RATE", juce::Colours::white);
    EXPECT_TRUE (rate.getTooltip().isEmpty());
}

TEST_F (WidgetTest, ControlsForAnIdThatNamesNoParameterEditNothing)
{
    kv::Knob knob (processor, "no_such_parameter", "X", juce::Colours::white);
    kv::Fader fader (processor, "no_such_parameter", "X", juce::Colours::white);
    kv::Menu menu (processor, "no_such_parameter", "X");
    EXPECT_EQ (knob.getParameterIndex(), -1);
    EXPECT_EQ (fader.getParameterIndex(), -1);
    EXPECT_EQ (menu.box.getNumItems(), 0);
    knob.setBounds (0, 0, 60, 84);
    fader.setBounds (0, 0, 212, 24);

    juce::Image image (juce::Image::ARGB, 212, 84, true);
    juce::Graphics g (image);
    knob.paintEntireComponent (g, false);
    fader.paintEntireComponent (g, false);
    knob.refreshRoutes();
    EXPECT_TRUE (knob.getRouteSignature().isEmpty());
    EXPECT_FALSE (knob.isInterestedInDragSource (dragDetails ("mod:0", fader)));
    test::doubleClick (knob.slider, { 30, 30 });
}

TEST_F (KnobTest, RingPressesPickTheNearestRouteOfThisControl)
{
    add (1, "filter_res", 0.3f);       // another parameter's: no ring here
    add (0, "filter_cutoff", 0.5f);    // ring 0, radius 25: route 1
    add (2, "filter_cutoff", -0.2f);   // ring 1, radius 21: route 2

    EXPECT_EQ (knob.findRouteAt (onRing (25.0f)), 1);
    EXPECT_EQ (knob.findRouteAt (onRing (21.0f)), 2);
    EXPECT_EQ (knob.findRouteAt (onRing (23.0f)), 1); // midway: the first
    EXPECT_EQ (knob.findRouteAt (onRing (22.0f)), 2);
    EXPECT_EQ (knob.findRouteAt (onRing (31.0f)), 1);
    EXPECT_EQ (knob.findRouteAt (onRing (10.0f)), -1); // the cap: a slider press
    EXPECT_EQ (knob.findRouteAt ({ 30.0f + 25.0f, 30.0f }), 1); // any angle

    processor.removeModRoute (1);
    processor.removeModRoute (1);
    EXPECT_EQ (knob.findRouteAt (onRing (25.0f)), -1);
}

TEST_F (KnobTest, RingDragSetsTheDepthWithItsReadOut)
{
    add (0, "filter_cutoff", 0.0f);
    press (onRing (25.0f));
    EXPECT_TRUE (knob.slider.gestureCaptured);
    EXPECT_EQ (knob.getActiveRoute(), 0);

    const double valueBefore = knob.slider.getValue();
    drag (0.0f, -75.0f);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.5f);
    EXPECT_EQ (knob.getOverlayText(), "LFO 1 +50%");
    EXPECT_EQ (knob.slider.getValue(), valueBefore); // the slider saw nothing

    drag (0.0f, -60.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.1f); // from the depth at the press
    EXPECT_EQ (knob.getOverlayText(), "LFO 1 +10%");

    release();
    EXPECT_FALSE (knob.slider.gestureCaptured);
    EXPECT_EQ (knob.getActiveRoute(), -1);
    EXPECT_TRUE (knob.getOverlayText().isEmpty());

    // A press on the cap is the slider's own.
    press ({ 30.0f, 30.0f });
    EXPECT_FALSE (knob.slider.gestureCaptured);
    release();
}

TEST_F (KnobTest, ARingDragFollowsItsRouteWhenTheListChanges)
{
    add (1, "filter_cutoff", 0.2f);   // route 0, ring 0
    add (0, "filter_cutoff", 0.0f);   // route 1, ring 1 (radius 21)
    processor.setMacroName (1, "Grit");
    add (5, "filter_cutoff", 0.0f);   // route 2, ring 2

    press (onRing (21.0f));
    ASSERT_EQ (knob.getActiveRoute(), 1);

    // A removal elsewhere moves the pressed route to index 0: the drag still edits LFO 1.
    processor.removeModRoute (0);
    drag (0.0f, -30.0f);
    ASSERT_EQ (processor.getModRoutes().size(), 2u);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.2f);
    EXPECT_EQ (processor.getModRoutes()[0].source, 0);
    EXPECT_EQ (processor.getModRoutes()[1].depth, 0.0f);

    // Once it is gone, dragging edits nothing.
    processor.removeModRoute (0);
    drag (0.0f, -100.0f);
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.0f);
    release();

    // The macro's read-out uses its name.
    press (onRing (25.0f));
    drag (0.0f, 60.0f);
    EXPECT_EQ (knob.getOverlayText(), "Grit -40%");
    release();
}

TEST_F (KnobTest, DoubleAndAltClicksResetExceptOnARing)
{
    add (0, "filter_cutoff", 0.3f);
    const float defaultValue = processor.paramSpecs[(size_t) cutoff].defaultValue;
    processor.setParameterValue ("filter_cutoff", 700.0f);

    test::doubleClick (knob.slider, onRing (25.0f));
    EXPECT_NEAR (hostValue ("filter_cutoff"), 700.0f, 0.5f);

    test::doubleClick (knob.slider, { 30, 30 });
    EXPECT_NEAR (hostValue ("filter_cutoff"), defaultValue, 0.5f);

    processor.setParameterValue ("filter_cutoff", 700.0f);
    test::altClick (knob.slider, { 30.0f, 30.0f });
    EXPECT_NEAR (hostValue ("filter_cutoff"), defaultValue, 0.5f);
}

TEST_F (KnobTest, DropsAreAcceptedWhereTheSourceMayModulate)
{
    kv::Knob delayMix (processor, "fx_delay_mix", "MIX", juce::Colours::white);
    const struct
    {
        const char* description;
        bool onCutoff, onDelayMix;
    } cases[] {
        { "mod:0", true, true },
        { "mod:12", true, false },            // per-voice: only osc, filter and amp targets
        { "mod:21", true, false },
        { "mod:16", true, true },
        { "mod:22", false, false },
        { "mod:-3", false, false },
        { "mod:4294967308", false, false },   // would wrap to 12
        { "param:3", false, false },
        { "xmod:0", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (knob.isInterestedInDragSource (dragDetails (c.description, knob)), c.onCutoff) << c.description;
        EXPECT_EQ (delayMix.isInterestedInDragSource (dragDetails (c.description, knob)), c.onDelayMix) << c.description;
    }

    const auto details = dragDetails ("mod:4", knob);
    knob.itemDragEnter (details);
    EXPECT_TRUE (knob.isDropHighlighted());
    knob.itemDragExit (details);
    EXPECT_FALSE (knob.isDropHighlighted());

    // A drop adds the route with the suggested depth; a second drop of the same source keeps it.
    processor.setParameterValue ("filter_cutoff", 20.0f);
    knob.itemDragEnter (details);
    knob.itemDropped (details);
    EXPECT_FALSE (knob.isDropHighlighted());
    ASSERT_EQ (processor.getModRoutes().size(), 1u);
    EXPECT_EQ (processor.getModRoutes()[0].source, 4);
    EXPECT_EQ (processor.getModRoutes()[0].target, cutoff);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 1.0f);
    knob.itemDropped (details);
    EXPECT_EQ (processor.getModRoutes().size(), 1u);

    knob.itemDropped (dragDetails ("mod:0", knob));
    EXPECT_FLOAT_EQ (processor.getModRoutes()[1].depth, 0.5f);
}

// The rings drawn over a knob on its own, on a clear image: nothing without routes; with routes,
// each ring's end dot and the modulated value's white dot where their proportions put them.
TEST_F (WidgetTest, RingsAndDotsAreDrawnWhereTheirProportionsPut)
{
    kv::Knob knob (processor, "filter_res", "RES", juce::Colours::orange); // linear 0..100
    knob.setBounds (0, 0, 60, 84); // slider 60 x 60 at y 12: centre (30, 42), R 27
    processor.setParameterValue ("filter_res", 90.0f);
    setEffective ("filter_res", 50.0f);

    const auto render = [&knob]
    {
        juce::Image image (juce::Image::ARGB, 60, 84, true);
        juce::Graphics g (image);
        knob.paintOverChildren (g);
        return image;
    };
    const auto count = [] (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 0xc0 && std::abs (c.getRed() - colour.getRed()) < 12
                                                            && std::abs (c.getGreen() - colour.getGreen()) < 12
                                                            && std::abs (c.getBlue() - colour.getBlue()) < 12)
                    ++n;
        return n;
    };
    const auto angle = [&knob] (double p)
    {
        const auto r = knob.slider.getRotaryParameters();
        return (float) (r.startAngleRadians + p * (r.endAngleRadians - r.startAngleRadians));
    };
    const auto at = [] (float radius, float a)
    { return juce::Point<float> (30.0f + std::sin (a) * radius, 42.0f - std::cos (a) * radius).roundToInt(); };

    // No routes: nothing at all.
    const auto empty = render();
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (empty.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    // A route of depth 0 draws only its dot: a few pixels of its colour, no arc.
    add (0, "filter_res", 0.0f);
    const auto lfo = kv::getSourceColour (0);
    const int dotOnly = count (render(), lfo);
    EXPECT_GT (dotOnly, 4);
    EXPECT_LT (dotOnly, 20);

    // +0.5 from 0.9 clamps at the top of the travel; -1 from 0.9 at the bottom.
    processor.setModRouteDepth (0, 0.5f);
    add (13, "filter_res", -1.0f);
    const auto image = render();
    EXPECT_GT (count (image, lfo), dotOnly); // now an arc
    const auto endOfLfo = at (25.0f, angle (1.0));
    const auto endOfVelocity = at (21.0f, angle (0.0));
    EXPECT_EQ (image.getPixelAt (endOfLfo.x, endOfLfo.y).withAlpha ((juce::uint8) 0xff), lfo.withAlpha ((juce::uint8) 0xff));
    const auto velocity = kv::getSourceColour (13);
    const auto v = image.getPixelAt (endOfVelocity.x, endOfVelocity.y);
    EXPECT_EQ (v.withAlpha ((juce::uint8) 0xff), velocity.withAlpha ((juce::uint8) 0xff));

    // The modulated value (50 of 100) sits at the top, on radius R - 2, in white.
    const auto dot = at (25.0f, angle (0.5));
    EXPECT_EQ (image.getPixelAt (dot.x, dot.y), kv::Theme::white);
}

TEST_F (KnobTest, RefreshChangesTheSignatureOnlyWhenRoutesOrTheModulatedValueMove)
{
    knob.refreshRoutes();
    EXPECT_TRUE (knob.getRouteSignature().isEmpty());
    setEffective ("filter_cutoff", 3000.0f);
    knob.refreshRoutes();
    EXPECT_TRUE (knob.getRouteSignature().isEmpty()); // no routes: the value is not watched

    add (1, "filter_res", 0.3f);
    knob.refreshRoutes();
    EXPECT_TRUE (knob.getRouteSignature().isEmpty());

    add (0, "filter_cutoff", 0.5f);
    add (13, "filter_cutoff", -0.25f);
    knob.refreshRoutes();
    EXPECT_EQ (knob.getRouteSignature(), "0:0.5;13:-0.25;3000000");

    const auto before = knob.getRouteSignature();
    setEffective ("filter_cutoff", 3000.0004f); // below the resolution
    knob.refreshRoutes();
    EXPECT_EQ (knob.getRouteSignature(), before);
    setEffective ("filter_cutoff", 3000.25f);
    knob.refreshRoutes();
    EXPECT_EQ (knob.getRouteSignature(), "0:0.5;13:-0.25;3000250");
    processor.setModRouteDepth (2, 0.75f);
    knob.refreshRoutes();
    EXPECT_EQ (knob.getRouteSignature(), "0:0.5;13:0.75;3000250");

    EXPECT_EQ (kv::makeRouteSignature ({ { 3, 7, 0.1f } }, 7, std::numeric_limits<float>::quiet_NaN()), "3:0.1;-");
}

TEST_F (KnobTest, RightClickOnTheSliderDoesNotMoveIt)
{
    int menus = 0;
    knob.slider.onPopupMenu = [&menus] (const juce::MouseEvent&) { ++menus; };
    const double before = knob.slider.getValue();
    // A left drag first, so the slider has a gesture of its own behind it.
    press ({ 30.0f, 30.0f });
    drag (0.0f, 20.0f);
    release();
    const double afterDrag = knob.slider.getValue();
    EXPECT_NE (afterDrag, before);

    press ({ 50.0f, 50.0f }, juce::ModifierKeys::rightButtonModifier);
    drag (0.0f, 60.0f, juce::ModifierKeys::rightButtonModifier);
    release();
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (knob.slider.getValue(), afterDrag);
}

//==============================================================================
// A fader 212 x 24: caption 44 px, slider 116 px at x 44, value 52 px.
struct FaderTest : WidgetTest
{
    kv::Fader fader { processor, "filter_res", "RES", juce::Colours::cyan };
    int res = index ("filter_res");

    FaderTest() { fader.setBounds (0, 0, 212, 24); }

    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downAt = at;
        test::mouseDown (fader.slider, at, { mods });
    }
    void drag (float dx, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        test::mouseDrag (fader.slider, downAt, downAt + juce::Point<float> (dx, 0.0f), { mods });
    }
    void release() { test::mouseUp (fader.slider, downAt); }

    juce::Point<float> downAt;
};

TEST_F (FaderTest, LayoutAndBinding)
{
    EXPECT_EQ (fader.slider.getBounds(), juce::Rectangle<int> (44, 0, 116, 24));
    fader.setBounds (0, 0, 90, 24);
    EXPECT_EQ (fader.slider.getBounds(), juce::Rectangle<int> (44, 0, 0, 24));
    fader.setBounds (0, 0, 30, 24);
    EXPECT_EQ (fader.slider.getBounds(), juce::Rectangle<int> (44, 0, 0, 24));

    EXPECT_EQ (fader.slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (fader.slider.findColour (juce::Slider::trackColourId), juce::Colours::cyan);
    processor.setParameterValue ("filter_res", 40.0f);
    EXPECT_NEAR (fader.slider.getValue(), 40.0, 1.0e-3);
}

TEST_F (FaderTest, MarksLineUpWithTheThumbOverTheWholeTravel)
{
    for (const auto size : { juce::Point<int> (212, 24), juce::Point<int> (300, 16), juce::Point<int> (150, 40), juce::Point<int> (110, 8) })
    {
        fader.setBounds (0, 0, size.x, size.y);
        for (int i = 0; i <= 20; ++i)
        {
            const double p = i / 20.0;
            const double value = fader.slider.proportionOfLengthToValue (p);
            // The thumb is drawn where the slider puts the value.
            const float thumb = (float) fader.slider.getX() + fader.slider.getPositionOfValue (value);
            EXPECT_NEAR (fader.getTrackX (p), thumb, 1.0e-3f) << size.x << "x" << size.y << " at " << p;
        }
    }

    // At the ends the track is inset by the thumb's radius: a fixed 6 px inset would be off.
    fader.setBounds (0, 0, 212, 24);
    EXPECT_NEAR (fader.getTrackX (0.0), 44.0f + 12.0f, 1.0e-3f);
    EXPECT_NEAR (fader.getTrackX (1.0), 44.0f + 116.0f - 12.0f, 1.0e-3f);
}

TEST_F (FaderTest, BarsAndTheValueDotAreDrawnWhereTheThumbIs)
{
    processor.setParameterValue ("filter_res", 20.0f);
    add (0, "filter_res", 0.5f); // from 0.2 to 0.7 of the travel
    setEffective ("filter_res", 95.0f);

    juce::Image image (juce::Image::ARGB, 212, 24, true);
    {
        juce::Graphics g (image);
        fader.paint (g); // under the slider: the bars alone
    }

    // Row 21 lies in the bars' line, below the thumb: the run of the LFO's colour spans from the
    // base to the end (and the end dot's radius past it).
    const auto lfoColour = kv::getSourceColour (0);
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, 21);
        if (c.getAlpha() > 0x80 && std::abs (c.getHue() - lfoColour.getHue()) < 0.05f && c.getSaturation() > 0.3f)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    EXPECT_NEAR ((float) first, fader.getTrackX (0.2), 1.5f);
    EXPECT_NEAR ((float) last, fader.getTrackX (0.7) + 2.0f, 1.5f);

    // The modulated value's dot sits at 95 % of the travel.
    const int dotX = juce::roundToInt (fader.getTrackX (0.95));
    EXPECT_GT (image.getPixelAt (dotX, 20).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt (dotX, 20).getSaturation(), 0.1f);
}

TEST_F (FaderTest, BarDragSetsTheLastRoutesDepth)
{
    add (0, "filter_res", 0.0f);
    add (13, "filter_res", 0.0f);

    // The upper half is the slider's.
    press ({ 80.0f, 10.0f });
    EXPECT_FALSE (fader.slider.gestureCaptured);
    release();

    press ({ 30.0f, 20.0f });
    ASSERT_TRUE (fader.slider.gestureCaptured);
    EXPECT_EQ (fader.getActiveRoute(), 1);
    drag (52.0f);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[1].depth, 0.5f);
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.0f);
    EXPECT_EQ (fader.getOverlayText(), "VELOCITY +50%");
    drag (-52.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ (processor.getModRoutes()[1].depth, -0.125f);

    // The list changes under the gesture: the drag follows its route.
    processor.removeModRoute (0);
    drag (26.0f);
    ASSERT_EQ (processor.getModRoutes().size(), 1u);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.25f);
    release();
    EXPECT_TRUE (fader.getOverlayText().isEmpty());

    // A double-click on the bar's half does not reset; elsewhere it does.
    processor.setParameterValue ("filter_res", 70.0f);
    test::doubleClick (fader.slider, { 30, 20 });
    EXPECT_NEAR (hostValue ("filter_res"), 70.0f, 1.0e-3f);
    test::doubleClick (fader.slider, { 30, 5 });
    EXPECT_NEAR (hostValue ("filter_res"), processor.paramSpecs[(size_t) res].defaultValue, 1.0e-3f);
}

TEST_F (FaderTest, ATrackTooNarrowNeverHandsANaNToTheParameter)
{
    processor.setParameterValue ("filter_res", 30.0f);
    for (int width : { 97, 100, 110, 120 }) // sliders 1 .. 24 px wide: no track to speak of
    {
        fader.setBounds (0, 0, width, 24);
        for (int x = 0; x <= fader.slider.getWidth(); ++x)
        {
            press ({ (float) x, 5.0f });
            drag (0.0f);
            release();
            EXPECT_TRUE (std::isfinite (hostValue ("filter_res"))) << width << " at " << x;
            EXPECT_TRUE (std::isfinite (fader.slider.getValue())) << width << " at " << x;
        }
    }
}

TEST_F (FaderTest, DropsAddRoutes)
{
    EXPECT_TRUE (fader.isInterestedInDragSource (dragDetails ("mod:13", fader)));
    EXPECT_FALSE (fader.isInterestedInDragSource (dragDetails ("param:13", fader)));
    fader.itemDragEnter (dragDetails ("mod:13", fader));
    EXPECT_TRUE (fader.isDropHighlighted());
    fader.itemDropped (dragDetails ("mod:13", fader));
    EXPECT_FALSE (fader.isDropHighlighted());
    ASSERT_EQ (processor.getModRoutes().size(), 1u);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.5f);

    fader.refreshRoutes();
    EXPECT_TRUE (fader.getRouteSignature().startsWith ("13:0.5;"));
}

//==============================================================================
TEST_F (WidgetTest, MenuPillAndPowerButtonBindTheirParameters)
{
    kv::Menu menu (processor, "filter_type", "TYPE");
    const auto& choices = processor.paramSpecs[(size_t) index ("filter_type")].choices;
    ASSERT_EQ (menu.box.getNumItems(), choices.size());
    EXPECT_EQ (menu.box.getItemId (0), 1);
    EXPECT_EQ (menu.box.getItemText (0), choices[0]);
    EXPECT_EQ (menu.box.findColour (juce::ComboBox::arrowColourId), kv::Theme::accent);

    menu.setBounds (0, 0, 100, 40);
    EXPECT_EQ (menu.box.getBounds(), juce::Rectangle<int> (0, 12, 100, 28));
    kv::Menu bare (processor, "filter_type", "");
    bare.setBounds (0, 0, 100, 40);
    EXPECT_EQ (bare.box.getBounds(), juce::Rectangle<int> (0, 0, 100, 40));

    menu.box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (hostValue ("filter_type"), 1.0f);
    processor.setParameterValue ("filter_type", 0.0f);
    EXPECT_EQ (menu.box.getSelectedId(), 1);

    kv::Pill pill (processor, "filter_fat", "FAT", juce::Colours::red);
    EXPECT_EQ (pill.getButtonText(), "FAT");
    EXPECT_TRUE (pill.getClickingTogglesState());
    EXPECT_EQ (pill.findColour (juce::TextButton::buttonOnColourId), juce::Colours::red);
    const float fatBefore = hostValue ("filter_fat");
    pill.setToggleState (! pill.getToggleState(), juce::sendNotificationSync);
    EXPECT_NE (hostValue ("filter_fat"), fatBefore);

    kv::PowerButton power (processor, "filter_on", juce::Colours::green);
    EXPECT_TRUE (power.getButtonText().isEmpty());
    EXPECT_EQ (power.findColour (juce::ToggleButton::tickColourId), juce::Colours::green);
    EXPECT_EQ (power.getToggleState(), hostValue ("filter_on") > 0.5f);
    processor.setParameterValue ("filter_on", power.getToggleState() ? 0.0f : 1.0f);
    EXPECT_EQ (power.getToggleState(), hostValue ("filter_on") > 0.5f);
}

TEST (DragBadgeWidget, PaintsAndHoldsItsSource)
{
    kv::DragBadge badge (12, "MOD ENV");
    EXPECT_EQ (badge.getSource(), 12);
    EXPECT_EQ (badge.getText(), "MOD ENV");
    EXPECT_EQ (badge.getTooltip(), "Drag onto any knob to modulate it");
    EXPECT_TRUE (badge.getMouseCursor() == kv::getDragHandCursor());
    badge.setText ("ENV");
    EXPECT_EQ (badge.getText(), "ENV");

    // Any size paints, none too small to crash.
    for (const auto size : { juce::Point<int> (80, 18), juce::Point<int> (1, 1), juce::Point<int> (0, 0) })
    {
        badge.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 80, 18, true);
        juce::Graphics g (image);
        badge.paint (g);
    }

    // Without a drag container nothing happens.
    badge.setSize (80, 18);
    test::mouseDrag (badge, { 20, 9 }, { 40, 9 });
}

//==============================================================================
// A knob with three routes and a fader with two on the editor's background: on screen, and drawn
// at twice the size, into the screenshot folder for review.
TEST_F (WidgetTest, KnobAndFaderWithRoutesRender)
{
    processor.setMacroName (1, "Grit");
    processor.setParameterValue ("filter_cutoff", 1200.0f);
    add (0, "filter_cutoff", 0.35f);
    add (5, "filter_cutoff", -0.3f);
    add (13, "filter_cutoff", 0.2f);
    setEffective ("filter_cutoff", 2600.0f);
    processor.setParameterValue ("filter_res", 35.0f);
    add (1, "filter_res", 0.4f);
    add (16, "filter_res", -0.2f);
    setEffective ("filter_res", 55.0f);

    kv::LookAndFeel lookAndFeel;
    struct Board : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (kv::Theme::dark); }
    } board;
    board.setLookAndFeel (&lookAndFeel);
    board.setSize (400, 110);

    kv::Knob knob (processor, "filter_cutoff", "CUTOFF", kv::Theme::accent);
    kv::Fader fader (processor, "filter_res", "RES", kv::Theme::blue);
    board.addAndMakeVisible (knob);
    board.addAndMakeVisible (fader);
    knob.setBounds (10, 10, 64, 88);
    fader.setBounds (90, 43, 212, 24);

    test::ShownWindow window (board);
    const auto snapshot = [&] (const juce::String& name)
    {
        EXPECT_TRUE (test::captureComponent (board, name + "-1x").existsAsFile());
        const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f);
        EXPECT_EQ (image.getWidth(), 800);
        const auto file = test::getScreenshotFolder().getChildFile (name + "-2x.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    snapshot ("widgets-routes");

    // While depths are dragged (the knob's second ring, the fader's last bar) and a badge hovers.
    const juce::Point<float> ring (32.0f, 32.0f - 22.0f);
    test::mouseDown (knob.slider, ring);
    test::mouseDrag (knob.slider, ring, ring + juce::Point<float> (0, 12));
    const juce::Point<float> bar (40.0f, 20.0f);
    test::mouseDown (fader.slider, bar);
    test::mouseDrag (fader.slider, bar, bar + juce::Point<float> (-20, 0));
    kv::Knob target (processor, "filter_res", "RES", kv::Theme::blue);
    board.addAndMakeVisible (target);
    target.setBounds (250, 10, 64, 30);
    fader.setBounds (90, 70, 212, 24);
    target.setShowValueText (false);
    target.itemDragEnter (dragDetails ("mod:3", target));
    // A knob without a value row (the header's volume): the read-out goes over the slider.
    kv::Knob glide (processor, "master_glide", "GLIDE", kv::Theme::accent);
    glide.setShowValueText (false);
    board.addAndMakeVisible (glide);
    glide.setBounds (330, 10, 60, 58);
    add (2, "master_glide", 0.0f);
    const juce::Point<float> glideRing (30.0f, 23.0f - 21.0f);
    test::mouseDown (glide.slider, glideRing);
    test::mouseDrag (glide.slider, glideRing, glideRing + juce::Point<float> (0, -45));
    EXPECT_EQ (glide.getOverlayText(), "LFO 3 +30%");
    snapshot ("widgets-gestures");
    test::mouseUp (glide.slider, glideRing);
    EXPECT_EQ (knob.getOverlayText(), "Grit -38%");
    EXPECT_EQ (fader.getOverlayText(), "MOD WHEEL -39%");
    test::mouseUp (knob.slider, ring);
    test::mouseUp (fader.slider, bar);
    board.setLookAndFeel (nullptr);
}
