#pragma once

// Four floats side by side for the effects: SSE2 on x86 (every x86-64 CPU has it), plain loops
// elsewhere. Each lane computes exactly what the scalar code would, operation for operation, so a
// vectorised effect gives the same samples as a sample-by-sample one.

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KV_FX_SSE2 1
#else
 #define KV_FX_SSE2 0
#endif

namespace kv::fxsimd
{
struct V4
{
#if KV_FX_SSE2
    __m128 v;

    static V4 set1 (float x) noexcept { return { _mm_set1_ps (x) }; }
    static V4 set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    static V4 zero() noexcept { return { _mm_setzero_ps() }; }
    static V4 load (const float* p) noexcept { return { _mm_load_ps (p) }; } // 16-byte aligned
    static V4 loadu (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }
    void storeu (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend V4 operator+ (V4 a, V4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend V4 operator- (V4 a, V4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend V4 operator* (V4 a, V4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    static V4 min (V4 a, V4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static V4 max (V4 a, V4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
#else
    float v[4];

    static V4 set1 (float x) noexcept { return { { x, x, x, x } }; }
    static V4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static V4 zero() noexcept { return set1 (0.0f); }
    static V4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static V4 loadu (const float* p) noexcept { return load (p); }
    void store (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
    void storeu (float* p) const noexcept { store (p); }

    template <typename Op>
    static V4 map (V4 a, V4 b, Op op) noexcept
    {
        V4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }
    friend V4 operator+ (V4 a, V4 b) noexcept { return map (a, b, [] (float x, float y) { return x + y; }); }
    friend V4 operator- (V4 a, V4 b) noexcept { return map (a, b, [] (float x, float y) { return x - y; }); }
    friend V4 operator* (V4 a, V4 b) noexcept { return map (a, b, [] (float x, float y) { return x * y; }); }
    // Same operand order as minps / maxps: the second operand wins ties and NaN.
    static V4 min (V4 a, V4 b) noexcept { return map (a, b, [] (float x, float y) { return x < y ? x : y; }); }
    static V4 max (V4 a, V4 b) noexcept { return map (a, b, [] (float x, float y) { return x > y ? x : y; }); }
#endif
};
} // namespace kv::fxsimd
