#include "engine/oscillator/VoiceOscillators.h"
#include "engine/oscillator/OscillatorKernel.h"
#include "engine/EngineMath.h"
#include "engine/simd/Float4.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace kv
{
namespace
{
constexpr double phaseScale = 4294967296.0; // 2^32: one cycle in 0.32 fixed point

inline float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// a[0] == b[0] && a[1] == b[1], as float comparisons, in one vector compare where there is one.
inline bool pairEquals (const float* a, const float* b) noexcept
{
#if KV_SIMD_SSE2
    using simd::F4;
    return (F4::signBits (F4::equal (F4::loadPair (a), F4::loadPair (b))) & 3) == 3;
#else
    return a[0] == b[0] && a[1] == b[1];
#endif
}

// Round half to even (the current rounding mode), non-finite as 0. The SSE conversion rounds in
// the current mode just as nearbyint does, without the library call.
inline int roundEven (float v) noexcept
{
    if (! std::isfinite (v))
        return 0;
#if KV_SIMD_SSE2
    return simd::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, v));
#else
    return (int) std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, v));
#endif
}

// Round half away from zero, non-finite as 0. Within +-1e6 the truncation and the remainder
// v - trunc (v) are exact, so this is std::round without the library call.
inline int roundAway (float v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    v = juce::jlimit (-1.0e6f, 1.0e6f, v);
    const int truncated = (int) v;
    const float remainder = v - (float) truncated;
    return truncated + (remainder >= 0.5f ? 1 : 0) - (remainder <= -0.5f ? 1 : 0);
}

// Index of the lowest set bit of a non-zero mask.
template <typename Bits>
inline int lowestSetBit (Bits mask) noexcept
{
    static_assert (std::is_unsigned_v<Bits> && sizeof (Bits) <= 8);
#if defined(__GNUC__) || defined(__clang__)
    if constexpr (sizeof (Bits) > 4)
        return __builtin_ctzll (mask);
    else
        return __builtin_ctz (mask);
#else
    int slot = 0;
    while (((mask >> slot) & 1u) == 0)
        ++slot;
    return slot;
#endif
}

inline float moveToward (float value, float target, float step) noexcept
{
    if (value < target)
        return std::min (value + step, target);
    if (value > target)
        return std::max (value - step, target);
    return value;
}


inline std::uint32_t phaseFromFloat (float phase) noexcept
{
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = std::isfinite (phase) ? phase - std::floor (phase) : 0.0f;
    const double scaled = (double) phase * phaseScale;
    return scaled >= phaseScale ? 0u : (std::uint32_t) scaled;
}


// Hann window 0.5 - 0.5 cos (2 pi k / 4096), k = 0..4096, read with linear interpolation.
inline float bandwidthFactor (int mode, float w) noexcept
{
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
    // Room for whole groups of four, so that the values can be sanitised four at a time.
    static constexpr int room = (VoiceParameters::numOscParams + 3) / 4 * 4;
    alignas (16) float values[room];
    float operator[] (VoiceParameters::OscOffset o) const noexcept { return values[o]; }

    // Non-finite values as 0.
    void sanitise() noexcept
    {
#if KV_SIMD_SSE2
        using simd::F4;
        for (int i = VoiceParameters::numOscParams; i < room; ++i)
            values[i] = 0.0f;
        for (int i = 0; i < room; i += 4)
        {
            const F4 v = F4::load (values + i);
            // v - v is 0 for every finite v, NaN for infinities and NaN.
            (v & F4::equal (v - v, F4::zero())).store (values + i);
        }
#else
        for (auto& value : values)
            value = finiteOr0 (value);
#endif
    }
};

//==============================================================================
VoiceOscillators::Decimator::Decimator()
{
    // The down path of juce::dsp::Oversampling<float> (2 channels, one 2x stage,
    // filterHalfBandPolyphaseIIR, maximum quality): transition width 0.12 x 0.5, -75 dB stop band.
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.06f, -75.0f);
    int count = 0;
    for (int i = 0; i < structure.directPath.size() && count < maxCoefficients; ++i)
        coefficients[count++] = structure.directPath.getObjectPointer (i)->coefficients[0];
    for (int i = 1; i < structure.delayedPath.size() && count < maxCoefficients; ++i)
        coefficients[count++] = structure.delayedPath.getObjectPointer (i)->coefficients[0];
    numCoefficients = count;
    directStages = count - count / 2;

    const int delayedStages = count - directStages;
    laneStages = std::max (directStages, delayedStages);
    for (int stage = 0; stage < laneStages; ++stage)
    {
        const float direct = stage < directStages ? coefficients[stage] : 1.0f;
        const float delayed = stage < delayedStages ? coefficients[directStages + stage] : 1.0f;
        laneCoefficients[stage][0] = laneCoefficients[stage][2] = direct;
        laneCoefficients[stage][1] = laneCoefficients[stage][3] = delayed;
    }
}

void VoiceOscillators::Decimator::reset() noexcept
{
    std::memset (laneState, 0, sizeof (laneState));
    std::memset (previousOutput, 0, sizeof (previousOutput));
}

template <int stages>
void VoiceOscillators::Decimator::processLanes (const float* inLeft, const float* inRight, float* outLeft,
                                                float* outRight, int n) noexcept
{
#if KV_SIMD_SSE2
    using simd::F4;
    // The states stay in registers for the whole block.
    F4 a[stages], v[stages];
    for (int stage = 0; stage < stages; ++stage)
    {
        a[stage] = F4::load (laneCoefficients[stage]);
        v[stage] = F4::load (laneState[stage]);
    }
    const F4 half = F4::set1 (0.5f);
    F4 previous = F4::load (previousOutput);
    for (int i = 0; i < n; ++i)
    {
        // {left even, left odd, right even, right odd}
        F4 x = F4::joinPairs (F4::loadPair (inLeft + 2 * i), F4::loadPair (inRight + 2 * i));
        for (int stage = 0; stage < stages; ++stage)
        {
            const F4 y = a[stage] * x + v[stage];
            v[stage] = x - a[stage] * y;
            x = y;
        }
        // out = (previous delayed output + direct output) / 2, per channel.
        const F4 direct = F4::evenLanes (x, x);
        const F4 delayed = F4::oddLanes (previous, previous);
        const F4 out = (delayed + direct) * half;
        outLeft[i] = out.get<0>();
        outRight[i] = out.get<1>();
        previous = x;
    }
    previous.store (previousOutput);
    for (int stage = 0; stage < stages; ++stage)
        v[stage].store (laneState[stage]);
#else
    const float* in[2] = { inLeft, inRight };
    float* out[2] = { outLeft, outRight };
    for (int i = 0; i < n; ++i)
    {
        float x[4] = { in[0][2 * i], in[0][2 * i + 1], in[1][2 * i], in[1][2 * i + 1] };
        for (int stage = 0; stage < stages; ++stage)
            for (int l = 0; l < 4; ++l)
            {
                const float a = laneCoefficients[stage][l];
                const float y = a * x[l] + laneState[stage][l];
                laneState[stage][l] = x[l] - a * y;
                x[l] = y;
            }
        out[0][i] = (previousOutput[1] + x[0]) * 0.5f;
        out[1][i] = (previousOutput[3] + x[2]) * 0.5f;
        std::copy (x, x + 4, previousOutput);
    }
#endif
}

void VoiceOscillators::Decimator::process (const float* inLeft, const float* inRight, float* outLeft,
                                           float* outRight, int n) noexcept
{
    switch (laneStages)
    {
        case 1: processLanes<1> (inLeft, inRight, outLeft, outRight, n); break;
        case 2: processLanes<2> (inLeft, inRight, outLeft, outRight, n); break;
        case 3: processLanes<3> (inLeft, inRight, outLeft, outRight, n); break;
        case 4: processLanes<4> (inLeft, inRight, outLeft, outRight, n); break;
        case 5: processLanes<5> (inLeft, inRight, outLeft, outRight, n); break;
        case 6: processLanes<6> (inLeft, inRight, outLeft, outRight, n); break;
        case 7: processLanes<7> (inLeft, inRight, outLeft, outRight, n); break;
        default: processLanes<8> (inLeft, inRight, outLeft, outRight, n); break;
    }

    // As the framework's oversampler does after every block: tiny states become 0, so a silent
    // oscillator settles to exact silence instead of decaying into denormals.
    for (int stage = 0; stage < laneStages; ++stage)
        for (int l = 0; l < 4; ++l)
            if (! (laneState[stage][l] < -1.0e-8f || laneState[stage][l] > 1.0e-8f))
                laneState[stage][l] = 0.0f;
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
    if (! (sampleRate > 0.0))
        return;
    rate = sampleRate;
    inverseRate = (float) (1.0 / rate);
    for (auto& d : decimators)
        d = std::make_unique<Decimator>();
    if (grainPool == nullptr)
        grainPool = std::make_unique<float[]> ((size_t) (grainPoolUnits * grainUnitFloats));
    detail::prepareKernels();
    coefficientChunk = -1;
    prepared = true;
}

void VoiceOscillators::resetPhases (juce::Random& random) noexcept
{
    for (int o = 0; o < numOscillators; ++o)
    {
        phases[(size_t) o][0] = 0;
        for (int u = 1; u < maxUnison; ++u)
            phases[(size_t) o][(size_t) u] = phaseFromFloat (random.nextFloat());

        auto& engine = grainEngines[(size_t) o];
        engine.clear();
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
    const double exponent = (double) finiteOr0 (transposeSemitones) / 12.0 + (double) finiteOr0 (bendSemitones) / 12.0
                            + (double) finiteOr0 (tuneCents) / 1200.0;
    return (float) std::exp2 (exponent);
}

float VoiceOscillators::getPhase (int oscillator, int unisonVoice) const noexcept
{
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

    if (n != coefficientChunk)
    {
        coefficientChunk = n;
        fadeStep = (float) (n / (0.003 * rate));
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
    read (&parameters->values[(size_t) VoiceParameters::osc (o, VoiceParameters::oscOn)], p.values,
          VoiceParameters::numOscParams);
    p.sanitise();

    // Configuration and its fade.
    const bool on = p[VoiceParameters::oscOn] > 0.5f;
    const int table = roundEven (p[VoiceParameters::oscTable]);
    const int unison = juce::jlimit (1, maxUnison, roundEven (p[VoiceParameters::oscUnison]));
    const int warpMode = juce::jlimit (0, 5, roundEven (p[VoiceParameters::oscWarpMode]));
    const int grain = p[VoiceParameters::oscMode] > 0.5f ? 1 : 0;

    float fadeTarget;
    if (on == s.on && table == s.table && unison == s.unison && warpMode == s.warpMode && grain == s.grain)
    {
        fadeTarget = s.on ? 1.0f : 0.0f;
    }
    else if (s.fade <= 0.0f)
    {
        if (grain != s.grain)
            grainEngines[(size_t) o].clear();
        s.on = on;
        s.table = table;
        s.unison = unison;
        s.warpMode = warpMode;
        s.grain = grain;
        s.panGains[0][0] = -1.0f;
        if (decimators[(size_t) o] != nullptr)
            decimators[(size_t) o]->reset();
        carriedCorrection[(size_t) o] = { 0.0f, 0.0f };
        fadeTarget = 0.0f;
    }
    else
    {
        fadeTarget = 0.0f;
    }

    const float fadeBefore = s.fade;
    s.fade = moveToward (s.fade, fadeTarget, fadeStep);
    const float fadeAfter = s.fade;

    // Anything to render?
    const Wavetable* wavetable = banks.getTable (s.table);
    if (! s.on || ! (fadeBefore > 0.0f || fadeAfter > 0.0f) || wavetable == nullptr || wavetable->frameCount <= 0)
    {
        carriedCorrection[(size_t) o] = { 0.0f, 0.0f };
        return false;
    }

    // Routing.
    const float toFilterBefore = s.toFilter;
    s.toFilter = moveToward (s.toFilter, p[VoiceParameters::oscToFilter] > 0.5f ? 1.0f : 0.0f, fadeStep);
    const float toFilterAfter = s.toFilter;
    const bool feeds = toFilterBefore > 0.0f || toFilterAfter > 0.0f;

    // Position and warp smoothing.
    const float positionBefore = s.position;
    const float warpBefore = s.warp;
    const auto smooth = [this] (float& v, float target)
    {
        v += smoothCoefficient * (target - v);
        if (std::abs (target - v) < 1.0e-5f)
            v = target;
    };
    smooth (s.position, juce::jlimit (0.0f, 1.0f, p[VoiceParameters::oscPos] / 100.0f));
    smooth (s.warp, juce::jlimit (0.0f, 1.0f, p[VoiceParameters::oscWarp] / 100.0f));

    // Frequency. The oscillator's own transposition only changes with its three parameters.
    const float octave = (float) roundAway (p[VoiceParameters::oscOct]);
    auto& cache = caches[(size_t) o];
    const float semi = p[VoiceParameters::oscSemi], fine = p[VoiceParameters::oscFine];
    if (cache.semi != semi || cache.octave != octave || cache.fine != fine)
    {
        cache.semi = semi;
        cache.octave = octave;
        cache.fine = fine;
        cache.transposition = (float) std::exp2 ((double) semi / 12.0 + octave + (double) fine / 1200.0);
    }
    float frequency = chunk.pitchRatio * chunk.frequency * cache.transposition;
    if (! std::isfinite (frequency) || frequency < 0.0f)
        frequency = 0.0f;

    // Render into the scratch arrays.
    // Cleared with plain vector stores: a library fill of this size starts a string instruction
    // that costs more than the stores.
#if KV_SIMD_SSE2
    for (auto& channel : scratch)
        for (int j = 0; j < maxChunk; j += 4)
            simd::F4::zero().store (channel + j);
#else
    std::memset (scratch, 0, sizeof (scratch));
#endif
    if (s.grain != 0)
    {
        if (chunk.random != nullptr)
            renderGrains (o, p, *wavetable, frequency, *chunk.random, n);
    }
    else
    {
        renderWavetable (o, p, *wavetable, frequency, positionBefore, warpBefore, n);
    }

    // Into the buses, with the configuration fade and the routing crossfade.
    if (fadeBefore >= 1.0f && fadeAfter >= 1.0f
        && ((toFilterBefore >= 1.0f && toFilterAfter >= 1.0f) || (toFilterBefore <= 0.0f && toFilterAfter <= 0.0f)))
    {
        float* const* bus = s.toFilter > 0.5f ? chunk.filterBus : chunk.directBus;
#if KV_SIMD_SSE2
        if (n == maxChunk) // the usual chunk: a fixed run of vector adds
        {
            using simd::F4;
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < maxChunk; j += 4)
                    (F4::loadu (bus[c] + j) + F4::load (scratch[c] + j)).storeu (bus[c] + j);
        }
        else
#endif
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < n; ++j)
                    bus[c][j] += scratch[c][j];
        }
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            const float t = (float) (j + 1) / (float) n;
            const float fade = smoothstep (fadeBefore + (fadeAfter - fadeBefore) * t);
            const float route = smoothstep (toFilterBefore + (toFilterAfter - toFilterBefore) * t);
            for (int c = 0; c < 2; ++c)
            {
                const float v = scratch[c][j] * fade;
                chunk.filterBus[c][j] += v * route;
                chunk.directBus[c][j] += v * (1.0f - route);
            }
        }
    }

    return feeds;
}

//==============================================================================
// With the position steady over the chunk between two frames, every unison voice would crossfade
// the same two frames tap by tap. When the level is small against the samples the unison voices
// read, the crossfade is done once here for the whole frame (and its edge taps), exactly as the
// kernel would do it per tap, and the view reads the mixed frame as a one-frame table. Returns
// whether it does.
bool VoiceOscillators::usePremixedFrames (detail::LevelView& view, int level, float positionStart, float positionEnd,
                                          int samplesRead, int& premixedLevel) noexcept
{
    const int size = Wavetable::levelSize (level);
    if (positionStart != positionEnd || view.frameCount <= 1 || size > premixMaxSize || size > 3 * samplesRead)
        return false;
    const float m = view.lastFrame * positionStart;
    const int k = std::max (0, std::min ((int) m, view.frameCount - 2));
    const float mix = m - (float) k;
    if (mix == 0.0f) // one frame: the kernel reads it directly
        return false;

    float* const frame = premixed + 1;
    if (premixedLevel != level)
    {
        const float* a = view.base + (std::ptrdiff_t) k * size;
        const float* b = a + size;
        for (int i = 0; i < size; ++i)
            frame[i] = a[i] + (b[i] - a[i]) * mix;
        frame[-1] = frame[size - 1];
        frame[size] = frame[0];
        frame[size + 1] = frame[1];
        const float* ea = view.edges + k * Wavetable::edgeTapsPerFrame;
        const float* eb = ea + Wavetable::edgeTapsPerFrame;
        for (int i = 0; i < Wavetable::edgeTapsPerFrame; ++i)
            premixedEdges[i] = ea[i] + (eb[i] - ea[i]) * mix;
        premixedLevel = level;
    }
    view.base = frame;
    view.edges = premixedEdges;
    view.frameCount = 1;
    view.lastFrame = 0.0f;
    return true;
}

void VoiceOscillators::renderWavetable (int o, const Parameters& p, const Wavetable& table, float frequency,
                                        float positionBefore, float warpBefore, int n) noexcept
{
    auto& s = states[(size_t) o];
    auto& cache = caches[(size_t) o];
    const int numUnison = s.unison;

    // Unison setup: detune ratios and pan targets change only with their parameters.
    const float detune = p[VoiceParameters::oscDetune];
    const float spread = p[VoiceParameters::oscSpread] / 100.0f;
    const float pan = p[VoiceParameters::oscPan] / 100.0f;
    const float gain = p[VoiceParameters::oscLevel] * 0.01f * 0.35f / std::sqrt ((float) numUnison);

    const auto spreadPosition = [numUnison] (int k)
    { return numUnison == 1 ? 0.0f : 2.0f * (float) k / (float) (numUnison - 1) - 1.0f; };

    if (cache.detune != detune || cache.unison != numUnison)
    {
        for (int k = 0; k < numUnison; ++k)
            cache.ratios[k] = (float) std::exp2 ((double) spreadPosition (k) * detune / 2.0 / 1200.0);
    }
    if (cache.spread != spread || cache.pan != pan || cache.gain != gain || cache.unison != numUnison)
    {
        for (int k = 0; k < numUnison; ++k)
        {
            const float x = juce::jlimit (-1.0f, 1.0f, spreadPosition (k) * spread + pan);
            const float angle = (x + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
            cache.panTargets[k][0] = std::cos (angle) * gain;
            cache.panTargets[k][1] = std::sin (angle) * gain;
            cache.silentTargets[k] = cache.panTargets[k][0] == 0.0f && cache.panTargets[k][1] == 0.0f;
        }
        cache.spread = spread;
        cache.pan = pan;
        cache.gain = gain;
    }
    cache.detune = detune;
    cache.unison = numUnison;

    const bool unset = s.panGains[0][0] == -1.0f;
    const float panSmoothing = unset ? 1.0f : panCoefficient;

    // Bandwidth of the warped waveform, and whether to oversample.
    const float w = std::max (warpBefore, s.warp);
    const float bandwidth = bandwidthFactor (s.warpMode, w);
    auto* decimator = decimators[(size_t) o].get();
    const bool oversample = s.warpMode != 0 && decimator != nullptr;

    float* target[2] = { scratch[0], scratch[1] };
    if (oversample)
    {
#if KV_SIMD_SSE2
        for (auto& channel : oversampled)
            for (int j = 0; j < 2 * maxChunk; j += 4)
                simd::F4::zero().store (channel + j);
#else
        std::memset (oversampled, 0, sizeof (oversampled));
#endif
        target[0] = oversampled[0];
        target[1] = oversampled[1];
        // The correction the previous chunk could not place.
        oversampled[0][0] = carriedCorrection[(size_t) o][0];
        oversampled[1][0] = carriedCorrection[(size_t) o][1];
    }
    carriedCorrection[(size_t) o] = { 0.0f, 0.0f };

    // Unison voices. What the job shares between them is set once, what differs is listed per voice
    // (detail::UnisonVoice) and all of them go to the kernel in one call; a level view is made once
    // per run of voices on one level (neighbouring unison voices mostly share one).
    const float invRate = inverseRate;
    const int samplesPerVoice = oversample ? 2 * n : n;
    const double incrementScale = (oversample ? 0.5 : 1.0) * phaseScale;
    int premixedLevel = -1; // the level `premixed` holds for this chunk
    const bool steadyPosition = positionBefore == s.position; // premixing needs a steady position
    int viewLevel = -1;     // the level of the latest view made below
    // Every field of the job is set here; the kernel takes the per-voice ones from each voice.
    detail::UnisonJob job;
    job.view = nullptr;
    job.warpMode = oversample ? s.warpMode : 0;
    job.numSamples = samplesPerVoice;
    job.increment = 0;
    job.positionStart = positionBefore;
    job.positionEnd = s.position;
    job.warpStart = warpBefore;
    job.warpEnd = s.warp;
    job.out[0] = target[0];
    job.out[1] = target[1];
    job.carry = carriedCorrection[(size_t) o].data();
    job.paddedFrame = false;
    job.frames = nullptr;
    job.outCleared = ! oversample; // the scratch rows were cleared for this chunk
    // The frames every unison voice reads from the table (the same at every level), chosen when first
    // needed; a premixed frame is read as one frame.
    detail::FrameChoice tableFrames {}, premixedFrames {};
    bool tableFramesChosen = false, premixedFramesChosen = false;

    // Increments and levels of the unison voices follow the frequency, the bandwidth, the detune
    // ratios and whether the chunk runs at twice the rate; mostly none of them moves.
    if (cache.stepFrequency != frequency || cache.stepBandwidth != bandwidth || cache.stepInverseRate != invRate
        || cache.stepOversampled != oversample || cache.stepDetune != detune || cache.stepUnison != numUnison)
    {
        for (int k = 0; k < numUnison; ++k)
        {
            const float increment = cache.ratios[k] * frequency * invRate;
            if (! (increment < 0.5f))
            {
                cache.levels[k] = -1; // at or above half the rate: silent
                continue;
            }
            cache.levels[k] = Wavetable::levelForIncrement (increment * bandwidth);
            cache.fixedIncrements[k] = (std::uint32_t) std::min ((double) increment * incrementScale, 2147483647.0);
        }
        cache.stepFrequency = frequency;
        cache.stepBandwidth = bandwidth;
        cache.stepInverseRate = invRate;
        cache.stepOversampled = oversample;
        cache.stepDetune = detune;
        cache.stepUnison = numUnison;
    }

    // The voices to render, each with the view of its level (made once per run of voices on one
    // level; the levels only fall or only rise with k, as the increments do).
    detail::UnisonVoice voices[maxUnison];
    // Raw room for the views: each is made where it is first needed (clearing seven first would
    // cost more than the voices' own bookkeeping).
    alignas (detail::LevelView) unsigned char viewRoom[maxUnison * sizeof (detail::LevelView)];
    auto* const views = reinterpret_cast<detail::LevelView*> (viewRoom);
    int numVoices = 0, numViews = 0;
    bool viewPadded = false;
    for (int k = 0; k < numUnison; ++k)
    {
        const int level = cache.levels[k];
        if (level < 0)
            continue;

        auto& phase = phases[(size_t) o][(size_t) k];
        float gains[2], startLeft, startRight;
        // Settled: the smoothing step would leave the gains where they are.
        if (! unset && pairEquals (s.panGains[k], cache.panTargets[k]))
        {
            gains[0] = startLeft = cache.panTargets[k][0];
            gains[1] = startRight = cache.panTargets[k][1];
            s.panGains[k][0] = gains[0];
            s.panGains[k][1] = gains[1];
            if (cache.silentTargets[k])
            {
                phase += (std::uint32_t) samplesPerVoice * cache.fixedIncrements[k]; // silent: only the phase moves
                continue;
            }
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                const float targetGain = cache.panTargets[k][c];
                const float old = unset ? targetGain : s.panGains[k][c];
                float g = old + (targetGain - old) * panSmoothing;
                if (std::abs (targetGain - g) < 1.0e-6f)
                    g = targetGain;
                gains[c] = g;
            }
            startLeft = unset ? gains[0] : s.panGains[k][0];
            startRight = unset ? gains[1] : s.panGains[k][1];
            s.panGains[k][0] = gains[0];
            s.panGains[k][1] = gains[1];
            if (startLeft == 0.0f && gains[0] == 0.0f && startRight == 0.0f && gains[1] == 0.0f)
            {
                phase += (std::uint32_t) samplesPerVoice * cache.fixedIncrements[k]; // silent: only the phase moves
                continue;
            }
        }

        if (level != viewLevel)
        {
            auto& view = *new (views + numViews++) detail::LevelView (table, level);
            viewLevel = level;
            // The premixed frame is rendered from after this loop, so it holds one level's frame:
            // a voice on another level reads the table's two frames (the same values).
            viewPadded = steadyPosition && (premixedLevel < 0 || premixedLevel == level)
                         && usePremixedFrames (view, level, positionBefore, s.position,
                                               samplesPerVoice * numUnison, premixedLevel);
        }
        const detail::LevelView& view = views[numViews - 1];
        auto& choice = viewPadded ? premixedFrames : tableFrames;
        auto& chosen = viewPadded ? premixedFramesChosen : tableFramesChosen;
        if (! chosen)
        {
            choice = detail::chooseFrames (view, positionBefore, s.position, samplesPerVoice);
            chosen = true;
        }

        auto& voice = voices[numVoices++];
        voice.view = &view;
        voice.frames = &choice;
        voice.paddedFrame = viewPadded;
        voice.increment = cache.fixedIncrements[k];
        voice.gainStart[0] = startLeft;
        voice.gainStart[1] = startRight;
        voice.gainEnd[0] = gains[0];
        voice.gainEnd[1] = gains[1];
        voice.phase = &phase;
    }

    if (referenceRendering)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            job.take (voices[v]);
            detail::renderUnisonReference (job, *voices[v].phase);
        }
    }
    else if (numVoices > 0)
    {
        detail::renderUnisonVoices (job, voices, numVoices);
    }

    if (unset)
    {
        // Voices skipped in this chunk start from their targets too.
        for (int k = 0; k < numUnison; ++k)
        {
            if (cache.levels[k] < 0)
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

//==============================================================================
int VoiceOscillators::allocateGrainUnits (int count) const noexcept
{
    static_assert (grainPoolUnits > 0 && grainPoolUnits <= 64, "the pool's units are the bits of one mask");
    std::uint64_t free = grainPoolUnits == 64 ? ~std::uint64_t (0) : (std::uint64_t (1) << (grainPoolUnits % 64)) - 1u;
    for (const auto& engine : grainEngines)
        free &= ~engine.premixedUnits;
    // Bit u of free ends up set where units u .. u + count - 1 are all free (u a multiple of count).
    if (count >= 2)
        free &= (free >> 1) & 0x5555555555555555ull;
    if (count >= 4)
        free &= (free >> 2) & 0x1111111111111111ull;
    if (count >= 8)
        free &= (free >> 4) & 0x0101010101010101ull;
    if (free == 0)
        return -1;
    return lowestSetBit (free);
}

void VoiceOscillators::renderGrains (int o, const Parameters& p, const Wavetable& table, float frequency,
                                     juce::Random& random, int n) noexcept
{
    auto& engine = grainEngines[(size_t) o];
    const float sampleRate = (float) rate;

    const float size = p[VoiceParameters::oscGrainSize];
    const float density = std::max (p[VoiceParameters::oscGrainDensity], 1.0f);
    const float spray = p[VoiceParameters::oscGrainSpray] / 100.0f;
    const float pitchRandom = p[VoiceParameters::oscGrainRandom] / 100.0f;
    const float spread = p[VoiceParameters::oscSpread] / 100.0f;
    const float position = p[VoiceParameters::oscPos] / 100.0f;
    const float pan = p[VoiceParameters::oscPan] / 100.0f;
    const float level = p[VoiceParameters::oscLevel] / 100.0f;

    const int length = std::max (roundEven (size * 0.001f * sampleRate), 64);
    const float overlap = std::max ((float) length * density / sampleRate, 1.0f);
    const float gain = level * 0.35f * 1.85f / std::sqrt (overlap);
    const float interval = sampleRate / density;

    // Frames premixed from another table are dropped: the grains read the new one.
    if (engine.premixedTable != &table)
    {
        for (auto& g : engine.grains)
        {
            g.premixedFrame = nullptr;
            g.premixedUnits = 0;
        }
        engine.premixedUnits = 0;
        engine.premixedTable = &table;
    }

    // One view per mip level in use, made when first needed in this chunk (grains keep their level
    // for life; the table may differ from the previous chunk's).
    alignas (detail::LevelView) unsigned char viewStorage[Wavetable::numLevels * sizeof (detail::LevelView)];
    auto* views = reinterpret_cast<detail::LevelView*> (viewStorage);
    std::uint32_t viewsMade = 0;
    const auto viewOf = [&] (int mipLevel) -> const detail::LevelView*
    {
        if (((viewsMade >> mipLevel) & 1u) == 0)
        {
            new (views + mipLevel) detail::LevelView (table, mipLevel);
            viewsMade |= 1u << mipLevel;
        }
        return views + mipLevel;
    };

    // Every active grain over samples [from, to), in which none starts: each renders its share of
    // the run (all in one kernel call) and ends when its age reaches its length. A grain ending
    // here gives its pool units back before the call: nothing can take them until the next start.
    alignas (detail::GrainRun) unsigned char runStorage[GrainEngine::numGrains * sizeof (detail::GrainRun)];
    auto* runs = reinterpret_cast<detail::GrainRun*> (runStorage);
    float* phasesOfRuns[GrainEngine::numGrains];
    const auto playGrains = [&] (int from, int to)
    {
        if (from >= to)
            return;
        int count = 0;
        for (std::uint32_t active = engine.activeMask; active != 0; active &= active - 1u)
        {
            const int slot = lowestSetBit (active);
            auto& g = engine.grains[(size_t) slot];
            auto& run = *new (runs + count) detail::GrainRun;
            run.view = viewOf (g.level);
            run.position = g.position;
            run.increment = g.increment;
            run.age = g.age;
            run.windowRate = g.windowRate;
            run.windowTurn[0] = g.windowTurn[0];
            run.windowTurn[1] = g.windowTurn[1];
            run.numSamples = std::min (to - from, g.length - g.age);
            run.gainLeft = g.gainLeft;
            run.gainRight = g.gainRight;
            run.out[0] = scratch[0] + from;
            run.out[1] = scratch[1] + from;
            run.premixedFrame = g.premixedFrame;
            phasesOfRuns[count++] = &g.phase;

            g.age += run.numSamples;
            if (g.age >= g.length)
            {
                g.active = false;
                engine.activeMask &= ~(1u << slot);
                engine.premixedUnits &= ~g.premixedUnits;
                g.premixedFrame = nullptr;
                g.premixedUnits = 0;
            }
        }
        detail::renderGrainRuns (runs, phasesOfRuns, count);
    };

    // The countdown falls by 1 per sample and a grain may start on the sample where it reaches 0 or
    // below. Whole runs between those samples are rendered at once; the countdown's fall over a run
    // is one exact subtraction (an integer off a float of this size loses nothing).
    int rendered = 0; // samples [0, rendered) are done
    int counted = 0;  // samples [0, counted) have taken their step of the countdown
    for (;;)
    {
        const float countdown = engine.spawnCountdown;
        const int wait = countdown > 0.0f ? (int) std::ceil (countdown) - 1 : 0; // samples before the next start
        if (wait >= n - counted)
        {
            engine.spawnCountdown = countdown - (float) (n - counted);
            playGrains (rendered, n);
            return;
        }
        const int start = counted + wait;
        playGrains (rendered, start);
        rendered = start;
        counted = start + 1;

        engine.spawnCountdown = interval * (0.75f + 0.5f * random.nextFloat());
        if (engine.activeMask == (1u << GrainEngine::numGrains) - 1u)
            continue;

        int slot = 0;
        while ((engine.activeMask >> slot) & 1u)
            ++slot;
        auto& g = engine.grains[(size_t) slot];
        g.active = true;
        engine.activeMask |= 1u << slot;
        g.age = 0;
        g.length = length;
        g.windowRate = 1.0f / (float) length;
        const double turn = 2.0 * juce::MathConstants<double>::pi * 4.0 / (double) length;
        g.windowTurn[0] = (float) std::cos (turn);
        g.windowTurn[1] = (float) std::sin (turn);
        g.phase = random.nextFloat();
        g.position = juce::jlimit (0.0f, 1.0f, position + spray * (2.0f * random.nextFloat() - 1.0f));
        const float ratio = std::exp2 (pitchRandom * (2.0f * random.nextFloat() - 1.0f));
        g.increment = std::min (ratio * frequency / sampleRate, 0.49f);
        g.level = Wavetable::levelForIncrement (g.increment);
        // The premixed frame pays for itself when the grain reads it for at least half as many
        // samples as it has.
        g.premixedFrame = nullptr;
        g.premixedUnits = 0;
        const int frameSize = Wavetable::levelSize (g.level);
        if (grainPool != nullptr && frameSize <= grainPremixMaxSize && frameSize <= 2 * length)
        {
            const int units = frameSize / grainUnitSamples;
            const int unit = allocateGrainUnits (units);
            if (unit >= 0)
            {
                float* const frame = grainPool.get() + (std::ptrdiff_t) unit * grainUnitFloats + 4;
                detail::premixGrainFrame (*viewOf (g.level), g.position, frame);
                g.premixedFrame = frame;
                g.premixedUnits = ((std::uint64_t (1) << units) - 1u) << unit;
                engine.premixedUnits |= g.premixedUnits;
            }
        }
        const float x = juce::jlimit (-1.0f, 1.0f, spread * (2.0f * random.nextFloat() - 1.0f) + pan);
        const float angle = (x + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        g.gainLeft = std::cos (angle) * gain;
        g.gainRight = std::sin (angle) * gain;
    }
}
} // namespace kv
