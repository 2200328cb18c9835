/*
 * Turns wavetables into stereo sound, chunk by chunk, for several oscillators that each play
 * either as unison wavetable voices or as grains. prepare must run first. startNote then copies
 * the parameters straight into the per-oscillator states, while render moves those states
 * gradually towards the parameters it reads. Each oscillator fills the shared scratch arrays,
 * which are added to the direct and filter buses before the next one starts. Warped wavetables
 * take a detour: they are rendered at twice the rate with their jumps and kinks smoothed, then
 * brought back down by the decimator.
 */
#include "VoiceOscillators.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv
{
namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr double phaseScale = 4294967296.0; // 2^32: one cycle in 0.32 fixed point
// 2^-24, the scale for a phase whose low 8 bits have been dropped.
constexpr float phaseToFloat = 1.0f / 16777216.0f;

inline float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// Round half to even (the current rounding mode), non-finite as 0.
inline int roundEven (float v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    // The limit comes before the cast because converting an out-of-range float to int is
    // undefined. Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, v));
}

// Round half away from zero, non-finite as 0.
inline int roundAway (float v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    return (int) std::round (juce::jlimit (-1.0e6f, 1.0e6f, v));
}

// Maps 0, 0.5 and 1 to themselves but flattens both ends, so a linear fade starts and stops
// without a corner.
inline float smoothstep (float v) noexcept { return (3.0f - 2.0f * v) * v * v; }

inline float moveToward (float value, float target, float step) noexcept
{
    // The min and max stop at the target, so a step larger than the remaining distance cannot
    // overshoot.
    if (value < target)
        return std::min (value + step, target);
    if (value > target)
        return std::max (value - step, target);
    return value;
}

// The phase as a float in 0..1 (24 significant bits, exactly representable).
inline float phaseValue (std::uint32_t phase) noexcept { return (float) (phase >> 8) * phaseToFloat; }

inline std::uint32_t phaseFromFloat (float phase) noexcept
{
    // Written as a negated range test so that NaN also enters the branch and becomes 0. Other
    // finite values keep their fractional part: 1.25 and -0.75 both give 0.25.
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = std::isfinite (phase) ? phase - std::floor (phase) : 0.0f;
    const double scaled = (double) phase * phaseScale;
    // A tiny negative input such as -1e-9 wraps to exactly 1.0f after rounding. That would scale
    // to 2^32, which does not fit in 32 bits, so it becomes phase 0.
    return scaled >= phaseScale ? 0u : (std::uint32_t) scaled;
}

inline float wrapUnit (float x) noexcept { return x - std::floor (x); }

// Hann window 0.5 - 0.5 cos (2 pi k / 4096), k = 0..4096, read with linear interpolation.
struct HannTable
{
    static constexpr int size = 4096;
    // Two entries more than size, because a read at x = size still touches values[i + 1].
    float values[size + 2] {};

    HannTable()
    {
        for (int k = 0; k <= size + 1; ++k)
            values[k] = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * k / size));
    }

    float operator() (float x) const noexcept // x in 0..size
    {
        const int i = juce::jlimit (0, size, (int) x);
        const float f = x - (float) i;
        return values[i] + (values[i + 1] - values[i]) * f;
    }
};

const HannTable& hannTable()
{
    static const HannTable table;
    return table;
}

// One table at one mip level, read exactly as Wavetable::sampleMorph does but without the checks
// (position and phase are already sanitised by the caller).
struct LevelView
{
    // Frames of one level lie one after another, size samples apart. The mask wraps indices
    // correctly for power-of-two sizes, which is what lets cubic read one sample before the start
    // and two past the end.
    const float* base = nullptr; // frame 0 of the level
    int size = 256, mask = 255;
    float sizeF = 256.0f;
    int frameCount = 1;
    float lastFrame = 0.0f;      // frameCount - 1

    LevelView (const Wavetable& table, int level) noexcept
        : base (table.frameData (0, level)),
          size (Wavetable::levelSize (level)),
          mask (size - 1),
          sizeF ((float) size),
          frameCount (table.frameCount),
          lastFrame ((float) (table.frameCount - 1))
    {
    }

    static float cubic (const float* d, int mask, float x) noexcept
    {
        const int i = (int) x;
        const float f = x - (float) i;
        const float y0 = d[(i - 1) & mask];
        const float y1 = d[i & mask];
        const float y2 = d[(i + 1) & mask];
        const float y3 = d[(i + 2) & mask];
        // A Catmull-Rom cubic: it gives y1 at f = 0 and y2 at f = 1, and its slope matches between
        // neighbouring segments.
        return ((((y1 - y2) * 1.5f + (y3 - y0) * 0.5f) * f + (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3)) * f
                + (y2 - y0) * 0.5f) * f + y1;
    }

    // position in 0..1, phase in 0..1 (1 itself wraps to 0 through the mask)
    float operator() (float position, float phase) const noexcept
    {
        const float x = sizeF * phase;
        if (frameCount <= 1)
            return cubic (base, mask, x);
        const float m = lastFrame * position;
        // Capped at the last but one frame so that frame k + 1 exists. With 5 frames, position 1
        // gives m = 4 and k = 3, and the blend weight of 1 then selects frame 4.
        const int k = std::min ((int) m, frameCount - 2);
        const float* a = base + (std::ptrdiff_t) k * size;
        const float va = cubic (a, mask, x);
        const float vb = cubic (a + size, mask, x);
        return va + (vb - va) * (m - (float) k);
    }

    // Value at any phase (wrapped into 0..1) and its slope per cycle over +-half a table sample.
    float at (float position, float phase) const noexcept { return (*this) (position, wrapUnit (phase)); }
    float slope (float position, float phase) const noexcept
    {
        // The two reads are one table sample apart in total, so dividing by 2h turns their
        // difference into change per cycle. at wraps both phases, which makes the slope valid
        // right at 0 and 1.
        const float h = 0.5f / sizeF;
        return (at (position, phase + h) - at (position, phase - h)) / (2.0f * h);
    }
};

inline float warpPhase (int mode, float s, float u) noexcept
{
    // s is the phase and u the warp amount, both in 0..1. At u = 0 each shape returns s itself,
    // apart from wrapping and rounding.
    switch (mode)
    {
        case 1: // Bend
        {
            // The exponent runs from 1 to 7. The two halves meet at 0.5 with the same slope, and
            // for u above 0 the curve is flat at both ends of the cycle.
            const float e = 6.0f * u + 1.0f;
            return s < 0.5f ? 0.5f * std::pow (2.0f * s, e) : 1.0f - 0.5f * std::pow (2.0f - 2.0f * s, e);
        }
        case 2: // Sync
            // The table is read 1 to 8 times per cycle. With u = 0.5 the factor is 4.5, so the
            // cycle ends halfway through a read.
            return wrapUnit ((7.0f * u + 1.0f) * s);
        case 3: // Mirror
        {
            // m rises from 0 to 1 and falls back to 0. At u = 1 the table is played forwards and
            // then backwards; smaller amounts blend this with the plain phase.
            const float m = s < 0.5f ? 2.0f * s : 2.0f - 2.0f * s;
            return s + u * (m - s);
        }
        case 4: // Pulse
            // The table is finished after 1 - 0.9u of the cycle and then held at its end. At u = 1
            // it plays in the first tenth.
            return std::min (s / (1.0f - 0.9f * u), 1.0f);
        case 5: // FM
            return s + 0.25f * u * std::sin (twoPi * s);
        default:
            return s;
    }
}

inline float bandwidthFactor (int mode, float w) noexcept
{
    // The steepest slope of the matching curve in warpPhase, meaning how much faster than normal
    // the table can be read. For FM it is 1 + 0.25 * 2 pi * w, hence 1.571. A change to one of the
    // two functions needs the same change in the other.
    switch (mode)
    {
        case 1: return 6.0f * w + 1.0f;
        case 2: return 7.0f * w + 1.0f;
        case 3: return w + 1.0f;
        case 4: return 1.0f / (1.0f - 0.9f * w);
        case 5: return 1.571f * w + 1.0f;
        default: return 1.0f;
    }
}
} // namespace

//==============================================================================
struct VoiceOscillators::Parameters
{
    // Filled once per oscillator and chunk with non-finite values already replaced by 0, but not
    // limited to any range.
    float values[VoiceParameters::numOscParams];
    float operator[] (VoiceParameters::OscOffset o) const noexcept { return values[o]; }
};

// One unison voice's work for one chunk.
struct VoiceOscillators::UnisonJob
{
    // Points to a LevelView on the caller's stack, so a job must not outlive the call it was built
    // for.
    const LevelView* view = nullptr;
    int warpMode = 0;
    int numSamples = 0;                       // n, or 2n when oversampled
    std::uint32_t increment = 0;              // per rendered sample, 0.32 fixed point
    float positionStart = 0.0f, positionEnd = 0.0f;
    float warpStart = 0.0f, warpEnd = 0.0f;
    float gainStart[2] {}, gainEnd[2] {};
    float* out[2] {};
    float* carry = nullptr;                   // two values: correction due after the block
};

namespace
{
// Adds a jump/kink correction t samples past the event (0 <= t < 1) to sample j and j + 1.
inline void addCorrection (float* outL, float* outR, int j, int n, float jump, float kink, float t,
                           float gL, float gR, float* carry) noexcept
{
    // The event lies between samples j and j + 1, and t is the distance from the event to sample j
    // + 1. The jump is spread over both samples as a polynomial step residual, and the kink, a
    // change of slope per sample, as the integrated form. With t = 0.25 and a jump of 1, sample j
    // gets 0.03125 and the next one -0.28125.
    const float t2 = t * t;
    const float r = 1.0f - t;
    const float current = kink * t2 * t * (1.0f / 6.0f) + 0.5f * jump * t2;
    const float next = 0.5f * jump * (2.0f * t - t2 - 1.0f) + kink * r * r * r * (1.0f / 6.0f);
    outL[j] += current * gL;
    outR[j] += current * gR;
    if (j + 1 < n)
    {
        outL[j + 1] += next * gL;
        outR[j + 1] += next * gR;
    }
    else
    {
        // Sample j + 1 belongs to the next chunk, so its share is kept with the gains already
        // applied. It accumulates because several unison voices can have an event at the end of
        // the same chunk.
        carry[0] += next * gL;
        carry[1] += next * gR;
    }
}
} // namespace

//==============================================================================
VoiceOscillators::Decimator::Decimator()
{
    // The down path of juce::dsp::Oversampling<float> (2 channels, one 2x stage,
    // filterHalfBandPolyphaseIIR, maximum quality): transition width 0.12 x 0.5, -75 dB stop band.
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.06f, -75.0f);
    int count = 0;
    for (int i = 0; i < structure.directPath.size() && count < maxCoefficients; ++i)
        coefficients[count++] = structure.directPath.getObjectPointer (i)->coefficients[0];
    // Starts at 1 because the first element of the delayed path is a plain delay, which process
    // does with its own delay variable.
    for (int i = 1; i < structure.delayedPath.size() && count < maxCoefficients; ++i)
        coefficients[count++] = structure.delayedPath.getObjectPointer (i)->coefficients[0];
    numCoefficients = count;
    // Relies on the direct path having as many stages as the delayed one, or one more: five
    // coefficients split into three and two.
    directStages = count - count / 2;
}

void VoiceOscillators::Decimator::reset() noexcept
{
    std::memset (state, 0, sizeof (state));
    delayed[0] = delayed[1] = 0.0f;
}

void VoiceOscillators::Decimator::process (const float* inLeft, const float* inRight, float* outLeft,
                                           float* outRight, int n) noexcept
{
    const float* in[2] = { inLeft, inRight };
    float* out[2] = { outLeft, outRight };
    for (int c = 0; c < 2; ++c)
    {
        float* v = state[c];
        float delay = delayed[c];
        for (int i = 0; i < n; ++i)
        {
            // Even input samples go through the direct stages and odd ones through the delayed
            // stages. Each branch therefore runs at the output rate, and no filter work is spent
            // on samples that would be dropped.
            float input = in[c][2 * i];
            for (int s = 0; s < directStages; ++s)
            {
                const float output = coefficients[s] * input + v[s];
                // First-order allpass with a single state value. The state needs the output just
                // computed, so the two lines cannot be swapped.
                v[s] = input - coefficients[s] * output;
                input = output;
            }
            const float direct = input;

            input = in[c][2 * i + 1];
            for (int s = directStages; s < numCoefficients; ++s)
            {
                const float output = coefficients[s] * input + v[s];
                v[s] = input - coefficients[s] * output;
                input = output;
            }
            // The odd branch is used one output sample late. Saving its last value in delayed
            // keeps the filter continuous from one block to the next.
            out[c][i] = (delay + direct) * 0.5f;
            delay = input;
        }
        delayed[c] = delay;

        // As the framework's oversampler does after every block: tiny states become 0, so a silent
        // oscillator settles to exact silence instead of decaying into denormals.
        for (int s = 0; s < numCoefficients; ++s)
            if (! (v[s] < -1.0e-8f || v[s] > 1.0e-8f))
                v[s] = 0.0f;
    }
}

//==============================================================================
VoiceOscillators::VoiceOscillators()
{
    for (auto& s : states)
        s.panGains[0][0] = -1.0f;
}

VoiceOscillators::~VoiceOscillators() = default;

void VoiceOscillators::prepare (double sampleRate)
{
    // The negated test also rejects NaN. An earlier valid setup stays in use in that case.
    if (! (sampleRate > 0.0))
        return;
    rate = sampleRate;
    for (auto& d : decimators)
        d = std::make_unique<Decimator>();
    // Builds the static table now, so that the first grain does not have to pay for it during
    // rendering.
    hannTable();
    // No valid chunk has this length, so the next render must recompute the coefficients for the
    // new rate.
    coefficientChunk = -1;
    prepared = true;
}

void VoiceOscillators::resetPhases (juce::Random& random) noexcept
{
    for (int o = 0; o < numOscillators; ++o)
    {
        // The first unison voice starts at phase 0 for a repeatable attack, while the others are
        // scattered so that they do not start in step.
        phases[(size_t) o][0] = 0;
        for (int u = 1; u < maxUnison; ++u)
            phases[(size_t) o][(size_t) u] = phaseFromFloat (random.nextFloat());

        auto& engine = grainEngines[(size_t) o];
        for (auto& g : engine.grains)
            g.active = false;
        // The countdown is lowered before it is tested, so the first sample rendered in grain mode
        // spawns a grain at once.
        engine.spawnCountdown = 0.0f;
    }
}

void VoiceOscillators::startNote (const ParameterReader& read) noexcept
{
    if (parameters == nullptr)
        return;
    for (int o = 0; o < numOscillators; ++o)
    {
        const auto value = [&] (VoiceParameters::OscOffset offset)
        { return finiteOr0 (read (parameters->get (VoiceParameters::osc (o, offset)))); };

        auto& s = states[(size_t) o];
        s.on = value (VoiceParameters::oscOn) > 0.5f;
        s.table = roundEven (value (VoiceParameters::oscTable));
        s.unison = juce::jlimit (1, maxUnison, roundEven (value (VoiceParameters::oscUnison)));
        s.warpMode = juce::jlimit (0, 5, roundEven (value (VoiceParameters::oscWarpMode)));
        s.grain = value (VoiceParameters::oscMode) > 0.5f ? 1 : 0;
        // Starting at full fade and at the target position, warp and routing means a new note does
        // not glide in from the previous one. Phases and grains are left alone here; resetPhases
        // handles those.
        s.fade = s.on ? 1.0f : 0.0f;
        s.position = juce::jlimit (0.0f, 1.0f, value (VoiceParameters::oscPos) / 100.0f);
        s.warp = juce::jlimit (0.0f, 1.0f, value (VoiceParameters::oscWarp) / 100.0f);
        s.toFilter = value (VoiceParameters::oscToFilter) > 0.5f ? 1.0f : 0.0f;
        s.panGains[0][0] = -1.0f;

        if (decimators[(size_t) o] != nullptr)
            decimators[(size_t) o]->reset();
        carriedCorrection[(size_t) o] = { 0.0f, 0.0f };
    }
}

float VoiceOscillators::pitchRatio (float transposeSemitones, float bendSemitones, float tuneCents) noexcept
{
    // Summed as octaves in double precision before one exp2, so 7 semitones of transpose and 5 of
    // bend give a ratio of 2. A non-finite input counts as no shift.
    const double exponent = (double) finiteOr0 (transposeSemitones) / 12.0 + (double) finiteOr0 (bendSemitones) / 12.0
                            + (double) finiteOr0 (tuneCents) / 1200.0;
    return (float) std::exp2 (exponent);
}

float VoiceOscillators::getPhase (int oscillator, int unisonVoice) const noexcept
{
    // The highest 128 phase values round up to 1.0f, and setPhase turns that back into 0. Neither
    // method checks its indices.
    return (float) ((double) phases[(size_t) oscillator][(size_t) unisonVoice] / phaseScale);
}

void VoiceOscillators::setPhase (int oscillator, int unisonVoice, float phase) noexcept
{
    phases[(size_t) oscillator][(size_t) unisonVoice] = phaseFromFloat (phase);
}

//==============================================================================
bool VoiceOscillators::render (const OscillatorChunk& chunk, const ParameterReader& read) noexcept
{
    const int n = chunk.numSamples;
    if (! prepared || parameters == nullptr || chunk.banks == nullptr || chunk.banks->size() == 0
        || n <= 0 || n > maxChunk)
        return false;

    // The coefficients depend on chunk length and sample rate alone, so chunks of equal length
    // reuse them.
    if (n != coefficientChunk)
    {
        coefficientChunk = n;
        // A linear fade over 3 ms. At 48 kHz with 32 samples the step is 32 / 144 = 0.222, so a
        // full fade takes five chunks.
        fadeStep = (float) (n / (0.003 * rate));
        // One-pole smoothing with time constants of 10 ms here and 5 ms for the pan. Deriving them
        // from n keeps the speed the same for different chunk lengths.
        smoothCoefficient = (float) (1.0 - std::exp (-n / (0.01 * rate)));
        panCoefficient = (float) (1.0 - std::exp (-n / (0.005 * rate)));
    }

    bool fedFilter = false;
    for (int o = 0; o < numOscillators; ++o)
        fedFilter = renderOscillator (o, chunk, read, *chunk.banks) || fedFilter;
    return fedFilter;
}

bool VoiceOscillators::renderOscillator (int o, const OscillatorChunk& chunk, const ParameterReader& read,
                                         const WavetableBankList& banks) noexcept
{
    const int n = chunk.numSamples;
    auto& s = states[(size_t) o];

    Parameters p;
    for (int k = 0; k < VoiceParameters::numOscParams; ++k)
        p.values[k] = finiteOr0 (read (parameters->get (VoiceParameters::osc (o, (VoiceParameters::OscOffset) k))));

    // 1-2. Configuration and its fade.
    const bool on = p[VoiceParameters::oscOn] > 0.5f;
    const int table = roundEven (p[VoiceParameters::oscTable]);
    const int unison = juce::jlimit (1, maxUnison, roundEven (p[VoiceParameters::oscUnison]));
    const int warpMode = juce::jlimit (0, 5, roundEven (p[VoiceParameters::oscWarpMode]));
    const int grain = p[VoiceParameters::oscMode] > 0.5f ? 1 : 0;

    float fadeTarget;
    // A change of table, unison, warp mode, engine or on state is not applied at once. The old
    // configuration keeps playing while it fades out, is swapped at silence, and the new one fades
    // in. If the parameters return to the old values during the fade-out, the level simply rises
    // again.
    if (on == s.on && table == s.table && unison == s.unison && warpMode == s.warpMode && grain == s.grain)
    {
        fadeTarget = s.on ? 1.0f : 0.0f;
    }
    else if (s.fade <= 0.0f)
    {
        // Grains left from an earlier spell in grain mode would otherwise resume in the middle of
        // their windows.
        if (grain != s.grain)
            for (auto& g : grainEngines[(size_t) o].grains)
                g.active = false;
        s.on = on;
        s.table = table;
        s.unison = unison;
        s.warpMode = warpMode;
        s.grain = grain;
        s.panGains[0][0] = -1.0f;
        if (decimators[(size_t) o] != nullptr)
            decimators[(size_t) o]->reset();
        carriedCorrection[(size_t) o] = { 0.0f, 0.0f };
        // The chunk that makes the swap stays silent. The next one finds matching settings and
        // begins the fade-in.
        fadeTarget = 0.0f;
    }
    else
    {
        fadeTarget = 0.0f;
    }

    const float fadeBefore = s.fade;
    s.fade = moveToward (s.fade, fadeTarget, fadeStep);
    const float fadeAfter = s.fade;

    // 3. Anything to render?
    const Wavetable* wavetable = banks.getTable (s.table);
    // Both ends of the fade are tested because a chunk that starts or ends at zero still has
    // audible samples in between. On this exit the phases, routing, position and warp stay where
    // they are, and the pending correction is dropped so that it cannot appear later.
    if (! s.on || ! (fadeBefore > 0.0f || fadeAfter > 0.0f) || wavetable == nullptr || wavetable->frameCount <= 0)
    {
        carriedCorrection[(size_t) o] = { 0.0f, 0.0f };
        return false;
    }

    // 4. Routing.
    const float toFilterBefore = s.toFilter;
    s.toFilter = moveToward (s.toFilter, p[VoiceParameters::oscToFilter] > 0.5f ? 1.0f : 0.0f, fadeStep);
    const float toFilterAfter = s.toFilter;
    // True during the crossfade as well, when just part of the signal reaches the filter bus.
    const bool feeds = toFilterBefore > 0.0f || toFilterAfter > 0.0f;

    // 5. Position and warp smoothing.
    const float positionBefore = s.position;
    const float warpBefore = s.warp;
    const auto smooth = [this] (float& v, float target)
    {
        v += smoothCoefficient * (target - v);
        // Exponential smoothing approaches its target ever more slowly, so the last 1e-5 is
        // skipped to land on it exactly.
        if (std::abs (target - v) < 1.0e-5f)
            v = target;
    };
    smooth (s.position, juce::jlimit (0.0f, 1.0f, p[VoiceParameters::oscPos] / 100.0f));
    smooth (s.warp, juce::jlimit (0.0f, 1.0f, p[VoiceParameters::oscWarp] / 100.0f));

    // 6. Frequency.
    const float octave = (float) roundAway (p[VoiceParameters::oscOct]);
    // Octaves are rounded to whole numbers, while semitones and cents keep their fractions. One
    // octave plus 7 semitones multiplies the pitch by about 2.997.
    float frequency = chunk.pitchRatio * chunk.frequency
                      * (float) std::exp2 ((double) p[VoiceParameters::oscSemi] / 12.0 + octave
                                           + (double) p[VoiceParameters::oscFine] / 1200.0);
    // Also covers an overflow in exp2. A frequency of 0 holds the phase still instead of
    // corrupting it.
    if (! std::isfinite (frequency) || frequency < 0.0f)
        frequency = 0.0f;

    // 7. Render into the scratch arrays.
    std::memset (scratch, 0, sizeof (scratch));
    if (s.grain != 0)
    {
        if (chunk.random != nullptr)
            renderGrains (o, p, *wavetable, frequency, *chunk.random, n);
    }
    else
    {
        renderWavetable (o, p, *wavetable, frequency, positionBefore, warpBefore, n);
    }

    // 13. Into the buses, with the configuration fade and the routing crossfade.
    if (fadeBefore >= 1.0f && fadeAfter >= 1.0f
        && ((toFilterBefore >= 1.0f && toFilterAfter >= 1.0f) || (toFilterBefore <= 0.0f && toFilterAfter <= 0.0f)))
    {
        float* const* bus = s.toFilter > 0.5f ? chunk.filterBus : chunk.directBus;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                bus[c][j] += scratch[c][j];
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            // Counting from j + 1 puts the last sample on the end value, which is where the next
            // chunk starts.
            const float t = (float) (j + 1) / (float) n;
            const float fade = smoothstep (fadeBefore + (fadeAfter - fadeBefore) * t);
            const float route = smoothstep (toFilterBefore + (toFilterAfter - toFilterBefore) * t);
            for (int c = 0; c < 2; ++c)
            {
                const float v = scratch[c][j] * fade;
                // The two route weights add up to 1, so the sum of both buses stays constant
                // during a crossfade.
                chunk.filterBus[c][j] += v * route;
                chunk.directBus[c][j] += v * (1.0f - route);
            }
        }
    }

    return feeds;
}

//==============================================================================
void VoiceOscillators::renderWavetable (int o, const Parameters& p, const Wavetable& table, float frequency,
                                        float positionBefore, float warpBefore, int n) noexcept
{
    auto& s = states[(size_t) o];
    auto& cache = caches[(size_t) o];
    const int numUnison = s.unison;

    // 8. Unison setup: detune ratios and pan targets change only with their parameters.
    const float detune = p[VoiceParameters::oscDetune];
    const float spread = p[VoiceParameters::oscSpread] / 100.0f;
    const float pan = p[VoiceParameters::oscPan] / 100.0f;
    // Dividing by the square root of the voice count keeps the power of uncorrelated voices
    // roughly level: at level 100, four voices get 0.175 each.
    const float gain = p[VoiceParameters::oscLevel] * 0.01f * 0.35f / std::sqrt ((float) numUnison);

    const auto spreadPosition = [numUnison] (int k)
    { return numUnison == 1 ? 0.0f : 2.0f * (float) k / (float) (numUnison - 1) - 1.0f; };

    if (cache.detune != detune || cache.unison != numUnison)
    {
        // Detune is the full width in cents between the outer voices. Three voices at 20 cents
        // play at -10, 0 and +10.
        for (int k = 0; k < numUnison; ++k)
            cache.ratios[k] = (float) std::exp2 ((double) spreadPosition (k) * detune / 2.0 / 1200.0);
    }
    if (cache.spread != spread || cache.pan != pan || cache.gain != gain || cache.unison != numUnison)
    {
        for (int k = 0; k < numUnison; ++k)
        {
            const float x = juce::jlimit (-1.0f, 1.0f, spreadPosition (k) * spread + pan);
            // Equal-power panning: -1..1 becomes an angle of 0 to a quarter turn, so the centre
            // gives about 0.707 on both sides.
            const float angle = (x + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
            cache.panTargets[k][0] = std::cos (angle) * gain;
            cache.panTargets[k][1] = std::sin (angle) * gain;
        }
        cache.spread = spread;
        cache.pan = pan;
        cache.gain = gain;
    }
    cache.detune = detune;
    // Stored after both tests, since each compares the voice count. Setting it between them would
    // leave stale pan targets.
    cache.unison = numUnison;

    const bool unset = s.panGains[0][0] == -1.0f;
    const float panSmoothing = unset ? 1.0f : panCoefficient;

    // 9. Bandwidth of the warped waveform, and whether to oversample.
    const float w = std::max (warpBefore, s.warp);
    const float bandwidth = bandwidthFactor (s.warpMode, w);
    auto* decimator = decimators[(size_t) o].get();
    const bool oversample = s.warpMode != 0 && decimator != nullptr;

    float* target[2] = { scratch[0], scratch[1] };
    if (oversample)
    {
        std::memset (oversampled, 0, sizeof (oversampled));
        target[0] = oversampled[0];
        target[1] = oversampled[1];
        // The correction the previous chunk could not place.
        oversampled[0][0] = carriedCorrection[(size_t) o][0];
        oversampled[1][0] = carriedCorrection[(size_t) o][1];
    }
    // Cleared once the old value has been placed, because the unison voices add their new
    // corrections to it.
    carriedCorrection[(size_t) o] = { 0.0f, 0.0f };

    // 10. Unison voices.
    const float invRate = (float) (1.0 / rate);
    for (int k = 0; k < numUnison; ++k)
    {
        const float increment = cache.ratios[k] * frequency * invRate;
        // Skips voices at or above half the sample rate, as well as NaN. Their phase and pan gains
        // stay unchanged.
        if (! (increment < 0.5f))
            continue;

        // Uses the increment at the output rate, before it is halved for oversampling, scaled by
        // the fastest read speed the warp can cause.
        const int level = Wavetable::levelForIncrement (increment * bandwidth);

        float gains[2];
        for (int c = 0; c < 2; ++c)
        {
            const float targetGain = cache.panTargets[k][c];
            const float old = unset ? targetGain : s.panGains[k][c];
            float g = old + (targetGain - old) * panSmoothing;
            if (std::abs (targetGain - g) < 1.0e-6f)
                g = targetGain;
            gains[c] = g;
        }

        const LevelView view (table, level);
        UnisonJob job;
        job.view = &view;
        job.warpMode = oversample ? s.warpMode : 0;
        job.numSamples = oversample ? 2 * n : n;
        // At 440 Hz and 48 kHz this is about 39.37 million per sample, or half that when
        // oversampled. Staying below half a cycle matters to renderUnison: one step cannot cross
        // both the middle and the wrap.
        job.increment = (std::uint32_t) std::min ((double) increment * (oversample ? 0.5 : 1.0) * phaseScale, 2147483647.0);
        job.positionStart = positionBefore;
        job.positionEnd = s.position;
        job.warpStart = warpBefore;
        job.warpEnd = s.warp;
        for (int c = 0; c < 2; ++c)
        {
            job.gainStart[c] = unset ? gains[c] : s.panGains[k][c];
            job.gainEnd[c] = gains[c];
            job.out[c] = target[c];
        }
        job.carry = carriedCorrection[(size_t) o].data();
        renderUnison (job, phases[(size_t) o][(size_t) k]);

        s.panGains[k][0] = gains[0];
        s.panGains[k][1] = gains[1];
    }

    if (unset)
    {
        // Voices skipped in this chunk start from their targets too.
        for (int k = 0; k < numUnison; ++k)
        {
            const float increment = cache.ratios[k] * frequency * invRate;
            if (! (increment < 0.5f))
            {
                s.panGains[k][0] = cache.panTargets[k][0];
                s.panGains[k][1] = cache.panTargets[k][1];
            }
        }
        if (s.panGains[0][0] == -1.0f) // a real gain is never negative
            s.panGains[0][0] = cache.panTargets[0][0];
    }

    if (oversample)
        decimator->process (oversampled[0], oversampled[1], scratch[0], scratch[1], n);
}

void VoiceOscillators::renderUnison (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
    const LevelView& view = *job.view;
    const int n = job.numSamples;
    const float invN = 1.0f / (float) n;
    const float stepP = (job.positionEnd - job.positionStart) * invN;
    const float stepU = (job.warpEnd - job.warpStart) * invN;
    const float stepL = (job.gainEnd[0] - job.gainStart[0]) * invN;
    const float stepR = (job.gainEnd[1] - job.gainStart[1]) * invN;
    const std::uint32_t increment = job.increment;
    // The increment in cycles per rendered sample. It converts slopes per cycle into the slopes
    // per sample that addCorrection expects.
    const float P = (float) increment * (1.0f / 4294967296.0f);
    float* outL = job.out[0];
    float* outR = job.out[1];
    std::uint32_t phase = phaseInOut;

    for (int j = 0; j < n; ++j)
    {
        const float t = (float) (j + 1);
        const float position = job.positionStart + stepP * t;
        const float gL = job.gainStart[0] + stepL * t;
        const float gR = job.gainStart[1] + stepR * t;
        const float S = phaseValue (phase);

        float u = 0.0f;
        float W = S;
        if (job.warpMode != 0)
        {
            u = job.warpStart + stepU * t;
            W = warpPhase (job.warpMode, S, u);
        }

        const float v = view (position, W);
        outL[j] += v * gL;
        outR[j] += v * gR;

        // Unsigned overflow is the phase wrap, so a smaller result means that a cycle has ended.
        // With an increment of 0 none of the event tests below can succeed, which keeps the
        // divisions by increment valid.
        const std::uint32_t next = phase + increment;
        const bool wrapped = next < phase;

        // Bend and FM need no correction, because their curves meet at the cycle ends and, for
        // Bend, in the middle with equal slopes.
        switch (job.warpMode)
        {
            case 2: // Sync: jump at the wrap
                if (wrapped)
                {
                    const float r = 7.0f * u + 1.0f;
                    // The table phase where the cycle is cut off. At u = 1, r is 8 and e is 0, so
                    // the read ends where it began and both corrections vanish. Wraps inside the
                    // cycle need nothing, as the table itself is cyclic.
                    const float e = wrapUnit (r);
                    const float jump = view.at (position, 0.0f) - view.at (position, e);
                    const float kink = r * P * (view.slope (position, 0.0f) - view.slope (position, e));
                    addCorrection (outL, outR, j, n, jump, kink, (float) next / (float) increment, gL, gR, job.carry);
                }
                break;

            case 3: // Mirror: kink at the middle, jump and kink at the wrap
                if (! wrapped && phase < 0x80000000u && next >= 0x80000000u)
                {
                    // At the middle the read phase is 0.5 + 0.5u and its speed changes from 1 + u
                    // to 1 - 3u, a difference of -4u. At u = 0.5 it turns from 1.5 to -0.5 at
                    // phase 0.75.
                    const float kink = view.slope (position, 0.5f + 0.5f * u) * (-4.0f * u) * P;
                    addCorrection (outL, outR, j, n, 0.0f, kink, (float) (next - 0x80000000u) / (float) increment,
                                   gL, gR, job.carry);
                }
                if (wrapped)
                {
                    // The cycle ends at read phase 1 - u and restarts at 0, so the jump disappears
                    // at u = 0 and at u = 1.
                    const float jump = view.at (position, 0.0f) - view.at (position, 1.0f - u);
                    const float kink = (view.slope (position, 0.0f) * (1.0f + u)
                                        - view.slope (position, 1.0f - u) * (1.0f - 3.0f * u)) * P;
                    addCorrection (outL, outR, j, n, jump, kink, (float) next / (float) increment, gL, gR, job.carry);
                }
                break;

            case 4: // Pulse: kink where the pulse reaches its end, kink at the wrap; both when they meet
            {
                // The pulse end in fixed point, so that at q = 1 it coincides exactly with the wrap
                // and the two kinks cancel.
                const float q = 1.0f - 0.9f * u;
                // Needs 64 bits: at u = 0 the value is 2^32, and reached must be able to pass it
                // without wrapping.
                const auto qFixed = (std::uint64_t) ((double) q * 4294967296.0);
                const auto reached = (std::uint64_t) phase + increment;
                if (phase < qFixed && reached >= qFixed)
                {
                    // The read speed drops from 1 / q to 0 here and returns to 1 / q at the wrap.
                    // There is no jump, since the held end of the table is the same point as its
                    // start.
                    const float kink = -view.slope (position, 1.0f) * P / q;
                    addCorrection (outL, outR, j, n, 0.0f, kink, (float) (reached - qFixed) / (float) increment,
                                   gL, gR, job.carry);
                }
                if (wrapped)
                {
                    const float kink = view.slope (position, 0.0f) * P / q;
                    addCorrection (outL, outR, j, n, 0.0f, kink, (float) next / (float) increment, gL, gR, job.carry);
                }
                break;
            }

            default:
                break;
        }

        phase = next;
    }

    phaseInOut = phase;
}

//==============================================================================
void VoiceOscillators::renderGrains (int o, const Parameters& p, const Wavetable& table, float frequency,
                                     juce::Random& random, int n) noexcept
{
    auto& engine = grainEngines[(size_t) o];
    const auto& window = hannTable();
    const float sampleRate = (float) rate;

    const float size = p[VoiceParameters::oscGrainSize];
    const float density = std::max (p[VoiceParameters::oscGrainDensity], 1.0f);
    const float spray = p[VoiceParameters::oscGrainSpray] / 100.0f;
    const float pitchRandom = p[VoiceParameters::oscGrainRandom] / 100.0f;
    const float spread = p[VoiceParameters::oscSpread] / 100.0f;
    const float position = p[VoiceParameters::oscPos] / 100.0f;
    const float pan = p[VoiceParameters::oscPan] / 100.0f;
    const float level = p[VoiceParameters::oscLevel] / 100.0f;

    // Size is in milliseconds, so 100 at 48 kHz gives 4800 samples. The minimum of 64 keeps the
    // window from becoming too short.
    const int length = std::max (roundEven (size * 0.001f * sampleRate), 64);
    // The average number of grains sounding together. 4800 samples at a density of 40 per second
    // give 4, which halves the gain below. The minimum of 1 prevents sparse grains from being
    // boosted.
    const float overlap = std::max ((float) length * density / sampleRate, 1.0f);
    const float gain = level * 0.35f * 1.85f / std::sqrt (overlap);
    const float interval = sampleRate / density;

    for (int j = 0; j < n; ++j)
    {
        engine.spawnCountdown -= 1.0f;
        if (engine.spawnCountdown <= 0.0f)
        {
            // Each gap varies by a quarter either way. An interval of 1200 samples becomes 900 to
            // 1500. The countdown restarts even when no slot is free, in which case this grain is
            // left out.
            engine.spawnCountdown = interval * (0.75f + 0.5f * random.nextFloat());
            for (auto& g : engine.grains)
            {
                if (g.active)
                    continue;
                // A grain keeps the settings it is born with, so parameter changes reach new
                // grains and need no smoothing: the window is 0 at the first sample.
                g.active = true;
                g.age = 0;
                g.length = length;
                g.windowStep = (float) HannTable::size / (float) length;
                g.phase = random.nextFloat();
                g.position = juce::jlimit (0.0f, 1.0f, position + spray * (2.0f * random.nextFloat() - 1.0f));
                // Up to one octave either way at full random.
                const float ratio = std::exp2 (pitchRandom * (2.0f * random.nextFloat() - 1.0f));
                // The cap keeps each step below one cycle, so a single subtraction is enough to
                // wrap the phase.
                g.increment = std::min (ratio * frequency / sampleRate, 0.49f);
                g.level = Wavetable::levelForIncrement (g.increment);
                const float x = juce::jlimit (-1.0f, 1.0f, spread * (2.0f * random.nextFloat() - 1.0f) + pan);
                const float angle = (x + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
                g.gainLeft = std::cos (angle) * gain;
                g.gainRight = std::sin (angle) * gain;
                break;
            }
        }

        float left = 0.0f, right = 0.0f;
        for (auto& g : engine.grains)
        {
            if (! g.active)
                continue;
            const float w = window ((float) g.age * g.windowStep);
            const float v = table.sampleMorph (g.position, g.level, g.phase) * w;
            left += v * g.gainLeft;
            right += v * g.gainRight;
            g.phase += g.increment;
            if (g.phase >= 1.0f)
                g.phase -= 1.0f;
            // Frees the slot after the last sample of the window, so a grain spawned at a later
            // sample can take it.
            if (++g.age >= g.length)
                g.active = false;
        }
        scratch[0][j] += left;
        scratch[1][j] += right;
    }
}
} // namespace kv
