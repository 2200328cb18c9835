// Global modulation, run by the audio callback before every sub-block: the four LFOs, the values of
// the global sources and the effective parameter values (host value plus the global routes).
#include "engine/processor/PluginProcessor.h"
#include "ModulationRoutes.h"
#include "Lfo.h"
#include "engine/EngineMath.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr double fallbackSampleRate = 48000.0;

inline float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}


// Keeps the free-running accumulator in [0, 1024). In normal use only the single subtraction is
// needed; the rest catches increments that came from settings outside their ranges.
inline double wrapFreePhase (double phase) noexcept
{
    if (phase >= kv::lfoFreePhaseWrap)
        phase -= kv::lfoFreePhaseWrap;

    if (! (phase >= 0.0 && phase < kv::lfoFreePhaseWrap))
    {
        phase -= kv::lfoFreePhaseWrap * std::floor (phase / kv::lfoFreePhaseWrap);
        if (! (phase >= 0.0 && phase < kv::lfoFreePhaseWrap))
            phase = 0.0;
    }
    return phase;
}
} // namespace

namespace kv
{
float lfoRandom (std::int64_t cycle, int lfoIndex) noexcept
{
    const auto lane = (std::uint64_t) ((std::int64_t) lfoIndex + 1);
    std::uint64_t h = (lane * 0xBF58476D1CE4E5B9ull) ^ ((std::uint64_t) cycle * 0x9E3779B97F4A7C15ull);
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return (float) (h >> 40) * (1.0f / 16777216.0f);
}

std::int64_t lfoCycleOf (double phase) noexcept
{
    if (! std::isfinite (phase))
        return 0;
    // The cycle number selects the random values; far beyond any real position it is folded back
    // into range instead of overflowing the integer.
    const double whole = std::floor (phase);
    return std::abs (whole) < 9.0e18 ? (std::int64_t) whole : (std::int64_t) std::fmod (whole, 1099511627776.0);
}

float lfoShape (int shape, double phase, int lfoIndex) noexcept
{
    if (! std::isfinite (phase))
        phase = 0.0;

    const double whole = std::floor (phase);
    const float f = (float) (phase - whole);
    const std::int64_t cycle = lfoCycleOf (phase);

    switch (shape)
    {
        case LfoTriangle:     return 1.0f - std::abs (2.0f * f - 1.0f);
        case LfoSawUp:        return f;
        case LfoSawDown:      return 1.0f - f;
        case LfoSquare:       return f < 0.5f ? 1.0f : 0.0f;
        case LfoRandom:       return lfoRandom (cycle, lfoIndex);
        case LfoSmoothRandom:
        {
            const float a = lfoRandom (cycle, lfoIndex);
            const float b = lfoRandom (cycle + 1, lfoIndex);
            return a + (b - a) * (0.5f - 0.5f * std::cos (f * pi));
        }
        case LfoSine:
        default:              return 0.5f - 0.5f * std::cos (f * twoPi);
    }
}
} // namespace kv

//==============================================================================
void BrimvolterAudioProcessor::updateModulation (int numSamples)
{
    const int n = juce::jmax (0, numSamples);

    // A rate or position that is not a usable number would poison the LFO state for good.
    const double sampleRate = (std::isfinite (currentSampleRate) && currentSampleRate > 0.0) ? currentSampleRate
                                                                                            : fallbackSampleRate;
    const double ppq = std::isfinite (subBlockPpq) ? subBlockPpq : 0.0;

    float sources[kv::numModSources] {};

    // 1. The four LFOs.
    for (int i = 0; i < kv::numLfos; ++i)
    {
        const auto& p = lfoParams[i];
        const int shape = kv::nearestInt (kv::readValue (p.shape), -1, kv::LfoSmoothRandom + 1, (int) kv::lfoDefaultShape);
        const double offset = (double) finiteOr (kv::readValue (p.phase), kv::lfoDefaultPhase) * 0.01;
        const double smooth = (double) finiteOr (kv::readValue (p.smooth), kv::lfoDefaultSmooth) * 0.01;

        // State that is not a usable number (it never should be) is reset, synced or not, so a
        // later switch to free-running starts cleanly.
        auto& accumulator = lfoFreePhase[i];
        if (! (accumulator >= 0.0 && accumulator < kv::lfoFreePhaseWrap))
            accumulator = 0.0;

        double phase;
        if (finiteOr (kv::readValue (p.sync), kv::lfoDefaultSync) > 0.5f)
        {
            const int rate = kv::nearestInt (kv::readValue (p.rate), 0, kv::numLfoRates - 1, (int) kv::lfoDefaultRate);
            phase = ppq / kv::lfoRateBeats[rate] + offset;
        }
        else
        {
            phase = accumulator + offset;
            const double hz = (double) finiteOr (kv::readValue (p.hz), kv::lfoDefaultHz);
            accumulator = wrapFreePhase (accumulator + (double) n * hz / sampleRate);
        }

        const float value = kv::lfoShape (shape, phase, i);

        // One-pole smoothing with a time constant of smooth x 0.5 seconds.
        const float coefficient = smooth > 0.0 ? (float) (1.0 - std::exp (-(double) n / (smooth * 0.5 * sampleRate)))
                                               : 1.0f;
        auto& smoothed = lfoSmoothed[i];
        if (! std::isfinite (smoothed))
            smoothed = 0.0f;
        smoothed += coefficient * (value - smoothed);

        sources[i] = smoothed;
        modSourceValues[i].store (smoothed, std::memory_order_relaxed);
        // Narrowed to float, a fraction just below 1 could round up to 1: the display wants 0..1.
        const float shownPhase = (float) (phase - std::floor (phase));
        lfoPhases[i].store (shownPhase < 1.0f ? shownPhase : 0.0f, std::memory_order_relaxed);
        lfoCycles[i].store (kv::lfoCycleOf (phase), std::memory_order_relaxed);
    }

    // 2. The other global sources; the per-voice ones stay 0 here.
    for (int m = 0; m < kv::numMacros; ++m)
        sources[kv::SourceMacro1 + m] = finiteOr (kv::readValue (macroValues[m]), 0.0f) * 0.01f;
    sources[kv::SourceModWheel] = finiteOr (modWheelValue, 0.0f);
    sources[kv::SourceAftertouch] = finiteOr (aftertouchValue, 0.0f);
    sources[kv::SourceXyX] = finiteOr (kv::readValue (xyXValue), 0.0f) * 0.01f;
    sources[kv::SourceXyY] = finiteOr (kv::readValue (xyYValue), 0.0f) * 0.01f;

    for (int s = kv::SourceMacro1; s < kv::SourcePressure; ++s)
        modSourceValues[s].store (sources[s], std::memory_order_relaxed);

    // 3. Base values: the host's, or the default where the host gives no usable number.
    const int numParameters = (int) paramSpecs.size();
    for (int j = 0; j < numParameters; ++j)
    {
        const float host = hostValues[(size_t) j]->load (std::memory_order_relaxed);
        effectiveValues[(size_t) j].store (std::isfinite (host) ? host : paramSpecs[(size_t) j].defaultValue,
                                           std::memory_order_relaxed);
    }

    // 4. Sum the global routes per target, in normalised units. A sum that lands exactly on 0 is
    // nudged to 1e-9 so the target stays marked as touched and is listed once.
    // The per-voice sources' routes are listed for the voices on the way.
    int touched[kv::maxModRoutes];
    int numTouched = 0;
    int numVoiceRoutes = 0;
    for (const auto& slot : routeSlots)
    {
        kv::ModRoute route;
        if (! kv::readRouteSlot (slot, numParameters, route))
            continue;
        if (kv::isPerVoiceSource (route.source))
            voiceRoutes[numVoiceRoutes++] = route;

        auto& sum = modOffsets[(size_t) route.target];
        if (sum == 0.0f && numTouched < kv::maxModRoutes)
            touched[numTouched++] = route.target;

        sum += sources[route.source] * route.depth;
        if (sum == 0.0f)
            sum = 1.0e-9f;
    }

    modContext.numVoiceRoutes = numVoiceRoutes;

    // 5. Move each touched target by its sum, limited to its range. Integer and choice targets are
    // not snapped, so they can take fractional effective values.
    for (int k = 0; k < numTouched; ++k)
    {
        const auto t = (size_t) touched[k];
        const auto& range = paramRanges[t];

        float host = hostValues[t]->load (std::memory_order_relaxed);
        if (! std::isfinite (host))
            host = paramSpecs[t].defaultValue;

        const float x = range.convertTo0to1 (juce::jlimit (range.start, range.end, host));
        const float moved = x + modOffsets[t];
        const float y = std::isfinite (moved) ? juce::jlimit (0.0f, 1.0f, moved) : x;

        effectiveValues[t].store (range.convertFrom0to1 (y), std::memory_order_relaxed);
        modOffsets[t] = 0.0f;
    }
}
