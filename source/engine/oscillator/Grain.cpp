#include "engine/oscillator/Taps.h"
#include "engine/simd/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

// The grain oscillator's runs: the table reads of one grain between its start and end under its
// Hann window, written once over the SIMD value types and compiled at each width the processor may
// have. The widths read the same taps; the window is rotated by a group's width per group, so the
// widths differ by that rotation's rounding (sixteen lanes rotate twice by eight samples and give
// the eight-lane samples exactly).

namespace kv::detail
{
namespace
{
// The frame (and the next one, crossfaded by mix) that a grain at a fixed morph position reads.
struct GrainFrames
{
    int frame = 0;
    float mix = 0.0f;
};

inline GrainFrames grainFramesAt (const LevelView& view, float position) noexcept
{
    GrainFrames frames;
    if (view.frameCount > 1)
    {
        const float m = view.lastFrame * position;
        frames.frame = std::max (0, std::min ((int) m, view.frameCount - 2));
        frames.mix = m - (float) frames.frame;
    }
    return frames;
}

// What a run reads: its premixed frame, or the frame at its position (fixed for the grain's life)
// with its edge taps, crossfaded into the next one by mix.
struct GrainReads
{
    const float* frame;
    const float* edges; // nullptr for a premixed frame
    float mix;
};

inline GrainReads readsOf (const GrainRun& run) noexcept
{
    if (run.premixedFrame != nullptr)
        return { run.premixedFrame, nullptr, 0.0f };
    const LevelView& view = *run.view;
    const GrainFrames frames = grainFramesAt (view, run.position);
    return { view.base + (std::ptrdiff_t) frames.frame * view.size,
             view.edges + frames.frame * Wavetable::edgeTapsPerFrame, frames.mix };
}

// The phase after the run: its fractional part after numSamples increments.
inline void advanceGrainPhase (const GrainRun& run, float& phase) noexcept
{
    const float end = phase + (float) run.numSamples * run.increment;
    phase = end - (float) (int) end;
}

#if KV_SIMD_SSE2
using simd::F4;

// The Hann window 0.5 - 0.5 cos (2 pi t), t = age / length, over a run's first group: its cos and
// sin there, and the rotation that moves them on by one group (turns times by turnCos, turnSin).
template <typename V>
struct GrainWindow
{
    V cos, sin, turnCos, turnSin;
    static constexpr int turns = V::width == 16 ? 2 : 1;
};

template <typename V>
KV_KERNEL_INLINE GrainWindow<V> grainWindow (const GrainRun& run, const Approximations& approx) noexcept
{
#if KV_SIMD_WIDE
    if constexpr (V::width == 16)
    {
        // Lanes 0..7 the eight-lane window, lanes 8..15 that one turned on by eight samples; each
        // group turns twice by eight samples.
        using simd::F8;
        const GrainWindow<F8> w = grainWindow<F8> (run, approx);
        const F8 cos8 = w.cos * w.turnCos - w.sin * w.turnSin;
        const F8 sin8 = w.sin * w.turnCos + w.cos * w.turnSin;
        return { V::join (w.cos, cos8), V::join (w.sin, sin8), V::join (w.turnCos, w.turnCos), V::join (w.turnSin, w.turnSin) };
    }
    else
#endif
    {
        // cos and sin from the sine approximation; the turn over four samples is the run's, over
        // eight its double angle. A run has at most eight groups, so the rotation's rounding stays
        // near 1e-7.
        const V one = V::set1 (1.0f);
        const V t = (V::set1 ((float) run.age) + V::iota()) * V::set1 (run.windowRate);
        const V wrapT = t - (V::greaterEqual (t, one) & one);
        V shifted = wrapT + V::set1 (0.25f);
        shifted = shifted - (V::greaterEqual (shifted, one) & one);
        const float c4 = run.windowTurn[0], s4 = run.windowTurn[1];
        const float turnCos = V::width == 4 ? c4 : c4 * c4 - s4 * s4;
        const float turnSin = V::width == 4 ? s4 : 2.0f * c4 * s4;
        return { fastSin2Pi (approx, shifted), fastSin2Pi (approx, wrapT), V::set1 (turnCos), V::set1 (turnSin) };
    }
}

// The grain's run one group at a time (see renderGrain). `Premixed`: frame is a premixed frame
// (premixGrainFrame), read with one contiguous load per lane wherever the taps are; else frame and
// the next one are read (with their edge taps near the ends) and crossfaded by mix.
template <bool Premixed, typename V>
KV_KERNEL_INLINE void grainLoop (const GrainRun& run, const float* frame, const float* edges, float mix,
                                 float phaseInOut) noexcept
{
    using I = typename V::Int;
    constexpr int width = V::width;
    const LevelView& view = *run.view;
    const int n = run.numSamples;
    const int size = view.size;
    const float* const nextFrame = frame + size;
    const float* const nextEdges = Premixed ? nullptr : edges + Wavetable::edgeTapsPerFrame;

    const V sizeV = V::set1 (view.sizeF);
    const I maskV = I::set1 (view.mask);
    const I lastInnerV = I::set1 (size - 3);
    const V mixV = V::set1 (mix);
    const V gainL = V::set1 (run.gainLeft), gainR = V::set1 (run.gainRight);
    const V half = V::set1 (0.5f);
    const V incrementV = V::set1 (run.increment);
    // The phase of sample j is the run's first phase plus j increments, wrapped to its fractional
    // part (at most 32 x 0.5 cycles, so no precision is lost to the whole cycles).
    const V startPhase = V::set1 (phaseInOut);

    const GrainWindow<V> window = grainWindow<V> (run, approximations());
    V windowCos = window.cos, windowSin = window.sin;

    // The premixed loop reads the indices (0..size - 1) unsigned: a 32-bit index needs no sign
    // extension for the address.
    alignas (64) std::conditional_t<Premixed, std::uint32_t, int> index[width];
    float* const outL = run.out[0];
    float* const outR = run.out[1];
    const float* const taps = frame - 1; // the taps of index i from taps + i

    // The sample numbers j + lane (small whole numbers, exact in floats).
    V sampleNumbers = V::iota();
    for (int j = 0; j < n; j += width)
    {
        V phases = startPhase + sampleNumbers * incrementV;
        sampleNumbers = sampleNumbers + V::set1 ((float) width);
        phases = phases - V::fromInt (V::truncate (phases));
        const V x = phases * sizeV;
        const I whole = V::truncate (x);
        const V f = x - V::fromInt (whole);
        const I masked = whole & maskV;
        masked.store (index);
        V rows[4];
        if constexpr (Premixed)
        {
            KV_UNROLL_LANES
            for (int l = 0; l < 4; ++l)
                rows[l] = tapsRow<V> (taps, index, l);
        }
        else
        {
            const bool inner = ! I::any (I::equal (masked, I::zero()) | I::greaterThan (masked, lastInnerV));
            const float* first[width];
            const float* second[width];
            for (int lane = 0; lane < width; ++lane)
            {
                first[lane] = inner ? frame + index[lane] - 1 : tapsAt (frame, edges, index[lane], size);
                second[lane] = inner ? nextFrame + index[lane] - 1 : tapsAt (nextFrame, nextEdges, index[lane], size);
            }
            for (int l = 0; l < 4; ++l)
            {
                const V a = tapsRow<V> (first, l);
                rows[l] = mix == 0.0f ? a : a + (tapsRow<V> (second, l) - a) * mixV;
            }
        }
        const V value = interpolateRows (rows, f);

        const V v = value * (half - half * windowCos);
        for (int turn = 0; turn < GrainWindow<V>::turns; ++turn)
        {
            const V nextCos = windowCos * window.turnCos - windowSin * window.turnSin;
            windowSin = windowSin * window.turnCos + windowCos * window.turnSin;
            windowCos = nextCos;
        }

        accumulate (outL + j, outR + j, v, gainL, gainR, std::min (width, n - j));
    }
}

template <typename V>
KV_KERNEL_INLINE void grainRun (const GrainRun& run, const GrainReads& reads, float phase) noexcept
{
    if (reads.edges == nullptr)
        grainLoop<true, V> (run, reads.frame, reads.edges, reads.mix, phase);
    else
        grainLoop<false, V> (run, reads.frame, reads.edges, reads.mix, phase);
}

#if KV_SIMD_WIDE
// Grains on premixed frames of at least sixteen samples, sixteen at a time.
KV_SIMD_TARGET_AVX512 void premixedGrain16 (const GrainRun& run, const float* frame, float phase) noexcept
{
    grainLoop<true, simd::F16> (run, frame, nullptr, 0.0f, phase);
}
#endif

template <typename V>
KV_KERNEL_INLINE void grainRuns (const GrainRun* runs, float* const* phases, int count, bool sixteen) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const GrainRun& run = runs[i];
        const GrainReads reads = readsOf (run);
#if KV_SIMD_WIDE
        if (reads.edges == nullptr && sixteen && run.numSamples >= 16)
            premixedGrain16 (run, reads.frame, *phases[i]);
        else
#else
        (void) sixteen;
#endif
            grainRun<V> (run, reads, *phases[i]);
        advanceGrainPhase (run, *phases[i]);
    }
}

void grainRuns4 (const GrainRun* runs, float* const* phases, int count) noexcept
{
    grainRuns<F4> (runs, phases, count, false);
}

#if KV_SIMD_WIDE
KV_SIMD_TARGET_AVX2 void grainRuns8 (const GrainRun* runs, float* const* phases, int count, bool sixteen) noexcept
{
    grainRuns<simd::F8> (runs, phases, count, sixteen);
}
#endif
#else
void grainRunPlain (const GrainRun& run, float& phaseInOut) noexcept
{
    const LevelView& view = *run.view;
    float* const outL = run.out[0];
    float* const outR = run.out[1];
    float phase = phaseInOut;
    for (int j = 0; j < run.numSamples; ++j)
    {
        const float t = (float) (run.age + j) * run.windowRate;
        const float w = 0.5f - 0.5f * std::cos (2.0f * (float) pi * t);
        const float v = view (run.position, phase) * w;
        outL[j] += v * run.gainLeft;
        outR[j] += v * run.gainRight;
        phase += run.increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    phaseInOut = phase;
}
#endif
} // namespace

void renderGrainRuns (const GrainRun* runs, float* const* phases, int count) noexcept
{
#if KV_SIMD_WIDE
    const simd::Width width = simd::active();
    if ((int) width >= (int) simd::Width::avx2)
    {
        grainRuns8 (runs, phases, count, width == simd::Width::avx512);
        return;
    }
#endif
#if KV_SIMD_SSE2
    grainRuns4 (runs, phases, count);
#else
    for (int i = 0; i < count; ++i)
        grainRunPlain (runs[i], *phases[i]);
#endif
}

void renderGrain (const GrainRun& run, float& phase) noexcept
{
    float* const phases[1] = { &phase };
    renderGrainRuns (&run, phases, 1);
}

void premixGrainFrame (const LevelView& view, float position, float* destination) noexcept
{
    const int size = view.size;
    const GrainFrames frames = grainFramesAt (view, position);
    const float* const a = view.base + (std::ptrdiff_t) frames.frame * size;
    const float mix = frames.mix;
    if (mix == 0.0f)
    {
        std::memcpy (destination, a, sizeof (float) * (size_t) size);
    }
    else
    {
        const float* const b = a + size;
#if KV_SIMD_SSE2
        const F4 mixV = F4::set1 (mix);
        for (int i = 0; i < size; i += 4)
        {
            const F4 x = F4::loadu (a + i);
            (x + (F4::loadu (b + i) - x) * mixV).storeu (destination + i);
        }
#else
        for (int i = 0; i < size; ++i)
            destination[i] = a[i] + (b[i] - a[i]) * mix;
#endif
    }
    destination[-1] = destination[size - 1];
    destination[size] = destination[0];
    destination[size + 1] = destination[1];
}
} // namespace kv::detail
