/*
 * Draws an ADSR curve from four parameter values read afresh at paint time. A refresh compares a
 * signature of those values with the last one and requests a repaint on a difference; paint then
 * hands the cached picture a key and the routine that draws it.
 */
#include "EnvelopeGraph.h"

#include "engine/processor/PluginProcessor.h"
#include "../Theme.h"
#include "ParameterSignature.h"
#include "SynthGraphs.h"

namespace kv
{
EnvelopeGraph::EnvelopeGraph (BrimvolterAudioProcessor& p, const juce::String& parameterPrefix, juce::Colour c)
    : processor (&p), prefix (parameterPrefix), colour (c)
{
    // The order is fixed: paintPicture passes ids[0] to ids[3] to makeEnvelopeShape as attack,
    // decay, sustain and release.
    ids = { prefix + "_attack", prefix + "_decay", prefix + "_sustain", prefix + "_release" };
    setInterceptsMouseClicks (false, false);
}

EnvelopeGraph::~EnvelopeGraph() = default;

float EnvelopeGraph::timeToWidth (float milliseconds) noexcept
{
    return envelopeTimeToWidth (milliseconds);
}

void EnvelopeGraph::paint (juce::Graphics& g)
{
    // Whatever paintPicture draws from must go into this key, or the cached picture would go
    // stale.
    CacheKey key;
    for (const auto& id : ids)
        key.add (readParameterValue (*processor, id));
    picture.draw (g, *this, key.add (colour).value, [this] (juce::Graphics& pg) { paintPicture (pg); });
}

void EnvelopeGraph::paintPicture (juce::Graphics& g)
{
    paintInset (g, getLocalBounds().toFloat(), 5.0f);

    const auto shape = makeEnvelopeShape (readParameterValue (*processor, ids[0]), readParameterValue (*processor, ids[1]),
                                          readParameterValue (*processor, ids[2]), readParameterValue (*processor, ids[3]),
                                          getWidth(), getHeight());
    const auto path = makeEnvelopePath (shape);
    // Leaves 8 px above and below: a height of 150 gives 134, so the guides run from 8 to 142.
    const float H = (float) juce::jmax (getHeight() - 16, 0);

    // Only the copy is closed; the stroke below uses the open path and so gets no closing edge.
    juce::Path fill (path);
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x59), 0.0f, 8.0f,
                                             colour.withAlpha ((juce::uint8) 0x05), 0.0f, H + 8.0f, false));
    g.fillPath (fill);

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (H > 0.0f)
    {
        g.setColour (Theme::grid);
        for (int x : shape.guideX)
            g.drawVerticalLine (x, 8.0f, H + 8.0f);
    }
}

void EnvelopeGraph::refresh()
{
    auto now = makeParameterSignature (*processor, ids);
    if (now != signature)
    {
        signature = std::move (now);
        repaint();
    }
}
} // namespace kv
