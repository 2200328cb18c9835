// The FX page under real X input: a real drag on the XY pad, a knob's name dragged onto the pad
// and assigned through the menu it opens, and the axis target menu chosen from on screen.
#include "EditorFixture.h"
#include "EditorHarness.h"

#include "editor/MainPanel.h"
#include "editor/pages/FxPage.h"

using test::EditorOnProcessor;

namespace
{
struct FxInput : ::testing::Test
{
    EditorOnProcessor e { EditorOnProcessor::Window::none, [] (BrimvolterAudioProcessor& p) {
                             p.setStateProperty ("uiScale", 1.0);
                             p.loadInitPreset();
                             p.modRoutes.clear();
                             p.writeModRoutesToState();
                             p.publishModRoutes();
                         } };
    std::unique_ptr<test::ShownWindow> window;

    void SetUp() override
    {
        e.panel().showPage (2);
        window = std::make_unique<test::ShownWindow> (*e.editor, juce::Point<int> (0, 0));
        test::pump (100);
    }
    void TearDown() override
    {
        test::dismissMenus();
        window.reset();
    }

    kv::XyPanel& xy() { return e.panel().fxPage->getXyPanel(); }
    int index (const char* id) const { return e.processor.getParameterIndex (id); }

    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int begins = 0, ends = 0;
    };
};
} // namespace

TEST_F (FxInput, ARealDragOnThePadIsOneGestureAndEndsWhereReleased)
{
    auto& pad = xy().getPad();
    Gestures gestures;
    auto* x = e.processor.valueTreeState.getParameter ("xy_x");
    x->addListener (&gestures);

    const float w = (float) pad.getWidth(), h = (float) pad.getHeight();
    test::realDrag (pad, { 14.0f + 0.2f * (w - 28.0f), h - 14.0f - 0.3f * (h - 28.0f) }, pad,
                    { 14.0f + 0.8f * (w - 28.0f), h - 14.0f - 0.9f * (h - 28.0f) });
    EXPECT_TRUE (test::pumpUntil ([&] { return gestures.ends == 1; }));
    x->removeListener (&gestures);

    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_NEAR (e.processor.getHostValuePointer ("xy_x")->load(), 80.0f, 1.0f);
    EXPECT_NEAR (e.processor.getHostValuePointer ("xy_y")->load(), 90.0f, 1.0f);
}

TEST_F (FxInput, AKnobsNameDroppedOnThePadIsAssignedThroughItsMenu)
{
    auto& crush = *e.panel().fxPage->getPanels()[0];
    auto& bits = *crush.getKnobs()[0];
    ASSERT_EQ (bits.getCaption(), "BITS");
    auto& pad = xy().getPad();

    test::realDrag (bits, { bits.getWidth() * 0.5f, 5.0f }, pad, pad.getLocalBounds().toFloat().getCentre(), 20);
    ASSERT_TRUE (test::pumpUntil ([] { return ! test::findShownMenuWindows().empty(); }));
    EXPECT_FALSE (pad.isDropHovering());

    auto* menuWindow = test::findShownMenuWindows().back();
    ASSERT_GE (menuWindow->getNumChildComponents(), 3);
    test::pump (150);
    test::captureComponent (*menuWindow, "fx-page-assign-menu", 60);
    test::realClick (*menuWindow->getChildComponent (2)); // "Assign to Y (down - up)"
    const int target = index ("fx_crush_bits");
    EXPECT_TRUE (test::pumpUntil ([&] { return e.processor.findModRoute (kv::SourceXyY, target) >= 0; }));
    EXPECT_EQ (e.processor.findModRoute (kv::SourceXyX, target), -1);

    // The Y axis lists it after the next refresh.
    e.tick();
    const auto& rows = xy().getYAxis().getRouteList().getRows();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].target, target);
}

TEST_F (FxInput, TheAddButtonsMenuAddsAndRemovesTargets)
{
    auto& axis = xy().getXAxis();
    const int cutoff = index ("filter_cutoff");

    test::realClick (axis.getAddButton());
    ASSERT_TRUE (test::pumpUntil ([] { return ! test::findShownMenuWindows().empty(); }));
    auto* menuWindow = test::findShownMenuWindows().back();
    ASSERT_GE (menuWindow->getNumChildComponents(), 2);
    test::pump (150);
    test::captureComponent (*menuWindow, "fx-page-target-menu", 40);
    test::realClick (*menuWindow->getChildComponent (1)); // the first item after "FILTER": Cutoff
    EXPECT_TRUE (test::pumpUntil ([&] { return e.processor.findModRoute (kv::SourceXyX, cutoff) >= 0; }));

    // Chosen again, now ticked: the route goes.
    test::realClick (axis.getAddButton());
    ASSERT_TRUE (test::pumpUntil ([] { return ! test::findShownMenuWindows().empty(); }));
    menuWindow = test::findShownMenuWindows().back();
    test::pump (150);
    test::realClick (*menuWindow->getChildComponent (1));
    EXPECT_TRUE (test::pumpUntil ([&] { return e.processor.findModRoute (kv::SourceXyX, cutoff) < 0; }));
}

TEST_F (FxInput, AMenuLeftOpenWhenTheEditorClosesDoesNothing)
{
    auto& axis = xy().getXAxis();
    test::realClick (axis.getAddButton());
    ASSERT_TRUE (test::pumpUntil ([] { return ! test::findShownMenuWindows().empty(); }));

    window.reset();
    e.close();
    test::dismissMenus();
    test::pump (100);
    EXPECT_TRUE (e.processor.getModRoutes().empty());
}
