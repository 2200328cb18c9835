/*
 * Builds the editor's main panel, lays it out and keeps it current, and holds the drawing helpers
 * for its fixed artwork. The constructor creates the controls and pages, then sets the size, whose
 * layout needs them to exist, and starts the refresh timer. Each tick then refreshes the visible
 * live components and modulated controls and compares the processor's preset with the one shown.
 * Tab clicks only change which page is visible; hidden pages stay alive. The background goes
 * through a cached image, so its painting code must not depend on state that changes.
 */
#include "MainPanel.h"

#include "Theme.h"
#include "engine/processor/PluginProcessor.h"
#include "../parameters/DataFolder.h"
#include "../parameters/FactoryPresets.h"
#include "../parameters/PresetFiles.h"

#include <cmath>

namespace kv
{
namespace
{
// Same order as the indices in getPage(). resized() compares against the text "SETTINGS" to give
// that tab more width, so renaming it here alone would narrow it.
const char* const tabTexts[MainPanel::numPages] { "SYNTH", "ARP", "FX", "SEQ", "SETTINGS" };
constexpr int tabRadioGroup = 100;
constexpr int refreshIntervalMs = 33;

juce::String charText (juce::juce_wchar c) { return juce::String::charToString (c); }
} // namespace

//==============================================================================
StarButton::StarButton() : juce::Button ("favourite") {}

// The star is sized from the width alone: a 26 pixel wide button leaves w = 16, so the points
// reach 8 pixels from the centre and the notches 3.36. At a width of 10 or less the path is empty
// and paintButton() draws nothing.
juce::Path StarButton::makeStarPath (juce::Rectangle<float> bounds)
{
    const auto area = bounds.reduced (5.0f);
    const float w = juce::jmax (bounds.getWidth() - 10.0f, 0.0f);
    juce::Path star;
    if (w > 0.0f)
        star.addStar (area.getCentre(), 5, 0.21f * w, 0.5f * w, 0.0f); // angle 0: first point straight up
    return star;
}

void StarButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto star = makeStarPath (getLocalBounds().toFloat());
    if (star.isEmpty())
        return;

    // Returns before the hover and disabled colours are chosen, so those states only affect the
    // outlined star.
    if (filled)
    {
        g.setColour (Theme::accent);
        g.fillPath (star);
        return;
    }

    juce::Colour colour = shouldDrawButtonAsHighlighted ? Theme::accent : Theme::dimText;
    if (! isEnabled())
        colour = Theme::grey.withAlpha (0.5f);
    g.setColour (colour);
    g.strokePath (star, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
juce::Path getGlyphPath (const juce::Font& font, juce::juce_wchar character)
{
    // The baseline lies at y = 0, so a capital has negative y coordinates, and x still includes
    // the glyph's left bearing; drawWordmark() corrects both. The huge width limit keeps the
    // character from being curtailed.
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, charText (character), 0.0f, 0.0f, 1.0e10f, false);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

// Scales by the measured outline of an H: if it is 28 high in a font of height 40, a cap height of
// 21 needs 21 * 40 / 28 = 30. Without a usable H outline, capitals are taken to be 0.7 of the font
// height.
float getWordmarkFontHeight (const juce::Font& font, float capHeight)
{
    const float referenceHeight = font.getHeight();
    const float hH = getGlyphPath (font, 'H').getBounds().getHeight();
    if (std::isfinite (hH) && hH > 0.0f)
        return capHeight * referenceHeight / hH;
    return capHeight / 0.7f;
}

// x is the left edge of the first letter's ink and y the top of the capitals. Returns the right
// edge of the last character, with no gap after it, which paintBackground() uses to size the line
// below.
float drawWordmark (juce::Graphics& g, const juce::Image& logo, float x, float y, float capHeight)
{
    auto font = makeFont (40.0f);
    font = font.withHeight (getWordmarkFontHeight (font, capHeight));

    // One gradient in panel coordinates serves all letters, so their shading lines up. The ring is
    // larger than the capitals but centred on them: at a cap height of 21 it is 24.36 across and
    // sticks out 1.68 above and below.
    const juce::ColourGradient letterFill (Theme::white, 0.0f, y, juce::Colour (0xffcfcfcf), 0.0f, y + capHeight, false);
    const float ringSize = 1.16f * capHeight;
    const float ringTop = y + capHeight * 0.5f - ringSize * 0.5f;
    const float ringThickness = 0.13f * capHeight;
    // With nothing to paint, the loop still advances x, so the returned edge is the same.
    const bool clipEmpty = g.getClipBounds().isEmpty();

    const juce::String text ("BRIMV*LTER");
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // The gap goes in front of every character but the first, and is halved on both sides of
        // the ring: 2.1 instead of 4.2 at a cap height of 21.
        if (previous != 0)
            x += (c == '*' || previous == '*') ? capHeight * 0.1f : capHeight * 0.2f;
        previous = c;

        if (c == '*')
        {
            const juce::Rectangle<float> square (x, ringTop, ringSize, ringSize);
            if (! clipEmpty)
            {
                g.setGradientFill (juce::ColourGradient (Theme::accent, 0.0f, ringTop, Theme::blue, 0.0f, ringTop + ringSize, false));
                // A stroke is centred on its path, so moving the path in by half the thickness
                // keeps the ring's outer edge inside the square.
                g.drawEllipse (square.reduced (ringThickness * 0.5f), ringThickness);
                if (logo.isValid())
                    g.drawImage (logo, square, juce::RectanglePlacement::centred);
            }
            x += ringSize;
            continue;
        }

        auto path = getGlyphPath (font, c);
        const auto bounds = path.getBounds();
        if (path.isEmpty())
            continue;
        // Taking off the left bearing makes the gaps run from ink to ink, and the baseline moves
        // down to the bottom of the capitals.
        path.applyTransform (juce::AffineTransform::translation (x - bounds.getX(), y + capHeight));
        if (! clipEmpty)
        {
            g.setGradientFill (letterFill);
            g.fillPath (path);
        }
        x += bounds.getWidth();
    }
    return x;
}

// Removes a white background by solving pixel = a * colour + (1 - a) * white, with the smallest
// alpha that works. An opaque (1, 0.5, 0.5) gives a = 0.5 and pure red, which over white looks as
// before. Colours that come out dark turn white so that they show on the dark panel: opaque black
// becomes opaque white, and mid grey becomes white at half alpha.
juce::Image makeRecolouredLogo (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    // Cleared to transparent, since the loop leaves skipped pixels unwritten.
    juce::Image result (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < source.getHeight(); ++y)
    {
        for (int x = 0; x < source.getWidth(); ++x)
        {
            const auto c = in.getPixelColour (x, y);
            const float iR = 1.0f - c.getFloatRed(), iG = 1.0f - c.getFloatGreen(), iB = 1.0f - c.getFloatBlue();
            const float a = c.getFloatAlpha() * juce::jmax (iR, iG, iB);
            // Also keeps the divisions below away from zero.
            if (a < 0.01f)
                continue;

            // A source pixel that is already translucent can push the quotient above 1: black at
            // alpha 0.5 gives 1 - 1 / 0.5 = -1, which is limited to 0.
            const float r = juce::jlimit (0.0f, 1.0f, 1.0f - iR / a);
            const float gr = juce::jlimit (0.0f, 1.0f, 1.0f - iG / a);
            const float b = juce::jlimit (0.0f, 1.0f, 1.0f - iB / a);
            const auto colour = juce::jmax (r, gr, b) < 0.3f ? Theme::white.withAlpha (a)
                                                             : juce::Colour::fromFloatRGBA (r, gr, b, a);
            out.setPixelColour (x, y, colour);
        }
    }
    return result;
}

// Takes one colour per pixel row, at the row's centre, and joins neighbouring rows of equal
// colour. Positions count from the top of the area. A height of 2.5 gives rows 0 to 1, 1 to 2 and
// 2 to 2.5; zero or less gives no bands. The panel's own gradient moves each channel by only 12 or
// 13 steps, so long runs of rows share a band.
std::vector<GradientBand> makeVerticalGradientBands (float height, juce::Colour top, juce::Colour bottom)
{
    std::vector<GradientBand> bands;
    const int rows = juce::jmax (0, (int) std::ceil (height));
    for (int row = 0; row < rows; ++row)
    {
        const float y = (float) row, next = juce::jmin ((float) (row + 1), height);
        const auto colour = top.interpolatedWith (bottom, height > 0.0f ? (y + 0.5f) / height : 0.0f);
        if (! bands.empty() && bands.back().colour == colour)
            bands.back().bottom = next;
        else
            bands.push_back ({ y, next, colour });
    }
    return bands;
}

void paintVerticalGradient (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    for (const auto& band : makeVerticalGradientBands (area.getHeight(), top, bottom))
    {
        const juce::Rectangle<float> strip (area.getX(), area.getY() + band.top, area.getWidth(), band.bottom - band.top);
        // The strip is rounded outwards for this test, so one that covers only part of a pixel row
        // in the clip is still painted.
        if (! g.clipRegionIntersects (strip.getSmallestIntegerContainer()))
            continue;
        g.setColour (band.colour);
        g.fillRect (strip);
    }
}

// Looks at the visibility flags alone, the component's own included. Unlike isShowing(), it can be
// true for a component that isn't in a window yet.
bool isVisibleUpTheHierarchy (const juce::Component& component) noexcept
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

namespace
{
// The walk below a component whose whole parent chain is visible: each child needs only its own
// flag looked at.
void refreshVisibleModulatedControls (juce::Component& component)
{
    if (auto* knob = dynamic_cast<Knob*> (&component))
        knob->refreshRoutes();
    else if (auto* fader = dynamic_cast<Fader*> (&component))
        fader->refreshRoutes();

    // A hidden child ends the walk there, so everything inside a hidden page is passed over after
    // one test.
    for (auto* child : component.getChildren())
        if (child->isVisible())
            refreshVisibleModulatedControls (*child);
}
} // namespace

void refreshModulatedControls (juce::Component& component)
{
    if (isVisibleUpTheHierarchy (component))
        refreshVisibleModulatedControls (component);
}

//==============================================================================
MainPanel::MainPanel (BrimvolterAudioProcessor& p)
    : processor (p),
      previousButton (charText (0x2039)),
      nextButton (charText (0x203a)),
      presetBox ("Init"),
      saveButton ("SAVE"),
      menuButton (charText (0x2699)),
      volumeKnob (p, "master_volume", "VOLUME", Theme::white),
      outputMeter (p),
      tooltipWindow (this, 600)
{
    // Undone in the destructor, because a look-and-feel must not be destroyed while a component
    // still uses it.
    setLookAndFeel (&lookAndFeel);
    logo = makeRecolouredLogo (getLogoImage());

    for (int i = 0; i < numPages; ++i)
    {
        auto* tab = tabButtons.add (new juce::TextButton (tabTexts[i]));
        tab->setColour (juce::TextButton::buttonOnColourId, Theme::accent);
        tab->setRadioGroupId (tabRadioGroup);
        tab->setClickingTogglesState (true);
        tab->onClick = [this, i] { showPage (i); };
        addAndMakeVisible (tab);
    }

    for (auto* button : { &previousButton, &nextButton, &presetBox, &saveButton, &menuButton })
    {
        button->setColour (juce::TextButton::buttonOnColourId, Theme::accent);
        addAndMakeVisible (button);
    }

    menuButton.onClick = [this] { showMainMenu(); };
    presetBox.setTooltip ("Presets: click for the list");
    presetBox.onClick = [this] { showPresetMenu(); };
    starButton.setTooltip ("Favourite: star this preset (it's listed under FAVORITES in the preset menu)");
    starButton.onClick = [this] { toggleFavourite(); };
    // Has to come before updatePresetLabel(), which sets the star once and then returns early
    // until the preset changes.
    loadFavourites();
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { showSaveDialog(); };

    // Installing comes before the list is refreshed, so that newly written presets appear in it.
    // Without a data folder this step is skipped.
    if (const auto presets = getPresetsFolder(); presets != juce::File())
        installFactoryPresets (presets);
    refreshPresetList();
    // Added after presetBox, whose left end it overlaps in resized(), so it is drawn on top and
    // gets the clicks there.
    addAndMakeVisible (starButton);
    updatePresetLabel();

    // The knob's slider takes the whole height under its caption; no value text.
    volumeKnob.setShowValueText (false);
    addAndMakeVisible (volumeKnob);
    addAndMakeVisible (outputMeter);
    liveComponents.push_back (&outputMeter);

    synthPage = std::make_unique<SynthPage> (processor, liveComponents);
    arpPage = std::make_unique<ArpPage> (processor, liveComponents);
    fxPage = std::make_unique<FxPage> (processor, liveComponents);
    seqPage = std::make_unique<SeqPage> (processor, liveComponents);
    settingsPage = std::make_unique<SettingsPage> (
        processor,
        [this] (float scale) {
            // Looked up when the scale changes, not now, so it can be set after the panel is
            // built.
            if (onScaleChange)
                onScaleChange (scale);
        },
        [this] { return (float) (double) processor.getStateProperty ("uiScale", 0.8); });
    macroBar = std::make_unique<MacroBar> (processor);

    for (int i = 0; i < numPages; ++i)
        addChildComponent (getPage (i));
    addAndMakeVisible (*macroBar);

    // Sends no notification, so the tab's onClick doesn't run and the page has to be shown
    // explicitly.
    tabButtons[0]->setToggleState (true, juce::dontSendNotification);
    showPage (0);

    updateNotice.onSkip = [] (const juce::String& version) { writeSettings ({ { "skippedVersion", version } }); };
    addChildComponent (updateNotice);

    // The panel's own painting covers every pixel; the controls repaint themselves whenever what
    // they show changes, so between their repaints their pixels are copied from images.
    background.setOpaque (true);
    ComponentImageCache::installUnder (*this);

    // Calls resized(), which uses macroBar and every page without a null check, so it must stay
    // below their creation.
    setSize (panelWidth, panelHeight);
    startTimer (refreshIntervalMs);
    showStoredUpdate();
    scheduleAutoUpdateCheck();
}

MainPanel::~MainPanel()
{
    // The callback follows the raw pointers in liveComponents, so it must not run once the
    // components start to go.
    stopTimer();
    setLookAndFeel (nullptr);
}

juce::Component* MainPanel::getPage (int index) const noexcept
{
    switch (index)
    {
        case 0: return synthPage.get();
        case 1: return arpPage.get();
        case 2: return fxPage.get();
        case 3: return seqPage.get();
        case 4: return settingsPage.get();
        default: return nullptr;
    }
}

// Leaves the tab buttons alone: a caller other than a tab click must set the toggle state itself.
// An index outside the range hides every page.
void MainPanel::showPage (int index)
{
    currentPage = index;
    for (int k = 0; k < numPages; ++k)
        if (auto* page = getPage (k))
            page->setVisible (k == index);
}

//==============================================================================
void MainPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int hh = juce::jmin (h, headerHeight);

    // The budget caps the tabs' total width and never goes below zero. Four tabs of 80 with gaps
    // of 6 use 344, which leaves 116 for the last one at 104, so the row ends at x = 768, short of
    // the preset controls at 800.
    int x = 320, budget = 460;
    for (auto* tab : tabButtons)
    {
        int width = tab->getButtonText() == "SETTINGS" ? 104 : 80;
        width = juce::jmin (budget, width);
        tab->setBounds (x, (hh - 30) / 2, width, 30);
        const int gap = juce::jmin (6, budget - width);
        x += width + gap;
        budget -= width + gap;
    }

    const int y = (hh - 28) / 2;
    previousButton.setBounds (800, y, 28, 28);
    saveButton.setBounds (1264, y, 56, 28);
    nextButton.setBounds (1228, y, 28, 28);
    presetBox.setBounds (832, y, 392, 28);
    starButton.setBounds (834, y + 2, 26, 24);

    volumeKnob.setBounds (w - 144, 4, 60, 58);
    outputMeter.setBounds (w - 80, 10, 16, 44);
    menuButton.setBounds (w - 48, 18, 32, 28);

    updateNotice.setBounds (320, 50, 1000, 23);

    // The macro bar takes its height first and the pages get the rest. With H = 600 the bar covers
    // 580 to 674 and the pages 74 to 572, 8 pixels above it. With H = 50 the bar takes all 50 and
    // the pages have no height.
    const int H = juce::jmax (juce::jmax (h - headerHeight, 0) - 20, 0);
    const int W = juce::jmax (w - 24, 0);
    const int mh = juce::jmin (H, 94);
    macroBar->setBounds (12, 74 + H - mh, W, mh);
    const int rest = H - mh;
    const int gap = juce::jmin (8, rest);
    for (int k = 0; k < numPages; ++k)
        getPage (k)->setBounds (12, 74, W, rest - gap);
}

void MainPanel::paint (juce::Graphics& g)
{
    // Everything the panel paints itself is fixed: it is painted once per size and scale into an
    // image, and every repaint behind a meter, a knob or a page copies the pixels it needs from it.
    background.draw (g, *this, 0, [this] (juce::Graphics& ig) { paintBackground (ig); });
}

void MainPanel::paintBackground (juce::Graphics& g)
{
    const int hh = juce::jmin (getHeight(), headerHeight);

    // Goes first because it covers the whole panel; the grain, the text and the header lines are
    // laid over it.
    paintVerticalGradient (g, getLocalBounds().toFloat(), juce::Colour (0xff131315), juce::Colour (0xff070708));

    juce::Path whole;
    whole.addRectangle (getLocalBounds().toFloat());
    fillWithGrain (g, whole, 0.5f);

    const float right = drawWordmark (g, logo, 18.0f, 13.0f, 21.0f);
    g.setColour (Theme::dimText);
    g.setFont (makeFont (9.5f).withExtraKerningFactor (0.08f));
    g.drawFittedText ("WAVETABLE + GRAIN SYNTH  BY OSTRAVEL", { 18, 40, juce::roundToInt (juce::jmax (right - 18.0f, 285.0f)), 14 },
                      juce::Justification::centredLeft, 1, 0.9f);

    g.setColour (Theme::outline);
    g.fillRect (0, hh - 1, getWidth(), 1);
    // Painted over the left end of the line just drawn.
    g.setColour (Theme::accent);
    g.fillRect (0, hh - 1, 56, 1);
}

//==============================================================================
void MainPanel::timerCallback()
{
    // Entries that aren't components are skipped, as are those on hidden pages; the latter catch
    // up at the first tick after their page is shown.
    for (auto* live : liveComponents)
        if (auto* component = dynamic_cast<juce::Component*> (live))
            if (isVisibleUpTheHierarchy (*component))
                live->refresh();

    if (isVisibleUpTheHierarchy (*this))
        for (auto* child : getChildren())
            refreshModulatedControls (*child);

    // Polled even while the panel is hidden, so a preset change from elsewhere needs no
    // notification to reach the label.
    updatePresetLabel();
}

//==============================================================================
void MainPanel::updatePresetLabel()
{
    // The key always contains a slash, so it can't equal an empty currentPresetKey. Since only the
    // key is compared, a change to the favourites alone doesn't get past this test.
    const auto name = processor.getPresetName();
    const auto category = processor.getPresetCategory();
    const auto key = category + "/" + name;
    if (key == currentPresetKey)
        return;

    currentPresetKey = key;
    presetBox.setButtonText (category.isNotEmpty() ? category.toUpperCase() + "   " + name : name);
    starButton.filled = isFavourite (category, name);
    // A preset without a category can't be starred.
    starButton.setEnabled (category.isNotEmpty());
    starButton.repaint();
}

// Entries must be stored in this same category/name form, matching case.
bool MainPanel::isFavourite (const juce::String& category, const juce::String& name) const
{
    return favourites.contains (category + "/" + name);
}

} // namespace kv
