// The SETTINGS page: what it holds, its card layout at the real size and at narrow ones, the
// window-size rule at and near its boundary, the window buttons following and setting the editor's
// scale, VOICES following the voice mode, PANIC, the home-page link through the argument-vector
// launcher, and screenshots of the page and of all five pages inside a real editor.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "EditorHarness.h"

#include "editor/MainPanel.h"
#include "editor/Theme.h"
#include "editor/pages/SettingsPage.h"
#include "engine/processor/PluginProcessor.h"
#include "updates/Release.h"

#include <cstdlib>

namespace
{
using Rect = juce::Rectangle<int>;

// The page at the size the main panel gives it at the editor's logical size.
constexpr int pageWidth = 1526, pageHeight = 714;

struct SettingsPageTest : ::testing::Test
{
    BrimvolterAudioProcessor processor;
    float scale = 1.0f;
    juce::Array<float> scalesSet;
    std::unique_ptr<kv::SettingsPage> page;

    SettingsPageTest()
    {
        processor.loadInitPreset();
        page = std::make_unique<kv::SettingsPage> (
            processor, [this] (float s) { scalesSet.add (s); scale = s; }, [this] { return scale; });
        page->setBounds (0, 0, pageWidth, pageHeight);
    }

    // The index of the one window button that is on, -1 for none, -2 for more than one.
    int litWindowButton() const
    {
        int lit = -1;
        for (int k = 0; k < page->windowButtons.size(); ++k)
            if (page->windowButtons[k]->getToggleState())
                lit = lit == -1 ? k : -2;
        return lit;
    }
};

// A stand-in xdg-open on PATH that records its arguments, one a line, for as long as it lives.
struct RecordingBrowser
{
    RecordingBrowser()
    {
        folder = juce::File::createTempFile ("browser");
        folder.createDirectory();
        record = folder.getChildFile ("arguments.txt");
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName()
                                    + ".part\"\nmv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~RecordingBrowser()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::StringArray arguments() const
    {
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder, record;
    juce::String oldPath;
};
} // namespace

TEST_F (SettingsPageTest, HoldsItsControlsInOrder)
{
    auto& p = *page;
    EXPECT_EQ (p.voiceMode.getParameterId(), "master_mode");
    EXPECT_EQ (p.glideMode.getParameterId(), "master_glide_mode");
    ASSERT_EQ (p.voiceMode.getNumButtons(), 3);
    ASSERT_EQ (p.glideMode.getNumButtons(), 2);
    EXPECT_EQ (p.voiceMode.getButton (2)->getButtonText(), "LEGATO");
    EXPECT_EQ (p.glideMode.getButton (0)->getButtonText(), "ALWAYS");

    struct KnobRow
    {
        kv::Knob* knob;
        const char* id;
        const char* caption;
        juce::Colour colour;
    };
    const KnobRow knobs[] = {
        { &p.voices, "master_voices", "VOICES", kv::Theme::accent },
        { &p.glideTime, "master_glide", "TIME", kv::Theme::accent },
        { &p.bendRange, "master_bend_range", "BEND RANGE", kv::Theme::blue },
        { &p.tune, "master_tune", "TUNE", kv::Theme::blue },
        { &p.transpose, "master_transpose", "TRANSPOSE", kv::Theme::blue },
        { &p.mpeBend, "mpe_bend_range", "MPE BEND", kv::getSourceColour (20) },
    };
    for (const auto& k : knobs)
    {
        EXPECT_EQ (k.knob->getParameterIndex(), processor.getParameterIndex (k.id)) << k.id;
        EXPECT_EQ (k.knob->getCaption(), k.caption);
        EXPECT_EQ (k.knob->getColour(), k.colour) << k.id;
    }
    EXPECT_EQ (p.mpeSwitch.getButtonText(), "MPE");
    EXPECT_TRUE (p.mpeSwitch.getTooltip().startsWith ("MPE: each note on its own channel"));

    juce::StringArray sizes;
    for (auto* b : p.windowButtons)
    {
        sizes.add (b->getButtonText());
        EXPECT_EQ (b->getRadioGroupId(), 200);
        EXPECT_TRUE (b->getClickingTogglesState());
        EXPECT_EQ (b->findColour (juce::TextButton::buttonOnColourId), kv::Theme::accent);
    }
    EXPECT_EQ (sizes.joinIntoString ("|"), "60 %|70 %|80 %|90 %|100 %|110 %|125 %");

    EXPECT_EQ (p.panicButton.getButtonText(), "PANIC");
    EXPECT_EQ (p.panicButton.getTooltip(), "Stops every sounding note at once");
    EXPECT_EQ (p.panicButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffff4a3d));
    EXPECT_EQ (p.linkButton.getButtonText(), juce::URL (kv::updates::homePageUrl).getDomain().toUpperCase());
    EXPECT_EQ (p.linkButton.getButtonText(), "WWW.OSTRAVEL.COM"); // the build's default host
    EXPECT_TRUE (p.linkButton.getTooltip().isEmpty());
    EXPECT_EQ (kv::SettingsPage::getVersionLine(), juce::String ("BRIMVOLTER ") + JucePlugin_VersionString + "  BY OSTRAVEL");

    // Children in the order of their declared roles (the window buttons follow the panic and link).
    const std::vector<juce::Component*> expectedOrder { &p.voiceMode, &p.glideMode, &p.voices, &p.glideTime, &p.bendRange,
                                                        &p.tune,      &p.transpose, &p.mpeSwitch, &p.mpeBend, &p.panicButton,
                                                        &p.linkButton };
    for (size_t i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (p.getChildComponent ((int) i), expectedOrder[i]) << i;
    EXPECT_EQ (p.getNumChildComponents(), 11 + 7);

    ASSERT_EQ (p.cards.size(), 4u);
    EXPECT_EQ (p.cards[0].title, "VOICES");
    EXPECT_EQ (p.cards[1].title, "GLIDE / PORTAMENTO");
    EXPECT_EQ (p.cards[2].title, "PITCH / MPE");
    EXPECT_EQ (p.cards[3].title, "PLUG-IN");
    EXPECT_EQ (p.cards[3].help, "PANIC stops every sounding note at once.");
    EXPECT_TRUE (p.cards[2].help.endsWith ("Enable MPE Mode."));
}

TEST_F (SettingsPageTest, CardLayoutAtTheRealSize)
{
    const auto l = kv::SettingsPage::getLayout (pageWidth); // card width (1526 - 24) / 4 = 375
    EXPECT_EQ (l.cards[0], Rect (0, 0, 375, 380));
    EXPECT_EQ (l.cards[3], Rect (1149, 0, 375, 380));
    EXPECT_EQ (l.voiceMode, Rect (14, 44, 347, 28));
    EXPECT_EQ (l.voices, Rect (139, 86, 96, 96));
    EXPECT_EQ (l.glideMode, Rect (397, 44, 232, 28));
    EXPECT_EQ (l.glideTime, Rect (522, 86, 96, 96));
    EXPECT_EQ (l.bendRange, Rect (797, 44, 80, 84));   // columns of 115 from 780
    EXPECT_EQ (l.tune, Rect (912, 44, 80, 84));
    EXPECT_EQ (l.transpose, Rect (1027, 44, 80, 84));
    EXPECT_EQ (l.mpeSwitch, Rect (802, 164, 70, 28));
    EXPECT_EQ (l.mpeBend, Rect (912, 136, 80, 84));
    EXPECT_EQ (l.windowButtons[0], Rect (1165, 62, 45, 26)); // columns of 49 from 1163
    EXPECT_EQ (l.windowButtons[6], Rect (1459, 62, 45, 26));
    EXPECT_EQ (l.link, Rect (1163, 122, 170, 26));
    EXPECT_EQ (l.panic, Rect (1163, 164, 140, 40));

    EXPECT_EQ (page->voices.getBounds(), l.voices);
    EXPECT_EQ (page->mpeSwitch.getBounds(), l.mpeSwitch);
    EXPECT_EQ (page->windowButtons[6]->getBounds(), l.windowButtons[6]);
    EXPECT_EQ (page->panicButton.getBounds(), l.panic);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (page->cards[(size_t) i].bounds, l.cards[(size_t) i]);

    // The window buttons stay in a row inside the fourth card's content, without overlapping.
    for (size_t k = 1; k < l.windowButtons.size(); ++k)
        EXPECT_LT (l.windowButtons[k - 1].getRight(), l.windowButtons[k].getX());
    EXPECT_LE (l.windowButtons[6].getRight(), l.cards[3].getRight() - 14);
}

TEST_F (SettingsPageTest, NarrowPagesGiveNoNegativeSizes)
{
    for (const int width : { 0, 10, 24, 100, 300, 900 })
    {
        const auto l = kv::SettingsPage::getLayout (width);
        std::vector<Rect> all (l.cards.begin(), l.cards.end());
        all.insert (all.end(), l.windowButtons.begin(), l.windowButtons.end());
        for (const auto& r : { l.voiceMode, l.voices, l.glideMode, l.glideTime, l.bendRange, l.tune, l.transpose,
                               l.mpeSwitch, l.mpeBend, l.link, l.panic })
            all.push_back (r);
        for (const auto& r : all)
        {
            EXPECT_GE (r.getWidth(), 0) << width;
            EXPECT_GE (r.getHeight(), 0) << width;
        }
        page->setSize (width, 200); // lays out and paints without fault
        page->createComponentSnapshot (page->getLocalBounds().withWidth (juce::jmax (width, 1)));
    }
}

TEST (SettingsWindowSize, ScalesWithinTwoAndAHalfPercentCount)
{
    struct Row
    {
        double scale;
        int percent;
        bool counts;
    };
    const Row rows[] = {
        { 0.6, 60, true },     { 0.8, 80, true },      { 1.25, 125, true },
        { 0.775, 80, true },   { (double) 0.775f, 80, true }, // on the boundary, in double and in float
        { 0.825, 80, true },   { (double) 0.825f, 80, true },
        { 0.7748, 80, false }, { 0.7748, 70, false }, { 0.8252, 80, false },
        { 0.85, 80, false },   { 0.85, 90, false },   { 1.175, 125, false }, { 1.2, 125, false },
        { std::nan (""), 100, false },
    };
    for (const auto& r : rows)
        EXPECT_EQ (kv::SettingsPage::isWindowSize (r.scale, r.percent), r.counts) << r.scale << " for " << r.percent;
}

TEST_F (SettingsPageTest, WindowButtonsFollowAndSetTheScale)
{
    struct Row
    {
        float scale;
        int lit;
    };
    const Row rows[] = { { 1.0f, 4 }, { 0.6f, 0 }, { 0.775f, 2 }, { 0.7748f, -1 }, { 0.85f, -1 }, { 1.25f, 6 }, { 1.2f, -1 } };
    for (const auto& r : rows)
    {
        scale = r.scale;
        page->updateWindowButtons();
        EXPECT_EQ (litWindowButton(), r.lit) << r.scale;
    }

    // A click sets the scale and lights its own button only.
    page->windowButtons[1]->triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return scalesSet.size() == 1; }));
    EXPECT_FLOAT_EQ (scalesSet[0], 0.7f);
    EXPECT_EQ (litWindowButton(), 1);

    // Without callbacks: nothing lit, and a click changes nothing.
    kv::SettingsPage bare (processor, {}, {});
    for (auto* b : bare.windowButtons)
        EXPECT_FALSE (b->getToggleState());
    bare.windowButtons[3]->triggerClick();
    test::pump (50);
    for (auto* b : bare.windowButtons)
        EXPECT_FALSE (b->getToggleState());
}

TEST (SettingsInEditor, WindowButtonsResizeTheEditor)
{
    test::EditorOnProcessor e { test::EditorOnProcessor::Window::shown,
                                [] (BrimvolterAudioProcessor& p) { p.setStateProperty ("uiScale", 0.8); } };
    e.panel().showPage (4);
    auto& page = *e.panel().settingsPage;
    EXPECT_TRUE (page.windowButtons[2]->getToggleState()); // the stored 80 %

    test::click (*page.windowButtons[6]);
    // The editor keeps the scale of its whole-pixel width.
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (e.editor->getWidth() - 1937.5) < 1.0; })) << e.editor->getWidth();
    EXPECT_NEAR (e.storedScale(), 1.25, 1.0 / 1550.0);
    EXPECT_TRUE (page.windowButtons[6]->getToggleState());
    EXPECT_FALSE (page.windowButtons[2]->getToggleState());

    // A scale the corner resizer left between sizes: the page's own check turns every button off.
    e.setScale (0.85f);
    EXPECT_TRUE (test::pumpUntil ([&] {
        for (auto* b : page.windowButtons)
            if (b->getToggleState())
                return false;
        return true;
    }));
}

TEST_F (SettingsPageTest, VoicesIsEnabledInPolyOnly)
{
    EXPECT_TRUE (page->voices.isEnabled());
    for (const auto& [mode, enabled] : { std::pair { 1.0f, false }, { 2.0f, false }, { 0.0f, true } })
    {
        processor.setParameterValue ("master_mode", mode);
        EXPECT_TRUE (test::pumpUntil ([&, enabled = enabled] { return page->voices.isEnabled() == enabled; })) << mode;
    }

    // Through the segment buttons, as the user switches.
    page->voiceMode.getButton (1)->triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return ! page->voices.isEnabled(); }));
    page->voiceMode.getButton (0)->triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return page->voices.isEnabled(); }));

    // A page opened in MONO starts with VOICES off.
    processor.setParameterValue ("master_mode", 1.0f);
    kv::SettingsPage mono (processor, {}, {});
    EXPECT_FALSE (mono.voices.isEnabled());
}

TEST_F (SettingsPageTest, PanicReleasesEveryChannelAndLeavesOneRequest)
{
    processor.prepareToPlay (48000.0, 512);
    processor.keyboardState.noteOn (1, 60, 1.0f);
    processor.keyboardState.noteOn (16, 72, 0.5f);
    processor.keyboardState.noteOn (16, 73, 0.5f);
    ASSERT_FALSE (processor.panicRequested.load());

    page->panicButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.panicRequested.load(); }));
    for (const auto& [channel, note] : { std::pair { 1, 60 }, { 16, 72 }, { 16, 73 } })
        EXPECT_FALSE (processor.keyboardState.isNoteOn (channel, note)) << channel << " " << note;
    EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, 60));

    // A second press before the audio callback ran is still the one request; the callback takes it.
    page->panic();
    EXPECT_TRUE (processor.panicRequested.load());
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.panicRequested.load());
}

TEST_F (SettingsPageTest, TheLinkOpensTheHomePageAsOneArgument)
{
   #if JUCE_LINUX
    RecordingBrowser browser;
    page->linkButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return browser.record.existsAsFile(); }, 5000));
    EXPECT_EQ (browser.arguments(), juce::StringArray (kv::updates::homePageUrl));
   #endif
}

TEST (SettingsScreens, TheSettingsPageAndEveryPageAtOneHundredPercent)
{
    test::EditorOnProcessor e { test::EditorOnProcessor::Window::shown, [] (BrimvolterAudioProcessor& p) {
                                   p.setStateProperty ("uiScale", 1.0);
                                   p.loadInitPreset();
                               } };
    const char* names[] = { "synth", "arp", "fx", "seq", "settings" };
    for (int i = 0; i < kv::MainPanel::numPages; ++i)
    {
        e.panel().tabButtons[i]->setToggleState (true, juce::sendNotificationSync);
        ASSERT_EQ (e.panel().getCurrentPage(), i);
        e.tick (2);
        test::pump (200);
        const auto file = test::captureComponent (*e.editor, juce::String ("page-") + names[i] + "-100");
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (test::loadImage (file).getWidth(), 1550);
    }

    // The settings page in MONO with MPE on: VOICES dimmed, the switch lit.
    e.processor.setParameterValue ("master_mode", 1.0f);
    e.processor.setParameterValue ("mpe_on", 1.0f);
    auto& page = *e.panel().settingsPage;
    ASSERT_TRUE (test::pumpUntil ([&] { return ! page.voices.isEnabled() && page.mpeSwitch.getToggleState(); }));
    test::pump (100);
    EXPECT_TRUE (test::captureComponent (page, "settings-page-mono-mpe").existsAsFile());
}
