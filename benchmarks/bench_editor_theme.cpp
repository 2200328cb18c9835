// The theme's drawing costs: the one-off builds (grain texture, a knob cap) and what every repaint
// pays (a knob with its cached cap, a card, a line of text).
#include <benchmark/benchmark.h>

#include "editor/LookAndFeel.h"
#include "editor/Theme.h"

namespace
{
// Calls makeGrainTexture directly rather than getGrainTexture, so each iteration pays for a build
// instead of fetching a texture that may already exist. DoNotOptimize keeps the unused result from
// being discarded.
void BM_GrainTextureBuild (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (kv::makeGrainTexture());
}
BENCHMARK (BM_GrainTextureBuild)->Unit (benchmark::kMillisecond);

void BM_KnobFirstDrawWithCapBuild (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Slider slider;
    for (auto _ : state)
    {
        // Constructed inside the loop so that no cap held by an earlier LookAndFeel can be reused;
        // its construction and destruction are therefore part of the measured time.
        kv::LookAndFeel lf;
        juce::Graphics g (image);
        // The two angles are the ends of the knob's travel in radians: a sweep of 8.8 - 3.77 =
        // 5.03, so position 0.4 points at 3.77 + 0.4 * 5.03 = 5.78.
        lf.drawRotarySlider (g, 0, 0, 64, 64, 0.4f, 3.77f, 8.8f, slider);
    }
}
BENCHMARK (BM_KnobFirstDrawWithCapBuild)->Unit (benchmark::kMicrosecond);

void BM_KnobRepaint (benchmark::State& state)
{
    const int size = (int) state.range (0);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Slider slider;
    slider.setRange (-24.0, 24.0);
    // Outlives the loop, unlike in the first-draw case, so a cap built by the first draw can serve
    // the later ones.
    kv::LookAndFeel lf;
    float p = 0.0f;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Wipes the previous frame, so knobs don't pile up on one another. The fill is timed too
        // and grows with the area: 1600 pixels at size 40, 12100 at 110.
        g.fillAll (kv::Theme::dark);
        lf.drawRotarySlider (g, 0, 0, size, size, p, 3.77f, 8.8f, slider);
        // Moves the knob by a hundredth per draw, so successive frames differ and about a hundred
        // draws make one sweep.
        p = p > 1.0f ? 0.0f : p + 0.01f;
    }
}
BENCHMARK (BM_KnobRepaint)->Arg (40)->Arg (64)->Arg (110)->Unit (benchmark::kMicrosecond);

void BM_PaintCard (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 420, 320, true);
    // Fetched before the loop so that a build on first use stays out of the card's time.
    kv::getGrainTexture();
    for (auto _ : state)
    {
        juce::Graphics g (image);
        kv::paintCard (g, { 10.0f, 10.0f, 400.0f, 300.0f }, 8.0f, kv::Theme::accent);
    }
}
BENCHMARK (BM_PaintCard)->Unit (benchmark::kMicrosecond);

void BM_DrawCentredText (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        kv::drawCentredText (g, { 0, 0, 200, 20 }, "FILTER ENVELOPE", kv::Theme::text, 13.0f);
    }
}
BENCHMARK (BM_DrawCentredText)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
// Times the layers of a card one by one, chosen by the argument: 0 shadow, 1 grain, 2 body
// gradient, 3 corner sheen, 4 edge stroke, 5 the complete paintCard. The path has the same
// rectangle and radius as the paintCard call, so the layers can be weighed against the total.
void BM_CardParts (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 420, 320, true);
    juce::Path card;
    card.addRoundedRectangle (10.0f, 10.0f, 400.0f, 300.0f, 8.0f);
    kv::getGrainTexture();
    const int part = (int) state.range (0);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (part == 0)
            juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xb2), 10, { 0, 4 }).drawForPath (g, card);
        else if (part == 1)
            kv::fillWithGrain (g, card, 0.9f);
        else if (part == 2)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff232326), 10, 10, juce::Colour (0xff111113), 10, 310, false));
            g.fillPath (card);
        }
        else if (part == 3)
        {
            g.saveState();
            // The fill below is a plain rectangle; this clip gives it the card's rounded corners,
            // and its cost belongs to the layer.
            g.reduceClipRegion (card);
            // Fades from about 4 % white (11 / 255) at the top left corner to nothing at (210,
            // 160), the card's centre.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0b), 10, 10,
                                                     juce::Colours::white.withAlpha ((juce::uint8) 0), 210, 160, false));
            g.fillRect (10, 10, 400, 300);
            g.restoreState();
        }
        else if (part == 4)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x24), 10, 10,
                                                     juce::Colours::black.withAlpha ((juce::uint8) 0x8c), 10, 310, false));
            // The stroke is centred on the path, so 0.6 pixels fall on either side of the card's
            // edge.
            g.strokePath (card, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        else
        {
            kv::paintCard (g, { 10.0f, 10.0f, 400.0f, 300.0f }, 8.0f, juce::Colours::transparentBlack);
        }
    }
}
BENCHMARK (BM_CardParts)->DenseRange (0, 5)->Unit (benchmark::kMicrosecond);
} // namespace
