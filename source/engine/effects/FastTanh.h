#pragma once

#include "FxSimd.h"

#include <cmath>

namespace kv
{
// tanh through one exp: within about 1e-7 of the exact value over the whole line (the library's
// float tanh is itself within 6e-8), at a quarter of the cost. The effects call it several times
// per sample, at eight times the sample rate in the drive.
inline float fastTanh (float x) noexcept
{
    const float ax = std::abs (x);
    if (ax < 0.0005f)
        return x; // tanh x = x - x^3/3: below 5e-4 the difference is under 5e-11
    if (! (ax <= 9.0f))
        return ax > 9.0f ? std::copysign (1.0f, x) : x; // beyond 9 tanh rounds to 1; NaN stays NaN
    const float e = std::exp (2.0f * ax);
    return std::copysign (1.0f - 2.0f / (e + 1.0f), x);
}

#if KV_SIMD_SSE2
// e^x for 0 <= x <= 18, to within about one unit in the last place (range reduction by ln 2
// and a degree-6 polynomial).
inline __m128 exp4 (__m128 x) noexcept
{
    const __m128 n = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (1.44269504088896341f)),
                                                                     _mm_set1_ps (0.5f))));
    __m128 r = _mm_sub_ps (x, _mm_mul_ps (n, _mm_set1_ps (0.693359375f)));
    r = _mm_sub_ps (r, _mm_mul_ps (n, _mm_set1_ps (-2.12194440e-4f)));
    __m128 p = _mm_set1_ps (1.9875691500e-4f);
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.3981999507e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (8.3334519073e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (4.1665795894e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.6666665459e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (5.0000001201e-1f));
    p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, r), r), r), _mm_set1_ps (1.0f));
    const __m128i scale = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
    return _mm_mul_ps (p, _mm_castsi128_ps (scale));
}

// fastTanh on four values, with its linear range near zero, saturation beyond 9 and NaN
// passed through; the exp differs from the library's by about one unit in the last place.
inline __m128 fastTanh4 (__m128 x) noexcept
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 sign = _mm_and_ps (x, signBit);
    const __m128 ax = _mm_andnot_ps (signBit, x);
    const __m128 mid = _mm_and_ps (_mm_cmpge_ps (ax, _mm_set1_ps (0.0005f)), _mm_cmple_ps (ax, _mm_set1_ps (9.0f)));
    const __m128 big = _mm_cmpgt_ps (ax, _mm_set1_ps (9.0f));
    const __m128 e = exp4 (_mm_min_ps (_mm_add_ps (ax, ax), _mm_set1_ps (18.0f)));
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 t = _mm_or_ps (_mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, one))), sign);
    const __m128 saturated = _mm_or_ps (one, sign);
    const __m128 other = _mm_or_ps (_mm_and_ps (big, saturated), _mm_andnot_ps (big, x));
    return _mm_or_ps (_mm_and_ps (mid, t), _mm_andnot_ps (mid, other));
}
#endif

// fastTanh of two values (a and b) side by side.
inline void fastTanh2 (float& a, float& b) noexcept
{
#if KV_SIMD_SSE2
    alignas (16) float r[4];
    _mm_store_ps (r, fastTanh4 (_mm_setr_ps (a, b, 0.0f, 0.0f)));
    a = r[0];
    b = r[1];
#else
    a = fastTanh (a);
    b = fastTanh (b);
#endif
}
} // namespace kv
