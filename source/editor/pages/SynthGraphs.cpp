/*
 * Turns synth settings into the numbers and points that graphs are drawn from, without keeping any
 * state between calls. For a filter curve the functions chain: filterCurveFrequency picks a
 * frequency, filterMagnitude gives the gain there, filterLevelDb converts it, and filterGraphX and
 * filterGraphY place it. The envelope goes from times to points to a path in the same way.
 * Floating-point inputs are checked for NaN and infinity, so a bad value yields a fallback or an
 * empty result.
 */
#include "SynthGraphs.h"

#include "engine/modulation/Lfo.h"

#include <cmath>
#include <complex>

namespace kv
{
namespace
{
constexpr double pi = 3.14159265358979323846;

template <typename T>
T finiteOr (T value, T fallback) noexcept
{
    // Has to come before a clamp: jlimit and jmax work by comparison and let a NaN value through.
    return std::isfinite (value) ? value : fallback;
}
} // namespace

//==============================================================================
double filterMagnitude (int type, double frequency, double cutoff, double resonance) noexcept
{
    const double f = juce::jmax (finiteOr (frequency, 1000.0), 0.0);
    const double fc = juce::jmax (finiteOr (cutoff, 1000.0), 1.0e-3);
    const double r = juce::jlimit (0.0, 1.0, finiteOr (resonance, 0.0));

    if (type == 7 || type == 8)
    {
        double feedback = 0.78 * r + 0.2;
        if (type == 8)
            feedback = -feedback;
        // Squared magnitude of 1 - feedback * e^(-j * 2 pi f / fc), a feedback comb. Positive
        // feedback peaks at multiples of fc, negative feedback halfway between them. At full
        // resonance feedback is 0.98, so a peak reaches 0.6 / 0.02 = 30.
        const double denominator = 1.0 - 2.0 * feedback * std::cos (2.0 * pi * f / fc) + feedback * feedback;
        return 0.6 / std::sqrt (juce::jmax (denominator, 1.0e-12));
    }

    if (type < 0 || type > 6)
        return 1.0;

    // Damping falls from 2 to 0.05 as resonance rises, so the low-pass gain at the cutoff, 1 / k,
    // goes from 0.5 to 20.
    const double k = 2.0 - 1.95 * r;
    const double w = f / fc;
    const std::complex<double> d (1.0 - w * w, k * w);

    std::complex<double> n;
    // The types share the denominator d and differ in the numerator: high-pass, low-pass,
    // band-pass, notch, and a sum that peaks at the cutoff.
    switch (type)
    {
        case 0: case 1: n = { -w * w, 0.0 }; break;
        case 2: case 3: n = { 1.0, 0.0 }; break;
        case 4:         n = { 0.0, k * w }; break;
        case 5:         n = { 1.0 - w * w, 0.0 }; break;
        default:        n = { 1.0 + w * w, 0.0 }; break;
    }

    const double dm = std::abs (d);
    double m = dm > 0.0 ? std::abs (n) / dm : 1.0e6;
    // Squaring equals two identical stages in series, which doubles the level in dB.
    if (type == 1 || type == 3)
        m *= m;
    return finiteOr (m, 1.0e6);
}

double filterLevelDb (double magnitude) noexcept
{
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (! (magnitude > 0.0))
        return -40.0;
    return juce::jlimit (-40.0, 30.0, finiteOr (20.0 * std::log10 (magnitude), 30.0));
}

double filterCurveFrequency (int index, int numPoints) noexcept
{
    const double t = numPoints > 0 ? (double) index / (double) numPoints : 0.0;
    // Equal steps are equal frequency ratios: index 0 gives 20 Hz, the midpoint about 632 Hz and
    // index numPoints 20 kHz.
    return 20.0 * std::pow (1000.0, t);
}

float filterGraphX (double frequency, float innerWidth) noexcept
{
    const double f = juce::jmax (finiteOr (frequency, 20.0), 1.0e-6);
    return (float) (std::log (f / 20.0) * (double) innerWidth / std::log (1000.0) + 1.0);
}

float filterGraphY (double levelDb, float innerHeight) noexcept
{
    // 0 dB sits in the middle and 36 dB spans half the height. With innerHeight 100, 0 dB is at 51
    // and -36 dB at 101, so the -40 dB floor falls below that edge.
    return (float) ((0.5 * innerHeight + 1.0) - finiteOr (levelDb, 0.0) / 36.0 * 0.5 * innerHeight);
}

//==============================================================================
float envelopeTimeToWidth (float milliseconds) noexcept
{
    const double t = juce::jmax (finiteOr ((double) milliseconds, 0.0), 0.0);
    // Logarithmic, so short times stay distinguishable: 0 ms gives 0.08 and 5000 ms gives 0.33.
    return (float) (std::log10 (t / 10.0 + 1.0) * 0.25 / std::log10 (501.0) + 0.08);
}

EnvelopeShape makeEnvelopeShape (float attackMs, float decayMs, float sustainPercent, float releaseMs,
                                 int width, int height) noexcept
{
    const float W = (float) juce::jmax (width - 16, 0);
    const float H = (float) juce::jmax (height - 16, 0);
    const float a = envelopeTimeToWidth (attackMs);
    const float d = envelopeTimeToWidth (decayMs);
    const float r = envelopeTimeToWidth (releaseMs);
    const float s = juce::jlimit (0.0f, 1.0f, finiteOr (sustainPercent, 0.0f) * 0.01f);

    // Each width is at least 0.08 and hold at least 0.1, so G never comes near zero.
    const float hold = juce::jmax (1.0f - a - d - r, 0.1f);
    // Dividing by G fits the shape to the width. Three stages of 5000 ms take 0.99, hold stays at
    // 0.1 and G is 1.09.
    const float G = a + d + hold + r;

    auto x = [&] (float u) { return 8.0f + W * u / G; };
    auto y = [&] (float v) { return H + 8.0f - v * H; };

    EnvelopeShape shape;
    shape.start = { x (0.0f), y (0.0f) };
    shape.attackControl = { x (0.35f * a), y (0.9f) };
    shape.attackEnd = { x (a), y (1.0f) };
    // At 30 percent of the decay's width the control point has already made 80 percent of the
    // drop, which bends the curve like an exponential fall.
    shape.decayControl = { x (a + 0.3f * d), y (0.2f * (1.0f - s) + s) };
    shape.decayEnd = { x (a + d), y (s) };
    shape.holdEnd = { x (a + d + hold), y (s) };
    shape.releaseControl = { x (a + d + hold + 0.3f * r), y (0.2f * s) };
    shape.end = { x (G), y (0.0f) };
    shape.guideX[0] = (int) x (a);
    shape.guideX[1] = (int) x (a + d);
    shape.guideX[2] = (int) x (a + d + hold);
    return shape;
}

juce::Path makeEnvelopePath (const EnvelopeShape& shape)
{
    juce::Path path;
    path.startNewSubPath (shape.start);
    path.quadraticTo (shape.attackControl, shape.attackEnd);
    path.quadraticTo (shape.decayControl, shape.decayEnd);
    path.lineTo (shape.holdEnd);
    path.quadraticTo (shape.releaseControl, shape.end);
    return path;
}

//==============================================================================
float warpDisplayPhase (int mode, float h, float e) noexcept
{
    h = juce::jlimit (0.0f, 0.99999f, finiteOr (h, 0.0f));
    e = juce::jlimit (0.0f, 1.0f, finiteOr (e, 0.0f));

    switch (mode)
    {
        case 1: // Bend
        {
            // The exponent runs from 1 (unchanged) to 7, mirrored around 0.5. With e = 0.5, h =
            // 0.25 becomes 0.5 * 0.5^4 = 0.03125.
            const float exponent = 6.0f * e + 1.0f;
            return h < 0.5f ? 0.5f * std::pow (2.0f * h, exponent)
                            : 1.0f - 0.5f * std::pow (2.0f * (1.0f - h), exponent);
        }
        case 2: // Sync
        {
            const float t = h * (7.0f * e + 1.0f);
            return t - std::floor (t);
        }
        case 3: // Mirror
        {
            const float t = h < 0.5f ? 2.0f * h : 2.0f - 2.0f * h;
            return h + e * (t - h);
        }
        case 4: // Pulse
            // At e = 1 the whole cycle is squeezed into the first tenth, then the phase holds at
            // 1.
            return juce::jmin (h / (1.0f - 0.9f * e), 1.0f);
        case 5: // FM
            return h + std::sin (2.0f * (float) pi * h) * e * 0.25f;
        default:
            return h;
    }
}

std::optional<float> wavetablePositionAt (float x, int width) noexcept
{
    const int inner = width - 28;
    if (inner <= 0 || ! std::isfinite (x))
        return std::nullopt;
    // The 14 px margins clamp to the ends: at width 228, x = 114 gives 50.
    const float f = juce::jlimit (0.0f, 1.0f, (x - 14.0f) / (float) inner);
    return f * 100.0f;
}

int wavetableCurrentLayer (float position01) noexcept
{
    // Maps the position onto 22 layers, 0 to 21: 0.25 gives 5.25, hence layer 5.
    return juce::jlimit (0, 21, juce::roundToInt (juce::jlimit (0.0f, 1.0f, finiteOr (position01, 0.0f)) * 21.0f));
}

//==============================================================================
float lfoDisplayValue (int shape, double p, std::int64_t cycle, int lfoIndex) noexcept
{
    // Just inside the cycle at the right edge, so neither the random shapes nor the saws and the
    // square show the next cycle's first value there.
    constexpr double lastInside = 1.0 - 1.0e-7;
    const double inside = juce::jlimit (0.0, lastInside, finiteOr (p, 0.0));
    // The sum must stay double: as a float, 3.9999999 would round to 4 and land in the next cycle.
    return lfoShape (shape, (double) cycle + inside, lfoIndex);
}
} // namespace kv
