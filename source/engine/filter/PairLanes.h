#pragma once

// Two voices side by side in the blocks of one value: voice a in lanes 0..3, voice b in lanes 4..7.
// The pair kernels (the oversamplers, the clean filters and the bus DC blockers of two voices) are
// written once over such a value: simd::F8 from the AVX2 level on, and at the SSE2 level F4Pair,
// two four-lane registers under the names of F8's block operations. Per lane both do the same
// operations, so the two voices' samples are the same at every width.

#include "engine/simd/Float8.h"

namespace kv::filter
{
using simd::F4;

struct F4Pair
{
    F4 a, b;

    static constexpr int width = 8;

    static F4Pair set1 (float x) noexcept { return { F4::set1 (x), F4::set1 (x) }; }
    static F4Pair zero() noexcept { return { F4::zero(), F4::zero() }; }
    static F4Pair join (F4 low, F4 high) noexcept { return { low, high }; }
    F4 low() const noexcept { return a; }
    F4 high() const noexcept { return b; }
    // The four floats at p[0] in the low block, at p[1] in the high one.
    static F4Pair loadBlocks (const float* const* p) noexcept { return { F4::loadu (p[0]), F4::loadu (p[1]) }; }

    friend F4Pair operator+ (F4Pair x, F4Pair y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend F4Pair operator- (F4Pair x, F4Pair y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend F4Pair operator* (F4Pair x, F4Pair y) noexcept { return { x.a * y.a, x.b * y.b }; }
    friend F4Pair operator/ (F4Pair x, F4Pair y) noexcept { return { x.a / y.a, x.b / y.b }; }
    static F4Pair select (F4Pair mask, F4Pair x, F4Pair y) noexcept
    {
        return { F4::select (mask.a, x.a, y.a), F4::select (mask.b, x.b, y.b) };
    }
    template <int I0, int I1, int J0, int J1>
    static F4Pair shuffleBlocks (F4Pair x, F4Pair y) noexcept
    {
        return { F4::shuffleBlocks<I0, I1, J0, J1> (x.a, y.a), F4::shuffleBlocks<I0, I1, J0, J1> (x.b, y.b) };
    }
    static F4Pair interleaveLow (F4Pair x, F4Pair y) noexcept { return { F4::interleaveLow (x.a, y.a), F4::interleaveLow (x.b, y.b) }; }
    static F4Pair interleaveHigh (F4Pair x, F4Pair y) noexcept { return { F4::interleaveHigh (x.a, y.a), F4::interleaveHigh (x.b, y.b) }; }
    template <int L>
    static F4Pair broadcastInBlock (F4Pair x) noexcept { return { F4::broadcastInBlock<L> (x.a), F4::broadcastInBlock<L> (x.b) }; }
    static void transposeBlocks (F4Pair& p, F4Pair& q, F4Pair& r, F4Pair& s) noexcept
    {
        F4::transpose (p.a, q.a, r.a, s.a);
        F4::transpose (p.b, q.b, r.b, s.b);
    }
};
} // namespace kv::filter
