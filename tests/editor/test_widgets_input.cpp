// The widgets under real X input in shown windows: dragging a source's badge onto a knob, the
// knob's caption onto a parameter target, ring drags, and the parameter menu opened by a right
// click with an item chosen in it.
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "editor/Controls.h"
#include "editor/LookAndFeel.h"
#include "editor/ModSlider.h"
#include "editor/Theme.h"
#include "engine/processor/PluginProcessor.h"

namespace
{
// Accepts "param:" drags the way the XY pad does and records what was dropped.
struct ParameterTarget : juce::Component, juce::DragAndDropTarget
{
    juce::StringArray dropped;
    bool isInterestedInDragSource (const SourceDetails& d) override { return kv::getParameterIndexFromDrag (d.description) >= 0; }
    void itemDropped (const SourceDetails& d) override { dropped.add (d.description.toString()); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202024)); }
};

// Stands in for the main panel: the drag container, with badges, a knob, a fader and a target.
struct Panel : juce::Component, juce::DragAndDropContainer
{
    explicit Panel (BrimvolterAudioProcessor& p)
        : knob (p, "filter_cutoff", "CUTOFF", kv::Theme::accent),
          delayMix (p, "fx_delay_mix", "MIX", kv::Theme::blue),
          fader (p, "filter_res", "RES", kv::Theme::blue)
    {
        setLookAndFeel (&lookAndFeel);
        for (auto* c : std::initializer_list<juce::Component*> { &lfo, &velocity, &knob, &delayMix, &fader, &target })
            addAndMakeVisible (c);
        setSize (420, 220);
        lfo.setBounds (10, 10, 80, 18);
        velocity.setBounds (10, 40, 80, 18);
        knob.setBounds (120, 10, 80, 104);
        delayMix.setBounds (220, 10, 80, 104);
        fader.setBounds (10, 150, 212, 24);
        target.setBounds (320, 10, 90, 90);
    }
    ~Panel() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (kv::Theme::dark); }

    kv::LookAndFeel lookAndFeel;
    kv::DragBadge lfo { 0, "LFO 1" };
    kv::DragBadge velocity { 13, "VELOCITY" };
    kv::Knob knob, delayMix;
    kv::Fader fader;
    ParameterTarget target;
};

struct WidgetInputTest : ::testing::Test
{
    kv::ScopedDefaultLookAndFeel defaultLookAndFeel; // as in the editor: menus take the theme
    BrimvolterAudioProcessor processor;
    std::unique_ptr<Panel> panel;
    std::unique_ptr<test::ShownWindow> window;

    WidgetInputTest()
    {
        processor.loadInitPreset();
        processor.modRoutes.clear();
        processor.writeModRoutesToState();
        processor.publishModRoutes();
        panel = std::make_unique<Panel> (processor);
        // Low on the right, away from windows other test programs open at the top left.
        window = std::make_unique<test::ShownWindow> (*panel, juce::Point<int> (1400, 880));
    }

    ~WidgetInputTest() override
    {
        test::dismissMenus();
        // Every drag ends with its image fading out: let it finish before the panel goes.
        test::pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 2000);
        window.reset();
        panel.reset();
    }

    int index (const char* id) const { return processor.getParameterIndex (id); }

    // The slider-coordinate point on the knob's k-th ring, straight above the centre.
    juce::Point<float> onRing (const kv::Knob& knob, int k) const
    {
        const auto g = kv::getRingGeometry ((float) knob.slider.getWidth(), (float) knob.slider.getHeight());
        return { g.centreX, g.centreY - kv::getRingRadius (g.radius, k) };
    }
};

// A shown menu's item with that text (menu items carry their text as their accessible title).
juce::Component* findShownMenuItem (const juce::String& text)
{
    for (auto* window : test::findShownMenuWindows())
        for (auto* child : window->getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return child;
    return nullptr;
}
} // namespace

TEST_F (WidgetInputTest, DraggingABadgeOntoAKnobAddsTheRoute)
{
    ASSERT_TRUE (window->isOnScreen());
    const auto centre = panel->knob.slider.getLocalBounds().toFloat().getCentre();
    test::realDrag (panel->lfo, { 40, 9 }, panel->knob.slider, centre);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.findModRoute (0, index ("filter_cutoff")) >= 0; }));
    EXPECT_FLOAT_EQ (processor.getModRoutes()[0].depth, 0.5f);
    EXPECT_FALSE (panel->knob.isDropHighlighted());
    EXPECT_TRUE (test::pumpUntil ([&] { return ! panel->isDragAndDropActive(); }));

    // Velocity may not modulate the delay mix: the drop is refused.
    test::realDrag (panel->velocity, { 40, 9 }, panel->delayMix.slider, centre);
    test::pumpUntil ([&] { return ! panel->isDragAndDropActive(); });
    EXPECT_EQ (processor.getModRoutes().size(), 1u);

    // It may modulate the fader's filter resonance.
    test::realDrag (panel->velocity, { 40, 9 }, panel->fader.slider, { 50, 12 });
    EXPECT_TRUE (test::pumpUntil ([&] { return processor.findModRoute (13, index ("filter_res")) >= 0; }));
}

TEST_F (WidgetInputTest, ABadgeDragStartsPastFourPixelsAndOnlyOneAtATime)
{
    const auto start = test::toScreen (panel->lfo, { 40, 9 });
    test::realMove (start);
    test::xdotool ({ "mousedown", "1" });
    test::pump (40);
    test::realMove (start + juce::Point<int> (4, 0));
    test::pump (60);
    EXPECT_FALSE (panel->isDragAndDropActive());
    test::realMove (start + juce::Point<int> (5, 0));
    EXPECT_TRUE (test::pumpUntil ([&] { return panel->isDragAndDropActive(); }, 1000));
    EXPECT_EQ (panel->getCurrentDragDescription().toString(), "mod:0");

    // Another badge cannot start a second drag meanwhile.
    test::mouseDrag (panel->velocity, { 20, 9 }, { 60, 9 });
    EXPECT_EQ (panel->getCurrentDragDescription().toString(), "mod:0");

    test::realMove (test::centreOnScreen (panel->target));
    test::xdotool ({ "mouseup", "1" });
    EXPECT_TRUE (test::pumpUntil ([&] { return ! panel->isDragAndDropActive(); }));
    EXPECT_TRUE (processor.getModRoutes().empty()); // the parameter target takes no "mod:" drops
    EXPECT_TRUE (panel->target.dropped.isEmpty());
}

TEST_F (WidgetInputTest, DraggingAKnobsCaptionCarriesItsParameter)
{
    test::realDrag (panel->knob, { 40, 6 }, panel->target, { 45, 45 });
    ASSERT_TRUE (test::pumpUntil ([&] { return ! panel->target.dropped.isEmpty(); }));
    EXPECT_EQ (panel->target.dropped[0], "param:" + juce::String (index ("filter_cutoff")));

    // From the value row nothing is dragged.
    test::realDrag (panel->knob, { 40, 100 }, panel->target, { 45, 45 });
    test::pump (200);
    EXPECT_EQ (panel->target.dropped.size(), 1);
}

TEST_F (WidgetInputTest, ARingDragChangesTheDepth)
{
    processor.addModRoute (0, index ("filter_cutoff"), 0.0f);
    processor.addModRoute (2, index ("filter_cutoff"), 0.0f);
    const double valueBefore = panel->knob.slider.getValue();

    // The second ring, 75 px down: -0.5 on that route only.
    const auto from = onRing (panel->knob, 1);
    test::realDrag (panel->knob.slider, from, panel->knob.slider, from + juce::Point<float> (0, 75), 15);
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (processor.getModRoutes()[1].depth + 0.5f) < 1.0e-6f; }));
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.0f);
    EXPECT_EQ (panel->knob.slider.getValue(), valueBefore);
    EXPECT_TRUE (panel->knob.getOverlayText().isEmpty()); // released

    // The fader's bar half drags its last route sideways.
    processor.addModRoute (0, index ("filter_res"), 0.0f);
    test::realDrag (panel->fader.slider, { 30, 20 }, panel->fader.slider, { 82, 20 }, 13);
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (processor.getModRoutes()[2].depth - 0.5f) < 1.0e-6f; }));
}

TEST_F (WidgetInputTest, ARightClickOpensTheParameterMenuAndItsItemsAct)
{
    processor.addModRoute (0, index ("filter_cutoff"), 0.5f);
    const auto centre = panel->knob.slider.getLocalBounds().toFloat().getCentre();

    test::realRightClick (panel->knob.slider, centre);
    ASSERT_TRUE (test::pumpUntil ([] { return findShownMenuItem ("Modulate with LFO 2") != nullptr; }));
    test::pump (300);
    const auto menuArea = test::findShownMenuWindows().back()->getScreenBounds().getUnion (test::boundsOnScreen (*panel));
    EXPECT_TRUE (test::captureScreen ("widgets-parameter-menu", menuArea.expanded (8)).existsAsFile());
    test::realClick (*findShownMenuItem ("Modulate with LFO 2"));
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.findModRoute (1, index ("filter_cutoff")) >= 0; }));
    EXPECT_FLOAT_EQ (processor.getModRoutes()[1].depth, 0.5f);
    EXPECT_TRUE (test::pumpUntil ([] { return test::findShownMenuWindows().empty(); }));

    // A route's submenu: hover its row, then choose a depth step.
    test::realRightClick (panel->knob.slider, centre);
    ASSERT_TRUE (test::pumpUntil ([] { return findShownMenuItem ("LFO 1   50 %") != nullptr; }));
    test::pump (100);
    test::realMove (test::centreOnScreen (*findShownMenuItem ("LFO 1   50 %")));
    ASSERT_TRUE (test::pumpUntil ([] { return findShownMenuItem ("+75 %") != nullptr; }));
    test::pump (300); // a menu ignores releases in its first 250 ms
    test::realClick (*findShownMenuItem ("+75 %"));
    EXPECT_TRUE (test::pumpUntil ([&] { return processor.getModRoutes()[0].depth == 0.75f; }));

    // Dismissing it changes nothing.
    const auto before = processor.getModRoutes();
    test::realRightClick (panel->knob.slider, centre);
    ASSERT_TRUE (test::pumpUntil ([] { return ! test::findShownMenuWindows().empty(); }));
    test::realKey ("Escape");
    EXPECT_TRUE (test::pumpUntil ([] { return test::findShownMenuWindows().empty(); }));
    ASSERT_EQ (processor.getModRoutes().size(), before.size());
    EXPECT_EQ (processor.getModRoutes()[0].depth, 0.75f);
}

TEST_F (WidgetInputTest, AMenuOutlivingItsKnobDoesNothing)
{
    // The knob goes while its menu is open (its editor closed): an item chosen afterwards reaches
    // the callback as a dismissal, and nothing the callback holds is used.
    auto knob = std::make_unique<kv::Knob> (processor, "filter_res", "RES", kv::Theme::blue);
    panel->addAndMakeVisible (*knob);
    knob->setBounds (120, 115, 80, 30);
    test::realRightClick (knob->slider, knob->slider.getLocalBounds().toFloat().getCentre());
    ASSERT_TRUE (test::pumpUntil ([] { return findShownMenuItem ("Modulate with LFO 2") != nullptr; }));
    knob.reset();
    test::pump (300);
    test::realClick (*findShownMenuItem ("Modulate with LFO 2"));
    EXPECT_TRUE (test::pumpUntil ([] { return test::findShownMenuWindows().empty(); }));
    EXPECT_TRUE (processor.getModRoutes().empty());
}
