#pragma once

// Reading the wavetable four taps at a time for a group of samples, and the cubic interpolation
// between them, written once for every SIMD width (engine/simd). A vector is made of blocks of
// four lanes: row l of a group holds the four taps of lanes l, l + 4, l + 8 and l + 12 in its
// blocks, and transposing each block gives one vector per tap. Internal to the oscillator kernels.

#include "engine/oscillator/Approximations.h"
#include "engine/oscillator/OscillatorKernel.h"

#include <cstdint>

namespace kv::detail
{
// The ways the vector loops read the frames (see chooseFrames).
enum class FrameKind { one, onePadded, fixedPair, movingPair, moving };

constexpr bool readsOneFrame (FrameKind kind) noexcept { return kind == FrameKind::one || kind == FrameKind::onePadded; }

// Where the four taps y[i - 1] .. y[i + 2] of index i are, as one contiguous read: in the frame, or
// in the frame's edge taps where they would wrap (i = 0, size - 2, size - 1).
inline const float* tapsAt (const float* frame, const float* edges, int i, int size) noexcept
{
    const bool inner = (unsigned) (i - 1) <= (unsigned) (size - 4);
    const int slot = i == 0 ? 0 : i - (size - 3);
    return inner ? frame + i - 1 : edges + 4 * slot;
}

// Row l of a group from each lane's taps address.
template <typename V>
KV_KERNEL_INLINE V tapsRow (const float* const* laneTaps, int l) noexcept
{
    const float* blocks[V::width / 4];
    KV_UNROLL_LANES
    for (int b = 0; b < V::width / 4; ++b)
        blocks[b] = laneTaps[l + 4 * b];
    return V::loadBlocks (blocks);
}

// Row l of a group whose lanes read at base + index[lane].
template <typename V, typename Index>
KV_KERNEL_INLINE V tapsRow (const float* base, const Index* index, int l) noexcept
{
    const float* blocks[V::width / 4];
    KV_UNROLL_LANES
    for (int b = 0; b < V::width / 4; ++b)
        blocks[b] = base + index[l + 4 * b];
    return V::loadBlocks (blocks);
}

// Lane L of each block of v in all of its lanes, for L = 0..3.
template <typename V>
KV_KERNEL_INLINE V laneOfBlock (V v, int l) noexcept
{
    switch (l)
    {
        case 0: return V::template broadcastInBlock<0> (v);
        case 1: return V::template broadcastInBlock<1> (v);
        case 2: return V::template broadcastInBlock<2> (v);
        default: return V::template broadcastInBlock<3> (v);
    }
}

template <typename V>
KV_KERNEL_INLINE V cubic (V y0, V y1, V y2, V y3, V f) noexcept
{
    const V c1 = (y1 - y2) * V::set1 (1.5f) + (y3 - y0) * V::set1 (0.5f);
    const V c2 = (y0 - V::set1 (2.5f) * y1 + V::set1 (2.0f) * y2) - V::set1 (0.5f) * y3;
    const V c3 = (y2 - y0) * V::set1 (0.5f);
    return ((c1 * f + c2) * f + c3) * f + y1;
}

// The samples of a group from its four rows of taps and the fractions f.
template <typename V>
KV_KERNEL_INLINE V interpolateRows (V rows[4], V f) noexcept
{
    V::transposeBlocks (rows[0], rows[1], rows[2], rows[3]);
    return cubic (rows[0], rows[1], rows[2], rows[3], f);
}

// Adds value x gL and value x gR into the first count (1..width) samples of outL and outR.
template <typename V>
KV_KERNEL_INLINE void accumulate (float* outL, float* outR, V value, V gL, V gR, int count) noexcept
{
    if (count == V::width)
    {
        (V::loadu (outL) + value * gL).storeu (outL);
        (V::loadu (outR) + value * gR).storeu (outR);
        return;
    }
    alignas (64) float left[V::width], right[V::width];
    (value * gL).store (left);
    (value * gR).store (right);
    for (int l = 0; l < count; ++l)
    {
        outL[l] += left[l];
        outR[l] += right[l];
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
} // namespace kv::detail
