#include "engine/filter/StereoOversampler.h"
#include "engine/filter/PairLanes.h"
#include "engine/simd/Dispatch.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <type_traits>

// Every helper of the pair code takes or returns vectors: always inlined, so that the eight-lane
// instantiation is compiled inside its AVX2 entry point.
#define KV_PAIR_INLINE __attribute__ ((always_inline)) inline

namespace kv
{
using simd::F4;
using filter::F4Pair;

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
// in registers for a whole chunk. With V = F4 one oversampler's stage; with an eight-lane V (F8, or
// F4Pair at the SSE2 level) the same stage of two oversamplers of the same design side by side,
// one in each block: one set of coefficients (the first's), each one's states in its block, per
// lane the same operations, so the same samples.
template <int Pairs, bool Extra, typename V = F4>
struct FixedStage
{
    static constexpr int sections = Pairs + (Extra ? 1 : 0);
    static constexpr int voices = V::width / 4;
    V a[sections], s[sections];
    float (*states[voices])[4];

    template <typename StageType>
    KV_PAIR_INLINE explicit FixedStage (StageType& first, StageType* second = nullptr) noexcept
    {
        states[0] = first.state;
        for (int i = 0; i < sections; ++i)
        {
            if constexpr (voices == 1)
            {
                a[i] = F4::load (first.alpha[i]);
                s[i] = F4::load (first.state[i]);
            }
            else
            {
                states[1] = second->state;
                a[i] = V::join (F4::load (first.alpha[i]), F4::load (first.alpha[i]));
                s[i] = V::join (F4::load (first.state[i]), F4::load (second->state[i]));
            }
        }
    }

    KV_PAIR_INLINE ~FixedStage()
    {
        for (int i = 0; i < sections; ++i)
        {
            if constexpr (voices == 1)
                simd::snapToZero (s[i]).store (states[0][i]);
            else
            {
                simd::snapToZero (s[i].low()).store (states[0][i]);
                simd::snapToZero (s[i].high()).store (states[1][i]);
            }
        }
    }

    KV_PAIR_INLINE V run (V x) noexcept
    {
        for (int i = 0; i < Pairs; ++i)
        {
            const V y = a[i] * x + s[i];
            s[i] = x - a[i] * y;
            x = y;
        }
        if constexpr (Extra)
        {
            const V y = a[Pairs] * x + s[Pairs];
            s[Pairs] = x - a[Pairs] * y;
            // The direct branch's lanes 0, 1 of each block from y.
            const F4 direct = StereoOversampler4x::directLanes();
            if constexpr (voices == 1)
                x = F4::select (direct, y, x);
            else
                x = V::select (V::join (direct, direct), y, x);
        }
        return x;
    }
};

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

namespace
{
// The stage shapes the pair code runs with everything in registers: 0 for two section pairs and
// an extra direct section, 1 for two pairs, 2 for one pair and an extra section; -1 for any other.
template <typename StageType>
inline int shapeOf (const StageType& stage) noexcept
{
    if (stage.pairs == 2)
        return stage.extra ? 0 : 1;
    return stage.pairs == 1 && stage.extra ? 2 : -1;
}

constexpr int pairsOf (int shape) noexcept { return shape == 2 ? 1 : 2; }
constexpr bool extraOf (int shape) noexcept { return shape != 1; }

template <int Shape>
using ShapeTag = std::integral_constant<int, Shape>;

// Calls body (ShapeTag<shape1>, ShapeTag<shape2>) for two shapes 0..2.
template <typename Body>
KV_PAIR_INLINE void withShapes (int shape1, int shape2, Body&& body) noexcept
{
    const auto second = [&] (auto first) __attribute__ ((always_inline))
    {
        switch (shape2)
        {
            case 0: body (first, ShapeTag<0> {}); break;
            case 1: body (first, ShapeTag<1> {}); break;
            default: body (first, ShapeTag<2> {}); break;
        }
    };
    switch (shape1)
    {
        case 0: second (ShapeTag<0> {}); break;
        case 1: second (ShapeTag<1> {}); break;
        default: second (ShapeTag<2> {}); break;
    }
}

// processUpPair with the stages' shapes known at compile time. The stage runners are locals of
// this function, so their coefficients and states stay in registers.
template <int Shape1, int Shape2, typename P, typename Stage>
KV_PAIR_INLINE void upPairFixed (Stage& up1A, Stage& up1B, Stage& up2A, Stage& up2B,
                                 const float* leftA, const float* rightA, float* outA,
                                 const float* leftB, const float* rightB, float* outB, int n) noexcept
{
    FixedStage<pairsOf (Shape1), extraOf (Shape1), P> first (up1A, &up1B);
    FixedStage<pairsOf (Shape2), extraOf (Shape2), P> second (up2A, &up2B);
    // One base-rate frame of each voice, (left, right, left, right) in each block.
    const auto frame = [&] (P in, int i) __attribute__ ((always_inline))
    {
        const P middle = first.run (in);
        const P even = second.run (P::template shuffleBlocks<0, 1, 0, 1> (middle, middle));
        even.low().store (outA + 8 * i);
        even.high().store (outB + 8 * i);
        const P odd = second.run (P::template shuffleBlocks<2, 3, 2, 3> (middle, middle));
        odd.low().store (outA + 8 * i + 4);
        odd.high().store (outB + 8 * i + 4);
    };
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Four frames: (left, right) interleaved, then each frame's pair doubled.
        const float* const lefts[2] { leftA + i, leftB + i };
        const float* const rights[2] { rightA + i, rightB + i };
        const P l = P::loadBlocks (lefts), r = P::loadBlocks (rights);
        const P low = P::interleaveLow (l, r), high = P::interleaveHigh (l, r);
        frame (P::template shuffleBlocks<0, 1, 0, 1> (low, low), i);
        frame (P::template shuffleBlocks<2, 3, 2, 3> (low, low), i + 1);
        frame (P::template shuffleBlocks<0, 1, 0, 1> (high, high), i + 2);
        frame (P::template shuffleBlocks<2, 3, 2, 3> (high, high), i + 3);
    }
    for (; i < n; ++i)
        frame (P::join (F4::set (leftA[i], rightA[i], leftA[i], rightA[i]), F4::set (leftB[i], rightB[i], leftB[i], rightB[i])), i);
}

// The output DC blocker's settings and states of one oversampler, for the pair code.
struct DcBlockerState
{
    float coefficient;
    float* input;
    float* output;
};

template <int Shape1, int Shape2, bool DcBlocking, typename P, typename Stage>
KV_PAIR_INLINE void downPairFixed (Stage& down2A, Stage& down2B, Stage& down1A, Stage& down1B,
                                   const float* inA, float* outA, const float* inB, float* outB, int n,
                                   const DcBlockerState& dcA, const DcBlockerState& dcB) noexcept
{
    FixedStage<pairsOf (Shape1), extraOf (Shape1), P> first (down2A, &down2B);
    FixedStage<pairsOf (Shape2), extraOf (Shape2), P> second (down1A, &down1B);
    const P half = P::set1 (0.5f);
    P delay2 = P::join (F4::load (down2A.delay), F4::load (down2B.delay));
    P delay1 = P::join (F4::load (down1A.delay), F4::load (down1B.delay));
    const P dc = P::join (F4::set1 (dcA.coefficient), F4::set1 (dcB.coefficient));
    P dcIn = P::join (F4::load (dcA.input), F4::load (dcB.input));
    P dcOut = P::join (F4::load (dcA.output), F4::load (dcB.output));
    for (int i = 0; i < n; ++i)
    {
        // 4x to 2x: the direct branch takes the even frames, the delayed one the odd frames; the
        // output averages this direct output with the previous delayed one. The same again from
        // 2x to 1x.
        const P y0 = first.run (P::join (F4::load (inA + 8 * i), F4::load (inB + 8 * i)));
        const P m0 = (delay2 + y0) * half;
        const P y1 = first.run (P::join (F4::load (inA + 8 * i + 4), F4::load (inB + 8 * i + 4)));
        const P m1 = (P::template shuffleBlocks<2, 3, 2, 3> (y0, y0) + y1) * half;
        delay2 = P::template shuffleBlocks<2, 3, 2, 3> (y1, y1);
        const P y = second.run (P::template shuffleBlocks<0, 1, 0, 1> (m0, m1));
        P out = (delay1 + y) * half;
        if constexpr (DcBlocking)
        {
            dcOut = (out - dcIn) + dc * dcOut;
            dcIn = out;
            out = dcOut;
        }
        out.low().storePair (outA + 2 * i);
        out.high().storePair (outB + 2 * i);
        delay1 = P::template shuffleBlocks<2, 3, 2, 3> (y, y);
    }
    delay2.low().store (down2A.delay);
    delay2.high().store (down2B.delay);
    delay1.low().store (down1A.delay);
    delay1.high().store (down1B.delay);
    dcIn.low().store (dcA.input);
    dcIn.high().store (dcB.input);
    dcOut.low().store (dcA.output);
    dcOut.high().store (dcB.output);
}

// The two stages of the pair's up or down direction, and what the kernels need besides.
template <typename Stage>
struct StagePairs
{
    Stage& firstA;
    Stage& firstB;
    Stage& secondA;
    Stage& secondB;
    int shape1, shape2;
};

template <typename P, typename Stage>
KV_PAIR_INLINE void upPair (const StagePairs<Stage>& st, const float* leftA, const float* rightA, float* outA,
                            const float* leftB, const float* rightB, float* outB, int n) noexcept
{
    withShapes (st.shape1, st.shape2, [&] (auto shape1, auto shape2) __attribute__ ((always_inline))
    {
        upPairFixed<decltype (shape1)::value, decltype (shape2)::value, P> (st.firstA, st.firstB, st.secondA, st.secondB,
                                                                            leftA, rightA, outA, leftB, rightB, outB, n);
    });
}

template <typename P, typename Stage>
KV_PAIR_INLINE void downPair (const StagePairs<Stage>& st, bool dcBlocking, const float* inA, float* outA, const float* inB,
                              float* outB, int n, const DcBlockerState& dcA, const DcBlockerState& dcB) noexcept
{
    withShapes (st.shape1, st.shape2, [&] (auto shape1, auto shape2) __attribute__ ((always_inline))
    {
        constexpr int s1 = decltype (shape1)::value, s2 = decltype (shape2)::value;
        if (dcBlocking)
            downPairFixed<s1, s2, true, P> (st.firstA, st.firstB, st.secondA, st.secondB, inA, outA, inB, outB, n, dcA, dcB);
        else
            downPairFixed<s1, s2, false, P> (st.firstA, st.firstB, st.secondA, st.secondB, inA, outA, inB, outB, n, dcA, dcB);
    });
}

// The kernels at each width (two voices fill eight lanes, so the sixteen-lane level runs eight).
template <typename Stage>
void upPair4 (const StagePairs<Stage>& st, const float* leftA, const float* rightA, float* outA,
              const float* leftB, const float* rightB, float* outB, int n) noexcept
{
    upPair<F4Pair> (st, leftA, rightA, outA, leftB, rightB, outB, n);
}

template <typename Stage>
void downPair4 (const StagePairs<Stage>& st, bool dcBlocking, const float* inA, float* outA, const float* inB, float* outB,
                int n, const DcBlockerState& dcA, const DcBlockerState& dcB) noexcept
{
    downPair<F4Pair> (st, dcBlocking, inA, outA, inB, outB, n, dcA, dcB);
}

#if KV_SIMD_WIDE
template <typename Stage>
KV_SIMD_TARGET_AVX2 void upPair8 (const StagePairs<Stage>& st, const float* leftA, const float* rightA, float* outA,
                                  const float* leftB, const float* rightB, float* outB, int n) noexcept
{
    upPair<simd::F8> (st, leftA, rightA, outA, leftB, rightB, outB, n);
}

template <typename Stage>
KV_SIMD_TARGET_AVX2 void downPair8 (const StagePairs<Stage>& st, bool dcBlocking, const float* inA, float* outA,
                                    const float* inB, float* outB, int n, const DcBlockerState& dcA,
                                    const DcBlockerState& dcB) noexcept
{
    downPair<simd::F8> (st, dcBlocking, inA, outA, inB, outB, n, dcA, dcB);
}
#endif

inline bool eightLanes() noexcept
{
#if KV_SIMD_WIDE
    return simd::active() != simd::Width::sse2;
#else
    return false;
#endif
}

// The stages' shapes, if the pair code runs them: both of a fixed shape and of the same designs
// (designsMatch: the two are known to have the same ones).
template <typename Stage>
inline bool pairable (StagePairs<Stage>& st, bool designsMatch) noexcept
{
    st.shape1 = shapeOf (st.firstA);
    st.shape2 = shapeOf (st.secondA);
    return st.shape1 >= 0 && st.shape2 >= 0
        && (designsMatch || (sameDesigns (st.firstA, st.firstB) && sameDesigns (st.secondA, st.secondB)));
}
} // namespace

void StereoOversampler4x::processUpPair (StereoOversampler4x& a, const float* leftA, const float* rightA, float* outA,
                                         StereoOversampler4x& b, const float* leftB, const float* rightB, float* outB,
                                         int n) noexcept
{
    StagePairs<Stage> st { a.up1, b.up1, a.up2, b.up2, -1, -1 };
    if (! pairable (st, a.standardDesign && b.standardDesign))
    {
        a.processUp (leftA, rightA, n, outA);
        b.processUp (leftB, rightB, n, outB);
        return;
    }
#if KV_SIMD_WIDE
    if (eightLanes())
    {
        upPair8 (st, leftA, rightA, outA, leftB, rightB, outB, n);
        return;
    }
#endif
    upPair4 (st, leftA, rightA, outA, leftB, rightB, outB, n);
}

void StereoOversampler4x::processDownInterleavedPair (StereoOversampler4x& a, const float* inA, float* outA,
                                                      StereoOversampler4x& b, const float* inB, float* outB,
                                                      int n) noexcept
{
    StagePairs<Stage> st { a.down2, b.down2, a.down1, b.down1, -1, -1 };
    if (b.dcBlocking != a.dcBlocking || ! pairable (st, a.standardDesign && b.standardDesign))
    {
        a.processDownInterleaved (inA, n, outA);
        b.processDownInterleaved (inB, n, outB);
        return;
    }
    const DcBlockerState dcA { a.dcCoefficient, a.dcInput, a.dcOutput }, dcB { b.dcCoefficient, b.dcInput, b.dcOutput };
#if KV_SIMD_WIDE
    if (eightLanes())
    {
        downPair8 (st, a.dcBlocking, inA, outA, inB, outB, n, dcA, dcB);
        return;
    }
#endif
    downPair4 (st, a.dcBlocking, inA, outA, inB, outB, n, dcA, dcB);
}
} // namespace kv
