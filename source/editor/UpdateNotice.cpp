#include "UpdateNotice.h"

#include "Theme.h"

namespace kv
{
UpdateNotice::UpdateNotice()
{
    setVisible (false);
}

UpdateNotice::~UpdateNotice() = default;

void UpdateNotice::show (const updates::Release& releaseToShow)
{
    release = releaseToShow;
    setVisible (true);
    resized();
    repaint();
}

void UpdateNotice::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    paintInset (g, r, 6.0f);
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
    g.setColour (Theme::accent);
    g.setFont (makeFont (11.5f));
    g.drawText ("BRIMVOLTER " + release.version + " IS AVAILABLE", getLocalBounds().withTrimmedLeft (12),
                juce::Justification::centredLeft, false);
}

void UpdateNotice::resized() {}
} // namespace kv
