// The harness itself: real windows take real clicks, synthetic events reach their handlers, menus
// flatten into rows and screenshots come back with what is on screen.
#include "EditorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Stores each mouse event as a short word in events, in arrival order, so one joined string can
// check both the sequence and its modifiers. The screenshot test reuses it as a swatch of one
// known colour.
struct Recorder : juce::Component
{
    juce::StringArray events;
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    void mouseDown (const juce::MouseEvent& e) override
    {
        events.add (juce::String ("down") + (e.mods.isPopupMenu() ? " popup" : "") + (e.mods.isAltDown() ? " alt" : "")
                    + " x" + juce::String (e.getNumberOfClicks()));
    }
    void mouseUp (const juce::MouseEvent&) override { events.add ("up"); }
    void mouseDoubleClick (const juce::MouseEvent&) override { events.add ("double"); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w) override
    {
        events.add ("wheel " + juce::String (w.deltaY));
    }
    juce::Colour colour { 0xff3366cc };
};
} // namespace

TEST (EditorHarnessSynthetic, EventsReachTheHandlersWithTheirButtonsAndClickCounts)
{
    Recorder r;
    r.setSize (50, 50);
    test::click (r);
    test::rightClick (r, { 5, 5 });
    test::altClick (r, { 5, 5 });
    test::doubleClick (r, { 5, 5 });
    test::wheel (r, { 5, 5 }, 0.5f);
    // The double click reads as two presses, the second counted x2, with the double-click callback
    // arriving between that press and its release. The clicks before it each count x1, so
    // successive synthetic clicks do not add up.
    EXPECT_EQ (r.events.joinIntoString ("|"),
               "down x1|up|down popup x1|up|down alt x1|up|down x1|up|down x2|double|up|wheel 0.5");
}

TEST (EditorHarnessMenu, FlattensNestedMenusIntoRows)
{
    juce::PopupMenu sub;
    sub.addItem (11, "Inner", true, true);
    juce::PopupMenu menu;
    menu.addSectionHeader ("HEAD");
    menu.addItem (1, "One");
    menu.addSeparator();
    menu.addSubMenu ("Sub", sub);
    menu.addItem (2, "Off", false);

    const auto rows = test::flattenMenu (menu);
    // Indentation shows the depth, and a separator takes a row of its own. That makes six rows,
    // with the submenu's item at index 4, straight after the row that opens it.
    EXPECT_EQ (test::describeMenu (rows), "[header] HEAD\nOne #1\n---\nSub >\n  Inner #11 ticked\nOff #2 disabled\n");
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_TRUE (rows[4].ticked);
    EXPECT_EQ (rows[4].depth, 1);
}

TEST (EditorHarnessWindow, RealClickOnAShownButtonFiresIt)
{
    juce::TextButton button ("Press");
    button.setSize (120, 40);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // Declared after the button, so the window is destroyed first, while its content still exists.
    test::ShownWindow window (button);
    ASSERT_TRUE (window.isOnScreen());
    EXPECT_TRUE (window.hasFocus());
    test::realClick (button);
    // Real input comes back through the message loop, so the count cannot be checked straight
    // after the click.
    EXPECT_TRUE (test::pumpUntil ([&] { return clicks == 1; }));
    EXPECT_EQ (clicks, 1);
}

TEST (EditorHarnessWindow, RealInputChoosesAnItemOfAShownMenu)
{
    juce::TextButton button ("Menu");
    button.setSize (160, 40);
    // -1 means that no callback has come yet. JUCE reports 0 for a dismissed menu, so 0 could not
    // serve as the marker.
    int result = -1;
    button.onClick = [&] {
        juce::PopupMenu menu;
        menu.addItem (1, "First");
        menu.addItem (2, "Second");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button), [&] (int r) { result = r; });
    };

    test::ShownWindow window (button);
    const bool chosen = test::withShownMenu ([&] { test::realClick (button); },
                                             [&] (auto& menu) {
                                                 const auto items = test::getMenuItemComponents (*menu);
                                                 // With the wrong number of items this fails the test
                                                 // through chosen, instead of reading items[1] past
                                                 // the end.
                                                 if (items.size() != 2)
                                                     return false;
                                                 test::realClick (*items[1]);
                                                 return test::pumpUntil ([&] { return result != -1; }, 1000);
                                             });
    EXPECT_TRUE (chosen);
    EXPECT_EQ (result, 2);
}

TEST (EditorHarnessWindow, RealDragMovesThroughAndReleasesAtTheTarget)
{
    struct DragRecorder : juce::Component
    {
        juce::Point<int> downAt, lastDrag, upAt;
        int drags = 0;
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
        void mouseDown (const juce::MouseEvent& e) override { downAt = e.getPosition(); }
        void mouseDrag (const juce::MouseEvent& e) override { ++drags; lastDrag = e.getPosition(); }
        void mouseUp (const juce::MouseEvent& e) override { upAt = e.getPosition(); }
    } area;
    area.setSize (300, 200);

    test::ShownWindow window (area);
    test::realDrag (area, { 20, 30 }, area, { 250, 150 });
    EXPECT_EQ (area.downAt, juce::Point<int> (20, 30));
    // A lower bound on the moves: a pointer that jumped straight from the press to the release
    // would still give the right end points but fail here.
    EXPECT_GE (area.drags, 5);
    EXPECT_EQ (area.upAt, juce::Point<int> (250, 150));
}

TEST (EditorHarnessWindow, ScreenshotsShowWhatIsOnScreen)
{
    Recorder r;
    r.colour = juce::Colour (0xff20c040);
    r.setSize (80, 60);
    test::ShownWindow window (r);

    const auto file = test::captureComponent (r, "harness-swatch");
    ASSERT_TRUE (file.existsAsFile());
    const auto image = test::loadImage (file);
    ASSERT_EQ (image.getWidth(), 80);
    ASSERT_EQ (image.getHeight(), 60);
    // The alpha is forced to opaque on the captured side, so only red, green and blue are compared
    // and the capture's own alpha does not matter. The pixel is the centre of the 80 x 60 swatch.
    EXPECT_EQ (image.getPixelAt (40, 30).getARGB() | 0xff000000u, 0xff20c040u);
}
