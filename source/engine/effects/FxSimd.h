#pragma once

// Vector helpers of the effects, written once over the engine's value types (F4, and the wider F8
// and F16 inside functions compiled for their instruction sets); plain loops where the processor
// has no SSE2. Each lane computes exactly what the scalar code would, operation for operation, so
// a vectorised effect gives the same samples as a sample-by-sample one, at every width.

#include <cmath>

#include "engine/simd/Float8.h"

#if defined(__GNUC__) || defined(__clang__)
 // Always inlined: a wide instantiation must be compiled inside its caller with the wide target.
 #define KV_FX_INLINE __attribute__ ((always_inline)) inline
#else
 #define KV_FX_INLINE inline
#endif

namespace kv::fxsimd
{
using V4 = simd::F4;

// Linearly interpolated ring reads, lane l from rings[l], all rings `length` long, at positions in
// -length .. length (a negative position is wrapped once). Per lane the same as
//   p < 0 -> p += length; i = (int) p; t = p - i; i >= length -> i -= length;
//   a = ring[i]; b = ring[i + 1 wrapped]; a + (b - a) t
// for rings that carry two guard samples past their end (ring[length] and ring[length + 1]
// always equal to ring[0] and ring[1]): each lane's two neighbours come in one load, and a
// position that rounds up to the length itself reads the guards, which hold what the wrapped
// index would find, so no index needs wrapping back. ShortRings: every ring is shorter than
// 65535 samples, so each index comes out of the register in one 16-bit extraction.
template <bool ShortRings = false, typename V>
KV_FX_INLINE V readTwiceGuardedRings (const float* const* rings, V length, V pos) noexcept
{
#if KV_SIMD_SSE2
    // pos + length where pos is negative; pos + 0 leaves every other position as it is (pos is
    // never -0 here, the only value adding +0 would change).
    const V p = pos + (V::lessThan (pos, V::zero()) & length);
    const auto whole = V::truncate (p);
    const V t = p - V::fromInt (whole);
    // The indices are never negative, so they are taken unsigned (no sign extension).
    V a, b;
    V::template loadPairs<ShortRings> (rings, whole, a, b);
    return a + (b - a) * t;
#else
    V r;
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

// Sine and cosine of each lane's argument between -1e4 and 1e4, to within about 1e-7 (the
// library's float functions are within 6e-8): reduction by pi / 4 in three parts and the
// single-precision Cephes polynomials.
template <typename V>
KV_FX_INLINE void sinCos (V x, V& sine, V& cosine) noexcept
{
#if KV_SIMD_SSE2
    using I = typename V::Int;
    const V signMask = V::set1 (-0.0f);
    V sinSign = x & signMask;
    V ax = V::andNot (signMask, x);

    I j = V::truncate (ax * V::set1 (1.27323954473516f)); // 4 / pi
    j = (j + I::set1 (1)) & I::set1 (~1);
    const V y = V::fromInt (j);

    // Octant bits: 4 flips the sine, 2 picks the polynomial; the cosine is shifted by two.
    const V swapSign = V::fromBits (I::template shiftLeft<29> (j & I::set1 (4)));
    const V usePolySin = V::fromBits (I::equal (j & I::set1 (2), I::zero()));
    const I jc = j - I::set1 (2);
    const V cosSign = V::fromBits (I::template shiftLeft<29> (I::andNot (jc, I::set1 (4))));
    sinSign = sinSign ^ swapSign;

    ax = ax - y * V::set1 (0.78515625f);
    ax = ax - y * V::set1 (2.4187564849853515625e-4f);
    ax = ax - y * V::set1 (3.77489497744594108e-8f);

    const V z = ax * ax;
    V c = V::set1 (2.443315711809948e-5f);
    c = c * z + V::set1 (-1.388731625493765e-3f);
    c = c * z + V::set1 (4.166664568298827e-2f);
    c = (c * z) * z;
    c = (c - z * V::set1 (0.5f)) + V::set1 (1.0f);

    V s = V::set1 (-1.9515295891e-4f);
    s = s * z + V::set1 (8.3321608736e-3f);
    s = s * z + V::set1 (-1.6666654611e-1f);
    s = (s * z) * ax + ax;

    sine = V::select (usePolySin, s, c) ^ sinSign;
    cosine = V::select (usePolySin, c, s) ^ cosSign;
#else
    for (int i = 0; i < 4; ++i)
    {
        sine.v[i] = std::sin (x.v[i]);
        cosine.v[i] = std::cos (x.v[i]);
    }
#endif
}
} // namespace kv::fxsimd
