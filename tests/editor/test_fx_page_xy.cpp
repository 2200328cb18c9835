// The XY pad, its axes and route lists: the mouse mapping, the gestures, the drops and menus, and
// route rows that must keep to their own route while the route list shifts under them.
#include "EditorFixture.h"
#include "EditorHarness.h"

#include "editor/MainPanel.h"
#include "editor/pages/FxPage.h"
#include "editor/pages/XyPanel.h"

#include <cmath>

using test::EditorOnProcessor;

namespace
{
// A processor without routes, its parameters at their defaults.
struct XyTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;
    std::vector<kv::Live*> live;

    XyTest()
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
    float value (const char* id) const { return processor.getHostValuePointer (id)->load(); }
    int routeCount() const { return (int) processor.getModRoutes().size(); }

    juce::DragAndDropTarget::SourceDetails drag (const juce::String& description)
    {
        return { juce::var (description), &dragSource, { 40, 30 } };
    }
    juce::String param (const char* id) const { return "param:" + juce::String (index (id)); }

    juce::Component dragSource;
};

// Counts the change gestures a parameter reports to its listeners.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter* p) : parameter (p) { parameter->addListener (this); }
    ~GestureCounter() override { parameter->removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter* parameter;
    int begins = 0, ends = 0, changes = 0;
};
} // namespace

//==============================================================================
TEST (XyPadMapping, MousePositionsToPadValues)
{
    struct Case { float mx, my; int w, h; bool mapped; float x, y; const char* what; };
    const Case cases[] = {
        { 14, 114, 200, 128, true, 0.0f, 0.0f, "bottom-left corner of the inner square" },
        { 186, 14, 200, 128, true, 1.0f, 1.0f, "top-right corner" },
        { 100, 64, 200, 128, true, 0.5f, 0.5f, "centre" },
        { 57, 39, 200, 128, true, 0.25f, 0.75f, "a quarter in, three quarters up" },
        { 5, 120, 200, 128, true, 0.0f, 0.0f, "in the margin: the edge" },
        { -50, 300, 200, 128, true, 0.0f, 0.0f, "outside below-left" },
        { 500, -40, 200, 128, true, 1.0f, 1.0f, "outside above-right" },
        { 100, -40, 200, 128, true, 0.5f, 1.0f, "above the top edge" },
        { 15, 14, 29, 29, true, 1.0f, 1.0f, "the smallest pad that maps" },
        { 10, 10, 28, 100, false, 0, 0, "no inner width" },
        { 10, 10, 100, 28, false, 0, 0, "no inner height" },
        { 0, 0, 0, 0, false, 0, 0, "zero-size pad" },
        { 3, 3, 10, 10, false, 0, 0, "a pad smaller than its margins" },
        { std::nanf (""), 10, 200, 128, false, 0, 0, "a position that is not a number" },
    };
    for (const auto& c : cases)
    {
        const auto v = kv::getXyPadPosition ({ c.mx, c.my }, c.w, c.h);
        ASSERT_EQ (v.has_value(), c.mapped) << c.what;
        if (! v)
            continue;
        EXPECT_FLOAT_EQ (v->x, c.x) << c.what;
        EXPECT_FLOAT_EQ (v->y, c.y) << c.what;
        EXPECT_TRUE (std::isfinite (v->x) && std::isfinite (v->y)) << c.what;
    }

    // Drawing puts a value back where the mouse set it.
    EXPECT_EQ (kv::getXyPadPoint (0.25f, 0.75f, 200, 128), juce::Point<float> (57.0f, 39.0f));
    EXPECT_EQ (kv::getXyPadPoint (0.0f, 0.0f, 200, 128), juce::Point<float> (14.0f, 114.0f));
    EXPECT_EQ (kv::getXyPadPoint (1.0f, 1.0f, 10, 10), juce::Point<float> (14.0f, 14.0f));
}

TEST_F (XyTest, ADragIsOneGesturePerParameter)
{
    kv::XyPad pad (processor);
    pad.setSize (200, 128);
    GestureCounter gx (processor.valueTreeState.getParameter ("xy_x")), gy (processor.valueTreeState.getParameter ("xy_y"));

    test::mouseDown (pad, { 57, 39 });
    EXPECT_TRUE (pad.isGestureOpen());
    EXPECT_FLOAT_EQ (value ("xy_x"), 25.0f);
    EXPECT_FLOAT_EQ (value ("xy_y"), 75.0f);
    for (float x = 60; x <= 400; x += 40) // out past the right edge
        test::mouseDrag (pad, { 57, 39 }, { x, 200 });
    EXPECT_FLOAT_EQ (value ("xy_x"), 100.0f);
    EXPECT_FLOAT_EQ (value ("xy_y"), 0.0f);
    test::mouseUp (pad, { 400, 200 });

    EXPECT_EQ (gx.begins, 1);
    EXPECT_EQ (gx.ends, 1);
    EXPECT_EQ (gy.begins, 1);
    EXPECT_EQ (gy.ends, 1);
    EXPECT_GE (gx.changes, 2);
    EXPECT_FALSE (pad.isGestureOpen());

    // A release without a press ends nothing.
    test::mouseUp (pad, { 10, 10 });
    EXPECT_EQ (gx.ends, 1);

    // The pad follows host automation through its refresh.
    processor.setParameterValue ("xy_x", 40.0f);
    pad.refresh();
    EXPECT_FLOAT_EQ (pad.getShownX(), 40.0f);
    // A move of 0.01 or less is not drawn; a larger one is.
    processor.setParameterValue ("xy_x", 40.005f);
    pad.refresh();
    EXPECT_FLOAT_EQ (pad.getShownX(), 40.0f);
    processor.setParameterValue ("xy_y", 12.5f);
    pad.refresh();
    EXPECT_FLOAT_EQ (pad.getShownX(), 40.005f);
    EXPECT_FLOAT_EQ (pad.getShownY(), 12.5f);
}

TEST_F (XyTest, ADragCutShortByDeletingThePadStillEndsItsGestures)
{
    GestureCounter gx (processor.valueTreeState.getParameter ("xy_x")), gy (processor.valueTreeState.getParameter ("xy_y"));
    {
        kv::XyPad pad (processor);
        pad.setSize (200, 128);
        test::mouseDown (pad, { 100, 64 });
        test::mouseDrag (pad, { 100, 64 }, { 120, 50 });
        EXPECT_EQ (gx.begins, 1);
        EXPECT_EQ (gx.ends, 0);
    } // the editor closes under the mouse
    EXPECT_EQ (gx.ends, 1);
    EXPECT_EQ (gy.ends, 1);

    // The same through the whole editor: the pad inside the FX page, the editor deleted mid-drag.
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    GestureCounter ex (e.processor.valueTreeState.getParameter ("xy_x"));
    auto& pad = e.panel().fxPage->getXyPanel().getPad();
    test::mouseDown (pad, { 100, 64 });
    EXPECT_EQ (ex.begins, 1);
    e.close();
    EXPECT_EQ (ex.ends, 1);
}

TEST_F (XyTest, APadTooSmallToMapDoesNothing)
{
    processor.setParameterValue ("xy_x", 30.0f);
    processor.setParameterValue ("xy_y", 60.0f);
    GestureCounter gx (processor.valueTreeState.getParameter ("xy_x"));

    kv::XyPad pad (processor);
    for (auto size : { juce::Point<int> (28, 28), juce::Point<int> (0, 0), juce::Point<int> (200, 20) })
    {
        pad.setSize (size.x, size.y);
        test::mouseDown (pad, { 14, 14 });
        test::mouseDrag (pad, { 14, 14 }, { 20, 2 });
        pad.setFromMouse ({ 5, 5 });
        test::mouseUp (pad, { 20, 2 });
        EXPECT_FLOAT_EQ (value ("xy_x"), 30.0f) << size.toString();
        EXPECT_FLOAT_EQ (value ("xy_y"), 60.0f) << size.toString();
    }
    EXPECT_EQ (gx.begins, 0);
    EXPECT_EQ (gx.ends, 0);
    EXPECT_EQ (gx.changes, 0);

    // The host state keeps plain numbers (a NaN would be saved as "-nan" and restored as garbage).
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_FALSE (state.toString().containsIgnoreCase ("nan"));

    // Shrunk mid-drag: the values stay, and the release still ends the gesture.
    pad.setSize (200, 128);
    test::mouseDown (pad, { 100, 64 });
    pad.setSize (20, 20);
    test::mouseDrag (pad, { 100, 64 }, { 5, 5 });
    EXPECT_FLOAT_EQ (value ("xy_x"), 50.0f);
    test::mouseUp (pad, { 5, 5 });
    EXPECT_EQ (gx.begins, 1);
    EXPECT_EQ (gx.ends, 1);
    EXPECT_FALSE (pad.isGestureOpen());
}

//==============================================================================
TEST_F (XyTest, PadDropsAndTheAssignMenu)
{
    kv::XyPad pad (processor);
    pad.setSize (200, 128);

    // Only knob names ("param:") of parameters the XY pad may move.
    EXPECT_TRUE (pad.isInterestedInDragSource (drag (param ("filter_cutoff"))));
    EXPECT_TRUE (pad.isInterestedInDragSource (drag (param ("filter_fat"))));
    EXPECT_FALSE (pad.isInterestedInDragSource (drag (param ("lfo1_hz"))));
    EXPECT_FALSE (pad.isInterestedInDragSource (drag (param ("fx_crush_on"))));
    EXPECT_FALSE (pad.isInterestedInDragSource (drag (param ("xy_x"))));
    EXPECT_FALSE (pad.isInterestedInDragSource (drag ("mod:" + juce::String (index ("filter_cutoff")))));
    EXPECT_FALSE (pad.isInterestedInDragSource (drag ("param:99999")));
    EXPECT_FALSE (pad.isInterestedInDragSource (drag ("hello")));

    pad.itemDragEnter (drag (param ("filter_cutoff")));
    EXPECT_TRUE (pad.isDropHovering());
    pad.itemDragExit (drag (param ("filter_cutoff")));
    EXPECT_FALSE (pad.isDropHovering());

    const int cutoff = index ("filter_cutoff");
    auto rows = test::flattenMenu (kv::XyPad::buildAssignMenu (processor, cutoff));
    ASSERT_EQ (rows.size(), 3u) << test::describeMenu (rows);
    EXPECT_TRUE (rows[0].sectionHeader);
    EXPECT_EQ (rows[0].text, "FILTER CUTOFF");
    EXPECT_EQ (rows[1].text, "Assign to X (left - right)");
    EXPECT_EQ (rows[1].id, 1);
    EXPECT_TRUE (rows[1].enabled);
    EXPECT_EQ (rows[2].text, "Assign to Y (down - up)");
    EXPECT_EQ (rows[2].id, 2);
    EXPECT_TRUE (rows[2].enabled);
    EXPECT_FALSE (rows[1].ticked || rows[2].ticked);

    kv::XyPad::handleAssignResult (processor, cutoff, 0); // dismissed
    EXPECT_EQ (routeCount(), 0);
    kv::XyPad::handleAssignResult (processor, cutoff, 1);
    ASSERT_EQ (routeCount(), 1);
    EXPECT_EQ (processor.getModRoutes()[0].source, kv::SourceXyX);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, processor.getDefaultModDepth (kv::SourceXyX, cutoff));

    rows = test::flattenMenu (kv::XyPad::buildAssignMenu (processor, cutoff));
    EXPECT_FALSE (rows[1].enabled);
    EXPECT_TRUE (rows[2].enabled);
    kv::XyPad::handleAssignResult (processor, cutoff, 2);
    rows = test::flattenMenu (kv::XyPad::buildAssignMenu (processor, cutoff));
    EXPECT_FALSE (rows[1].enabled || rows[2].enabled); // both axes move it already
    EXPECT_EQ (processor.findModRoute (kv::SourceXyY, cutoff), 1);

    // Choosing an axis that already has the route changes nothing.
    processor.setModRouteDepth (0, -0.3f);
    kv::XyPad::handleAssignResult (processor, cutoff, 1);
    EXPECT_EQ (routeCount(), 2);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, -0.3f);
}

TEST_F (XyTest, MenuCallbacksArrivingAfterTheirComponentIsGoneDoNothing)
{
    const int cutoff = index ("filter_cutoff");
    std::function<void (int)> assign, target;
    {
        kv::XyPad pad (processor);
        assign = kv::XyPad::makeAssignMenuCallback (pad, cutoff);
        auto whileShown = kv::XyPad::makeAssignMenuCallback (pad, cutoff);
        kv::XyAxis axis (processor, kv::SourceXyY, live);
        target = kv::XyAxis::makeTargetMenuCallback (axis);

        whileShown (0);
        EXPECT_EQ (routeCount(), 0);
        whileShown (2); // while the pad exists the choice acts
        EXPECT_EQ (processor.findModRoute (kv::SourceXyY, cutoff), 0);
    }
    live.clear();
    assign (1);
    target (index ("filter_res") + 1);
    EXPECT_EQ (routeCount(), 1);
    EXPECT_EQ (processor.findModRoute (kv::SourceXyX, cutoff), -1);

    // A drop opens its menu a moment later: a pad deleted in between opens none.
    {
        kv::XyPad pad (processor);
        pad.setSize (200, 128);
        pad.itemDropped (drag (param ("filter_drive")));
    }
    test::pump (kv::XyPad::assignMenuDelayMs + 150);
    EXPECT_TRUE (test::findShownMenuWindows().empty());
}

//==============================================================================
TEST_F (XyTest, TheAxisTargetMenuInSections)
{
    add (kv::SourceXyX, "filter_cutoff", 0.5f);
    add (kv::SourceXyX, "fx_delay_mix", 0.5f);
    add (kv::SourceXyY, "filter_res", 0.5f);
    kv::XyAxis axis (processor, kv::SourceXyX, live);
    const auto rows = test::flattenMenu (axis.buildTargetMenu());

    // Top level: the four section headers in order, the filter's items directly, the rest in
    // submenus.
    juce::StringArray top;
    for (const auto& r : rows)
        if (r.depth == 0)
            top.add ((r.sectionHeader ? "[" + r.text + "]" : r.text) + (r.hasSubMenu ? " >" : ""));
    const juce::StringArray expectedTop {
        "[FILTER]", "Cutoff", "Resonance", "Drive On  (switches on past the middle)", "Drive",
        "FAT  (switches on past the middle)", "Key Track", "Velocity", "Env Amount", "Attack", "Decay", "Sustain",
        "Release", "[SOUND]", "OSC 1 >", "OSC 2 >", "OSC 3 >", "OSC 4 >", "AMP ENVELOPE >", "MOD ENVELOPE >",
        "[EFFECTS]", "CRUSH >", "DRIVE >", "CHORUS >", "DELAY >", "REVERB >", "STUTTER >", "FLANGER >", "REVERSE >",
        "GRAIN >", "[PLAYING]", "ARP >", "SEQUENCER >", "SETTINGS >" };
    EXPECT_EQ (top, expectedTop) << test::describeMenu (rows);

    // Items: the parameter index + 1 as id, ticked when this axis moves it, always enabled.
    auto find = [&rows] (const juce::String& text, int depth)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text == text && rows[i].depth == depth)
                return (int) i;
        return -1;
    };
    const int cutoffRow = find ("Cutoff", 0);
    ASSERT_GE (cutoffRow, 0);
    EXPECT_EQ (rows[(size_t) cutoffRow].id, index ("filter_cutoff") + 1);
    EXPECT_TRUE (rows[(size_t) cutoffRow].ticked);
    const int resRow = find ("Resonance", 0);
    ASSERT_GE (resRow, 0);
    EXPECT_FALSE (rows[(size_t) resRow].ticked); // moved by the Y axis, not this one
    for (const auto& r : rows)
        if (! r.sectionHeader && ! r.hasSubMenu)
        {
            EXPECT_TRUE (r.enabled) << r.text;
        }

    // Submenus drop their section word from the names.
    auto subItems = [&] (const juce::String& title)
    {
        juce::StringArray items;
        const int start = find (title, 0);
        for (size_t i = (size_t) start + 1; start >= 0 && i < rows.size() && rows[i].depth == 1; ++i)
            items.add (rows[i].text + (rows[i].ticked ? " [x]" : ""));
        return items;
    };
    EXPECT_EQ (subItems ("CRUSH"), juce::StringArray ({ "Bits", "Rate", "Mix" }));
    EXPECT_EQ (subItems ("DELAY"), juce::StringArray ({ "Feedback", "Ping Pong", "Tone", "Mix [x]" }));
    EXPECT_EQ (subItems ("STUTTER"), juce::StringArray ({ "Decay", "Pitch", "Mix" }));
    EXPECT_EQ (subItems ("GRAIN"), juce::StringArray ({ "Size", "Density", "Pitch", "Spray", "Feedback", "Mix" }));
    EXPECT_EQ (subItems ("AMP ENVELOPE"), juce::StringArray ({ "Attack", "Decay", "Sustain", "Release", "Velocity" }));
    EXPECT_EQ (subItems ("MOD ENVELOPE"), juce::StringArray ({ "Attack", "Decay", "Sustain", "Release" }));
    EXPECT_EQ (subItems ("ARP"), juce::StringArray ({ "Octaves", "Gate", "Swing", "Steps" }));
    EXPECT_EQ (subItems ("SEQUENCER"), juce::StringArray ({ "Length", "Swing", "Octave" }));
    EXPECT_EQ (subItems ("SETTINGS"), juce::StringArray ({ "Volume", "Glide", "Voices", "Pitch Bend Range",
                                                           "Master Tune", "Transpose" }));
    const auto osc2 = subItems ("OSC 2");
    ASSERT_FALSE (osc2.isEmpty());
    EXPECT_EQ (osc2[0], "Table");
    EXPECT_TRUE (osc2.contains ("Position") && osc2.contains ("Grain Random"));
    EXPECT_FALSE (osc2.contains ("Mode") || osc2.contains ("To Filter") || osc2.contains ("Warp Mode"));

    // A submenu with nothing the source may move is left out.
    juce::PopupMenu menu;
    axis.addTargetSubMenu (menu, "LFO", "lfo", "LFO");
    axis.addTargetSubMenu (menu, "XY", "xy_", {});
    EXPECT_EQ (menu.getNumItems(), 0);
    EXPECT_EQ (axis.addTargetItems (menu, "macro_", "Macro"), 0);
    EXPECT_EQ (axis.addTargetItems (menu, "fx_reverse_", "REVERSE"), 1);
}

TEST_F (XyTest, ChoosingATargetTogglesItsRoute)
{
    kv::XyAxis axis (processor, kv::SourceXyY, live);
    const int size = index ("fx_reverb_size");

    axis.toggleTarget (0);
    EXPECT_EQ (routeCount(), 0);
    axis.toggleTarget (size + 1);
    ASSERT_EQ (processor.findModRoute (kv::SourceXyY, size), 0);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, processor.getDefaultModDepth (kv::SourceXyY, size));
    bool ticked = false;
    for (const auto& r : test::flattenMenu (axis.buildTargetMenu()))
        ticked = ticked || (r.id == size + 1 && r.ticked);
    EXPECT_TRUE (ticked);

    axis.toggleTarget (size + 1);
    EXPECT_EQ (routeCount(), 0);

    // An id past the parameters, or of one the axis may not move, adds nothing.
    axis.toggleTarget (100000);
    axis.toggleTarget (index ("lfo1_hz") + 1);
    EXPECT_EQ (routeCount(), 0);
}

TEST_F (XyTest, AxisDropsAddARouteWithTheDefaultDepth)
{
    kv::XyAxis axis (processor, kv::SourceXyX, live);
    EXPECT_TRUE (axis.isInterestedInDragSource (drag (param ("fx_delay_feedback"))));
    EXPECT_TRUE (axis.isInterestedInDragSource (drag (param ("filter_drive_on"))));
    EXPECT_FALSE (axis.isInterestedInDragSource (drag (param ("filter_on"))));
    EXPECT_FALSE (axis.isInterestedInDragSource (drag ("mod:18")));

    axis.itemDragEnter (drag (param ("fx_delay_feedback")));
    EXPECT_TRUE (axis.isDropHovering());
    axis.itemDropped (drag (param ("fx_delay_feedback")));
    EXPECT_FALSE (axis.isDropHovering());
    const int feedback = index ("fx_delay_feedback");
    ASSERT_EQ (processor.findModRoute (kv::SourceXyX, feedback), 0);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, processor.getDefaultModDepth (kv::SourceXyX, feedback));

    // Dropped again: the route keeps its depth.
    processor.setModRouteDepth (0, 0.8f);
    axis.itemDropped (drag (param ("fx_delay_feedback")));
    EXPECT_EQ (routeCount(), 1);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.8f);
}

//==============================================================================
TEST_F (XyTest, TheRouteListRebuildsOnNewRoutesAndItsSlidersFollowDepths)
{
    kv::XyAxis axis (processor, kv::SourceXyX, live);
    axis.setSize (450, 158);
    auto& list = axis.getRouteList();
    ASSERT_EQ (live.size(), 1u);
    EXPECT_EQ (live.front(), &list);

    // Empty: the hint fills the viewport.
    EXPECT_TRUE (list.getRows().empty());
    EXPECT_EQ (axis.getViewport().getBounds(), juce::Rectangle<int> (10, 30, 430, 122));
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 412, 122));
    EXPECT_EQ (axis.getAddButton().getBounds(), juce::Rectangle<int> (302, 6, 62, 20));
    EXPECT_EQ (axis.getBadge().getBounds(), juce::Rectangle<int> (370, 6, 70, 20));
    EXPECT_EQ (axis.getBadge().getSource(), kv::SourceXyX);
    EXPECT_EQ (axis.getBadge().getTooltip(), "Drag onto any knob");

    add (kv::SourceXyY, "filter_res", 0.5f); // another source's route: no row here
    add (kv::SourceXyX, "filter_cutoff", 0.6f);
    add (kv::SourceXyX, "fx_delay_mix", -0.35f);
    list.refresh();
    ASSERT_EQ (list.getRows().size(), 2u);
    EXPECT_EQ (list.getRows()[0].target, index ("filter_cutoff"));
    EXPECT_EQ (list.getRows()[1].target, index ("fx_delay_mix"));
    EXPECT_DOUBLE_EQ (list.getRows()[0].slider->getValue(), 60.0);
    EXPECT_DOUBLE_EQ (list.getRows()[1].slider->getValue(), -35.0);
    EXPECT_EQ (list.getRows()[1].slider->getBounds(), juce::Rectangle<int> (4, 44 + 18, 378, 22));
    EXPECT_EQ (list.getRows()[1].removeButton->getBounds(), juce::Rectangle<int> (389, 44 + 20, 22, 22));

    // A depth changed elsewhere moves the slider; the rows stay the same objects.
    const auto* firstSlider = list.getRows()[0].slider.get();
    processor.setModRouteDepth (1, -0.2f);
    list.refresh();
    EXPECT_EQ (list.getRows()[0].slider.get(), firstSlider);
    EXPECT_DOUBLE_EQ (list.getRows()[0].slider->getValue(), -20.0);

    // The slider sets the depth; a double-click returns it to +50 %.
    list.getRows()[1].slider->setValue (75.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[2].depth, 0.75f);
    test::doubleClick (*list.getRows()[1].slider, { 100, 10 });
    EXPECT_FLOAT_EQ (processor.getModRoutes()[2].depth, 0.5f);

    // Five rows no longer fit: the list grows past the viewport and scrolls.
    for (const char* id : { "fx_reverb_size", "fx_grain_spray", "amp_attack" })
        add (kv::SourceXyX, id, 0.3f);
    list.refresh();
    EXPECT_EQ (list.getRows().size(), 5u);
    EXPECT_EQ (list.getHeight(), 5 * 44);
    EXPECT_TRUE (axis.getViewport().canScrollVertically());
    EXPECT_EQ (axis.getViewport().getScrollBarThickness(), 14);
    EXPECT_EQ (axis.getViewport().getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), kv::Theme::accent);

    // The depth texts.
    EXPECT_EQ (kv::RouteList::formatDepth (25.0), "+25 %");
    EXPECT_EQ (kv::RouteList::formatDepth (0.0), "0 %");
    EXPECT_EQ (kv::RouteList::formatDepth (-40.4), "-40 %");
    EXPECT_EQ (kv::RouteList::formatDepth (-0.4), "0 %");
}

TEST_F (XyTest, RowsKeepToTheirOwnRouteWhileTheListShiftsUnderThem)
{
    // [Y -> resonance, X -> cutoff, X -> delay mix]: the X rows are built at positions 1 and 2.
    add (kv::SourceXyY, "filter_res", 0.5f);
    add (kv::SourceXyX, "filter_cutoff", 0.6f);
    add (kv::SourceXyX, "fx_delay_mix", -0.35f);
    kv::XyAxis axis (processor, kv::SourceXyX, live);
    axis.setSize (450, 158);
    auto& list = axis.getRouteList();
    ASSERT_EQ (list.getRows().size(), 2u);
    EXPECT_EQ (list.getRows()[0].routeIndex, 1);

    // The Y route goes (a knob menu, the Y list) before this list's next refresh: every X route
    // moves up by one.
    processor.removeModRoute (0);

    // The second row's slider still sets the delay mix's depth, not another route's.
    list.getRows()[1].slider->setValue (-80.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.6f);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[1].depth, -0.8f);

    // The first row's remove button removes the cutoff route (position 1 when built, 0 now).
    list.getRows()[0].removeButton->onClick();
    ASSERT_EQ (routeCount(), 1);
    EXPECT_EQ (processor.getModRoutes()[0].target, index ("fx_delay_mix"));

    // Its row is stale until the refresh: it finds no route, and its controls do nothing to the
    // remaining route.
    EXPECT_EQ (list.findRowRoute (list.getRows()[0]), -1);
    EXPECT_EQ (list.findRowRoute (list.getRows()[1]), 0);
    list.getRows()[0].slider->setValue (10.0, juce::sendNotificationSync);
    list.getRows()[0].removeButton->onClick();
    EXPECT_EQ (routeCount(), 1);
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, -0.8f);

    // A route of the other source now sits where this row's route was: still not this row's, and
    // painting skips the stale row instead of reading a position the list no longer has.
    add (kv::SourceXyY, "filter_cutoff", 0.1f);
    EXPECT_EQ (list.findRowRoute (list.getRows()[0]), -1);
    juce::Image image (juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    {
        juce::Graphics g (image);
        list.paintEntireComponent (g, false);
    }

    list.refresh();
    ASSERT_EQ (list.getRows().size(), 1u);
    EXPECT_EQ (list.getRows()[0].routeIndex, 0);
    EXPECT_DOUBLE_EQ (list.getRows()[0].slider->getValue(), -80.0);
}
