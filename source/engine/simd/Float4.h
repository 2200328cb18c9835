#pragma once

// Four floats processed together: SSE2 on x86 (the baseline every x86-64 CPU has), plain loops
// elsewhere. F4 and its integer lanes I4 (SSE2 only) share their names with the eight- and
// sixteen-lane types (Float8.h, Float16.h), so that a kernel written once as a template over the
// value type compiles at every width.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KV_SIMD_SSE2 1
#else
 #define KV_SIMD_SSE2 0
#endif

namespace kv::simd
{
#if KV_SIMD_SSE2
// Two floats at any address (only 4-byte aligned) into lanes 0 and 1, lanes 2 and 3 zero; and
// lanes 0 and 1 to any address. Copied through a double, never by reading the floats as one: a
// double read from an address that is not 8-byte aligned is undefined behaviour, even where the
// processor's 8-byte load does not mind. Each compiles to one 8-byte load or store.
inline __m128 loadTwoFloats (const float* p) noexcept
{
    double pair;
    std::memcpy (&pair, p, sizeof (pair));
    return _mm_castpd_ps (_mm_set_sd (pair));
}

inline void storeTwoFloats (float* p, __m128 v) noexcept
{
    const double pair = _mm_cvtsd_f64 (_mm_castps_pd (v));
    std::memcpy (p, &pair, sizeof (pair));
}
#endif
#if KV_SIMD_SSE2
// Four 32-bit integers (phases in 0.32 fixed point, table indices; wrapping arithmetic). Comparisons
// are signed and give lanes of all ones or all zeros.
struct I4
{
    __m128i v;

    static constexpr int width = 4;

    static I4 set1 (int x) noexcept { return { _mm_set1_epi32 (x) }; }
    static I4 zero() noexcept { return { _mm_setzero_si128() }; }
    // start + lane x step in every lane (wrapping)
    static I4 ramp (std::uint32_t start, std::uint32_t step) noexcept
    {
        return { _mm_setr_epi32 ((int) start, (int) (start + step), (int) (start + 2u * step), (int) (start + 3u * step)) };
    }
    void store (std::uint32_t* p) const noexcept { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); } // 16-byte aligned
    void store (int* p) const noexcept { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); }

    friend I4 operator+ (I4 a, I4 b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
    friend I4 operator- (I4 a, I4 b) noexcept { return { _mm_sub_epi32 (a.v, b.v) }; }
    friend I4 operator& (I4 a, I4 b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
    friend I4 operator| (I4 a, I4 b) noexcept { return { _mm_or_si128 (a.v, b.v) }; }
    // ~a & b
    static I4 andNot (I4 a, I4 b) noexcept { return { _mm_andnot_si128 (a.v, b.v) }; }
    // The low 32 bits of each lane's product.
    static I4 multiply (I4 a, I4 b) noexcept
    {
        const __m128i even = _mm_mul_epu32 (a.v, b.v);
        const __m128i odd = _mm_mul_epu32 (_mm_srli_epi64 (a.v, 32), _mm_srli_epi64 (b.v, 32));
        return { _mm_unpacklo_epi32 (_mm_shuffle_epi32 (even, _MM_SHUFFLE (0, 0, 2, 0)),
                                     _mm_shuffle_epi32 (odd, _MM_SHUFFLE (0, 0, 2, 0))) };
    }
    template <int Bits>
    static I4 shiftRight (I4 a) noexcept { return { _mm_srli_epi32 (a.v, Bits) }; } // logical
    template <int Bits>
    static I4 shiftLeft (I4 a) noexcept { return { _mm_slli_epi32 (a.v, Bits) }; }
    // A shift count the same in every lane but known only at run time (shiftCount).
    static __m128i shiftCount (int bits) noexcept { return _mm_cvtsi32_si128 (bits); }
    static I4 shiftRight (I4 a, __m128i count) noexcept { return { _mm_srl_epi32 (a.v, count) }; }
    static I4 equal (I4 a, I4 b) noexcept { return { _mm_cmpeq_epi32 (a.v, b.v) }; }
    static I4 greaterThan (I4 a, I4 b) noexcept { return { _mm_cmpgt_epi32 (a.v, b.v) }; }
    // Whether any lane is not zero.
    static bool any (I4 a) noexcept { return _mm_movemask_epi8 (a.v) != 0; }
    // The lanes' sign bits, lane l in bit l.
    static int signBits (I4 a) noexcept { return _mm_movemask_ps (_mm_castsi128_ps (a.v)); }
    // Per lane: b + offsetsB where takeB is all ones, else a + offsetsA (offsets in floats).
    static void selectAddresses (I4 takeB, const float* a, I4 offsetsA, const float* b, I4 offsetsB, const float** out) noexcept
    {
        alignas (16) int take[4], inA[4], inB[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (take), takeB.v);
        _mm_store_si128 (reinterpret_cast<__m128i*> (inA), offsetsA.v);
        _mm_store_si128 (reinterpret_cast<__m128i*> (inB), offsetsB.v);
        for (int l = 0; l < 4; ++l)
            out[l] = take[l] != 0 ? b + inB[l] : a + inA[l];
    }
};
#endif

struct F4
{
    static constexpr int width = 4;

#if KV_SIMD_SSE2
    __m128 v;
    using Int = I4;

    static F4 set1 (float x) noexcept { return { _mm_set1_ps (x) }; }
    static F4 set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    static F4 zero() noexcept { return { _mm_setzero_ps() }; }
    static F4 load (const float* p) noexcept { return { _mm_load_ps (p) }; }   // 16-byte aligned
    static F4 loadu (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    // Lanes 0 and 1 from p, lanes 2 and 3 zero.
    static F4 loadPair (const float* p) noexcept { return { loadTwoFloats (p) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }
    void storeu (float* p) const noexcept { _mm_storeu_ps (p, v); }
    void storePair (float* p) const noexcept { storeTwoFloats (p, v); }
    // Lanes 2 and 3 to p, p + 1.
    void storeHighPair (float* p) const noexcept { _mm_storeh_pi (reinterpret_cast<__m64*> (p), v); }

    friend F4 operator+ (F4 a, F4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend F4 operator- (F4 a, F4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend F4 operator* (F4 a, F4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend F4 operator/ (F4 a, F4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    friend F4 operator& (F4 a, F4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    friend F4 operator| (F4 a, F4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
    friend F4 operator^ (F4 a, F4 b) noexcept { return { _mm_xor_ps (a.v, b.v) }; }
    static F4 allOnes() noexcept { const __m128 z = _mm_setzero_ps(); return { _mm_cmpeq_ps (z, z) }; }
    static F4 min (F4 a, F4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static F4 max (F4 a, F4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    static F4 lessThan (F4 a, F4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    static F4 greaterThan (F4 a, F4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    // mask ? a : b, per lane (mask lanes all ones or all zeros)
    static F4 select (F4 mask, F4 a, F4 b) noexcept { return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) }; }
    // Lanes 2, 3 of a into lanes 0, 1.
    static F4 highPair (F4 a) noexcept { return { _mm_movehl_ps (a.v, a.v) }; }
    // Lanes 0, 1 of a repeated into lanes 2, 3.
    static F4 duplicatePair (F4 a) noexcept { return { _mm_movelh_ps (a.v, a.v) }; }
    // Lanes 0, 1 of a and lanes 0, 1 of b.
    static F4 joinPairs (F4 a, F4 b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }
    // Lane I of a in lanes 0, 1 and lane I of b in lanes 2, 3.
    template <int I>
    static F4 pick (F4 a, F4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (I, I, I, I)) }; }
    // a0 b0 a1 b1 and a2 b2 a3 b3
    static F4 interleaveLow (F4 a, F4 b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }
    static F4 interleaveHigh (F4 a, F4 b) noexcept { return { _mm_unpackhi_ps (a.v, b.v) }; }
    // Lanes 0 and 2, then lanes 1 and 3, of the eight values of a and b.
    static F4 evenLanes (F4 a, F4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0)) }; }
    static F4 oddLanes (F4 a, F4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1)) }; }
    // Rows a..d become columns: afterwards a holds lane 0 of each, b lane 1, and so on.
    static void transpose (F4& a, F4& b, F4& c, F4& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }

    // What the kernels written for every width use (the wider types have the same).
    // 0, 1, 2, 3
    static F4 iota() noexcept { return { _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f) }; }
    static F4 greaterEqual (F4 a, F4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
    static F4 equal (F4 a, F4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
    // ~a & b
    static F4 andNot (F4 a, F4 b) noexcept { return { _mm_andnot_ps (a.v, b.v) }; }
    // Rounded toward zero.
    static I4 truncate (F4 a) noexcept { return { _mm_cvttps_epi32 (a.v) }; }
    static F4 fromInt (I4 a) noexcept { return { _mm_cvtepi32_ps (a.v) }; }
    static I4 bitsOf (F4 a) noexcept { return { _mm_castps_si128 (a.v) }; }
    static F4 fromBits (I4 a) noexcept { return { _mm_castsi128_ps (a.v) }; }
    // Rounded down, for values of magnitude below 2^31 (truncated, then one less where that rounded up).
    static F4 floor (F4 a) noexcept
    {
        const F4 whole = fromInt (truncate (a));
        return whole - (greaterThan (whole, a) & set1 (1.0f));
    }
    // The lanes' sign bits, lane l in bit l.
    static int signBits (F4 a) noexcept { return _mm_movemask_ps (a.v); }
    // The vector is made of blocks of four lanes: the four floats at each of p[0 .. width / 4).
    static F4 loadBlocks (const float* const* p) noexcept { return loadu (p[0]); }
    // Lane L of each block in all four of its lanes.
    template <int L>
    static F4 broadcastInBlock (F4 a) noexcept { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (L, L, L, L)) }; }
    // transpose in every block on its own.
    static void transposeBlocks (F4& a, F4& b, F4& c, F4& d) noexcept { transpose (a, b, c, d); }
    // In every block: lanes I0, I1 of a, then lanes J0, J1 of b.
    template <int I0, int I1, int J0, int J1>
    static F4 shuffleBlocks (F4 a, F4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (J1, J0, I1, I0)) }; }
    // Lane L's value.
    template <int L>
    float get() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (L, L, L, L))); }
#else
    float v[4];

    static F4 set1 (float x) noexcept { return { { x, x, x, x } }; }
    static F4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static F4 zero() noexcept { return set1 (0.0f); }
    static F4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static F4 loadu (const float* p) noexcept { return load (p); }
    static F4 loadPair (const float* p) noexcept { return { { p[0], p[1], 0.0f, 0.0f } }; }
    void store (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
    void storeu (float* p) const noexcept { store (p); }
    void storePair (float* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    void storeHighPair (float* p) const noexcept { p[0] = v[2]; p[1] = v[3]; }

    template <typename Op>
    static F4 map (F4 a, F4 b, Op op) noexcept { F4 r; for (int i = 0; i < 4; ++i) r.v[i] = op (a.v[i], b.v[i]); return r; }
    static float bits (float a, float b, bool orOp) noexcept
    {
        unsigned x, y;
        std::memcpy (&x, &a, 4);
        std::memcpy (&y, &b, 4);
        x = orOp ? (x | y) : (x & y);
        std::memcpy (&a, &x, 4);
        return a;
    }
    static float maskOf (bool b) noexcept { unsigned m = b ? 0xffffffffu : 0u; float f; std::memcpy (&f, &m, 4); return f; }

    friend F4 operator+ (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return x + y; }); }
    friend F4 operator- (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return x - y; }); }
    friend F4 operator* (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return x * y; }); }
    friend F4 operator/ (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return x / y; }); }
    friend F4 operator& (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return bits (x, y, false); }); }
    friend F4 operator| (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return bits (x, y, true); }); }
    friend F4 operator^ (F4 a, F4 b) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
        {
            unsigned x, y;
            std::memcpy (&x, &a.v[i], 4);
            std::memcpy (&y, &b.v[i], 4);
            x ^= y;
            std::memcpy (&r.v[i], &x, 4);
        }
        return r;
    }
    static F4 allOnes() noexcept { return set1 (maskOf (true)); }
    static F4 min (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return y < x ? y : x; }); }
    static F4 max (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return y > x ? y : x; }); }
    static F4 lessThan (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return maskOf (x < y); }); }
    static F4 greaterThan (F4 a, F4 b) noexcept { return map (a, b, [] (float x, float y) { return maskOf (x > y); }); }
    static F4 select (F4 mask, F4 a, F4 b) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
        {
            unsigned m;
            std::memcpy (&m, &mask.v[i], 4);
            r.v[i] = m != 0 ? a.v[i] : b.v[i];
        }
        return r;
    }
    static F4 highPair (F4 a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }
    static F4 duplicatePair (F4 a) noexcept { return { { a.v[0], a.v[1], a.v[0], a.v[1] } }; }
    static F4 joinPairs (F4 a, F4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
    template <int I>
    static F4 pick (F4 a, F4 b) noexcept { return { { a.v[I], a.v[I], b.v[I], b.v[I] } }; }
    static F4 interleaveLow (F4 a, F4 b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
    static F4 interleaveHigh (F4 a, F4 b) noexcept { return { { a.v[2], b.v[2], a.v[3], b.v[3] } }; }
    static F4 evenLanes (F4 a, F4 b) noexcept { return { { a.v[0], a.v[2], b.v[0], b.v[2] } }; }
    static F4 oddLanes (F4 a, F4 b) noexcept { return { { a.v[1], a.v[3], b.v[1], b.v[3] } }; }
    template <int I0, int I1, int J0, int J1>
    static F4 shuffleBlocks (F4 a, F4 b) noexcept { return { { a.v[I0], a.v[I1], b.v[J0], b.v[J1] } }; }
    static void transpose (F4& a, F4& b, F4& c, F4& d) noexcept
    {
        F4* rows[] = { &a, &b, &c, &d };
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                std::swap (rows[i]->v[j], rows[j]->v[i]);
    }
#endif

    static F4 clamp (F4 x, F4 lo, F4 hi) noexcept { return min (max (x, lo), hi); }
};

#if KV_SIMD_SSE2
// x rounded to a whole number in the current rounding mode (half to even by default), as
// std::nearbyint does, without the library call; x within the range of int.
inline int roundToInt (float x) noexcept { return _mm_cvtss_si32 (_mm_set_ss (x)); }
#endif

// The coefficients of tanh below (shared with wider versions elsewhere, which must evaluate it in
// the same order to give the same values).
namespace tanhRational
{
constexpr float limit = 7.90531110763549805f;
constexpr float p0 = 4.89352455891786e-03f, p1 = 6.37261928875436e-04f, p2 = 1.48572235717979e-05f;
constexpr float p3 = 5.12229709037114e-08f, p4 = -8.60467152213735e-11f, p5 = 2.00018790482477e-13f;
constexpr float p6 = -2.76076847742355e-16f;
constexpr float q0 = 4.89352518554385e-03f, q1 = 2.26843463243900e-03f, q2 = 1.18534705686654e-04f;
constexpr float q3 = 1.19825839466702e-06f;
} // namespace tanhRational

// tanh to within a few units in the last place of a float (a 13/6 rational approximation on
// [-7.9, 7.9]; beyond that tanh is 1 in float precision). For every width (V is F4, F8 or F16; the
// same operations in every lane, so the same values); always inlined, so that the wide forms are
// compiled inside their callers' target.
template <typename V>
__attribute__ ((always_inline)) inline V tanh (V x) noexcept
{
    using namespace tanhRational;
    x = V::clamp (x, V::set1 (-limit), V::set1 (limit));
    // Both polynomials in x^2 evaluated in Estrin's form, for a short dependency chain.
    const V y = x * x, y2 = y * y, y4 = y2 * y2;
    const V p01 = V::set1 (p0) + V::set1 (p1) * y;
    const V p23 = V::set1 (p2) + V::set1 (p3) * y;
    const V p45 = V::set1 (p4) + V::set1 (p5) * y;
    const V p = x * ((p01 + p23 * y2) + (p45 + V::set1 (p6) * y2) * y4);
    const V q01 = V::set1 (q0) + V::set1 (q1) * y;
    const V q23 = V::set1 (q2) + V::set1 (q3) * y;
    return p / (q01 + q23 * y2);
}

// x clamped to -3..3, then x (x^2 + 27) / (9 x^2 + 27). For every width, as tanh.
template <typename V>
__attribute__ ((always_inline)) inline V softClip (V x) noexcept
{
    x = V::clamp (x, V::set1 (-3.0f), V::set1 (3.0f));
    const V x2 = x * x;
    return x * (x2 + V::set1 (27.0f)) / (V::set1 (9.0f) * x2 + V::set1 (27.0f));
}

// Values between -1e-8 and 1e-8 (and NaN) become 0.
template <typename V>
__attribute__ ((always_inline)) inline V snapToZero (V x) noexcept
{
    const V mask = V::lessThan (x, V::set1 (-1.0e-8f)) | V::greaterThan (x, V::set1 (1.0e-8f));
    return x & mask;
}
} // namespace kv::simd
