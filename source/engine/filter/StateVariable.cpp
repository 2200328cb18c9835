// The clean state-variable filter (types 0..6; Notch and Peak in every character), one voice's
// state at a time or two voices' states side by side.

#include "engine/filter/FilterKernels.h"

namespace kv::filter
{
namespace
{
#if KV_FILTER_AVX
#define KV_AVX __attribute__ ((target ("avx"))) inline
#endif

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
// other in lanes 2, 3) from its cutoff coefficient g and damping k.
struct SvfFrame
{
    F4 c, p, r, o0, o1;

    template <SvfOutput Output>
    static SvfFrame from (F4 g, F4 k) noexcept
    {
        const F4 one = F4::set1 (1.0f);
        const F4 a1 = one / (one + g * (g + k));
        const F4 a2 = g * a1;
        const F4 a3 = g * a2;
        SvfFrame f;
        f.c = a1 + a1 - one;
        f.p = a2 + a2;
        f.r = a3 + a3;
        if constexpr (Output == SvfOutput::high)
        {
            f.o0 = a1;
            f.o1 = F4::zero() - (k * a1 + a2);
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
            f.o1 = F4::zero() - k * a1;
        }
        else
        {
            f.o0 = a3 - a1;
            f.o1 = a2 + a2 + k * a1;
        }
        return f;
    }

    // The lanes where mask is set leave their states as they are.
    void hold (F4 mask) noexcept
    {
        c = F4::select (mask, F4::set1 (1.0f), c);
        p = F4::select (mask, F4::zero(), p);
        r = F4::select (mask, F4::zero(), r);
    }
};

// One frame of a stage (or of two stages side by side); returns the output.
template <SvfOutput Output>
inline F4 svfStep (F4& s1, F4& s2, F4 x, const SvfFrame& f) noexcept
{
    const F4 e = x - s2;
    F4 out = f.o1 * s1;
    if constexpr (svfOutputAddsS2 (Output))
        out = out + s2;
    out = out + f.o0 * e;
    const F4 next2 = (s2 + f.p * s1) + f.r * e;
    s1 = f.c * s1 + f.p * e;
    s2 = next2;
    return out;
}

// The coefficients are computed inside the recursion: they do not depend on it, so they fill the
// time the recursion waits for its previous frame.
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

template <int Type>
void svfBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const F4 one = F4::set1 (1.0f), perFrame = F4::set1 (1.0f / (float) frames);
    const F4 g0 = F4::set1 (st.gPrevious), gD = F4::set1 (st.gTarget - st.gPrevious);
    const float kP = st.kPrevious, kD = st.kTarget - st.kPrevious;
    auto& s = st.svfState;

    if constexpr (Type == 1 || Type == 3)
    {
        // Two stages in one register: lanes 0, 1 run the first stage (left, right) on frame m while
        // lanes 2, 3 run the second stage on frame m - 1, fed with the first stage's output of
        // frame m - 1 from the step before; frames + 1 steps.
        const F4 k0 = F4::set (1.848f, 1.848f, kP, kP), kStep = F4::set (0.0f, 0.0f, kD, kD);
        F4 count = F4::set (1.0f, 1.0f, 0.0f, 0.0f); // per lane, the frame index + 1
        auto frameCoefficients = [&]
        {
            const F4 t = count * perFrame;
            count = count + one;
            return SvfFrame::from<output> (g0 + gD * t, k0 + kStep * t);
        };

        F4 s1, s2;
        loadStagePairs (s, s1, s2);
        const F4 secondLanes = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        // Step 0: the first stage alone.
        SvfFrame f = frameCoefficients();
        f.hold (secondLanes);
        F4 previous = svfStep<output> (s1, s2, F4::loadPair (x), f);
        for (int m = 1; m < frames; ++m)
        {
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m), previous), frameCoefficients());
            previous.storeHighPair (y + 2 * (m - 1));
        }
        // The second stage's last frame.
        f = frameCoefficients();
        f.hold (secondLanes ^ F4::allOnes());
        previous = svfStep<output> (s1, s2, F4::joinPairs (F4::zero(), previous), f);
        previous.storeHighPair (y + 2 * (frames - 1));

        storeStagePairs (s1, s2, s);
    }
    else
    {
        const F4 k0 = F4::set1 (kP), kStep = F4::set1 (kD);
        F4 count = one;
        F4 s1 = loadStates (s[0][0][0], s[1][0][0]), s2 = loadStates (s[0][0][1], s[1][0][1]);
        for (int m = 0; m < frames; ++m)
        {
            const F4 t = count * perFrame;
            count = count + one;
            const auto f = SvfFrame::from<output> (g0 + gD * t, k0 + kStep * t);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m), f).storePair (y + 2 * m);
        }
        storeStates (s1, s[0][0][0], s[1][0][0]);
        storeStates (s2, s[0][0][1], s[1][0][1]);
    }
}

#if KV_FILTER_AVX
// svfBlock with the coefficients of two frames computed at once in eight lanes (frame m in lanes
// 0..3, frame m + 1 in lanes 4..7), the same operations as SvfFrame::from, so the same samples.
template <SvfOutput Output>
__attribute__ ((target ("avx"))) inline void svfFrames8 (__m256 g, __m256 k, SvfFrame& first, SvfFrame& second) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
    const __m256 a1 = _mm256_div_ps (one, _mm256_add_ps (one, _mm256_mul_ps (g, _mm256_add_ps (g, k))));
    const __m256 a2 = _mm256_mul_ps (g, a1);
    const __m256 a3 = _mm256_mul_ps (g, a2);
    const __m256 c = _mm256_sub_ps (_mm256_add_ps (a1, a1), one);
    const __m256 p = _mm256_add_ps (a2, a2);
    const __m256 r = _mm256_add_ps (a3, a3);
    __m256 o0, o1;
    if constexpr (Output == SvfOutput::high)
    {
        o0 = a1;
        o1 = _mm256_sub_ps (zero, _mm256_add_ps (_mm256_mul_ps (k, a1), a2));
    }
    else if constexpr (Output == SvfOutput::low)
    {
        o0 = a3;
        o1 = a2;
    }
    else if constexpr (Output == SvfOutput::band)
    {
        o0 = _mm256_mul_ps (k, a2);
        o1 = _mm256_mul_ps (k, a1);
    }
    else if constexpr (Output == SvfOutput::notch)
    {
        o0 = _mm256_sub_ps (one, _mm256_mul_ps (k, a2));
        o1 = _mm256_sub_ps (zero, _mm256_mul_ps (k, a1));
    }
    else
    {
        o0 = _mm256_sub_ps (a3, a1);
        o1 = _mm256_add_ps (_mm256_add_ps (a2, a2), _mm256_mul_ps (k, a1));
    }
    first.c.v = _mm256_castps256_ps128 (c);
    first.p.v = _mm256_castps256_ps128 (p);
    first.r.v = _mm256_castps256_ps128 (r);
    first.o0.v = _mm256_castps256_ps128 (o0);
    first.o1.v = _mm256_castps256_ps128 (o1);
    second.c.v = _mm256_extractf128_ps (c, 1);
    second.p.v = _mm256_extractf128_ps (p, 1);
    second.r.v = _mm256_extractf128_ps (r, 1);
    second.o0.v = _mm256_extractf128_ps (o0, 1);
    second.o1.v = _mm256_extractf128_ps (o1, 1);
}

template <int Type>
__attribute__ ((target ("avx"))) void svfBlockAvx (FilterState& st, const float* x, float* y, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const __m256 perFrame = _mm256_set1_ps (1.0f / (float) frames), two = _mm256_set1_ps (2.0f);
    const __m256 g0 = _mm256_set1_ps (st.gPrevious), gD = _mm256_set1_ps (st.gTarget - st.gPrevious);
    const float kP = st.kPrevious, kD = st.kTarget - st.kPrevious;
    auto& s = st.svfState;
    auto coefficients = [&] (__m256& count, const __m256& k0, const __m256& kStep, SvfFrame& first, SvfFrame& second)
        __attribute__ ((target ("avx")))
    {
        const __m256 t = _mm256_mul_ps (count, perFrame);
        count = _mm256_add_ps (count, two);
        svfFrames8<output> (_mm256_add_ps (g0, _mm256_mul_ps (gD, t)), _mm256_add_ps (k0, _mm256_mul_ps (kStep, t)), first, second);
    };

    if constexpr (Type == 1 || Type == 3)
    {
        // As svfBlock: steps 0..frames, lanes 0, 1 the first stage on frame m, lanes 2, 3 the
        // second stage on frame m - 1.
        if (frames < 2)
        {
            svfBlock<Type> (st, x, y, frames);
            return;
        }
        const __m256 k0 = _mm256_setr_ps (1.848f, 1.848f, kP, kP, 1.848f, 1.848f, kP, kP);
        const __m256 kStep = _mm256_setr_ps (0.0f, 0.0f, kD, kD, 0.0f, 0.0f, kD, kD);
        __m256 count = _mm256_setr_ps (1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 2.0f, 1.0f, 1.0f);
        F4 s1, s2;
        loadStagePairs (s, s1, s2);
        const F4 secondLanes = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        const F4 firstLanes = secondLanes ^ F4::allOnes();
        SvfFrame f0, f1;
        F4 previous = F4::zero();

        coefficients (count, k0, kStep, f0, f1);
        f0.hold (secondLanes);
        previous = svfStep<output> (s1, s2, F4::loadPair (x), f0);
        previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2), previous), f1);
        previous.storeHighPair (y);
        int m = 2;
        for (; m + 1 < frames; m += 2)
        {
            coefficients (count, k0, kStep, f0, f1);
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m), previous), f0);
            previous.storeHighPair (y + 2 * (m - 1));
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m + 2), previous), f1);
            previous.storeHighPair (y + 2 * m);
        }
        // What is left: frame m (if m < frames), then the second stage's last frame.
        coefficients (count, k0, kStep, f0, f1);
        if (m < frames)
        {
            previous = svfStep<output> (s1, s2, F4::joinPairs (F4::loadPair (x + 2 * m), previous), f0);
            previous.storeHighPair (y + 2 * (m - 1));
            f0 = f1;
        }
        f0.hold (firstLanes);
        previous = svfStep<output> (s1, s2, F4::joinPairs (F4::zero(), previous), f0);
        previous.storeHighPair (y + 2 * (frames - 1));

        storeStagePairs (s1, s2, s);
    }
    else
    {
        const __m256 k0 = _mm256_set1_ps (kP), kStep = _mm256_set1_ps (kD);
        __m256 count = _mm256_setr_ps (1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f);
        F4 s1 = loadStates (s[0][0][0], s[1][0][0]), s2 = loadStates (s[0][0][1], s[1][0][1]);
        SvfFrame f0, f1;
        int m = 0;
        for (; m + 1 < frames; m += 2)
        {
            coefficients (count, k0, kStep, f0, f1);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m), f0).storePair (y + 2 * m);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m + 2), f1).storePair (y + 2 * m + 2);
        }
        if (m < frames)
        {
            coefficients (count, k0, kStep, f0, f1);
            svfStep<output> (s1, s2, F4::loadPair (x + 2 * m), f0).storePair (y + 2 * m);
        }
        storeStates (s1, s[0][0][0], s[1][0][0]);
        storeStates (s2, s[0][0][1], s[1][0][1]);
    }
}
#endif

// The clean state-variable filter with the widest lanes the CPU has.
template <int Type>
void cleanBlockOf (FilterState& st, const float* x, float* y, int frames) noexcept
{
#if KV_FILTER_AVX
    if (useAvx())
    {
        svfBlockAvx<Type> (st, x, y, frames);
        return;
    }
#endif
    svfBlock<Type> (st, x, y, frames);
}

// The damping of each lane of a step, as svfBlock sets it: the 24 dB types' first stage (lanes 0,
// 1) runs at the fixed damping of a Butterworth pair's first section.
template <int Type>
inline void svfDamping (const FilterState& s, F4& k0, F4& kStep) noexcept
{
    const float kP = s.kPrevious, kD = s.kTarget - s.kPrevious;
    if constexpr (Type == 1 || Type == 3)
    {
        k0 = F4::set (1.848f, 1.848f, kP, kP);
        kStep = F4::set (0.0f, 0.0f, kD, kD);
    }
    else
    {
        k0 = F4::set1 (kP);
        kStep = F4::set1 (kD);
    }
}

// The step count of a step's first lanes (frame index + 1; the 24 dB types' second stage a frame behind).
template <int Type>
inline F4 svfFirstCount() noexcept
{
    return Type == 1 || Type == 3 ? F4::set (1.0f, 1.0f, 0.0f, 0.0f) : F4::set1 (1.0f);
}

//==============================================================================
// Two voices' clean state-variable filters of the same type in one pass: for each, the recursion
// of svfBlock with the same coefficients, the two interleaved step by step so that the wait of
// each one for its previous frame is filled with the other's work.
template <int Type>
void svfPair (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const F4 one = F4::set1 (1.0f), perFrame = F4::set1 (1.0f / (float) frames);
    const F4 g0a = F4::set1 (a.gPrevious), gDa = F4::set1 (a.gTarget - a.gPrevious);
    const F4 g0b = F4::set1 (b.gPrevious), gDb = F4::set1 (b.gTarget - b.gPrevious);
    F4 k0a, kStepa, k0b, kStepb;
    svfDamping<Type> (a, k0a, kStepa);
    svfDamping<Type> (b, k0b, kStepb);
    F4 count = svfFirstCount<Type>();
    SvfFrame fa, fb;
    const auto next = [&]
    {
        const F4 t = count * perFrame;
        count = count + one;
        fa = SvfFrame::from<output> (g0a + gDa * t, k0a + kStepa * t);
        fb = SvfFrame::from<output> (g0b + gDb * t, k0b + kStepb * t);
    };

    if constexpr (Type == 1 || Type == 3)
    {
        // As svfBlock: steps 0..frames, lanes 0, 1 the first stage on frame m, lanes 2, 3 the
        // second stage on frame m - 1.
        F4 s1a, s2a, s1b, s2b;
        loadStagePairs (a.svfState, s1a, s2a);
        loadStagePairs (b.svfState, s1b, s2b);
        const F4 secondLanes = F4::lessThan (F4::set (0.0f, 0.0f, 1.0f, 1.0f), F4::set1 (0.5f)) ^ F4::allOnes();
        const F4 firstLanes = secondLanes ^ F4::allOnes();
        next();
        fa.hold (secondLanes);
        fb.hold (secondLanes);
        F4 pa = svfStep<output> (s1a, s2a, F4::loadPair (xa), fa);
        F4 pb = svfStep<output> (s1b, s2b, F4::loadPair (xb), fb);
        for (int m = 1; m < frames; ++m)
        {
            next();
            pa = svfStep<output> (s1a, s2a, F4::joinPairs (F4::loadPair (xa + 2 * m), pa), fa);
            pb = svfStep<output> (s1b, s2b, F4::joinPairs (F4::loadPair (xb + 2 * m), pb), fb);
            pa.storeHighPair (ya + 2 * (m - 1));
            pb.storeHighPair (yb + 2 * (m - 1));
        }
        next();
        fa.hold (firstLanes);
        fb.hold (firstLanes);
        pa = svfStep<output> (s1a, s2a, F4::joinPairs (F4::zero(), pa), fa);
        pb = svfStep<output> (s1b, s2b, F4::joinPairs (F4::zero(), pb), fb);
        pa.storeHighPair (ya + 2 * (frames - 1));
        pb.storeHighPair (yb + 2 * (frames - 1));
        storeStagePairs (s1a, s2a, a.svfState);
        storeStagePairs (s1b, s2b, b.svfState);
    }
    else
    {
        auto& sa = a.svfState;
        auto& sb = b.svfState;
        F4 s1a = loadStates (sa[0][0][0], sa[1][0][0]), s2a = loadStates (sa[0][0][1], sa[1][0][1]);
        F4 s1b = loadStates (sb[0][0][0], sb[1][0][0]), s2b = loadStates (sb[0][0][1], sb[1][0][1]);
        for (int m = 0; m < frames; ++m)
        {
            next();
            svfStep<output> (s1a, s2a, F4::loadPair (xa + 2 * m), fa).storePair (ya + 2 * m);
            svfStep<output> (s1b, s2b, F4::loadPair (xb + 2 * m), fb).storePair (yb + 2 * m);
        }
        storeStates (s1a, sa[0][0][0], sa[1][0][0]);
        storeStates (s2a, sa[0][0][1], sa[1][0][1]);
        storeStates (s1b, sb[0][0][0], sb[1][0][0]);
        storeStates (s2b, sb[0][0][1], sb[1][0][1]);
    }
}

#if KV_FILTER_AVX
// Two four-lane values as the low and high halves of eight lanes.
KV_AVX __m256 join (F4 low, F4 high) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (low.v), high.v, 1); }
// x in lanes 0..3, y in lanes 4..7.
KV_AVX __m256 halves (float x, float y) noexcept { return _mm256_setr_ps (x, x, x, x, y, y, y, y); }

// A step's coefficients of both voices, the first voice in lanes 0..3: the values of SvfFrame in
// eight lanes.
struct SvfFrame8
{
    __m256 c, p, r, o0, o1;

    template <SvfOutput Output>
    KV_AVX static SvfFrame8 from (__m256 g, __m256 k) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
        const __m256 a1 = _mm256_div_ps (one, _mm256_add_ps (one, _mm256_mul_ps (g, _mm256_add_ps (g, k))));
        const __m256 a2 = _mm256_mul_ps (g, a1);
        const __m256 a3 = _mm256_mul_ps (g, a2);
        SvfFrame8 f;
        f.c = _mm256_sub_ps (_mm256_add_ps (a1, a1), one);
        f.p = _mm256_add_ps (a2, a2);
        f.r = _mm256_add_ps (a3, a3);
        if constexpr (Output == SvfOutput::high)
        {
            f.o0 = a1;
            f.o1 = _mm256_sub_ps (zero, _mm256_add_ps (_mm256_mul_ps (k, a1), a2));
        }
        else if constexpr (Output == SvfOutput::low)
        {
            f.o0 = a3;
            f.o1 = a2;
        }
        else if constexpr (Output == SvfOutput::band)
        {
            f.o0 = _mm256_mul_ps (k, a2);
            f.o1 = _mm256_mul_ps (k, a1);
        }
        else if constexpr (Output == SvfOutput::notch)
        {
            f.o0 = _mm256_sub_ps (one, _mm256_mul_ps (k, a2));
            f.o1 = _mm256_sub_ps (zero, _mm256_mul_ps (k, a1));
        }
        else
        {
            f.o0 = _mm256_sub_ps (a3, a1);
            f.o1 = _mm256_add_ps (_mm256_add_ps (a2, a2), _mm256_mul_ps (k, a1));
        }
        return f;
    }

    KV_AVX void hold (__m256 mask) noexcept
    {
        c = _mm256_blendv_ps (c, _mm256_set1_ps (1.0f), mask);
        p = _mm256_blendv_ps (p, _mm256_setzero_ps(), mask);
        r = _mm256_blendv_ps (r, _mm256_setzero_ps(), mask);
    }

    // Lanes (0, 0, 1, 1) of each half (High: lanes (2, 2, 3, 3)) of every coefficient.
    template <bool High>
    KV_AVX SvfFrame8 doubled() const noexcept
    {
        if constexpr (High)
            return { _mm256_unpackhi_ps (c, c), _mm256_unpackhi_ps (p, p), _mm256_unpackhi_ps (r, r),
                     _mm256_unpackhi_ps (o0, o0), _mm256_unpackhi_ps (o1, o1) };
        else
            return { _mm256_unpacklo_ps (c, c), _mm256_unpacklo_ps (p, p), _mm256_unpacklo_ps (r, r),
                     _mm256_unpacklo_ps (o0, o0), _mm256_unpacklo_ps (o1, o1) };
    }
};

// svfStep on both voices' lanes at once: the same operations in the same order.
template <SvfOutput Output>
KV_AVX __m256 svfStep8 (__m256& s1, __m256& s2, __m256 x, const SvfFrame8& f) noexcept
{
    const __m256 e = _mm256_sub_ps (x, s2);
    __m256 out = _mm256_mul_ps (f.o1, s1);
    if constexpr (svfOutputAddsS2 (Output))
        out = _mm256_add_ps (out, s2);
    out = _mm256_add_ps (out, _mm256_mul_ps (f.o0, e));
    const __m256 next2 = _mm256_add_ps (_mm256_add_ps (s2, _mm256_mul_ps (f.p, s1)), _mm256_mul_ps (f.r, e));
    s1 = _mm256_add_ps (_mm256_mul_ps (f.c, s1), _mm256_mul_ps (f.p, e));
    s2 = next2;
    return out;
}

// A step's input in the 24 dB lanes: in each half the first (or second) of two input frames in
// lanes 0, 1, and the first stage's previous output (lanes 0, 1 of previous) in lanes 2, 3.
KV_AVX __m256 firstOfTwo (__m256 in, __m256 previous) noexcept { return _mm256_shuffle_ps (in, previous, _MM_SHUFFLE (1, 0, 1, 0)); }
KV_AVX __m256 secondOfTwo (__m256 in, __m256 previous) noexcept { return _mm256_shuffle_ps (in, previous, _MM_SHUFFLE (1, 0, 3, 2)); }

// Lane I of each half of every coefficient, in all four lanes of the half.
template <int I>
KV_AVX SvfFrame8 laneOf (const SvfFrame8& f) noexcept
{
    constexpr int pick = _MM_SHUFFLE (I, I, I, I);
    return { _mm256_permute_ps (f.c, pick), _mm256_permute_ps (f.p, pick), _mm256_permute_ps (f.r, pick),
             _mm256_permute_ps (f.o0, pick), _mm256_permute_ps (f.o1, pick) };
}

// svfPair with the two voices in the two halves of eight-lane registers: one recursion for both.
// In both layouts the lanes of a voice's left and right channels share their coefficients, so one
// evaluation of eight lanes gives the coefficients of several steps, each lane holding exactly the
// values (count, damping) its steps' lanes would have; they are then spread to the steps' lanes.
// Inputs are read and outputs written two frames at a time.
template <int Type>
__attribute__ ((target ("avx"))) void svfPairAvx (FilterState& a, const float* xa, float* ya,
                                                  FilterState& b, const float* xb, float* yb, int frames) noexcept
{
    constexpr SvfOutput output = svfOutputOf (Type);
    const __m256 perFrame = _mm256_set1_ps (1.0f / (float) frames);
    const __m256 g0 = halves (a.gPrevious, b.gPrevious);
    const __m256 gD = halves (a.gTarget - a.gPrevious, b.gTarget - b.gPrevious);
    const float kDa = a.kTarget - a.kPrevious, kDb = b.kTarget - b.kPrevious;
    // Two frames of each voice (frames m, m + 1 in lanes 0..3 and 4..7).
    const auto twoInputs = [&] (int m) __attribute__ ((target ("avx"), always_inline))
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (xa + 2 * m)), _mm_loadu_ps (xb + 2 * m), 1);
    };
    // One frame of each voice in lanes 0, 1 of each half (lanes 2, 3 zero).
    const auto oneInput = [&] (int m) __attribute__ ((target ("avx"), always_inline))
    {
        return join (F4::loadPair (xa + 2 * m), F4::loadPair (xb + 2 * m));
    };

    if constexpr (Type == 1 || Type == 3)
    {
        // As svfBlock: steps 0..frames, in each half lanes 0, 1 the first stage on frame m and
        // lanes 2, 3 the second stage on frame m - 1. Coefficients of two steps s, s + 1 at once:
        // in each half, lanes (first stage on step s, second stage on step s, first stage on step
        // s + 1, second stage on step s + 1), each lane doubled for the steps' lanes.
        if (frames < 2)
        {
            svfPair<Type> (a, xa, ya, b, xb, yb, frames);
            return;
        }
        const __m256 k0 = _mm256_setr_ps (1.848f, a.kPrevious, 1.848f, a.kPrevious, 1.848f, b.kPrevious, 1.848f, b.kPrevious);
        const __m256 kStep = _mm256_setr_ps (0.0f, kDa, 0.0f, kDa, 0.0f, kDb, 0.0f, kDb);
        const __m256 two = _mm256_set1_ps (2.0f);
        __m256 stepCount = _mm256_setr_ps (1.0f, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 2.0f, 1.0f);
        SvfFrame8 f0, f1;
        // The coefficients of the next two steps.
        const auto nextTwo = [&]() __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 t = _mm256_mul_ps (stepCount, perFrame);
            stepCount = _mm256_add_ps (stepCount, two);
            const auto both = SvfFrame8::from<output> (_mm256_add_ps (g0, _mm256_mul_ps (gD, t)),
                                                       _mm256_add_ps (k0, _mm256_mul_ps (kStep, t)));
            f0 = both.template doubled<false>();
            f1 = both.template doubled<true>();
        };
        // The second stage's outputs of two steps: frames m, m + 1.
        const auto storeTwo = [&] (__m256 first, __m256 second, int m) __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 v = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (3, 2, 3, 2));
            _mm_storeu_ps (ya + 2 * m, _mm256_castps256_ps128 (v));
            _mm_storeu_ps (yb + 2 * m, _mm256_extractf128_ps (v, 1));
        };

        F4 s1a, s2a, s1b, s2b;
        loadStagePairs (a.svfState, s1a, s2a);
        loadStagePairs (b.svfState, s1b, s2b);
        __m256 s1 = join (s1a, s1b), s2 = join (s2a, s2b);
        const __m256 secondLanes = _mm256_castsi256_ps (_mm256_setr_epi32 (0, 0, -1, -1, 0, 0, -1, -1));
        const __m256 firstLanes = _mm256_castsi256_ps (_mm256_setr_epi32 (-1, -1, 0, 0, -1, -1, 0, 0));
        const __m256 zero = _mm256_setzero_ps();

        // Steps 0 and 1; step 0 runs the first stage alone.
        nextTwo();
        __m256 in = twoInputs (0);
        f0.hold (secondLanes);
        __m256 previous = svfStep8<output> (s1, s2, firstOfTwo (in, zero), f0);
        previous = svfStep8<output> (s1, s2, secondOfTwo (in, previous), f1);
        __m256 pending = previous; // frame m - 2, written with the next one
        int m = 2;
        for (; m + 1 < frames; m += 2)
        {
            nextTwo();
            in = twoInputs (m);
            previous = svfStep8<output> (s1, s2, firstOfTwo (in, previous), f0);
            storeTwo (pending, previous, m - 2);
            previous = svfStep8<output> (s1, s2, secondOfTwo (in, previous), f1);
            pending = previous;
        }
        // What is left: frame m (if m < frames), then the second stage's last frame.
        nextTwo();
        if (m < frames)
        {
            previous = svfStep8<output> (s1, s2, firstOfTwo (oneInput (m), previous), f0);
            storeTwo (pending, previous, m - 2);
            f1.hold (firstLanes);
            previous = svfStep8<output> (s1, s2, firstOfTwo (zero, previous), f1);
            F4 { _mm256_castps256_ps128 (previous) }.storeHighPair (ya + 2 * m);
            F4 { _mm256_extractf128_ps (previous, 1) }.storeHighPair (yb + 2 * m);
        }
        else
        {
            f0.hold (firstLanes);
            previous = svfStep8<output> (s1, s2, firstOfTwo (zero, previous), f0);
            storeTwo (pending, previous, m - 2);
        }
        storeStagePairs (F4 { _mm256_castps256_ps128 (s1) }, F4 { _mm256_castps256_ps128 (s2) }, a.svfState);
        storeStagePairs (F4 { _mm256_extractf128_ps (s1, 1) }, F4 { _mm256_extractf128_ps (s2, 1) }, b.svfState);
    }
    else
    {
        // One stage, lanes 0, 1 of each half (left, right); lanes 2, 3 run along on whatever the
        // two-frame reads put there and are never written out. The coefficients of four steps at
        // once: in each half lane i for step s + i.
        const __m256 k0 = halves (a.kPrevious, b.kPrevious), kStep = halves (kDa, kDb);
        const __m256 four = _mm256_set1_ps (4.0f);
        __m256 stepCount = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f);
        SvfFrame8 f;
        // The coefficients of the next four steps.
        const auto nextFour = [&]() __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 t = _mm256_mul_ps (stepCount, perFrame);
            stepCount = _mm256_add_ps (stepCount, four);
            f = SvfFrame8::from<output> (_mm256_add_ps (g0, _mm256_mul_ps (gD, t)), _mm256_add_ps (k0, _mm256_mul_ps (kStep, t)));
        };
        // The outputs of frames m, m + 1.
        const auto storeTwo = [&] (__m256 first, __m256 second, int m) __attribute__ ((target ("avx"), always_inline))
        {
            const __m256 v = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (1, 0, 1, 0));
            _mm_storeu_ps (ya + 2 * m, _mm256_castps256_ps128 (v));
            _mm_storeu_ps (yb + 2 * m, _mm256_extractf128_ps (v, 1));
        };
        const auto storeOne = [&] (__m256 out, int m) __attribute__ ((target ("avx"), always_inline))
        {
            F4 { _mm256_castps256_ps128 (out) }.storePair (ya + 2 * m);
            F4 { _mm256_extractf128_ps (out, 1) }.storePair (yb + 2 * m);
        };

        auto& sa = a.svfState;
        auto& sb = b.svfState;
        __m256 s1 = join (loadStates (sa[0][0][0], sa[1][0][0]), loadStates (sb[0][0][0], sb[1][0][0]));
        __m256 s2 = join (loadStates (sa[0][0][1], sa[1][0][1]), loadStates (sb[0][0][1], sb[1][0][1]));
        int m = 0;
        for (; m + 4 <= frames; m += 4)
        {
            nextFour();
            __m256 in = twoInputs (m);
            const __m256 out0 = svfStep8<output> (s1, s2, in, laneOf<0> (f));
            const __m256 out1 = svfStep8<output> (s1, s2, _mm256_permute_ps (in, _MM_SHUFFLE (3, 2, 3, 2)), laneOf<1> (f));
            storeTwo (out0, out1, m);
            in = twoInputs (m + 2);
            const __m256 out2 = svfStep8<output> (s1, s2, in, laneOf<2> (f));
            const __m256 out3 = svfStep8<output> (s1, s2, _mm256_permute_ps (in, _MM_SHUFFLE (3, 2, 3, 2)), laneOf<3> (f));
            storeTwo (out2, out3, m + 2);
        }
        if (m < frames)
        {
            nextFour();
            storeOne (svfStep8<output> (s1, s2, oneInput (m), laneOf<0> (f)), m);
            if (m + 1 < frames)
                storeOne (svfStep8<output> (s1, s2, oneInput (m + 1), laneOf<1> (f)), m + 1);
            if (m + 2 < frames)
                storeOne (svfStep8<output> (s1, s2, oneInput (m + 2), laneOf<2> (f)), m + 2);
        }
        storeStates (F4 { _mm256_castps256_ps128 (s1) }, sa[0][0][0], sa[1][0][0]);
        storeStates (F4 { _mm256_castps256_ps128 (s2) }, sa[0][0][1], sa[1][0][1]);
        storeStates (F4 { _mm256_extractf128_ps (s1, 1) }, sb[0][0][0], sb[1][0][0]);
        storeStates (F4 { _mm256_extractf128_ps (s2, 1) }, sb[0][0][1], sb[1][0][1]);
    }
}
#endif

template <int Type>
void cleanPairOf (FilterState& a, const float* xa, float* ya, FilterState& b, const float* xb, float* yb, int frames) noexcept
{
#if KV_FILTER_AVX
    if (useAvx())
    {
        svfPairAvx<Type> (a, xa, ya, b, xb, yb, frames);
        return;
    }
#endif
    svfPair<Type> (a, xa, ya, b, xb, yb, frames);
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
