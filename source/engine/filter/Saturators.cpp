// FAT and DRIVE: two memoryless saturators on the oversampled frames, four, eight or sixteen
// values at a time.

#include "engine/filter/FilterKernels.h"

namespace kv::filter
{
namespace
{
// The saturators' settings at the fractions t of a chunk (from + (to - from) t).
struct SaturatorLevels
{
    F4 fat, drive, makeup, driveOn;

    static SaturatorLevels at (const SaturatorRamps& r, F4 t) noexcept
    {
        const auto lerp = [t] (float from, float to) { return F4::set1 (from) + F4::set1 (to - from) * t; };
        return { lerp (r.fat0, r.fat1), lerp (r.drive0, r.drive1), lerp (r.makeup0, r.makeup1), lerp (r.on0, r.on1) };
    }
};

// Whether the settings FAT (and DRIVE) use stay put across the chunk: then from + (to - from) t is
// from in every frame (the levels are finite and never -0), and they are lerped once.
template <bool Fat, bool Drive>
inline bool saturatorsHeld (const SaturatorRamps& r) noexcept
{
    return (! Fat || r.fat0 == r.fat1) && (! Drive || (r.drive0 == r.drive1 && r.makeup0 == r.makeup1 && r.on0 == r.on1));
}

// FAT, then DRIVE, on four values with the settings l.
template <bool Fat, bool Drive>
inline F4 saturate4 (F4 v, const SaturatorLevels& l) noexcept
{
    const F4 one = F4::set1 (1.0f);
    if constexpr (Fat)
        v = v + (simd::tanh (F4::set1 (2.5f) * v) * F4::set1 (1.0f / 0.98661429815143f) - v) * l.fat;
    if constexpr (Drive)
    {
        const F4 amount = l.driveOn * F4::min (F4::set1 (4.0f) * l.drive, one);
        v = v + (simd::tanh ((F4::set1 (9.0f) * l.drive + one) * v) * l.makeup - v) * amount;
    }
    return v;
}

// FAT, then DRIVE, on interleaved frames from frame `from` on (an even count), the settings lerped
// per frame (fraction (j + 1) / frames).
template <bool Fat, bool Drive>
void saturateFrames (float* buffer, int from, int frames, const SaturatorRamps& r) noexcept
{
    const F4 perFrame = F4::set1 (1.0f / (float) frames);
    if (saturatorsHeld<Fat, Drive> (r))
    {
        const auto levels = SaturatorLevels::at (r, perFrame);
        for (int j = from; j < frames; j += 2)
            saturate4<Fat, Drive> (F4::load (buffer + 2 * j), levels).store (buffer + 2 * j);
        return;
    }
    for (int j = from; j < frames; j += 2)
    {
        const F4 t = F4::set ((float) (j + 1), (float) (j + 1), (float) (j + 2), (float) (j + 2)) * perFrame;
        saturate4<Fat, Drive> (F4::load (buffer + 2 * j), SaturatorLevels::at (r, t)).store (buffer + 2 * j);
    }
}

#if KV_FILTER_AVX
// The same with eight lanes (four frames) on CPUs with AVX: the same operations in the same order
// (no fused multiply-adds), so the samples are the same as with four lanes.
#define KV_AVX __attribute__ ((target ("avx"))) inline
KV_AVX __m256 c8 (float v) noexcept { return _mm256_set1_ps (v); }
KV_AVX __m256 add (__m256 a, __m256 b) noexcept { return _mm256_add_ps (a, b); }
KV_AVX __m256 sub (__m256 a, __m256 b) noexcept { return _mm256_sub_ps (a, b); }
KV_AVX __m256 mul (__m256 a, __m256 b) noexcept { return _mm256_mul_ps (a, b); }

KV_AVX __m256 tanh8 (__m256 x) noexcept
{
    using namespace simd::tanhRational;
    x = _mm256_min_ps (_mm256_max_ps (x, c8 (-limit)), c8 (limit));
    const __m256 y = mul (x, x), y2 = mul (y, y), y4 = mul (y2, y2);
    const __m256 p01 = add (c8 (p0), mul (c8 (p1), y));
    const __m256 p23 = add (c8 (p2), mul (c8 (p3), y));
    const __m256 p45 = add (c8 (p4), mul (c8 (p5), y));
    const __m256 p = mul (x, add (add (p01, mul (p23, y2)), mul (add (p45, mul (c8 (p6), y2)), y4)));
    const __m256 q01 = add (c8 (q0), mul (c8 (q1), y));
    const __m256 q23 = add (c8 (q2), mul (c8 (q3), y));
    return _mm256_div_ps (p, add (q01, mul (q23, y2)));
}

// The saturators' settings at the fractions t of a chunk, as saturateFrames lerps them.
struct SaturatorLevels8
{
    __m256 fat, drive, makeup, driveOn;

    KV_AVX static SaturatorLevels8 at (const SaturatorRamps& r, __m256 t) noexcept
    {
        const auto lerp = [t] (float from, float to) __attribute__ ((target ("avx"), always_inline))
        {
            return add (c8 (from), mul (c8 (to - from), t));
        };
        return { lerp (r.fat0, r.fat1), lerp (r.drive0, r.drive1), lerp (r.makeup0, r.makeup1), lerp (r.on0, r.on1) };
    }
};

// FAT, then DRIVE, on eight lanes with the settings l.
template <bool Fat, bool Drive>
KV_AVX __m256 saturate8 (__m256 v, const SaturatorLevels8& l) noexcept
{
    const __m256 one = c8 (1.0f);
    if constexpr (Fat)
        v = add (v, mul (sub (mul (tanh8 (mul (c8 (2.5f), v)), c8 (1.0f / 0.98661429815143f)), v), l.fat));
    if constexpr (Drive)
    {
        const __m256 amount = mul (l.driveOn, _mm256_min_ps (mul (c8 (4.0f), l.drive), one));
        v = add (v, mul (sub (mul (tanh8 (mul (add (mul (c8 (9.0f), l.drive), one), v)), l.makeup), v), amount));
    }
    return v;
}

template <bool Fat, bool Drive>
__attribute__ ((target ("avx"))) void saturateFramesAvx (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    const __m256 perFrame = c8 (1.0f / (float) frames);
    int j = 0;
    if (saturatorsHeld<Fat, Drive> (r))
    {
        const auto levels = SaturatorLevels8::at (r, perFrame);
        for (; j + 4 <= frames; j += 4)
            _mm256_storeu_ps (buffer + 2 * j, saturate8<Fat, Drive> (_mm256_loadu_ps (buffer + 2 * j), levels));
    }
    else
    {
        __m256 count = _mm256_setr_ps (1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f, 4.0f, 4.0f); // frame index + 1
        for (; j + 4 <= frames; j += 4)
        {
            const auto levels = SaturatorLevels8::at (r, mul (count, perFrame));
            count = add (count, c8 (4.0f));
            _mm256_storeu_ps (buffer + 2 * j, saturate8<Fat, Drive> (_mm256_loadu_ps (buffer + 2 * j), levels));
        }
    }
    _mm256_zeroupper();
    if (j < frames)
        saturateFrames<Fat, Drive> (buffer, j, frames, r);
}

// The same again with sixteen lanes (eight frames) on CPUs with AVX-512.
#define KV_AVX512 __attribute__ ((target ("avx512f"))) inline
KV_AVX512 __m512 c16 (float v) noexcept { return _mm512_set1_ps (v); }

KV_AVX512 __m512 tanh16 (__m512 x) noexcept
{
    using namespace simd::tanhRational;
    x = _mm512_min_ps (_mm512_max_ps (x, c16 (-limit)), c16 (limit));
    const __m512 y = _mm512_mul_ps (x, x), y2 = _mm512_mul_ps (y, y), y4 = _mm512_mul_ps (y2, y2);
    const __m512 p01 = _mm512_add_ps (c16 (p0), _mm512_mul_ps (c16 (p1), y));
    const __m512 p23 = _mm512_add_ps (c16 (p2), _mm512_mul_ps (c16 (p3), y));
    const __m512 p45 = _mm512_add_ps (c16 (p4), _mm512_mul_ps (c16 (p5), y));
    const __m512 p = _mm512_mul_ps (x, _mm512_add_ps (_mm512_add_ps (p01, _mm512_mul_ps (p23, y2)),
                                                      _mm512_mul_ps (_mm512_add_ps (p45, _mm512_mul_ps (c16 (p6), y2)), y4)));
    const __m512 q01 = _mm512_add_ps (c16 (q0), _mm512_mul_ps (c16 (q1), y));
    const __m512 q23 = _mm512_add_ps (c16 (q2), _mm512_mul_ps (c16 (q3), y));
    return _mm512_div_ps (p, _mm512_add_ps (q01, _mm512_mul_ps (q23, y2)));
}

struct SaturatorLevels16
{
    __m512 fat, drive, makeup, driveOn;

    KV_AVX512 static SaturatorLevels16 at (const SaturatorRamps& r, __m512 t) noexcept
    {
        const auto lerp = [t] (float from, float to) __attribute__ ((target ("avx512f"), always_inline))
        {
            return _mm512_add_ps (c16 (from), _mm512_mul_ps (c16 (to - from), t));
        };
        return { lerp (r.fat0, r.fat1), lerp (r.drive0, r.drive1), lerp (r.makeup0, r.makeup1), lerp (r.on0, r.on1) };
    }
};

template <bool Fat, bool Drive>
KV_AVX512 __m512 saturate16 (__m512 v, const SaturatorLevels16& l) noexcept
{
    const __m512 one = c16 (1.0f);
    if constexpr (Fat)
        v = _mm512_add_ps (v, _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (tanh16 (_mm512_mul_ps (c16 (2.5f), v)),
                                                                           c16 (1.0f / 0.98661429815143f)), v), l.fat));
    if constexpr (Drive)
    {
        const __m512 amount = _mm512_mul_ps (l.driveOn, _mm512_min_ps (_mm512_mul_ps (c16 (4.0f), l.drive), one));
        v = _mm512_add_ps (v, _mm512_mul_ps (_mm512_sub_ps (_mm512_mul_ps (tanh16 (_mm512_mul_ps (_mm512_add_ps (_mm512_mul_ps (c16 (9.0f), l.drive), one), v)),
                                                                           l.makeup), v), amount));
    }
    return v;
}

template <bool Fat, bool Drive>
__attribute__ ((target ("avx512f"))) void saturateFramesAvx512 (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
    const __m512 perFrame = c16 (1.0f / (float) frames);
    int j = 0;
    if (saturatorsHeld<Fat, Drive> (r))
    {
        const auto levels = SaturatorLevels16::at (r, perFrame);
        for (; j + 8 <= frames; j += 8)
            _mm512_storeu_ps (buffer + 2 * j, saturate16<Fat, Drive> (_mm512_loadu_ps (buffer + 2 * j), levels));
    }
    else
    {
        __m512 count = _mm512_setr_ps (1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f, 4.0f, 4.0f,
                                       5.0f, 5.0f, 6.0f, 6.0f, 7.0f, 7.0f, 8.0f, 8.0f); // frame index + 1
        for (; j + 8 <= frames; j += 8)
        {
            const auto levels = SaturatorLevels16::at (r, _mm512_mul_ps (count, perFrame));
            count = _mm512_add_ps (count, c16 (8.0f));
            _mm512_storeu_ps (buffer + 2 * j, saturate16<Fat, Drive> (_mm512_loadu_ps (buffer + 2 * j), levels));
        }
    }
    _mm256_zeroupper();
    if (j < frames)
        saturateFrames<Fat, Drive> (buffer, j, frames, r);
}
#endif

template <bool Fat, bool Drive>
void saturateWith (float* buffer, int frames, const SaturatorRamps& r) noexcept
{
#if KV_FILTER_AVX
    if (useAvx512())
    {
        saturateFramesAvx512<Fat, Drive> (buffer, frames, r);
        return;
    }
    if (useAvx())
    {
        saturateFramesAvx<Fat, Drive> (buffer, frames, r);
        return;
    }
#endif
    saturateFrames<Fat, Drive> (buffer, 0, frames, r);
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
