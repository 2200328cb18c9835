// Screenshots of the FX page in a real window: every effect on, every effect off, and two routes on
// each XY axis. They are written to the screenshot folder for a person to look at; the tests check
// only that the page is what is shown and that the capture has the window's size.
#include "EditorFixture.h"
#include "EditorHarness.h"

#include "editor/MainPanel.h"
#include "editor/pages/FxPage.h"

using test::EditorOnProcessor;

namespace
{
// A fixture with known surroundings: full scale, the init preset and no modulation routes, so that
// a screenshot shows just what its test sets.
struct FxScreens : ::testing::Test
{
    EditorOnProcessor e { EditorOnProcessor::Window::none, [] (BrimvolterAudioProcessor& p) {
                             p.setStateProperty ("uiScale", 1.0);
                             p.loadInitPreset();
                             // The list is emptied before the two calls that pass it on. The tests
                             // that count routes rely on starting from none.
                             p.modRoutes.clear();
                             p.writeModRoutesToState();
                             p.publishModRoutes();
                         } };

    void setAllEffects (bool on)
    {
        for (int i = 0; i < kv::fxIds.size(); ++i)
            e.processor.setParameterValue (kv::fxParamId (i, "on"), on ? 1.0f : 0.0f);
    }

    // The ASSERT checks in here end this helper, not the calling test, so a caller's later lines
    // still run after a failed capture.
    void capture (const juce::String& name)
    {
        // The synchronous notification switches the page before the call returns, so the next line
        // can check it at once.
        e.panel().tabButtons[2]->setToggleState (true, juce::sendNotificationSync); // the FX tab
        ASSERT_EQ (e.panel().getCurrentPage(), 2);
        test::ShownWindow window (*e.editor, { 0, 0 });
        // The ticks and the message pump come after the window is shown and before the capture,
        // giving refreshes and pending repaints time to reach the screen.
        e.tick (2);
        test::pump (200);
        const auto file = test::captureComponent (*e.editor, name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        // The image is read back from disk, so the size check covers the written file and not a
        // copy in memory.
        const auto image = test::loadImage (file);
        EXPECT_EQ (image.getWidth(), e.editor->getWidth());
        EXPECT_EQ (image.getHeight(), e.editor->getHeight());
    }
};
} // namespace

TEST_F (FxScreens, AllEffectsOn)
{
    setAllEffects (true);
    e.processor.setParameterValue ("fx_grain_feedback", 40.0f);
    // Different values on the two axes, so swapped axes would be visible in the picture.
    e.processor.setParameterValue ("xy_x", 62.0f);
    e.processor.setParameterValue ("xy_y", 35.0f);
    capture ("fx-page-all-on");
}

TEST_F (FxScreens, AllEffectsOff)
{
    setAllEffects (false);
    capture ("fx-page-all-off");
}

TEST_F (FxScreens, TwoRoutesOnEachAxis)
{
    setAllEffects (true);
    auto& p = e.processor;
    // Looks up the parameter by its id, since a route stores the index. The depths include a
    // negative one and the full 1.0, to show both directions and the end of the range.
    auto add = [&p] (int source, const char* id, float depth) { p.addModRoute (source, p.getParameterIndex (id), depth); };
    add (kv::SourceXyX, "filter_cutoff", 0.6f);
    add (kv::SourceXyX, "fx_delay_mix", -0.35f);
    add (kv::SourceXyY, "filter_res", 0.25f);
    add (kv::SourceXyY, "fx_reverb_size", 1.0f);
    p.setParameterValue ("xy_x", 30.0f);
    p.setParameterValue ("xy_y", 80.0f);
    capture ("fx-page-xy-routes");
    // Checked before the page is used, because a failure inside capture would not have stopped the
    // test.
    ASSERT_NE (e.panel().fxPage, nullptr);
    // Four routes exist in total; two rows per axis show that each list picks out those of its own
    // source.
    EXPECT_EQ (e.panel().fxPage->getXyPanel().getXAxis().getRouteList().getRows().size(), 2u);
    EXPECT_EQ (e.panel().fxPage->getXyPanel().getYAxis().getRouteList().getRows().size(), 2u);
}

// Does without the fixture, which stores a scale of 1.0 and would hide the default.
TEST (FxScreensScaled, TheDefaultScale)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none, [] (BrimvolterAudioProcessor& p) {
        p.loadInitPreset();
        // The step of 2 switches on effects 0, 2, 4, 6 and 8.
        for (int i = 0; i < kv::fxIds.size(); i += 2)
            p.setParameterValue (kv::fxParamId (i, "on"), 1.0f);
    });
    // The full width is 1550, the FX page's 1526 plus 12 px on either side, and 0.8 of that is
    // 1240.
    ASSERT_EQ (e.editor->getWidth(), 1240); // no stored scale: 0.8
    e.panel().tabButtons[2]->setToggleState (true, juce::sendNotificationSync);
    test::ShownWindow window (*e.editor, { 0, 0 });
    e.tick (2);
    const auto file = test::captureComponent (*e.editor, "fx-page-scale-80");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (test::loadImage (file).getWidth(), 1240);
}
