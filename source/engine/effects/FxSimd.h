#pragma once

// Vector helpers of the effects on the engine's four-float type: SSE2 on x86 (every x86-64 CPU has
// it), plain loops elsewhere. Each lane computes exactly what the scalar code would, operation for
// operation, so a vectorised effect gives the same samples as a sample-by-sample one.

#include <cmath>

#include "../SimdFloat4.h"

namespace kv::fxsimd
{
using V4 = simd::F4;

// Four linearly interpolated ring reads, lane j from rings[j], all rings `length` long, at
// positions in -length .. length (a negative position is wrapped once). Per lane the same as
//   p < 0 -> p += length; i = (int) p; t = p - i; i >= length -> i -= length;
//   a = ring[i]; b = ring[i + 1 wrapped]; a + (b - a) t
inline V4 readRings4 (const float* const* rings, int length, V4 pos) noexcept
{
#if KV_SIMD_SSE2
    const __m128 negative = _mm_cmplt_ps (pos.v, _mm_setzero_ps());
    const __m128 wrapped = _mm_add_ps (pos.v, _mm_set1_ps ((float) length));
    const __m128 p = _mm_or_ps (_mm_and_ps (negative, wrapped), _mm_andnot_ps (negative, pos.v));
    __m128i i0 = _mm_cvttps_epi32 (p);
    const __m128 t = _mm_sub_ps (p, _mm_cvtepi32_ps (i0));
    const __m128i last = _mm_set1_epi32 (length - 1);
    i0 = _mm_sub_epi32 (i0, _mm_and_si128 (_mm_cmpgt_epi32 (i0, last), _mm_set1_epi32 (length)));
    __m128i i1 = _mm_add_epi32 (i0, _mm_set1_epi32 (1));
    i1 = _mm_andnot_si128 (_mm_cmpgt_epi32 (i1, last), i1);
    alignas (16) int a[4], b[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (a), i0);
    _mm_store_si128 (reinterpret_cast<__m128i*> (b), i1);
    const __m128 va = _mm_setr_ps (rings[0][a[0]], rings[1][a[1]], rings[2][a[2]], rings[3][a[3]]);
    const __m128 vb = _mm_setr_ps (rings[0][b[0]], rings[1][b[1]], rings[2][b[2]], rings[3][b[3]]);
    return { _mm_add_ps (va, _mm_mul_ps (_mm_sub_ps (vb, va), t)) };
#else
    V4 r;
    for (int j = 0; j < 4; ++j)
    {
        float p = pos.v[j];
        if (p < 0.0f)
            p += (float) length;
        int i = (int) p;
        const float t = p - (float) i;
        if (i >= length)
            i -= length;
        const int i1 = i + 1 >= length ? 0 : i + 1;
        const float a = rings[j][i];
        r.v[j] = a + (rings[j][i1] - a) * t;
    }
    return r;
#endif
}

// The same reads from rings that carry one guard sample past their end (ring[length] always
// equal to ring[0]), so each lane's two neighbours come in one load.
inline V4 readGuardedRings4 (const float* const* rings, int length, V4 pos) noexcept
{
#if KV_SIMD_SSE2
    const __m128 negative = _mm_cmplt_ps (pos.v, _mm_setzero_ps());
    const __m128 wrapped = _mm_add_ps (pos.v, _mm_set1_ps ((float) length));
    const __m128 p = _mm_or_ps (_mm_and_ps (negative, wrapped), _mm_andnot_ps (negative, pos.v));
    __m128i i0 = _mm_cvttps_epi32 (p);
    const __m128 t = _mm_sub_ps (p, _mm_cvtepi32_ps (i0));
    i0 = _mm_sub_epi32 (i0, _mm_and_si128 (_mm_cmpgt_epi32 (i0, _mm_set1_epi32 (length - 1)), _mm_set1_epi32 (length)));
    alignas (16) int a[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (a), i0);
    auto pair = [] (const float* q) { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (q))); };
    const __m128 p01 = _mm_unpacklo_ps (pair (rings[0] + a[0]), pair (rings[1] + a[1])); // a0 a1 b0 b1
    const __m128 p23 = _mm_unpacklo_ps (pair (rings[2] + a[2]), pair (rings[3] + a[3])); // a2 a3 b2 b3
    const __m128 va = _mm_movelh_ps (p01, p23);
    const __m128 vb = _mm_movehl_ps (p23, p01);
    return { _mm_add_ps (va, _mm_mul_ps (_mm_sub_ps (vb, va), t)) };
#else
    return readRings4 (rings, length, pos);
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
