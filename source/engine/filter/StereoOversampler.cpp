#include "engine/filter/StereoOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>

#if KV_SIMD_SSE2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 #include <immintrin.h>
 #define KV_OVERSAMPLER_AVX 1
#else
 #define KV_OVERSAMPLER_AVX 0
#endif

namespace kv
{
using simd::F4;

void StereoOversampler4x::Stage::design (float transitionWidth, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    juce::Array<float> direct, delayed;
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    jassert (direct.size() == delayed.size() || direct.size() == delayed.size() + 1);
    jassert (direct.size() <= maxSections);
    pairs = juce::jmin (delayed.size(), maxSections);
    extra = direct.size() > pairs && pairs < maxSections;
    for (int s = 0; s < maxSections; ++s)
    {
        const float a = s < direct.size() ? direct[s] : 0.0f;
        const float b = s < pairs ? delayed[s] : 0.0f;
        alpha[s][0] = alpha[s][1] = a;
        alpha[s][2] = alpha[s][3] = b;
    }
    reset();
}

void StereoOversampler4x::Stage::reset() noexcept
{
    for (auto& s : state)
        s[0] = s[1] = s[2] = s[3] = 0.0f;
    delay[0] = delay[1] = delay[2] = delay[3] = 0.0f;
}

void StereoOversampler4x::Stage::snap() noexcept
{
    const int sections = pairs + (extra ? 1 : 0);
    for (int s = 0; s < sections; ++s)
        simd::snapToZero (F4::load (state[s])).store (state[s]);
}

inline F4 StereoOversampler4x::Stage::run (F4 x) noexcept
{
    // Each section is the first-order allpass y = a x + s, s' = x - a y, one per branch and channel.
    for (int s = 0; s < pairs; ++s)
    {
        const F4 a = F4::load (alpha[s]);
        const F4 y = a * x + F4::load (state[s]);
        (x - a * y).store (state[s]);
        x = y;
    }
    if (extra)
    {
        const F4 a = F4::load (alpha[pairs]);
        const F4 y = a * x + F4::load (state[pairs]);
        (x - a * y).store (state[pairs]);
        x = F4::select (directLanes(), y, x);
    }
    return x;
}

namespace
{
// A stage with its section count known at compile time, so that its coefficients and states stay
// in registers for a whole chunk.
template <int Pairs, bool Extra>
struct FixedStage
{
    static constexpr int sections = Pairs + (Extra ? 1 : 0);
    F4 a[sections], s[sections];
    float (*states)[4];

    template <typename StageType>
    explicit FixedStage (StageType& stage) noexcept : states (stage.state)
    {
        for (int i = 0; i < sections; ++i)
        {
            a[i] = F4::load (stage.alpha[i]);
            s[i] = F4::load (stage.state[i]);
        }
    }

    ~FixedStage()
    {
        for (int i = 0; i < sections; ++i)
            simd::snapToZero (s[i]).store (states[i]);
    }

    inline F4 run (F4 x) noexcept
    {
        for (int i = 0; i < Pairs; ++i)
        {
            const F4 y = a[i] * x + s[i];
            s[i] = x - a[i] * y;
            x = y;
        }
        if constexpr (Extra)
        {
            const F4 y = a[Pairs] * x + s[Pairs];
            s[Pairs] = x - a[Pairs] * y;
            x = F4::select (StereoOversampler4x::directLanes(), y, x);
        }
        return x;
    }
};

// Two stages of the same shape (the same stage of two oversamplers) side by side: one set of
// coefficients, two sets of states, each section of one interleaved with the same section of the
// other.
template <int Pairs, bool Extra>
struct FixedStagePair
{
    static constexpr int sections = Pairs + (Extra ? 1 : 0);
    F4 a[sections], s[2][sections];
    float (*states[2])[4];

    template <typename StageType>
    FixedStagePair (StageType& first, StageType& second) noexcept : states { first.state, second.state }
    {
        for (int i = 0; i < sections; ++i)
        {
            a[i] = F4::load (first.alpha[i]);
            s[0][i] = F4::load (first.state[i]);
            s[1][i] = F4::load (second.state[i]);
        }
    }

    ~FixedStagePair()
    {
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < sections; ++i)
                simd::snapToZero (s[k][i]).store (states[k][i]);
    }

    inline void run (F4& x0, F4& x1) noexcept
    {
        for (int i = 0; i < Pairs; ++i)
        {
            const F4 y0 = a[i] * x0 + s[0][i];
            const F4 y1 = a[i] * x1 + s[1][i];
            s[0][i] = x0 - a[i] * y0;
            s[1][i] = x1 - a[i] * y1;
            x0 = y0;
            x1 = y1;
        }
        if constexpr (Extra)
        {
            const F4 y0 = a[Pairs] * x0 + s[0][Pairs];
            const F4 y1 = a[Pairs] * x1 + s[1][Pairs];
            s[0][Pairs] = x0 - a[Pairs] * y0;
            s[1][Pairs] = x1 - a[Pairs] * y1;
            x0 = F4::select (StereoOversampler4x::directLanes(), y0, x0);
            x1 = F4::select (StereoOversampler4x::directLanes(), y1, x1);
        }
    }
};

#if KV_OVERSAMPLER_AVX
#define KV_AVX __attribute__ ((target ("avx"))) inline
KV_AVX __m256 join (F4 low, F4 high) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (low.v), high.v, 1); }
KV_AVX F4 lowHalf (__m256 v) noexcept { return { _mm256_castps256_ps128 (v) }; }
KV_AVX F4 highHalf (__m256 v) noexcept { return { _mm256_extractf128_ps (v, 1) }; }
// Four floats from a in lanes 0..3 and four from b in lanes 4..7 (no alignment needed).
KV_AVX __m256 loadBoth (const float* a, const float* b) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (a)), _mm_loadu_ps (b), 1);
}

// FixedStagePair with the two stages in the two halves of eight-lane registers: per lane the same
// operations, so the same samples.
template <int Pairs, bool Extra>
struct FixedStagePair8
{
    static constexpr int sections = Pairs + (Extra ? 1 : 0);
    __m256 a[sections], s[sections];
    float (*states[2])[4];

    template <typename StageType>
    KV_AVX FixedStagePair8 (StageType& first, StageType& second) noexcept : states { first.state, second.state }
    {
        for (int i = 0; i < sections; ++i)
        {
            a[i] = join (F4::load (first.alpha[i]), F4::load (first.alpha[i]));
            s[i] = join (F4::load (first.state[i]), F4::load (second.state[i]));
        }
    }

    KV_AVX ~FixedStagePair8()
    {
        for (int i = 0; i < sections; ++i)
        {
            simd::snapToZero (lowHalf (s[i])).store (states[0][i]);
            simd::snapToZero (highHalf (s[i])).store (states[1][i]);
        }
    }

    KV_AVX __m256 run (__m256 x) noexcept
    {
        for (int i = 0; i < Pairs; ++i)
        {
            const __m256 y = _mm256_add_ps (_mm256_mul_ps (a[i], x), s[i]);
            s[i] = _mm256_sub_ps (x, _mm256_mul_ps (a[i], y));
            x = y;
        }
        if constexpr (Extra)
        {
            const __m256 y = _mm256_add_ps (_mm256_mul_ps (a[Pairs], x), s[Pairs]);
            s[Pairs] = _mm256_sub_ps (x, _mm256_mul_ps (a[Pairs], y));
            x = _mm256_blend_ps (x, y, 0x33); // the direct branch's lanes 0, 1 of each half from y
        }
        return x;
    }
};

const bool cpuHasAvx = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
#endif

// Calls body (pair runner) for two stages of one of the fixed shapes, with the runner type Runner
// gives for a shape; false for any other shape or for two stages of different designs.
// Whether two stages have the same design: the same sections with the same coefficients.
template <typename StageType>
inline bool sameDesigns (const StageType& first, const StageType& second) noexcept
{
    if (first.pairs != second.pairs || first.extra != second.extra)
        return false;
    for (int i = 0; i < first.pairs + (first.extra ? 1 : 0); ++i)
        if (std::memcmp (first.alpha[i], second.alpha[i], sizeof (first.alpha[i])) != 0)
            return false;
    return true;
}

template <template <int, bool> class Runner, typename StageType, typename Body>
inline bool withStagePair (StageType& first, StageType& second, Body&& body) noexcept
{
    if (! sameDesigns (first, second))
        return false;
    if (first.pairs == 2 && first.extra)
        body (Runner<2, true> (first, second));
    else if (first.pairs == 2 && ! first.extra)
        body (Runner<2, false> (first, second));
    else if (first.pairs == 1 && first.extra)
        body (Runner<1, true> (first, second));
    else
        return false;
    return true;
}

// Calls body (stage runner) with the fastest runner for the stage's shape.
template <typename StageType, typename Body>
inline void withStage (StageType& stage, Body&& body) noexcept
{
    if (stage.pairs == 2 && stage.extra)
        body (FixedStage<2, true> (stage));
    else if (stage.pairs == 2 && ! stage.extra)
        body (FixedStage<2, false> (stage));
    else if (stage.pairs == 1 && stage.extra)
        body (FixedStage<1, true> (stage));
    else
    {
        body (stage);
        stage.snap();
    }
}
} // namespace

void StereoOversampler4x::designStages()
{
    // The designs juce::dsp::Oversampling uses for two stages of filterHalfBandPolyphaseIIR at
    // normal quality: the first stage with half the transition width of the second.
    up1.design (0.12f * 0.5f, -70.0f);
    up2.design (0.12f, -70.0f + 8.0f);
    down1.design (0.15f * 0.5f, -60.0f);
    down2.design (0.15f, -60.0f + 8.0f);
}

void StereoOversampler4x::prepare()
{
    designStages();
    // Checked once here against a reference design, so that the pair code need not compare the
    // coefficients of two oversamplers on every call.
    static const StereoOversampler4x reference = []
    {
        StereoOversampler4x o;
        o.designStages();
        return o;
    }();
    standardDesign = sameDesigns (up1, reference.up1) && sameDesigns (up2, reference.up2)
                  && sameDesigns (down1, reference.down1) && sameDesigns (down2, reference.down2);
    prepared = true;
}

void StereoOversampler4x::reset() noexcept
{
    up1.reset();
    up2.reset();
    down2.reset();
    down1.reset();
    for (int i = 0; i < 4; ++i)
        dcInput[i] = dcOutput[i] = 0.0f;
}

void StereoOversampler4x::setOutputDcBlocker (float coefficient) noexcept
{
    dcBlocking = true;
    dcCoefficient = coefficient;
}

// Both 2x stages run in one loop, one base-rate frame at a time: each stage's recursion is short
// but serial, so running them side by side lets the second stage's work overlap the first's.
void StereoOversampler4x::processUp (const float* left, const float* right, int n, float* out) noexcept
{
    // Base rate to 2x: both branches take the same input; their outputs are the even and odd frames.
    withStage (up1, [&] (auto&& first)
    {
        withStage (up2, [&] (auto&& second)
        {
            for (int i = 0; i < n; ++i)
            {
                const F4 middleFrames = first.run (F4::set (left[i], right[i], left[i], right[i]));
                second.run (F4::duplicatePair (middleFrames)).store (out + 8 * i);
                second.run (F4::duplicatePair (F4::highPair (middleFrames))).store (out + 8 * i + 4);
            }
        });
    });
}

void StereoOversampler4x::processDown (const float* in, int n, float* left, float* right) noexcept
{
    alignas (16) float result[2 * maxInput + 4];
    processDownInterleaved (in, n, result);
    for (int i = 0; i < n; ++i)
    {
        left[i] = result[2 * i];
        right[i] = result[2 * i + 1];
    }
}

void StereoOversampler4x::processDownInterleaved (const float* in, int n, float* result) noexcept
{
    // 4x to 2x: the direct branch takes the even frames, the delayed one the odd frames; the output
    // averages this direct output with the previous delayed one. The same again from 2x to 1x.
    const F4 half = F4::set1 (0.5f);
    withStage (down2, [&] (auto&& first)
    {
        withStage (down1, [&] (auto&& second)
        {
            F4 delay2 = F4::load (down2.delay), delay1 = F4::load (down1.delay);
            const F4 dc = F4::set1 (dcCoefficient);
            F4 dcIn = F4::load (dcInput), dcOut = F4::load (dcOutput);
            for (int i = 0; i < n; ++i)
            {
                const F4 y0 = first.run (F4::load (in + 8 * i));
                const F4 m0 = (delay2 + y0) * half;
                const F4 y1 = first.run (F4::load (in + 8 * i + 4));
                const F4 m1 = (F4::highPair (y0) + y1) * half;
                delay2 = F4::highPair (y1);
                const F4 y = second.run (F4::joinPairs (m0, m1));
                F4 out = (delay1 + y) * half;
                if (dcBlocking)
                {
                    dcOut = (out - dcIn) + dc * dcOut;
                    dcIn = out;
                    out = dcOut;
                }
                out.storePair (result + 2 * i);
                delay1 = F4::highPair (y);
            }
            delay2.store (down2.delay);
            delay1.store (down1.delay);
            dcIn.store (dcInput);
            dcOut.store (dcOutput);
        });
    });
}

#if KV_OVERSAMPLER_AVX
namespace
{
// The stage shapes the eight-lane pair code runs with everything in registers: 0 for two section
// pairs and an extra direct section, 1 for two pairs, 2 for one pair and an extra section; -1 for
// any other.
template <typename StageType>
inline int shapeOf (const StageType& stage) noexcept
{
    if (stage.pairs == 2)
        return stage.extra ? 0 : 1;
    return stage.pairs == 1 && stage.extra ? 2 : -1;
}

constexpr int pairsOf (int shape) noexcept { return shape == 2 ? 1 : 2; }
constexpr bool extraOf (int shape) noexcept { return shape != 1; }

// processUpPair in eight lanes with the stages' shapes known at compile time. The stage runners
// are locals of this function, so their coefficients and states stay in registers.
template <int Shape1, int Shape2, typename Stage>
__attribute__ ((target ("avx"))) void upPairFixed (Stage& up1A, Stage& up1B, Stage& up2A, Stage& up2B,
                                                   const float* leftA, const float* rightA, float* outA,
                                                   const float* leftB, const float* rightB, float* outB, int n) noexcept
{
    FixedStagePair8<pairsOf (Shape1), extraOf (Shape1)> first (up1A, up1B);
    FixedStagePair8<pairsOf (Shape2), extraOf (Shape2)> second (up2A, up2B);
    // One base-rate frame of each voice, (left, right, left, right) in each half.
    const auto frame = [&] (__m256 in, int i) __attribute__ ((target ("avx"), always_inline))
    {
        const __m256 middle = first.run (in);
        const __m256 even = second.run (_mm256_shuffle_ps (middle, middle, _MM_SHUFFLE (1, 0, 1, 0)));
        _mm_store_ps (outA + 8 * i, _mm256_castps256_ps128 (even));
        _mm_store_ps (outB + 8 * i, _mm256_extractf128_ps (even, 1));
        const __m256 odd = second.run (_mm256_shuffle_ps (middle, middle, _MM_SHUFFLE (3, 2, 3, 2)));
        _mm_store_ps (outA + 8 * i + 4, _mm256_castps256_ps128 (odd));
        _mm_store_ps (outB + 8 * i + 4, _mm256_extractf128_ps (odd, 1));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Four frames: (left, right) interleaved, then each frame's pair doubled.
        const __m256 lefts = loadBoth (leftA + i, leftB + i), rights = loadBoth (rightA + i, rightB + i);
        const __m256 low = _mm256_unpacklo_ps (lefts, rights), high = _mm256_unpackhi_ps (lefts, rights);
        frame (_mm256_shuffle_ps (low, low, _MM_SHUFFLE (1, 0, 1, 0)), i);
        frame (_mm256_shuffle_ps (low, low, _MM_SHUFFLE (3, 2, 3, 2)), i + 1);
        frame (_mm256_shuffle_ps (high, high, _MM_SHUFFLE (1, 0, 1, 0)), i + 2);
        frame (_mm256_shuffle_ps (high, high, _MM_SHUFFLE (3, 2, 3, 2)), i + 3);
    }
    for (; i < n; ++i)
        frame (join (F4::set (leftA[i], rightA[i], leftA[i], rightA[i]), F4::set (leftB[i], rightB[i], leftB[i], rightB[i])), i);
}

// The output DC blocker's settings and states of one oversampler, for the pair code.
struct DcBlockerState
{
    float coefficient;
    float* input;
    float* output;
};

template <int Shape1, int Shape2, bool DcBlocking, typename Stage>
__attribute__ ((target ("avx"))) void downPairFixed (Stage& down2A, Stage& down2B, Stage& down1A, Stage& down1B,
                                                     const float* inA, float* outA, const float* inB, float* outB, int n,
                                                     const DcBlockerState& dcA, const DcBlockerState& dcB) noexcept
{
    FixedStagePair8<pairsOf (Shape1), extraOf (Shape1)> first (down2A, down2B);
    FixedStagePair8<pairsOf (Shape2), extraOf (Shape2)> second (down1A, down1B);
    const __m256 half = _mm256_set1_ps (0.5f);
    __m256 delay2 = join (F4::load (down2A.delay), F4::load (down2B.delay));
    __m256 delay1 = join (F4::load (down1A.delay), F4::load (down1B.delay));
    const __m256 dc = join (F4::set1 (dcA.coefficient), F4::set1 (dcB.coefficient));
    __m256 dcIn = join (F4::load (dcA.input), F4::load (dcB.input));
    __m256 dcOut = join (F4::load (dcA.output), F4::load (dcB.output));
    for (int i = 0; i < n; ++i)
    {
        const __m256 y0 = first.run (join (F4::load (inA + 8 * i), F4::load (inB + 8 * i)));
        const __m256 m0 = _mm256_mul_ps (_mm256_add_ps (delay2, y0), half);
        const __m256 y1 = first.run (join (F4::load (inA + 8 * i + 4), F4::load (inB + 8 * i + 4)));
        const __m256 m1 = _mm256_mul_ps (_mm256_add_ps (_mm256_shuffle_ps (y0, y0, _MM_SHUFFLE (3, 2, 3, 2)), y1), half);
        delay2 = _mm256_shuffle_ps (y1, y1, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 y = second.run (_mm256_shuffle_ps (m0, m1, _MM_SHUFFLE (1, 0, 1, 0)));
        __m256 out = _mm256_mul_ps (_mm256_add_ps (delay1, y), half);
        if constexpr (DcBlocking)
        {
            dcOut = _mm256_add_ps (_mm256_sub_ps (out, dcIn), _mm256_mul_ps (dc, dcOut));
            dcIn = out;
            out = dcOut;
        }
        lowHalf (out).storePair (outA + 2 * i);
        highHalf (out).storePair (outB + 2 * i);
        delay1 = _mm256_shuffle_ps (y, y, _MM_SHUFFLE (3, 2, 3, 2));
    }
    lowHalf (delay2).store (down2A.delay);
    highHalf (delay2).store (down2B.delay);
    lowHalf (delay1).store (down1A.delay);
    highHalf (delay1).store (down1B.delay);
    lowHalf (dcIn).store (dcA.input);
    highHalf (dcIn).store (dcB.input);
    lowHalf (dcOut).store (dcA.output);
    highHalf (dcOut).store (dcB.output);
}

// processUpPair and processDownInterleavedPair in eight lanes; false (nothing done) for stages of
// other shapes or of different designs (designsMatch: the two are known to have the same ones).
template <typename Stage>
bool upPairAvx (Stage& up1A, Stage& up1B, Stage& up2A, Stage& up2B, const float* leftA, const float* rightA, float* outA,
                const float* leftB, const float* rightB, float* outB, int n, bool designsMatch) noexcept
{
    const int shape1 = shapeOf (up1A), shape2 = shapeOf (up2A);
    if (shape1 < 0 || shape2 < 0 || ! (designsMatch || (sameDesigns (up1A, up1B) && sameDesigns (up2A, up2B))))
        return false;
    using Kernel = void (*) (Stage&, Stage&, Stage&, Stage&, const float*, const float*, float*, const float*,
                             const float*, float*, int) noexcept;
    static constexpr Kernel kernels[3][3] {
        { upPairFixed<0, 0, Stage>, upPairFixed<0, 1, Stage>, upPairFixed<0, 2, Stage> },
        { upPairFixed<1, 0, Stage>, upPairFixed<1, 1, Stage>, upPairFixed<1, 2, Stage> },
        { upPairFixed<2, 0, Stage>, upPairFixed<2, 1, Stage>, upPairFixed<2, 2, Stage> },
    };
    kernels[shape1][shape2] (up1A, up1B, up2A, up2B, leftA, rightA, outA, leftB, rightB, outB, n);
    return true;
}

template <bool DcBlocking, typename Stage>
bool downPairAvx (Stage& down2A, Stage& down2B, Stage& down1A, Stage& down1B,
                  const float* inA, float* outA, const float* inB, float* outB, int n,
                  const DcBlockerState& dcA, const DcBlockerState& dcB, bool designsMatch) noexcept
{
    const int shape1 = shapeOf (down2A), shape2 = shapeOf (down1A);
    if (shape1 < 0 || shape2 < 0 || ! (designsMatch || (sameDesigns (down2A, down2B) && sameDesigns (down1A, down1B))))
        return false;
    using Kernel = void (*) (Stage&, Stage&, Stage&, Stage&, const float*, float*, const float*, float*, int,
                             const DcBlockerState&, const DcBlockerState&) noexcept;
    static constexpr Kernel kernels[3][3] {
        { downPairFixed<0, 0, DcBlocking, Stage>, downPairFixed<0, 1, DcBlocking, Stage>, downPairFixed<0, 2, DcBlocking, Stage> },
        { downPairFixed<1, 0, DcBlocking, Stage>, downPairFixed<1, 1, DcBlocking, Stage>, downPairFixed<1, 2, DcBlocking, Stage> },
        { downPairFixed<2, 0, DcBlocking, Stage>, downPairFixed<2, 1, DcBlocking, Stage>, downPairFixed<2, 2, DcBlocking, Stage> },
    };
    kernels[shape1][shape2] (down2A, down2B, down1A, down1B, inA, outA, inB, outB, n, dcA, dcB);
    return true;
}
} // namespace
#endif

void StereoOversampler4x::processUpPair (StereoOversampler4x& a, const float* leftA, const float* rightA, float* outA,
                                         StereoOversampler4x& b, const float* leftB, const float* rightB, float* outB,
                                         int n, bool wide) noexcept
{
#if KV_OVERSAMPLER_AVX
    if (wide && cpuHasAvx
        && upPairAvx (a.up1, b.up1, a.up2, b.up2, leftA, rightA, outA, leftB, rightB, outB, n, a.standardDesign && b.standardDesign))
        return;
#else
    juce::ignoreUnused (wide);
#endif
    bool done = false;
    withStagePair<FixedStagePair> (a.up1, b.up1, [&] (auto&& first)
    {
        done = withStagePair<FixedStagePair> (a.up2, b.up2, [&] (auto&& second)
        {
            for (int i = 0; i < n; ++i)
            {
                F4 middleA = F4::set (leftA[i], rightA[i], leftA[i], rightA[i]);
                F4 middleB = F4::set (leftB[i], rightB[i], leftB[i], rightB[i]);
                first.run (middleA, middleB);
                F4 evenA = F4::duplicatePair (middleA), evenB = F4::duplicatePair (middleB);
                second.run (evenA, evenB);
                evenA.store (outA + 8 * i);
                evenB.store (outB + 8 * i);
                F4 oddA = F4::duplicatePair (F4::highPair (middleA)), oddB = F4::duplicatePair (F4::highPair (middleB));
                second.run (oddA, oddB);
                oddA.store (outA + 8 * i + 4);
                oddB.store (outB + 8 * i + 4);
            }
        });
    });
    if (! done)
    {
        a.processUp (leftA, rightA, n, outA);
        b.processUp (leftB, rightB, n, outB);
    }
}

void StereoOversampler4x::processDownInterleavedPair (StereoOversampler4x& a, const float* inA, float* outA,
                                                      StereoOversampler4x& b, const float* inB, float* outB,
                                                      int n, bool wide) noexcept
{
    const bool dcBlocking = a.dcBlocking;
    if (b.dcBlocking != dcBlocking)
    {
        a.processDownInterleaved (inA, n, outA);
        b.processDownInterleaved (inB, n, outB);
        return;
    }
#if KV_OVERSAMPLER_AVX
    if (wide && cpuHasAvx)
    {
        const DcBlockerState dcA { a.dcCoefficient, a.dcInput, a.dcOutput }, dcB { b.dcCoefficient, b.dcInput, b.dcOutput };
        const bool designsMatch = a.standardDesign && b.standardDesign;
        if (dcBlocking ? downPairAvx<true> (a.down2, b.down2, a.down1, b.down1, inA, outA, inB, outB, n, dcA, dcB, designsMatch)
                       : downPairAvx<false> (a.down2, b.down2, a.down1, b.down1, inA, outA, inB, outB, n, dcA, dcB, designsMatch))
            return;
    }
#else
    juce::ignoreUnused (wide);
#endif
    const F4 half = F4::set1 (0.5f);
    bool done = false;
    withStagePair<FixedStagePair> (a.down2, b.down2, [&] (auto&& first)
    {
        done = withStagePair<FixedStagePair> (a.down1, b.down1, [&] (auto&& second)
        {
            F4 delay2A = F4::load (a.down2.delay), delay1A = F4::load (a.down1.delay);
            F4 delay2B = F4::load (b.down2.delay), delay1B = F4::load (b.down1.delay);
            const F4 dcA = F4::set1 (a.dcCoefficient), dcB = F4::set1 (b.dcCoefficient);
            F4 dcInA = F4::load (a.dcInput), dcOutA = F4::load (a.dcOutput);
            F4 dcInB = F4::load (b.dcInput), dcOutB = F4::load (b.dcOutput);
            for (int i = 0; i < n; ++i)
            {
                F4 y0A = F4::load (inA + 8 * i), y0B = F4::load (inB + 8 * i);
                first.run (y0A, y0B);
                const F4 m0A = (delay2A + y0A) * half, m0B = (delay2B + y0B) * half;
                F4 y1A = F4::load (inA + 8 * i + 4), y1B = F4::load (inB + 8 * i + 4);
                first.run (y1A, y1B);
                const F4 m1A = (F4::highPair (y0A) + y1A) * half, m1B = (F4::highPair (y0B) + y1B) * half;
                delay2A = F4::highPair (y1A);
                delay2B = F4::highPair (y1B);
                F4 yA = F4::joinPairs (m0A, m1A), yB = F4::joinPairs (m0B, m1B);
                second.run (yA, yB);
                F4 resultA = (delay1A + yA) * half, resultB = (delay1B + yB) * half;
                if (dcBlocking)
                {
                    dcOutA = (resultA - dcInA) + dcA * dcOutA;
                    dcOutB = (resultB - dcInB) + dcB * dcOutB;
                    dcInA = resultA;
                    dcInB = resultB;
                    resultA = dcOutA;
                    resultB = dcOutB;
                }
                resultA.storePair (outA + 2 * i);
                resultB.storePair (outB + 2 * i);
                delay1A = F4::highPair (yA);
                delay1B = F4::highPair (yB);
            }
            delay2A.store (a.down2.delay);
            delay1A.store (a.down1.delay);
            delay2B.store (b.down2.delay);
            delay1B.store (b.down1.delay);
            dcInA.store (a.dcInput);
            dcOutA.store (a.dcOutput);
            dcInB.store (b.dcInput);
            dcOutB.store (b.dcOutput);
        });
    });
    if (! done)
    {
        a.processDownInterleaved (inA, n, outA);
        b.processDownInterleaved (inB, n, outB);
    }
}
} // namespace kv
