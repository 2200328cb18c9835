/*
 * Checks the list of modulation routes and the two copies made from it: the state tree, which is
 * saved, and the fixed array of slots, which is read one slot at a time. Adding, removing and
 * changing depth through the processor must keep all three equal, while restoreModRoute changes
 * the list alone and leaves writing and publishing to its caller. The tests also cover which
 * source may move which target, the depth a new route starts with, the cleaning of names, and the
 * repair of stored routes on loading.
 */
#include <gtest/gtest.h>

#include "engine/processor/PluginProcessor.h"
#include "engine/modulation/ModulationRoutes.h"
#include "parameters/TextCleaning.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A processor whose route list starts empty, whatever the start-up preset brought.
struct RouteTest : ::testing::Test
{
    // Built anew for each test, so no routes or host values carry over from one to the next.
    BrimvolterAudioProcessor processor;

    RouteTest()
    {
        processor.loadInitPreset(); // no macro names either
        // Clearing the list touches neither the tree nor the slots, so both are brought into line
        // by the two calls that follow.
        processor.modRoutes.clear();
        processor.writeModRoutesToState();
        processor.publishModRoutes();
    }

    // A misspelt id is reported here, but -1 is still returned and the test goes on with it.
    int index (const char* id) const
    {
        const int i = processor.getParameterIndex (id);
        EXPECT_GE (i, 0) << id;
        return i;
    }

    // Every slot mirrors the route of its index; slots past the list are empty.
    void expectSlotsMirrorList() const
    {
        const auto routes = processor.getModRoutes();
        for (int i = 0; i < kv::maxModRoutes; ++i)
        {
            // A target of -1 alone marks a slot as empty; its source and depth may hold anything.
            const auto& slot = processor.routeSlots[i];
            if (i < (int) routes.size())
            {
                EXPECT_EQ (slot.source.load(), routes[(size_t) i].source) << "slot " << i;
                EXPECT_EQ (slot.target.load(), routes[(size_t) i].target) << "slot " << i;
                EXPECT_EQ (slot.depth.load(), routes[(size_t) i].depth) << "slot " << i;
            }
            else
            {
                EXPECT_EQ (slot.target.load(), -1) << "slot " << i;
            }
        }
    }

    // The state tree holds exactly one list, equal to the route list.
    void expectStateMirrorsList() const
    {
        const auto& state = processor.valueTreeState.state;
        // Counted by hand because getChildWithName returns the first match and would hide a
        // second, outdated list.
        int lists = 0;
        for (int i = 0; i < state.getNumChildren(); ++i)
            lists += state.getChild (i).hasType ("MODULATION") ? 1 : 0;
        ASSERT_EQ (lists, 1);

        const auto list = state.getChildWithName ("MODULATION");
        const auto routes = processor.getModRoutes();
        ASSERT_EQ (list.getNumChildren(), (int) routes.size());
        for (int i = 0; i < list.getNumChildren(); ++i)
        {
            const auto child = list.getChild (i);
            EXPECT_TRUE (child.hasType ("ROUTE"));
            EXPECT_EQ ((int) child.getProperty ("source"), routes[(size_t) i].source);
            // The tree names the target by its id and not by its index, so a saved route does not
            // depend on the order of the parameters.
            EXPECT_EQ (child.getProperty ("target").toString(), processor.paramSpecs[(size_t) routes[(size_t) i].target].id);
            // A float widened to double and narrowed again is unchanged, so the comparison can be
            // exact.
            EXPECT_EQ ((float) (double) child.getProperty ("depth"), routes[(size_t) i].depth);
        }
    }

    void setHost (const char* id, float value) { processor.setParameterValue (id, value); }
};
} // namespace

// Asks canModulate and then tries to add the same pair, since the two must never disagree. Only
// eleven of the cases are allowed, so the list cannot fill up and refuse a route for that reason.
TEST_F (RouteTest, CanModulateFollowsTargetAndSourceRules)
{
    struct Case { int source; const char* id; bool allowed; };
    const Case cases[] = {
        { 0, "filter_cutoff", true },          // LFO on a filter setting
        { 13, "fx_delay_mix", false },         // per-voice source on an effect
        { 13, "filter_cutoff", true },
        { 20, "osc2_pos", true },
        { 21, "amp_release", true },
        { 14, "master_volume", false },
        { 16, "master_volume", true },         // mod wheel is global
        { 7, "fx_delay_mix", true },
        { 0, "lfo1_rate", false },
        { 19, "macro_1", false },
        { 4, "seq_step_01_note", false },
        { 0, "arp_step_01_velocity", false },
        { 16, "mpe_bend_range", false },
        { 18, "xy_y", false },
        { 18, "filter_fat", true },            // XY may flip the filter's two switches
        { 19, "filter_drive_on", true },
        { 4, "filter_fat", false },
        { 0, "filter_drive_on", false },
        { 18, "osc1_on", false },              // other switches stay out of reach
        { 0, "osc1_table", true },             // wavetable choice can move
        { 13, "osc4_table", true },
        { 0, "filter_type", false },           // other choices cannot
        { 0, "master_mode", false },
        { 0, "master_voices", true },          // integers can
        { -1, "filter_cutoff", false },
        { 22, "filter_cutoff", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (processor.canModulate (c.source, index (c.id)), c.allowed) << c.source << " -> " << c.id;
        EXPECT_EQ (processor.addModRoute (c.source, index (c.id), 0.5f) >= 0, c.allowed) << c.source << " -> " << c.id;
    }

    // Just below the range, just past its end, and far outside: each must be refused before it is
    // used to look up a parameter.
    for (int target : { -1, (int) processor.paramSpecs.size(), 100000 })
    {
        EXPECT_FALSE (processor.isModulatable (target));
        for (int source = 0; source < kv::numModSources; ++source)
            EXPECT_FALSE (processor.canModulate (source, target));
    }
}

TEST_F (RouteTest, ListKeepsOneRoutePerPairAndAtMost48)
{
    const int cutoff = index ("filter_cutoff");
    // The return value is the route's place in the list, which the later calls for depth and
    // removal take.
    EXPECT_EQ (processor.addModRoute (0, cutoff, 0.25f), 0);
    EXPECT_EQ (processor.addModRoute (1, cutoff, 0.5f), 1);

    // The same pair again: the first route's index, depth untouched.
    EXPECT_EQ (processor.addModRoute (0, cutoff, -0.75f), 0);
    EXPECT_EQ (processor.getModRoutes().size(), 2u);
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.25f);
    EXPECT_EQ (processor.findModRoute (1, cutoff), 1);
    EXPECT_EQ (processor.findModRoute (2, cutoff), -1);

    // Fill up to 48 distinct pairs with the LFOs across the modulatable parameters.
    std::vector<std::pair<int, int>> pairs;
    // Source 2 is used by neither route already in the list, so every pair gathered here is new.
    for (int t = 0; t < (int) processor.paramSpecs.size() && pairs.size() < 60; ++t)
        if (processor.canModulate (2, t))
            pairs.emplace_back (2, t);
    // 46 pairs fill the list and the one at index 46 is the extra that must be refused, so at
    // least 47 are needed.
    ASSERT_GE (pairs.size(), 47u);

    // Two routes are there already, so pair i lands at i + 2 and the last one, i = 45, at 47.
    for (size_t i = 0; i < 46; ++i)
        EXPECT_EQ (processor.addModRoute (pairs[i].first, pairs[i].second, 0.1f), (int) i + 2);
    ASSERT_EQ (processor.getModRoutes().size(), 48u);

    const auto extra = pairs[46];
    EXPECT_EQ (processor.addModRoute (extra.first, extra.second, 0.1f), -1);
    EXPECT_EQ (processor.getModRoutes().size(), 48u);
    // An existing pair still answers with its index when the list is full.
    EXPECT_EQ (processor.addModRoute (1, cutoff, 0.9f), 1);

    processor.removeModRoute (5);
    // New routes go to the end. The removal moved the later ones down and left 47, so the extra
    // pair gets index 47 and not the freed 5.
    EXPECT_EQ (processor.addModRoute (extra.first, extra.second, 0.1f), 47);
    expectSlotsMirrorList();
    expectStateMirrorsList();
}

TEST_F (RouteTest, RemovalShiftsLaterRoutesDownAndEmptiesTheLastSlot)
{
    const int cutoff = index ("filter_cutoff"), res = index ("filter_res"), level = index ("osc1_level");
    processor.addModRoute (0, cutoff, 0.1f);
    processor.addModRoute (1, res, 0.2f);
    processor.addModRoute (2, level, 0.3f);

    // Both indexes lie just outside a list of three, and neither call may remove anything.
    processor.removeModRoute (-1);
    processor.removeModRoute (3);
    ASSERT_EQ (processor.getModRoutes().size(), 3u);

    processor.removeModRoute (0);
    const auto routes = processor.getModRoutes();
    ASSERT_EQ (routes.size(), 2u);
    EXPECT_EQ (routes[0].source, 1);
    EXPECT_EQ (routes[0].target, res);
    EXPECT_EQ (routes[1].source, 2);
    EXPECT_EQ (routes[1].target, level);
    // The old third route now stands in slot 1. If slot 2 were not emptied, the same route would
    // be found in both.
    EXPECT_EQ (processor.routeSlots[2].target.load(), -1);
    expectSlotsMirrorList();
    expectStateMirrorsList();
}

// Finite depths are clamped to -1..1, but infinities become 0 like NaN and do not go to the
// nearest end.
TEST_F (RouteTest, DepthsAreMadeFiniteAndClamped)
{
    struct Case { float given; float stored; };
    const Case cases[] = { { 0.4f, 0.4f }, { 1.7f, 1.0f }, { -3.0f, -1.0f }, { notANumber, 0.0f },
                           { infinity, 0.0f }, { -infinity, 0.0f }, { -1.0f, -1.0f } };

    const int cutoff = index ("filter_cutoff");
    ASSERT_EQ (processor.addModRoute (0, cutoff, 0.0f), 0);
    int source = 1;
    for (const auto& c : cases)
    {
        processor.setModRouteDepth (0, c.given);
        EXPECT_EQ (processor.getModRoutes()[0].depth, c.stored) << c.given;
        EXPECT_EQ (processor.routeSlots[0].depth.load(), c.stored) << c.given;

        // Each case takes a new source. Adding a pair that exists would return the old route with
        // its old depth, and the given one would never be looked at.
        const int added = processor.addModRoute (source++, cutoff, c.given);
        ASSERT_GE (added, 0);
        EXPECT_EQ (processor.getModRoutes()[(size_t) added].depth, c.stored) << c.given;
    }

    // Indexes out of range change nothing.
    const auto before = processor.getModRoutes();
    processor.setModRouteDepth (-1, 0.3f);
    // The size is one past the last valid index.
    processor.setModRouteDepth ((int) before.size(), 0.3f);
    const auto after = processor.getModRoutes();
    ASSERT_EQ (after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i].depth, before[i].depth);

    // The loading form also repairs doubles that would not fit a float.
    processor.restoreModRoute (0, index ("filter_res"), 1.0e300);
    processor.restoreModRoute (1, index ("filter_res"), -1.0e300);
    processor.restoreModRoute (2, index ("filter_res"), std::nan (""));
    const auto restored = processor.getModRoutes();
    // 1.0e300 must be clamped while it is still a double. As a float it would be infinity at best,
    // and the rule for infinities would make it 0 instead of 1.
    EXPECT_EQ (restored[restored.size() - 3].depth, 1.0f);
    EXPECT_EQ (restored[restored.size() - 2].depth, -1.0f);
    EXPECT_EQ (restored[restored.size() - 1].depth, 0.0f);

    // Restoring neither writes the state nor publishes: the loader does both once at its end.
    EXPECT_EQ (processor.routeSlots[restored.size() - 1].target.load(), -1);
    // Eleven routes are in the list by now, but the tree still holds the eight that were added the
    // normal way, and slot 10 is still empty.
    EXPECT_EQ (processor.valueTreeState.state.getChildWithName ("MODULATION").getNumChildren(), (int) restored.size() - 3);
    processor.writeModRoutesToState();
    processor.publishModRoutes();
    expectStateMirrorsList();
    expectSlotsMirrorList();
}

// For macros and the other controller sources the depth reaches from the target's present position
// to the top of its range. With the position x in 0..1 that is 1 - x, so 25 of 100 gives 0.75.
// Close to the top it turns round and becomes -x: 97 still gives 0.03, but 98 gives -0.98.
TEST_F (RouteTest, DefaultDepthSweepsControllerSourcesFromWhereTheTargetStands)
{
    const auto& cutoffSpec = processor.paramSpecs[(size_t) index ("filter_cutoff")];
    // The table uses this centre as a host value, so it has to be a real one.
    ASSERT_GT (cutoffSpec.skewCentre, 0.0f);

    struct Case { int source; const char* id; float host; float expected; };
    const Case cases[] = {
        { 4, "filter_res", 25.0f, 0.75f },          // Macro 1 at a quarter of the range
        { 4, "filter_res", 99.0f, -0.99f },         // near the top: sweep down
        { 11, "filter_res", 98.0f, -0.98f },
        { 11, "filter_res", 97.0f, 0.03f },
        { 16, "filter_cutoff", cutoffSpec.skewCentre, 0.5f }, // skewed: the centre is half-way
        { 17, "filter_cutoff", 20.0f, 1.0f },
        { 18, "master_voices", 16.0f, -1.0f },
        { 19, "filter_env", 0.0f, 0.5f },           // -60..60 at 0
        { 20, "amp_sustain", 40.0f, 0.6f },
        { 21, "amp_sustain", 100.0f, -1.0f },
        { 0, "filter_res", 25.0f, 0.5f },           // LFOs and the other per-voice sources: 0.5
        { 3, "filter_res", 99.0f, 0.5f },
        { 12, "filter_res", 25.0f, 0.5f },
        { 13, "filter_res", 25.0f, 0.5f },
        { 15, "filter_res", 25.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        // The result depends on where the target stands, so the host value is set before each
        // question.
        setHost (c.id, c.host);
        EXPECT_NEAR (processor.getDefaultModDepth (c.source, index (c.id)), c.expected, 1.0e-5f)
            << c.source << " -> " << c.id << " at " << c.host;
    }

    // With no valid target there is no position to sweep from, and the plain 0.5 is returned.
    EXPECT_EQ (processor.getDefaultModDepth (4, -1), 0.5f);
    EXPECT_EQ (processor.getDefaultModDepth (4, (int) processor.paramSpecs.size()), 0.5f);

    // A host value that is not a number reads as the parameter's default (0 for Macro 8's sweep).
    const int res = index ("filter_res");
    // Stored straight into the atomic, which gets around whatever setParameterValue does to its
    // input.
    processor.hostValues[(size_t) res]->store (notANumber);
    const float expected = 1.0f - processor.paramRanges[(size_t) res].convertTo0to1 (processor.paramSpecs[(size_t) res].defaultValue);
    EXPECT_NEAR (processor.getDefaultModDepth (11, res), expected, 1.0e-6f);
}

// The limit counts characters and not bytes, so the accented letter and the star come through
// whole.
TEST (SanitiseText, DropsControlCharactersTrimsAndCuts)
{
    struct Case { juce::String text; int maxLength; juce::String expected; };
    // The order of steps shows in the results. "Sweep this one" cut to 6 leaves a space at the
    // end, which a second trim removes. With a limit of 2 just the first 8 characters are looked
    // at, all of them control characters, so "ab" is never reached. The literals there are split
    // because a and b would otherwise be read as part of the hex escape.
    const Case cases[] = {
        { "ABCDEFGHIJ\tKLMNOPQRSTUVWXYZabcd", 24, "ABCDEFGHIJKLMNOPQRSTUVWX" }, // 31 with a tab
        { "  Bass \n", 24, "Bass" },
        { juce::String ("Lead") + juce::String::charToString (127) + "1", 24, "Lead1" },
        { "\x01\x02\x1f" "Pad\r", 24, "Pad" },
        { "Sweep this one", 6, "Sweep" },     // cut, then trimmed again
        { "", 24, "" },
        { "   ", 24, "" },
        { "Name", 0, "" },
        { "Name", -5, "" },
        { "\x01\x01\x01\x01\x01\x01\x01\x01" "ab", 2, "" },  // only the first 4 x maxLength are looked at
        { juce::String (juce::CharPointer_UTF8 ("K\xc3\xa4lte \xe2\x98\x85")), 24,
          juce::String (juce::CharPointer_UTF8 ("K\xc3\xa4lte \xe2\x98\x85")) },
        { juce::String::repeatedString ("x", 100000), 64, juce::String::repeatedString ("x", 64) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kv::sanitiseText (c.text, c.maxLength), c.expected) << c.text.substring (0, 40);
}

TEST_F (RouteTest, MacroNamesAreCleanedAndFallBackToTheirNumber)
{
    // With no name stored, the name is made from the index plus one.
    EXPECT_EQ (processor.getMacroName (2), "MACRO 3");

    processor.setMacroName (0, " Filter\tSweep Amount And More ");
    // The leading space is trimmed before the cut, so it takes none of the 24 places; otherwise
    // the final M would be missing.
    EXPECT_EQ (processor.getMacroName (0), "FilterSweep Amount And M");
    EXPECT_EQ (processor.valueTreeState.state.getProperty ("macroName1").toString(), "FilterSweep Amount And M");

    processor.setMacroName (0, "\t\n");
    // The empty name is stored all the same, so the fallback must look at the text and not just at
    // whether the property exists.
    EXPECT_TRUE (processor.valueTreeState.state.hasProperty ("macroName1"));
    EXPECT_EQ (processor.getMacroName (0), "MACRO 1");

    processor.setMacroName (7, "Space");
    EXPECT_EQ (processor.getMacroName (7), "Space");

    // Indexes run from 0 to 7. The names checked below are those that index + 1 would give for 8
    // and -1.
    processor.setMacroName (8, "Nowhere");
    processor.setMacroName (-1, "Nowhere");
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("macroName9"));
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("macroName0"));
}

// Fourteen routes are stored and eight are kept, in their stored order. A route that cannot be
// used is skipped without stopping the load.
TEST_F (RouteTest, LoadingRepairsStoredRoutes)
{
    auto& state = processor.valueTreeState.state;
    // The fixture left an empty list in the tree, and loading reads the first one it finds, so
    // that has to go before the new list is added.
    state.removeChild (state.getChildWithName ("MODULATION"), nullptr);

    // Properties are mostly given as text, the form they have after a state was read from XML.
    auto route = [] (std::initializer_list<std::pair<const char*, juce::var>> properties, const char* type = "ROUTE")
    {
        juce::ValueTree child (type);
        for (const auto& p : properties)
            child.setProperty (p.first, p.second, nullptr);
        return child;
    };

    juce::ValueTree list ("MODULATION");
    list.appendChild (route ({ { "source", "3" }, { "target", "filter_cutoff" }, { "depth", "0.25" } }), nullptr);
    list.appendChild (route ({ { "source", "1" }, { "target", "filter_res" } }), nullptr);          // no depth: 0.5
    list.appendChild (route ({ { "target", "osc1_level" }, { "depth", "-0.5" } }), nullptr);      // no source: LFO 1
    list.appendChild (route ({ { "source", "2" }, { "target", "no_such_id" }, { "depth", "1" } }), nullptr);
    list.appendChild (route ({ { "source", "2" }, { "depth", "1" } }), nullptr);                  // no target
    // Known source and known target, but a per-voice source may not move an effect, so loading
    // applies the same rule as adding.
    list.appendChild (route ({ { "source", "13" }, { "target", "fx_delay_mix" }, { "depth", "1" } }), nullptr);
    list.appendChild (route ({ { "source", "3" }, { "target", "filter_cutoff" }, { "depth", "-1" } }), nullptr); // repeat
    // Numbers in text are read as far as they go: "4.9" becomes source 4 and "16abc" becomes 16.
    // The depths 7 and -2.5 are then clamped to 1 and -1.
    list.appendChild (route ({ { "source", "4.9" }, { "target", "amp_attack" }, { "depth", "7" } }), nullptr);
    list.appendChild (route ({ { "source", "16abc" }, { "target", "amp_decay" }, { "depth", "-2.5xyz" } }), nullptr);
    list.appendChild (route ({ { "source", "5" }, { "target", "amp_release" }, { "depth", "nan" } }), nullptr);
    // Too large for an int. It must be dropped and not wrap round to some valid source.
    list.appendChild (route ({ { "source", 1.0e20 }, { "target", "amp_sustain" }, { "depth", 0.1 } }), nullptr);
    list.appendChild (route ({ { "source", "99" }, { "target", "amp_sustain" } }), nullptr);
    // The child's type is not looked at; its properties alone make it a route.
    list.appendChild (route ({ { "source", "6" }, { "target", "filter_env" }, { "depth", "0.125" } }, "SOMETHING"), nullptr);
    list.appendChild (route ({ { "source", "18" }, { "target", "filter_fat" }, { "depth", "1" } }), nullptr);
    state.appendChild (list, nullptr);

    // A second, later list is not the one that is read.
    juce::ValueTree stale ("MODULATION");
    stale.appendChild (route ({ { "source", "0" }, { "target", "master_volume" }, { "depth", "1" } }), nullptr);
    state.appendChild (stale, nullptr);

    processor.loadModRoutesFromState();

    struct Expected { int source; const char* id; float depth; };
    // The repeated pair keeps its first depth, 0.25 and not -1. The route with the depth "nan" is
    // left out of this table and checked on its own in the loop.
    const Expected expected[] = {
        { 3, "filter_cutoff", 0.25f }, { 1, "filter_res", 0.5f }, { 0, "osc1_level", -0.5f },
        { 4, "amp_attack", 1.0f }, { 16, "amp_decay", -1.0f }, { 6, "filter_env", 0.125f },
        { 18, "filter_fat", 1.0f },
    };

    const auto routes = processor.getModRoutes();
    // "nan" either reads as 0 or as a NaN that becomes 0: the route is kept with depth 0.
    ASSERT_EQ (routes.size(), std::size (expected) + 1);
    size_t r = 0;
    for (const auto& e : expected)
    {
        // The "nan" route comes sixth among those kept. After the extra step r is 6, so this
        // branch runs once and the table and the list stay in step.
        if (r == 5)
        {
            EXPECT_EQ (routes[r].source, 5);
            EXPECT_EQ (routes[r].target, index ("amp_release"));
            EXPECT_EQ (routes[r].depth, 0.0f);
            ++r;
        }
        EXPECT_EQ (routes[r].source, e.source) << e.id;
        EXPECT_EQ (routes[r].target, index (e.id)) << e.id;
        EXPECT_EQ (routes[r].depth, e.depth) << e.id;
        ++r;
    }
    expectSlotsMirrorList();

    // Loading does not rewrite the tree; the next write leaves one list, the current one.
    EXPECT_EQ (state.getChild (state.getNumChildren() - 1), stale);
    processor.writeModRoutesToState();
    expectStateMirrorsList();
}

TEST_F (RouteTest, LoadingStopsAt48RoutesAndRoundTripsThroughXml)
{
    juce::ValueTree list ("MODULATION");
    int stored = 0;
    // Up to 60 valid pairs are stored, more than the 48 that fit, so the load has to stop by
    // itself.
    for (int t = 0; t < (int) processor.paramSpecs.size() && stored < 60; ++t)
    {
        if (! processor.canModulate (1, t))
            continue;
        juce::ValueTree child ("ROUTE");
        child.setProperty ("source", 1, nullptr);
        child.setProperty ("target", processor.paramSpecs[(size_t) t].id, nullptr);
        // Seven depths from -0.4 to 0.35 take turns. None needs clamping, and neighbours differ,
        // so routes that changed places would show.
        child.setProperty ("depth", (double) (stored % 7) / 8.0 - 0.4, nullptr);
        list.appendChild (child, nullptr);
        ++stored;
    }
    auto& state = processor.valueTreeState.state;
    state.removeChild (state.getChildWithName ("MODULATION"), nullptr);
    state.appendChild (list, nullptr);

    processor.loadModRoutesFromState();
    const auto loaded = processor.getModRoutes();
    ASSERT_EQ (loaded.size(), 48u);
    expectSlotsMirrorList();

    // Through XML every property becomes text; the list comes back the same.
    processor.writeModRoutesToState();
    const auto xml = state.createXml();
    ASSERT_NE (xml, nullptr);
    const auto parsed = juce::ValueTree::fromXml (*juce::parseXML (xml->toString()));
    state.removeChild (state.getChildWithName ("MODULATION"), nullptr);
    // A tree node can have only one parent, and this one still belongs to the parsed tree, so a
    // copy is attached.
    state.appendChild (parsed.getChildWithName ("MODULATION").createCopy(), nullptr);

    // Emptied first, so that the second load cannot pass on routes left over from the first.
    processor.modRoutes.clear();
    processor.publishModRoutes();
    processor.loadModRoutesFromState();
    const auto again = processor.getModRoutes();
    ASSERT_EQ (again.size(), loaded.size());
    for (size_t i = 0; i < again.size(); ++i)
    {
        EXPECT_EQ (again[i].source, loaded[i].source);
        EXPECT_EQ (again[i].target, loaded[i].target);
        // Exact on purpose: writing a depth as text and reading it back must not move it, or each
        // save and load would shift it a little.
        EXPECT_EQ (again[i].depth, loaded[i].depth);
    }
}

// Reading a slot checks everything again and repairs nothing: a depth of 1.5 is refused here,
// where adding a route would clamp it to 1. With 350 parameters, target 349 is the last valid one,
// and source 21 is the last valid source.
TEST (RouteSlotReading, RefusesEmptyAndOutOfRangeSlots)
{
    struct Case { int source; int target; float depth; bool usable; };
    const Case cases[] = {
        { 0, 10, 0.5f, true }, { 21, 349, -1.0f, true }, { 0, -1, 0.5f, false }, { 0, 350, 0.5f, false },
        { -1, 10, 0.5f, false }, { 22, 10, 0.5f, false }, { 0, 10, notANumber, false }, { 0, 10, 1.5f, false },
    };

    for (const auto& c : cases)
    {
        kv::RouteSlot slot;
        slot.source = c.source;
        slot.target = c.target;
        slot.depth = c.depth;
        kv::ModRoute route;
        EXPECT_EQ (kv::readRouteSlot (slot, 350, route), c.usable) << c.source << " " << c.target << " " << c.depth;
        // After a refusal the route's content is not promised, so it is compared only for usable
        // slots.
        if (c.usable)
        {
            EXPECT_EQ (route.source, c.source);
            EXPECT_EQ (route.target, c.target);
            EXPECT_EQ (route.depth, c.depth);
        }
    }
}
