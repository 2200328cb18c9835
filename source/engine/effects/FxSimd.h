#pragma once

// Vector helpers of the effects on the engine's four-float type: SSE2 on x86 (every x86-64 CPU has
// it), plain loops elsewhere. Each lane computes exactly what the scalar code would, operation for
// operation, so a vectorised effect gives the same samples as a sample-by-sample one.

#include <cmath>

#include "engine/simd/Float4.h"

namespace kv::fxsimd
{
using V4 = simd::F4;

// Four linearly interpolated ring reads, lane j from rj, all rings `length` long, at positions in
// -length .. length (a negative position is wrapped once). Per lane the same as
//   p < 0 -> p += length; i = (int) p; t = p - i; i >= length -> i -= length;
//   a = ring[i]; b = ring[i + 1 wrapped]; a + (b - a) t
// for rings that carry two guard samples past their end (ring[length] and ring[length + 1]
// always equal to ring[0] and ring[1]): each lane's two neighbours come in one load, and a
// position that rounds up to the length itself reads the guards, which hold what the wrapped
// index would find, so no index needs wrapping back. ShortRings: every ring is shorter than
// 65535 samples, so each index comes out of the register in one 16-bit extraction.
template <bool ShortRings = false>
inline V4 readTwiceGuardedRings4 (const float* r0, const float* r1, const float* r2, const float* r3, V4 length, V4 pos) noexcept
{
#if KV_SIMD_SSE2
    // pos + length where pos is negative; pos + 0 leaves every other position as it is (pos is
    // never -0 here, the only value adding +0 would change).
    const __m128 p = _mm_add_ps (pos.v, _mm_and_ps (_mm_cmplt_ps (pos.v, _mm_setzero_ps()), length.v));
    const __m128i i0 = _mm_cvttps_epi32 (p);
    const __m128 t = _mm_sub_ps (p, _mm_cvtepi32_ps (i0));
    auto pair = [] (const float* q) { return kv::simd::loadTwoFloats (q); };
    // The indices are never negative, so they can be taken unsigned (no sign extension).
    unsigned a0, a1, a2, a3;
    if constexpr (ShortRings)
    {
        a0 = (unsigned) _mm_extract_epi16 (i0, 0);
        a1 = (unsigned) _mm_extract_epi16 (i0, 2);
        a2 = (unsigned) _mm_extract_epi16 (i0, 4);
        a3 = (unsigned) _mm_extract_epi16 (i0, 6);
    }
    else
    {
        a0 = (unsigned) _mm_cvtsi128_si32 (i0);
        a1 = (unsigned) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i0, _MM_SHUFFLE (1, 1, 1, 1)));
        a2 = (unsigned) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i0, _MM_SHUFFLE (2, 2, 2, 2)));
        a3 = (unsigned) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i0, _MM_SHUFFLE (3, 3, 3, 3)));
    }
    const __m128 p01 = _mm_unpacklo_ps (pair (r0 + a0), pair (r1 + a1)); // a0 a1 b0 b1
    const __m128 p23 = _mm_unpacklo_ps (pair (r2 + a2), pair (r3 + a3)); // a2 a3 b2 b3
    const __m128 va = _mm_movelh_ps (p01, p23);
    const __m128 vb = _mm_movehl_ps (p23, p01);
    return { _mm_add_ps (va, _mm_mul_ps (_mm_sub_ps (vb, va), t)) };
#else
    const float* rings[4] = { r0, r1, r2, r3 };
    V4 r;
    for (int j = 0; j < 4; ++j)
    {
        float p = pos.v[j];
        if (p < 0.0f)
            p += length.v[j];
        const int i = (int) p;
        const float t = p - (float) i;
        const float a = rings[j][i];
        r.v[j] = a + (rings[j][i + 1] - a) * t;
    }
    return r;
#endif
}

// Sine and cosine of four arguments between -1e4 and 1e4, to within about 1e-7 (the library's
// float functions are within 6e-8): reduction by pi / 4 in three parts and the single-precision
// Cephes polynomials.
inline void sinCos4 (V4 x, V4& sine, V4& cosine) noexcept
{
#if KV_SIMD_SSE2
    const __m128 signMask = _mm_set1_ps (-0.0f);
    __m128 sinSign = _mm_and_ps (x.v, signMask);
    __m128 ax = _mm_andnot_ps (signMask, x.v);

    __m128i j = _mm_cvttps_epi32 (_mm_mul_ps (ax, _mm_set1_ps (1.27323954473516f))); // 4 / pi
    j = _mm_and_si128 (_mm_add_epi32 (j, _mm_set1_epi32 (1)), _mm_set1_epi32 (~1));
    const __m128 y = _mm_cvtepi32_ps (j);

    // Octant bits: 4 flips the sine, 2 picks the polynomial; the cosine is shifted by two.
    const __m128 swapSign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (j, _mm_set1_epi32 (4)), 29));
    const __m128 usePolySin = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (j, _mm_set1_epi32 (2)), _mm_setzero_si128()));
    const __m128i jc = _mm_sub_epi32 (j, _mm_set1_epi32 (2));
    const __m128 cosSign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_andnot_si128 (jc, _mm_set1_epi32 (4)), 29));
    sinSign = _mm_xor_ps (sinSign, swapSign);

    ax = _mm_sub_ps (ax, _mm_mul_ps (y, _mm_set1_ps (0.78515625f)));
    ax = _mm_sub_ps (ax, _mm_mul_ps (y, _mm_set1_ps (2.4187564849853515625e-4f)));
    ax = _mm_sub_ps (ax, _mm_mul_ps (y, _mm_set1_ps (3.77489497744594108e-8f)));

    const __m128 z = _mm_mul_ps (ax, ax);
    __m128 c = _mm_set1_ps (2.443315711809948e-5f);
    c = _mm_add_ps (_mm_mul_ps (c, z), _mm_set1_ps (-1.388731625493765e-3f));
    c = _mm_add_ps (_mm_mul_ps (c, z), _mm_set1_ps (4.166664568298827e-2f));
    c = _mm_mul_ps (_mm_mul_ps (c, z), z);
    c = _mm_add_ps (_mm_sub_ps (c, _mm_mul_ps (z, _mm_set1_ps (0.5f))), _mm_set1_ps (1.0f));

    __m128 s = _mm_set1_ps (-1.9515295891e-4f);
    s = _mm_add_ps (_mm_mul_ps (s, z), _mm_set1_ps (8.3321608736e-3f));
    s = _mm_add_ps (_mm_mul_ps (s, z), _mm_set1_ps (-1.6666654611e-1f));
    s = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (s, z), ax), ax);

    const __m128 sinValue = _mm_or_ps (_mm_and_ps (usePolySin, s), _mm_andnot_ps (usePolySin, c));
    const __m128 cosValue = _mm_or_ps (_mm_and_ps (usePolySin, c), _mm_andnot_ps (usePolySin, s));
    sine.v = _mm_xor_ps (sinValue, sinSign);
    cosine.v = _mm_xor_ps (cosValue, cosSign);
#else
    for (int i = 0; i < 4; ++i)
    {
        sine.v[i] = std::sin (x.v[i]);
        cosine.v[i] = std::cos (x.v[i]);
    }
#endif
}
} // namespace kv::fxsimd
