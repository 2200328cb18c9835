// The pictures the editor keeps between repaints: cached images land on the pixels direct painting
// would have drawn at fractional scales, are painted again when the scale changes, controls are
// copied until they repaint themselves, opaque faces hide what lies under them, and a knob's or
// fader's route refresh repaints only where its rings or bars lie.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "RepaintRecorder.h"
#include "editor/ModSlider.h"
#include "editor/Theme.h"
#include "editor/pages/CachedBackground.h"
#include "engine/processor/PluginProcessor.h"

#include <cstdlib>

namespace
{
// Something with soft edges, thin lines and text at fractional positions: any shift of a fraction
// of a pixel changes many of its pixels.
void paintSample (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colours::orange);
    g.fillRoundedRectangle (1.3f, 1.7f, (float) w - 3.1f, (float) h - 3.9f, 5.0f);
    g.setColour (juce::Colours::white);
    g.drawEllipse (4.6f, 3.2f, 11.0f, 11.0f, 0.8f);
    g.drawText ("Ag", juce::Rectangle<int> (0, 0, w, h), juce::Justification::centredRight, false);
}

struct Sample : juce::Component
{
    bool cached = false;
    kv::CachedBackground picture;
    void paint (juce::Graphics& g) override
    {
        if (cached)
            picture.draw (g, *this, 0, [this] (juce::Graphics& cg) { paintSample (cg, getWidth(), getHeight()); });
        else
            paintSample (g, getWidth(), getHeight());
    }
};

// A scaled panel like the editor's main panel, holding the sample at an odd position.
struct ScaledTree
{
    juce::Component root, panel;
    Sample sample;

    explicit ScaledTree (float scale)
    {
        root.setBounds (0, 0, 240, 160);
        root.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 180, 120);
        panel.setTransform (juce::AffineTransform::scale (scale));
        panel.addAndMakeVisible (sample);
        sample.setBounds (37, 11, 63, 29);
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, root.getWidth(), root.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        root.paintEntireComponent (g, false);
        return image;
    }
};

// How many pixels of two images of one size differ by more than the tolerance in any channel.
int countDifferences (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int worst = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                          std::abs ((int) p.getBlue() - (int) q.getBlue()));
            count += worst > tolerance ? 1 : 0;
        }
    return count;
}
} // namespace

TEST (PaintCaches, CachedPicturesLandWhereDirectPaintingWouldAtEveryScale)
{
    for (const float scale : { 0.8f, 1.0f, 1.25032258f, 1.1f })
    {
        ScaledTree tree (scale);
        const auto direct = tree.render();
        tree.sample.cached = true;
        const auto cached = tree.render();
        // Only the rounding of blending in two steps instead of one, and a few edge pixels that
        // the renderer's fixed-point edges put differently at another offset; a shift of half
        // a pixel would change hundreds.
        EXPECT_LE (countDifferences (direct, cached, 8), 6) << "scale " << scale;
        EXPECT_EQ (tree.sample.picture.getRenderCount(), 1);
    }
}

TEST (PaintCaches, APictureIsPaintedAgainOnlyWhenTheScaleOrItsPlaceWithinAPixelChanges)
{
    ScaledTree tree (1.25f);
    tree.sample.cached = true;
    tree.render();
    tree.render();
    EXPECT_EQ (tree.sample.picture.getRenderCount(), 1);

    tree.panel.setTransform (juce::AffineTransform::scale (0.8f));
    tree.render();
    EXPECT_EQ (tree.sample.picture.getRenderCount(), 2);

    // A whole pixel further at 100 %: the same pixels, copied one pixel on.
    tree.panel.setTransform ({});
    tree.render();
    EXPECT_EQ (tree.sample.picture.getRenderCount(), 3);
    tree.sample.setTopLeftPosition (38, 11);
    tree.render();
    EXPECT_EQ (tree.sample.picture.getRenderCount(), 3);

    // At 125 % a pixel of the panel is 1.25 device pixels: a new fraction, a new picture.
    tree.panel.setTransform (juce::AffineTransform::scale (1.25f));
    tree.render();
    const int at125 = tree.sample.picture.getRenderCount();
    tree.sample.setTopLeftPosition (39, 11);
    tree.render();
    EXPECT_EQ (tree.sample.picture.getRenderCount(), at125 + 1);
}

TEST (PaintCaches, ControlsAreCopiedUntilTheyRepaintThemselves)
{
    juce::Component root, panel;
    root.setBounds (0, 0, 240, 100);
    root.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 200, 80);
    panel.setTransform (juce::AffineTransform::scale (1.2f));
    juce::TextButton button ("SYNC");
    panel.addAndMakeVisible (button);
    button.setBounds (13, 7, 57, 21);
    kv::ComponentImageCache::installUnder (panel);
    auto* cache = dynamic_cast<kv::ComponentImageCache*> (button.getCachedComponentImage());
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (panel.getCachedComponentImage(), nullptr); // only the controls get one

    const auto render = [&] {
        juce::Image image (juce::Image::ARGB, root.getWidth(), root.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        root.paintEntireComponent (g, false);
        return image;
    };

    render();
    render();
    EXPECT_EQ (cache->getRenderCount(), 1);
    panel.repaint(); // a repaint around the button leaves its picture as it is
    render();
    EXPECT_EQ (cache->getRenderCount(), 1);

    button.setToggleState (true, juce::dontSendNotification);
    render();
    EXPECT_EQ (cache->getRenderCount(), 2);

    // What is copied is what the button would paint itself.
    const auto withCache = render();
    button.setCachedComponentImage (nullptr);
    const auto direct = render();
    EXPECT_LE (countDifferences (withCache, direct, 8), 6);
}

TEST (PaintCaches, OpaqueFacesOfVisibleDescendantsLessTheirCorners)
{
    struct Card : juce::Component, kv::OpaqueFace
    {
    };
    juce::Component owner, group;
    Card card, hidden, inner;
    owner.setBounds (0, 0, 300, 200);
    owner.addAndMakeVisible (group);
    group.setBounds (10, 20, 280, 170);
    group.addAndMakeVisible (card);
    card.setBounds (5, 5, 100, 60);
    card.addAndMakeVisible (inner); // inside a face: covered already
    inner.setBounds (10, 10, 20, 20);
    group.addChildComponent (hidden);
    hidden.setBounds (150, 5, 100, 60);

    const auto faces = kv::findOpaqueFaces (owner);
    juce::RectangleList<int> expected;
    expected.add ({ 15 + 8, 25 + 2, 100 - 16, 60 - 4 });
    expected.add ({ 15 + 2, 25 + 8, 100 - 4, 60 - 16 });
    EXPECT_EQ (faces.getBounds(), expected.getBounds());
    EXPECT_TRUE (faces.containsRectangle ({ 23, 27, 84, 56 }));
    EXPECT_TRUE (faces.containsRectangle ({ 17, 33, 96, 44 }));
    EXPECT_FALSE (faces.containsPoint ({ 16, 26 })); // a rounded corner
    EXPECT_FALSE (faces.intersectsRectangle (hidden.getBounds() + group.getPosition()));
}

//==============================================================================
namespace
{
struct RoutedControls : ::testing::Test
{
    BrimvolterAudioProcessor processor;

    RoutedControls()
    {
        processor.loadInitPreset();
        processor.modRoutes.clear();
        processor.writeModRoutesToState();
        processor.publishModRoutes();
    }

    int index (const char* id) const { return processor.getParameterIndex (id); }
    void setEffective (const char* id, float value) { processor.effectiveValues[(size_t) index (id)].store (value); }
};
} // namespace

TEST_F (RoutedControls, AKnobsRouteRefreshRepaintsOnlyItsSlider)
{
    kv::Knob knob (processor, "filter_cutoff", "CUTOFF", juce::Colours::orange);
    knob.setBounds (0, 0, 60, 84);
    test::RepaintRecorder window (knob);
    processor.addModRoute (0, index ("filter_cutoff"), 0.5f);
    knob.refreshRoutes();
    window.flush();
    window.clear();

    // The modulated value moves: the rings' area, not the caption or the value rows.
    setEffective ("filter_cutoff", 2345.0f);
    knob.refreshRoutes();
    EXPECT_EQ (window.getPending().getBounds(), knob.slider.getBounds());
    window.flush();
    window.clear();

    // A route that goes takes its ring with it, in the same area.
    processor.removeModRoute (0);
    knob.refreshRoutes();
    EXPECT_EQ (window.getPending().getBounds(), knob.slider.getBounds());
    window.flush();
    window.clear();

    // The value itself changes the read-out under the slider: the whole knob.
    knob.slider.setValue (knob.slider.proportionOfLengthToValue (0.25), juce::sendNotificationSync);
    EXPECT_EQ (window.getPending().getBounds(), knob.getLocalBounds());
}

TEST_F (RoutedControls, AFadersRouteRefreshRepaintsOnlyTheStripUnderItsTrack)
{
    kv::Fader fader (processor, "filter_res", "RES", juce::Colours::cyan);
    fader.setBounds (0, 0, 212, 24);
    test::RepaintRecorder window (fader);
    processor.addModRoute (0, index ("filter_res"), 0.3f);
    fader.refreshRoutes();
    const auto strip = fader.getRouteStrip();
    EXPECT_EQ (window.getPending().getBounds(), strip);
    window.flush();
    window.clear();

    setEffective ("filter_res", 42.0f);
    fader.refreshRoutes();
    EXPECT_EQ (window.getPending().getBounds(), strip);
    // The caption and the value columns are not in it; the bars' whole travel is.
    EXPECT_GE (strip.getX(), 40);
    EXPECT_LE (strip.getRight(), fader.getWidth() - 48);
    EXPECT_LE (strip.getX(), fader.slider.getX() - 3);
    EXPECT_GE (strip.getRight(), fader.slider.getRight() + 3);
    EXPECT_GE (strip.getY(), fader.getHeight() / 2);
    EXPECT_EQ (strip.getBottom(), fader.getHeight());
}

//==============================================================================
// In a real window at 80 %, while LFOs move knobs' rings and faders' bars and every refresh
// repaints only what changed, what is on screen is what a repaint of the whole editor shows: no
// picture is stale and no partial repaint leaves pixels behind.
TEST (PaintCaches, PartialRepaintsLeaveTheScreenAsAFullRepaintWouldShowIt)
{
    test::EditorOnProcessor e (test::EditorOnProcessor::Window::shown, [] (BrimvolterAudioProcessor& p) {
        p.setStateProperty ("uiScale", 0.8);
        for (const char* id : { "osc1_pos", "osc2_pos", "filter_cutoff", "filter_res", "osc1_level", "master_volume" })
            p.addModRoute (0, p.getParameterIndex (id), 0.4f);
        p.setParameterValue ("lfo1_shape", 0.0f); // a sine, 3 Hz: the rings move on every refresh
        p.setParameterValue ("lfo1_sync", 0.0f);
        p.setParameterValue ("lfo1_hz", 3.0f);
        p.setParameterValue ("lfo1_smooth", 0.0f);
    });
    e.stopRefreshTimer();
    // No tooltip comes or goes between the pictures.
    e.panel().tooltipWindow.setMillisecondsBeforeTipAppears (1000000);
    test::realMove ({ e.editor->getWidth() + 40, e.editor->getHeight() + 40 });
    for (int i = 0; i < 8; ++i)
    {
        e.render (3);
        e.tick();
        test::pump (40);
    }
    // The harness's screenshots repaint every window first: these take the screen as it is.
    const auto area = test::boundsOnScreen (*e.editor);
    const auto grab = [&area] {
        test::pump (150);
        juce::TemporaryFile file (".png");
        juce::ChildProcess import;
        const bool started = import.start (juce::StringArray { "import", "-window", "root", "-crop",
                                                               juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                                                   + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                                               "+repage", "png:" + file.getFile().getFullPathName() });
        EXPECT_TRUE (started && import.waitForProcessToFinish (20000));
        return test::loadImage (file.getFile());
    };
    const auto partial = grab();
    e.render (3);
    e.tick();
    const auto moved = grab();

    e.editor->repaint();
    const auto full = grab();

    ASSERT_TRUE (partial.isValid() && moved.isValid() && full.isValid());
    ASSERT_EQ (moved.getBounds(), full.getBounds());
    EXPECT_GT (countDifferences (partial, moved, 8), 100); // the rings did move
    EXPECT_LE (countDifferences (moved, full, 8), 20);
}
