// The clean state-variable filter (types 0..6; Notch and Peak in every character), one voice's
// state at a time or two voices' states side by side, written once for every vector width.

#include "engine/filter/FilterKernels.h"
#include "engine/filter/PairLanes.h"

namespace kv::filter
{
namespace
{

// The state-variable stage of svfStage, written as linear forms of its states so that the
// recursion from one frame to the next is short:
//     e = x - s2
//     s1' = C s1 + P e                 (C = 2 a1 - 1, P = 2 a2)
//     s2' = (s2 + P s1) + R e          (R = 2 a3)
//     out = O0 e + O1 s1 (+ s2 for the low pass, notch and peak outputs)
// This is the same recursion (s1' = 2 band - s1, s2' = 2 low - s2) with every output expanded:
// high = a1 e - (k a1 + a2) s1, low = s2 + a2 s1 + a3 e, k band = k a2 e + k a1 s1,
// notch = s2 + (1 - k a2) e - k a1 s1, peak = low - high.
enum class SvfOutput { high, low, band, notch, peak };

constexpr bool svfOutputAddsS2 (SvfOutput o) noexcept
{
    return o == SvfOutput::low || o == SvfOutput::notch || o == SvfOutput::peak;
}

constexpr SvfOutput svfOutputOf (int type) noexcept
{
    return type <= 1 ? SvfOutput::high
         : type <= 3 ? SvfOutput::low
         : type == 4 ? SvfOutput::band
         : type == 5 ? SvfOutput::notch
                     : SvfOutput::peak;
}

// One frame's coefficients of a stage (or of two stages side by side, one in lanes 0, 1 and the
// other in lanes 2, 3) from its cutoff coefficient g and damping k; in a wider V, those of several
// frames (or voices), one per block of four lanes.
template <typename V>
struct SvfCoefficients
{
    V c, p, r, o0, o1;

    template <SvfOutput Output>
    static KV_FILTER_INLINE SvfCoefficients from (V g, V k) noexcept
    {
        const V one = V::set1 (1.0f);
        const V a1 = one / (one + g * (g + k));
        const V a2 = g * a1;
        const V a3 = g * a2;
        SvfCoefficients f;
        f.c = a1 + a1 - one;
        f.p = a2 + a2;
        f.r = a3 + a3;
        if constexpr (Output == SvfOutput::high)
        {
            f.o0 = a1;
            f.o1 = V::zero() - (k * a1 + a2);
        }
        else if constexpr (Output == SvfOutput::low)
        {
            f.o0 = a3;
            f.o1 = a2;
        }
        else if constexpr (Output == SvfOutput::band)
        {
            f.o0 = k * a2;
            f.o1 = k * a1;
        }
        else if constexpr (Output == SvfOutput::notch)
        {
            f.o0 = one - k * a2;
            f.o1 = V::zero() - k * a1;
        }
        else
        {
            f.o0 = a3 - a1;
            f.o1 = a2 + a2 + k * a1;
        }
        return f;
    }

    // The lanes where mask is set leave their states as they are.
    KV_FILTER_INLINE void hold (V mask) noexcept
    {
        c = V::select (mask, V::set1 (1.0f), c);
        p = V::select (mask, V::zero(), p);
        r = V::select (mask, V::zero(), r);
    }

    // Every coefficient through op (a lane rearrangement).
    template <typename Op>
    KV_FILTER_INLINE SvfCoefficients map (Op op) const noexcept { return { op (c), op (p), op (r), op (o0), op (o1) }; }
};

using SvfFrame = SvfCoefficients<F4>;

// One frame of a stage (or of two stages side by side, or of two voices); returns the output.
template <SvfOutput Output, typename V>
KV_FILTER_INLINE V svfStep (V& s1, V& s2, V x, const SvfCoefficients<V>& f) noexcept
{
    const V e = x - s2;
    V out = f.o1 * s1;
    if constexpr (svfOutputAddsS2 (Output))
        out = out + s2;
    out = out + f.o0 * e;
    const V next2 = (s2 + f.p * s1) + f.r * e;
    s1 = f.c * s1 + f.p * e;
    s2 = next2;
    return out;
}

// Block I (lanes 4 I .. 4 I + 3) of v.
template <int I, typename V>
KV_FILTER_INLINE F4 blockOf (V v) noexcept
{
    if constexpr (V::width == 4)
        return v;
    else
    {
        constexpr int blocksPerHalf = V::width / 8;
        if constexpr (I < blocksPerHalf)
            return blockOf<I> (v.low());
        else
            return blockOf<I - blocksPerHalf> (v.high());
    }
}

// x in every block of a V.
template <typename V>
KV_FILTER_INLINE V everyBlock (F4 x) noexcept
{
    if constexpr (V::width == 4)
        return x;
    else
    {
        using Half = decltype (V::zero().low());
        const Half half = everyBlock<Half> (x);
        return V::join (half, half);
    }
}

// The block's index in each lane: 0, 0, 0, 0, 1, 1, 1, 1, ...
template <typename V>
KV_FILTER_INLINE V blockIndices() noexcept
{
    alignas (64) static constexpr float indices[16] { 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 };
    return V::loadu (indices);
}

// The frames' coefficients of V::width / 4 consecutive steps, from one evaluation in V.
template <typename V>
struct SvfSteps
{
    static constexpr int count = V::width / 4;
    SvfFrame frame[count];

    template <int I = 0>
    KV_FILTER_INLINE void split (const SvfCoefficients<V>& f) noexcept
    {
        if constexpr (I < count)
        {
            frame[I] = { blockOf<I> (f.c), blockOf<I> (f.p), blockOf<I> (f.r), blockOf<I> (f.o0), blockOf<I> (f.o1) };
            split<I + 1> (f);
        }
    }
};

// The integrators of both 24 dB stages in two registers, lanes (left first, right first, left
// second, right second): s1 the first integrator of each, s2 the second.
inline void loadStagePairs (const float (&s)[2][2][2], F4& s1, F4& s2) noexcept
{
    s1 = F4::set (s[0][0][0], s[1][0][0], s[0][1][0], s[1][1][0]);
    s2 = F4::set (s[0][0][1], s[1][0][1], s[0][1][1], s[1][1][1]);
}

inline void storeStagePairs (F4 s1, F4 s2, float (&s)[2][2][2]) noexcept
{
    alignas (16) float out[2][4];
    s1.store (out[0]);
    s2.store (out[1]);
    for (int i = 0; i < 2; ++i)
    {
        s[0][0][i] = out[i][0];
        s[1][0][i] = out[i][1];
        s[0][1][i] = out[i][2];
        s[1][1][i] = out[i][3];
    }
}

// The state-variable recursion of one voice, frame by frame with both channels in one register.
// The coefficients of V::width / 4 frames are computed at once (frame m + i in block i), inside the
// recursion: they do not depend on it, so they fill the time it waits for its previous frame.
template <int Type, typename V>
KV_FILTER_INLINE void svfBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    constexpr int group = V::width / 4;
    const V perFrame = V::set1 (1.0f / (float) frames), advance = V::set1 ((float) group);
    const V g0 = V::set1 (st.gPrevious), gD = V::set1 (st.gTarget - st.gPrevious);
    const float kP = st.kPrevious, kD = st.kTarget - st.kPrevious;
    auto& s = st.svfState;
    SvfSteps<V> f;

    if constexpr (Type == 1 || Type == 3)
    {
        // Two stages in one register: lanes 0, 1 run the first stage (left, right) on frame m while
        // lanes 2, 3 run the second stage on frame m - 1, fed with the first stage's output of
        // frame m - 1 from the step before; frames + 1 steps, step m with the counts (m + 1, m).
        const V k0 = everyBlock<V> (F4::set (1.848f, 1.848f, kP, kP)), kStep = everyBlock<V> (F4::set (0.0f, 0.0f, kD, kD));
        V count = everyBlock<V> (F4::set (1.0f, 1.0f, 0.0f, 0.0f)) + blockIndices<V>();
        const auto nextSteps = [&]() __attribute__ ((always_inline))
        {
            const V t = count * perFrame;
            count = count + advance;
            f.split (SvfCoefficients<V>::template from<output> (g0 + gD * t, k0 + kStep * t));
        };

        F4 s1, s2;
        loadStagePairs (s, s1, s2);
        const F4 secondLanes = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        const F4 firstLanes = secondLanes ^ F4::allOnes();
        F4 previous = F4::zero();
        // Step m: the first and last hold the stage that has no frame yet (no frame any more).
        const auto step = [&] (int m, SvfFrame frame) __attribute__ ((always_inline))
        {
            if (m == 0)
            {
                frame.hold (secondLanes);
                previous = svfStep<output> (s1, s2, F4::loadPair (x), frame);
                return;
            }
            if (m < frames)
                previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m), previous), frame);
            else
            {
                frame.hold (firstLanes);
                previous = svfStep<output> (s1, s2, F4::joinPairs (F4::zero(), previous), frame);
            }
            previous.storeHighPair (y + 2 * (m - 1));
        };

        nextSteps();
        for (int i = 0; i < group && i <= frames; ++i)
            step (i, f.frame[i]);
        int m = group;
        for (; m + group <= frames; m += group)
        {
            // Steps 1 .. frames - 1: a frame in, the second stage's previous frame out.
            nextSteps();
            for (int i = 0; i < group; ++i)
            {
                previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * (m + i)), previous), f.frame[i]);
                previous.storeHighPair (y + 2 * (m + i - 1));
            }
        }
        for (; m <= frames; m += group)
        {
            nextSteps();
            for (int i = 0; i < group && m + i <= frames; ++i)
                step (m + i, f.frame[i]);
        }
        storeStagePairs (s1, s2, s);
    }
    else
    {
        const V k0 = V::set1 (kP), kStep = V::set1 (kD);
        V count = V::set1 (1.0f) + blockIndices<V>();
        const auto nextSteps = [&]() __attribute__ ((always_inline))
        {
            const V t = count * perFrame;
            count = count + advance;
            f.split (SvfCoefficients<V>::template from<output> (g0 + gD * t, k0 + kStep * t));
        };
        F4 s1 = loadStates (s[0][0][0], s[1][0][0]), s2 = loadStates (s[0][0][1], s[1][0][1]);
        int m = 0;
        for (; m + group <= frames; m += group)
        {
            nextSteps();
            for (int i = 0; i < group; ++i)
                svfStep<output> (s1, s2, F4::loadPair (x + 2 * (m + i)), f.frame[i]).storePair (y + 2 * (m + i));
        }
        if (m < frames)
        {
            nextSteps();
            for (int i = 0; m + i < frames; ++i)
                svfStep<output> (s1, s2, F4::loadPair (x + 2 * (m + i)), f.frame[i]).storePair (y + 2 * (m + i));
        }
        storeStates (s1, s[0][0][0], s[1][0][0]);
        storeStates (s2, s[0][0][1], s[1][0][1]);
    }
}

//==============================================================================
// Two voices' clean state-variable filters of the same type in one pass, voice a in the low block
// of P and voice b in the high one (P is F8, or F4Pair at the SSE2 level): for each, the recursion
// of svfBlock with the same coefficients. In both layouts the lanes of a voice's left and right
// channels share their coefficients, so one evaluation gives the coefficients of several steps,
// each lane holding exactly the values (count, damping) its steps' lanes would have; they are then
// spread to the steps' lanes. Inputs are read and outputs written two frames at a time.
template <int Type, typename P>
KV_FILTER_INLINE void svfPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb,
                               int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const P perFrame = P::set1 (1.0f / (float) frames);
    const P g0 = P::join (F4::set1 (a.gPrevious), F4::set1 (b.gPrevious));
    const P gD = P::join (F4::set1 (a.gTarget - a.gPrevious), F4::set1 (b.gTarget - b.gPrevious));
    const float kDa = a.kTarget - a.kPrevious, kDb = b.kTarget - b.kPrevious;
    // Two frames of each voice (frames m, m + 1 in lanes 0..3 of its block).
    const auto twoInputs = [&] (int m) __attribute__ ((always_inline))
    {
        const float* const from[2] { xa + 2 * m, xb + 2 * m };
        return P::loadBlocks (from);
    };
    // One frame of each voice in lanes 0, 1 of its block (lanes 2, 3 zero).
    const auto oneInput = [&] (int m) __attribute__ ((always_inline))
    {
        return P::join (F4::loadPair (xa + 2 * m), F4::loadPair (xb + 2 * m));
    };

    if constexpr (Type == 1 || Type == 3)
    {
        // As svfBlock: steps 0..frames, in each block lanes 0, 1 the first stage on frame m and
        // lanes 2, 3 the second stage on frame m - 1. Coefficients of two steps s, s + 1 at once:
        // in each block, lanes (first stage on step s, second stage on step s, first stage on step
        // s + 1, second stage on step s + 1), each lane doubled for the steps' lanes.
        const P k0 = P::join (F4::set (1.848f, a.kPrevious, 1.848f, a.kPrevious), F4::set (1.848f, b.kPrevious, 1.848f, b.kPrevious));
        const P kStep = P::join (F4::set (0.0f, kDa, 0.0f, kDa), F4::set (0.0f, kDb, 0.0f, kDb));
        const P two = P::set1 (2.0f);
        P stepCount = P::join (F4::set (1.0f, 0.0f, 2.0f, 1.0f), F4::set (1.0f, 0.0f, 2.0f, 1.0f));
        SvfCoefficients<P> f0, f1;
        // The coefficients of the next two steps.
        const auto nextTwo = [&]() __attribute__ ((always_inline))
        {
            const P t = stepCount * perFrame;
            stepCount = stepCount + two;
            const auto both = SvfCoefficients<P>::template from<output> (g0 + gD * t, k0 + kStep * t);
            f0 = both.map ([] (P v) __attribute__ ((always_inline)) { return P::interleaveLow (v, v); });
            f1 = both.map ([] (P v) __attribute__ ((always_inline)) { return P::interleaveHigh (v, v); });
        };
        // A step's input: the first (or second) of two input frames in lanes 0, 1 of each block,
        // the first stage's previous output (lanes 0, 1 of previous) in lanes 2, 3.
        const auto firstOfTwo = [] (P in, P previous) __attribute__ ((always_inline)) { return P::template shuffleBlocks<0, 1, 0, 1> (in, previous); };
        const auto secondOfTwo = [] (P in, P previous) __attribute__ ((always_inline)) { return P::template shuffleBlocks<2, 3, 0, 1> (in, previous); };
        // The second stage's outputs of two steps: frames m, m + 1.
        const auto storeTwo = [&] (P first, P second, int m) __attribute__ ((always_inline))
        {
            const P v = P::template shuffleBlocks<2, 3, 2, 3> (first, second);
            v.low().storeu (ya + 2 * m);
            v.high().storeu (yb + 2 * m);
        };

        F4 s1a, s2a, s1b, s2b;
        loadStagePairs (a.svfState, s1a, s2a);
        loadStagePairs (b.svfState, s1b, s2b);
        P s1 = P::join (s1a, s1b), s2 = P::join (s2a, s2b);
        const F4 secondOfOne = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        const P secondLanes = P::join (secondOfOne, secondOfOne);
        const P firstLanes = P::join (secondOfOne ^ F4::allOnes(), secondOfOne ^ F4::allOnes());
        const P zero = P::zero();

        // Steps 0 and 1; step 0 runs the first stage alone.
        nextTwo();
        P in = twoInputs (0);
        f0.hold (secondLanes);
        P previous = svfStep<output> (s1, s2, firstOfTwo (in, zero), f0);
        previous = svfStep<output> (s1, s2, secondOfTwo (in, previous), f1);
        P pending = previous; // frame m - 2, written with the next one
        int m = 2;
        for (; m + 1 < frames; m += 2)
        {
            nextTwo();
            in = twoInputs (m);
            previous = svfStep<output> (s1, s2, firstOfTwo (in, previous), f0);
            storeTwo (pending, previous, m - 2);
            previous = svfStep<output> (s1, s2, secondOfTwo (in, previous), f1);
            pending = previous;
        }
        // What is left: frame m (if m < frames), then the second stage's last frame.
        nextTwo();
        if (m < frames)
        {
            previous = svfStep<output> (s1, s2, firstOfTwo (oneInput (m), previous), f0);
            storeTwo (pending, previous, m - 2);
            f1.hold (firstLanes);
            previous = svfStep<output> (s1, s2, firstOfTwo (zero, previous), f1);
            previous.low().storeHighPair (ya + 2 * m);
            previous.high().storeHighPair (yb + 2 * m);
        }
        else
        {
            f0.hold (firstLanes);
            previous = svfStep<output> (s1, s2, firstOfTwo (zero, previous), f0);
            storeTwo (pending, previous, m - 2);
        }
        storeStagePairs (s1.low(), s2.low(), a.svfState);
        storeStagePairs (s1.high(), s2.high(), b.svfState);
    }
    else
    {
        // One stage, lanes 0, 1 of each block (left, right); lanes 2, 3 run along on whatever the
        // two-frame reads put there and are never written out. The coefficients of four steps at
        // once: in each block lane i for step s + i.
        const P k0 = P::join (F4::set1 (a.kPrevious), F4::set1 (b.kPrevious)), kStep = P::join (F4::set1 (kDa), F4::set1 (kDb));
        const P four = P::set1 (4.0f);
        P stepCount = P::join (F4::set (1.0f, 2.0f, 3.0f, 4.0f), F4::set (1.0f, 2.0f, 3.0f, 4.0f));
        SvfCoefficients<P> f;
        // The coefficients of the next four steps.
        const auto nextFour = [&]() __attribute__ ((always_inline))
        {
            const P t = stepCount * perFrame;
            stepCount = stepCount + four;
            f = SvfCoefficients<P>::template from<output> (g0 + gD * t, k0 + kStep * t);
        };
        // Lane I of each block of every coefficient, in all four lanes of the block.
        const auto laneOf = [&] (auto lane) __attribute__ ((always_inline))
        {
            return f.map ([] (P v) __attribute__ ((always_inline)) { return P::template broadcastInBlock<decltype (lane)::value> (v); });
        };
        using L0 = std::integral_constant<int, 0>;
        using L1 = std::integral_constant<int, 1>;
        using L2 = std::integral_constant<int, 2>;
        using L3 = std::integral_constant<int, 3>;
        // The outputs of frames m, m + 1.
        const auto storeTwo = [&] (P first, P second, int m) __attribute__ ((always_inline))
        {
            const P v = P::template shuffleBlocks<0, 1, 0, 1> (first, second);
            v.low().storeu (ya + 2 * m);
            v.high().storeu (yb + 2 * m);
        };
        const auto storeOne = [&] (P out, int m) __attribute__ ((always_inline))
        {
            out.low().storePair (ya + 2 * m);
            out.high().storePair (yb + 2 * m);
        };

        auto& sa = a.svfState;
        auto& sb = b.svfState;
        P s1 = P::join (loadStates (sa[0][0][0], sa[1][0][0]), loadStates (sb[0][0][0], sb[1][0][0]));
        P s2 = P::join (loadStates (sa[0][0][1], sa[1][0][1]), loadStates (sb[0][0][1], sb[1][0][1]));
        int m = 0;
        for (; m + 4 <= frames; m += 4)
        {
            nextFour();
            P in = twoInputs (m);
            const P out0 = svfStep<output> (s1, s2, in, laneOf (L0 {}));
            const P out1 = svfStep<output> (s1, s2, P::template shuffleBlocks<2, 3, 2, 3> (in, in), laneOf (L1 {}));
            storeTwo (out0, out1, m);
            in = twoInputs (m + 2);
            const P out2 = svfStep<output> (s1, s2, in, laneOf (L2 {}));
            const P out3 = svfStep<output> (s1, s2, P::template shuffleBlocks<2, 3, 2, 3> (in, in), laneOf (L3 {}));
            storeTwo (out2, out3, m + 2);
        }
        if (m < frames)
        {
            nextFour();
            storeOne (svfStep<output> (s1, s2, oneInput (m), laneOf (L0 {})), m);
            if (m + 1 < frames)
                storeOne (svfStep<output> (s1, s2, oneInput (m + 1), laneOf (L1 {})), m + 1);
            if (m + 2 < frames)
                storeOne (svfStep<output> (s1, s2, oneInput (m + 2), laneOf (L2 {})), m + 2);
        }
        storeStates (s1.low(), sa[0][0][0], sa[1][0][0]);
        storeStates (s2.low(), sa[0][0][1], sa[1][0][1]);
        storeStates (s1.high(), sb[0][0][0], sb[1][0][0]);
        storeStates (s2.high(), sb[0][0][1], sb[1][0][1]);
    }
}

// The kernels at each width. The pair code runs eight lanes at the sixteen-lane level too (two
// voices fill eight).
template <int Type>
void cleanBlock4 (FilterState& st, const float* x, float* y, int frames) noexcept
{
    svfBlock<Type, F4> (st, x, y, frames);
}

template <int Type>
void cleanPair4 (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept
{
    svfPair<Type, F4Pair> (a, xa, ya, b, xb, yb, frames);
}

#if KV_SIMD_WIDE
template <int Type>
KV_SIMD_TARGET_AVX2 void cleanBlock8 (FilterState& st, const float* x, float* y, int frames) noexcept
{
    svfBlock<Type, simd::F8> (st, x, y, frames);
}

template <int Type>
KV_SIMD_TARGET_AVX512 void cleanBlock16 (FilterState& st, const float* x, float* y, int frames) noexcept
{
    svfBlock<Type, simd::F16> (st, x, y, frames);
}

template <int Type>
KV_SIMD_TARGET_AVX2 void cleanPair8 (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb,
                                     int frames) noexcept
{
    svfPair<Type, simd::F8> (a, xa, ya, b, xb, yb, frames);
}
#endif

template <int Type>
void cleanBlockOf (FilterState& st, const float* x, float* y, int frames) noexcept
{
#if KV_SIMD_WIDE
    switch (simd::active())
    {
        case simd::Width::avx512: cleanBlock16<Type> (st, x, y, frames); return;
        case simd::Width::avx2: cleanBlock8<Type> (st, x, y, frames); return;
        case simd::Width::sse2: break;
    }
#endif
    cleanBlock4<Type> (st, x, y, frames);
}

template <int Type>
void cleanPairOf (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept
{
    if (frames < 2)
    {
        // The pair code needs two frames; one after the other gives the same samples.
        cleanBlockOf<Type> (a, xa, ya, frames);
        cleanBlockOf<Type> (b, xb, yb, frames);
        return;
    }
#if KV_SIMD_WIDE
    if (simd::active() != simd::Width::sse2)
    {
        cleanPair8<Type> (a, xa, ya, b, xb, yb, frames);
        return;
    }
#endif
    cleanPair4<Type> (a, xa, ya, b, xb, yb, frames);
}
} // namespace

void cleanBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    switch (st.type)
    {
        case 0: cleanBlockOf<0> (st, x, y, frames); break;
        case 1: cleanBlockOf<1> (st, x, y, frames); break;
        case 2: cleanBlockOf<2> (st, x, y, frames); break;
        case 3: cleanBlockOf<3> (st, x, y, frames); break;
        case 4: cleanBlockOf<4> (st, x, y, frames); break;
        case 5: cleanBlockOf<5> (st, x, y, frames); break;
        default: cleanBlockOf<6> (st, x, y, frames); break;
    }
}

void cleanPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept
{
    switch (a.type)
    {
        case 0: cleanPairOf<0> (a, xa, ya, b, xb, yb, frames); break;
        case 1: cleanPairOf<1> (a, xa, ya, b, xb, yb, frames); break;
        case 2: cleanPairOf<2> (a, xa, ya, b, xb, yb, frames); break;
        case 3: cleanPairOf<3> (a, xa, ya, b, xb, yb, frames); break;
        case 4: cleanPairOf<4> (a, xa, ya, b, xb, yb, frames); break;
        case 5: cleanPairOf<5> (a, xa, ya, b, xb, yb, frames); break;
        default: cleanPairOf<6> (a, xa, ya, b, xb, yb, frames); break;
    }
}
} // namespace kv::filter
