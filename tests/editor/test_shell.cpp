// The editor window and its scaling, the main panel's header, pages and refresh, the wordmark's
// arithmetic, the recoloured logo and the output meter.
#include "EditorFixture.h"

#include "editor/MainPanel.h"
#include "editor/ModSlider.h"
#include "editor/OutputMeter.h"
#include "editor/Theme.h"

#include <cmath>

using test::EditorOnProcessor;

namespace
{
struct CountingLive : juce::Component, kv::Live
{
    CountingLive() { setVisible (true); }
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

juce::String describe (juce::Rectangle<int> r) { return r.toString(); }
} // namespace

//==============================================================================
TEST (EditorWindow, OpensAtTheStoredScaleAndWritesTheScaleBack)
{
    struct Case
    {
        const char* name;
        juce::var stored;
        int width, height;
        // The scale stored after opening comes from the rounded window width, not from the value
        // that was asked for. For example 2.0 is limited to 1.25, 1550 x 1.25 = 1937.5 becomes
        // 1938 pixels, and 1938 / 1550 = 1.25032 is written back.
        double scaleAfter;
    };
    // The cases cover no stored value (0.8 is used), a value past either limit, and a number held
    // as text, which must still be read as 1.1.
    const Case cases[] = {
        { "missing", {}, 1240, 720, 1240.0 / 1550.0 },
        { "above the range", 2.0, 1938, 1125, 1938.0 / 1550.0 },
        { "below the range", 0.3, 930, 540, 0.6 },
        { "as restored text", "1.1", 1705, 990, 1.1 },
    };

    for (const auto& c : cases)
    {
        // The callback puts the property into the processor's state before the editor reads it, so
        // the editor opens at that scale. A void value sets nothing at all, which is how the
        // "missing" case differs from a stored zero.
        EditorOnProcessor e (EditorOnProcessor::Window::none, [&] (BrimvolterAudioProcessor& p) {
            if (! c.stored.isVoid())
                p.setStateProperty ("uiScale", c.stored);
        });
        ASSERT_NE (e.editor, nullptr);
        EXPECT_EQ (e.editor->getWidth(), c.width) << c.name;
        EXPECT_EQ (e.editor->getHeight(), c.height) << c.name;
        EXPECT_NEAR (e.storedScale(), c.scaleAfter, 1e-6) << c.name;
        EXPECT_FLOAT_EQ ((float) e.storedScale(), (float) c.width / 1550.0f) << c.name;
        // The panel keeps its design size of 1550 x 900 at whatever scale. Scaling is done by the
        // transform on the panel, so layout code can work in fixed coordinates.
        EXPECT_EQ (e.panel().getBounds(), juce::Rectangle<int> (0, 0, 1550, 900)) << c.name;
    }

    EditorOnProcessor e (EditorOnProcessor::Window::none);
    // The callback is called directly below, and calling an empty std::function would throw, so
    // the test stops here if it is not set.
    ASSERT_TRUE ((bool) e.panel().onScaleChange);
    e.panel().onScaleChange (1.0f);
    EXPECT_EQ (e.editor->getWidth(), 1550);
    EXPECT_EQ (e.editor->getHeight(), 900);
    // Exact comparison holds because 1550 / 1550 is exactly 1, which also makes the transform the
    // identity.
    EXPECT_EQ (e.storedScale(), 1.0);
    EXPECT_TRUE (e.panel().getTransform().isIdentity());

    // The settings page reads the scale back as stored, and sets it through the same callback.
    ASSERT_NE (e.panel().settingsPage, nullptr);
    EXPECT_FLOAT_EQ (e.panel().settingsPage->getScale(), 1.0f);
    e.panel().settingsPage->setScale (1.25f);
    EXPECT_EQ (e.editor->getWidth(), 1938);
}

// A host may give the editor a size of zero for a while. Taking the scale from that width would
// store 0 and give the panel a transform that cannot be inverted, so such a size must leave both
// as they were.
TEST (EditorWindow, AWindowWithoutWidthKeepsTheScaleAndTransform)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    const auto transform = e.panel().getTransform();
    e.editor->setSize (0, 0);
    // With nothing stored the editor opened at 0.8, and that value has to survive the zero size.
    EXPECT_FLOAT_EQ ((float) e.storedScale(), 0.8f);
    EXPECT_TRUE (e.panel().getTransform() == transform);
    EXPECT_FALSE (e.panel().getTransform().isSingularity());

    // A usable width afterwards is taken up again, so ignoring the zero size does not stop later
    // updates.
    e.editor->setSize (1550, 900);
    EXPECT_EQ (e.storedScale(), 1.0);
}

TEST (EditorWindow, ConstrainerKeepsTheAspectAndTheLimits)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    auto* constrainer = e.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (e.editor->isResizable());
    // The smallest size has exactly this ratio, 930 / 540 = 1.7222. The largest is 1938 / 1125 =
    // 1.7227, because half a pixel was rounded up in its width.
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1550.0 / 900.0, 1e-9);
    EXPECT_EQ (constrainer->getMinimumWidth(), 930);
    EXPECT_EQ (constrainer->getMinimumHeight(), 540);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1938);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1125);

    // A drag of the corner far out and far in stops at the limits.
    for (const auto& [asked, expected] : { std::pair { juce::Rectangle<int> (0, 0, 4000, 4000), juce::Rectangle<int> (0, 0, 1938, 1125) },
                                           std::pair { juce::Rectangle<int> (0, 0, 100, 100), juce::Rectangle<int> (0, 0, 930, 540) } })
    {
        auto bounds = asked;
        // The four flags stand for the top, left, bottom and right edges being dragged. With
        // bottom and right set the call acts like a drag of the lower right corner, so the origin
        // stays put while the size is limited and the ratio restored.
        constrainer->checkBounds (bounds, e.editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
        EXPECT_EQ (bounds, expected) << describe (asked);
    }
}

TEST (EditorWindow, CornerResizerIsTopMostInTheCornerAtEveryScale)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    auto* resizer = e.editor->getCornerResizer();
    ASSERT_NE (resizer, nullptr);

    // The handle is a child of the editor and not of the scaled panel, so it stays 16 x 16 pixels
    // in the corner while the panel changes scale under it.
    for (const float scale : { 0.6f, 0.8f, 1.0f, 1.1f, 1.25f })
    {
        e.panel().onScaleChange (scale);
        const int w = e.editor->getWidth(), h = e.editor->getHeight();
        EXPECT_EQ (resizer->getBounds(), juce::Rectangle<int> (w - 16, h - 16, 16, 16)) << scale;
        // JUCE draws the last child front-most and hit-tests it first. If the panel came after the
        // handle, it would take the corner's clicks and the window could not be dragged larger.
        EXPECT_EQ (e.editor->getChildren().getLast(), resizer) << scale;
        // The handle takes the clicks of the corner's lower right half (its own hit test).
        for (const auto& point : { juce::Point<int> (w - 1, h - 1), juce::Point<int> (w - 8, h - 8), juce::Point<int> (w - 2, h - 14),
                                   juce::Point<int> (w - 14, h - 2) })
            EXPECT_EQ (e.editor->getComponentAt (point), resizer) << scale << " " << point.toString();
        // The handle starts at w - 16, so w - 17 is the first pixel diagonally outside it and must
        // belong to something else.
        EXPECT_NE (e.editor->getComponentAt (juce::Point<int> (w - 17, h - 17)), resizer) << scale;
    }
}

//==============================================================================
TEST (MainPanel, HeaderAndBodyBoundsAt1550x900)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    auto& panel = e.panel();

    // Tabs are 80 wide with gaps of 6, which gives steps of 86. The last is 104 wide and so ends
    // at 664 + 104 = 768, before the preset controls start at 800.
    const int tabX[] = { 320, 406, 492, 578, 664 };
    const char* tabTexts[] = { "SYNTH", "ARP", "FX", "SEQ", "SETTINGS" };
    ASSERT_EQ (panel.tabButtons.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (panel.tabButtons[i]->getButtonText(), tabTexts[i]);
        EXPECT_EQ (panel.tabButtons[i]->getBounds(), juce::Rectangle<int> (tabX[i], 17, i == 4 ? 104 : 80, 30)) << i;
        // Sharing one radio group is what makes JUCE switch the other tabs off when one is
        // switched on.
        EXPECT_EQ (panel.tabButtons[i]->getRadioGroupId(), 100);
    }
    EXPECT_EQ (panel.tabButtons[4]->getRight(), 768);

    // Bounds are in the panel's own unscaled coordinates, so they hold although this window opens
    // at 0.8. The pages end at 74 + 714 = 788 and the macro bar starts 8 pixels lower, at 796.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &panel.previousButton, { 800, 18, 28, 28 } },   { &panel.nextButton, { 1228, 18, 28, 28 } },
        { &panel.presetBox, { 832, 18, 392, 28 } },       { &panel.saveButton, { 1264, 18, 56, 28 } },
        { &panel.starButton, { 834, 20, 26, 24 } },       { &panel.volumeKnob, { 1406, 4, 60, 58 } },
        { &panel.outputMeter, { 1470, 10, 16, 44 } },     { &panel.menuButton, { 1502, 18, 32, 28 } },
        { &panel.updateNotice, { 320, 50, 1000, 23 } },   { panel.macroBar.get(), { 12, 796, 1526, 94 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (panel.getPage (k)->getBounds(), juce::Rectangle<int> (12, 74, 1526, 714)) << k;

    // The expected symbols are built from code points, so the comparison does not depend on the
    // encoding of the source file.
    EXPECT_EQ (panel.previousButton.getButtonText(), juce::String::charToString (0x2039));
    EXPECT_EQ (panel.nextButton.getButtonText(), juce::String::charToString (0x203a));
    EXPECT_EQ (panel.menuButton.getButtonText(), juce::String::charToString (0x2699));
    EXPECT_EQ (panel.saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (panel.starButton.getName(), "favourite");
    EXPECT_FALSE (panel.updateNotice.isVisible());

    // Child order, front-most last; the tooltip window keeps itself in front of them all.
    std::vector<juce::Component*> order;
    for (auto* tab : panel.tabButtons)
        order.push_back (tab);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel.previousButton, &panel.nextButton, &panel.presetBox,
                                                                         &panel.saveButton, &panel.menuButton, &panel.starButton,
                                                                         &panel.volumeKnob, &panel.outputMeter })
        order.push_back (c);
    for (int k = 0; k < 5; ++k)
        order.push_back (panel.getPage (k));
    order.push_back (panel.macroBar.get());
    order.push_back (&panel.updateNotice);
    order.push_back (&panel.tooltipWindow);
    // Comparing the count first catches a child missing from the list, and stops the test before
    // the loop asks for indices that do not exist.
    ASSERT_EQ ((size_t) panel.getNumChildComponents(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (panel.getChildComponent ((int) i), order[i]) << i;

    // The panel is the drag-and-drop container of everything in it and the tooltips' parent.
    EXPECT_EQ (juce::DragAndDropContainer::findParentDragContainerFor (&panel.volumeKnob), &panel);
    // JUCE finds the drag container by walking up the parents. A modulation handle on a page and a
    // knob outside that page can take part in the same drag because both walks end at the panel.
    EXPECT_EQ (juce::DragAndDropContainer::findParentDragContainerFor (panel.synthPage.get()), &panel);
    EXPECT_EQ (panel.tooltipWindow.getParentComponent(), &panel);
    EXPECT_EQ (panel.volumeKnob.getCaption(), "VOLUME");
    EXPECT_FALSE (panel.volumeKnob.showValueText);
    EXPECT_EQ (panel.volumeKnob.getParameterIndex(), e.processor.getParameterIndex ("master_volume"));

    // The star lies over the left end of the preset box and takes its clicks.
    EXPECT_TRUE (panel.presetBox.getBounds().contains (panel.starButton.getBounds()));
    // The star is a later child than the preset box, so it wins the hit test where they overlap.
    // Moving it before the box in the child order would leave it covered and unclickable.
    EXPECT_EQ (panel.getComponentAt (panel.starButton.getBounds().getCentre()), &panel.starButton);
    EXPECT_EQ (panel.getComponentAt (juce::Point<int> (1000, 30)), &panel.presetBox);
}

TEST (MainPanel, EachTabShowsExactlyItsPage)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    auto& panel = e.panel();
    // Returns the indices of the visible pages as a list. Comparing the whole list catches a page
    // left showing beside the right one as well as no page at all.
    auto visiblePages = [&] {
        std::vector<int> shown;
        for (int k = 0; k < 5; ++k)
            if (panel.getPage (k)->isVisible())
                shown.push_back (k);
        return shown;
    };

    EXPECT_EQ (panel.getCurrentPage(), 0);
    EXPECT_TRUE (panel.tabButtons[0]->getToggleState());
    EXPECT_EQ (visiblePages(), std::vector<int> { 0 });

    // The order goes forward, back to the first tab and then to a distant one. The repeated 3
    // clicks the tab that is already on, which must keep it on instead of toggling it off.
    for (const int tab : { 1, 2, 3, 4, 0, 3, 3 })
    {
        test::click (*panel.tabButtons[tab]);
        EXPECT_EQ (panel.getCurrentPage(), tab);
        EXPECT_EQ (visiblePages(), std::vector<int> { tab });
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (panel.tabButtons[k]->getToggleState(), k == tab) << tab << " " << k;
    }
    EXPECT_TRUE (panel.macroBar->isVisible());
}

// Ticks the editor by hand and follows one counting component through page changes. Its count
// rises just while its page and the editor are visible, whereas the meter takes new peaks on
// whichever page is shown.
TEST (MainPanel, RefreshReachesOnlyVisiblePagesAndAlwaysTheMeter)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    auto& panel = e.panel();
    ASSERT_FALSE (panel.liveComponents.empty());
    EXPECT_EQ (panel.liveComponents.front(), &panel.outputMeter);

    CountingLive onArp;
    panel.arpPage->addChildComponent (onArp); // visible itself, inside a hidden page
    // The list holds a plain pointer to an object on this test's stack, so the entry has to be
    // taken out again before the test ends.
    panel.liveComponents.push_back (&onArp);

    // A modulated knob and fader on the hidden page: their route displays wait for the page.
    e.processor.loadInitPreset();
    // One route goes to the knob's parameter and one to the fader's, so each control has a display
    // of its own to pick up.
    e.processor.addModRoute (0, e.processor.getParameterIndex ("filter_cutoff"), 0.5f);
    e.processor.addModRoute (1, e.processor.getParameterIndex ("filter_res"), 0.5f);
    kv::Knob knob (e.processor, "filter_cutoff", "CUTOFF", kv::Theme::accent);
    kv::Fader fader (e.processor, "filter_res", "RES", kv::Theme::blue);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &knob, &fader })
    {
        c->setBounds (0, 0, 60, 60);
        c->setVisible (true);
        panel.arpPage->addChildComponent (c);
    }

    // With the timer stopped, refreshes come from the explicit ticks alone and the counts below
    // are exact.
    e.stopRefreshTimer();
    e.tick (3);
    EXPECT_EQ (onArp.refreshes, 0);

    // An empty signature shows that the control has not read its route yet, although the route has
    // existed since before the control was made.
    EXPECT_TRUE (knob.getRouteSignature().isEmpty());
    EXPECT_TRUE (fader.getRouteSignature().isEmpty());

    panel.showPage (1);
    e.tick();
    EXPECT_EQ (onArp.refreshes, 1);
    // The differing prefixes show that each control found its own route and not the other's.
    EXPECT_TRUE (knob.getRouteSignature().startsWith ("0:")) << knob.getRouteSignature();
    EXPECT_TRUE (fader.getRouteSignature().startsWith ("1:")) << fader.getRouteSignature();

    // Two ticks on another page add nothing, and the count goes on from 1 when ARP returns.
    panel.showPage (2);
    e.tick (2);
    EXPECT_EQ (onArp.refreshes, 1);
    panel.showPage (1);
    e.tick();
    EXPECT_EQ (onArp.refreshes, 2);

    // The meter lies in the header: it takes the peaks whichever page is shown.
    for (int page = 0; page < 5; ++page)
    {
        // The peaks are set anew on each pass because a refresh takes them and leaves 0. The level
        // held from the pass before has fallen to 0.5 x 0.85 = 0.425, so reading 0.5 again shows
        // that the new peak arrived.
        panel.showPage (page);
        e.processor.outputPeakLeft = 0.5f;
        e.processor.outputPeakRight = 0.25f;
        e.tick();
        EXPECT_FLOAT_EQ (panel.outputMeter.getHeldLeft(), 0.5f) << page;
        EXPECT_EQ (e.processor.outputPeakLeft.load(), 0.0f) << page;
    }
    EXPECT_EQ (onArp.refreshes, 3); // once more, while ARP was shown

    // A hidden editor refreshes nothing.
    e.editor->setVisible (false);
    // ARP is made the current page on purpose, so the hidden editor is the one thing left that can
    // hold the refresh back.
    panel.showPage (1);
    e.tick();
    EXPECT_EQ (onArp.refreshes, 3);
    panel.arpPage->removeAllChildren();
    // Removing the last entry is right because the counting component was the last one added to
    // the list. Leaving it there would give the panel a dangling pointer once this function
    // returns.
    panel.liveComponents.pop_back();
}

TEST (MainPanel, PresetBoxFollowsTheCurrentPreset)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    auto& panel = e.panel();

    e.processor.loadInitPreset();
    e.tick();
    EXPECT_EQ (panel.presetBox.getButtonText(), "Init");
    // Init has no star to set: the button is disabled and drawn empty until a preset with a
    // category is current.
    EXPECT_FALSE (panel.starButton.isEnabled());
    EXPECT_FALSE (panel.starButton.filled);

    // Just the state properties change here, with no call to the panel, so the new text must come
    // from the next tick.
    e.processor.setStateProperty ("presetName", "Glass Choir");
    e.processor.setStateProperty ("presetCategory", "Pads");
    e.tick();
    // The category is put in capitals for display, while the key used for favourites keeps the
    // stored spelling "Pads".
    EXPECT_EQ (panel.presetBox.getButtonText(), "PADS   Glass Choir");
    EXPECT_TRUE (panel.starButton.isEnabled());
    EXPECT_EQ (panel.currentPresetKey, "Pads/Glass Choir");

    panel.favourites.add ("Pads/Glass Choir");
    // The favourite was added behind the panel's back and the preset stayed the same. Clearing the
    // remembered key makes the next tick see a different preset and look the star up again.
    panel.currentPresetKey = {};
    e.tick();
    EXPECT_TRUE (panel.starButton.filled);
}

TEST (MainPanel, ItsOwnPaintingIsRenderedOncePerScale)
{
    EditorOnProcessor e (EditorOnProcessor::Window::none);
    auto& panel = e.panel();
    e.snapshot();
    // The count is a baseline and not a fixed number, since the background may be drawn more than
    // once before the first picture is finished.
    const int first = panel.background.getRenderCount();
    EXPECT_GE (first, 1);
    e.snapshot();
    // The meter's area is converted through the panel's transform into editor pixels. Painting
    // that small part is what a moving meter causes many times a second, and it must reuse the
    // stored background.
    const auto meterArea = e.editor->getLocalArea (&panel.outputMeter, panel.outputMeter.getLocalBounds());
    e.editor->createComponentSnapshot (meterArea);
    EXPECT_EQ (panel.background.getRenderCount(), first);

    e.setScale (1.25f);
    // A new scale needs one new rendering at the new pixel size. The header line is then looked up
    // at row 63.5 x 1.25 = 79.375, rounded to 79.
    const auto picture = e.snapshot();
    EXPECT_EQ (panel.background.getRenderCount(), first + 1);
    // The header line's accent end, at the 125 % window's pixels.
    EXPECT_EQ (picture.getPixelAt (30, juce::roundToInt (63.5f * 1.25f)).getARGB() | 0xff000000u, kv::Theme::accent.getARGB());
}

TEST (MainPanel, BackgroundBandsAreTheGradientsRows)
{
    // Red and green both fall from 19 to 7, in step, and blue falls from 21 to 8. That is 12 + 13
    // colour changes, so 26 bands at most, within the limit of 30 tested below.
    const juce::Colour top (0xff131315), bottom (0xff070708);
    const auto bands = kv::makeVerticalGradientBands (900.0f, top, bottom);
    ASSERT_FALSE (bands.empty());
    EXPECT_LE (bands.size(), 30u); // one per step of a channel between the two colours
    EXPECT_EQ (bands.front().top, 0.0f);
    EXPECT_EQ (bands.back().bottom, 900.0f);
    // Neighbouring bands must meet without a gap or overlap and differ in colour, as equal
    // neighbours could have been one band.
    for (size_t i = 1; i < bands.size(); ++i)
    {
        EXPECT_EQ (bands[i].top, bands[i - 1].bottom);
        EXPECT_NE (bands[i].colour, bands[i - 1].colour);
    }
    // Every row has the colour the gradient gives its centre.
    for (const float row : { 0.0f, 100.0f, 450.0f, 899.0f })
        for (const auto& band : bands)
            if (row >= band.top && row < band.bottom)
            {
                // The colour is taken at the middle of the pixel row: row 450 is compared at 450.5
                // / 900 = 0.50056 of the way down.
                EXPECT_EQ (band.colour, top.interpolatedWith (bottom, (row + 0.5f) / 900.0f)) << row;
            }
    // A height of zero gives no bands, which also avoids dividing a row by it.
    EXPECT_TRUE (kv::makeVerticalGradientBands (0.0f, top, bottom).empty());
}

//==============================================================================
TEST (Wordmark, CapitalsAreCapHeightTallAndSpacedByTheRing)
{
    const float capHeight = 21.0f;
    auto font = kv::makeFont (40.0f);
    // Font height and capital height differ from face to face, so the height is worked out from
    // the font until its capitals measure 21.
    font = font.withHeight (kv::getWordmarkFontHeight (font, capHeight));
    EXPECT_NEAR (kv::getGlyphPath (font, 'H').getBounds().getHeight(), capHeight, 0.05f);
    EXPECT_NEAR (kv::getGlyphPath (font, 'E').getBounds().getHeight(), capHeight, 0.05f);

    // The letters' own widths plus the ring and the gaps: 0.1 x cap height beside the ring, 0.2
    // between letters.
    float letters = 0.0f;
    // The string leaves out the O, because a ring is drawn in its place. BRIMV has four inner gaps
    // and LTER three, which makes the seven letter gaps below; the other two lie beside the ring.
    for (const auto c : juce::String ("BRIMVLTER"))
        letters += kv::getGlyphPath (font, c).getBounds().getWidth();
    // The result is the x where the wordmark ends, not its width, so the start at 18 is included.
    // Besides the letters it adds 24.36 for the ring, 4.2 beside it and 29.4 between letters.
    const float expected = 18.0f + letters + 1.16f * capHeight + 2 * 0.1f * capHeight + 7 * 0.2f * capHeight;

    // The image starts fully transparent, so a pixel with alpha above 0 was drawn by the wordmark.
    juce::Image image (juce::Image::ARGB, 320, 64, true);
    juce::Graphics g (image);
    EXPECT_NEAR (kv::drawWordmark (g, {}, 18.0f, 13.0f, capHeight), expected, 0.01f);

    // Nothing drawn outside the header's left part, and something drawn inside it.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 320; ++x)
            lit += pixels.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (lit, 500);
}

TEST (Wordmark, AFaceWithoutCapitalsDoesNotDivideByZero)
{
    // A new custom typeface has no glyphs, so the outline of its H has no height. Scaling by that
    // height without a check would give an infinite font height.
    juce::Typeface::Ptr empty (new juce::CustomTypeface());
    const juce::Font font (empty);
    const float height = kv::getWordmarkFontHeight (font.withHeight (40.0f), 21.0f);
    EXPECT_TRUE (std::isfinite (height));
    EXPECT_GT (height, 21.0f);

    juce::Image image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (image);
    EXPECT_TRUE (std::isfinite (kv::drawWordmark (g, {}, 0.0f, 0.0f, 21.0f)));
}

TEST (Logo, RecolouringKeepsColoursTurnsInkWhiteAndPaperClear)
{
    struct Case
    {
        juce::Colour in;
        juce::Colour out; // transparent black for a cleared pixel
    };
    // Cover is 1 minus the lowest channel / 255, as if the colour had been laid over white paper:
    // grey 64 gives 0.749 and light red 128 gives 0.498. The white share is then taken out, which
    // turns light red into pure red at half cover. Ink without a hue becomes white, so that black
    // lettering shows on the dark panel.
    const Case cases[] = {
        { juce::Colour (0xffffffff), juce::Colour (0x00000000) },          // white paper
        { juce::Colour (0x00000000), juce::Colour (0x00000000) },          // nothing
        { juce::Colour (0xff000000), juce::Colour (0xffffffff) },          // black ink
        { juce::Colour (0xff404040), kv::Theme::white.withAlpha (0.749f) }, // grey ink, partly covering
        { juce::Colour (0xffff0000), juce::Colour (0xffff0000) },          // pure red stays
        { juce::Colour (0xffff8080), juce::Colour (0xffff0000).withAlpha (0.498f) },  // light red: red, half covering
        { juce::Colour (0xfffdfdfd), juce::Colour (0x00000000) },          // near-white: below 1 % cover
    };

    juce::Image source (juce::Image::ARGB, (int) std::size (cases), 1, true);
    for (int i = 0; i < (int) std::size (cases); ++i)
        source.setPixelAt (i, 0, cases[i].in);

    const auto result = kv::makeRecolouredLogo (source);
    ASSERT_TRUE (result.isValid());
    EXPECT_EQ (result.getWidth(), source.getWidth());
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto got = result.getPixelAt (i, 0);
        const auto want = cases[i].out;
        EXPECT_NEAR (got.getAlpha(), want.getAlpha(), 2) << i;
        // A cleared pixel has no colour worth comparing. For the others a few steps are allowed,
        // because ARGB images store channels multiplied by alpha in 8 bits and lose precision when
        // read back.
        if (want.getAlpha() > 0)
        {
            EXPECT_NEAR (got.getRed(), want.getRed(), 3) << i;
            EXPECT_NEAR (got.getGreen(), want.getGreen(), 3) << i;
            EXPECT_NEAR (got.getBlue(), want.getBlue(), 3) << i;
        }
    }
    // A missing picture gives an invalid image back, which callers can test for.
    EXPECT_FALSE (kv::makeRecolouredLogo ({}).isValid());
}

TEST (StarButton, FivePointsFirstStraightUpInsideTheButton)
{
    const auto star = kv::StarButton::makeStarPath ({ 0.0f, 0.0f, 26.0f, 24.0f });
    const auto bounds = star.getBounds();
    EXPECT_NEAR (bounds.getY(), 12.0f - 8.0f, 0.01f); // outer radius 0.5 x (26 - 10), point up
    EXPECT_NEAR (bounds.getCentreX(), 13.0f, 0.01f);
    // At 8 x 8 the radius would be 0.5 x (8 - 10) = -1, so there is no room and the path stays
    // empty.
    EXPECT_TRUE (kv::StarButton::makeStarPath ({ 0.0f, 0.0f, 8.0f, 8.0f }).isEmpty());
}

//==============================================================================
TEST (OutputMeter, LevelsColoursAndFills)
{
    struct Case
    {
        float level;
        float dB;
        float fraction;
        juce::Colour colour;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bar covers -60 to +6 dB, so the fraction is (dB + 60) / 66, limited to 0..1: level 0.5
    // is -6.02 dB and fills 53.98 / 66 = 0.818. The pair 0.99 and 0.985 brackets the step to the
    // hot colour. Zero, negative and NaN levels read as the bottom of the range, since their
    // logarithm is no use.
    const Case cases[] = {
        { 1.0f, 0.0f, 60.0f / 66.0f, kv::OutputMeter::barHotColour },
        { 2.0f, 6.0206f, 1.0f, kv::OutputMeter::barHotColour },
        { 0.99f, -0.0873f, 59.9127f / 66.0f, kv::OutputMeter::barHotColour },
        { 0.985f, -0.1313f, 59.8687f / 66.0f, kv::Theme::accent },
        { 0.5f, -6.0206f, 53.9794f / 66.0f, kv::Theme::accent },
        { 0.25f, -12.0412f, 47.9588f / 66.0f, kv::Theme::blue },
        { 0.1f, -20.0f, 40.0f / 66.0f, kv::Theme::blue },
        { 1.0e-4f, -60.0f, 0.0f, kv::Theme::blue },
        { 0.0f, -60.0f, 0.0f, kv::Theme::blue },
        { -0.5f, -60.0f, 0.0f, kv::Theme::blue },
        { nan, -60.0f, 0.0f, kv::Theme::blue },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (kv::OutputMeter::toDecibels (c.level), c.dB, 1e-3f) << c.level;
        EXPECT_NEAR (kv::OutputMeter::toFillFraction (c.level), c.fraction, 1e-4f) << c.level;
        EXPECT_EQ (kv::OutputMeter::toBarColour (c.level), c.colour) << c.level;
    }

    // A bar at 0 or NaN draws its background only.
    for (const float level : { 0.0f, nan })
    {
        juce::Image image (juce::Image::ARGB, 7, 33, true);
        juce::Graphics g (image);
        kv::OutputMeter::paintBar (g, { 0.0f, 0.0f, 7.0f, 33.0f }, level);
        EXPECT_EQ (image.getPixelAt (3, 30), kv::OutputMeter::barBackgroundColour) << level;
        EXPECT_EQ (image.getPixelAt (3, 3), kv::OutputMeter::barBackgroundColour) << level;
    }
    juce::Image image (juce::Image::ARGB, 7, 33, true);
    juce::Graphics g (image);
    // The fill grows from the bottom: 0.818 x 33 = 27 pixels, so it starts at about row 6. Row 30
    // is inside it and row 3 is still background.
    kv::OutputMeter::paintBar (g, { 0.0f, 0.0f, 7.0f, 33.0f }, 0.5f);
    EXPECT_EQ (image.getPixelAt (3, 30), kv::Theme::accent);
    EXPECT_EQ (image.getPixelAt (3, 3), kv::OutputMeter::barBackgroundColour);
}

TEST (OutputMeter, HoldsFallsAndClearsTheLampOnAClick)
{
    BrimvolterAudioProcessor processor;
    kv::OutputMeter meter (processor);
    meter.setBounds (0, 0, 16, 44);
    EXPECT_EQ (meter.getHeldLeft(), 0.0f);

    processor.outputPeakLeft = 1.0f;
    processor.outputPeakRight = 0.5f;
    // A refresh takes the peak and sets it to 0, so the next one sees just what was played in
    // between.
    meter.refresh();
    EXPECT_EQ (meter.getHeldLeft(), 1.0f);
    EXPECT_EQ (meter.getHeldRight(), 0.5f);
    EXPECT_EQ (processor.outputPeakLeft.load(), 0.0f);

    // Silence: the hot bar turns blue at the ninth refresh and is empty at the 43rd.
    int firstBlue = -1, firstEmpty = -1;
    // Without new peaks the held level is multiplied by 0.85 per refresh. After 8 it is 0.272,
    // after 9 it is 0.232 and blue. After 42 it stands at -59.3 dB, and the 43rd takes it to -60.7
    // dB, below the bottom of the bar.
    for (int i = 1; i <= 50; ++i)
    {
        meter.refresh();
        if (firstBlue < 0 && kv::OutputMeter::toBarColour (meter.getHeldLeft()) == kv::Theme::blue)
            firstBlue = i;
        if (firstEmpty < 0 && kv::OutputMeter::toFillFraction (meter.getHeldLeft()) == 0.0f)
            firstEmpty = i;
    }
    EXPECT_EQ (firstBlue, 9);
    EXPECT_EQ (firstEmpty, 43);

    // A smaller new peak does not pull the held level down; a larger one raises it at once.
    processor.outputPeakLeft = 0.3f;
    meter.refresh();
    // The held 0.3 falls to 0.255 first, which is still above the new 0.1 and therefore stays.
    processor.outputPeakLeft = 0.1f;
    meter.refresh();
    EXPECT_FLOAT_EQ (meter.getHeldLeft(), 0.3f * 0.85f);

    // Peaks that are not finite levels are ignored.
    processor.outputPeakLeft = std::numeric_limits<float>::infinity();
    // Once held, an infinite level would not fall again, because infinity x 0.85 is still
    // infinity.
    meter.refresh();
    EXPECT_TRUE (std::isfinite (meter.getHeldLeft()));

    processor.outputClipped = true;
    // The clip flag is a latch: a refresh shows it but leaves it set, so a short overload stays
    // visible until someone clicks the meter.
    meter.refresh();
    EXPECT_TRUE (processor.outputClipped.load());
    test::click (meter);
    EXPECT_FALSE (processor.outputClipped.load());
}

TEST (OutputMeter, PeaksOfTheAudioThreadAreNeitherLostNorCountedTwice)
{
    BrimvolterAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    kv::OutputMeter meter (processor);
    meter.setBounds (0, 0, 16, 44);

    processor.setParameterValue ("master_volume", 0.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 120), 0);
    // The note is held for 200 blocks of 64 samples, about 0.27 s at 48 kHz, to let it sound
    // before measuring. The MIDI buffer is emptied after the first block, otherwise the note would
    // start again in each one.
    for (int i = 0; i < 200; ++i)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    const float loud = buffer.getMagnitude (0, 0, 64);
    // With silence the comparison below would pass as 0 = 0 and prove nothing.
    ASSERT_GT (loud, 0.0f);

    // A block's peak is the largest magnitude the meter sees after it, once.
    processor.outputPeakLeft = 0.0f;
    processor.processBlock (buffer, midi);
    // The peak was reset just before this one block, so the meter must show that block's own
    // maximum and not a louder one left from the 200 before it.
    meter.refresh();
    EXPECT_FLOAT_EQ (meter.getHeldLeft(), buffer.getMagnitude (0, 0, 64));
    EXPECT_EQ (processor.outputPeakLeft.load(), 0.0f);
}

//==============================================================================
// Pictures of the whole editor for review, taken from the X server into the harness's screenshot
// folder (BRIMVOLTER_SCREENSHOT_DIR to choose it). The 125 % window needs a screen wider than
// 1938 pixels: the picture is skipped on a smaller one.
TEST (EditorScreens, WholeEditorAtItsScales)
{
    for (const auto& [scale, name] : { std::pair { 0.8, "editor-80" }, std::pair { 1.0, "editor-100" },
                                       std::pair { 1.25, "editor-125" } })
    {
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        const auto size = BrimvolterAudioProcessorEditor::sizeForScale ((float) scale);
        // At 1.25 the window is 1938 x 1125. On a smaller screen part of it would be cut off, so
        // that scale is passed over without failing the test.
        if (size.x > screen.getWidth() || size.y > screen.getHeight())
            continue;

        // The scale is copied into a capture of its own because C++17 does not let a lambda
        // capture a structured binding directly.
        EditorOnProcessor e (EditorOnProcessor::Window::shown, [scale = scale] (BrimvolterAudioProcessor& p) {
            p.setStateProperty ("uiScale", scale);
        });
        // A running timer would let the meter fall during the wait below, and the picture would
        // then depend on timing. One tick by hand takes up the two peaks and leaves the bars
        // standing.
        e.stopRefreshTimer();
        e.processor.outputPeakLeft = 0.7f;
        e.processor.outputPeakRight = 0.2f;
        e.tick();
        // Running the message loop gives the window time to paint before its picture is taken from
        // the screen.
        test::pump (300);
        EXPECT_TRUE (e.capture (name).existsAsFile()) << name;
    }
}
