#include "engine/oscillator/Taps.h"
#include "engine/oscillator/Warp.h"
#include "engine/simd/Dispatch.h"

#include <algorithm>
#include <cmath>

// The wavetable oscillator's unison voices: the per-sample reference loop and the vector loop,
// written once over the SIMD value types and compiled at each width the processor may have
// (engine/simd/Dispatch.h picks one at run time). Every width does the same operations on every
// lane in the same order, so the widths differ only where a group's width shows: the edge
// corrections of a group are added after its samples.

namespace kv::detail
{
// The vector loops' frame choice: with a moving position that stays between two frames for the
// chunk they read those two with a mix per sample (the frame index only grows or only shrinks with
// the sample, so its values at the first and the last sample tell).
FrameChoice chooseFrames (const LevelView& view, float positionStart, float positionEnd, int numSamples) noexcept
{
    FrameChoice choice { (int) FrameKind::one, 0, 0.0f };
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
        choice.kind = (int) (choice.frame == frameAt (positionStart + stepP * (float) numSamples, unused) ? FrameKind::movingPair
                                                                                                         : FrameKind::moving);
    }
    else
    {
        choice.frame = frameAt (positionStart, choice.mix);
        choice.kind = (int) (choice.mix != 0.0f ? FrameKind::fixedPair : FrameKind::one);
    }
    return choice;
}

namespace
{
// The per-sample steps of a job's ramps over its chunk: morph position, warp amount, pan gains.
struct RampSteps
{
    float position, warp, left, right;

    explicit RampSteps (const UnisonJob& job) noexcept
    {
        const float invN = 1.0f / (float) job.numSamples;
        position = (job.positionEnd - job.positionStart) * invN;
        warp = (job.warpEnd - job.warpStart) * invN;
        left = (job.gainEnd[0] - job.gainStart[0]) * invN;
        right = (job.gainEnd[1] - job.gainStart[1]) * invN;
    }
};
} // namespace

void renderUnisonReference (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
    const LevelView& view = *job.view;
    const int n = job.numSamples;
    const RampSteps steps (job);
    const float stepP = steps.position, stepU = steps.warp, stepL = steps.left, stepR = steps.right;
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

#if KV_SIMD_SSE2
namespace
{
using simd::F4;

// The frames of a moving position over many frames, per lane: the mix into the next frame, each
// lane's frame, and its offset from frame 0 of the level.
template <typename V>
KV_KERNEL_INLINE typename V::Int movingFrames (const LevelView& view, V positionStart, V positionStep, V t, V& mix,
                                                typename V::Int& frames) noexcept
{
    using I = typename V::Int;
    const V m = V::set1 (view.lastFrame) * (positionStart + positionStep * t);
    const V k = V::max (V::min (V::fromInt (V::truncate (m)), V::set1 ((float) std::max (0, view.frameCount - 2))), V::zero());
    mix = m - k;
    frames = V::truncate (k);
    return I::multiply (frames, I::set1 (view.size));
}

// The rows of taps of a group in which some lanes read the frame's edge taps (index 0, size - 2 or
// size - 1): each lane's address chosen in vector registers, then for a pair the next frame's taps
// crossfaded in with mix (the lane of each block). frameOffset and edgeOffset: each lane's frame's
// offset from `frames` and its edge taps' from `edges` (moving positions), or zero.
template <bool Pair, typename V>
KV_KERNEL_INLINE void edgeRows (V rows[4], typename V::Int wrapped, typename V::Int lastInner, typename V::Int frameOffset,
                                typename V::Int edgeOffset, V mix, const float* frames, const float* edges, int size) noexcept
{
    using I = typename V::Int;
    constexpr int edgeStride = Wavetable::edgeTapsPerFrame;
    const I atZero = I::equal (wrapped, I::zero());
    const I atEdge = atZero | I::greaterThan (wrapped, lastInner);
    const I slot = I::andNot (atZero, wrapped - lastInner);
    // Floats from the frame inside it, from the edge taps at its ends.
    const I inside = frameOffset + wrapped - I::set1 (1);
    const I outside = edgeOffset + I::template shiftLeft<2> (slot);
    alignas (64) const float* first[V::width];
    I::selectAddresses (atEdge, frames, inside, edges, outside, first);
    alignas (64) const float* second[V::width];
    if constexpr (Pair)
        I::selectAddresses (atEdge, frames + size, inside, edges + edgeStride, outside, second);
    KV_UNROLL_LANES
    for (int l = 0; l < 4; ++l)
    {
        rows[l] = tapsRow<V> (first, l);
        if constexpr (Pair)
            rows[l] = rows[l] + (tapsRow<V> (second, l) - rows[l]) * laneOfBlock (mix, l);
    }
}

// The table-read loop of one unison voice's chunk for one way of reading the frames (a constant, so
// that the per-lane loops unroll and nothing is decided per sample that is known for the chunk);
// warped: the warped phases (warp modes only).
template <FrameKind Kind, typename V>
KV_KERNEL_INLINE void unisonLoop (const UnisonJob& job, std::uint32_t phase, int fixedFrame, float fixedMix,
                                  const float* warped) noexcept
{
    using I = typename V::Int;
    constexpr int width = V::width;
    constexpr bool oneFrame = readsOneFrame (Kind);
    const LevelView& view = *job.view;
    const int n = job.numSamples;
    const int mode = job.warpMode;
    const RampSteps steps (job);
    const float stepP = steps.position, stepU = steps.warp, stepL = steps.left, stepR = steps.right;
    const std::uint32_t increment = job.increment;
    const bool events = hasEvents (mode);
    const float P = (float) increment * fixedToFloat;

    const V laneT = V::iota() + V::set1 (1.0f);
    const V positionStart = V::set1 (job.positionStart), positionStep = V::set1 (stepP);
    const V leftStart = V::set1 (job.gainStart[0]), leftStep = V::set1 (stepL);
    const V rightStart = V::set1 (job.gainStart[1]), rightStep = V::set1 (stepR);
    const V sizeV = V::set1 (view.sizeF);
    const I maskV = I::set1 (view.mask);
    const V lastFrameV = V::set1 (view.lastFrame);
    const I lastInnerV = I::set1 (view.size - 3);
    const I incrementV = I::set1 ((int) increment);
    const I groupStep = I::set1 ((int) ((std::uint32_t) width * increment));
    I phases = I::ramp (phase, increment);

    // Unwarped, the table index and its fraction come from the phase's bits: with the phase's top 24
    // bits p and a size of 2^b, the index is p >> (24 - b) and the fraction the low bits of p over
    // 2^(24 - b), the values the float path computes exactly (p / 2^24 x size has no rounding).
    const int sizeBits = __builtin_ctz ((unsigned) view.size);
    const auto indexShift = I::shiftCount (24 - sizeBits);
    const I fractionMaskV = I::set1 ((1 << (24 - sizeBits)) - 1);
    const V fractionScaleV = V::set1 (1.0f / (float) (1 << (24 - sizeBits)));
    const bool allInner = mode == 0 && tapsStayInside (phase, increment, n, sizeBits);
    V t = laneT;

    // Unsigned, so that an index taken from a lane needs no sign extension before it addresses.
    alignas (64) std::uint32_t index[width];
    alignas (64) std::uint32_t frameIndex[width]; // moving position: each lane's index counted from frame 0 of the level
    const int size = view.size;
    const float* const frame = view.base + (std::ptrdiff_t) fixedFrame * size;
    // The first tap of index i of the frame (and of the next frame) is at tapsA[i] (and tapsB[i]).
    const float* const tapsA = frame - 1;
    const float* const tapsB = frame + size - 1;
    const float* const movingA = view.base - 1;
    const float* const movingB = view.base + size - 1;
    const float* const edges = view.edges + fixedFrame * Wavetable::edgeTapsPerFrame;

    float* const outL = job.out[0];
    float* const outR = job.out[1];

    for (int j = 0; j < n; j += width, t = t + V::set1 ((float) width))
    {
        const int count = std::min (width, n - j);
        V s = V::zero(), f;
        I wrapped;
        if (mode == 0)
        {
            const I top = I::template shiftRight<8> (phases);
            wrapped = I::shiftRight (top, indexShift);
            f = V::fromInt (top & fractionMaskV) * fractionScaleV;
        }
        else
        {
            s = V::fromInt (I::template shiftRight<8> (phases)) * V::set1 (phaseToFloat);
            const V x = V::load (warped + j) * sizeV;
            const I whole = V::truncate (x);
            f = x - V::fromInt (whole);
            wrapped = whole & maskV;
        }
        wrapped.store (index);

        const bool inner = Kind == FrameKind::onePadded || allInner
                           || ! I::any (I::equal (wrapped, I::zero()) | I::greaterThan (wrapped, lastInnerV));

        // The crossfade between the chunk's two frames (fixed or moving position).
        V mix = V::zero();
        if constexpr (Kind == FrameKind::fixedPair)
            mix = V::set1 (fixedMix);
        else if constexpr (Kind == FrameKind::movingPair)
            mix = lastFrameV * (positionStart + positionStep * t) - V::set1 ((float) fixedFrame);

        // Mostly every lane's taps lie inside the frame: four contiguous taps per lane. Where some
        // wrap around the frame's end, those lanes read the frame's edge taps instead.
        V rows[4];
        if (inner)
        {
            if constexpr (oneFrame)
            {
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                    rows[l] = tapsRow<V> (tapsA, index, l);
            }
            else if constexpr (Kind == FrameKind::fixedPair || Kind == FrameKind::movingPair)
            {
                V a[4], b[4];
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                {
                    a[l] = tapsRow<V> (tapsA, index, l);
                    b[l] = tapsRow<V> (tapsB, index, l);
                }
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                    rows[l] = a[l] + (b[l] - a[l]) * (Kind == FrameKind::fixedPair ? mix : laneOfBlock (mix, l));
            }
            else
            {
                I frames;
                const I frameOffset = movingFrames (view, positionStart, positionStep, t, mix, frames);
                (frameOffset + wrapped).store (frameIndex);
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                {
                    const V a = tapsRow<V> (movingA, frameIndex, l);
                    const V b = tapsRow<V> (movingB, frameIndex, l);
                    rows[l] = a + (b - a) * laneOfBlock (mix, l);
                }
            }
        }
        else if constexpr (Kind == FrameKind::moving)
        {
            I frames;
            const I frameOffset = movingFrames (view, positionStart, positionStep, t, mix, frames);
            const I edgeOffset = I::multiply (frames, I::set1 (Wavetable::edgeTapsPerFrame));
            edgeRows<true> (rows, wrapped, lastInnerV, frameOffset, edgeOffset, mix, view.base, view.edges, size);
        }
        else
        {
            edgeRows<! oneFrame> (rows, wrapped, lastInnerV, I::zero(), I::zero(), mix, frame, edges, size);
        }
        const V value = interpolateRows (rows, f);

        const V gL = leftStart + leftStep * t;
        const V gR = rightStart + rightStep * t;
        accumulate (outL + j, outR + j, value, gL, gR, count);

        if (events)
        {
            // Lanes whose step to the next sample wraps (carry out of the 32-bit add), crosses the
            // middle (Mirror) or may reach the pulse end (Pulse; checked exactly in handleEvents).
            const I next = phases + incrementV;
            const I carry = (phases & incrementV) | I::andNot (next, phases | incrementV);
            int lanes = I::signBits (carry);
            if (mode == 3)
            {
                lanes |= I::signBits (I::andNot (phases, next));
            }
            else if (mode == 4)
            {
                const V u = warpAmount (V::set1 (job.warpStart), V::set1 (stepU), t);
                const V q = V::set1 (1.0f) - V::set1 (0.9f) * u;
                const V margin = V::set1 (1.0e-6f);
                const V maybe = V::lessThan (s, q + margin) & V::greaterEqual (s + V::set1 (P) + margin, q);
                lanes |= V::signBits (maybe);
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

        phases = phases + groupStep;
    }
}

// Each way of reading the frames as a function of its own at each width (a long loop each, called
// from the single-voice and the several-voice paths), and the one for a value type.
template <FrameKind Kind>
void unisonLoop4 (const UnisonJob& job, std::uint32_t phase, int fixedFrame, float fixedMix, const float* warped) noexcept
{
    unisonLoop<Kind, F4> (job, phase, fixedFrame, fixedMix, warped);
}

#if KV_SIMD_WIDE
template <FrameKind Kind>
KV_SIMD_TARGET_AVX2 void unisonLoop8 (const UnisonJob& job, std::uint32_t phase, int fixedFrame, float fixedMix,
                                      const float* warped) noexcept
{
    unisonLoop<Kind, simd::F8> (job, phase, fixedFrame, fixedMix, warped);
}
#endif

template <FrameKind Kind, typename V>
KV_KERNEL_INLINE void unisonLoopAt (const UnisonJob& job, std::uint32_t phase, int fixedFrame, float fixedMix,
                                    const float* warped) noexcept
{
#if KV_SIMD_WIDE
    if constexpr (V::width == 8)
        unisonLoop8<Kind> (job, phase, fixedFrame, fixedMix, warped);
    else
#endif
        unisonLoop4<Kind> (job, phase, fixedFrame, fixedMix, warped);
}

// The warp pass as a function of its own at each width.
void warpPass4 (int mode, std::uint32_t phase, std::uint32_t increment, int n, float warpStart, float warpStep,
                float* warped) noexcept
{
    warpPass<F4> (mode, phase, increment, n, warpStart, warpStep, warped);
}

#if KV_SIMD_WIDE
KV_SIMD_TARGET_AVX2 void warpPass8 (int mode, std::uint32_t phase, std::uint32_t increment, int n, float warpStart,
                                    float warpStep, float* warped) noexcept
{
    warpPass<simd::F8> (mode, phase, increment, n, warpStart, warpStep, warped);
}
#endif

// The warped phases of one unison voice's chunk (two chunks at twice the rate, and room for a
// group past the end).
constexpr int warpedSize = 2 * 32 + 8;

// One unison voice's chunk: the frame choice, the warp pass, then the table reads.
template <typename V>
KV_KERNEL_INLINE void renderUnison (const UnisonJob& job, std::uint32_t& phaseInOut, float* warped) noexcept
{
    const int n = job.numSamples;
    const std::uint32_t phase = phaseInOut;
    const FrameChoice choice = job.frames != nullptr ? *job.frames : chooseFrames (*job.view, job.positionStart, job.positionEnd, n);

    if (job.warpMode != 0)
    {
        const float warpStep = (job.warpEnd - job.warpStart) * (1.0f / (float) n);
#if KV_SIMD_WIDE
        if constexpr (V::width == 8)
            warpPass8 (job.warpMode, phase, job.increment, n, job.warpStart, warpStep, warped);
        else
#endif
            warpPass4 (job.warpMode, phase, job.increment, n, job.warpStart, warpStep, warped);
    }

    switch ((FrameKind) choice.kind)
    {
        case FrameKind::one:
            if (job.paddedFrame)
                unisonLoopAt<FrameKind::onePadded, V> (job, phase, choice.frame, choice.mix, warped);
            else
                unisonLoopAt<FrameKind::one, V> (job, phase, choice.frame, choice.mix, warped);
            break;
        case FrameKind::onePadded: break;
        case FrameKind::fixedPair: unisonLoopAt<FrameKind::fixedPair, V> (job, phase, choice.frame, choice.mix, warped); break;
        case FrameKind::movingPair: unisonLoopAt<FrameKind::movingPair, V> (job, phase, choice.frame, choice.mix, warped); break;
        case FrameKind::moving: unisonLoopAt<FrameKind::moving, V> (job, phase, choice.frame, choice.mix, warped); break;
    }
    phaseInOut = phase + (std::uint32_t) n * job.increment;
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

template <typename V>
struct FusedVoice
{
    using I = typename V::Int;
    I phases, groupStep;
    I fractionMask, lastInner;
    V fractionScale;
    V leftStart, leftStep, rightStart, rightStep;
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
// Each voice's own work is that of unisonLoop.
template <FrameKind Kind, typename V>
KV_KERNEL_INLINE void fusedLoop (const UnisonJob& shared, const UnisonVoice* voices, int count, int fixedFrame,
                                 float fixedMix) noexcept
{
    using I = typename V::Int;
    constexpr int width = V::width;
    constexpr bool oneFrame = readsOneFrame (Kind);
    const int n = shared.numSamples;
    const float invN = 1.0f / (float) n;
    const float stepP = (shared.positionEnd - shared.positionStart) * invN;
    const V laneT = V::iota() + V::set1 (1.0f);
    const V positionStart = V::set1 (shared.positionStart), positionStep = V::set1 (stepP);
    const V lastFrameV = V::set1 (voices[0].view->lastFrame);

    alignas (64) FusedVoice<V> fused[7];
    for (int k = 0; k < count; ++k)
    {
        const UnisonVoice& voice = voices[k];
        const FusedScalars c = fusedScalars (voice, n, invN, fixedFrame, Kind == FrameKind::onePadded);
        FusedVoice<V>& v = fused[k];
        v.phases = I::ramp (c.phase, c.increment);
        v.groupStep = I::set1 ((int) ((std::uint32_t) width * c.increment));
        v.indexShift = I::shiftCount (24 - c.sizeBits);
        v.fractionMask = I::set1 ((1 << (24 - c.sizeBits)) - 1);
        v.fractionScale = V::set1 (1.0f / (float) (1 << (24 - c.sizeBits)));
        v.lastInner = I::set1 (c.size - 3);
        v.leftStart = V::set1 (voice.gainStart[0]);
        v.leftStep = V::set1 (c.stepLeft);
        v.rightStart = V::set1 (voice.gainStart[1]);
        v.rightStep = V::set1 (c.stepRight);
        v.steadyGains = c.stepLeft == 0.0f && c.stepRight == 0.0f;
        v.size = c.size;
        v.frame = c.frame;
        v.edges = c.edges;
        v.tapsA = c.frame - 1;
        v.tapsB = c.frame + c.size - 1;
        v.allInner = c.allInner;
    }

    alignas (64) std::uint32_t index[width];
    float* const outL = shared.out[0];
    float* const outR = shared.out[1];
    V t = laneT;
    for (int j = 0; j < n; j += width, t = t + V::set1 ((float) width))
    {
        V mix = V::zero(), laneMix[4];
        if constexpr (Kind == FrameKind::fixedPair)
            mix = V::set1 (fixedMix);
        else if constexpr (Kind == FrameKind::movingPair)
            mix = lastFrameV * (positionStart + positionStep * t) - V::set1 ((float) fixedFrame);
        KV_UNROLL_LANES
        for (int l = 0; l < 4; ++l)
            laneMix[l] = Kind == FrameKind::fixedPair ? mix : laneOfBlock (mix, l);

        const int groupCount = std::min (width, n - j);
        alignas (64) float left[width] {}, right[width] {};
        V sumL = V::zero(), sumR = V::zero();
        if (! shared.outCleared)
        {
            if (groupCount < width)
            {
                std::copy (outL + j, outL + j + groupCount, left);
                std::copy (outR + j, outR + j + groupCount, right);
            }
            sumL = groupCount == width ? V::loadu (outL + j) : V::load (left);
            sumR = groupCount == width ? V::loadu (outR + j) : V::load (right);
        }
        for (int k = 0; k < count; ++k)
        {
            FusedVoice<V>& v = fused[k];
            const I top = I::template shiftRight<8> (v.phases);
            const I wrapped = I::shiftRight (top, v.indexShift);
            const V f = V::fromInt (top & v.fractionMask) * v.fractionScale;
            wrapped.store (index);
            V rows[4];
            if (v.allInner || ! I::any (I::equal (wrapped, I::zero()) | I::greaterThan (wrapped, v.lastInner)))
            {
                KV_UNROLL_LANES
                for (int l = 0; l < 4; ++l)
                {
                    const V a = tapsRow<V> (v.tapsA, index, l);
                    if constexpr (oneFrame)
                        rows[l] = a;
                    else
                        rows[l] = a + (tapsRow<V> (v.tapsB, index, l) - a) * laneMix[l];
                }
            }
            else
            {
                edgeRows<! oneFrame> (rows, wrapped, v.lastInner, I::zero(), I::zero(), mix, v.frame, v.edges, v.size);
            }
            const V value = interpolateRows (rows, f);
            if (v.steadyGains)
            {
                sumL = sumL + value * v.leftStart;
                sumR = sumR + value * v.rightStart;
            }
            else
            {
                sumL = sumL + value * (v.leftStart + v.leftStep * t);
                sumR = sumR + value * (v.rightStart + v.rightStep * t);
            }
            v.phases = v.phases + v.groupStep;
        }

        if (groupCount == width)
        {
            sumL.storeu (outL + j);
            sumR.storeu (outR + j);
        }
        else
        {
            sumL.store (left);
            sumR.store (right);
            for (int l = 0; l < groupCount; ++l)
            {
                outL[j + l] = left[l];
                outR[j + l] = right[l];
            }
        }
    }
}

// Whether the voices can go through the fused loop: unwarped, reading the same frames.
inline bool fusable (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept
{
    bool can = shared.warpMode == 0 && count <= 7;
    for (int k = 1; k < count && can; ++k)
        can = voices[k].frames == voices[0].frames && voices[k].paddedFrame == voices[0].paddedFrame;
    return can && (FrameKind) voices[0].frames->kind != FrameKind::moving;
}

template <typename V>
KV_KERNEL_INLINE void fusedVoices (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept
{
    const FrameChoice& choice = *voices[0].frames;
    switch ((FrameKind) choice.kind)
    {
        case FrameKind::one:
            if (voices[0].paddedFrame)
                fusedLoop<FrameKind::onePadded, V> (shared, voices, count, choice.frame, choice.mix);
            else
                fusedLoop<FrameKind::one, V> (shared, voices, count, choice.frame, choice.mix);
            break;
        case FrameKind::fixedPair: fusedLoop<FrameKind::fixedPair, V> (shared, voices, count, choice.frame, choice.mix); break;
        case FrameKind::movingPair: fusedLoop<FrameKind::movingPair, V> (shared, voices, count, choice.frame, choice.mix); break;
        case FrameKind::onePadded:
        case FrameKind::moving: break;
    }
}

#if KV_SIMD_WIDE
// The fused loop sixteen samples at a time (chunks of a multiple of sixteen samples).
KV_SIMD_TARGET_AVX512 void fusedVoices16 (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept
{
    fusedVoices<simd::F16> (shared, voices, count);
}
#endif

// The voices of one oscillator's chunk at one width: unwarped voices reading the same frames
// together, sixteen samples at a time where `sixteen` allows, the others one after the other.
template <typename V>
KV_KERNEL_INLINE void renderVoices (const UnisonJob& shared, const UnisonVoice* voices, int count, bool sixteen) noexcept
{
    if (fusable (shared, voices, count))
    {
#if KV_SIMD_WIDE
        if (sixteen && shared.numSamples % 16 == 0)
        {
            fusedVoices16 (shared, voices, count);
            return;
        }
#else
        (void) sixteen;
#endif
        fusedVoices<V> (shared, voices, count);
        return;
    }

    alignas (64) float warped[warpedSize];
    UnisonJob job = shared;
    for (int k = 0; k < count; ++k)
    {
        job.take (voices[k]);
        renderUnison<V> (job, *voices[k].phase, warped);
    }
}

void renderOne4 (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
    alignas (64) float warped[warpedSize];
    renderUnison<F4> (job, phaseInOut, warped);
}

void renderVoices4 (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept
{
    renderVoices<F4> (shared, voices, count, false);
}

#if KV_SIMD_WIDE
KV_SIMD_TARGET_AVX2 void renderOne8 (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
    alignas (64) float warped[warpedSize];
    renderUnison<simd::F8> (job, phaseInOut, warped);
}

KV_SIMD_TARGET_AVX2 void renderVoices8 (const UnisonJob& shared, const UnisonVoice* voices, int count, bool sixteen) noexcept
{
    renderVoices<simd::F8> (shared, voices, count, sixteen);
}
#endif
} // namespace
#endif

void renderUnisonVector (const UnisonJob& job, std::uint32_t& phaseInOut) noexcept
{
#if KV_SIMD_WIDE
    if ((int) simd::active() >= (int) simd::Width::avx2)
    {
        renderOne8 (job, phaseInOut);
        return;
    }
#endif
#if KV_SIMD_SSE2
    renderOne4 (job, phaseInOut);
#else
    renderUnisonReference (job, phaseInOut);
#endif
}

void renderUnisonVoices (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept
{
#if KV_SIMD_WIDE
    const simd::Width width = simd::active();
    if ((int) width >= (int) simd::Width::avx2)
    {
        renderVoices8 (shared, voices, count, width == simd::Width::avx512);
        return;
    }
#endif
#if KV_SIMD_SSE2
    renderVoices4 (shared, voices, count);
#else
    UnisonJob job = shared;
    for (int k = 0; k < count; ++k)
    {
        job.take (voices[k]);
        renderUnisonReference (job, *voices[k].phase);
    }
#endif
}
} // namespace kv::detail
