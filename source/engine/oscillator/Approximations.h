#pragma once

// The polynomial approximations behind the warps' per-sample transcendental functions (2^x, log2,
// sin (2 pi x)) and the grain window, in scalar form and as templates over the SIMD value types
// (engine/simd): every width does the same operations in the same order, so they give the same
// values lane for lane. Internal to the oscillator kernels.

#include "engine/simd/Float16.h"

#include <algorithm>
#include <cmath>

// Every template below that takes or returns a vector is inlined into its caller: a kernel
// compiled for a wider instruction set than the build's (see engine/simd/Float8.h).
#define KV_KERNEL_INLINE __attribute__ ((always_inline)) inline

#if defined(__GNUC__) && ! defined(__clang__)
 #define KV_UNROLL_LANES _Pragma ("GCC unroll 16")
#else
 #define KV_UNROLL_LANES
#endif

namespace kv::detail
{
constexpr double pi = 3.14159265358979323846;

// A polynomial p(t) of `Terms` terms on t = x * scale + offset in [-1, 1], evaluated in pairs:
// q_i = a_2i + a_(2i+1) t, then Horner's rule in t^2 over the q_i (the chain of dependent
// operations is about half as long as with Horner's rule in t, which is what limits the warp
// functions; the scalar and vector forms do the same operations in the same order). Its
// coefficients come from a truncated Chebyshev series of the target over 64 Chebyshev nodes, so it
// is close to the best polynomial of its degree. The number of terms is a constant of the type so
// that the evaluation unrolls (it runs per sample in the warp functions).
template <int Terms>
struct Polynomial
{
    static constexpr int terms = Terms;
    static constexpr int pairs = (Terms + 1) / 2;
    float a[Terms] {}; // a[k] t^k
    float scale = 1.0f, offset = 0.0f;

    template <typename Function>
    Polynomial (Function f, double low, double high)
    {
        constexpr int nodes = 64;
        double values[nodes], angles[nodes], chebyshev[Terms] {};
        for (int j = 0; j < nodes; ++j)
        {
            angles[j] = pi * (j + 0.5) / nodes;
            values[j] = f (0.5 * (high - low) * std::cos (angles[j]) + 0.5 * (high + low));
        }
        for (int k = 0; k < terms; ++k)
        {
            double sum = 0.0;
            for (int j = 0; j < nodes; ++j)
                sum += values[j] * std::cos (k * angles[j]);
            chebyshev[k] = (k == 0 ? 1.0 : 2.0) * sum / nodes;
        }

        // Monomial coefficients of sum c_k T_k (t), with T_(k+1) = 2t T_k - T_(k-1).
        double previous[Terms] {}, current[Terms] {}, monomial[Terms] {};
        previous[0] = 1.0;                    // T_0
        current[1] = 1.0;                     // T_1
        monomial[0] = chebyshev[0];
        if (terms > 1)
            monomial[1] = chebyshev[1];
        for (int k = 2; k < terms; ++k)
        {
            double next[Terms] {};
            for (int i = 0; i < Terms; ++i)
            {
                next[i] = (i > 0 ? 2.0 * current[i - 1] : 0.0) - previous[i];
                monomial[i] += chebyshev[k] * next[i];
            }
            std::copy (current, current + Terms, previous);
            std::copy (next, next + Terms, current);
        }
        for (int k = 0; k < terms; ++k)
            a[k] = (float) monomial[k];
        scale = (float) (2.0 / (high - low));
        offset = (float) (-(high + low) / (high - low));
    }

    float operator() (float x) const noexcept
    {
        const float t = x * scale + offset;
        const float t2 = t * t;
        float q[pairs];
        for (int i = 0; i < pairs; ++i)
            q[i] = 2 * i + 1 < terms ? a[2 * i + 1] * t + a[2 * i] : a[2 * i];
        float r = q[pairs - 1];
        for (int i = pairs - 2; i >= 0; --i)
            r = r * t2 + q[i];
        return r;
    }

    template <typename V>
    KV_KERNEL_INLINE V evaluate (V x) const noexcept
    {
        const V t = x * V::set1 (scale) + V::set1 (offset);
        const V t2 = t * t;
        V q[pairs];
        KV_UNROLL_LANES
        for (int i = 0; i < pairs; ++i)
            q[i] = 2 * i + 1 < terms ? V::set1 (a[2 * i + 1]) * t + V::set1 (a[2 * i]) : V::set1 (a[2 * i]);
        V r = q[pairs - 1];
        KV_UNROLL_LANES
        for (int i = pairs - 2; i >= 0; --i)
            r = r * t2 + q[i];
        return r;
    }
};

// The shapes are written so that the approximations are exact where the pieces meet:
// log2 (1 + m) = m + m (1 - m) Q (m) is exactly 0 and 1 at the ends of each octave, and
// 2^f = 1 + f + f (f - 1) R (f) exactly 1 and 2 at the ends of each unit step, so the warped phase
// has no steps of its own. sin (2 pi x) on the quarter wave is x S (x^2), odd by construction.
struct Approximations
{
    Polynomial<6> log2Correction { [] (double m)
    {
        if (m < 1e-9) return 1.0 / std::log (2.0) - 1.0;
        if (m > 1.0 - 1e-9) return 1.0 - 0.5 / std::log (2.0);
        return (std::log2 (1.0 + m) - m) / (m * (1.0 - m));
    }, 0.0, 1.0 };

    Polynomial<4> exp2Correction { [] (double f)
    {
        if (f < 1e-9) return 1.0 - std::log (2.0);
        if (f > 1.0 - 1e-9) return 2.0 * std::log (2.0) - 1.0;
        return (std::exp2 (f) - 1.0 - f) / (f * (f - 1.0));
    }, 0.0, 1.0 };

    Polynomial<5> sinQuarter { [] (double w) // sin (2 pi x) / x with w = 16 x^2, x in [-0.25, 0.25]
    {
        const double x = 0.25 * std::sqrt (w);
        return x < 1e-9 ? 2.0 * pi : std::sin (2.0 * pi * x) / x;
    }, 0.0, 1.0 };
};

const Approximations& approximations() noexcept;

// log2 of positive values (the scalar fastLog2 lane for lane).
template <typename V>
KV_KERNEL_INLINE V fastLog2 (const Approximations& approx, V x) noexcept
{
    using I = typename V::Int;
    const I bits = V::bitsOf (x);
    const V exponent = V::fromInt (I::template shiftRight<23> (bits) - I::set1 (127));
    const V mantissa = V::fromBits ((bits & I::set1 (0x007fffff)) | I::set1 (0x3f800000));
    const V one = V::set1 (1.0f);
    const V m = mantissa - one;
    const V correction = approx.log2Correction.evaluate (m);
    return exponent + (m + m * (one - m) * correction);
}

// 2^x for x clamped to [-126, 0].
template <typename V>
KV_KERNEL_INLINE V fastExp2 (const Approximations& approx, V x) noexcept
{
    using I = typename V::Int;
    const V one = V::set1 (1.0f);
    x = V::min (V::max (x, V::set1 (-126.0f)), V::zero());
    const V whole = V::floor (x);
    const V f = x - whole;
    const V scale = V::fromBits (I::template shiftLeft<23> (V::truncate (whole) + I::set1 (127)));
    const V correction = approx.exp2Correction.evaluate (f);
    return ((one + f) + f * (f - one) * correction) * scale;
}

// sin (2 pi s) for s in [0, 1).
template <typename V>
KV_KERNEL_INLINE V fastSin2Pi (const Approximations& approx, V s) noexcept
{
    const V signMask = V::set1 (-0.0f);
    const V x = s - V::set1 (0.5f);
    const V magnitude = V::andNot (signMask, x);
    const V half = (x & signMask) | V::set1 (0.5f);
    const V reduced = V::select (V::greaterThan (magnitude, V::set1 (0.25f)), half - x, x);
    const V w = V::set1 (16.0f) * reduced * reduced;
    return signMask ^ (reduced * approx.sinQuarter.evaluate (w));
}
} // namespace kv::detail
