#pragma once

// Eight floats (F8) and eight 32-bit integers (I8) processed together with AVX2, under the names of
// the four-lane types (Float4.h). The build targets the baseline instruction set: every function
// here is compiled for AVX2 and may be called only from code compiled for AVX2 or more (a function
// with KV_SIMD_TARGET_AVX2 or the sixteen-lane target, or a template that is always inlined into
// one). The operations pass their registers by value under that target's calling convention, so
// they are safe to call without inlining in unoptimised builds too.

#include "engine/simd/Float4.h"

#if KV_SIMD_SSE2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 // GCC 12 warns of its own AVX-512 headers' deliberately undefined values where they are inlined.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #include <immintrin.h>
 #pragma GCC diagnostic pop
 #define KV_SIMD_WIDE 1
#else
 #define KV_SIMD_WIDE 0
#endif

#if KV_SIMD_WIDE
// A kernel's entry point compiled for AVX2 (the eight-lane level).
#define KV_SIMD_TARGET_AVX2 __attribute__ ((target ("avx2")))
#define KV_SIMD_F8 __attribute__ ((target ("avx2"))) inline

namespace kv::simd
{
struct I8
{
    __m256i v;

    static constexpr int width = 8;

    KV_SIMD_F8 static I8 set1 (int x) noexcept { return { _mm256_set1_epi32 (x) }; }
    KV_SIMD_F8 static I8 zero() noexcept { return { _mm256_setzero_si256() }; }
    // start + lane x step in every lane (wrapping)
    KV_SIMD_F8 static I8 ramp (std::uint32_t start, std::uint32_t step) noexcept
    {
        return { _mm256_add_epi32 (_mm256_set1_epi32 ((int) start),
                                   _mm256_mullo_epi32 (_mm256_set1_epi32 ((int) step), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7))) };
    }
    KV_SIMD_F8 void store (std::uint32_t* p) const noexcept { _mm256_store_si256 (reinterpret_cast<__m256i*> (p), v); } // 32-byte aligned
    KV_SIMD_F8 void store (int* p) const noexcept { _mm256_store_si256 (reinterpret_cast<__m256i*> (p), v); }

    KV_SIMD_F8 friend I8 operator+ (I8 a, I8 b) noexcept { return { _mm256_add_epi32 (a.v, b.v) }; }
    KV_SIMD_F8 friend I8 operator- (I8 a, I8 b) noexcept { return { _mm256_sub_epi32 (a.v, b.v) }; }
    KV_SIMD_F8 friend I8 operator& (I8 a, I8 b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
    KV_SIMD_F8 friend I8 operator| (I8 a, I8 b) noexcept { return { _mm256_or_si256 (a.v, b.v) }; }
    KV_SIMD_F8 static I8 andNot (I8 a, I8 b) noexcept { return { _mm256_andnot_si256 (a.v, b.v) }; }
    KV_SIMD_F8 static I8 multiply (I8 a, I8 b) noexcept { return { _mm256_mullo_epi32 (a.v, b.v) }; }
    template <int Bits>
    KV_SIMD_F8 static I8 shiftRight (I8 a) noexcept { return { _mm256_srli_epi32 (a.v, Bits) }; }
    template <int Bits>
    KV_SIMD_F8 static I8 shiftLeft (I8 a) noexcept { return { _mm256_slli_epi32 (a.v, Bits) }; }
    KV_SIMD_F8 static __m128i shiftCount (int bits) noexcept { return _mm_cvtsi32_si128 (bits); }
    KV_SIMD_F8 static I8 shiftRight (I8 a, __m128i count) noexcept { return { _mm256_srl_epi32 (a.v, count) }; }
    KV_SIMD_F8 static I8 equal (I8 a, I8 b) noexcept { return { _mm256_cmpeq_epi32 (a.v, b.v) }; }
    KV_SIMD_F8 static I8 greaterThan (I8 a, I8 b) noexcept { return { _mm256_cmpgt_epi32 (a.v, b.v) }; }
    KV_SIMD_F8 static bool any (I8 a) noexcept { return _mm256_movemask_epi8 (a.v) != 0; }
    KV_SIMD_F8 static int signBits (I8 a) noexcept { return _mm256_movemask_ps (_mm256_castsi256_ps (a.v)); }
    // As I4::selectAddresses, the addresses worked out four lanes at a time in 64-bit lanes.
    KV_SIMD_F8 static void selectAddresses (I8 takeB, const float* a, I8 offsetsA, const float* b, I8 offsetsB,
                                            const float** out) noexcept
    {
        const __m256i baseA = _mm256_set1_epi64x ((long long) (std::uintptr_t) a);
        const __m256i baseB = _mm256_set1_epi64x ((long long) (std::uintptr_t) b);
        for (int half = 0; half < 2; ++half)
        {
            const __m128i take = half == 0 ? _mm256_castsi256_si128 (takeB.v) : _mm256_extracti128_si256 (takeB.v, 1);
            const __m128i inA = half == 0 ? _mm256_castsi256_si128 (offsetsA.v) : _mm256_extracti128_si256 (offsetsA.v, 1);
            const __m128i inB = half == 0 ? _mm256_castsi256_si128 (offsetsB.v) : _mm256_extracti128_si256 (offsetsB.v, 1);
            const __m256i addresses = _mm256_blendv_epi8 (_mm256_add_epi64 (baseA, _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (inA), 2)),
                                                          _mm256_add_epi64 (baseB, _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (inB), 2)),
                                                          _mm256_cvtepi32_epi64 (take));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + 4 * half), addresses);
        }
    }
};

struct F8
{
    __m256 v;

    static constexpr int width = 8;
    using Int = I8;

    KV_SIMD_F8 static F8 set1 (float x) noexcept { return { _mm256_set1_ps (x) }; }
    KV_SIMD_F8 static F8 set (float a, float b, float c, float d, float e, float f, float g, float h) noexcept
    {
        return { _mm256_setr_ps (a, b, c, d, e, f, g, h) };
    }
    KV_SIMD_F8 static F8 zero() noexcept { return { _mm256_setzero_ps() }; }
    KV_SIMD_F8 static F8 load (const float* p) noexcept { return { _mm256_load_ps (p) }; }   // 32-byte aligned
    KV_SIMD_F8 static F8 loadu (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    KV_SIMD_F8 void store (float* p) const noexcept { _mm256_store_ps (p, v); }
    KV_SIMD_F8 void storeu (float* p) const noexcept { _mm256_storeu_ps (p, v); }
    // 0, 1, .. 7
    KV_SIMD_F8 static F8 iota() noexcept { return { _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f) }; }
    // Four-lane halves.
    KV_SIMD_F8 static F8 join (F4 low, F4 high) noexcept { return { _mm256_insertf128_ps (_mm256_castps128_ps256 (low.v), high.v, 1) }; }
    KV_SIMD_F8 F4 low() const noexcept { return { _mm256_castps256_ps128 (v) }; }
    KV_SIMD_F8 F4 high() const noexcept { return { _mm256_extractf128_ps (v, 1) }; }

    KV_SIMD_F8 friend F8 operator+ (F8 a, F8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
    KV_SIMD_F8 friend F8 operator- (F8 a, F8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
    KV_SIMD_F8 friend F8 operator* (F8 a, F8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
    KV_SIMD_F8 friend F8 operator/ (F8 a, F8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
    KV_SIMD_F8 friend F8 operator& (F8 a, F8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
    KV_SIMD_F8 friend F8 operator| (F8 a, F8 b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
    KV_SIMD_F8 friend F8 operator^ (F8 a, F8 b) noexcept { return { _mm256_xor_ps (a.v, b.v) }; }
    KV_SIMD_F8 static F8 andNot (F8 a, F8 b) noexcept { return { _mm256_andnot_ps (a.v, b.v) }; }
    KV_SIMD_F8 static F8 allOnes() noexcept { return fromBits (I8::set1 (-1)); }
    KV_SIMD_F8 static F8 min (F8 a, F8 b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }
    KV_SIMD_F8 static F8 max (F8 a, F8 b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }
    KV_SIMD_F8 static F8 clamp (F8 x, F8 lo, F8 hi) noexcept { return min (max (x, lo), hi); }
    KV_SIMD_F8 static F8 lessThan (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OS) }; }
    KV_SIMD_F8 static F8 greaterThan (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OS) }; }
    KV_SIMD_F8 static F8 greaterEqual (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OS) }; }
    KV_SIMD_F8 static F8 equal (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }
    // mask ? a : b, per lane (mask lanes all ones or all zeros)
    KV_SIMD_F8 static F8 select (F8 mask, F8 a, F8 b) noexcept { return { _mm256_blendv_ps (b.v, a.v, mask.v) }; }
    KV_SIMD_F8 static I8 truncate (F8 a) noexcept { return { _mm256_cvttps_epi32 (a.v) }; }
    KV_SIMD_F8 static F8 fromInt (I8 a) noexcept { return { _mm256_cvtepi32_ps (a.v) }; }
    KV_SIMD_F8 static I8 bitsOf (F8 a) noexcept { return { _mm256_castps_si256 (a.v) }; }
    KV_SIMD_F8 static F8 fromBits (I8 a) noexcept { return { _mm256_castsi256_ps (a.v) }; }
    // Rounded down (the values of F4::floor).
    KV_SIMD_F8 static F8 floor (F8 a) noexcept { return { _mm256_floor_ps (a.v) }; }
    KV_SIMD_F8 static int signBits (F8 a) noexcept { return _mm256_movemask_ps (a.v); }
    // Blocks of four lanes, as F4::loadBlocks.
    KV_SIMD_F8 static F8 loadBlocks (const float* const* p) noexcept
    {
        return { _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p[0])), _mm_loadu_ps (p[1]), 1) };
    }
    template <int L>
    KV_SIMD_F8 static F8 broadcastInBlock (F8 a) noexcept { return { _mm256_shuffle_ps (a.v, a.v, _MM_SHUFFLE (L, L, L, L)) }; }
    template <int I0, int I1, int J0, int J1>
    KV_SIMD_F8 static F8 shuffleBlocks (F8 a, F8 b) noexcept { return { _mm256_shuffle_ps (a.v, b.v, _MM_SHUFFLE (J1, J0, I1, I0)) }; }
    // In every block: a0 b0 a1 b1, and a2 b2 a3 b3.
    KV_SIMD_F8 static F8 interleaveLow (F8 a, F8 b) noexcept { return { _mm256_unpacklo_ps (a.v, b.v) }; }
    KV_SIMD_F8 static F8 interleaveHigh (F8 a, F8 b) noexcept { return { _mm256_unpackhi_ps (a.v, b.v) }; }
    // Rows a..d become columns in each block of four lanes on its own.
    KV_SIMD_F8 static void transposeBlocks (F8& a, F8& b, F8& c, F8& d) noexcept
    {
        const __m256 t0 = _mm256_unpacklo_ps (a.v, b.v), t1 = _mm256_unpackhi_ps (a.v, b.v);
        const __m256 t2 = _mm256_unpacklo_ps (c.v, d.v), t3 = _mm256_unpackhi_ps (c.v, d.v);
        a.v = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        b.v = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        c.v = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        d.v = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    }
};
} // namespace kv::simd
#endif
