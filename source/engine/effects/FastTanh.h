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
namespace fxsimd
{
// e^x for 0 <= x <= 18 in each lane, to within about one unit in the last place (range reduction
// by ln 2 and a degree-6 polynomial).
template <typename V>
KV_FX_INLINE V exp (V x) noexcept
{
    using I = typename V::Int;
    const V n = V::fromInt (V::truncate (x * V::set1 (1.44269504088896341f) + V::set1 (0.5f)));
    V r = x - n * V::set1 (0.693359375f);
    r = r - n * V::set1 (-2.12194440e-4f);
    V p = V::set1 (1.9875691500e-4f);
    p = p * r + V::set1 (1.3981999507e-3f);
    p = p * r + V::set1 (8.3334519073e-3f);
    p = p * r + V::set1 (4.1665795894e-2f);
    p = p * r + V::set1 (1.6666665459e-1f);
    p = p * r + V::set1 (5.0000001201e-1f);
    p = (((p * r) * r) + r) + V::set1 (1.0f);
    const I scale = I::template shiftLeft<23> (V::truncate (n) + I::set1 (127));
    return p * V::fromBits (scale);
}

// fastTanh in each lane, with its linear range near zero, saturation beyond 9 and NaN passed
// through; the exp differs from the library's by about one unit in the last place.
template <typename V>
KV_FX_INLINE V fastTanh (V x) noexcept
{
    const V signBit = V::set1 (-0.0f);
    const V sign = x & signBit;
    const V ax = V::andNot (signBit, x);
    const V mid = V::greaterEqual (ax, V::set1 (0.0005f)) & V::greaterEqual (V::set1 (9.0f), ax);
    const V big = V::greaterThan (ax, V::set1 (9.0f));
    const V e = exp (V::min (ax + ax, V::set1 (18.0f)));
    const V one = V::set1 (1.0f);
    const V t = (one - V::set1 (2.0f) / (e + one)) | sign;
    const V saturated = one | sign;
    return V::select (mid, t, V::select (big, saturated, x));
}
} // namespace fxsimd
#endif

// fastTanh of two values (a and b) side by side.
inline void fastTanh2 (float& a, float& b) noexcept
{
#if KV_SIMD_SSE2
    alignas (16) float r[4];
    fxsimd::fastTanh (simd::F4::set (a, b, 0.0f, 0.0f)).store (r);
    a = r[0];
    b = r[1];
#else
    a = fastTanh (a);
    b = fastTanh (b);
#endif
}
} // namespace kv
