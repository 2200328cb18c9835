// FAT and DRIVE: two memoryless saturators on the oversampled frames, written once for every
// vector width (two frames per four lanes).

#include "engine/filter/FilterKernels.h"

namespace kv::filter
{
namespace
{
// The saturators' settings at the fractions t of a chunk (from + (to - from) t).
template <typename V>
struct SaturatorLevels
{
    V fat, drive, makeup, driveOn;

    static KV_FILTER_INLINE V lerp (float from, float to, V t) noexcept { return V::set1 (from) + V::set1 (to - from) * t; }

    static KV_FILTER_INLINE SaturatorLevels at (const SaturatorRamps& r, V t) noexcept
    {
        return { lerp (r.fat0, r.fat1, t), lerp (r.drive0, r.drive1, t), lerp (r.makeup0, r.makeup1, t), lerp (r.on0, r.on1, t) };
    }
};

// Whether the settings FAT (and DRIVE) use stay put across the chunk: then from + (to - from) t is
// from in every frame (the levels are finite and never -0), and they are lerped once.
template <bool Fat, bool Drive>
inline bool saturatorsHeld (const SaturatorRamps& r) noexcept
{
    return (! Fat || r.fat0 == r.fat1) && (! Drive || (r.drive0 == r.drive1 && r.makeup0 == r.makeup1 && r.on0 == r.on1));
}

// FAT, then DRIVE, on the lanes of v with the settings l.
template <bool Fat, bool Drive, typename V>
KV_FILTER_INLINE V saturate (V v, const SaturatorLevels<V>& l) noexcept
{
    const V one = V::set1 (1.0f);
    if constexpr (Fat)
        v = v + (simd::tanh (V::set1 (2.5f) * v) * V::set1 (1.0f / 0.98661429815143f) - v) * l.fat;
    if constexpr (Drive)
    {
        const V amount = l.driveOn * V::min (V::set1 (4.0f) * l.drive, one);
        v = v + (simd::tanh ((V::set1 (9.0f) * l.drive + one) * v) * l.makeup - v) * amount;
    }
    return v;
}

// Frame index + 1 of each lane's frame, from frame `from` on: (from + 1, from + 1, from + 2, ...).
template <typename V>
KV_FILTER_INLINE V frameCounts (int from) noexcept
{
    alignas (64) static constexpr float halfLanes[16] { 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7 };
    return V::set1 ((float) (from + 1)) + V::loadu (halfLanes);
}

// FAT, then DRIVE, on interleaved frames from frame `from` on, V::width / 2 frames at a time (the
// frames left over, fewer than that, for the caller), the settings lerped per frame (fraction
// (j + 1) / frames). Returns the first frame not done.
template <bool Fat, bool Drive, typename V>
KV_FILTER_INLINE int saturateFrames (float* buffer, int from, int frames, const SaturatorRamps& r) noexcept
{
    constexpr int step = V::width / 2;
    const V perFrame = V::set1 (1.0f / (float) frames);
    int j = from;
    if (saturatorsHeld<Fat, Drive> (r))
    {
        const auto levels = SaturatorLevels<V>::at (r, perFrame);
        for (; j + step <= frames; j += step)
            saturate<Fat, Drive> (V::loadu (buffer + 2 * j), levels).storeu (buffer + 2 * j);
        return j;
    }
    V count = frameCounts<V> (from);
    const V advance = V::set1 ((float) step);
    for (; j + step <= frames; j += step)
    {
        const auto levels = SaturatorLevels<V>::at (r, count * perFrame);
        count = count + advance;
        saturate<Fat, Drive> (V::loadu (buffer + 2 * j), levels).storeu (buffer + 2 * j);
    }
    return j;
}

// The frames at the width V, then those left over four lanes at a time.
template <bool Fat, bool Drive, typename V>
KV_FILTER_INLINE void saturateAll (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    const int done = saturateFrames<Fat, Drive, V> (buffer, 0, frames, r);
    if constexpr (V::width > 4)
        if (done < frames)
            saturateFrames<Fat, Drive, F4> (buffer, done, frames, r);
}

template <bool Fat, bool Drive>
void saturate4 (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    saturateAll<Fat, Drive, F4> (buffer, frames, r);
}

#if KV_SIMD_WIDE
template <bool Fat, bool Drive>
KV_SIMD_TARGET_AVX2 void saturate8 (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    saturateAll<Fat, Drive, simd::F8> (buffer, frames, r);
}

template <bool Fat, bool Drive>
KV_SIMD_TARGET_AVX512 void saturate16 (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    saturateAll<Fat, Drive, simd::F16> (buffer, frames, r);
}
#endif

template <bool Fat, bool Drive>
void saturateWith (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
#if KV_SIMD_WIDE
    switch (simd::active())
    {
        case simd::Width::avx512: saturate16<Fat, Drive> (buffer, frames, r); return;
        case simd::Width::avx2: saturate8<Fat, Drive> (buffer, frames, r); return;
        case simd::Width::sse2: break;
    }
#endif
    saturate4<Fat, Drive> (buffer, frames, r);
}
} // namespace

void saturateBlock (float* buffer, int frames, const SaturatorRamps& ramps, bool fat, bool drive) noexcept
{
    if (fat && drive)
        saturateWith<true, true> (buffer, frames, ramps);
    else if (fat)
        saturateWith<true, false> (buffer, frames, ramps);
    else if (drive)
        saturateWith<false, true> (buffer, frames, ramps);
}
} // namespace kv::filter
