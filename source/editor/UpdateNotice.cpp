/*
 * Keeps the update bar's buttons, text and geometry in step with whichever release was last handed
 * to show. The button handlers read the stored release at click time, so a second call to show
 * retargets them without rewiring. Layout starts from the right: resized places the buttons, then
 * the text width and the painting are measured back from whatsNewButton's left edge, so both hold
 * only once resized has run.
 */
#include "UpdateNotice.h"

#include "Theme.h"
#include "../updates/BrowserLauncher.h"

namespace kv
{
juce::String getMakerHostName()
{
    return juce::URL (updates::homePageUrl).getDomain();
}

juce::String getDownloadAddressForThisComputer (const updates::Release& release)
{
   #if JUCE_WINDOWS
    return release.getDownloadUrl();
   #else
    return release.page.isNotEmpty() ? release.page : juce::String (updates::homePageUrl);
   #endif
}

UpdateNotice::UpdateNotice()
    : closeButton (juce::String::charToString ((juce::juce_wchar) 0x00d7))
{
    for (auto* button : { &whatsNewButton, &downloadButton, &closeButton })
    {
        button->setColour (juce::TextButton::buttonOnColourId, Theme::accent);
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }

    // A TextButton uses buttonOnColourId only while it is toggled on, so DOWNLOAD is held on to
    // keep its accent fill.
    downloadButton.setToggleState (true, juce::dontSendNotification);

    downloadButton.setTooltip ("Download the installer for this computer. Free update: install it over this version.");
    whatsNewButton.setTooltip ("What's new, on " + getMakerHostName());
    closeButton.setTooltip ("Skip this version");

    whatsNewButton.onClick = [this] {
        updates::openInBrowser (release.page.isNotEmpty() ? release.page : juce::String (updates::homePageUrl));
    };
    downloadButton.onClick = [this] {
        downloadButton.setToggleState (true, juce::dontSendNotification);
        updates::openInBrowser (getDownloadAddressForThisComputer (release));
    };
    // The bar hides even when onSkip is empty. Nothing in this class remembers the skip, so a
    // later show brings the bar back.
    closeButton.onClick = [this] {
        setVisible (false);
        if (onSkip)
            onSkip (release.version);
    };

    setVisible (false);
}

UpdateNotice::~UpdateNotice() = default;

void UpdateNotice::show (const updates::Release& releaseToShow)
{
    release = releaseToShow;
    setVisible (true);
    resized();
    // A different release may change only the title, which moves no button, so the redraw is asked
    // for explicitly.
    repaint();
}

juce::String UpdateNotice::getTitle() const { return "BRIMVOLTER " + release.version + " IS AVAILABLE"; }

juce::String UpdateNotice::getLine() { return "Free update: install it over this version. Your sounds and settings stay."; }

int UpdateNotice::getTitleWidth() const
{
    // In a bar 700 by 30, whatsNewButton starts at x 465, which leaves 443 pixels: text from x 12
    // ends at 455, ten short of the button.
    const int available = juce::jmax (whatsNewButton.getX() - 22, 0);
    // The font height must match the one paint uses for the title, or the box no longer fits the
    // text.
    const int textWidth = juce::roundToInt (makeFont (11.5f).getStringWidthFloat (getTitle()));
    return juce::jmin (available, textWidth + 16);
}

void UpdateNotice::resized()
{
    const int w = getWidth(), h = getHeight();
    auto area = juce::Rectangle<int> (3, 2, juce::jmax (w - 6, 0), juce::jmax (h - 4, 0));
    const int buttonHeight = area.getHeight();

    // Every width is capped by what is left of the area, so a narrow bar squeezes out WHAT'S NEW
    // first, then DOWNLOAD.
    closeButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), buttonHeight + 6)));
    area.removeFromRight (juce::jmin (4, area.getWidth()));
    downloadButton.setBounds (area.removeFromRight (juce::jmin (92, area.getWidth())));
    area.removeFromRight (juce::jmin (4, area.getWidth()));
    whatsNewButton.setBounds (area.removeFromRight (juce::jmin (100, area.getWidth())));
}

void UpdateNotice::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The half-pixel inset centres the one-pixel outline on whole pixels.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0));
    paintInset (g, r, 6.0f);
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const int x0 = juce::jmin (whatsNewButton.getX() - 10, 12);
    const int available = juce::jmax (whatsNewButton.getX() - 22, 0);
    const int titleWidth = getTitleWidth();

    g.setColour (Theme::accent);
    g.setFont (makeFont (11.5f));
    g.drawText (getTitle(), x0, 0, titleWidth, h, juce::Justification::centredLeft, false);

    g.setColour (Theme::dimText);
    g.setFont (makeFont (10.0f));
    // The width cannot go negative, because getTitleWidth never exceeds available. The line may be
    // squeezed to 80 percent of its width before it is cut.
    g.drawFittedText (getLine(), x0 + titleWidth, 0, available - titleWidth, h, juce::Justification::centredLeft, 1, 0.8f);
}
} // namespace kv
