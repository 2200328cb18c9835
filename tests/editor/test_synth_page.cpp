// The SYNTH page: its layout at the real size and at odd sizes, the oscillator modes, the
// segmented control, the signatures the displays repaint by, the pictures' arithmetic, the TARGETS
// buttons, repaint counting, automation from another thread, and screenshots of the whole page.
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "RepaintRecorder.h"
#include "../AllocationCounter.h"

#include "editor/LookAndFeel.h"
#include "editor/Theme.h"
#include "editor/pages/ParameterSignature.h"
#include "editor/pages/Segments.h"
#include "editor/pages/SynthGraphs.h"
#include "editor/pages/SynthLayout.h"
#include "editor/pages/SynthPage.h"
#include "engine/modulation/Lfo.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/oscillator/Wavetable.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;

// A processor on the Init preset without routes.
struct SynthPageTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;
    std::vector<kv::Live*> lives;

    SynthPageTest()
    {
        processor.loadInitPreset();
        processor.modRoutes.clear();
        processor.writeModRoutesToState();
        processor.publishModRoutes();
    }

    int index (const juce::String& id) const
    {
        const int i = processor.getParameterIndex (id);
        EXPECT_GE (i, 0) << id;
        return i;
    }
    float value (const juce::String& id) const { return processor.getHostValuePointer (id)->load(); }
    void set (const juce::String& id, float v) { processor.setParameterValue (id, v); }
    void refreshAll()
    {
        for (auto* live : lives)
            live->refresh();
    }
};

// The page on the panel's background, as the main panel shows it.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff131315), (float) getWidth() / 2, 0.0f,
                                                 juce::Colour (0xff070708), (float) getWidth() / 2, (float) getHeight(), false));
        g.fillAll();
    }
};

template <typename Display>
struct Counting : Display
{
    using Display::Display;
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        Display::paint (g);
    }
};
} // namespace

//==============================================================================
TEST (SynthLayout, PageAtItsRealSizeAndWhenNarrow)
{
    const auto l = kv::layoutSynthPage (1526, 714);
    EXPECT_EQ (l.lfos[0], Rect (0, 0, 300, 172));
    EXPECT_EQ (l.lfos[1], Rect (0, 180, 300, 172));
    EXPECT_EQ (l.lfos[3], Rect (0, 540, 300, 172));
    EXPECT_EQ (l.oscillators[0], Rect (308, 0, 390, 353));
    EXPECT_EQ (l.oscillators[1], Rect (706, 0, 390, 353));
    EXPECT_EQ (l.oscillators[2], Rect (308, 361, 390, 353));
    EXPECT_EQ (l.oscillators[3], Rect (706, 361, 390, 353));
    EXPECT_EQ (l.filter, Rect (1104, 0, 422, 362));
    EXPECT_EQ (l.amp, Rect (1104, 370, 422, 110));
    EXPECT_EQ (l.modulation, Rect (1104, 488, 422, 226));

    // Narrower than the LFO column: it takes everything, the rest gets nothing.
    const auto n = kv::layoutSynthPage (250, 400);
    EXPECT_EQ (n.lfos[2], Rect (0, 2 * (94 + 8), 250, 94));
    for (const auto& r : n.oscillators)
        EXPECT_EQ (r.getWidth(), 0);
    EXPECT_EQ (n.filter.getWidth(), 0);
    EXPECT_EQ (n.modulation.getWidth(), 0);

    // Nothing is ever negative, down to an empty page.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (-5, 10), juce::Point<int> (310, 12) })
    {
        const auto e = kv::layoutSynthPage (size.x, size.y);
        for (const auto& r : e.lfos)
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
        for (const auto& r : e.oscillators)
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
        EXPECT_TRUE (e.modulation.getWidth() >= 0 && e.modulation.getHeight() >= 0);
    }
}

TEST (SynthLayout, PanelsAtTheirSizesOnThePage)
{
    const auto o = kv::layoutOscillatorPanel (390, 353);
    EXPECT_EQ (o.power, Rect (10, 8, 22, 22));
    EXPECT_EQ (o.toFilter, Rect (302, 8, 78, 22));
    EXPECT_EQ (o.table, Rect (192, 8, 104, 22));
    // The row is narrower than its parts: the segments, laid last, get what is left after the caption.
    EXPECT_EQ (o.mode, Rect (96, 8, 90, 22));
    EXPECT_EQ (o.display, Rect (10, 36, 370, 134));
    EXPECT_EQ (o.position, Rect (10, 172, 370, 22));
    EXPECT_EQ (o.pitchAndLevel[0], Rect (10, 196, 61, 66));
    EXPECT_EQ (o.pitchAndLevel[4], Rect (254, 196, 61, 66));
    EXPECT_EQ (o.warpMode, Rect (10, 274, 116, 46));
    EXPECT_EQ (o.warp[0], Rect (132, 268, 61, 66));
    EXPECT_EQ (o.warp[3], Rect (315, 268, 61, 66));
    EXPECT_EQ (o.grain[0], Rect (10, 268, 61, 66));
    EXPECT_EQ (o.grain[3], Rect (193, 268, 61, 66));

    const auto f = kv::layoutFilterPanel (422, 362);
    EXPECT_EQ (f.power, Rect (10, 8, 22, 22));
    EXPECT_EQ (f.character, Rect (320, 8, 92, 22));
    EXPECT_EQ (f.type, Rect (196, 8, 118, 22));
    EXPECT_EQ (f.oscillatorPills[0], Rect (40, 34, 30, 20));
    EXPECT_EQ (f.oscillatorPills[3], Rect (142, 34, 30, 20));
    EXPECT_EQ (f.graph, Rect (10, 58, 402, 72));
    EXPECT_EQ (f.cutoff, Rect (10, 134, 92, 92));
    EXPECT_EQ (f.knobs[0], Rect (102, 147, 62, 66));
    EXPECT_EQ (f.knobs[4], Rect (350, 147, 62, 66));
    EXPECT_EQ (f.fat, Rect (24, 226, 64, 20));
    EXPECT_EQ (f.drive, Rect (94, 226, 64, 20));
    EXPECT_EQ (f.envelopeHeader, Rect (10, 252, 402, 16));
    EXPECT_EQ (f.envelopeGraph, Rect (10, 270, 164, 72));
    EXPECT_EQ (f.envelopeKnobs[0], Rect (180, 270, 58, 66));
    EXPECT_EQ (f.envelopeKnobs[3], Rect (354, 270, 58, 66));

    const auto a = kv::layoutAmpPanel (422, 110);
    EXPECT_EQ (a.graph, Rect (10, 32, 164, 66));
    EXPECT_EQ (a.knobs[0], Rect (180, 32, 46, 66));
    EXPECT_EQ (a.knobs[4], Rect (364, 32, 46, 66));

    const auto m = kv::layoutModPanel (422, 226);
    EXPECT_EQ (m.envelopeHeader, Rect (10, 34, 130, 20));
    EXPECT_EQ (m.targets, Rect (312, 34, 100, 20));
    EXPECT_EQ (m.dragHandle, Rect (236, 34, 70, 20));
    EXPECT_EQ (m.graph, Rect (10, 56, 164, 66));
    EXPECT_EQ (m.knobs[0], Rect (180, 56, 58, 66));
    EXPECT_EQ (m.knobs[3], Rect (354, 56, 58, 66));
    EXPECT_EQ (m.playingHeader, Rect (10, 134, 402, 16));
    EXPECT_EQ (m.playing[0], Rect (10, 156, 96, 24));
    EXPECT_EQ (m.playing[3], Rect (316, 156, 96, 24));
    EXPECT_EQ (m.playing[4], Rect (10, 186, 96, 24));
    EXPECT_EQ (m.playing[6], Rect (214, 186, 96, 24));

    const auto l = kv::layoutLfoPanel (300, 172);
    EXPECT_EQ (l.dragHandle, Rect (60, 8, 74, 22));
    EXPECT_EQ (l.targets, Rect (140, 8, 150, 22));
    EXPECT_EQ (l.shape, Rect (10, 40, 84, 46));
    EXPECT_EQ (l.sync, Rect (98, 52, 42, 34));
    EXPECT_EQ (l.rate, Rect (144, 40, 62, 46));
    EXPECT_EQ (l.speed, Rect (144, 34, 62, 66));
    EXPECT_EQ (l.phase, Rect (202, 34, 52, 66));
    EXPECT_EQ (l.smooth, Rect (248, 34, 52, 66));
    EXPECT_EQ (l.display, Rect (10, 102, 280, 62));

    // Tiny panels cut what is left and never go negative.
    for (int w : { 0, 15, 40 })
    {
        const auto t = kv::layoutOscillatorPanel (w, w);
        for (const auto& r : { t.power, t.mode, t.table, t.toFilter, t.display, t.position, t.warpMode })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << w;
        const auto lf = kv::layoutLfoPanel (w, w);
        EXPECT_TRUE (lf.display.getWidth() >= 0 && lf.display.getHeight() >= 0) << w;
    }
}

TEST_F (SynthPageTest, ThePageBuildsItsPanelsAndLaysThemOut)
{
    kv::SynthPage page (processor, lives);
    page.setSize (1526, 714);

    // Every panel's refreshing parts: filter graph, filter envelope, filter panel, amp graph, mod
    // graph, mod panel, then per LFO its display and panel, per oscillator its display and panel.
    ASSERT_EQ (lives.size(), 6u + 8u + 8u);
    EXPECT_EQ (lives[0], &page.filterPanel.graph);
    EXPECT_EQ (lives[2], &page.filterPanel);
    EXPECT_EQ (lives[6], &page.lfoPanels[0]->display);
    EXPECT_EQ (lives[14], &page.oscillatorPanels[0]->display);
    EXPECT_EQ (lives[15], page.oscillatorPanels[0]);

    EXPECT_EQ (page.lfoPanels[3]->getBounds(), Rect (0, 540, 300, 172));
    EXPECT_EQ (page.oscillatorPanels[3]->getBounds(), Rect (706, 361, 390, 353));
    EXPECT_EQ (page.filterPanel.getBounds(), Rect (1104, 0, 422, 362));
    EXPECT_EQ (page.modPanel.getBounds(), Rect (1104, 488, 422, 226));

    auto& osc = *page.oscillatorPanels[1];
    EXPECT_EQ (osc.getNumChildComponents(), 20);
    EXPECT_EQ (osc.display.getBounds(), Rect (10, 36, 370, 134));
    EXPECT_EQ (osc.spread.getBounds(), Rect (315, 268, 61, 66));
    EXPECT_EQ (page.filterPanel.release.getBounds(), Rect (354, 270, 58, 66));
    EXPECT_EQ (page.ampPanel.velocity.getBounds(), Rect (364, 32, 46, 66));
    EXPECT_EQ (page.modPanel.playingHandles[6]->getBounds(), Rect (214, 186, 96, 24));
    EXPECT_EQ (page.lfoPanels[0]->smooth.getBounds(), Rect (248, 34, 52, 66));
    EXPECT_EQ (page.lfoPanels[0]->display.getBounds(), Rect (10, 102, 280, 62));

    // The handles carry their sources and tooltips.
    EXPECT_EQ (page.modPanel.dragHandle.getSource(), 12);
    EXPECT_EQ (page.modPanel.playingHandles[4]->getText(), "AFTERTOUCH");
    EXPECT_EQ (page.modPanel.playingHandles[4]->getTooltip(), "Drag onto any knob");
    EXPECT_EQ (page.modPanel.playingHandles[0]->getSource(), 13);
    EXPECT_EQ (page.modPanel.playingHandles[6]->getSource(), 21);
    EXPECT_EQ (page.lfoPanels[2]->dragHandle.getSource(), 2);
    EXPECT_EQ (page.lfoPanels[2]->targetsButton.getTooltip(), "What this LFO modulates: set each depth or remove it");
}

TEST_F (SynthPageTest, OscillatorModeChoosesItsControlsFromAnySource)
{
    kv::SynthPage page (processor, lives);
    page.setSize (1526, 714);
    auto& osc = *page.oscillatorPanels[2];

    auto expectMode = [&] (bool grain, const char* when) {
        for (auto* c : std::initializer_list<juce::Component*> { &osc.warpMode, &osc.warpAmount, &osc.unison, &osc.detune, &osc.spread })
            EXPECT_EQ (c->isVisible(), ! grain) << when;
        for (auto* c : std::initializer_list<juce::Component*> { &osc.grainSize, &osc.grainDensity, &osc.grainSpray, &osc.grainRandom })
            EXPECT_EQ (c->isVisible(), grain) << when;
        EXPECT_EQ (osc.mode.getButton (1)->getToggleState(), grain) << when;
        EXPECT_EQ (osc.mode.getButton (0)->getToggleState(), ! grain) << when;
    };

    set ("osc3_mode", 0.0f);
    test::pump (80);
    expectMode (false, "start");

    // A click on GRAIN.
    osc.mode.getButton (1)->triggerClick();
    test::pump (80);
    EXPECT_EQ (value ("osc3_mode"), 1.0f);
    expectMode (true, "click");

    // Automation, a preset and a host restore all reach the parameter only.
    set ("osc3_mode", 0.0f);
    EXPECT_TRUE (test::pumpUntil ([&] { return osc.warpMode.isVisible(); }, 1000));
    expectMode (false, "automation");

    juce::MemoryBlock state;
    set ("osc3_mode", 1.0f);
    processor.getStateInformation (state);
    set ("osc3_mode", 0.0f);
    test::pump (80);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (test::pumpUntil ([&] { return osc.grainSize.isVisible(); }, 1000));
    expectMode (true, "host state");

    // The other oscillators stayed as they were.
    EXPECT_TRUE (page.oscillatorPanels[0]->warpMode.isVisible());
}

TEST_F (SynthPageTest, SegmentsFollowTheirParameterAndNameTheirButtons)
{
    // Fewer labels than choices: the rest show the parameter's own choice names.
    kv::Segments segments (processor, "filter_type", { "LC", "LC2" }, kv::Theme::blue);
    ASSERT_EQ (segments.getNumButtons(), kv::filterTypeChoices.size());
    EXPECT_EQ (segments.getButton (0)->getButtonText(), "LC");
    EXPECT_EQ (segments.getButton (1)->getButtonText(), "LC2");
    EXPECT_EQ (segments.getButton (2)->getButtonText(), kv::filterTypeChoices[2]);
    EXPECT_EQ (segments.getButton (8)->getButtonText(), kv::filterTypeChoices[8]);
    EXPECT_EQ (segments.getButton (2)->findColour (juce::TextButton::buttonOnColourId), kv::Theme::blue);

    int changes = 0;
    segments.onChange = [&] { ++changes; };
    segments.getButton (5)->triggerClick();
    test::pump (50);
    EXPECT_EQ (value ("filter_type"), 5.0f);
    EXPECT_TRUE (segments.getButton (5)->getToggleState());
    EXPECT_FALSE (segments.getButton (2)->getToggleState());
    EXPECT_GE (changes, 1);
    EXPECT_FALSE (segments.getButton (5)->getClickingTogglesState());

    // Layout: equal columns inset by a pixel each side.
    segments.setSize (90, 20);
    EXPECT_EQ (segments.getButton (0)->getBounds(), Rect (1, 0, 8, 20));
    EXPECT_EQ (segments.getButton (8)->getBounds(), Rect (81, 0, 8, 20));
    EXPECT_EQ (kv::Segments::getButtonBounds (110, 22, 2, 1), Rect (56, 0, 53, 22));
    EXPECT_EQ (kv::Segments::getButtonBounds (1, 22, 2, 1), Rect (1, 0, 0, 22));
    EXPECT_EQ (kv::Segments::getButtonBounds (50, 10, 0, 0), Rect (1, 0, 48, 10));
}

TEST_F (SynthPageTest, SegmentsDeletedWithAChangePendingDoNothingLater)
{
    auto segments = std::make_unique<kv::Segments> (processor, "osc1_mode", juce::StringArray { "WT", "GRAIN" }, kv::Theme::accent);
    int changes = 0;
    segments->onChange = [&] { ++changes; };
    std::thread ([&] { processor.valueTreeState.getParameter ("osc1_mode")->setValueNotifyingHost (1.0f); }).join();
    EXPECT_TRUE (segments->isUpdatePending());
    EXPECT_EQ (changes, 0);
    segments.reset();
    test::pump (100);
    EXPECT_EQ (changes, 0);
}

TEST_F (SynthPageTest, ParameterSignaturesListTheValuesWithTrailingCommas)
{
    set ("filter_on", 1.0f);
    set ("filter_res", 0.5f);
    set ("filter_cutoff", 20000.0f);
    EXPECT_EQ (kv::makeParameterSignature (processor, {}), "");
    EXPECT_EQ (kv::makeParameterSignature (processor, { "filter_on", "filter_res" }), "1,0.5,");
    EXPECT_EQ (kv::makeParameterSignature (processor, { "filter_cutoff", "no_such_id", "filter_on" }), "20000,,1,");
    EXPECT_EQ (kv::makeParameterSignature (processor, juce::StringArray { "filter_res", "filter_on" }), "0.5,1,");
}

//==============================================================================
TEST (SynthGraphs, FilterMagnitudeAtAndAroundTheCutoff)
{
    struct Case { int type; double f, fc, r, db; };
    const Case cases[] = {
        { 2, 1000, 1000, 0.0, -6.0206 },   // 12 dB high cut at the cutoff, no resonance: 1 / k with k = 2
        { 0, 1000, 1000, 0.0, -6.0206 },   // 12 dB low cut: the same level
        { 2, 1000, 1000, 1.0, 26.0206 },   // full resonance: k = 0.05
        { 3, 1000, 1000, 0.0, -12.0412 },  // 24 dB types square the magnitude
        { 1, 1000, 1000, 1.0, 30.0 },      // +52 dB drawn at the +30 dB clamp
        { 5, 1000, 1000, 0.3, -40.0 },     // the notch is zero at the cutoff, drawn at -40
        { 2, 20, 1000, 0.0, -0.0035 },     // a high cut passes low frequencies
        { 0, 20, 1000, 0.0, -40.0 },       // a low cut takes them away (clamped at -40)
        { 7, 2000, 1000, 1.0, 29.5424 },   // Comb +: peaks on whole multiples of the cutoff
        { 8, 1500, 1000, 1.0, 29.5424 },   // Comb -: halfway between
        { 7, 1500, 1000, 1.0, -10.3703 },  // Comb + trough: 0.6 / 1.98
        { 6, 1000, 1000, 0.0, 0.0 },       // Peak at the cutoff: 2 / k = 1
        { 4, 1000, 1000, 0.5, 0.0 },       // Band pass: unity at the cutoff
        { 12, 1000, 1000, 0.5, 0.0 },      // a type outside the list reads flat
    };
    for (const auto& c : cases)
        EXPECT_NEAR (kv::filterLevelDb (kv::filterMagnitude (c.type, c.f, c.fc, c.r)), c.db, 1.0e-3)
            << "type " << c.type << " at " << c.f;

    // Nonsense in, finite levels out: a cutoff of 0, non-finite values, no magnitude at all.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int type = 0; type < 9; ++type)
        for (double fc : { 0.0, -10.0, nan })
            EXPECT_TRUE (std::isfinite (kv::filterLevelDb (kv::filterMagnitude (type, 1000, fc, nan)))) << type;
    EXPECT_EQ (kv::filterLevelDb (0.0), -40.0);
    EXPECT_EQ (kv::filterLevelDb (nan), -40.0);

    // Graph coordinates: 20 Hz at x 1, 20 kHz at W + 1; 0 dB in the middle, +-36 dB at the edges.
    EXPECT_NEAR (kv::filterGraphX (20.0, 400.0f), 1.0f, 1e-4f);
    EXPECT_NEAR (kv::filterGraphX (20000.0, 400.0f), 401.0f, 1e-3f);
    EXPECT_NEAR (kv::filterGraphY (0.0, 70.0f), 36.0f, 1e-4f);
    EXPECT_NEAR (kv::filterGraphY (36.0, 70.0f), 1.0f, 1e-4f);
    EXPECT_NEAR (kv::filterCurveFrequency (160, 160), 20000.0, 1e-6);
    EXPECT_NEAR (kv::filterCurveFrequency (80, 160), 20.0 * std::sqrt (1000.0), 1e-6);

    // The curve has 161 points whatever the size, zero included.
    for (int size : { 0, 1, 200 })
    {
        const auto path = kv::FilterGraph::makeCurve (2, 1000.0f, 0.5f, size, size);
        EXPECT_TRUE (std::isfinite (path.getBounds().getWidth()));
    }
}

TEST (SynthGraphs, EnvelopeWidthsAndShape)
{
    struct Case { float ms, width; };
    const Case cases[] = {
        { 0.0f, 0.08f },
        { 1.0f, (float) (std::log10 (1.1) * 0.25 / std::log10 (501.0) + 0.08) },
        { 300.0f, (float) (std::log10 (31.0) * 0.25 / std::log10 (501.0) + 0.08) },
        { 5000.0f, 0.33f },
        { -50.0f, 0.08f },
        { std::numeric_limits<float>::quiet_NaN(), 0.08f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (kv::EnvelopeGraph::timeToWidth (c.ms), c.width, 1e-6f) << c.ms;

    // All times 0: hold 0.76, G 1; the attack ends at 8 + 0.08 W on the top line.
    const auto zero = kv::makeEnvelopeShape (0, 0, 50, 0, 216, 116); // W 200, H 100
    EXPECT_NEAR (zero.attackEnd.x, 8.0f + 0.08f * 200.0f, 1e-4f);
    EXPECT_NEAR (zero.attackEnd.y, 8.0f, 1e-4f);
    EXPECT_NEAR (zero.holdEnd.x, 8.0f + 0.92f * 200.0f, 1e-3f);
    EXPECT_NEAR (zero.end.x, 208.0f, 1e-3f);
    EXPECT_EQ (zero.guideX[0], (int) zero.attackEnd.x);

    // The longest times: hold stays 0.1 and the picture is rescaled to fit.
    const auto longest = kv::makeEnvelopeShape (5000, 5000, 100, 5000, 216, 116);
    const float G = 0.33f * 3 + 0.1f;
    EXPECT_NEAR (longest.attackEnd.x, 8.0f + 200.0f * 0.33f / G, 1e-3f);
    EXPECT_NEAR (longest.end.x, 208.0f, 1e-3f);
    EXPECT_NEAR (longest.holdEnd.x - longest.decayEnd.x, 200.0f * 0.1f / G, 1e-3f);
    // Sustain 100: the decay's control point and the hold line sit at the top.
    EXPECT_NEAR (longest.decayControl.y, 8.0f, 1e-4f);
    EXPECT_NEAR (longest.holdEnd.y, 8.0f, 1e-4f);

    // Sustain 0: the decay ends on the bottom line and the release runs along it.
    const auto none = kv::makeEnvelopeShape (5, 300, 0, 300, 216, 116);
    EXPECT_NEAR (none.decayEnd.y, 108.0f, 1e-4f);
    EXPECT_NEAR (none.releaseControl.y, 108.0f, 1e-4f);
    EXPECT_NEAR (none.end.y, 108.0f, 1e-4f);

    // A graph with no room draws a degenerate but finite shape.
    const auto tiny = kv::makeEnvelopeShape (5, 300, 50, 300, 0, 0);
    EXPECT_TRUE (std::isfinite (tiny.end.x) && std::isfinite (tiny.decayEnd.y));
}

TEST (SynthGraphs, WavetableWarpsPositionsAndLayers)
{
    // At amount 0 every warp leaves the phase alone.
    for (int mode = 0; mode < 7; ++mode)
        for (float h : { 0.0f, 0.2f, 0.5f, 0.9f })
            EXPECT_NEAR (kv::warpDisplayPhase (mode, h, 0.0f), h, 1e-6f) << mode;
    EXPECT_NEAR (kv::warpDisplayPhase (1, 0.25f, 1.0f), 0.5f * std::pow (0.5f, 7.0f), 1e-6f); // Bend
    EXPECT_NEAR (kv::warpDisplayPhase (2, 0.3f, 1.0f), 0.4f, 1e-5f);                           // Sync: 2.4
    EXPECT_NEAR (kv::warpDisplayPhase (3, 0.75f, 1.0f), 0.5f, 1e-6f);                          // Mirror
    EXPECT_NEAR (kv::warpDisplayPhase (4, 0.05f, 1.0f), 0.5f, 1e-5f);                          // Pulse
    EXPECT_NEAR (kv::warpDisplayPhase (4, 0.5f, 1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (kv::warpDisplayPhase (5, 0.25f, 1.0f), 0.5f, 1e-6f);                          // FM
    EXPECT_NEAR (kv::warpDisplayPhase (1, 1.0f, 0.5f), kv::warpDisplayPhase (1, 0.99999f, 0.5f), 1e-7f);

    // Position from the mouse: 14 px insets, clamped; no inner width gives nothing at all.
    EXPECT_EQ (kv::wavetablePositionAt (5.0f, 370).value(), 0.0f);
    EXPECT_EQ (kv::wavetablePositionAt (370.0f, 370).value(), 100.0f);
    EXPECT_NEAR (kv::wavetablePositionAt (185.0f, 370).value(), 50.0f, 1e-4f);
    EXPECT_FALSE (kv::wavetablePositionAt (10.0f, 28).has_value());
    EXPECT_FALSE (kv::wavetablePositionAt (10.0f, 0).has_value());
    EXPECT_FALSE (kv::wavetablePositionAt (std::numeric_limits<float>::quiet_NaN(), 300).has_value());

    EXPECT_EQ (kv::wavetableCurrentLayer (0.0f), 0);
    EXPECT_EQ (kv::wavetableCurrentLayer (1.0f), 21);
    EXPECT_EQ (kv::wavetableCurrentLayer (0.5f), 10); // 10.5 rounds to even
    EXPECT_EQ (kv::wavetableCurrentLayer (3.0f), 21);

    // Layer k shows frame position k / 21; a single-frame table draws the same shape everywhere.
    kv::Wavetable single;
    single.build ("ONE", { kv::sineSpectrum() });
    const auto front = kv::WavetableDisplay::buildFramePath (single, 0, 0, 0.0f, 228, 120);
    const auto back = kv::WavetableDisplay::buildFramePath (single, 21, 0, 0.0f, 228, 120);
    EXPECT_NEAR (front.getBounds().getWidth(), back.getBounds().getWidth(), 1e-3f);
    EXPECT_NEAR (front.getBounds().getHeight(), back.getBounds().getHeight(), 1e-3f);
    EXPECT_NEAR (back.getBounds().getX() - front.getBounds().getX(), 0.3f * 200.0f, 1e-3f);
    EXPECT_NEAR (front.getBounds().getY() - back.getBounds().getY(), 0.48f * 100.0f, 1e-2f);
    EXPECT_TRUE (kv::WavetableDisplay::buildFramePath (single, 5, 3, 0.7f, 0, 0).getBounds().isFinite());
}

TEST (SynthGraphs, RandomLfosAreDrawnAsTheCycleTheyPlay)
{
    // The whole picture of a Random LFO in cycle c is that cycle's value: no jump at the right
    // edge, and the live dot (the engine's value in that cycle) lies on the line.
    for (std::int64_t cycle : { (std::int64_t) 0, (std::int64_t) 7, (std::int64_t) 1023, (std::int64_t) -3 })
    {
        const float expected = kv::lfoRandom (cycle, 1);
        for (double p : { 0.0, 0.3, 0.999, 1.0 })
            EXPECT_EQ (kv::lfoDisplayValue (kv::LfoRandom, p, cycle, 1), expected) << cycle << " " << p;
        EXPECT_EQ (kv::lfoDisplayValue (kv::LfoRandom, 0.5, cycle, 1), kv::lfoShape (kv::LfoRandom, (double) cycle + 0.5, 1));

        const auto path = kv::LfoDisplay::makeCurve (kv::LfoRandom, cycle, 1, 220, 66);
        EXPECT_NEAR (path.getBounds().getHeight(), 0.0f, 1e-3f) << cycle;
        EXPECT_NEAR (path.getBounds().getY(), 50.0f + 8.0f - expected * 50.0f, 1e-3f) << cycle;
    }
    // Smooth Random glides from this cycle's value to the next one's.
    EXPECT_EQ (kv::lfoDisplayValue (kv::LfoSmoothRandom, 0.0, 4, 2), kv::lfoRandom (4, 2));
    EXPECT_NEAR (kv::lfoDisplayValue (kv::LfoSmoothRandom, 1.0, 4, 2), kv::lfoRandom (5, 2), 1e-5f);
    // The saw and the square end the cycle where it ends instead of on the next one's start.
    EXPECT_NEAR (kv::lfoDisplayValue (kv::LfoSawUp, 1.0, 0, 0), 1.0f, 1e-5f);
    EXPECT_EQ (kv::lfoDisplayValue (kv::LfoSquare, 1.0, 0, 0), 0.0f);
    EXPECT_NEAR (kv::lfoDisplayValue (kv::LfoSine, 0.5, 99, 0), 1.0f, 1e-6f);
}

//==============================================================================
TEST_F (SynthPageTest, TargetsButtonsCountTheirSourcesRoutes)
{
    kv::SynthPage page (processor, lives);
    auto& mod = page.modPanel;
    auto& lfo2 = *page.lfoPanels[1];
    EXPECT_EQ (mod.targetsButton.getButtonText(), "NO TARGETS");
    EXPECT_FALSE (mod.targetsButton.getToggleState());
    EXPECT_EQ (lfo2.targetsButton.getButtonText(), "NO TARGETS");

    const int first = processor.addModRoute (12, index ("filter_cutoff"), 0.5f);
    processor.addModRoute (1, index ("osc1_pos"), 0.5f);
    refreshAll();
    EXPECT_EQ (mod.targetsButton.getButtonText(), "1 TARGET");
    EXPECT_TRUE (mod.targetsButton.getToggleState());
    EXPECT_EQ (lfo2.targetsButton.getButtonText(), "1 TARGET");
    EXPECT_TRUE (lfo2.targetsButton.getToggleState());
    EXPECT_EQ (page.lfoPanels[0]->targetsButton.getButtonText(), "NO TARGETS");

    processor.addModRoute (12, index ("osc2_level"), 0.3f);
    processor.addModRoute (1, index ("filter_res"), 0.5f);
    refreshAll();
    EXPECT_EQ (mod.targetsButton.getButtonText(), "2 TARGETS");
    EXPECT_EQ (lfo2.targetsButton.getButtonText(), "2 TARGETS");

    processor.removeModRoute (processor.findModRoute (12, index ("filter_cutoff")));
    processor.removeModRoute (processor.findModRoute (1, index ("filter_res")));
    refreshAll();
    EXPECT_EQ (mod.targetsButton.getButtonText(), "1 TARGET");
    EXPECT_EQ (lfo2.targetsButton.getButtonText(), "1 TARGET");

    processor.modRoutes.clear();
    processor.publishModRoutes();
    refreshAll();
    EXPECT_EQ (mod.targetsButton.getButtonText(), "NO TARGETS");
    EXPECT_FALSE (mod.targetsButton.getToggleState());
    EXPECT_EQ (lfo2.targetsButton.getButtonText(), "NO TARGETS");
    EXPECT_FALSE (lfo2.targetsButton.getToggleState());
    EXPECT_GE (first, 0);
}

TEST_F (SynthPageTest, SyncSwapsTheRateMenuAndTheSpeedKnob)
{
    kv::SynthPage page (processor, lives);
    auto& lfo = *page.lfoPanels[3];
    set ("lfo4_sync", 1.0f);
    test::pump (80);
    EXPECT_TRUE (lfo.rate.isVisible());
    EXPECT_FALSE (lfo.speed.isVisible());

    set ("lfo4_sync", 0.0f); // from elsewhere: the pill follows the parameter
    EXPECT_TRUE (test::pumpUntil ([&] { return lfo.speed.isVisible(); }, 1000));
    EXPECT_FALSE (lfo.rate.isVisible());

    lfo.sync.triggerClick();
    test::pump (80);
    EXPECT_EQ (value ("lfo4_sync"), 1.0f);
    EXPECT_TRUE (lfo.rate.isVisible());
    EXPECT_FALSE (lfo.speed.isVisible());
}

TEST_F (SynthPageTest, OscillatorAndFilterCardsLoseTheirAccentWhenSwitchedOff)
{
    kv::SynthPage page (processor, lives);
    set ("osc2_on", 1.0f);
    set ("filter_on", 1.0f);
    refreshAll();
    EXPECT_TRUE (page.oscillatorPanels[1]->isShownOn());
    EXPECT_TRUE (page.filterPanel.isShownOn());
    set ("osc2_on", 0.0f);
    set ("filter_on", 0.0f);
    refreshAll();
    EXPECT_FALSE (page.oscillatorPanels[1]->isShownOn());
    EXPECT_FALSE (page.filterPanel.isShownOn());
    EXPECT_TRUE (page.oscillatorPanels[0]->isShownOn() == (value ("osc1_on") > 0.5f));
}

TEST_F (SynthPageTest, WavetablePositionIsOneGesturePerDragAndNeverANaN)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0, changes = 0;
        void parameterValueChanged (int, float v) override
        {
            ++changes;
            EXPECT_TRUE (std::isfinite (v));
        }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    } gestures;
    auto* parameter = processor.valueTreeState.getParameter ("osc2_pos");
    parameter->addListener (&gestures);

    kv::WavetableDisplay display (processor, 1);
    display.setSize (228, 134);
    test::mouseDown (display, { 5, 60 });
    EXPECT_EQ (value ("osc2_pos"), 0.0f);
    test::mouseDrag (display, { 5, 60 }, { 114, 60 });
    EXPECT_NEAR (value ("osc2_pos"), 50.0f, 0.01f);
    test::mouseDrag (display, { 5, 60 }, { 300, 60 });
    EXPECT_EQ (value ("osc2_pos"), 100.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 0);
    test::mouseUp (display, { 300, 60 });
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // A display with no inner width leaves the position alone.
    display.setSize (20, 134);
    const int changesBefore = gestures.changes;
    test::click (display, { 10, 10 });
    EXPECT_EQ (gestures.changes, changesBefore);
    EXPECT_EQ (value ("osc2_pos"), 100.0f);
    EXPECT_EQ (gestures.begins, gestures.ends);
    parameter->removeListener (&gestures);
}

//==============================================================================
TEST_F (SynthPageTest, DisplaysRepaintOnlyWhenWhatTheyDrawChanged)
{
    processor.setParameterValue ("lfo1_sync", 1.0f);
    processor.lfoPhases[0].store (0.25f);

    struct Case
    {
        const char* name;
        std::unique_ptr<juce::Component> display;
        std::function<int()> paints;
        juce::String changed;
        float newValue;
    };
    std::vector<Case> cases;
    auto addCase = [&] (const char* name, auto* d, const char* changed, float v) {
        cases.push_back ({ name, std::unique_ptr<juce::Component> (d), [d] { return d->paints; }, changed, v });
    };
    addCase ("filter graph", new Counting<kv::FilterGraph> (processor), "filter_character", 1.0f);
    addCase ("envelope", new Counting<kv::EnvelopeGraph> (processor, "amp", kv::Theme::accent), "amp_decay", 1234.0f);
    addCase ("wavetable", new Counting<kv::WavetableDisplay> (processor, 0), "osc1_warp", 40.0f);
    addCase ("lfo", new Counting<kv::LfoDisplay> (processor, 0), "lfo1_shape", 3.0f);

    for (auto& c : cases)
    {
        c.display->setSize (240, 90);
        test::RepaintRecorder window (*c.display);
        auto& live = *dynamic_cast<kv::Live*> (c.display.get());
        live.refresh();
        ASSERT_TRUE (window.flush()) << c.name << ": the first refresh draws";
        EXPECT_EQ (c.paints(), 1) << c.name;

        live.refresh();
        live.refresh();
        set ("osc4_fine", 3.0f);
        live.refresh();
        EXPECT_FALSE (window.flush()) << c.name << ": nothing it draws changed";
        EXPECT_EQ (c.paints(), 1) << c.name;

        const int requests = window.getRequestCount();
        set (c.changed, c.newValue);
        live.refresh();
        live.refresh();
        EXPECT_EQ (window.getRequestCount(), requests + 1) << c.name << ": one repaint for one change";
        EXPECT_TRUE (window.flush()) << c.name;
        EXPECT_EQ (c.paints(), 2) << c.name << ": one parameter changed";
    }

    // The LFO display also follows the running LFO, in steps of more than 1 % of a cycle.
    Counting<kv::LfoDisplay> lfo (processor, 0);
    lfo.setSize (240, 60);
    test::RepaintRecorder window (lfo);
    lfo.refresh();
    window.flush();
    const int settled = lfo.paints;
    processor.lfoPhases[0].store (0.255f);
    lfo.refresh();
    EXPECT_FALSE (window.flush());
    processor.lfoPhases[0].store (0.30f);
    lfo.refresh();
    lfo.refresh();
    EXPECT_TRUE (window.flush());
    EXPECT_EQ (lfo.paints, settled + 1);
    // A random LFO entering its next cycle repaints even when the phase is where it was.
    set ("lfo1_shape", 5.0f);
    lfo.refresh();
    window.flush();
    const int random = lfo.paints;
    processor.lfoCycles[0].store (processor.lfoCycles[0].load() + 1);
    lfo.refresh();
    EXPECT_TRUE (window.flush());
    EXPECT_EQ (lfo.paints, random + 1);
    // A stopped LFO stops repainting.
    for (int i = 0; i < 5; ++i)
        lfo.refresh();
    EXPECT_FALSE (window.flush());
}

TEST_F (SynthPageTest, OnThePageAChangeRepaintsOnlyItsDisplayAndItsControl)
{
    kv::LookAndFeel lookAndFeel;
    Backdrop backdrop;
    backdrop.setLookAndFeel (&lookAndFeel);
    backdrop.setSize (1526, 714);
    kv::SynthPage page (processor, lives);
    backdrop.addAndMakeVisible (page);
    page.setBounds (backdrop.getLocalBounds());
    processor.lfoPhases[0].store (0.5f);

    test::RepaintRecorder window (backdrop);
    refreshAll();
    test::pump (50);
    window.flush();
    window.clear();

    // Nothing changed: nothing repaints.
    for (int i = 0; i < 3; ++i)
        refreshAll();
    test::pump (50);
    EXPECT_TRUE (window.getPending().isEmpty());

    // One parameter: the envelope graph that shows it and the knob bound to it, nothing else.
    const int cardRenders = page.ampPanel.background.getRenderCount();
    set ("amp_release", 2500.0f);
    for (int i = 0; i < 3; ++i)
        refreshAll();
    test::pump (50); // the knob follows its parameter through the framework's attachment
    const auto graph = page.ampPanel.graph.getBoundsInParent() + page.ampPanel.getPosition();
    const auto knob = page.ampPanel.release.getBoundsInParent() + page.ampPanel.getPosition();
    juce::RectangleList<int> allowed (graph);
    allowed.add (knob);
    EXPECT_TRUE (window.getPending().containsRectangle (graph));
    for (const auto& r : window.getPending())
        EXPECT_TRUE (allowed.containsRectangle (r)) << r.toString() << " outside " << graph.toString() << " and " << knob.toString();
    window.flush();
    // The card under them was copied from its cached image, not painted again.
    EXPECT_EQ (page.ampPanel.background.getRenderCount(), cardRenders);

    // Switching an oscillator off repaints its card once more, without the accent.
    auto& osc = *page.oscillatorPanels[3];
    const int oscRenders = osc.background.getRenderCount();
    set ("osc4_on", value ("osc4_on") > 0.5f ? 0.0f : 1.0f);
    refreshAll();
    test::pump (50);
    EXPECT_TRUE (window.getPending().containsRectangle (osc.getBounds()));
    window.flush();
    EXPECT_EQ (osc.background.getRenderCount(), oscRenders + 1);
    backdrop.setLookAndFeel (nullptr);
}

TEST_F (SynthPageTest, AutomationOnAnotherThreadAllocatesNothingThereAndShowsAfterTheLoopRuns)
{
    kv::SynthPage page (processor, lives);
    page.setSize (1526, 714);
    set ("osc1_mode", 0.0f);
    set ("osc1_on", 1.0f);
    test::pump (100);
    refreshAll();
    auto& osc = *page.oscillatorPanels[0];
    ASSERT_TRUE (osc.warpMode.isVisible());

    struct Change { const char* id; float normalised; };
    const Change changes[] = { { "osc1_mode", 1.0f }, { "osc1_on", 0.0f }, { "osc1_pos", 0.75f }, { "lfo1_shape", 0.5f } };
    long allocations = -1;
    std::thread host ([&] {
        // A host's automation arrives on its audio thread; the first call of the thread itself
        // (its thread-local set-up) is outside the count.
        processor.valueTreeState.getParameter ("osc4_fine")->setValueNotifyingHost (0.4f);
        test::AllocationScope scope;
        for (const auto& c : changes)
            processor.valueTreeState.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        allocations = scope.count();
    });
    host.join();
    if (test::allocationCountingAvailable())
    {
        EXPECT_EQ (allocations, 0);
    }

    // Nothing moved yet on the page: the message thread has not run.
    EXPECT_TRUE (osc.warpMode.isVisible());
    EXPECT_TRUE (osc.isShownOn());

    test::pump (100);
    refreshAll();
    EXPECT_FALSE (osc.warpMode.isVisible());
    EXPECT_TRUE (osc.grainSize.isVisible());
    EXPECT_TRUE (osc.mode.getButton (1)->getToggleState());
    EXPECT_FALSE (osc.isShownOn());
    EXPECT_FALSE (osc.power.getToggleState());
}

//==============================================================================
TEST_F (SynthPageTest, ScreenshotsOfTheWholePage)
{
    // The start-up preset, as a new instance opens.
    BrimvolterAudioProcessor fresh;
    kv::LookAndFeel lookAndFeel;
    std::vector<kv::Live*> freshLives;
    Backdrop backdrop;
    backdrop.setLookAndFeel (&lookAndFeel);
    backdrop.setSize (1526 + 24, 714 + 24);
    kv::SynthPage page (fresh, freshLives);
    backdrop.addAndMakeVisible (page);
    page.setBounds (12, 12, 1526, 714);

    // A running LFO and a route, so the dot, the rings and the TARGETS buttons show.
    fresh.lfoPhases[0].store (0.3f);
    fresh.modSourceValues[0].store (kv::lfoShape (0, 0.3, 0));
    fresh.addModRoute (0, fresh.getParameterIndex ("osc1_pos"), 0.4f);

    test::ShownWindow window (backdrop, { 0, 0 });
    auto refresh = [&] {
        for (auto* live : freshLives)
            live->refresh();
        test::pump (300);
    };
    refresh();
    const auto initial = test::captureComponent (backdrop, "synth-page-initial");
    ASSERT_TRUE (initial.existsAsFile());

    fresh.setParameterValue ("osc2_mode", 1.0f);
    fresh.setParameterValue ("osc2_on", 1.0f);
    fresh.setParameterValue ("osc3_on", 0.0f);
    fresh.setParameterValue ("lfo2_shape", 5.0f);
    fresh.lfoCycles[1].store (12);
    fresh.lfoPhases[1].store (0.6f);
    fresh.modSourceValues[1].store (kv::lfoRandom (12, 1));
    refresh();
    const auto grain = test::captureComponent (backdrop, "synth-page-grain");
    ASSERT_TRUE (grain.existsAsFile());

    const auto image = test::loadImage (grain);
    EXPECT_EQ (image.getWidth(), backdrop.getWidth());

    // At twice the scale the cards are painted at twice the pixels, not enlarged from 1x images.
    auto& osc = *page.oscillatorPanels[1];
    const auto sharp = osc.createComponentSnapshot (osc.getLocalBounds(), true, 2.0f);
    EXPECT_EQ (sharp.getWidth(), osc.getWidth() * 2);
    juce::PNGImageFormat png;
    const auto file = test::getScreenshotFolder().getChildFile ("synth-oscillator-2x.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (png.writeImageToStream (sharp, out));
    backdrop.setLookAndFeel (nullptr);
}
