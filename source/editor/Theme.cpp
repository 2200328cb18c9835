#include "Theme.h"

#include <algorithm>

namespace kv
{
juce::Colour getSourceColour (int source)
{
    static const juce::Colour lfoColours[] { juce::Colour (0xffffd34d), juce::Colour (0xff5cc8ff),
                                             juce::Colour (0xffff6ad5), juce::Colour (0xff9fd36c) };
    static const juce::Colour laterColours[] { juce::Colour (0xffff9a3c), juce::Colour (0xff7fe0d0),
                                               juce::Colour (0xffb59cff), juce::Colour (0xffff7070),
                                               juce::Colour (0xffd8f06a), juce::Colour (0xfff0a0ff),
                                               Theme::accent,             Theme::blue,
                                               juce::Colour (0xffffb35c), juce::Colour (0xff6fe3ff) };
    source = std::max (source, 0);
    if (source < 4)
        return lfoColours[source];
    if (source < 12)
        return juce::Colour (0xffece6d6);
    return laterColours[std::clamp (source - 12, 0, 9)];
}

juce::Colour getOscillatorColour (int oscillatorIndex)
{
    static const juce::Colour colours[] { Theme::accent, Theme::blue, juce::Colour (0xffe8e8e8), juce::Colour (0xff9fd36c) };
    return colours[oscillatorIndex & 3];
}

// Placeholder until the embedded face lands: the default sans-serif face.
juce::Typeface::Ptr getSharedTypeface()
{
    static juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (juce::Font (12.0f));
    return face;
}

juce::Font makeFont (float height) { return juce::Font (height, juce::Font::bold); }

juce::Image getLogoImage() { return {}; }

const juce::Image& getGrainTexture()
{
    static const juce::Image image (juce::Image::ARGB, 384, 384, true);
    return image;
}

NoiseGrid makeNoiseGrid (int n, juce::Random& random)
{
    NoiseGrid grid;
    grid.n = n;
    grid.values.resize ((size_t) (n * n));
    for (auto& v : grid.values)
        v = random.nextFloat();
    return grid;
}

void fillWithGrain (juce::Graphics&, const juce::Path&, float) {}

void paintCard (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour accent)
{
    g.setColour (juce::Colour (0xff1a1a1c));
    g.fillRoundedRectangle (bounds, cornerRadius);
    if (accent.getAlpha() != 0)
    {
        g.setColour (accent);
        g.fillRect (bounds.getX() + cornerRadius + 4.0f, bounds.getY() + 0.5f, bounds.getWidth() - 2.0f * cornerRadius - 8.0f, 2.0f);
    }
}

void paintInset (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius)
{
    g.setColour (juce::Colour (0xff0a0b0e));
    g.fillRoundedRectangle (bounds, cornerRadius);
}

void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width));
}

void paintSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption, juce::Colour barColour)
{
    g.setColour (barColour);
    g.fillRect (area.getX(), area.getY() + area.getHeight() / 2 - 1, 10, 2);
    g.setColour (Theme::text);
    g.setFont (makeFont (13.0f));
    g.drawText (caption, area.withTrimmedLeft (16), juce::Justification::centredLeft, true);
}

void drawCentredText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float fontHeight)
{
    g.setColour (colour);
    g.setFont (makeFont (fontHeight));
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace kv
