/*
 * Shows the settings as four cards: voices, glide, pitch and MPE, and the plug-in's own options.
 * getLayout derives all bounds from the width alone, resized() applies them and stores the cards,
 * and paint draws the cards with their titles and help from that store. The window size is no
 * parameter: it goes through the setScale and getScale callbacks, and a timer keeps its buttons in
 * step with the real scale. The VOICES knob depends on the voice mode and follows it through
 * voiceMode.onChange.
 */
#include "SettingsPage.h"

#include "engine/processor/PluginProcessor.h"
#include "../../updates/BrowserLauncher.h"
#include "../../updates/Release.h"
#include "../Theme.h"

#include <cmath>

namespace kv
{
namespace
{
constexpr int pressureSource = 20;
// JUCE treats 0 as no group, so this must not be zero for the size buttons to exclude one another.
constexpr int windowButtonGroup = 200;
const juce::Colour panicColour { 0xffff4a3d };

// Percent of slack on the 2.5 % boundary, far below the step between two offered sizes.
constexpr double boundaryTolerance = 0.005;

// Titles, help texts and the layout's card rectangles are matched by index, so the three have to
// keep the same order.
const char* const cardTitles[] = { "VOICES", "GLIDE / PORTAMENTO", "PITCH / MPE", "PLUG-IN" };
const char* const cardHelp[] = {
    "POLY plays chords on up to VOICES notes. MONO plays one note; every key restarts the envelopes. "
    "LEGATO plays one note; a key pressed while another is held only changes the pitch.",
    "TIME is how long a note slides to the next. ALWAYS slides between every note. LEGATO (fingered "
    "portamento) only slides when you play a key while another is still held.",
    "BEND RANGE: the pitch wheel's reach. MPE on: every note bends by itself (MPE BEND, 48 = most "
    "controllers) and sends PRESSURE and SLIDE; drag those from MODULATION onto knobs. In Live also "
    "right-click the device: Enable MPE Mode.",
    "PANIC stops every sounding note at once.",
};

// A w x h box centred in a column (x, width) of a row (y, height).
juce::Rectangle<int> centredIn (int x, int width, int y, int height, int w, int h) noexcept
{
    // The box keeps its size even when the column is narrower: 80 px in a column of 74 starts 3 px
    // to its left.
    return { x + (width - w) / 2, y + (height - h) / 2, w, h };
}
} // namespace

SettingsPage::SettingsPage (BrimvolterAudioProcessor& p, std::function<void (float)> setScaleToUse,
                            std::function<float()> getScaleToUse)
    : processor (&p),
      setScale (std::move (setScaleToUse)),
      getScale (std::move (getScaleToUse)),
      voiceMode (p, "master_mode", { "POLY", "MONO", "LEGATO" }, Theme::accent),
      glideMode (p, "master_glide_mode", { "ALWAYS", "LEGATO" }, Theme::accent),
      voices (p, "master_voices", "VOICES", Theme::accent),
      glideTime (p, "master_glide", "TIME", Theme::accent),
      bendRange (p, "master_bend_range", "BEND RANGE", Theme::blue),
      tune (p, "master_tune", "TUNE", Theme::blue),
      transpose (p, "master_transpose", "TRANSPOSE", Theme::blue),
      mpeBend (p, "mpe_bend_range", "MPE BEND", getSourceColour (pressureSource)),
      mpeSwitch (p, "mpe_on", "MPE", getSourceColour (pressureSource))
{
    linkButton.setButtonText (getLinkCaption());

    for (auto* c : std::initializer_list<juce::Component*> { &voiceMode, &glideMode, &voices, &glideTime, &bendRange,
                                                              &tune, &transpose, &mpeSwitch, &mpeBend, &panicButton,
                                                              &linkButton })
        addAndMakeVisible (c);

    mpeSwitch.setTooltip ("MPE: each note on its own channel with its own bend, PRESSURE and SLIDE "
                          "(Push, Seaboard, LinnStrument...)");

    for (const int percent : windowSizes)
    {
        auto* button = windowButtons.add (new juce::TextButton (juce::String (percent) + " %"));
        button->setColour (juce::TextButton::buttonOnColourId, Theme::accent);
        button->setRadioGroupId (windowButtonGroup, juce::dontSendNotification);
        // A click lights its button and clears the others in the group before onClick runs.
        // updateWindowButtons then corrects the row from the scale really in use, in case the
        // requested one was not taken.
        button->setClickingTogglesState (true);
        button->onClick = [this, percent] {
            if (setScale)
                setScale ((float) percent / 100.0f);
            updateWindowButtons();
        };
        addAndMakeVisible (button);
    }
    updateWindowButtons();

    panicButton.setColour (juce::TextButton::buttonOnColourId, panicColour);
    panicButton.setTooltip ("Stops every sounding note at once");
    panicButton.onClick = [this] { panic(); };

    // The address is fixed by the build; the launcher hands it to the browser as one argument.
    linkButton.onClick = [] { updates::openInBrowser (updates::homePageUrl); };

    // voiceMode has already done its first update inside its own constructor, before this callback
    // existed, so the knob's starting state is set by the direct call below.
    voiceMode.onChange = [this] { updateVoicesEnablement(); };
    updateVoicesEnablement();

    // Catches scale changes that do not come from these buttons.
    startTimer (scaleCheckIntervalMs);
}

SettingsPage::~SettingsPage()
{
    // The timer callback walks the buttons, so it has to end before they are removed.
    stopTimer();
    for (int i = windowButtons.size(); --i >= 0;)
        windowButtons.remove (i);
}

// Takes a scale within 2.5 percentage points as the given size: 1.02 is 102 % and lights 100. The
// tolerance keeps a scale right on the edge, such as 0.975, from being lost to float rounding. A
// NaN matches nothing.
bool SettingsPage::isWindowSize (double scale, int percent) noexcept
{
    return std::isfinite (scale) && std::abs (scale * 100.0 - (double) percent) < 2.5 + boundaryTolerance;
}

void SettingsPage::updateWindowButtons()
{
    // Without a getter the scale is NaN, which leaves all the buttons unlit.
    const double scale = getScale ? (double) getScale() : std::nan ("");
    for (size_t k = 0; k < windowSizes.size(); ++k)
        if (auto* button = windowButtons[(int) k])
        {
            const bool on = isWindowSize (scale, windowSizes[k]);
            if (button->getToggleState() != on)
                button->setToggleState (on, juce::dontSendNotification);
        }
}

void SettingsPage::updateVoicesEnablement()
{
    const auto* mode = processor->getHostValuePointer ("master_mode");
    // POLY is choice 0, so values below 0.5 mean poly. A parameter that is not found counts as not
    // poly and disables the knob.
    const bool poly = mode != nullptr && mode->load() < 0.5f;
    voices.setEnabled (poly);
    // Dimmed as a whole, caption and value too, so it reads as out of play in MONO and LEGATO.
    voices.setAlpha (poly ? 1.0f : 0.4f);
}

void SettingsPage::panic()
{
    // Channel 0 makes JUCE release the notes on all 16 channels of the keyboard state. The flag
    // then passes the request on to the processor.
    processor->keyboardState.allNotesOff (0);
    processor->panicRequested.exchange (true);
}

void SettingsPage::timerCallback()
{
    // A hidden page skips the work and catches up at the first tick after it is shown.
    if (isShowing())
        updateWindowButtons();
}

juce::String SettingsPage::getVersionLine()
{
    return juce::String ("BRIMVOLTER ") + JucePlugin_VersionString + "  BY OSTRAVEL";
}

juce::String SettingsPage::getLinkCaption()
{
    // Derived from the same address the button opens, so the caption and the target cannot drift
    // apart.
    return juce::URL (updates::homePageUrl).getDomain().toUpperCase();
}

//==============================================================================
SettingsPage::Layout SettingsPage::getLayout (int width) noexcept
{
    Layout l;
    // The 24 px are the three gaps of 8 between four cards. A width of 1024 gives cards of 250 at
    // x 0, 258, 516 and 774; the height stays 380 whatever the page's height is.
    const int cw = juce::jmax ((width - 24) / 4, 0);
    for (int i = 0; i < 4; ++i)
        l.cards[(size_t) i] = { i * (cw + 8), 0, cw, 380 };

    const int y = 44;
    // 14 px of padding on both sides: a card of 250 has an inner width of 222.
    const int cwid = juce::jmax (cw - 28, 0);
    const auto left = [&] (int card) { return card * (cw + 8) + 14; };

    int x = left (0);
    l.voiceMode = { x, y, cwid, 28 };
    l.voices = { x + (cwid - 96) / 2, y + 42, 96, 96 };

    x = left (1);
    l.glideMode = { x, y, juce::jmax (cwid - cwid / 3, 0), 28 };
    l.glideTime = { x + (cwid - 96) / 2, y + 42, 96, 96 };

    x = left (2);
    const int col = cwid / 3;
    // Column c of three as x and width, cut so that it does not pass the inner width.
    const auto column = [&] (int c) { return std::pair<int, int> { x + c * col, juce::jmin (col, juce::jmax (cwid - c * col, 0)) }; };
    const auto knobIn = [&] (int c, int rowY) {
        const auto [cx, w] = column (c);
        return centredIn (cx, w, rowY, 84, 80, 84);
    };
    l.bendRange = knobIn (0, y);
    l.tune = knobIn (1, y);
    l.transpose = knobIn (2, y);
    const int row2 = y + 84 + 8;
    // The switch is centred in the same 84 px row as the MPE BEND knob, so both share one middle
    // line.
    l.mpeSwitch = centredIn (column (0).first, column (0).second, row2, 84, 70, 28);
    l.mpeBend = knobIn (1, row2);

    x = left (3);
    // With an inner width of 222 a step is 31: the buttons are 27 px wide with 4 px between them,
    // and the seventh ends 7 px inside the inner edge.
    const int step = cwid / 7;
    for (int k = 0; k < 7; ++k)
    {
        const int bx = x + 2 + k * step;
        const int w = juce::jmin (juce::jmax (step - 4, 0), juce::jmax (x + cwid - bx, 0));
        l.windowButtons[(size_t) k] = { bx, y + 18, w, 26 };
    }
    l.link = { x, y + 78, 170, 26 };
    l.panic = { x, y + 120, 140, 40 };
    return l;
}

void SettingsPage::resized()
{
    const auto l = getLayout (getWidth());

    // Rebuilt on each resize; cleared first, or the cards would pile up and be painted several
    // times.
    cards.clear();
    for (int i = 0; i < 4; ++i)
        cards.push_back ({ cardTitles[i], cardHelp[i], l.cards[(size_t) i] });

    voiceMode.setBounds (l.voiceMode);
    voices.setBounds (l.voices);
    glideMode.setBounds (l.glideMode);
    glideTime.setBounds (l.glideTime);
    bendRange.setBounds (l.bendRange);
    tune.setBounds (l.tune);
    transpose.setBounds (l.transpose);
    mpeSwitch.setBounds (l.mpeSwitch);
    mpeBend.setBounds (l.mpeBend);
    for (int k = 0; k < windowButtons.size(); ++k)
        windowButtons[k]->setBounds (l.windowButtons[(size_t) k]);
    linkButton.setBounds (l.link);
    panicButton.setBounds (l.panic);
}

void SettingsPage::paint (juce::Graphics& g)
{
    for (const auto& card : cards)
    {
        const auto b = card.bounds;
        const int innerWidth = juce::jmax (b.getWidth() - 28, 0);
        paintCard (g, b.toFloat(), 8.0f, Theme::accent);

        g.setColour (Theme::accent);
        g.setFont (makeFont (14.0f));
        g.drawText (card.title, b.getX() + 14, b.getY() + 10, innerWidth,
                    juce::jmin (juce::jmax (b.getHeight() - 20, 0), 20), juce::Justification::centredLeft, true);

        // Anchors the help text to the bottom: in a card of 380 the 44 px box starts at y 324 and
        // ends 12 px above the card's edge.
        const int h = juce::jmax (b.getHeight() - 24, 0);
        const int helpHeight = juce::jmin (h, 44);
        g.setColour (Theme::dimText);
        g.setFont (makeFont (11.0f));
        // Four lines of the 11 px face fit the 44 px; the longest text needs them to stay unsquashed.
        g.drawFittedText (card.help, b.getX() + 14, b.getY() + 12 + h - helpHeight, innerWidth, helpHeight,
                          juce::Justification::bottomLeft, 4, 0.9f);
    }

    // Before the first resize there are no cards, and cards[3] would not exist.
    if (cards.size() == 4)
    {
        const auto b = cards[3].bounds;
        const int innerWidth = juce::jmax (b.getWidth() - 28, 0);
        // These captions have to fit between the controls placed by getLayout. WINDOW SIZE covers
        // y 40 to 56, above the size buttons at 62, and the version covers 100 to 116, between
        // those buttons and the link at 122. Moving either side means adjusting the other.
        const int y1 = b.getY() + 10 + juce::jmin (juce::jmax (b.getHeight() - 20, 0), 30);
        g.setColour (Theme::dimText);
        g.setFont (makeFont (11.0f));
        g.drawText ("WINDOW SIZE", b.getX() + 14, y1, innerWidth, 16, juce::Justification::centredLeft, true);
        g.drawText (getVersionLine(), b.getX() + 14, y1 + 16 + 44, innerWidth, 16, juce::Justification::centredLeft, true);
    }
}
} // namespace kv
