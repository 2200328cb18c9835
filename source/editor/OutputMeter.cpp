/*
 * Turns the peaks and clip flag that the processor keeps in atomics into two vertical level bars
 * under a clip lamp. Each refresh() takes the peaks, ages the held levels and repaints only if the
 * picture summarised by computeShown() has changed. Painting uses the same layout and held levels,
 * and a mouse press clears the clip flag.
 */
#include "OutputMeter.h"

#include "Theme.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>

namespace kv
{
namespace
{
constexpr float floorDb = -60.0f;
constexpr float spanDb = 66.0f; // -60 dB .. +6 dB
constexpr float lampHeight = 8.0f, lampGap = 3.0f;

// A peak as the audio thread stored it: anything that is not a finite level above 0 counts as 0.
float takePeak (std::atomic<float>& peak) noexcept
{
    // Reading also resets the peak to 0, so each refresh gets only what arrived since the last
    // one; a second reader would steal peaks.
    const float p = peak.exchange (0.0f);
    return std::isfinite (p) && p > 0.0f ? p : 0.0f;
}

struct MeterLayout
{
    juce::Rectangle<float> lamp, left, right;
};

MeterLayout layoutFor (float w, float h) noexcept
{
    // The lamp takes height first, then the gap, then the bars: 20 x 100 gives bars 9 wide and 89
    // high from y = 11, while a height of 5 leaves them none.
    const float L = juce::jmin (h, lampHeight);
    const float G = juce::jmin (h - L, lampGap);
    const float barTop = L + G, barHeight = h - L - G;
    const float bw = juce::jmin (w, (w - 2.0f) * 0.5f);
    const float rightX = bw + juce::jmin (w - bw, 2.0f);
    return { { 1.0f, 0.0f, juce::jmax (w - 2.0f, 0.0f), L },
             { 0.0f, barTop, juce::jmax (bw, 0.0f), barHeight },
             { rightX, barTop, juce::jmax (w - rightX, 0.0f), barHeight } };
}
} // namespace

OutputMeter::OutputMeter (BrimvolterAudioProcessor& p) : processor (p)
{
    setRepaintsOnMouseActivity (false);
    shown = computeShown (processor.outputClipped.load());
}

OutputMeter::~OutputMeter() = default;

float OutputMeter::toDecibels (float level) noexcept
{
    // Written as a negation so that NaN, like zero and negatives, gives the floor and never
    // reaches log10.
    if (! (level > 0.0f))
        return floorDb;
    return juce::jmax (floorDb, 20.0f * std::log10 (level));
}

float OutputMeter::toFillFraction (float level) noexcept
{
    // Full scale (1.0, 0 dB) fills 60/66, about 91% of the bar.
    return juce::jlimit (0.0f, 1.0f, (toDecibels (level) - floorDb) / spanDb);
}

juce::Colour OutputMeter::toBarColour (float level) noexcept
{
    const float dB = toDecibels (level);
    if (dB > -0.1f)
        return barHotColour;
    if (dB > -12.0f)
        return Theme::accent;
    return Theme::blue;
}

OutputMeter::Shown OutputMeter::computeShown (bool clipped) const noexcept
{
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight());
    Shown s;
    // Heights are compared in quarter pixels, so smaller movements cause no repaint.
    s.leftQuarters = (int) std::lround (toFillFraction (heldLeft) * layout.left.getHeight() * 4.0f);
    s.rightQuarters = (int) std::lround (toFillFraction (heldRight) * layout.right.getHeight() * 4.0f);
    // An empty bar has no visible colour, so it is stored as 0.
    s.leftColour = s.leftQuarters > 0 ? toBarColour (heldLeft).getARGB() : 0;
    s.rightColour = s.rightQuarters > 0 ? toBarColour (heldRight).getARGB() : 0;
    s.clipped = clipped;
    return s;
}

void OutputMeter::refresh()
{
    const float pL = takePeak (processor.outputPeakLeft);
    const float pR = takePeak (processor.outputPeakRight);
    // A louder peak shows at once; otherwise the level decays per call, so the fall speed depends
    // on the refresh rate.
    heldLeft = juce::jmax (heldLeft * fallPerRefresh, pL);
    heldRight = juce::jmax (heldRight * fallPerRefresh, pR);

    const auto now = computeShown (processor.outputClipped.load());
    if (! (now == shown))
    {
        shown = now;
        repaint();
    }
}

void OutputMeter::mouseDown (const juce::MouseEvent&)
{
    processor.outputClipped.exchange (false);
    shown.clipped = false;
    repaint();
}

void OutputMeter::paintBar (juce::Graphics& g, juce::Rectangle<float> area, float level)
{
    g.setColour (barBackgroundColour);
    g.fillRoundedRectangle (area, 2.0f);

    const float fill = area.getHeight() * toFillFraction (level);
    if (! (fill > 0.0f))
        return;

    g.setColour (toBarColour (level));
    g.fillRoundedRectangle (area.withTop (area.getBottom() - fill), 2.0f);
}

void OutputMeter::paint (juce::Graphics& g)
{
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight());

    g.setColour (shown.clipped ? lampLitColour : lampDarkColour);
    g.fillRoundedRectangle (layout.lamp, 2.0f);

    paintBar (g, layout.left, heldLeft);
    paintBar (g, layout.right, heldRight);
}
} // namespace kv
