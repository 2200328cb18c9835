/*
 * Turns an effect's parameter values into a small picture with a caption. The work is split in
 * two: the make and get functions compute plain curves, bars, slices or dots in normalised units
 * without touching the screen, and the paint functions map them through an FxPlotArea to pixels
 * and draw them. paintFxPicture ties both together, choosing the picture and the caption by the
 * same effect index, so the two switches must keep the same order. Random textures use fixed
 * seeds, so equal values give an equal picture at each repaint.
 */
#include "EffectPictures.h"

#include "../Theme.h"
#include "../../engine/effects/BeatTables.h"
#include "../../engine/effects/DriveFx.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace kv
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Values from the parameter store are finite; a broken one draws as its parameter's floor
// instead of spreading NaN through a picture.
float finite (float v, float fallback = 0.0f) noexcept { return std::isfinite (v) ? v : fallback; }

// Turns a percentage into a factor: 100 gives 1, and a NaN or infinite mix counts as 0.
float mixLevel (float mix) noexcept { return finite (mix) * 0.01f; }

// A choice parameter's index, the way the effect chain reads it.
int choiceIndex (float value, int size) noexcept { return beatTableIndex (value, size); }

long nearest (float v) noexcept
{
    // The limit of a thousand million keeps the result within a 32-bit long, since lround has no
    // defined result for values that do not fit. NaN has already become 0 by then.
    return std::lround (juce::jlimit (-1.0e9f, 1.0e9f, finite (v)));
}

juce::String integerText (float v) { return juce::String ((juce::int64) nearest (v)); }
} // namespace

FxPlotArea getFxPlotArea (float width, float height) noexcept
{
    // Leaves 8 px above and below. For a height of 100 the plot is 84 high, its centre lies at 50
    // and the amplitude is 35.28. At 0.42 rather than 0.5 of the height, a curve may exceed 1 a
    // little, up to about 1.19, before leaving the plot.
    FxPlotArea p;
    p.width = std::max (width - 18.0f, 0.0f);
    p.height = std::max (height - 16.0f, 0.0f);
    p.centreY = 8.0f + 0.5f * p.height;
    p.amplitude = 0.42f * p.height;
    return p;
}

//==============================================================================
CrushCurves makeCrushCurves (float bits, float rate, float mix)
{
    constexpr float samplesAcross = 436.36365f; // 48000 / 110: two cycles of 110 Hz at 48 kHz
    const float m = mixLevel (mix);
    // Quantising steps per polarity: 4 bits give 8 levels, so values move in steps of 1/8.
    // Fractional bit counts work too.
    const float levels = std::pow (2.0f, finite (bits, 1.0f) - 1.0f);
    const float r = finite (rate);
    // Samples for which one value is held: a rate of 4800 gives 10, and rates of 48000 or more
    // give 1. A rate of zero or less would divide by zero or go negative, so it becomes 0, which
    // freezes the wet curve at the sine's starting value.
    const float hold = r > 0.0f ? std::max (48000.0f / r, 1.0f) : 0.0f; // 0: one held sample

    CrushCurves c;
    c.dry.reserve (601);
    c.wet.reserve (601);
    for (int i = 0; i <= 600; ++i)
    {
        const float t = (float) i / 600.0f;
        const float dry = std::sin (4.0f * pi * t);
        const float n = t * samplesAcross;
        // Rounds the position down to the start of its hold: with a hold of 10, position 25 reads
        // the sine at 20. The value there is then rounded to a level, so 0.7 with 8 levels becomes
        // 6/8 = 0.75.
        const float held = hold > 0.0f ? std::floor (n / hold) * hold : 0.0f;
        const float q = std::round (std::sin (4.0f * pi * held / samplesAcross) * levels) / levels;
        c.dry.push_back ({ t, dry });
        c.wet.push_back ({ t, dry + (q - dry) * m });
    }
    return c;
}

FxCurve makeDriveCurve (int type, float amount, float mix)
{
    const float m = mixLevel (mix);
    // An amount of 100 means 36 dB, a gain of about 63.
    const float gain = juce::Decibels::decibelsToGain (0.36f * finite (amount));
    const float t = std::tanh (0.35f * gain);
    // Makes up for the loudness the gain adds. For a tanh shape an input of 0.35 comes out as 0.35
    // at whatever amount; at 100 the factor itself is about 0.35, at 0 it is about 1.04. A gain so
    // low that tanh gives 0 would divide by zero, so the factor is then 1.
    const float norm = t > 0.0f ? 0.35f / t : 1.0f;

    FxCurve curve;
    curve.reserve (201);
    for (int i = 0; i <= 200; ++i)
    {
        const float x = (float) i / 100.0f - 1.0f;
        // The limit of 1.15 stays below the 1.19 or so at which a value leaves the plot.
        const float y = juce::jlimit (-1.15f, 1.15f, driveShape (type, x * gain) * norm);
        // The input runs from -1 to 1 but is stored as 0..1 across. Mix blends towards y = x, so
        // at 0 the curve is the straight diagonal.
        curve.push_back ({ (x + 1.0f) / 2.0f, x + (y - x) * m });
    }
    return curve;
}

ChorusCurves makeChorusCurves (float rate, float depth, float mix)
{
    const float m = mixLevel (mix);
    // Here f is the number of cycles across the picture, not a frequency: a rate of 1 draws 1.6
    // cycles. The limits keep at least half a cycle visible and stop fast rates from turning into
    // a solid block.
    const float f = juce::jlimit (0.5f, 6.0f, 1.6f * finite (rate));
    // Depth and mix at 100 give 0.95; both at 0 still give 0.09, so the waves never go flat within
    // that range.
    const float height = (0.008f * finite (depth) + 0.15f) * (0.4f * m + 0.6f);

    ChorusCurves c;
    c.first.reserve (201);
    c.second.reserve (201);
    for (int i = 0; i <= 200; ++i)
    {
        const float t = (float) i / 200.0f;
        c.first.push_back ({ t, height * std::sin (2.0f * pi * f * t) });
        c.second.push_back ({ t, height * std::sin (2.0f * pi * f * t + pi / 2.0f) });
    }
    return c;
}

//==============================================================================
DelayPicture makeDelayPicture (float time, float feedback, float pingpong, float tone, float mix)
{
    DelayPicture d;
    d.beats = beatsForChoice (delayTimeBeats, time);
    // The picture widens to eight beats for delays longer than one beat, so that these too show
    // several taps.
    d.spanBeats = d.beats <= 1.0 ? 4 : 8;
    const float fb = finite (feedback) / 100.0f;
    const float pp = finite (pingpong) / 100.0f;
    d.barAlpha = 0.45f + 0.55f * finite (tone) / 100.0f;

    float energy = 0.6f * mixLevel (mix) + 0.4f;
    // Stops when a tap gets too faint to see or falls past the right edge; 63 bounds the loop
    // whatever the values. With half a beat, 50 % feedback and full mix, the energies are 1, 0.5,
    // 0.25 and so on to 0.03, which makes six taps at 0.125 to 0.75.
    for (int w = 1; w <= 63 && energy > 0.02f; ++w)
    {
        const float t = (float) (w * d.beats / d.spanBeats);
        if (t > 1.0f)
            break;
        // Ping-pong weakens one side of each tap, the lower on odd taps and the upper on even
        // ones. At 100 % the taps alternate strictly; at 0 both sides are equal.
        const bool odd = (w % 2) == 1;
        d.taps.push_back ({ t, odd ? energy : energy * (1.0f - pp), odd ? energy * (1.0f - pp) : energy });
        energy *= fb;
    }
    return d;
}

int getDelayTapCount (float time, float feedback, float mix)
{
    // Ping-pong and tone change just the sides and the opacity, not the number of taps, so any
    // fixed values do here.
    return (int) makeDelayPicture (time, feedback, 0.0f, 100.0f, mix).taps.size();
}

//==============================================================================
float getReverbDecaySeconds (float type, float size)
{
    constexpr float lo[] = { 0.25f, 0.9f, 0.5f };
    constexpr float hi[] = { 2.2f, 11.0f, 6.0f };
    const int k = choiceIndex (type, 3);
    const float s = finite (size) / 100.0f;
    // Squaring the size gives finer control over short decays: type 1 at size 50 yields 0.9 + 10.1
    // x 0.25 = 3.425 s, well below the middle of its range. Both tables need one entry per type,
    // matching the 3 passed to choiceIndex.
    return lo[k] + (hi[k] - lo[k]) * s * s;
}

ReverbPicture makeReverbPicture (float type, float size, float damping, float mix)
{
    ReverbPicture r;
    r.decaySeconds = getReverbDecaySeconds (type, size);
    const float dmp = finite (damping) / 100.0f;
    r.darkening = 1.2f * dmp;
    const float level = 0.7f * mixLevel (mix) + 0.3f;
    // More damping evens out the columns: their random shortening is at most 50 % at damping 0 and
    // 15 % at damping 100.
    const float spread = 0.5f - 0.35f * dmp;
    const float decay = std::max (r.decaySeconds, 1.0e-6f);

    juce::Random random (reverbPictureSeed);
    r.columns.reserve (261);
    for (int i = 0; i <= 260; ++i)
    {
        const float t = (float) i / 260.0f;
        // A straight fall that reaches zero at an eighth of the decay time, so the full width
        // stands for eight seconds: a 4 s decay ends in the middle, and one of 11 s is still at 27
        // % of its level at the right edge.
        const float env = std::max (1.0f - 8.0f * t / decay, 0.0f) * level;
        // One draw per column, in order, so a column keeps its noise value while the parameters
        // are being turned.
        const float noise = random.nextFloat();
        r.columns.push_back ({ t, env, (1.0f - noise * spread) * env });
        // Leaves after the first empty column has been stored, which lets the outline run down to
        // the centre line.
        if (env <= 0.0f)
            break;
    }
    return r;
}

//==============================================================================
int getStutterSliceCount (float length, float hold)
{
    const double slice = beatsForChoice (stutterLengthBeats, length);
    double repeat = beatsForChoice (stutterRepeatBeats, hold);
    // Written as a negated comparison so that NaN takes this branch as well as zero.
    if (! (repeat > 0.0))
        repeat = 4.0; // free: drawn as a bar
    // The 0.001 keeps a quotient that rounding left just under a whole number from losing a slice.
    // Slices of a quarter beat in a free repeat give 16; a repeat shorter than its slice still
    // gives 1.
    return juce::jlimit (1, 32, (int) std::floor (repeat / slice + 0.001));
}

std::vector<StutterSlice> makeStutterSlices (float length, float hold, float decay, float pitch, float mix)
{
    const int n = getStutterSliceCount (length, hold);
    const float d = finite (decay) / 100.0f;
    // Three cycles per slice at pitch 0, six at +12, since twelve semitones double the frequency.
    const float f = std::pow (2.0f, finite (pitch) / 12.0f) * 3.0f * 2.0f * pi;
    const float level = 0.65f * mixLevel (mix) + 0.35f;

    std::vector<StutterSlice> slices ((size_t) n);
    float a = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        auto& slice = slices[(size_t) i];
        slice.start = (float) i / (float) n;
        slice.wave.reserve (41);
        for (int j = 0; j <= 40; ++j)
        {
            const float e = (float) j / 40.0f;
            // Each slice restarts the sine at phase 0 and fades to 40 % of its own start, on top
            // of the level it takes from the slices before.
            slice.wave.push_back ({ slice.start + e / (float) n, std::sin (f * e) * (1.0f - 0.6f * e) * a * level });
        }
        // Decay 50 multiplies the level by 0.6 from slice to slice; decay 100 gives 1, 0.2, 0.04.
        a *= 1.0f - 0.8f * d;
    }
    return slices;
}

//==============================================================================
FxCurve makeFlangerCurve (float depth, float feedback, float mix)
{
    const double m = mixLevel (mix);
    // The middle of a delay range from 0.3 ms up to 0.3 plus as much as 7.7 ms: 0.3 ms at depth 0
    // and 4.15 ms at depth 100.
    const double tau = (0.01 * finite (depth) * 7.7 + 0.3 + 0.3) * 0.5; // milliseconds
    // Feedback of 100 becomes 0.9, so the denominator below cannot reach zero for values within
    // -100..100.
    const double fb = 0.009 * finite (feedback);

    FxCurve curve;
    curve.reserve (481);
    for (int i = 0; i <= 480; ++i)
    {
        const double t = i / 480.0;
        const double theta = t * 37699.113 * tau * 0.001; // 2 pi x 6000 Hz across
        const std::complex<double> z = std::polar (1.0, -theta);
        // The response of a comb filter: the dry signal plus its delayed copy, with feedback in
        // the denominator. Dividing by 1 + m puts the level at 0 dB at zero frequency without
        // feedback.
        const std::complex<double> h = (1.0 + m * z) / (1.0 - fb * z);
        const double g = std::abs (h) / (1.0 + m);
        double level = -24.0;
        // In a complete notch g is 0 and has no logarithm, so the level stays at the floor of -24
        // dB. Scaled by 24, the limits become -1 and 0.75.
        if (g > 0.0 && std::isfinite (g))
            level = juce::jlimit (-24.0, 18.0, std::max (20.0 * std::log10 (g), -100.0));
        curve.push_back ({ (float) t, (float) (level / 24.0) });
    }
    return curve;
}

//==============================================================================
int getReverseSliceCount (float length)
{
    const double len = beatsForChoice (reverseLengthBeats, length);
    // Slices in a bar of four beats: half a beat gives 8.
    return juce::jlimit (1, 16, (int) std::lround (4.0 / len));
}

std::vector<FxCurve> makeReverseSwells (float length, float mix)
{
    const int n = getReverseSliceCount (length);
    const float level = 0.65f * mixLevel (mix) + 0.35f;

    std::vector<FxCurve> swells ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const float z = (float) i / (float) n;
        auto& swell = swells[(size_t) i];
        swell.reserve (61);
        for (int j = 0; j <= 60; ++j)
        {
            const float e = (float) j / 60.0f;
            // Five cycles under a rising square envelope, the shape of a sound fading out played
            // backwards. The sine is zero at both ends, so each swell starts and finishes on the
            // centre line.
            swell.push_back ({ z + e / (float) n, std::sin (10.0f * pi * e) * e * e * level });
        }
    }
    return swells;
}

//==============================================================================
int getGrainCount (float density)
{
    return juce::jlimit (1, 60, (int) nearest (density));
}

std::vector<GrainDot> makeGrainCloud (int mode, int count, float spray, float pitchOffset, juce::int64 seed)
{
    const float sp = finite (spray) / 100.0f;
    const float base = finite (pitchOffset) / 24.0f;
    juce::Random random (seed);

    std::vector<GrainDot> grains;
    grains.reserve ((size_t) std::max (count, 0));
    for (int i = 0; i < count; ++i)
    {
        // Spreads the grains evenly, each in the middle of its slot: four of them lie at 0.125,
        // 0.375, 0.625 and 0.875. A count of 0 never gets here, so the division holds.
        float h = ((float) i + 0.5f) / (float) count;
        if (mode == 3) // freeze: the grains crowd the middle
            h = 0.5f + (h - 0.5f) * 0.15f;
        // Both draws happen for each grain even without spray. A grain therefore keeps its random
        // pair when spray or count changes, and turning spray scales the scatter instead of
        // reshuffling it.
        const float across = random.nextFloat(); // two draws per grain: position, then height
        const float height = random.nextFloat();
        GrainDot dot;
        // Full spray moves a grain by up to a quarter of the width either way and 0.45 in height.
        // The limits stop grains at the borders.
        dot.x = juce::jlimit (0.0f, 1.0f, h + (across - 0.5f) * sp * 0.5f);
        dot.value = juce::jlimit (-1.0f, 1.0f, base + (height - 0.5f) * sp * 0.9f);
        dot.reversed = mode == 1 || (mode == 2 && (i % 2) == 1);
        grains.push_back (dot);
    }
    return grains;
}

//==============================================================================
juce::String makeFxCaption (int effectIndex, const FxValueReader& value, const FxChoiceReader& choice)
{
    // Values are cleaned before they reach the text, so a broken one reads as 0.
    auto v = [&value] (const char* name) { return finite (value (name)); };
    auto choiceText = [&] (const char* name) { return choice (name, v (name)); };

    switch (effectIndex)
    {
        case 0:
        {
            const float r = v ("rate");
            const juce::String rateText = r < 10000.0f ? juce::String (r / 1000.0f, 1) : juce::String (r / 1000.0f);
            return juce::String (v ("bits"), 1) + " BIT   " + rateText + " kHz";
        }
        case 1: return choiceText ("type").toUpperCase() + "   " + integerText (v ("amount")) + " %";
        case 2: return juce::String (v ("rate"), 2) + " Hz";
        case 3: return choiceText ("time") + "   FB " + integerText (v ("feedback")) + " %";
        case 4:
        {
            const float t = getReverbDecaySeconds (v ("type"), v ("size"));
            return choiceText ("type").toUpperCase() + "   " + (t < 10.0f ? juce::String (t, 1) : juce::String (t)) + " s";
        }
        case 5: return juce::String (getStutterSliceCount (v ("length"), v ("hold"))) + " x " + choiceText ("length");
        case 6: return juce::String (v ("rate"), 2) + " Hz";
        case 7: return choiceText ("length") + "   BACKWARDS";
        default: return choiceText ("mode").toUpperCase() + "   " + integerText (v ("density")) + " /s";
    }
}

//==============================================================================
namespace
{
juce::Path makePath (const FxCurve& curve, const FxPlotArea& p)
{
    juce::Path path;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const float x = p.xAt (curve[i].x), y = p.yAt (curve[i].y);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

void strokeThin (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void glow (juce::Graphics& g, const FxCurve& curve, const FxPlotArea& p, juce::Colour colour, float width)
{
    strokeGlow (g, makePath (curve, p), colour, width);
}

void verticalLine (juce::Graphics& g, float x, float top, float bottom)
{
    if (bottom > top)
        g.drawVerticalLine (juce::roundToInt (x), top, bottom);
}

void paintCrush (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    // Raw values are passed on here because makeCrushCurves filters them itself.
    const auto curves = makeCrushCurves (value ("bits"), value ("rate"), value ("mix"));
    strokeThin (g, makePath (curves.dry, p), Theme::grey.withAlpha (0.6f));
    glow (g, curves.wet, p, Theme::accent, 1.5f);
}

void paintDrive (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    g.setColour (Theme::grey.withAlpha (0.6f));
    // The diagonal is the response without drive, output equal to input, for comparison. The
    // vertical line marks zero input.
    g.drawLine (p.x, p.centreY + p.amplitude, p.x + p.width, p.centreY - p.amplitude, 1.0f);
    verticalLine (g, p.x + 0.5f * p.width, p.y, p.y + p.height);
    const int type = choiceIndex (value ("type"), 4);
    glow (g, makeDriveCurve (type, value ("amount"), value ("mix")), p, Theme::accent, 1.8f);
}

void paintChorus (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    const auto curves = makeChorusCurves (value ("rate"), value ("depth"), value ("mix"));
    glow (g, curves.second, p, Theme::blue, 1.4f);
    glow (g, curves.first, p, Theme::accent, 1.4f);
}

void paintDelay (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    const auto d = makeDelayPicture (value ("time"), value ("feedback"), value ("pingpong"), value ("tone"), value ("mix"));

    g.setColour (Theme::grid.brighter (0.25f));
    for (int j = 1; j < d.spanBeats; ++j)
        verticalLine (g, p.x + ((float) j / (float) d.spanBeats) * p.width, p.y, p.y + p.height);

    auto bars = [&] (float t, float up, float down, juce::Colour upColour, juce::Colour downColour)
    {
        // Centres the 6 px bar on its time. The dry signal sits at 0.01 instead of 0 to bring its
        // bar in from the plot's left edge.
        const float bx = p.xAt (t) - 3.0f;
        g.setColour (upColour);
        g.fillRoundedRectangle (bx, p.centreY - up * p.amplitude, 6.0f, up * p.amplitude, 2.0f);
        g.setColour (downColour);
        g.fillRoundedRectangle (bx, p.centreY, 6.0f, down * p.amplitude, 2.0f);
    };

    const auto dryColour = Theme::white.withAlpha (0.45f);
    bars (0.01f, 1.0f, 1.0f, dryColour, dryColour);
    for (const auto& tap : d.taps)
        bars (tap.t, tap.up, tap.down, Theme::accent.withAlpha (d.barAlpha), Theme::blue.withAlpha (d.barAlpha));
}

void paintReverb (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    const auto r = makeReverbPicture (value ("type"), value ("size"), value ("damping"), value ("mix"));
    const auto noise = Theme::accent.darker (r.darkening);

    juce::Path upper, lower;
    for (size_t i = 0; i < r.columns.size(); ++i)
    {
        const auto& c = r.columns[i];
        const float x = p.xAt (c.t);
        const float half = c.half * p.amplitude;
        g.setColour (noise.withAlpha (0.2f + 0.5f * c.envelope));
        verticalLine (g, x, p.centreY - half, p.centreY + half);

        const float top = p.centreY - c.envelope * p.amplitude, bottom = p.centreY + c.envelope * p.amplitude;
        if (i == 0)
        {
            upper.startNewSubPath (x, top);
            lower.startNewSubPath (x, bottom);
        }
        else
        {
            upper.lineTo (x, top);
            lower.lineTo (x, bottom);
        }
    }
    // The outlines are collected during the loop and stroked afterwards, so that no column is
    // painted over them.
    strokeGlow (g, upper, Theme::accent, 1.3f);
    strokeGlow (g, lower, Theme::accent, 1.3f);
}

void paintStutter (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    const auto slices = makeStutterSlices (value ("length"), value ("hold"), value ("decay"), value ("pitch"), value ("mix"));
    const auto separator = Theme::grid.brighter (0.4f);
    for (const auto& slice : slices)
    {
        glow (g, slice.wave, p, Theme::accent, 1.2f);
        g.setColour (separator);
        verticalLine (g, p.xAt (slice.start), p.y + 4.0f, p.y + p.height - 4.0f);
    }
}

void paintFlanger (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    glow (g, makeFlangerCurve (value ("depth"), value ("feedback"), value ("mix")), p, Theme::accent, 1.4f);
}

void paintReverse (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    for (const auto& swell : makeReverseSwells (value ("length"), value ("mix")))
        glow (g, swell, p, Theme::accent, 1.3f);
}

void paintGrain (juce::Graphics& g, const FxPlotArea& p, const FxValueReader& value)
{
    const int mode = choiceIndex (value ("mode"), 4);
    const float seconds = finite (value ("size")) / 1000.0f; // the width spans one second
    const int count = getGrainCount (value ("density"));
    const float spray = value ("spray");
    const float pitch = finite (value ("pitch"));
    const float fb = finite (value ("feedback")) / 100.0f;
    // A size of 200 ms takes a fifth of the width; very short grains are widened to 3 px to stay
    // visible.
    const float lengthPx = std::max (p.width * seconds, 3.0f);

    auto cloud = [&] (float offset, float alpha, juce::int64 seed)
    {
        for (const auto& dot : makeGrainCloud (mode, count, spray, offset, seed))
        {
            const float yc = p.yAt (dot.value);
            const float x0 = p.xAt (dot.x);
            const auto strong = Theme::accent.withAlpha (alpha), faint = Theme::accent.withAlpha (0.05f);
            // The bright end marks where a grain begins to sound; swapping the colours makes a
            // reversed one swell towards its right end.
            g.setGradientFill (juce::ColourGradient (dot.reversed ? faint : strong, x0, yc,
                                                     dot.reversed ? strong : faint, x0 + lengthPx, yc, false));
            g.fillEllipse (x0, yc - 3.5f, lengthPx, 7.0f);
        }
    };

    // Feedback appears as a second, fainter cloud at twice the pitch offset, drawn first so that
    // the main cloud lies on top. Its own seed gives it a different scatter.
    if (fb > 0.01f)
        cloud (2.0f * pitch, 0.25f * fb, grainFeedbackSeed);
    cloud (pitch, 0.45f * mixLevel (value ("mix")) + 0.35f, grainMainSeed);
}
void paintPicture (juce::Graphics& g, int effectIndex, const FxPlotArea& p, const FxValueReader& value)
{
    switch (effectIndex)
    {
        case 0: paintCrush (g, p, value); break;
        case 1: paintDrive (g, p, value); break;
        case 2: paintChorus (g, p, value); break;
        case 3: paintDelay (g, p, value); break;
        case 4: paintReverb (g, p, value); break;
        case 5: paintStutter (g, p, value); break;
        case 6: paintFlanger (g, p, value); break;
        case 7: paintReverse (g, p, value); break;
        default: paintGrain (g, p, value); break;
    }
}
} // namespace

void paintFxPicture (juce::Graphics& g, int effectIndex, int width, int height,
                     const FxValueReader& value, const FxChoiceReader& choice)
{
    paintInset (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 5.0f);
    const auto p = getFxPlotArea ((float) width, (float) height);

    if (p.width > 0.0f)
    {
        g.setColour (Theme::grid);
        g.drawHorizontalLine (juce::roundToInt (p.centreY), p.x, p.x + p.width);
    }

    {
        // Nothing of a picture spills over the well's rim (grains near the right end are longer
        // than the space left).
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path well;
        well.addRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (1.0f), 4.0f);
        g.reduceClipRegion (well);
        paintPicture (g, effectIndex, p, value);
    }

    g.setColour (Theme::dimText);
    g.setFont (makeFont (9.5f));
    // Each edge is rounded by itself and the size taken as the difference, so the right and bottom
    // edges land on the plot's rounded edges. The caption comes last, outside the clip, to stay on
    // top of the picture.
    const juce::Rectangle<int> captionArea (juce::roundToInt (p.x), juce::roundToInt (p.y),
                                            juce::roundToInt (p.x + p.width) - juce::roundToInt (p.x),
                                            juce::roundToInt (p.y + p.height) - juce::roundToInt (p.y));
    g.drawText (makeFxCaption (effectIndex, value, choice), captionArea, juce::Justification::topRight, false);
}
} // namespace kv
