// The FX page and its effect panels at their real sizes inside the editor: the grid, the XY
// column, the chain arrows, each panel's controls, and the dimming of a switched-off effect.
#include "EditorFixture.h"
#include "EditorHarness.h"

#include "editor/MainPanel.h"
#include "editor/Theme.h"
#include "editor/pages/FxPage.h"

#include <algorithm>

using test::EditorOnProcessor;
using R = juce::Rectangle<int>;

namespace
{
struct FxPageTest : ::testing::Test
{
    EditorOnProcessor e { EditorOnProcessor::Window::none, [] (BrimvolterAudioProcessor& p) { p.loadInitPreset(); } };

    kv::FxPage& page() { return *e.panel().fxPage; }
    kv::FxPanel& panel (int i) { return *page().getPanels()[i]; }
};

std::vector<R> knobBounds (const kv::FxPanel& p)
{
    std::vector<R> r;
    for (auto* k : p.getKnobs())
        r.push_back (k->getBounds());
    return r;
}

std::vector<R> menuBounds (const kv::FxPanel& p)
{
    std::vector<R> r;
    for (auto* m : p.getMenus())
        r.push_back (m->getBounds());
    return r;
}

std::vector<R> knobRow (int x0, int count, int width)
{
    std::vector<R> r;
    for (int k = 0; k < count; ++k)
        r.push_back ({ x0 + k * width, 146, width, 76 });
    return r;
}
} // namespace

TEST_F (FxPageTest, GridOfNinePanelsAndTheXyColumnAtTheEditorsSize)
{
    ASSERT_EQ (page().getBounds(), R (12, 74, 1526, 714));
    ASSERT_EQ (page().getPanels().size(), 9);
    EXPECT_EQ (page().getXyPanel().getBounds(), R (1056, 0, 470, 714));

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (panel (i).getBounds(), R (353 * (i % 3), 242 * (i / 3), 341, 230)) << i;
        EXPECT_EQ (panel (i).getEffectIndex(), i);
    }
    // The XY panel lies above the panels (it was added last).
    EXPECT_EQ (page().getChildren().getLast(), &page().getXyPanel());

    // Six arrows, none after the third panel of a row, level with the headers.
    std::vector<R> bounds;
    for (auto* p : page().getPanels())
        bounds.push_back (p->getBounds());
    const auto arrows = kv::getChainArrows (bounds);
    ASSERT_EQ (arrows.size(), 6u);
    const float centres[] = { 347.0f, 700.0f };
    for (size_t a = 0; a < arrows.size(); ++a)
    {
        const float c = centres[a % 2], t = (float) (242 * (int) (a / 2) + 19);
        EXPECT_EQ (arrows[a].top, juce::Point<float> (c - 3.0f, t - 5.0f)) << a;
        EXPECT_EQ (arrows[a].bottom, juce::Point<float> (c - 3.0f, t + 5.0f)) << a;
        EXPECT_EQ (arrows[a].tip, juce::Point<float> (c + 4.0f, t)) << a;
    }
    EXPECT_TRUE (kv::getChainArrows ({}).empty());

    // A page narrower than the XY column gives the column everything and the panels nothing.
    const auto narrow = kv::layoutFxPage (300, 200);
    EXPECT_EQ (narrow.xyPanel, R (0, 0, 300, 200));
    for (const auto& r : narrow.panels)
        EXPECT_TRUE (r.getWidth() == 0);
}

TEST_F (FxPageTest, EachPanelsControlsAtTheRealSize)
{
    // The header menu's caption ends 5 px before it, as wide as its text needs.
    auto headerCaption = [] (const juce::String& text)
    {
        const int tw = kv::getFxMenuCaptionWidth (text);
        return R (32 + 214 - tw, 8, tw, 22);
    };
    const R headerMenu (251, 8, 80, 22);

    struct Expected
    {
        std::vector<R> knobs, menus, captions;
        juce::StringArray knobCaptions, menuCaptions;
    };
    const Expected expected[] = {
        { knobRow (53, 3, 78), {}, {}, { "BITS", "RATE", "MIX" }, {} },
        { knobRow (53, 3, 78), { headerMenu }, { headerCaption ("TYPE") }, { "AMOUNT", "TONE", "MIX" }, { "TYPE" } },
        { knobRow (53, 3, 78), {}, {}, { "RATE", "DEPTH", "MIX" }, {} },
        { knobRow (14, 4, 78), { headerMenu }, { headerCaption ("TIME") }, { "FEEDBACK", "PING PONG", "TONE", "MIX" }, { "TIME" } },
        { knobRow (53, 3, 78), { headerMenu }, { headerCaption ("TYPE") }, { "SIZE", "DAMPING", "MIX" }, { "TYPE" } },
        { knobRow (93, 3, 78), { R (10, 160, 74, 22), R (10, 198, 74, 22) }, { R (10, 147, 74, 13), R (10, 185, 74, 13) },
          { "DECAY", "PITCH", "MIX" }, { "LENGTH", "REPEAT" } },
        { knobRow (14, 4, 78), {}, {}, { "RATE", "DEPTH", "FEEDBACK", "MIX" }, {} },
        { knobRow (131, 1, 78), { headerMenu }, { headerCaption ("LENGTH") }, { "MIX" }, { "LENGTH" } },
        { knobRow (11, 6, 53), { headerMenu }, { headerCaption ("MODE") },
          { "SIZE", "DENSITY", "PITCH", "SPRAY", "FEEDBACK", "MIX" }, { "MODE" } },
    };

    for (int i = 0; i < 9; ++i)
    {
        auto& p = panel (i);
        const auto& x = expected[i];
        EXPECT_EQ (p.getPowerButton().getBounds(), R (10, 8, 22, 22)) << i;
        EXPECT_EQ (p.getDisplay().getBounds(), R (10, 38, 321, 102)) << i;
        EXPECT_EQ (knobBounds (p), x.knobs) << i;
        EXPECT_EQ (menuBounds (p), x.menus) << i;
        EXPECT_EQ (p.getCaptionAreas(), x.captions) << i;
        EXPECT_EQ (p.getMenuCaptions(), x.menuCaptions) << i;

        juce::StringArray captions;
        for (auto* k : p.getKnobs())
        {
            captions.add (k->getCaption());
            // MIX in the secondary accent, every other knob in the primary one.
            EXPECT_EQ (k->getColour(), k->getCaption() == "MIX" ? kv::Theme::blue : kv::Theme::accent) << i;
        }
        EXPECT_EQ (captions, x.knobCaptions) << i;

        // A menu carries its caption as a lower-case tooltip and no caption of its own.
        for (int m = 0; m < p.getMenus().size(); ++m)
        {
            EXPECT_EQ (p.getMenus()[m]->box.getTooltip(), x.menuCaptions[m].toLowerCase()) << i;
            EXPECT_TRUE (p.getMenus()[m]->getCaption().isEmpty()) << i;
        }
    }

    // The parameters behind the controls, through their bindings.
    EXPECT_EQ (panel (5).getKnobs()[0]->getParameterIndex(), e.processor.getParameterIndex ("fx_stutter_decay"));
    EXPECT_EQ (panel (3).getKnobs()[1]->getParameterIndex(), e.processor.getParameterIndex ("fx_delay_pingpong"));
    EXPECT_EQ (panel (5).getMenus()[1]->box.getNumItems(), kv::stutterHoldChoices.size());
}

TEST (FxPanelLayout, NarrowAndTinyPanels)
{
    // A narrow panel shrinks the knobs to the area width over their count; they stay 76 px tall.
    const auto narrow = kv::layoutFxPanel (200, 230, 6, {});
    ASSERT_EQ (narrow.knobs.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ (narrow.knobs[k], R (10 + 30 * (int) k, 146, 30, 76));

    // A caption wider than the room left of a header menu is cut to that room.
    const auto oneMenu = kv::layoutFxPanel (150, 230, 1, { 400 });
    EXPECT_EQ (oneMenu.menus.front(), R (60, 8, 80, 22));
    EXPECT_EQ (oneMenu.captions.front(), R (32, 8, 23, 22));

    // Three stacked menus share the 76 px row.
    const auto three = kv::layoutFxPanel (341, 230, 0, { 10, 10, 10 });
    ASSERT_EQ (three.menus.size(), 3u);
    EXPECT_EQ (three.captions[2], R (10, 146 + 50 + 1, 74, 13));
    EXPECT_EQ (three.menus[2], R (10, 146 + 50 + 14, 74, 10));

    // Nothing in a panel too small for its content has a negative size.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (12, 40), juce::Point<int> (60, 120) })
    {
        const auto l = kv::layoutFxPanel (size.x, size.y, 3, { 30, 30 });
        std::vector<R> all { l.powerButton, l.display };
        all.insert (all.end(), l.menus.begin(), l.menus.end());
        all.insert (all.end(), l.captions.begin(), l.captions.end());
        all.insert (all.end(), l.knobs.begin(), l.knobs.end());
        for (const auto& r : all)
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString() << " " << r.toString();
    }
}

TEST_F (FxPageTest, ASwitchedOffEffectDimsItsPictureAndKnobsOnly)
{
    auto& delay = panel (3);
    e.processor.setParameterValue ("fx_delay_on", 1.0f);
    delay.refresh();
    EXPECT_TRUE (delay.getShownOnState());
    EXPECT_FLOAT_EQ (delay.getDisplay().getAlpha(), 1.0f);
    for (auto* k : delay.getKnobs())
        EXPECT_FLOAT_EQ (k->getAlpha(), 1.0f);

    e.processor.setParameterValue ("fx_delay_on", 0.0f);
    delay.refresh();
    EXPECT_FALSE (delay.getShownOnState());
    EXPECT_NEAR (delay.getDisplay().getAlpha(), 0.4f, 0.5f / 255.0f);
    for (auto* k : delay.getKnobs())
        EXPECT_NEAR (k->getAlpha(), 0.55f, 0.5f / 255.0f); // the component keeps alpha in 8 bits
    for (auto* m : delay.getMenus())
        EXPECT_FLOAT_EQ (m->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (delay.getPowerButton().getAlpha(), 1.0f);
    EXPECT_FALSE (delay.getPowerButton().getToggleState());

    // The power button is bound to the same switch.
    delay.getPowerButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (e.processor.getHostValuePointer ("fx_delay_on")->load(), 0.5f);
    delay.refresh();
    EXPECT_TRUE (delay.getShownOnState());
}

TEST (FxPanelRefresh, AppliesTheStateBeforeTheFirstPaintAndRepaintsOnlyOnAChange)
{
    BrimvolterAudioProcessor processor;
    processor.setParameterValue ("fx_chorus_on", 1.0f);

    std::vector<kv::Live*> live;
    kv::FxPanel chorus (processor, 2, live);
    ASSERT_EQ (live.size(), 1u);
    EXPECT_EQ (live.front(), &chorus);
    EXPECT_TRUE (chorus.getShownOnState()); // the constructor's refresh
    EXPECT_FLOAT_EQ (chorus.getDisplay().getAlpha(), 1.0f);
    EXPECT_EQ (chorus.getRefreshRepaints(), 1);
    EXPECT_EQ (chorus.getDisplay().getRefreshRepaints(), 1); // the picture's first signature

    for (int i = 0; i < 5; ++i)
        chorus.refresh();
    EXPECT_EQ (chorus.getRefreshRepaints(), 1);
    EXPECT_EQ (chorus.getDisplay().getRefreshRepaints(), 1);

    // A knob turned: only the picture repaints.
    processor.setParameterValue ("fx_chorus_depth", 80.0f);
    chorus.refresh();
    EXPECT_EQ (chorus.getRefreshRepaints(), 1);
    EXPECT_EQ (chorus.getDisplay().getRefreshRepaints(), 2);

    // Switched off: the whole panel, once.
    processor.setParameterValue ("fx_chorus_on", 0.0f);
    chorus.refresh();
    chorus.refresh();
    EXPECT_EQ (chorus.getRefreshRepaints(), 2);
    EXPECT_FALSE (chorus.getShownOnState());

    // A panel built while its effect is off starts dimmed.
    kv::FxPanel crush (processor, 0, live);
    EXPECT_FALSE (crush.getShownOnState());
    EXPECT_NEAR (crush.getDisplay().getAlpha(), 0.4f, 0.5f / 255.0f);
    EXPECT_EQ (crush.getRefreshRepaints(), 1);
}

TEST_F (FxPageTest, RegistersItsRefreshingPartsWithTheMainPanel)
{
    auto& live = e.panel().liveComponents;
    auto& xy = page().getXyPanel();
    auto position = [&live] (const kv::Live* l) { return std::find (live.begin(), live.end(), l) - live.begin(); };

    // The XY panel's parts first (the X and Y route lists, then the pad), then the nine panels.
    const auto first = position (&xy.getXAxis().getRouteList());
    ASSERT_LT (first, (long) live.size());
    EXPECT_EQ (position (&xy.getYAxis().getRouteList()), first + 1);
    EXPECT_EQ (position (&xy.getPad()), first + 2);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (position (&panel (i)), first + 3 + i);
}
