// The FX page under real X input: a real drag on the XY pad, a knob's name dragged onto the pad
// and assigned through the menu it opens, and the axis target menu chosen from on screen.
#include "EditorFixture.h"
#include "EditorHarness.h"

#include "editor/MainPanel.h"
#include "editor/pages/FxPage.h"

#include <cmath>
#include <functional>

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

    // Real input reaches the window only while it is in front. A window that another test program
    // opens on the same display (without taking the display's turn) can cover it or take the focus
    // for a moment; then the window is raised again and the input given once more. `act` gives the
    // input and reports whether it arrived; `reset` puts back what a failed try changed.
    bool withRealInput (const std::function<bool()>& act, const std::function<void()>& reset = {})
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            window->focus();
            if (act())
                return true;
            test::dismissMenus();
            if (reset)
                reset();
        }
        return false;
    }

    // The front-most shown menu window once it has settled with at least `items` rows, after a
    // screenshot of it when a name is given; null when no such menu stays open. The menu is looked
    // up again after every pump of the message loop, which may have closed it.
    static juce::Component* settledMenu (int items, const juce::String& screenshot = {})
    {
        if (! test::pumpUntil ([] { return ! test::findShownMenuWindows().empty(); }))
            return nullptr;
        test::pump (150);
        auto menus = test::findShownMenuWindows();
        if (! menus.empty() && screenshot.isNotEmpty())
        {
            test::captureScreen (screenshot, test::boundsOnScreen (*menus.back()).expanded (50));
            menus = test::findShownMenuWindows();
        }
        if (menus.empty() || menus.back()->getNumChildComponents() < items)
            return nullptr;
        return menus.back();
    }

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
    const bool arrived = withRealInput ([&] {
        test::realDrag (pad, { 14.0f + 0.2f * (w - 28.0f), h - 14.0f - 0.3f * (h - 28.0f) }, pad,
                        { 14.0f + 0.8f * (w - 28.0f), h - 14.0f - 0.9f * (h - 28.0f) });
        return test::pumpUntil ([&] { return gestures.ends >= 1; })
            && std::abs (e.processor.getHostValuePointer ("xy_x")->load() - 80.0f) <= 1.0f;
    }, [&] { gestures.begins = gestures.ends = 0; });
    x->removeListener (&gestures);

    EXPECT_TRUE (arrived);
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
    const int target = index ("fx_crush_bits");

    EXPECT_TRUE (withRealInput ([&] {
        test::realDrag (bits, { bits.getWidth() * 0.5f, 5.0f }, pad, pad.getLocalBounds().toFloat().getCentre(), 20);
        auto* menu = settledMenu (3, "fx-page-assign-menu");
        if (menu == nullptr)
            return false;
        EXPECT_FALSE (pad.isDropHovering());
        test::realClick (*menu->getChildComponent (2)); // "Assign to Y (down - up)"
        return test::pumpUntil ([&] { return e.processor.findModRoute (kv::SourceXyY, target) >= 0; });
    }));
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

    // The first item after "FILTER" is Cutoff: chosen once it adds the route, chosen again (now
    // ticked) it removes it.
    auto chooseCutoff = [&] (const juce::String& screenshot)
    {
        test::realClick (axis.getAddButton());
        auto* menu = settledMenu (2, screenshot);
        if (menu == nullptr)
            return false;
        test::realClick (*menu->getChildComponent (1));
        return true;
    };
    EXPECT_TRUE (withRealInput ([&] {
        return chooseCutoff ("fx-page-target-menu")
            && test::pumpUntil ([&] { return e.processor.findModRoute (kv::SourceXyX, cutoff) >= 0; });
    }));
    EXPECT_TRUE (withRealInput ([&] {
        return chooseCutoff ({}) && test::pumpUntil ([&] { return e.processor.findModRoute (kv::SourceXyX, cutoff) < 0; });
    }));
}

TEST_F (FxInput, AMenuLeftOpenWhenTheEditorClosesDoesNothing)
{
    auto& axis = xy().getXAxis();
    ASSERT_TRUE (withRealInput ([&] {
        test::realClick (axis.getAddButton());
        return settledMenu (2) != nullptr;
    }));

    window.reset();
    e.close();
    test::dismissMenus();
    test::pump (100);
    EXPECT_TRUE (e.processor.getModRoutes().empty());
}
