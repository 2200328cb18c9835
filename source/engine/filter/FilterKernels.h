#pragma once

// What the voice filter's files share: the block kernels each concern provides (one file each:
// saturators, state-variable, ladder, vintage, comb) and the small helpers they all use. Internal
// to the filter; the voice sees only VoiceFilter.h.

#include "engine/filter/VoiceFilter.h"
#include "engine/simd/Dispatch.h"
#include "engine/simd/Float16.h"

#include <algorithm>
#include <cmath>

// Every helper that takes or returns a vector is always inlined: the eight- and sixteen-lane
// instantiations must be compiled inside their caller's target (see the kernels' entry points). A
// helper of the baseline target called with a wide register would read it from the wrong place in
// unoptimised builds.
#define KV_FILTER_INLINE __attribute__ ((always_inline)) inline

namespace kv::filter
{
using simd::F4;

constexpr float pi = 3.14159265358979323846f;
constexpr int maxFrames = VoiceFilter::maxChunk * VoiceFilter::oversamplingFactor;

// Clamp that also maps NaN to the lower bound.
inline float clampFinite (float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

inline bool isTwentyFour (int type) noexcept { return type == 1 || type == 3; }

// Output gains of the ladder characters, by type 0..4: numerator and resonance term.
constexpr float ladderN[5] { 1.105f, 1.488f, 1.275f, 1.307f, 0.751f };
constexpr float ladderM[5] { 0.0f, 0.0f, 0.06f, 0.03f, 0.35f };
constexpr float acidN[5] { 1.16f, 0.957f, 1.986f, 2.138f, 1.282f };
constexpr float acidM[5] { 0.0f, 0.1f, 0.0f, 0.0f, 0.35f };
constexpr float vintageGain[5] { 0.908f, 0.954f, 0.989f, 0.997f, 1.138f };

constexpr float vintageFirstHalfDamping = 0.9238729f;

// out[j] = from + (to - from) * (j + 1) / frames, for j < frames rounded up to four.
inline void fillRamp (float* out, float from, float to, int frames) noexcept
{
    const F4 a = F4::set1 (from), d = F4::set1 (to - from), perFrame = F4::set1 (1.0f / (float) frames), four = F4::set1 (4.0f);
    F4 count = F4::set (1.0f, 2.0f, 3.0f, 4.0f);
    for (int j = 0; j < frames; j += 4)
    {
        (a + d * (count * perFrame)).storeu (out + j);
        count = count + four;
    }
}

inline F4 loadStates (const float& left, const float& right) noexcept { return F4::set (left, right, 0.0f, 0.0f); }

inline void storeStates (F4 v, float& left, float& right) noexcept
{
    alignas (16) float lanes[4];
    v.store (lanes);
    left = lanes[0];
    right = lanes[1];
}

inline F4 broadcast (const float* values, int j) noexcept { return F4::set1 (values[j]); }

// The block kernels: numFrames interleaved (left, right) oversampled frames from x to y (16-byte
// aligned, 0 < numFrames <= maxFrames), the coefficients ramped from their previous to their
// target values, frame j at the fraction (j + 1) / numFrames.

// FAT and/or DRIVE in place on the interleaved frames, the settings ramped across them.
void saturateBlock (float* buffer, int frames, const SaturatorRamps& ramps, bool fat, bool drive) noexcept;

// The DRIVE stage's make-up gain for a drive amount 0..1.
inline float makeupFor (float drive) noexcept { return 1.0f / std::pow (9.0f * drive + 1.0f, 0.6f); }

// The clean state-variable types 0..6 (also Notch and Peak in every character).
void cleanBlock (FilterState& state, const float* x, float* y, int frames) noexcept;
// Two states of the same clean type at once (VoiceFilter::isPairable).
void cleanPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept;
// The Ladder and Acid characters (1, 2) of types 0..4.
void ladderBlock (FilterState& state, const float* x, float* y, int frames) noexcept;
// The Vintage character of types 0..4.
void vintageBlock (FilterState& state, const float* x, float* y, int frames) noexcept;
// The comb types 7 and 8.
void combBlock (FilterState& state, const float* x, float* y, int frames) noexcept;
} // namespace kv::filter
