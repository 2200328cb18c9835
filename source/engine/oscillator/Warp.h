#pragma once

// The phase warps of the wavetable oscillator in vector form (the scalar warpPhase lane for lane),
// the pass that warps a chunk's phases ahead of the table reads, and the corrections for the jumps
// and kinks some warps put into the wave. Internal to the oscillator kernels.

#include "engine/oscillator/Approximations.h"
#include "engine/oscillator/OscillatorKernel.h"

#include <cmath>
#include <cstdint>

namespace kv::detail
{
constexpr float phaseToFloat = 1.0f / 16777216.0f;      // (phase >> 8) to 0..1
constexpr float fixedToFloat = 1.0f / 4294967296.0f;    // 0.32 fixed point to cycles

inline float phaseValue (std::uint32_t phase) noexcept { return (float) (phase >> 8) * phaseToFloat; }
inline float wrapUnit (float x) noexcept { return x - std::floor (x); }

inline bool hasEvents (int mode) noexcept { return mode >= 2 && mode <= 4; }

// The jumps and kinks the warp puts between sample j (at `phase`) and sample j + 1, added into
// job.out (and job.carry past the chunk's end).
void handleEvents (const UnisonJob& job, const LevelView& view, std::uint32_t phase, int j, float position,
                   float u, float gL, float gR) noexcept;

// Warped phases of one group of samples: s the phases (0..1), u the warp amounts (0..1).
template <int Mode, typename V>
KV_KERNEL_INLINE V warpGroup (const Approximations& approx, V s, V u) noexcept
{
    const V one = V::set1 (1.0f), two = V::set1 (2.0f), half = V::set1 (0.5f);
    if constexpr (Mode == 1) // Bend
    {
        const V lower = V::lessThan (s, half);
        const V z = V::select (lower, two * s, two - two * s);
        const V e = V::set1 (6.0f) * u + one;
        // fastExp2 clamps its argument to [-126, 0] itself.
        const V y = half * fastExp2 (approx, e * fastLog2 (approx, z));
        const V bent = V::select (lower, y, one - y);
        return V::select (V::equal (u, V::zero()), s, bent);
    }
    else if constexpr (Mode == 2) // Sync
    {
        const V x = (V::set1 (7.0f) * u + one) * s;
        return x - V::fromInt (V::truncate (x));
    }
    else if constexpr (Mode == 3) // Mirror
    {
        const V m = V::select (V::lessThan (s, half), two * s, two - two * s);
        return s + u * (m - s);
    }
    else if constexpr (Mode == 4) // Pulse
    {
        return V::min (s / (one - V::set1 (0.9f) * u), one);
    }
    else // FM
    {
        return s + V::set1 (0.25f) * u * fastSin2Pi (approx, s);
    }
}

// The warp amounts of the samples t (1-based sample numbers in the chunk).
template <typename V>
KV_KERNEL_INLINE V warpAmount (V warpStart, V warpStep, V t) noexcept
{
    return V::min (V::max (warpStart + warpStep * t, V::zero()), V::set1 (1.0f));
}

// The warped phases of n samples for one mode into warped[0, n rounded up to the width). With a
// steady warp amount (the usual case once the amount has settled) u is the same for every sample,
// so it is computed once.
template <int Mode, bool Steady, typename V>
KV_KERNEL_INLINE void warpLoop (std::uint32_t phase, std::uint32_t increment, int n, float warpStart, float warpStep,
                                float* warped) noexcept
{
    using I = typename V::Int;
    const auto& approx = approximations();
    const V laneT = V::iota() + V::set1 (1.0f);
    const V warpStartV = V::set1 (warpStart), warpStepV = V::set1 (warpStep);
    const V steadyU = warpAmount (warpStartV, warpStepV, laneT); // warpStep = 0: the value at every sample
    const I groupStep = I::set1 ((int) ((std::uint32_t) V::width * increment));
    I phases = I::ramp (phase, increment);
    for (int j = 0; j < n; j += V::width)
    {
        const V s = V::fromInt (I::template shiftRight<8> (phases)) * V::set1 (phaseToFloat);
        const V u = Steady ? steadyU : warpAmount (warpStartV, warpStepV, V::set1 ((float) j) + laneT);
        warpGroup<Mode> (approx, s, u).store (warped + j);
        phases = phases + groupStep;
    }
}

// The warped phases of n samples (every mode but Off).
template <typename V>
KV_KERNEL_INLINE void warpPass (int mode, std::uint32_t phase, std::uint32_t increment, int n, float warpStart,
                                float warpStep, float* warped) noexcept
{
    const bool steady = warpStep == 0.0f;
    switch (mode * 2 + (steady ? 1 : 0))
    {
        case 2: warpLoop<1, false, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 3: warpLoop<1, true, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 4: warpLoop<2, false, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 5: warpLoop<2, true, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 6: warpLoop<3, false, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 7: warpLoop<3, true, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 8: warpLoop<4, false, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 9: warpLoop<4, true, V> (phase, increment, n, warpStart, warpStep, warped); break;
        case 10: warpLoop<5, false, V> (phase, increment, n, warpStart, warpStep, warped); break;
        default: warpLoop<5, true, V> (phase, increment, n, warpStart, warpStep, warped); break;
    }
}
} // namespace kv::detail
