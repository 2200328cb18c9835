#include "OscillatorKernel.h"
#include "engine/simd/Dispatch.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KV_OSCILLATOR_SSE2 1
#else
 #define KV_OSCILLATOR_SSE2 0
#endif

// A run-time dispatched AVX2 path (GCC and Clang on x86-64 only).
#if KV_OSCILLATOR_SSE2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 #include <immintrin.h>
 #define KV_OSCILLATOR_AVX2 1
#else
 #define KV_OSCILLATOR_AVX2 0
#endif

namespace kv::detail
{
namespace
{
// The ways the eight-wide loop reads the frames (see chooseFrames).
enum class Frames8 { one, onePadded, fixedPair, movingPair, moving };

constexpr double pi = 3.14159265358979323846;
constexpr float phaseToFloat = 1.0f / 16777216.0f;      // (phase >> 8) to 0..1
constexpr float fixedToFloat = 1.0f / 4294967296.0f;    // 0.32 fixed point to cycles

inline float phaseValue (std::uint32_t phase) noexcept { return (float) (phase >> 8) * phaseToFloat; }
inline float wrapUnit (float x) noexcept { return x - std::floor (x); }

// A polynomial p(t) of `Terms` terms on t = x * scale + offset in [-1, 1], evaluated in pairs:
// q_i = a_2i + a_(2i+1) t, then Horner's rule in t^2 over the q_i (the chain of dependent
// operations is about half as long as with Horner's rule in t, which is what limits the warp
// functions; the scalar and vector forms do the same operations in the same order). Its coefficients come from a truncated Chebyshev series of the target over 64 Chebyshev
// nodes, so it is close to the best polynomial of its degree. The number of terms is a constant of
// the type so that the evaluation unrolls (it runs per sample in the warp functions).
template <int Terms>
struct Polynomial
{
    static constexpr int maxTerms = Terms;
    static constexpr int terms = Terms;
    float a[maxTerms] {}; // a[k] t^k
    float scale = 1.0f, offset = 0.0f;

    template <typename Function>
    Polynomial (Function f, double low, double high)
    {
        constexpr int nodes = 64;
        double values[nodes], angles[nodes], chebyshev[maxTerms] {};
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
        double previous[maxTerms] {}, current[maxTerms] {}, monomial[maxTerms] {};
        previous[0] = 1.0;                    // T_0
        current[1] = 1.0;                     // T_1
        monomial[0] = chebyshev[0];
        if (terms > 1)
            monomial[1] = chebyshev[1];
        for (int k = 2; k < terms; ++k)
        {
            double next[maxTerms] {};
            for (int i = 0; i < maxTerms; ++i)
            {
                next[i] = (i > 0 ? 2.0 * current[i - 1] : 0.0) - previous[i];
                monomial[i] += chebyshev[k] * next[i];
            }
            std::copy (current, current + maxTerms, previous);
            std::copy (next, next + maxTerms, current);
        }
        for (int k = 0; k < terms; ++k)
            a[k] = (float) monomial[k];
        scale = (float) (2.0 / (high - low));
        offset = (float) (-(high + low) / (high - low));
    }

    static constexpr int pairs = (Terms + 1) / 2;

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

#if KV_OSCILLATOR_SSE2
    __m128 operator() (__m128 x) const noexcept
    {
        const __m128 t = _mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (scale)), _mm_set1_ps (offset));
        const __m128 t2 = _mm_mul_ps (t, t);
        __m128 q[pairs];
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 16
#endif
        for (int i = 0; i < pairs; ++i)
            q[i] = 2 * i + 1 < terms ? _mm_add_ps (_mm_mul_ps (_mm_set1_ps (a[2 * i + 1]), t), _mm_set1_ps (a[2 * i]))
                                     : _mm_set1_ps (a[2 * i]);
        __m128 r = q[pairs - 1];
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 16
#endif
        for (int i = pairs - 2; i >= 0; --i)
            r = _mm_add_ps (_mm_mul_ps (r, t2), q[i]);
        return r;
    }
#endif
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

const Approximations& approximations()
{
    static const Approximations instance;
    return instance;
}

inline float bendPower (float z, float e) noexcept
{
    return fastExp2 (std::max (e * fastLog2 (z), -126.0f));
}

// Adds a jump/kink correction t samples past the event (0 <= t < 1) to sample j and j + 1.
inline void addCorrection (const UnisonJob& job, int j, float jump, float kink, float t, float gL, float gR) noexcept
{
    const float t2 = t * t;
    const float r = 1.0f - t;
    const float current = kink * t2 * t * (1.0f / 6.0f) + 0.5f * jump * t2;
    const float next = 0.5f * jump * (2.0f * t - t2 - 1.0f) + kink * r * r * r * (1.0f / 6.0f);
    job.out[0][j] += current * gL;
    job.out[1][j] += current * gR;
    if (j + 1 < job.numSamples)
    {
        job.out[0][j + 1] += next * gL;
        job.out[1][j + 1] += next * gR;
    }
    else
    {
        job.carry[0] += next * gL;
        job.carry[1] += next * gR;
    }
}

// The jumps and kinks the warp puts between sample j (at `phase`) and sample j + 1.
void handleEvents (const UnisonJob& job, const LevelView& view, std::uint32_t phase, int j, float position,
                   float u, float gL, float gR) noexcept
{
    const std::uint32_t increment = job.increment;
    const float P = (float) increment * fixedToFloat;
    const std::uint32_t next = phase + increment;
    const bool wrapped = next < phase;

    switch (job.warpMode)
    {
        case 2: // Sync: a jump at the wrap
            if (wrapped)
            {
                const float r = 7.0f * u + 1.0f;
                const float e = wrapUnit (r);
                const float jump = view.at (position, 0.0f) - view.at (position, e);
                const float kink = r * P * (view.slope (position, 0.0f) - view.slope (position, e));
                addCorrection (job, j, jump, kink, (float) next / (float) increment, gL, gR);
            }
            break;

        case 3: // Mirror: a kink at the middle, a jump and a kink at the wrap
            if (! wrapped && phase < 0x80000000u && next >= 0x80000000u)
            {
                const float kink = view.slope (position, 0.5f + 0.5f * u) * (-4.0f * u) * P;
                addCorrection (job, j, 0.0f, kink, (float) (next - 0x80000000u) / (float) increment, gL, gR);
            }
            if (wrapped)
            {
                const float jump = view.at (position, 0.0f) - view.at (position, 1.0f - u);
                const float kink = (view.slope (position, 0.0f) * (1.0f + u)
                                    - view.slope (position, 1.0f - u) * (1.0f - 3.0f * u)) * P;
                addCorrection (job, j, jump, kink, (float) next / (float) increment, gL, gR);
            }
            break;

        case 4: // Pulse: a kink where the pulse ends and one at the wrap; both when they meet
        {
            // The end in fixed point, so that at q = 1 it coincides exactly with the wrap and the
            // two kinks cancel.
            const float q = 1.0f - 0.9f * u;
            const auto qFixed = (std::uint64_t) ((double) q * 4294967296.0);
            const auto reached = (std::uint64_t) phase + increment;
            if (phase < qFixed && reached >= qFixed)
            {
                const float kink = -view.slope (position, 1.0f) * P / q;
                addCorrection (job, j, 0.0f, kink, (float) (reached - qFixed) / (float) increment, gL, gR);
            }
            if (wrapped)
            {
                const float kink = view.slope (position, 0.0f) * P / q;
                addCorrection (job, j, 0.0f, kink, (float) next / (float) increment, gL, gR);
            }
            break;
        }

        default:
            break;
    }
}

inline bool hasEvents (int mode) noexcept { return mode >= 2 && mode <= 4; }

#if KV_OSCILLATOR_SSE2
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128 fastLog2 (__m128 x) noexcept
{
    const __m128i bits = _mm_castps_si128 (x);
    const __m128 exponent = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127)));
    const __m128 mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                                            _mm_set1_epi32 (0x3f800000)));
    const __m128 m = _mm_sub_ps (mantissa, _mm_set1_ps (1.0f));
    const __m128 correction = approximations().log2Correction (m);
    return _mm_add_ps (exponent, _mm_add_ps (m, _mm_mul_ps (_mm_mul_ps (m, _mm_sub_ps (_mm_set1_ps (1.0f), m)), correction)));
}

inline __m128 fastExp2 (__m128 x) noexcept
{
    x = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-126.0f)), _mm_setzero_ps());
    __m128 whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
    whole = _mm_sub_ps (whole, _mm_and_ps (_mm_cmpgt_ps (whole, x), _mm_set1_ps (1.0f))); // floor
    const __m128 f = _mm_sub_ps (x, whole);
    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (whole), _mm_set1_epi32 (127)), 23));
    const __m128 correction = approximations().exp2Correction (f);
    const __m128 value = _mm_add_ps (_mm_add_ps (_mm_set1_ps (1.0f), f),
                                     _mm_mul_ps (_mm_mul_ps (f, _mm_sub_ps (f, _mm_set1_ps (1.0f))), correction));
    return _mm_mul_ps (value, scale);
}

inline __m128 fastSin2Pi (__m128 s) noexcept
{
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 x = _mm_sub_ps (s, _mm_set1_ps (0.5f));
    const __m128 magnitude = _mm_andnot_ps (signMask, x);
    const __m128 half = _mm_or_ps (_mm_and_ps (x, signMask), _mm_set1_ps (0.5f));
    const __m128 reduced = select (_mm_cmpgt_ps (magnitude, _mm_set1_ps (0.25f)), _mm_sub_ps (half, x), x);
    const __m128 w = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (16.0f), reduced), reduced);
    return _mm_xor_ps (signMask, _mm_mul_ps (reduced, approximations().sinQuarter (w)));
}

inline __m128 warpVector (int mode, __m128 s, __m128 u) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    switch (mode)
    {
        case 1: // Bend
        {
            const __m128 lower = _mm_cmplt_ps (s, half);
            const __m128 z = select (lower, _mm_mul_ps (two, s), _mm_sub_ps (two, _mm_mul_ps (two, s)));
            const __m128 e = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (6.0f), u), one);
            const __m128 power = fastExp2 (_mm_max_ps (_mm_mul_ps (e, fastLog2 (z)), _mm_set1_ps (-126.0f)));
            const __m128 y = _mm_mul_ps (half, power);
            const __m128 bent = select (lower, y, _mm_sub_ps (one, y));
            return select (_mm_cmpeq_ps (u, _mm_setzero_ps()), s, bent);
        }
        case 2: // Sync
        {
            const __m128 x = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (7.0f), u), one), s);
            return _mm_sub_ps (x, _mm_cvtepi32_ps (_mm_cvttps_epi32 (x)));
        }
        case 3: // Mirror
        {
            const __m128 lower = _mm_cmplt_ps (s, half);
            const __m128 m = select (lower, _mm_mul_ps (two, s), _mm_sub_ps (two, _mm_mul_ps (two, s)));
            return _mm_add_ps (s, _mm_mul_ps (u, _mm_sub_ps (m, s)));
        }
        case 4: // Pulse
            return _mm_min_ps (_mm_div_ps (s, _mm_sub_ps (one, _mm_mul_ps (_mm_set1_ps (0.9f), u))), one);
        case 5: // FM
            return _mm_add_ps (s, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.25f), u), fastSin2Pi (s)));
        default:
            return s;
    }
}

// On processors with AVX2 (checked at run time; the build itself targets SSE2) the unison loop runs
// eight samples at a time (renderUnison8 below), its warp pass included. Only 256-bit forms of the
// same operations in the same order, no fused multiply-add, so the warped phases and the table
// values are bit for bit those of the four-wide loop.
#if KV_OSCILLATOR_AVX2
// Lambdas inside the AVX2 functions are compiled for AVX2 too.
#define KV_AVX2_LAMBDA __attribute__ ((target ("avx2"), always_inline))

template <int Terms>
__attribute__ ((target ("avx2"))) inline __m256 evaluate8 (const Polynomial<Terms>& p, __m256 x) noexcept
{
    constexpr int pairs = Polynomial<Terms>::pairs;
    const __m256 t = _mm256_add_ps (_mm256_mul_ps (x, _mm256_set1_ps (p.scale)), _mm256_set1_ps (p.offset));
    const __m256 t2 = _mm256_mul_ps (t, t);
    __m256 q[pairs];
    for (int i = 0; i < pairs; ++i)
        q[i] = 2 * i + 1 < Terms ? _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (p.a[2 * i + 1]), t), _mm256_set1_ps (p.a[2 * i]))
                                 : _mm256_set1_ps (p.a[2 * i]);
    __m256 r = q[pairs - 1];
    for (int i = pairs - 2; i >= 0; --i)
        r = _mm256_add_ps (_mm256_mul_ps (r, t2), q[i]);
    return r;
}

// mask ? a : b for masks of all ones or all zeros (what the four-wide select does with three
// operations).
__attribute__ ((target ("avx2"))) inline __m256 select8 (__m256 mask, __m256 a, __m256 b) noexcept
{
    return _mm256_blendv_ps (b, a, mask);
}

__attribute__ ((target ("avx2"))) inline __m256 bend8 (const Approximations& approx, __m256 s, __m256 u) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f), half = _mm256_set1_ps (0.5f);
    const __m256 lower = _mm256_cmp_ps (s, half, _CMP_LT_OS);
    const __m256 z = select8 (lower, _mm256_mul_ps (two, s), _mm256_sub_ps (two, _mm256_mul_ps (two, s)));
    const __m256 e = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (6.0f), u), one);

    // log2 (z)
    const __m256i bits = _mm256_castps_si256 (z);
    const __m256 exponent = _mm256_cvtepi32_ps (_mm256_sub_epi32 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (127)));
    const __m256 mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x007fffff)),
                                                                  _mm256_set1_epi32 (0x3f800000)));
    const __m256 m = _mm256_sub_ps (mantissa, one);
    const __m256 logCorrection = evaluate8 (approx.log2Correction, m);
    const __m256 log2z = _mm256_add_ps (exponent, _mm256_add_ps (m, _mm256_mul_ps (_mm256_mul_ps (m, _mm256_sub_ps (one, m)), logCorrection)));

    // 2^(e log2 z)
    // The four-wide form clamps twice and floors by truncation and correction; one clamp and the
    // rounding instruction give the same values.
    const __m256 x = _mm256_min_ps (_mm256_max_ps (_mm256_mul_ps (e, log2z), _mm256_set1_ps (-126.0f)), _mm256_setzero_ps());
    const __m256 whole = _mm256_floor_ps (x);
    const __m256 f = _mm256_sub_ps (x, whole);
    const __m256 scale = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvttps_epi32 (whole), _mm256_set1_epi32 (127)), 23));
    const __m256 expCorrection = evaluate8 (approx.exp2Correction, f);
    const __m256 power = _mm256_mul_ps (_mm256_add_ps (_mm256_add_ps (one, f), _mm256_mul_ps (_mm256_mul_ps (f, _mm256_sub_ps (f, one)), expCorrection)),
                                        scale);

    const __m256 y = _mm256_mul_ps (half, power);
    const __m256 bent = select8 (lower, y, _mm256_sub_ps (one, y));
    return select8 (_mm256_cmp_ps (u, _mm256_setzero_ps(), _CMP_EQ_OQ), s, bent);
}

__attribute__ ((target ("avx2"))) inline __m256 fastSin2Pi8 (const Approximations& approx, __m256 s) noexcept
{
    const __m256 signMask = _mm256_set1_ps (-0.0f);
    const __m256 x = _mm256_sub_ps (s, _mm256_set1_ps (0.5f));
    const __m256 magnitude = _mm256_andnot_ps (signMask, x);
    const __m256 half = _mm256_or_ps (_mm256_and_ps (x, signMask), _mm256_set1_ps (0.5f));
    const __m256 reduced = select8 (_mm256_cmp_ps (magnitude, _mm256_set1_ps (0.25f), _CMP_GT_OS), _mm256_sub_ps (half, x), x);
    const __m256 w = _mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (16.0f), reduced), reduced);
    return _mm256_xor_ps (signMask, _mm256_mul_ps (reduced, evaluate8 (approx.sinQuarter, w)));
}

// The warped phases of n samples for one mode, as warpVector computes them. With a steady warp
// amount (the usual case once the amount has settled) u is the same for every sample, so what
// depends on it alone is computed once.
template <int mode, bool steady>
__attribute__ ((target ("avx2"))) inline void warpLoop8 (std::uint32_t phase, std::uint32_t increment, int n,
                                                         float warpStart, float warpStep, float* warped) noexcept
{
    const auto& approx = approximations();
    const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f), half = _mm256_set1_ps (0.5f);
    const __m256 laneT = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    const __m256i laneSteps = _mm256_mullo_epi32 (_mm256_set1_epi32 ((int) increment), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i groupStep = _mm256_set1_epi32 ((int) (8u * increment));
    const __m256 warpStartV = _mm256_set1_ps (warpStart), warpStepV = _mm256_set1_ps (warpStep);
    const auto amount = [&] (__m256 t) KV_AVX2_LAMBDA
    {
        return _mm256_min_ps (_mm256_max_ps (_mm256_add_ps (warpStartV, _mm256_mul_ps (warpStepV, t)), _mm256_setzero_ps()), one);
    };
    const __m256 steadyU = amount (laneT); // warpStep = 0: the value at every sample
    __m256i phases = _mm256_add_epi32 (_mm256_set1_epi32 ((int) phase), laneSteps);
    for (int j = 0; j < n; j += 8)
    {
        const __m256 s = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (phases, 8)), _mm256_set1_ps (phaseToFloat));
        const __m256 u = steady ? steadyU : amount (_mm256_add_ps (_mm256_set1_ps ((float) j), laneT));
        __m256 w;
        if constexpr (mode == 1) // Bend
        {
            w = bend8 (approx, s, u);
        }
        else if constexpr (mode == 2) // Sync
        {
            const __m256 x = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (7.0f), u), one), s);
            w = _mm256_sub_ps (x, _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (x)));
        }
        else if constexpr (mode == 3) // Mirror
        {
            const __m256 lower = _mm256_cmp_ps (s, half, _CMP_LT_OS);
            const __m256 m = select8 (lower, _mm256_mul_ps (two, s), _mm256_sub_ps (two, _mm256_mul_ps (two, s)));
            w = _mm256_add_ps (s, _mm256_mul_ps (u, _mm256_sub_ps (m, s)));
        }
        else if constexpr (mode == 4) // Pulse
        {
            w = _mm256_min_ps (_mm256_div_ps (s, _mm256_sub_ps (one, _mm256_mul_ps (_mm256_set1_ps (0.9f), u))), one);
        }
        else // FM
        {
            w = _mm256_add_ps (s, _mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (0.25f), u), fastSin2Pi8 (approx, s)));
        }
        _mm256_store_ps (warped + j, w);
        phases = _mm256_add_epi32 (phases, groupStep);
    }
}

// The warped phases of n samples (every mode but Off).
template <bool steady>
__attribute__ ((target ("avx2"))) void warpPass8 (int mode, std::uint32_t phase, std::uint32_t increment, int n,
                                                  float warpStart, float warpStep, float* warped) noexcept
{
    switch (mode)
    {
        case 1: warpLoop8<1, steady> (phase, increment, n, warpStart, warpStep, warped); break;
        case 2: warpLoop8<2, steady> (phase, increment, n, warpStart, warpStep, warped); break;
        case 3: warpLoop8<3, steady> (phase, increment, n, warpStart, warpStep, warped); break;
        case 4: warpLoop8<4, steady> (phase, increment, n, warpStart, warpStep, warped); break;
        default: warpLoop8<5, steady> (phase, increment, n, warpStart, warpStep, warped); break;
    }
}

inline bool eightWide() noexcept { return (int) simd::active() >= (int) simd::Width::avx2; }
#endif

inline __m128 cubicVector (__m128 y0, __m128 y1, __m128 y2, __m128 y3, __m128 f) noexcept
{
    const __m128 c1 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (y1, y2), _mm_set1_ps (1.5f)),
                                  _mm_mul_ps (_mm_sub_ps (y3, y0), _mm_set1_ps (0.5f)));
    const __m128 c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (y0, _mm_mul_ps (_mm_set1_ps (2.5f), y1)),
                                              _mm_mul_ps (_mm_set1_ps (2.0f), y2)),
                                  _mm_mul_ps (_mm_set1_ps (0.5f), y3));
    const __m128 c3 = _mm_mul_ps (_mm_sub_ps (y2, y0), _mm_set1_ps (0.5f));
    return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c1, f), c2), f), c3), f), y1);
}

// The four taps y[i - 1] .. y[i + 2] of one lane with one contiguous read: from the frame, or from
// the frame's edge taps where they would wrap (i = 0, size - 2, size - 1).
inline __m128 loadTaps (const float* frame, const float* edges, int i, int size) noexcept
{
    const bool inner = (unsigned) (i - 1) <= (unsigned) (size - 4);
    const int slot = i == 0 ? 0 : i - (size - 3);
    const float* source = inner ? frame + i - 1 : edges + 4 * slot;
    return _mm_loadu_ps (source);
}

inline __m128 interpolateTaps (__m128 taps[4], __m128 f) noexcept
{
    _MM_TRANSPOSE4_PS (taps[0], taps[1], taps[2], taps[3]);
    return cubicVector (taps[0], taps[1], taps[2], taps[3], f);
}

// Adds value x gL and value x gR into the first count (1..4) samples of outL and outR.
inline void accumulate4 (float* outL, float* outR, __m128 value, __m128 gL, __m128 gR, int count) noexcept
{
    if (count == 4)
    {
        _mm_storeu_ps (outL, _mm_add_ps (_mm_loadu_ps (outL), _mm_mul_ps (value, gL)));
        _mm_storeu_ps (outR, _mm_add_ps (_mm_loadu_ps (outR), _mm_mul_ps (value, gR)));
        return;
    }
    alignas (16) float left[4], right[4];
    _mm_store_ps (left, _mm_mul_ps (value, gL));
    _mm_store_ps (right, _mm_mul_ps (value, gR));
    for (int l = 0; l < count; ++l)
    {
        outL[l] += left[l];
        outR[l] += right[l];
    }
}

inline __m128 lane (__m128 v, int l) noexcept
{
    switch (l)
    {
        case 0: return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 0, 0, 0));
        case 1: return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1));
        case 2: return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 2, 2));
        default: return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3));
    }
}

#if KV_OSCILLATOR_AVX2
// accumulate4 for count 1..8 samples.
__attribute__ ((target ("avx2"))) inline void accumulate8 (float* outL, float* outR, __m256 value, __m256 gL, __m256 gR,
                                                           int count) noexcept
{
    if (count == 8)
    {
        _mm256_storeu_ps (outL, _mm256_add_ps (_mm256_loadu_ps (outL), _mm256_mul_ps (value, gL)));
        _mm256_storeu_ps (outR, _mm256_add_ps (_mm256_loadu_ps (outR), _mm256_mul_ps (value, gR)));
        return;
    }
    alignas (32) float left[8], right[8];
    _mm256_store_ps (left, _mm256_mul_ps (value, gL));
    _mm256_store_ps (right, _mm256_mul_ps (value, gR));
    for (int l = 0; l < count; ++l)
    {
        outL[l] += left[l];
        outR[l] += right[l];
    }
}

// Two lanes' taps in one register: lane l in the low half, lane l + 4 in the high half.
__attribute__ ((target ("avx2"))) inline __m256 pair8 (__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}

// Each half of mix broadcast from its lane l (l = 0..3): the crossfade of the taps pair8 holds.
__attribute__ ((target ("avx2"))) inline __m256 lanePair8 (__m256 v, int l) noexcept
{
    switch (l)
    {
        case 0: return _mm256_shuffle_ps (v, v, _MM_SHUFFLE (0, 0, 0, 0));
        case 1: return _mm256_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1));
        case 2: return _mm256_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 2, 2));
        default: return _mm256_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3));
    }
}

__attribute__ ((target ("avx2"))) inline __m256 cubic8 (__m256 y0, __m256 y1, __m256 y2, __m256 y3, __m256 f) noexcept
{
    const __m256 c1 = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (y1, y2), _mm256_set1_ps (1.5f)),
                                     _mm256_mul_ps (_mm256_sub_ps (y3, y0), _mm256_set1_ps (0.5f)));
    const __m256 c2 = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (y0, _mm256_mul_ps (_mm256_set1_ps (2.5f), y1)),
                                                    _mm256_mul_ps (_mm256_set1_ps (2.0f), y2)),
                                     _mm256_mul_ps (_mm256_set1_ps (0.5f), y3));
    const __m256 c3 = _mm256_mul_ps (_mm256_sub_ps (y2, y0), _mm256_set1_ps (0.5f));
    return _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (c1, f), c2), f), c3), f), y1);
}

// Rows r[l] = taps of lanes l and l + 4; the result: one register per tap position, lanes in order.
__attribute__ ((target ("avx2"))) inline __m256 interpolateTaps8 (const __m256 r[4], __m256 f) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 y0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 y1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 y2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 y3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    return cubic8 (y0, y1, y2, y3, f);
}

// onePadded: one frame with its wrapped neighbours stored around it (UnisonJob::paddedFrame).


#if defined(__GNUC__) && ! defined(__clang__)
 #define KV_UNROLL_LANES _Pragma ("GCC unroll 4")
#else
 #define KV_UNROLL_LANES
#endif

// The rows of taps of a group in which some lanes read the frame's edge taps (atEdge: index 0,
// size - 2 or size - 1, slot: which of the three): each lane's address chosen in vector registers,
// then, for a pair, the second frame's taps crossfaded in with each half's mix of lane l.
template <bool pair>
__attribute__ ((target ("avx2"), always_inline)) inline void edgeRows8 (__m256 r[4], __m256i atEdge, __m256i slot, __m256i wrapped,
                                                                       __m256 mix, const float* frames0, const float* edges0,
                                                                       __m256i frameOffset, __m256i edgeOffset, int size) noexcept
{
    constexpr int edgeStride = Wavetable::edgeTapsPerFrame;
    // Byte offsets: (frame offset + index - 1) floats inside, (edge offset + 4 slot) at the edge.
    const __m256i inside = _mm256_slli_epi32 (_mm256_add_epi32 (frameOffset, _mm256_sub_epi32 (wrapped, _mm256_set1_epi32 (1))), 2);
    const __m256i outside = _mm256_slli_epi32 (_mm256_add_epi32 (edgeOffset, _mm256_slli_epi32 (slot, 2)), 2);
    alignas (32) std::uint64_t address[8], secondAddress[8];
    const __m256i frameBase = _mm256_set1_epi64x ((long long) (std::uintptr_t) frames0);
    const __m256i edgeBase = _mm256_set1_epi64x ((long long) (std::uintptr_t) edges0);
    const __m256i secondInside = _mm256_set1_epi64x ((long long) size * 4), secondOutside = _mm256_set1_epi64x (edgeStride * 4);
    for (int half = 0; half < 2; ++half)
    {
        const __m128i take = half == 0 ? _mm256_castsi256_si128 (atEdge) : _mm256_extracti128_si256 (atEdge, 1);
        const __m128i in = half == 0 ? _mm256_castsi256_si128 (inside) : _mm256_extracti128_si256 (inside, 1);
        const __m128i out = half == 0 ? _mm256_castsi256_si128 (outside) : _mm256_extracti128_si256 (outside, 1);
        const __m256i edgeLanes = _mm256_cvtepi32_epi64 (take);
        const __m256i a = _mm256_blendv_epi8 (_mm256_add_epi64 (frameBase, _mm256_cvtepi32_epi64 (in)),
                                              _mm256_add_epi64 (edgeBase, _mm256_cvtepi32_epi64 (out)), edgeLanes);
        _mm256_store_si256 ((__m256i*) (address + 4 * half), a);
        if constexpr (pair)
            _mm256_store_si256 ((__m256i*) (secondAddress + 4 * half),
                                _mm256_add_epi64 (a, _mm256_blendv_epi8 (secondInside, secondOutside, edgeLanes)));
    }
    const auto tapsAt = [] (std::uint64_t a) KV_AVX2_LAMBDA { return _mm_loadu_ps ((const float*) (std::uintptr_t) a); };
    KV_UNROLL_LANES
    for (int l = 0; l < 4; ++l)
        r[l] = pair8 (tapsAt (address[l]), tapsAt (address[l + 4]));
    if constexpr (pair)
    {
        KV_UNROLL_LANES
        for (int l = 0; l < 4; ++l)
        {
            const __m256 b = pair8 (tapsAt (secondAddress[l]), tapsAt (secondAddress[l + 4]));
            r[l] = _mm256_add_ps (r[l], _mm256_mul_ps (_mm256_sub_ps (b, r[l]), lanePair8 (mix, l)));
        }
    }
}

// Whether every tap of an unwarped chunk of n samples from phase lies inside the frame (2^sizeBits
// samples): without a wrap in the chunk, the index only grows from the first sample's to the
// last's.
inline bool tapsStayInside (std::uint32_t phase, std::uint32_t increment, int n, int sizeBits) noexcept
{
    const std::uint64_t last = (std::uint64_t) phase + (std::uint64_t) (n - 1) * increment;
    return last <= 0xffffffffu && (phase >> (32 - sizeBits)) >= 1
           && (std::uint32_t) (last >> (32 - sizeBits)) <= (1u << sizeBits) - 3u;
}

// The table-read loop of renderUnison8 for one way of reading the frames (a constant, so that the
// per-lane loops unroll and nothing is decided per sample that is known for the chunk).
template <Frames8 frames>
__attribute__ ((target ("avx2"))) void unisonLoop8 (const UnisonJob& job, std::uint32_t phase, int fixedFrame,
                                                    float fixedMix, const float* warped) noexcept
{
    constexpr bool oneFrame = frames == Frames8::one || frames == Frames8::onePadded;
    const LevelView& view = *job.view;
    const int n = job.numSamples;
    const int mode = job.warpMode;
    const float invN = 1.0f / (float) n;
    const float stepP = (job.positionEnd - job.positionStart) * invN;
    const float stepU = (job.warpEnd - job.warpStart) * invN;
    const float stepL = (job.gainEnd[0] - job.gainStart[0]) * invN;
    const float stepR = (job.gainEnd[1] - job.gainStart[1]) * invN;
    const std::uint32_t increment = job.increment;
    const bool events = hasEvents (mode);
    const float P = (float) increment * fixedToFloat;

    const __m256 laneT = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    const __m256 positionStart = _mm256_set1_ps (job.positionStart), positionStep = _mm256_set1_ps (stepP);
    const __m256 leftStart = _mm256_set1_ps (job.gainStart[0]), leftStep = _mm256_set1_ps (stepL);
    const __m256 rightStart = _mm256_set1_ps (job.gainStart[1]), rightStep = _mm256_set1_ps (stepR);
    const __m256 sizeV = _mm256_set1_ps (view.sizeF);
    const __m256i maskV = _mm256_set1_epi32 (view.mask);
    const __m256 lastFrameV = _mm256_set1_ps (view.lastFrame);
    const __m256i lastInnerV = _mm256_set1_epi32 (view.size - 3);
    const __m256i incrementV = _mm256_set1_epi32 ((int) increment);
    const __m256i groupStep = _mm256_set1_epi32 ((int) (8u * increment));
    __m256i phases = _mm256_add_epi32 (_mm256_set1_epi32 ((int) phase),
                                       _mm256_mullo_epi32 (incrementV, _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));

    // Unwarped, the table index and its fraction come from the phase's bits: with the phase's top 24
    // bits p and a size of 2^b, the index is p >> (24 - b) and the fraction the low bits of p over
    // 2^(24 - b), the values the float path computes exactly (p / 2^24 x size has no rounding).
    const int sizeBits = __builtin_ctz ((unsigned) view.size);
    const __m128i indexShift = _mm_cvtsi32_si128 (24 - sizeBits);
    const __m256i fractionMaskV = _mm256_set1_epi32 ((1 << (24 - sizeBits)) - 1);
    const __m256 fractionScaleV = _mm256_set1_ps (1.0f / (float) (1 << (24 - sizeBits)));
    const bool allInner = mode == 0 && tapsStayInside (phase, increment, n, sizeBits);
    __m256 t = laneT;

    // Unsigned, so that an index taken from a lane needs no sign extension before it addresses.
    alignas (32) std::uint32_t index[8];
    alignas (32) std::uint32_t frameIndex[8]; // moving position: each lane's index counted from frame 0 of the level
    const int size = view.size;
    const float* const frame = view.base + (std::ptrdiff_t) fixedFrame * size;
    // The first tap of index i of the frame (and of the next frame) is at tapsA[i] (and tapsB[i]).
    const float* const tapsA = frame - 1;
    const float* const tapsB = frame + size - 1;
    const float* const movingA = view.base - 1;
    const float* const movingB = view.base + size - 1;
    constexpr int edgeStride = Wavetable::edgeTapsPerFrame;
    const float* const edges = view.edges + fixedFrame * edgeStride;

    float* const outL = job.out[0];
    float* const outR = job.out[1];

    // The crossfade between the chunk's two frames (fixed or moving position), and for a moving
    // position over many frames the frame of each lane (as an offset from frame 0) and its mix.
    const auto frameMix = [&] (__m256 t) KV_AVX2_LAMBDA
    {
        if constexpr (frames == Frames8::fixedPair)
            return _mm256_set1_ps (fixedMix);
        return _mm256_sub_ps (_mm256_mul_ps (lastFrameV, _mm256_add_ps (positionStart, _mm256_mul_ps (positionStep, t))),
                              _mm256_set1_ps ((float) fixedFrame));
    };
    const auto movingFrames = [&] (__m256 t, __m256& mix, __m256i& frameIndices) KV_AVX2_LAMBDA
    {
        const __m256 m = _mm256_mul_ps (lastFrameV, _mm256_add_ps (positionStart, _mm256_mul_ps (positionStep, t)));
        const __m256 k = _mm256_max_ps (_mm256_min_ps (_mm256_cvtepi32_ps (_mm256_cvttps_epi32 (m)),
                                                       _mm256_set1_ps ((float) std::max (0, view.frameCount - 2))),
                                        _mm256_setzero_ps());
        mix = _mm256_sub_ps (m, k);
        frameIndices = _mm256_cvttps_epi32 (k);
        return _mm256_mullo_epi32 (frameIndices, _mm256_set1_epi32 (size));
    };

    for (int j = 0; j < n; j += 8, t = _mm256_add_ps (t, _mm256_set1_ps (8.0f)))
    {
        const int count = std::min (8, n - j);
        __m256 s = _mm256_setzero_ps(), f;
        __m256i wrapped;
        if (mode == 0)
        {
            const __m256i top = _mm256_srli_epi32 (phases, 8);
            wrapped = _mm256_srl_epi32 (top, indexShift);
            f = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (top, fractionMaskV)), fractionScaleV);
        }
        else
        {
            s = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (phases, 8)), _mm256_set1_ps (phaseToFloat));
            const __m256 x = _mm256_mul_ps (_mm256_load_ps (warped + j), sizeV);
            const __m256i whole = _mm256_cvttps_epi32 (x);
            f = _mm256_sub_ps (x, _mm256_cvtepi32_ps (whole));
            wrapped = _mm256_and_si256 (whole, maskV);
        }
        _mm256_store_si256 ((__m256i*) index, wrapped);

        const bool inner = frames == Frames8::onePadded || allInner
                           || _mm256_movemask_epi8 (_mm256_or_si256 (_mm256_cmpeq_epi32 (wrapped, _mm256_setzero_si256()),
                                                                     _mm256_cmpgt_epi32 (wrapped, lastInnerV))) == 0;

        // Mostly every lane's taps lie inside the frame: four contiguous taps per lane. Where some
        // wrap around the frame's end, those lanes read the frame's edge taps instead (addresses
        // chosen per lane below, without a branch per lane).
        __m256 value;
        if (inner)
        {
            __m256 r[4];
            if constexpr (oneFrame)
            {
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                    r[l] = pair8 (_mm_loadu_ps (tapsA + index[l]), _mm_loadu_ps (tapsA + index[l + 4]));
            }
            else if constexpr (frames == Frames8::fixedPair || frames == Frames8::movingPair)
            {
                __m256 a[4], b[4];
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                {
                    a[l] = pair8 (_mm_loadu_ps (tapsA + index[l]), _mm_loadu_ps (tapsA + index[l + 4]));
                    b[l] = pair8 (_mm_loadu_ps (tapsB + index[l]), _mm_loadu_ps (tapsB + index[l + 4]));
                }
                const __m256 mix = frameMix (t);
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                    r[l] = _mm256_add_ps (a[l], _mm256_mul_ps (_mm256_sub_ps (b[l], a[l]),
                                                               frames == Frames8::fixedPair ? mix : lanePair8 (mix, l)));
            }
            else
            {
                __m256 mix;
                __m256i unused;
                const __m256i frameOffset = movingFrames (t, mix, unused);
                _mm256_store_si256 ((__m256i*) frameIndex, _mm256_add_epi32 (frameOffset, wrapped));
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                {
                    const __m256 a = pair8 (_mm_loadu_ps (movingA + frameIndex[l]), _mm_loadu_ps (movingA + frameIndex[l + 4]));
                    const __m256 b = pair8 (_mm_loadu_ps (movingB + frameIndex[l]), _mm_loadu_ps (movingB + frameIndex[l + 4]));
                    r[l] = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), lanePair8 (mix, l)));
                }
            }
            value = interpolateTaps8 (r, f);
        }
        else
        {
            // Lanes inside the frame read it, lanes at its ends (index 0, size - 2, size - 1) read the
            // frame's edge taps: the address of each lane chosen in vector registers.
            const __m256i atEdge = _mm256_or_si256 (_mm256_cmpeq_epi32 (wrapped, _mm256_setzero_si256()),
                                                    _mm256_cmpgt_epi32 (wrapped, lastInnerV));
            const __m256i slot = _mm256_andnot_si256 (_mm256_cmpeq_epi32 (wrapped, _mm256_setzero_si256()),
                                                      _mm256_sub_epi32 (wrapped, lastInnerV));
            __m256i frameOffset = _mm256_setzero_si256(), edgeOffset = _mm256_setzero_si256();
            __m256 mix = _mm256_setzero_ps();
            const float* frames0 = frame;
            const float* edges0 = edges;
            if constexpr (frames == Frames8::moving)
            {
                __m256i k;
                frameOffset = movingFrames (t, mix, k);
                edgeOffset = _mm256_mullo_epi32 (k, _mm256_set1_epi32 (edgeStride));
                frames0 = view.base;
                edges0 = view.edges;
            }
            else if constexpr (! oneFrame)
            {
                mix = frameMix (t);
            }
            __m256 r[4];
            edgeRows8<! oneFrame> (r, atEdge, slot, wrapped, mix, frames0, edges0, frameOffset, edgeOffset, size);
            value = interpolateTaps8 (r, f);
        }

        const __m256 gL = _mm256_add_ps (leftStart, _mm256_mul_ps (leftStep, t));
        const __m256 gR = _mm256_add_ps (rightStart, _mm256_mul_ps (rightStep, t));
        accumulate8 (outL + j, outR + j, value, gL, gR, count);

        if (events)
        {
            // Lanes whose step to the next sample wraps (carry out of the 32-bit add), crosses the
            // middle (Mirror) or may reach the pulse end (Pulse; checked exactly in handleEvents).
            const __m256i next = _mm256_add_epi32 (phases, incrementV);
            const __m256i carry = _mm256_or_si256 (_mm256_and_si256 (phases, incrementV),
                                                   _mm256_andnot_si256 (next, _mm256_or_si256 (phases, incrementV)));
            int lanes = _mm256_movemask_ps (_mm256_castsi256_ps (carry));
            if (mode == 3)
            {
                lanes |= _mm256_movemask_ps (_mm256_castsi256_ps (_mm256_andnot_si256 (phases, next)));
            }
            else if (mode == 4)
            {
                const __m256 u = _mm256_min_ps (_mm256_max_ps (_mm256_add_ps (_mm256_set1_ps (job.warpStart), _mm256_mul_ps (_mm256_set1_ps (stepU), t)),
                                                               _mm256_setzero_ps()),
                                                _mm256_set1_ps (1.0f));
                const __m256 q = _mm256_sub_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (_mm256_set1_ps (0.9f), u));
                const __m256 margin = _mm256_set1_ps (1.0e-6f);
                const __m256 maybe = _mm256_and_ps (_mm256_cmp_ps (s, _mm256_add_ps (q, margin), _CMP_LT_OS),
                                                    _mm256_cmp_ps (_mm256_add_ps (_mm256_add_ps (s, _mm256_set1_ps (P)), margin), q, _CMP_GE_OS));
                lanes |= _mm256_movemask_ps (maybe);
            }
            lanes &= (1 << count) - 1;

            while (lanes != 0)
            {
                const int l = __builtin_ctz ((unsigned) lanes);
                lanes &= lanes - 1;
                const int sample = j + l;
                const float tt = (float) (sample + 1);
                const float position = job.positionStart + stepP * tt;
                const float uu = std::min (std::max (job.warpStart + stepU * tt, 0.0f), 1.0f);
                const float gainL = job.gainStart[0] + stepL * tt;
                const float gainR = job.gainStart[1] + stepR * tt;
                handleEvents (job, view, phase + (std::uint32_t) sample * increment, sample, position, uu, gainL, gainR);
            }
        }

        phases = _mm256_add_epi32 (phases, groupStep);
    }
}

// What a fused loop (below) keeps of one voice, whatever its width (the voice's phase moves on by the
// chunk here).
struct FusedScalars
{
    std::uint32_t phase, increment;
    int sizeBits, size;
    float stepLeft, stepRight;
    const float* frame;
    const float* edges;
    bool allInner;
};

inline FusedScalars fusedScalars (const UnisonVoice& voice, int n, float invN, int fixedFrame, bool padded) noexcept
{
    const LevelView& view = *voice.view;
    FusedScalars v;
    v.phase = *voice.phase;
    v.increment = voice.increment;
    v.size = view.size;
    v.sizeBits = __builtin_ctz ((unsigned) view.size);
    v.stepLeft = (voice.gainEnd[0] - voice.gainStart[0]) * invN;
    v.stepRight = (voice.gainEnd[1] - voice.gainStart[1]) * invN;
    v.frame = view.base + (std::ptrdiff_t) fixedFrame * view.size;
    v.edges = view.edges + fixedFrame * Wavetable::edgeTapsPerFrame;
    v.allInner = padded || tapsStayInside (v.phase, v.increment, n, v.sizeBits);
    *voice.phase = v.phase + (std::uint32_t) n * v.increment;
    return v;
}

struct alignas (32) FusedVoice8
{
    __m256i phases, groupStep;
    __m256i fractionMask, lastInner;
    __m256 fractionScale;
    __m256 leftStart, leftStep, rightStart, rightStep;
    __m128i indexShift;
    const float* tapsA;   // taps of index i of the first frame at tapsA[i], of the second at tapsB[i]
    const float* tapsB;
    const float* frame;   // the first frame and its edge taps
    const float* edges;
    int size;
    bool allInner;
    bool steadyGains;     // gainStart = gainEnd: the gains (start + 0 x t) are the start gains
};

// Unwarped unison voices that read the same frames (one, or a fixed or moving pair between the same
// two frames) rendered group by group together: what the voices share (the group's frame mix) is
// worked out once per group, and the group's output is read once, gets each voice's samples added in
// voice order, and is written once, which gives the sums the voices one after the other would.
// Each voice's own work is that of unisonLoop8.
template <Frames8 frames>
__attribute__ ((target ("avx2"))) void fusedLoop8 (const UnisonJob& shared, const UnisonVoice* voices, int count,
                                                   int fixedFrame, float fixedMix) noexcept
{
    constexpr bool oneFrame = frames == Frames8::one || frames == Frames8::onePadded;
    const int n = shared.numSamples;
    const float invN = 1.0f / (float) n;
    const float stepP = (shared.positionEnd - shared.positionStart) * invN;
    const __m256 laneT = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    const __m256 positionStart = _mm256_set1_ps (shared.positionStart), positionStep = _mm256_set1_ps (stepP);
    const __m256 lastFrameV = _mm256_set1_ps (voices[0].view->lastFrame);

    FusedVoice8 fused[7];
    for (int k = 0; k < count; ++k)
    {
        const UnisonVoice& voice = voices[k];
        const FusedScalars c = fusedScalars (voice, n, invN, fixedFrame, frames == Frames8::onePadded);
        FusedVoice8& v = fused[k];
        v.phases = _mm256_add_epi32 (_mm256_set1_epi32 ((int) c.phase),
                                     _mm256_mullo_epi32 (_mm256_set1_epi32 ((int) c.increment), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
        v.groupStep = _mm256_set1_epi32 ((int) (8u * c.increment));
        v.indexShift = _mm_cvtsi32_si128 (24 - c.sizeBits);
        v.fractionMask = _mm256_set1_epi32 ((1 << (24 - c.sizeBits)) - 1);
        v.fractionScale = _mm256_set1_ps (1.0f / (float) (1 << (24 - c.sizeBits)));
        v.lastInner = _mm256_set1_epi32 (c.size - 3);
        v.leftStart = _mm256_set1_ps (voice.gainStart[0]);
        v.leftStep = _mm256_set1_ps (c.stepLeft);
        v.rightStart = _mm256_set1_ps (voice.gainStart[1]);
        v.rightStep = _mm256_set1_ps (c.stepRight);
        v.steadyGains = c.stepLeft == 0.0f && c.stepRight == 0.0f;
        v.size = c.size;
        v.frame = c.frame;
        v.edges = c.edges;
        v.tapsA = c.frame - 1;
        v.tapsB = c.frame + c.size - 1;
        v.allInner = c.allInner;
    }

    alignas (32) std::uint32_t index[8];
    float* const outL = shared.out[0];
    float* const outR = shared.out[1];
    __m256 t = laneT;
    for (int j = 0; j < n; j += 8, t = _mm256_add_ps (t, _mm256_set1_ps (8.0f)))
    {
        __m256 mix = _mm256_setzero_ps(), laneMix[4];
        if constexpr (frames == Frames8::fixedPair)
            mix = _mm256_set1_ps (fixedMix);
        else if constexpr (frames == Frames8::movingPair)
            mix = _mm256_sub_ps (_mm256_mul_ps (lastFrameV, _mm256_add_ps (positionStart, _mm256_mul_ps (positionStep, t))),
                                 _mm256_set1_ps ((float) fixedFrame));
        KV_UNROLL_LANES
        for (int l = 0; l < 4; ++l)
            laneMix[l] = frames == Frames8::fixedPair ? mix : lanePair8 (mix, l);

        const int groupCount = std::min (8, n - j);
        alignas (32) float left[8] {}, right[8] {};
        __m256 sumL = _mm256_setzero_ps(), sumR = _mm256_setzero_ps();
        if (! shared.outCleared)
        {
            if (groupCount < 8)
            {
                std::copy (outL + j, outL + j + groupCount, left);
                std::copy (outR + j, outR + j + groupCount, right);
            }
            sumL = groupCount == 8 ? _mm256_loadu_ps (outL + j) : _mm256_load_ps (left);
            sumR = groupCount == 8 ? _mm256_loadu_ps (outR + j) : _mm256_load_ps (right);
        }
        for (int k = 0; k < count; ++k)
        {
            FusedVoice8& v = fused[k];
            const __m256i top = _mm256_srli_epi32 (v.phases, 8);
            const __m256i wrapped = _mm256_srl_epi32 (top, v.indexShift);
            const __m256 f = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (top, v.fractionMask)), v.fractionScale);
            _mm256_store_si256 ((__m256i*) index, wrapped);
            const __m256i atZero = _mm256_cmpeq_epi32 (wrapped, _mm256_setzero_si256());
            const __m256i atEdge = _mm256_or_si256 (atZero, _mm256_cmpgt_epi32 (wrapped, v.lastInner));
            __m256 r[4];
            if (v.allInner || _mm256_movemask_epi8 (atEdge) == 0)
            {
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                {
                    const __m256 a = pair8 (_mm_loadu_ps (v.tapsA + index[l]), _mm_loadu_ps (v.tapsA + index[l + 4]));
                    if constexpr (oneFrame)
                    {
                        r[l] = a;
                    }
                    else
                    {
                        const __m256 b = pair8 (_mm_loadu_ps (v.tapsB + index[l]), _mm_loadu_ps (v.tapsB + index[l + 4]));
                        r[l] = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), laneMix[l]));
                    }
                }
            }
            else
            {
                const __m256i slot = _mm256_andnot_si256 (atZero, _mm256_sub_epi32 (wrapped, v.lastInner));
                edgeRows8<! oneFrame> (r, atEdge, slot, wrapped, mix, v.frame, v.edges, _mm256_setzero_si256(),
                                       _mm256_setzero_si256(), v.size);
            }
            const __m256 value = interpolateTaps8 (r, f);
            if (v.steadyGains)
            {
                sumL = _mm256_add_ps (sumL, _mm256_mul_ps (value, v.leftStart));
                sumR = _mm256_add_ps (sumR, _mm256_mul_ps (value, v.rightStart));
            }
            else
            {
                sumL = _mm256_add_ps (sumL, _mm256_mul_ps (value, _mm256_add_ps (v.leftStart, _mm256_mul_ps (v.leftStep, t))));
                sumR = _mm256_add_ps (sumR, _mm256_mul_ps (value, _mm256_add_ps (v.rightStart, _mm256_mul_ps (v.rightStep, t))));
            }
            v.phases = _mm256_add_epi32 (v.phases, v.groupStep);
        }

        if (groupCount == 8)
        {
            _mm256_storeu_ps (outL + j, sumL);
            _mm256_storeu_ps (outR + j, sumR);
        }
        else
        {
            _mm256_store_ps (left, sumL);
            _mm256_store_ps (right, sumR);
            for (int l = 0; l < groupCount; ++l)
            {
                outL[j + l] = left[l];
                outR[j + l] = right[l];
            }
        }
    }
}

// fusedLoop8 sixteen samples at a time where the processor has AVX-512 (chunks of a multiple of
// sixteen samples): the same operations on every lane in the same order.
#define KV_AVX512 __attribute__ ((target ("avx512f")))
#define KV_AVX512_INLINE __attribute__ ((target ("avx512f"), always_inline)) inline

struct alignas (64) FusedVoice16
{
    __m512i phases, groupStep;
    __m512i fractionMask, lastInner;
    __m512 fractionScale;
    __m512 leftStart, leftStep, rightStart, rightStep;
    __m128i indexShift;
    const float* tapsA;
    const float* tapsB;
    const float* frame;
    const float* edges;
    int size;
    bool allInner;
    bool steadyGains;
};

// Four 128-bit rows of taps as the quarters of one register.
KV_AVX512_INLINE __m512 quarters (const float* a, const float* b, const float* c, const float* d) noexcept
{
    __m512 v = _mm512_castps128_ps512 (_mm_loadu_ps (a));
    v = _mm512_insertf32x4 (v, _mm_loadu_ps (b), 1);
    v = _mm512_insertf32x4 (v, _mm_loadu_ps (c), 2);
    return _mm512_insertf32x4 (v, _mm_loadu_ps (d), 3);
}

// Each quarter of v broadcast from its lane l.
KV_AVX512_INLINE __m512 laneQuarter16 (__m512 v, int l) noexcept
{
    switch (l)
    {
        case 0: return _mm512_permute_ps (v, _MM_SHUFFLE (0, 0, 0, 0));
        case 1: return _mm512_permute_ps (v, _MM_SHUFFLE (1, 1, 1, 1));
        case 2: return _mm512_permute_ps (v, _MM_SHUFFLE (2, 2, 2, 2));
        default: return _mm512_permute_ps (v, _MM_SHUFFLE (3, 3, 3, 3));
    }
}

KV_AVX512_INLINE __m512 cubic16 (__m512 y0, __m512 y1, __m512 y2, __m512 y3, __m512 f) noexcept
{
    const __m512 c1 = _mm512_add_ps (_mm512_mul_ps (_mm512_sub_ps (y1, y2), _mm512_set1_ps (1.5f)),
                                     _mm512_mul_ps (_mm512_sub_ps (y3, y0), _mm512_set1_ps (0.5f)));
    const __m512 c2 = _mm512_sub_ps (_mm512_add_ps (_mm512_sub_ps (y0, _mm512_mul_ps (_mm512_set1_ps (2.5f), y1)),
                                                    _mm512_mul_ps (_mm512_set1_ps (2.0f), y2)),
                                     _mm512_mul_ps (_mm512_set1_ps (0.5f), y3));
    const __m512 c3 = _mm512_mul_ps (_mm512_sub_ps (y2, y0), _mm512_set1_ps (0.5f));
    return _mm512_add_ps (_mm512_mul_ps (_mm512_add_ps (_mm512_mul_ps (_mm512_add_ps (_mm512_mul_ps (c1, f), c2), f), c3), f), y1);
}

// Rows r[l] = taps of samples l, l + 4, l + 8, l + 12; the result: the samples in order.
KV_AVX512_INLINE __m512 interpolateTaps16 (const __m512 r[4], __m512 f) noexcept
{
    const __m512 t0 = _mm512_unpacklo_ps (r[0], r[1]);
    const __m512 t1 = _mm512_unpackhi_ps (r[0], r[1]);
    const __m512 t2 = _mm512_unpacklo_ps (r[2], r[3]);
    const __m512 t3 = _mm512_unpackhi_ps (r[2], r[3]);
    const __m512 y0 = _mm512_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m512 y1 = _mm512_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m512 y2 = _mm512_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m512 y3 = _mm512_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    return cubic16 (y0, y1, y2, y3, f);
}

// The rows of a group of sixteen in which some lanes read the frame's edge taps: edgeRows8 on
// sixteen lanes (each lane's address chosen in vector registers, then for a pair the second frame
// crossfaded in with the rows' mixes), the same values lane for lane.
template <bool pair>
KV_AVX512_INLINE void edgeRows16 (__m512 r[4], __m512i wrapped, __m512i lastInner, const __m512 laneMix[4],
                                  const float* frame, const float* edges, int size) noexcept
{
    constexpr int edgeStride = Wavetable::edgeTapsPerFrame;
    const __mmask16 atZero = _mm512_cmpeq_epi32_mask (wrapped, _mm512_setzero_si512());
    const __mmask16 atEdge = atZero | _mm512_cmpgt_epi32_mask (wrapped, lastInner);
    const __m512i slot = _mm512_maskz_sub_epi32 ((__mmask16) ~atZero, wrapped, lastInner);
    // Byte offsets: (index - 1) floats inside the frame, 4 slot floats into the edge taps.
    const __m512i inside = _mm512_slli_epi32 (_mm512_sub_epi32 (wrapped, _mm512_set1_epi32 (1)), 2);
    const __m512i outside = _mm512_slli_epi32 (slot, 4);
    const __m512i frameBase = _mm512_set1_epi64 ((long long) (std::uintptr_t) frame);
    const __m512i edgeBase = _mm512_set1_epi64 ((long long) (std::uintptr_t) edges);
    const __m512i secondInside = _mm512_set1_epi64 ((long long) size * 4), secondOutside = _mm512_set1_epi64 (edgeStride * 4);
    alignas (64) std::uint64_t address[16], secondAddress[16];
    for (int half = 0; half < 2; ++half)
    {
        const __mmask8 edgeLanes = (__mmask8) (atEdge >> (8 * half));
        const __m256i in = half == 0 ? _mm512_castsi512_si256 (inside) : _mm512_extracti64x4_epi64 (inside, 1);
        const __m256i out = half == 0 ? _mm512_castsi512_si256 (outside) : _mm512_extracti64x4_epi64 (outside, 1);
        const __m512i a = _mm512_mask_blend_epi64 (edgeLanes, _mm512_add_epi64 (frameBase, _mm512_cvtepi32_epi64 (in)),
                                                   _mm512_add_epi64 (edgeBase, _mm512_cvtepi32_epi64 (out)));
        _mm512_store_si512 (address + 8 * half, a);
        if constexpr (pair)
            _mm512_store_si512 (secondAddress + 8 * half,
                                _mm512_add_epi64 (a, _mm512_mask_blend_epi64 (edgeLanes, secondInside, secondOutside)));
    }
    const auto at = [] (std::uint64_t a) { return (const float*) (std::uintptr_t) a; };
    for (int l = 0; l < 4; ++l)
    {
        r[l] = quarters (at (address[l]), at (address[l + 4]), at (address[l + 8]), at (address[l + 12]));
        if constexpr (pair)
        {
            const __m512 b = quarters (at (secondAddress[l]), at (secondAddress[l + 4]), at (secondAddress[l + 8]),
                                       at (secondAddress[l + 12]));
            r[l] = _mm512_add_ps (r[l], _mm512_mul_ps (_mm512_sub_ps (b, r[l]), laneMix[l]));
        }
    }
}

template <Frames8 frames>
KV_AVX512 void fusedLoop16 (const UnisonJob& shared, const UnisonVoice* voices, int count, int fixedFrame,
                            float fixedMix) noexcept
{
    constexpr bool oneFrame = frames == Frames8::one || frames == Frames8::onePadded;
    const int n = shared.numSamples;
    const float invN = 1.0f / (float) n;
    const float stepP = (shared.positionEnd - shared.positionStart) * invN;
    const __m512 laneT = _mm512_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f,
                                         9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f);
    const __m512 positionStart = _mm512_set1_ps (shared.positionStart), positionStep = _mm512_set1_ps (stepP);
    const __m512 lastFrameV = _mm512_set1_ps (voices[0].view->lastFrame);

    FusedVoice16 fused[7];
    for (int k = 0; k < count; ++k)
    {
        const UnisonVoice& voice = voices[k];
        const FusedScalars c = fusedScalars (voice, n, invN, fixedFrame, frames == Frames8::onePadded);
        FusedVoice16& v = fused[k];
        v.phases = _mm512_add_epi32 (_mm512_set1_epi32 ((int) c.phase),
                                     _mm512_mullo_epi32 (_mm512_set1_epi32 ((int) c.increment),
                                                         _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
        v.groupStep = _mm512_set1_epi32 ((int) (16u * c.increment));
        v.indexShift = _mm_cvtsi32_si128 (24 - c.sizeBits);
        v.fractionMask = _mm512_set1_epi32 ((1 << (24 - c.sizeBits)) - 1);
        v.fractionScale = _mm512_set1_ps (1.0f / (float) (1 << (24 - c.sizeBits)));
        v.lastInner = _mm512_set1_epi32 (c.size - 3);
        v.leftStart = _mm512_set1_ps (voice.gainStart[0]);
        v.leftStep = _mm512_set1_ps (c.stepLeft);
        v.rightStart = _mm512_set1_ps (voice.gainStart[1]);
        v.rightStep = _mm512_set1_ps (c.stepRight);
        v.steadyGains = c.stepLeft == 0.0f && c.stepRight == 0.0f;
        v.size = c.size;
        v.frame = c.frame;
        v.edges = c.edges;
        v.tapsA = c.frame - 1;
        v.tapsB = c.frame + c.size - 1;
        v.allInner = c.allInner;
    }

    alignas (64) std::uint32_t index[16];
    float* const outL = shared.out[0];
    float* const outR = shared.out[1];
    __m512 t = laneT;
    for (int j = 0; j < n; j += 16, t = _mm512_add_ps (t, _mm512_set1_ps (16.0f)))
    {
        __m512 mix = _mm512_setzero_ps(), laneMix[4];
        if constexpr (frames == Frames8::fixedPair)
            mix = _mm512_set1_ps (fixedMix);
        else if constexpr (frames == Frames8::movingPair)
            mix = _mm512_sub_ps (_mm512_mul_ps (lastFrameV, _mm512_add_ps (positionStart, _mm512_mul_ps (positionStep, t))),
                                 _mm512_set1_ps ((float) fixedFrame));
        for (int l = 0; l < 4; ++l)
            laneMix[l] = frames == Frames8::fixedPair ? mix : laneQuarter16 (mix, l);

        __m512 sumL = _mm512_setzero_ps(), sumR = _mm512_setzero_ps();
        if (! shared.outCleared)
        {
            sumL = _mm512_loadu_ps (outL + j);
            sumR = _mm512_loadu_ps (outR + j);
        }
        for (int k = 0; k < count; ++k)
        {
            FusedVoice16& v = fused[k];
            const __m512i top = _mm512_srli_epi32 (v.phases, 8);
            const __m512i wrapped = _mm512_srl_epi32 (top, v.indexShift);
            const __m512 f = _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_and_si512 (top, v.fractionMask)), v.fractionScale);
            __m512 value;
            if (v.allInner
                || (_mm512_cmpeq_epi32_mask (wrapped, _mm512_setzero_si512()) | _mm512_cmpgt_epi32_mask (wrapped, v.lastInner)) == 0)
            {
                _mm512_store_si512 (index, wrapped);
                __m512 r[4];
                for (int l = 0; l < 4; ++l)
                {
                    const __m512 a = quarters (v.tapsA + index[l], v.tapsA + index[l + 4], v.tapsA + index[l + 8], v.tapsA + index[l + 12]);
                    if constexpr (oneFrame)
                    {
                        r[l] = a;
                    }
                    else
                    {
                        const __m512 b = quarters (v.tapsB + index[l], v.tapsB + index[l + 4], v.tapsB + index[l + 8], v.tapsB + index[l + 12]);
                        r[l] = _mm512_add_ps (a, _mm512_mul_ps (_mm512_sub_ps (b, a), laneMix[l]));
                    }
                }
                value = interpolateTaps16 (r, f);
            }
            else
            {
                __m512 r[4];
                edgeRows16<! oneFrame> (r, wrapped, v.lastInner, laneMix, v.frame, v.edges, v.size);
                value = interpolateTaps16 (r, f);
            }
            if (v.steadyGains)
            {
                sumL = _mm512_add_ps (sumL, _mm512_mul_ps (value, v.leftStart));
                sumR = _mm512_add_ps (sumR, _mm512_mul_ps (value, v.rightStart));
            }
            else
            {
                sumL = _mm512_add_ps (sumL, _mm512_mul_ps (value, _mm512_add_ps (v.leftStart, _mm512_mul_ps (v.leftStep, t))));
                sumR = _mm512_add_ps (sumR, _mm512_mul_ps (value, _mm512_add_ps (v.rightStart, _mm512_mul_ps (v.rightStep, t))));
            }
            v.phases = _mm512_add_epi32 (v.phases, v.groupStep);
        }
        _mm512_storeu_ps (outL + j, sumL);
        _mm512_storeu_ps (outR + j, sumR);
    }
}

inline bool sixteenWide() noexcept { return simd::active() == simd::Width::avx512; }

// renderUnisonVector eight samples at a time: the same frame choice (and a moving position that
// stays between the same two frames for the whole chunk reads those two with a mix per sample: the
// frame index only grows or only shrinks with the sample, so its values at the first and the last
// sample tell), the warp pass, then the table reads.
__attribute__ ((target ("avx2"), always_inline)) inline void renderUnison8 (const UnisonJob& job, std::uint32_t& phaseInOut,
                                                                           float* warped) noexcept
{
    const LevelView& view = *job.view;
    const int n = job.numSamples;
    const std::uint32_t phase = phaseInOut;

    const FrameChoice choice = job.frames != nullptr ? *job.frames : chooseFrames (view, job.positionStart, job.positionEnd, n);
    const Frames8 frames = (Frames8) choice.kind;
    const int fixedFrame = choice.frame;
    const float fixedMix = choice.mix;

    const float stepU = (job.warpEnd - job.warpStart) * (1.0f / (float) n);
    if (job.warpMode != 0 && stepU == 0.0f)
        warpPass8<true> (job.warpMode, phase, job.increment, n, job.warpStart, stepU, warped);
    else if (job.warpMode != 0)
        warpPass8<false> (job.warpMode, phase, job.increment, n, job.warpStart, stepU, warped);

    switch (frames)
    {
        case Frames8::one:
            if (job.paddedFrame)
                unisonLoop8<Frames8::onePadded> (job, phase, fixedFrame, fixedMix, warped);
            else
                unisonLoop8<Frames8::one> (job, phase, fixedFrame, fixedMix, warped);
            break;
        case Frames8::onePadded: break;
        case Frames8::fixedPair: unisonLoop8<Frames8::fixedPair> (job, phase, fixedFrame, fixedMix, warped); break;
        case Frames8::movingPair: unisonLoop8<Frames8::movingPair> (job, phase, fixedFrame, fixedMix, warped); break;
        case Frames8::moving: unisonLoop8<Frames8::moving> (job, phase, fixedFrame, fixedMix, warped); break;
    }
    phaseInOut = phase + (std::uint32_t) n * job.increment;
}

// The warped phases of one unison voice's chunk (two chunks at twice the rate, and room for a
// group past the end).
constexpr int warpedSize = 2 * 32 + 8;

__attribute__ ((target ("avx2"))) void renderOne8 (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
    alignas (32) float warped[warpedSize];
    renderUnison8 (job, phaseInOut, warped);
}

__attribute__ ((target ("avx2"))) void renderVoices8 (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept
{
    // Unwarped voices reading the same frames go through the fused loop.
    bool fusable = shared.warpMode == 0 && count <= 7;
    for (int k = 1; k < count && fusable; ++k)
        fusable = voices[k].frames == voices[0].frames && voices[k].paddedFrame == voices[0].paddedFrame;
    if (fusable)
    {
        const FrameChoice& choice = *voices[0].frames;
        const bool sixteen = sixteenWide() && shared.numSamples % 16 == 0;
        const auto run = [&] (auto kind) __attribute__ ((target ("avx2"), always_inline))
        {
            constexpr Frames8 frames = decltype (kind)::value;
            if (sixteen)
                fusedLoop16<frames> (shared, voices, count, choice.frame, choice.mix);
            else
                fusedLoop8<frames> (shared, voices, count, choice.frame, choice.mix);
        };
        switch ((Frames8) choice.kind)
        {
            case Frames8::one:
                if (voices[0].paddedFrame)
                    run (std::integral_constant<Frames8, Frames8::onePadded>{});
                else
                    run (std::integral_constant<Frames8, Frames8::one>{});
                return;
            case Frames8::fixedPair: run (std::integral_constant<Frames8, Frames8::fixedPair>{}); return;
            case Frames8::movingPair: run (std::integral_constant<Frames8, Frames8::movingPair>{}); return;
            case Frames8::onePadded:
            case Frames8::moving: break;
        }
    }

    alignas (32) float warped[warpedSize];
    UnisonJob job = shared;
    for (int k = 0; k < count; ++k)
    {
        job.take (voices[k]);
        renderUnison8 (job, *voices[k].phase, warped);
    }
}
#endif
#endif
} // namespace

// The eight-wide loop's frame choice: with a moving position that stays between two frames for the
// chunk it reads those two with a mix per sample (the frame index only grows or only shrinks with
// the sample, so its values at the first and the last sample tell).
FrameChoice chooseFrames (const LevelView& view, float positionStart, float positionEnd, int numSamples) noexcept
{
    FrameChoice choice { (int) Frames8::one, 0, 0.0f };
    if (view.frameCount <= 1)
        return choice;
    const float stepP = (positionEnd - positionStart) * (1.0f / (float) numSamples);
    const auto frameAt = [&view] (float position, float& mix)
    {
        const float m = view.lastFrame * position;
        const float k = std::max (std::min ((float) (int) m, (float) std::max (0, view.frameCount - 2)), 0.0f);
        mix = m - k;
        return (int) k;
    };
    if (stepP != 0.0f)
    {
        float unused;
        choice.frame = frameAt (positionStart + stepP * 1.0f, unused);
        choice.kind = (int) (choice.frame == frameAt (positionStart + stepP * (float) numSamples, unused) ? Frames8::movingPair
                                                                                                         : Frames8::moving);
    }
    else
    {
        choice.frame = frameAt (positionStart, choice.mix);
        choice.kind = (int) (choice.mix != 0.0f ? Frames8::fixedPair : Frames8::one);
    }
    return choice;
}


//==============================================================================
float LevelView::at (float position, float phase) const noexcept
{
    return (*this) (position, wrapUnit (phase));
}

float LevelView::slope (float position, float phase) const noexcept
{
    const float h = 0.5f / sizeF;
    return (at (position, phase + h) - at (position, phase - h)) / (2.0f * h);
}

//==============================================================================
float fastLog2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const float exponent = (float) ((int) (bits >> 23) - 127);
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));
    const float m = mantissa - 1.0f;
    return exponent + (m + m * (1.0f - m) * approximations().log2Correction (m));
}

float fastExp2 (float x) noexcept
{
    x = std::min (std::max (x, -126.0f), 0.0f);
    float whole = (float) (int) x;
    if (whole > x)
        whole -= 1.0f;
    const float f = x - whole;
    const std::uint32_t scaleBits = (std::uint32_t) ((int) whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return (1.0f + f + f * (f - 1.0f) * approximations().exp2Correction (f)) * scale;
}

float fastSin2Pi (float s) noexcept
{
    const float x = s - 0.5f;
    const float reduced = std::abs (x) > 0.25f ? std::copysign (0.5f, x) - x : x;
    return -(reduced * approximations().sinQuarter (16.0f * reduced * reduced));
}

float warpPhase (int mode, float s, float u) noexcept
{
    switch (mode)
    {
        case 1: // Bend
        {
            if (u == 0.0f)
                return s;
            const bool lower = s < 0.5f;
            const float z = lower ? 2.0f * s : 2.0f - 2.0f * s;
            const float y = 0.5f * bendPower (z, 6.0f * u + 1.0f);
            return lower ? y : 1.0f - y;
        }
        case 2: // Sync
        {
            const float x = (7.0f * u + 1.0f) * s;
            return x - (float) (int) x;
        }
        case 3: // Mirror
        {
            const float m = s < 0.5f ? 2.0f * s : 2.0f - 2.0f * s;
            return s + u * (m - s);
        }
        case 4: // Pulse
            return std::min (s / (1.0f - 0.9f * u), 1.0f);
        case 5: // FM
            return s + 0.25f * u * fastSin2Pi (s);
        default:
            return s;
    }
}

void prepareKernels()
{
    approximations();
}

bool wideKernelsAvailable() noexcept
{
    return (int) simd::widest() >= (int) simd::Width::avx2;
}

bool sixteenWideKernelsAvailable() noexcept
{
    return simd::widest() == simd::Width::avx512;
}

namespace
{
bool wideAllowed = true, sixteenWideAllowed = true;

void forceAllowedWidth() noexcept
{
    simd::force (! wideAllowed ? simd::Width::sse2 : ! sixteenWideAllowed ? simd::Width::avx2 : simd::Width::avx512);
}
} // namespace

void useSixteenWideKernels (bool shouldUse) noexcept
{
    sixteenWideAllowed = shouldUse;
    forceAllowedWidth();
}

void useWideKernels (bool shouldUse) noexcept
{
    wideAllowed = shouldUse;
    forceAllowedWidth();
}

//==============================================================================
void renderUnisonReference (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
    const LevelView& view = *job.view;
    const int n = job.numSamples;
    const float invN = 1.0f / (float) n;
    const float stepP = (job.positionEnd - job.positionStart) * invN;
    const float stepU = (job.warpEnd - job.warpStart) * invN;
    const float stepL = (job.gainEnd[0] - job.gainStart[0]) * invN;
    const float stepR = (job.gainEnd[1] - job.gainStart[1]) * invN;
    const bool events = hasEvents (job.warpMode);
    std::uint32_t phase = phaseInOut;

    for (int j = 0; j < n; ++j)
    {
        const float t = (float) (j + 1);
        const float position = job.positionStart + stepP * t;
        const float gL = job.gainStart[0] + stepL * t;
        const float gR = job.gainStart[1] + stepR * t;
        const float s = phaseValue (phase);
        const float u = job.warpMode != 0 ? std::min (std::max (job.warpStart + stepU * t, 0.0f), 1.0f) : 0.0f;
        const float w = job.warpMode != 0 ? warpPhase (job.warpMode, s, u) : s;

        const float v = view (position, w);
        job.out[0][j] += v * gL;
        job.out[1][j] += v * gR;

        if (events)
            handleEvents (job, view, phase, j, position, u, gL, gR);
        phase += job.increment;
    }

    phaseInOut = phase;
}

#if defined(__GNUC__) || defined(__clang__)
 #define KV_NOINLINE __attribute__ ((noinline))
#elif defined(_MSC_VER)
 #define KV_NOINLINE __declspec (noinline)
#else
 #define KV_NOINLINE
#endif

#if KV_OSCILLATOR_SSE2
namespace
{
// renderUnisonVector four samples at a time. Kept apart from the dispatch below so that the eight-wide
// path does not pay for this one's stack frame.
KV_NOINLINE void renderUnison4 (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
    const LevelView& view = *job.view;
    const int n = job.numSamples;
    const int mode = job.warpMode;
    const float invN = 1.0f / (float) n;
    const float stepP = (job.positionEnd - job.positionStart) * invN;
    const float stepU = (job.warpEnd - job.warpStart) * invN;
    const float stepL = (job.gainEnd[0] - job.gainStart[0]) * invN;
    const float stepR = (job.gainEnd[1] - job.gainStart[1]) * invN;
    const std::uint32_t increment = job.increment;
    const std::uint32_t phase = phaseInOut;
    const bool events = hasEvents (mode);
    const float P = (float) increment * fixedToFloat;

    // Which frames to read: with a fixed position both lanes' frames are known for the whole chunk,
    // and a position right on a frame needs that frame alone.
    enum class Frames { one, fixedPair, moving };
    Frames frames = Frames::one;
    int fixedFrame = 0;
    float fixedMix = 0.0f;
    if (view.frameCount > 1)
    {
        if (stepP != 0.0f)
        {
            frames = Frames::moving;
        }
        else
        {
            const float m = view.lastFrame * job.positionStart;
            const int k = std::max (0, std::min ((int) m, view.frameCount - 2));
            fixedFrame = k;
            fixedMix = m - (float) k;
            frames = fixedMix != 0.0f ? Frames::fixedPair : Frames::one;
        }
    }

    const __m128 laneT = _mm_setr_ps (1.0f, 2.0f, 3.0f, 4.0f);
    const __m128 positionStart = _mm_set1_ps (job.positionStart), positionStep = _mm_set1_ps (stepP);
    const __m128 warpStart = _mm_set1_ps (job.warpStart), warpStep = _mm_set1_ps (stepU);
    const __m128 leftStart = _mm_set1_ps (job.gainStart[0]), leftStep = _mm_set1_ps (stepL);
    const __m128 rightStart = _mm_set1_ps (job.gainStart[1]), rightStep = _mm_set1_ps (stepR);
    const __m128 sizeV = _mm_set1_ps (view.sizeF);
    const __m128i maskV = _mm_set1_epi32 (view.mask);
    const __m128 lastFrameV = _mm_set1_ps (view.lastFrame);
    const __m128 lastPairV = _mm_set1_ps ((float) std::max (0, view.frameCount - 2));
    const __m128 fixedMixV = _mm_set1_ps (fixedMix);
    const __m128i lastInnerV = _mm_set1_epi32 (view.size - 3); // taps i - 1 .. i + 2 inside the frame
    const __m128i incrementV = _mm_set1_epi32 ((int) increment);
    const __m128i groupStep = _mm_set1_epi32 ((int) (4u * increment));
    __m128i phases = _mm_add_epi32 (_mm_set1_epi32 ((int) phase),
                                    _mm_setr_epi32 (0, (int) increment, (int) (2u * increment), (int) (3u * increment)));

    alignas (16) int index[4];
    alignas (16) int frameIndex[4] = { fixedFrame, fixedFrame, fixedFrame, fixedFrame };
    constexpr int edgeStride = Wavetable::edgeTapsPerFrame;
    const int size = view.size;

    float* const outL = job.out[0];
    float* const outR = job.out[1];

    // First pass, for the warp modes: the warped phase of every sample. A short loop whose
    // iterations are independent lets the processor overlap the long dependency chains of the warp
    // functions; the second pass then only reads the tables.
    alignas (32) float warped[2 * 32 + 8];
    const __m128i phasesAtStart = phases;
    if (mode != 0)
    {
        for (int j = 0; j < n; j += 4)
        {
            const __m128 t = _mm_add_ps (_mm_set1_ps ((float) j), laneT);
            const __m128 s = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (phases, 8)), _mm_set1_ps (phaseToFloat));
            const __m128 u = _mm_min_ps (_mm_max_ps (_mm_add_ps (warpStart, _mm_mul_ps (warpStep, t)), _mm_setzero_ps()),
                                         _mm_set1_ps (1.0f));
            _mm_store_ps (warped + j, warpVector (mode, s, u));
            phases = _mm_add_epi32 (phases, groupStep);
        }
        phases = phasesAtStart;
    }

    for (int j = 0; j < n; j += 4)
    {
        const int count = std::min (4, n - j);
        const __m128 t = _mm_add_ps (_mm_set1_ps ((float) j), laneT);
        const __m128 s = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (phases, 8)), _mm_set1_ps (phaseToFloat));
        const __m128 w = mode != 0 ? _mm_load_ps (warped + j) : s;

        const __m128 x = _mm_mul_ps (w, sizeV);
        const __m128i whole = _mm_cvttps_epi32 (x);
        const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (whole));

        _mm_store_si128 ((__m128i*) index, _mm_and_si128 (whole, maskV));

        // Mostly every lane's taps lie inside the frame (one branch per group for all four); a
        // padded frame has them all inside.
        const bool inner = job.paddedFrame
                           || _mm_movemask_epi8 (_mm_or_si128 (_mm_cmpeq_epi32 (_mm_and_si128 (whole, maskV), _mm_setzero_si128()),
                                                               _mm_cmpgt_epi32 (_mm_and_si128 (whole, maskV), lastInnerV))) == 0;

        __m128 taps[4];
        if (frames == Frames::one)
        {
            const float* frame = view.base + (std::ptrdiff_t) fixedFrame * size;
            const float* edges = view.edges + fixedFrame * edgeStride;
            if (inner)
                for (int l = 0; l < 4; ++l)
                    taps[l] = _mm_loadu_ps (frame + index[l] - 1);
            else
                for (int l = 0; l < 4; ++l)
                    taps[l] = loadTaps (frame, edges, index[l], size);
        }
        else if (frames == Frames::fixedPair && inner)
        {
            const float* frame = view.base + (std::ptrdiff_t) fixedFrame * size;
            for (int l = 0; l < 4; ++l)
            {
                const __m128 a = _mm_loadu_ps (frame + index[l] - 1);
                const __m128 b = _mm_loadu_ps (frame + size + index[l] - 1);
                taps[l] = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fixedMixV));
            }
        }
        else
        {
            __m128 mix;
            if (frames == Frames::fixedPair)
            {
                mix = fixedMixV;
            }
            else
            {
                const __m128 position = _mm_add_ps (positionStart, _mm_mul_ps (positionStep, t));
                const __m128 m = _mm_mul_ps (lastFrameV, position);
                const __m128 k = _mm_max_ps (_mm_min_ps (_mm_cvtepi32_ps (_mm_cvttps_epi32 (m)), lastPairV), _mm_setzero_ps());
                _mm_store_si128 ((__m128i*) frameIndex, _mm_cvttps_epi32 (k));
                mix = _mm_sub_ps (m, k);
            }
            for (int l = 0; l < 4; ++l)
            {
                const float* frame = view.base + (std::ptrdiff_t) frameIndex[l] * size;
                const float* edges = view.edges + frameIndex[l] * edgeStride;
                const __m128 a = loadTaps (frame, edges, index[l], size);
                const __m128 b = loadTaps (frame + size, edges + edgeStride, index[l], size);
                const __m128 laneMix = frames == Frames::fixedPair ? mix : lane (mix, l);
                taps[l] = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), laneMix));
            }
        }
        const __m128 value = interpolateTaps (taps, f);

        const __m128 gL = _mm_add_ps (leftStart, _mm_mul_ps (leftStep, t));
        const __m128 gR = _mm_add_ps (rightStart, _mm_mul_ps (rightStep, t));
        accumulate4 (outL + j, outR + j, value, gL, gR, count);

        if (events)
        {
            // Lanes whose step to the next sample wraps (carry out of the 32-bit add), crosses the
            // middle (Mirror) or may reach the pulse end (Pulse; checked exactly below).
            const __m128i next = _mm_add_epi32 (phases, incrementV);
            const __m128i carry = _mm_or_si128 (_mm_and_si128 (phases, incrementV),
                                                _mm_andnot_si128 (next, _mm_or_si128 (phases, incrementV)));
            int lanes = _mm_movemask_ps (_mm_castsi128_ps (carry));
            if (mode == 3)
            {
                lanes |= _mm_movemask_ps (_mm_castsi128_ps (_mm_andnot_si128 (phases, next)));
            }
            else if (mode == 4)
            {
                const __m128 u = _mm_min_ps (_mm_max_ps (_mm_add_ps (warpStart, _mm_mul_ps (warpStep, t)), _mm_setzero_ps()),
                                             _mm_set1_ps (1.0f));
                const __m128 q = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (0.9f), u));
                const __m128 margin = _mm_set1_ps (1.0e-6f);
                const __m128 maybe = _mm_and_ps (_mm_cmplt_ps (s, _mm_add_ps (q, margin)),
                                                 _mm_cmpge_ps (_mm_add_ps (_mm_add_ps (s, _mm_set1_ps (P)), margin), q));
                lanes |= _mm_movemask_ps (maybe);
            }
            lanes &= (1 << count) - 1;

            for (int l = 0; lanes != 0; ++l)
            {
                if ((lanes & (1 << l)) == 0)
                    continue;
                lanes &= ~(1 << l);
                const int sample = j + l;
                const float tt = (float) (sample + 1);
                const float position = job.positionStart + stepP * tt;
                const float uu = std::min (std::max (job.warpStart + stepU * tt, 0.0f), 1.0f);
                const float gainL = job.gainStart[0] + stepL * tt;
                const float gainR = job.gainStart[1] + stepR * tt;
                handleEvents (job, view, phase + (std::uint32_t) sample * increment, sample, position, uu, gainL, gainR);
            }
        }

        phases = _mm_add_epi32 (phases, groupStep);
    }

    phaseInOut = phase + (std::uint32_t) n * increment;
}
} // namespace
#endif

void renderUnisonVector (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
#if ! KV_OSCILLATOR_SSE2
    renderUnisonReference (job, phaseInOut);
#else
 #if KV_OSCILLATOR_AVX2
    if (eightWide())
    {
        renderOne8 (job, phaseInOut);
        return;
    }
 #endif
    renderUnison4 (job, phaseInOut);
#endif
}

void renderUnisonVoices (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept
{
#if KV_OSCILLATOR_AVX2
    if (eightWide())
    {
        renderVoices8 (shared, voices, count);
        return;
    }
#endif
    UnisonJob job = shared;
    for (int k = 0; k < count; ++k)
    {
        job.take (voices[k]);
        renderUnisonVector (job, *voices[k].phase);
    }
}

//==============================================================================
namespace
{
// The frame (and the next one, crossfaded by mix) that a grain at a fixed morph position reads.
struct GrainFrames
{
    int frame = 0;
    float mix = 0.0f;
};

inline GrainFrames grainFramesAt (const LevelView& view, float position) noexcept
{
    GrainFrames frames;
    if (view.frameCount > 1)
    {
        const float m = view.lastFrame * position;
        frames.frame = std::max (0, std::min ((int) m, view.frameCount - 2));
        frames.mix = m - (float) frames.frame;
    }
    return frames;
}
} // namespace

#if KV_OSCILLATOR_AVX2
namespace
{
// The Hann window's cos and sin over a run's first eight samples (from the sine approximation), and
// its turn over eight samples, from the one over four (double angle).
struct GrainWindow8
{
    __m256 cos, sin, turnCos, turnSin;
};

__attribute__ ((target ("avx2"), always_inline)) inline GrainWindow8 grainWindow8 (const GrainRun& run,
                                                                                  const Approximations& approx) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 laneSteps = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 t = _mm256_mul_ps (_mm256_add_ps (_mm256_set1_ps ((float) run.age), laneSteps), _mm256_set1_ps (run.windowRate));
    const __m256 wrapT = _mm256_sub_ps (t, _mm256_and_ps (_mm256_cmp_ps (t, one, _CMP_GE_OQ), one));
    __m256 shifted = _mm256_add_ps (wrapT, _mm256_set1_ps (0.25f));
    shifted = _mm256_sub_ps (shifted, _mm256_and_ps (_mm256_cmp_ps (shifted, one, _CMP_GE_OQ), one));
    const float c4 = run.windowTurn[0], s4 = run.windowTurn[1];
    return { fastSin2Pi8 (approx, shifted), fastSin2Pi8 (approx, wrapT),
             _mm256_set1_ps (c4 * c4 - s4 * s4), _mm256_set1_ps (2.0f * c4 * s4) };
}

// The grain's run eight samples at a time (see renderGrain); the same reads, the window's
// rotation by eight samples per group. `premixed`: frame is a premixed frame (premixGrainFrame),
// read with one contiguous load per lane wherever the taps are; else frame and the next one are
// read (with their edge taps near the ends) and crossfaded by mix.
template <bool premixed>
__attribute__ ((target ("avx2"), always_inline)) inline void renderGrain8 (const GrainRun& run, const float* frame,
                                                                          const float* edges, float mix,
                                                                          float phaseInOut) noexcept
{
    const LevelView& view = *run.view;
    const int n = run.numSamples;
    const int size = view.size;
    const float* const nextFrame = frame + size;
    const float* const nextEdges = premixed ? nullptr : edges + Wavetable::edgeTapsPerFrame;
    const auto& approx = approximations();

    const __m256 sizeV = _mm256_set1_ps (view.sizeF);
    const __m256i maskV = _mm256_set1_epi32 (view.mask);
    const __m256i lastInnerV = _mm256_set1_epi32 (size - 3);
    const __m256 mixV = _mm256_set1_ps (mix);
    const __m256 gainL = _mm256_set1_ps (run.gainLeft), gainR = _mm256_set1_ps (run.gainRight);
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 laneSteps = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 incrementV = _mm256_set1_ps (run.increment);
    const __m256 startPhase = _mm256_set1_ps (phaseInOut);

    const GrainWindow8 window = grainWindow8 (run, approx);
    __m256 windowCos = window.cos, windowSin = window.sin;
    const __m256 turnCos = window.turnCos, turnSin = window.turnSin;

    // The premixed loop reads the indices (0..size - 1) unsigned: a 32-bit index needs no sign
    // extension for the address.
    alignas (32) std::conditional_t<premixed, std::uint32_t, int> index[8];
    float* const outL = run.out[0];
    float* const outR = run.out[1];
    const float* const taps = premixed ? frame - 1 : frame; // premixed: the taps of index i from taps + i

    // The sample numbers j + lane (small whole numbers, exact in floats).
    __m256 sampleNumbers = laneSteps;
    for (int j = 0; j < n; j += 8)
    {
        __m256 phases = _mm256_add_ps (startPhase, _mm256_mul_ps (sampleNumbers, incrementV));
        sampleNumbers = _mm256_add_ps (sampleNumbers, _mm256_set1_ps (8.0f));
        phases = _mm256_sub_ps (phases, _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (phases)));
        const __m256 x = _mm256_mul_ps (phases, sizeV);
        const __m256i whole = _mm256_cvttps_epi32 (x);
        const __m256 f = _mm256_sub_ps (x, _mm256_cvtepi32_ps (whole));
        const __m256i masked = _mm256_and_si256 (whole, maskV);
        _mm256_store_si256 ((__m256i*) index, masked);
        __m256 rows[4];
        if constexpr (premixed)
        {
            KV_UNROLL_LANES
            for (int l = 0; l < 4; ++l)
                rows[l] = pair8 (_mm_loadu_ps (taps + index[l]), _mm_loadu_ps (taps + index[l + 4]));
        }
        else
        {
            const bool inner = _mm256_movemask_epi8 (_mm256_or_si256 (_mm256_cmpeq_epi32 (masked, _mm256_setzero_si256()),
                                                                      _mm256_cmpgt_epi32 (masked, lastInnerV))) == 0;
            const auto tapsOf = [&] (const float* from, const float* fromEdges, int l) KV_AVX2_LAMBDA
            {
                return inner ? _mm_loadu_ps (from + index[l] - 1) : loadTaps (from, fromEdges, index[l], size);
            };
            for (int l = 0; l < 4; ++l)
            {
                const __m256 a = pair8 (tapsOf (frame, edges, l), tapsOf (frame, edges, l + 4));
                if (mix == 0.0f)
                {
                    rows[l] = a;
                    continue;
                }
                const __m256 b = pair8 (tapsOf (nextFrame, nextEdges, l), tapsOf (nextFrame, nextEdges, l + 4));
                rows[l] = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), mixV));
            }
        }
        const __m256 value = interpolateTaps8 (rows, f);

        const __m256 v = _mm256_mul_ps (value, _mm256_sub_ps (half, _mm256_mul_ps (half, windowCos)));
        const __m256 nextCos = _mm256_sub_ps (_mm256_mul_ps (windowCos, turnCos), _mm256_mul_ps (windowSin, turnSin));
        windowSin = _mm256_add_ps (_mm256_mul_ps (windowSin, turnCos), _mm256_mul_ps (windowCos, turnSin));
        windowCos = nextCos;

        accumulate8 (outL + j, outR + j, v, gainL, gainR, std::min (8, n - j));
    }
}
} // namespace
#endif

#if KV_OSCILLATOR_SSE2
namespace
{
// The grain's run four samples at a time; frame, edges, mix and `premixed` as for renderGrain8.
template <bool premixed>
__attribute__ ((always_inline)) inline void renderGrain4 (const GrainRun& run, const float* frame, const float* edges,
                                                          float mix, float phaseInOut) noexcept
{
    const LevelView& view = *run.view;
    const int n = run.numSamples;
    const int size = view.size;
    float* const outL = run.out[0];
    float* const outR = run.out[1];

    const __m128 sizeV = _mm_set1_ps (view.sizeF);
    const __m128i maskV = _mm_set1_epi32 (view.mask);
    const __m128i lastInnerV = _mm_set1_epi32 (size - 3);
    const __m128 mixV = _mm_set1_ps (mix);
    const __m128 gainL = _mm_set1_ps (run.gainLeft), gainR = _mm_set1_ps (run.gainRight);
    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f), quarter = _mm_set1_ps (0.25f);
    const float* const nextFrame = frame + size;
    const float* const nextEdges = premixed ? nullptr : edges + Wavetable::edgeTapsPerFrame;
    alignas (16) std::conditional_t<premixed, std::uint32_t, int> index[4];
    const float* const taps = premixed ? frame - 1 : frame; // premixed: the taps of index i from taps + i

    // The phase of sample j is the run's first phase plus j increments, wrapped to its fractional
    // part (at most 32 x 0.5 cycles, so no precision is lost to the whole cycles).
    const float startPhase = phaseInOut;
    const __m128 laneSteps = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 incrementV = _mm_set1_ps (run.increment);

    // Hann window 0.5 - 0.5 cos (2 pi t), t = age / length: cos and sin of the first four samples
    // from the sine approximation, then a rotation by four samples per group (a run has at most
    // eight groups, so the rotation's rounding stays near 1e-7).
    const __m128 t = _mm_mul_ps (_mm_add_ps (_mm_set1_ps ((float) run.age), laneSteps), _mm_set1_ps (run.windowRate));
    const __m128 wrapT = _mm_sub_ps (t, _mm_and_ps (_mm_cmpge_ps (t, one), one));
    __m128 shifted = _mm_add_ps (wrapT, quarter);
    shifted = _mm_sub_ps (shifted, _mm_and_ps (_mm_cmpge_ps (shifted, one), one));
    __m128 windowCos = fastSin2Pi (shifted);
    __m128 windowSin = fastSin2Pi (wrapT);
    const __m128 turnCos = _mm_set1_ps (run.windowTurn[0]), turnSin = _mm_set1_ps (run.windowTurn[1]);

    __m128 sampleNumbers = laneSteps; // j + lane, exact
    for (int j = 0; j < n; j += 4)
    {
        __m128 phases = _mm_add_ps (_mm_set1_ps (startPhase), _mm_mul_ps (sampleNumbers, incrementV));
        sampleNumbers = _mm_add_ps (sampleNumbers, _mm_set1_ps (4.0f));
        phases = _mm_sub_ps (phases, _mm_cvtepi32_ps (_mm_cvttps_epi32 (phases)));

        const __m128 x = _mm_mul_ps (phases, sizeV);
        const __m128i whole = _mm_cvttps_epi32 (x);
        const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (whole));
        const __m128i masked = _mm_and_si128 (whole, maskV);
        _mm_store_si128 ((__m128i*) index, masked);
        __m128 rows[4];
        if constexpr (premixed)
        {
            for (int l = 0; l < 4; ++l)
                rows[l] = _mm_loadu_ps (taps + index[l]);
        }
        else
        {
            const bool inner = _mm_movemask_epi8 (_mm_or_si128 (_mm_cmpeq_epi32 (masked, _mm_setzero_si128()),
                                                                _mm_cmpgt_epi32 (masked, lastInnerV))) == 0;
            for (int l = 0; l < 4; ++l)
            {
                const __m128 a = inner ? _mm_loadu_ps (frame + index[l] - 1) : loadTaps (frame, edges, index[l], size);
                if (mix == 0.0f)
                {
                    rows[l] = a;
                    continue;
                }
                const __m128 b = inner ? _mm_loadu_ps (nextFrame + index[l] - 1) : loadTaps (nextFrame, nextEdges, index[l], size);
                rows[l] = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), mixV));
            }
        }
        const __m128 value = interpolateTaps (rows, f);

        const __m128 v = _mm_mul_ps (value, _mm_sub_ps (half, _mm_mul_ps (half, windowCos)));
        const __m128 nextCos = _mm_sub_ps (_mm_mul_ps (windowCos, turnCos), _mm_mul_ps (windowSin, turnSin));
        windowSin = _mm_add_ps (_mm_mul_ps (windowSin, turnCos), _mm_mul_ps (windowCos, turnSin));
        windowCos = nextCos;

        accumulate4 (outL + j, outR + j, v, gainL, gainR, std::min (4, n - j));
    }
}
} // namespace
#endif

//==============================================================================
namespace
{
// What a run reads: its premixed frame, or the frame at its position (fixed for the grain's life)
// with its edge taps, crossfaded into the next one by mix.
struct GrainReads
{
    const float* frame;
    const float* edges; // nullptr for a premixed frame
    float mix;
};

inline GrainReads readsOf (const GrainRun& run) noexcept
{
    if (run.premixedFrame != nullptr)
        return { run.premixedFrame, nullptr, 0.0f };
    const LevelView& view = *run.view;
    const GrainFrames frames = grainFramesAt (view, run.position);
    return { view.base + (std::ptrdiff_t) frames.frame * view.size,
             view.edges + frames.frame * Wavetable::edgeTapsPerFrame, frames.mix };
}

// The phase after the run: its fractional part after numSamples increments.
inline void advanceGrainPhase (const GrainRun& run, float& phase) noexcept
{
    const float end = phase + (float) run.numSamples * run.increment;
    phase = end - (float) (int) end;
}
} // namespace

#if KV_OSCILLATOR_AVX2
namespace
{
// Two eight-lane values as the low and high halves of sixteen lanes.
KV_AVX512_INLINE __m512 join16 (__m256 low, __m256 high) noexcept
{
    return _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (low)), _mm256_castps_pd (high), 1));
}

// renderGrain8 on a premixed frame sixteen samples at a time where the processor has AVX-512: lanes
// 0..7 of a group are the eight-wide loop's group 2m and lanes 8..15 its group 2m + 1, the window of
// the upper half one eight-sample turn on from the lower, and each group turns the window by two
// eight-sample turns: the same operations, lane for lane, as eight at a time.
KV_AVX512 void renderGrain16 (const GrainRun& run, const float* frame, float phaseInOut) noexcept
{
    const LevelView& view = *run.view;
    const int n = run.numSamples;
    const auto& approx = approximations();

    const GrainWindow8 w = grainWindow8 (run, approx);
    const __m256 cos1 = _mm256_sub_ps (_mm256_mul_ps (w.cos, w.turnCos), _mm256_mul_ps (w.sin, w.turnSin));
    const __m256 sin1 = _mm256_add_ps (_mm256_mul_ps (w.sin, w.turnCos), _mm256_mul_ps (w.cos, w.turnSin));
    __m512 windowCos = join16 (w.cos, cos1), windowSin = join16 (w.sin, sin1);
    const __m512 turnCos = join16 (w.turnCos, w.turnCos), turnSin = join16 (w.turnSin, w.turnSin);

    const __m512 sizeV = _mm512_set1_ps (view.sizeF);
    const __m512i maskV = _mm512_set1_epi32 (view.mask);
    const __m512 gainL = _mm512_set1_ps (run.gainLeft), gainR = _mm512_set1_ps (run.gainRight);
    const __m512 half = _mm512_set1_ps (0.5f);
    const __m512 incrementV = _mm512_set1_ps (run.increment);
    const __m512 startPhase = _mm512_set1_ps (phaseInOut);
    __m512 sampleNumbers = _mm512_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f,
                                           8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f);
    alignas (64) std::uint32_t index[16];
    float* const outL = run.out[0];
    float* const outR = run.out[1];
    const float* const taps = frame - 1;

    for (int j = 0; j < n; j += 16)
    {
        __m512 phases = _mm512_add_ps (startPhase, _mm512_mul_ps (sampleNumbers, incrementV));
        sampleNumbers = _mm512_add_ps (sampleNumbers, _mm512_set1_ps (16.0f));
        phases = _mm512_sub_ps (phases, _mm512_cvtepi32_ps (_mm512_cvttps_epi32 (phases)));
        const __m512 x = _mm512_mul_ps (phases, sizeV);
        const __m512i whole = _mm512_cvttps_epi32 (x);
        const __m512 f = _mm512_sub_ps (x, _mm512_cvtepi32_ps (whole));
        _mm512_store_si512 (index, _mm512_and_si512 (whole, maskV));
        __m512 rows[4];
        for (int l = 0; l < 4; ++l)
            rows[l] = quarters (taps + index[l], taps + index[l + 4], taps + index[l + 8], taps + index[l + 12]);
        const __m512 value = interpolateTaps16 (rows, f);
        const __m512 v = _mm512_mul_ps (value, _mm512_sub_ps (half, _mm512_mul_ps (half, windowCos)));
        for (int turn = 0; turn < 2; ++turn)
        {
            const __m512 nextCos = _mm512_sub_ps (_mm512_mul_ps (windowCos, turnCos), _mm512_mul_ps (windowSin, turnSin));
            windowSin = _mm512_add_ps (_mm512_mul_ps (windowSin, turnCos), _mm512_mul_ps (windowCos, turnSin));
            windowCos = nextCos;
        }

        const int count = std::min (16, n - j);
        if (count == 16)
        {
            _mm512_storeu_ps (outL + j, _mm512_add_ps (_mm512_loadu_ps (outL + j), _mm512_mul_ps (v, gainL)));
            _mm512_storeu_ps (outR + j, _mm512_add_ps (_mm512_loadu_ps (outR + j), _mm512_mul_ps (v, gainR)));
        }
        else
        {
            alignas (64) float left[16], right[16];
            _mm512_store_ps (left, _mm512_mul_ps (v, gainL));
            _mm512_store_ps (right, _mm512_mul_ps (v, gainR));
            for (int l = 0; l < count; ++l)
            {
                outL[j + l] += left[l];
                outR[j + l] += right[l];
            }
        }
    }
}

__attribute__ ((target ("avx2"))) void renderGrainRuns8 (const GrainRun* runs, float* const* phases, int count) noexcept
{
    const bool sixteen = sixteenWide();
    for (int i = 0; i < count; ++i)
    {
        const GrainRun& run = runs[i];
        const GrainReads reads = readsOf (run);
        if (reads.edges == nullptr && sixteen && run.numSamples >= 16)
            renderGrain16 (run, reads.frame, *phases[i]);
        else if (reads.edges == nullptr)
            renderGrain8<true> (run, reads.frame, reads.edges, reads.mix, *phases[i]);
        else
            renderGrain8<false> (run, reads.frame, reads.edges, reads.mix, *phases[i]);
        advanceGrainPhase (run, *phases[i]);
    }
}
} // namespace
#endif

#if KV_OSCILLATOR_SSE2
namespace
{
void renderGrainRuns4 (const GrainRun* runs, float* const* phases, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const GrainRun& run = runs[i];
        const GrainReads reads = readsOf (run);
        if (reads.edges == nullptr)
            renderGrain4<true> (run, reads.frame, reads.edges, reads.mix, *phases[i]);
        else
            renderGrain4<false> (run, reads.frame, reads.edges, reads.mix, *phases[i]);
        advanceGrainPhase (run, *phases[i]);
    }
}
} // namespace
#else
namespace
{
void renderGrainPlain (const GrainRun& run, float& phaseInOut) noexcept
{
    const LevelView& view = *run.view;
    float* const outL = run.out[0];
    float* const outR = run.out[1];
    float phase = phaseInOut;
    for (int j = 0; j < run.numSamples; ++j)
    {
        const float t = (float) (run.age + j) * run.windowRate;
        const float w = 0.5f - 0.5f * std::cos (2.0f * (float) pi * t);
        const float v = view (run.position, phase) * w;
        outL[j] += v * run.gainLeft;
        outR[j] += v * run.gainRight;
        phase += run.increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    phaseInOut = phase;
}
} // namespace
#endif

void renderGrainRuns (const GrainRun* runs, float* const* phases, int count) noexcept
{
#if KV_OSCILLATOR_SSE2
 #if KV_OSCILLATOR_AVX2
    if (eightWide())
    {
        renderGrainRuns8 (runs, phases, count);
        return;
    }
 #endif
    renderGrainRuns4 (runs, phases, count);
#else
    for (int i = 0; i < count; ++i)
        renderGrainPlain (runs[i], *phases[i]);
#endif
}

void renderGrain (const GrainRun& run, float& phase) noexcept
{
    float* const phases[1] = { &phase };
    renderGrainRuns (&run, phases, 1);
}

void premixGrainFrame (const LevelView& view, float position, float* destination) noexcept
{
    const int size = view.size;
    const GrainFrames frames = grainFramesAt (view, position);
    const float* const a = view.base + (std::ptrdiff_t) frames.frame * size;
    const float mix = frames.mix;
    if (mix == 0.0f)
    {
        std::memcpy (destination, a, sizeof (float) * (size_t) size);
    }
    else
    {
        const float* const b = a + size;
#if KV_OSCILLATOR_SSE2
        const __m128 mixV = _mm_set1_ps (mix);
        for (int i = 0; i < size; i += 4)
        {
            const __m128 x = _mm_loadu_ps (a + i);
            _mm_storeu_ps (destination + i, _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (b + i), x), mixV)));
        }
#else
        for (int i = 0; i < size; ++i)
            destination[i] = a[i] + (b[i] - a[i]) * mix;
#endif
    }
    destination[-1] = destination[size - 1];
    destination[size] = destination[0];
    destination[size + 1] = destination[1];
}
} // namespace kv::detail
