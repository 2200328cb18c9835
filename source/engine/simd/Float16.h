/*
 * Wraps 512-bit registers in value types with the operations that templates such as tanh in
 * Float4.h call. AVX-512 comparisons yield one bit per lane in a mask register, so fromMask widens
 * those bits to full lanes and maskOf narrows them again for select, any and selectAddresses. F16
 * does its bitwise work on integer registers, mostly through bitsOf and fromBits. The shuffles,
 * interleaves and transposes act inside each block of four lanes and never cross into another
 * block.
 */
#pragma once

// Sixteen floats (F16) and sixteen 32-bit integers (I16) processed together with AVX-512 (the
// foundation instructions only: KV_SIMD_TARGET_AVX512 names every feature these functions use, and
// Dispatch.cpp asks the processor for exactly those). As for Float8.h: callable only from code
// compiled for that target. Comparisons give lanes of all ones or all zeros, as at the narrower
// widths, so that one kernel serves every width.

#include "engine/simd/Float8.h"

#if KV_SIMD_WIDE
#define KV_SIMD_TARGET_AVX512 __attribute__ ((target ("avx512f")))
// The target is set per function, so including this header does not raise the instruction set of
// the code around it.
#define KV_SIMD_F16 __attribute__ ((target ("avx512f"))) inline

namespace kv::simd
{
struct I16
{
    __m512i v;

    static constexpr int width = 16;

    KV_SIMD_F16 static I16 set1 (int x) noexcept { return { _mm512_set1_epi32 (x) }; }
    KV_SIMD_F16 static I16 zero() noexcept { return { _mm512_setzero_si512() }; }
    // Lane l holds start + l * step modulo 2^32: start 100 and step 3 give 100, 103 and so on up
    // to 145. Overflow wraps and does not saturate.
    KV_SIMD_F16 static I16 ramp (std::uint32_t start, std::uint32_t step) noexcept
    {
        return { _mm512_add_epi32 (_mm512_set1_epi32 ((int) start),
                                   _mm512_mullo_epi32 (_mm512_set1_epi32 ((int) step),
                                                       _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15))) };
    }
    KV_SIMD_F16 void store (std::uint32_t* p) const noexcept { _mm512_store_si512 (p, v); } // 64-byte aligned
    // The same 64-byte alignment is required here; a misaligned address faults.
    KV_SIMD_F16 void store (int* p) const noexcept { _mm512_store_si512 (p, v); }

    KV_SIMD_F16 friend I16 operator+ (I16 a, I16 b) noexcept { return { _mm512_add_epi32 (a.v, b.v) }; }
    KV_SIMD_F16 friend I16 operator- (I16 a, I16 b) noexcept { return { _mm512_sub_epi32 (a.v, b.v) }; }
    KV_SIMD_F16 friend I16 operator& (I16 a, I16 b) noexcept { return { _mm512_and_si512 (a.v, b.v) }; }
    KV_SIMD_F16 friend I16 operator| (I16 a, I16 b) noexcept { return { _mm512_or_si512 (a.v, b.v) }; }
    // The first operand is the inverted one: ~a & b.
    KV_SIMD_F16 static I16 andNot (I16 a, I16 b) noexcept { return { _mm512_andnot_si512 (a.v, b.v) }; }
    KV_SIMD_F16 static I16 multiply (I16 a, I16 b) noexcept { return { _mm512_mullo_epi32 (a.v, b.v) }; }
    // Logical shift: zeros enter at the top, so -1 shifted right by 28 gives 15, not -1.
    template <int Bits>
    KV_SIMD_F16 static I16 shiftRight (I16 a) noexcept { return { _mm512_srli_epi32 (a.v, Bits) }; }
    template <int Bits>
    KV_SIMD_F16 static I16 shiftLeft (I16 a) noexcept { return { _mm512_slli_epi32 (a.v, Bits) }; }
    KV_SIMD_F16 static __m128i shiftCount (int bits) noexcept { return _mm_cvtsi32_si128 (bits); }
    // One count serves all lanes; a count of 32 or more clears them.
    KV_SIMD_F16 static I16 shiftRight (I16 a, __m128i count) noexcept { return { _mm512_srl_epi32 (a.v, count) }; }
    KV_SIMD_F16 static I16 fromMask (__mmask16 m) noexcept { return { _mm512_maskz_set1_epi32 (m, -1) }; }
    // Any set bit counts, so a lane holding 1 tests true just like a lane of all ones.
    KV_SIMD_F16 static __mmask16 maskOf (I16 a) noexcept { return _mm512_test_epi32_mask (a.v, a.v); }
    KV_SIMD_F16 static I16 equal (I16 a, I16 b) noexcept { return fromMask (_mm512_cmpeq_epi32_mask (a.v, b.v)); }
    KV_SIMD_F16 static I16 greaterThan (I16 a, I16 b) noexcept { return fromMask (_mm512_cmpgt_epi32_mask (a.v, b.v)); }
    KV_SIMD_F16 static bool any (I16 a) noexcept { return maskOf (a) != 0; }
    // A signed comparison with zero picks out the top bits using foundation instructions alone;
    // the direct move from vector to mask needs AVX-512DQ.
    KV_SIMD_F16 static int signBits (I16 a) noexcept { return (int) _mm512_cmplt_epi32_mask (a.v, _mm512_setzero_si512()); }
    // As I4::selectAddresses, eight lanes at a time in 64-bit lanes.
    KV_SIMD_F16 static void selectAddresses (I16 takeB, const float* a, I16 offsetsA, const float* b, I16 offsetsB,
                                             const float** out) noexcept
    {
        const __mmask16 take = maskOf (takeB);
        const __m512i baseA = _mm512_set1_epi64 ((long long) (std::uintptr_t) a);
        const __m512i baseB = _mm512_set1_epi64 ((long long) (std::uintptr_t) b);
        for (int half = 0; half < 2; ++half)
        {
            const __m256i inA = half == 0 ? _mm512_castsi512_si256 (offsetsA.v) : _mm512_extracti64x4_epi64 (offsetsA.v, 1);
            const __m256i inB = half == 0 ? _mm512_castsi512_si256 (offsetsB.v) : _mm512_extracti64x4_epi64 (offsetsB.v, 1);
            // Offsets are signed and count floats: they are sign-extended to 64 bits, then shifted
            // by 2 to give bytes, so -2 becomes -8. In the second half take >> 8 brings the bits
            // of lanes 8 to 15 down into the eight the blend uses.
            const __m512i addresses = _mm512_mask_blend_epi64 ((__mmask8) (take >> (8 * half)),
                                                               _mm512_add_epi64 (baseA, _mm512_slli_epi64 (_mm512_cvtepi32_epi64 (inA), 2)),
                                                               _mm512_add_epi64 (baseB, _mm512_slli_epi64 (_mm512_cvtepi32_epi64 (inB), 2)));
            // Stored unaligned, so out needs no 64-byte alignment.
            _mm512_storeu_si512 (out + 8 * half, addresses);
        }
    }
};

struct F16
{
    __m512 v;

    static constexpr int width = 16;
    using Int = I16;

    KV_SIMD_F16 static F16 set1 (float x) noexcept { return { _mm512_set1_ps (x) }; }
    KV_SIMD_F16 static F16 zero() noexcept { return { _mm512_setzero_ps() }; }
    KV_SIMD_F16 static F16 load (const float* p) noexcept { return { _mm512_load_ps (p) }; }   // 64-byte aligned
    KV_SIMD_F16 static F16 loadu (const float* p) noexcept { return { _mm512_loadu_ps (p) }; }
    KV_SIMD_F16 void store (float* p) const noexcept { _mm512_store_ps (p, v); }
    KV_SIMD_F16 void storeu (float* p) const noexcept { _mm512_storeu_ps (p, v); }
    KV_SIMD_F16 static F16 iota() noexcept
    {
        return { _mm512_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f) };
    }
    // Eight-lane halves.
    KV_SIMD_F16 static F16 join (F8 low, F8 high) noexcept
    {
        // Goes through doubles because inserting eight floats directly takes AVX-512DQ, while
        // inserting four doubles is a foundation instruction. The casts change only the type, and
        // the upper half is undefined until high is inserted.
        return { _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (low.v)), _mm256_castps_pd (high.v), 1)) };
    }
    KV_SIMD_F16 F8 low() const noexcept { return { _mm512_castps512_ps256 (v) }; }
    KV_SIMD_F16 F8 high() const noexcept { return { _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1)) }; }

    KV_SIMD_F16 friend F16 operator+ (F16 a, F16 b) noexcept { return { _mm512_add_ps (a.v, b.v) }; }
    KV_SIMD_F16 friend F16 operator- (F16 a, F16 b) noexcept { return { _mm512_sub_ps (a.v, b.v) }; }
    KV_SIMD_F16 friend F16 operator* (F16 a, F16 b) noexcept { return { _mm512_mul_ps (a.v, b.v) }; }
    KV_SIMD_F16 friend F16 operator/ (F16 a, F16 b) noexcept { return { _mm512_div_ps (a.v, b.v) }; }
    // The bitwise operations through the integer forms (the float forms need more than the foundation).
    KV_SIMD_F16 friend F16 operator& (F16 a, F16 b) noexcept { return fromBits (bitsOf (a) & bitsOf (b)); }
    KV_SIMD_F16 friend F16 operator| (F16 a, F16 b) noexcept { return fromBits (bitsOf (a) | bitsOf (b)); }
    KV_SIMD_F16 friend F16 operator^ (F16 a, F16 b) noexcept { return { _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (a.v), _mm512_castps_si512 (b.v))) }; }
    KV_SIMD_F16 static F16 andNot (F16 a, F16 b) noexcept { return fromBits (I16::andNot (bitsOf (a), bitsOf (b))); }
    KV_SIMD_F16 static F16 allOnes() noexcept { return fromBits (I16::set1 (-1)); }
    KV_SIMD_F16 static F16 min (F16 a, F16 b) noexcept { return { _mm512_min_ps (a.v, b.v) }; }
    KV_SIMD_F16 static F16 max (F16 a, F16 b) noexcept { return { _mm512_max_ps (a.v, b.v) }; }
    // Operand order decides what NaN becomes: max returns its second operand when either is NaN,
    // so NaN in x turns into lo. tanh and softClip therefore give a finite result for it.
    KV_SIMD_F16 static F16 clamp (F16 x, F16 lo, F16 hi) noexcept { return min (max (x, lo), hi); }
    KV_SIMD_F16 static F16 fromMask (__mmask16 m) noexcept { return fromBits (I16::fromMask (m)); }
    // Ordered comparisons are false when either side is NaN; snapToZero relies on this to turn NaN
    // into 0.
    KV_SIMD_F16 static F16 lessThan (F16 a, F16 b) noexcept { return fromMask (_mm512_cmp_ps_mask (a.v, b.v, _CMP_LT_OS)); }
    KV_SIMD_F16 static F16 greaterThan (F16 a, F16 b) noexcept { return fromMask (_mm512_cmp_ps_mask (a.v, b.v, _CMP_GT_OS)); }
    KV_SIMD_F16 static F16 greaterEqual (F16 a, F16 b) noexcept { return fromMask (_mm512_cmp_ps_mask (a.v, b.v, _CMP_GE_OS)); }
    KV_SIMD_F16 static F16 equal (F16 a, F16 b) noexcept { return fromMask (_mm512_cmp_ps_mask (a.v, b.v, _CMP_EQ_OQ)); }
    // The blend takes its second source where the mask bit is set, hence b before a. Any set bit
    // selects the whole lane from a, even the lone sign bit of -0.0.
    KV_SIMD_F16 static F16 select (F16 mask, F16 a, F16 b) noexcept { return { _mm512_mask_blend_ps (I16::maskOf (bitsOf (mask)), b.v, a.v) }; }
    // NaN and values outside the range of int give 0x80000000, the lowest int.
    KV_SIMD_F16 static I16 truncate (F16 a) noexcept { return { _mm512_cvttps_epi32 (a.v) }; }
    KV_SIMD_F16 static F16 fromInt (I16 a) noexcept { return { _mm512_cvtepi32_ps (a.v) }; }
    // Reinterprets the bits without converting: 1.0f becomes 0x3f800000, whereas truncate gives 1.
    KV_SIMD_F16 static I16 bitsOf (F16 a) noexcept { return { _mm512_castps_si512 (a.v) }; }
    KV_SIMD_F16 static F16 fromBits (I16 a) noexcept { return { _mm512_castsi512_ps (a.v) }; }
    // Rounds without passing through int, so the 2^31 limit stated for F4::floor does not apply.
    KV_SIMD_F16 static F16 floor (F16 a) noexcept { return { _mm512_floor_ps (a.v) }; }
    // Looks at the raw bits, so -0.0 counts as negative.
    KV_SIMD_F16 static int signBits (F16 a) noexcept { return I16::signBits (bitsOf (a)); }
    // Needs four pointers, each to four readable floats at any float address; p[2] fills lanes 8
    // to 11. Lanes 4 to 15 are undefined after the cast and get their values from the three
    // inserts.
    KV_SIMD_F16 static F16 loadBlocks (const float* const* p) noexcept
    {
        __m512 r = _mm512_castps128_ps512 (_mm_loadu_ps (p[0]));
        r = _mm512_insertf32x4 (r, _mm_loadu_ps (p[1]), 1);
        r = _mm512_insertf32x4 (r, _mm_loadu_ps (p[2]), 2);
        return { _mm512_insertf32x4 (r, _mm_loadu_ps (p[3]), 3) };
    }
    template <int L>
    KV_SIMD_F16 static F16 broadcastInBlock (F16 a) noexcept { return { _mm512_permute_ps (a.v, _MM_SHUFFLE (L, L, L, L)) }; }
    // _MM_SHUFFLE lists the highest lane first, hence the reversed arguments. With <0, 2, 1, 3>
    // the first block becomes a0 a2 b1 b3.
    template <int I0, int I1, int J0, int J1>
    KV_SIMD_F16 static F16 shuffleBlocks (F16 a, F16 b) noexcept { return { _mm512_shuffle_ps (a.v, b.v, _MM_SHUFFLE (J1, J0, I1, I0)) }; }
    // Pairs lanes block by block, not across the whole vector: the result begins a0 b0 a1 b1, then
    // a4 b4 a5 b5.
    KV_SIMD_F16 static F16 interleaveLow (F16 a, F16 b) noexcept { return { _mm512_unpacklo_ps (a.v, b.v) }; }
    KV_SIMD_F16 static F16 interleaveHigh (F16 a, F16 b) noexcept { return { _mm512_unpackhi_ps (a.v, b.v) }; }
    KV_SIMD_F16 static void transposeBlocks (F16& a, F16& b, F16& c, F16& d) noexcept
    {
        // In the first block t0 is a0 b0 a1 b1 and t1 is a2 b2 a3 b3; t2 and t3 hold the same for
        // c and d. All four are taken before the arguments are overwritten.
        const __m512 t0 = _mm512_unpacklo_ps (a.v, b.v), t1 = _mm512_unpackhi_ps (a.v, b.v);
        const __m512 t2 = _mm512_unpacklo_ps (c.v, d.v), t3 = _mm512_unpackhi_ps (c.v, d.v);
        // The low pairs of t0 and t2 give a0 b0 c0 d0, their high pairs a1 b1 c1 d1; t1 and t3
        // yield lanes 2 and 3 in the same way.
        a.v = _mm512_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        b.v = _mm512_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        c.v = _mm512_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        d.v = _mm512_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    }
};
} // namespace kv::simd
#endif
