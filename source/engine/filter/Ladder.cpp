// The Ladder and Acid characters: four one-poles in a feedback loop with a soft clip, rearranged so
// that the loop from one frame to the next is short.

#include "engine/filter/FilterKernels.h"

namespace kv::filter
{
namespace
{
// The ladder, rearranged so that the feedback loop from one frame to the next is short. Everything
// between the soft clip of one frame and the feedback sum of the next is linear: in the clipped
// value w and in the four stage states before the frame. So the next frame's clip input is
//     z' = PW w + SC' x' + V1 s1 + V2 s2 + V3 s3 + V4 s4 (+ VH h for Acid)
// with coefficients that depend on the cutoff and resonance alone (computed for all frames first).
// Only the soft clip and one multiply-add remain between consecutive frames; the one-poles still run
// every frame as written, for the outputs and the states.
// The ladder's per-frame coefficients (see ladderBlock) from the ramps in c.Gv and c.Kv, four or
// eight frames at a time (V is F4 or, from the AVX2 level on, F8: the same operations either way).
// The ramps are filled this far beyond the chunk: up to two widths of eight beyond the frames
// rounded up to eight.
constexpr int ladderTail = 7 + 2 * 8;

struct LadderCoefficients
{
    static constexpr int size = maxFrames + ladderTail + 1;
    alignas (16) float Gv[size], Kv[size], GF[size], C1[size], C2[size], C3[size], E[size];
    alignas (16) float SC[size], KS[size], GN[size], PW[size], V1[size], V2[size], V3[size], V4[size];
    alignas (16) float KU[size], K1[size], K2[size], K3[size], K4[size], KH[size];
};

// Always inlined: the eight-lane instantiation must be compiled inside its AVX2 caller. Called as a
// function of its own from there, it would pass its __m256 values to the AVX operators of F8 under
// the baseline calling convention (in memory, where those expect registers), as unoptimised builds
// do.
template <int Type, bool Acid, typename V>
__attribute__ ((always_inline)) inline void ladderCoefficients (LadderCoefficients& c, float a, int frames) noexcept
{
    // Every loop reads only what the one before it wrote. With the frames rounded up to the width,
    // R: the last loop reads the next-frame terms V1..V4 up to index R and KS up to R + 1; the
    // second loop writes those through R and reads its own next-frame terms up to R + width; the
    // first loop writes those from the ramps, which the caller filled through R + 2 width.
    constexpr int width = V::width;
    const int rounded = (frames + width - 1) / width * width;
    const int padded = rounded + 2 * width;
    const V one = V::set1 (1.0f), two = V::set1 (2.0f);
    const V keep = V::set1 (Acid ? 1.0f - a : 1.0f);
    constexpr float gainN = Acid ? acidN[Type] : ladderN[Type];
    constexpr float gainM = Acid ? acidM[Type] : ladderM[Type];
    for (int j = 0; j < padded; j += width)
    {
        const V g = V::loadu (c.Gv + j), k = V::loadu (c.Kv + j);
        const V G = g / (one + g);
        const V Gf = Acid ? two * g / (one + two * g) : G;
        const V G2 = G * G, G3 = G2 * G;
        const V e = one - G;
        G.storeu (c.Gv + j);
        Gf.storeu (c.GF + j);
        ((one - Gf) * G3).storeu (c.C1 + j);
        (G2 * e).storeu (c.C2 + j);
        (G * e).storeu (c.C3 + j);
        e.storeu (c.E + j);
        const V scale = V::set1 (0.7f) / (k * (Gf * G3 * keep) + one);
        scale.storeu (c.SC + j);
        (k * scale).storeu (c.KS + j);
        const V D = gainM == 0.0f ? V::set1 (gainN) : V::set1 (gainN) / (k * k * V::set1 (gainM) + one);
        (Type <= 1 ? D : (Acid ? D : (one + V::set1 (0.6f) * k) * D)).storeu (c.GN + j);
    }
    const V twoA = V::set1 (2.0f * a), inv07 = V::set1 (1.0f / 0.7f), zero = V::zero();
    const V ninth = V::set1 (1.0f / 9.0f);
    for (int j = 0; j <= rounded; j += width)
    {
        // This frame's one-pole coefficients; the next frame's feedback-sum coefficients (the
        // clipped value's weight PW divided by 9, see the soft clip below).
        const V G = V::loadu (c.Gv + j), Gf = V::loadu (c.GF + j), e = V::loadu (c.E + j), d = one - Gf;
        const V n1 = V::loadu (c.C1 + j + 1), n2 = V::loadu (c.C2 + j + 1), n3 = V::loadu (c.C3 + j + 1), n4 = V::loadu (c.E + j + 1);
        const V G2 = G * G;
        // Stage outputs y_i = alpha_i u + sum_m beta_im s_m; new states s_i' = 2 y_i - s_i.
        const V alpha1 = Gf, alpha2 = G * Gf, alpha3 = G2 * Gf, alpha4 = G2 * G * Gf;
        const V b11 = d, b21 = G * d, b31 = G2 * d, b41 = G2 * G * d;
        const V b22 = e, b32 = G * e, b42 = G2 * e;
        const V b33 = e, b43 = G * e;
        const V b44 = e;
        V slope = two * (n1 * alpha1 + n2 * alpha2 + n3 * alpha3 + n4 * alpha4);
        V w1 = n1 * (two * b11 - one) + two * (n2 * b21 + n3 * b31 + n4 * b41);
        V w2 = n2 * (two * b22 - one) + two * (n3 * b32 + n4 * b42);
        V w3 = n3 * (two * b33 - one) + two * n4 * b43;
        V w4 = n4 * (two * b44 - one);
        if constexpr (Acid)
        {
            slope = keep * (slope - twoA * alpha4);
            w1 = keep * (w1 - twoA * b41);
            w2 = keep * (w2 - twoA * b42);
            w3 = keep * (w3 - twoA * b43);
            w4 = keep * (w4 - twoA * b44);
        }
        const V ks = V::loadu (c.KS + j + 1);
        (zero - ks * slope * inv07 * ninth).storeu (c.PW + j);
        (zero - ks * w1).storeu (c.V1 + j);
        (zero - ks * w2).storeu (c.V2 + j);
        (zero - ks * w3).storeu (c.V3 + j);
        (zero - ks * w4).storeu (c.V4 + j);
    }

    // The feedback sum of frame j + 1 from the states before frame j and frame j's one-pole input:
    // V(j + 1) . s(j + 1) with s(j + 1) = M(j) s(j) + U(j) u(j) (and, for Acid, the high-pass state
    // after frame j). So the next clip input but one is ready soon after this frame's clip; the
    // chain of four one-poles only feeds the outputs and the states of the frame after.
    const V hWeight = V::set1 (Acid ? 1.0f - 2.0f * a : 0.0f) * keep;
    for (int j = 0; j < frames; j += width)
    {
        const V G = V::loadu (c.Gv + j), Gf = V::loadu (c.GF + j), e = V::loadu (c.E + j), d = one - Gf;
        const V G2 = G * G;
        const V v1 = V::loadu (c.V1 + j + 1), v2 = V::loadu (c.V2 + j + 1), v3 = V::loadu (c.V3 + j + 1), v4 = V::loadu (c.V4 + j + 1);
        const V alpha4 = G2 * G * Gf;
        const V b41 = G2 * G * d, b42 = G2 * e, b43 = G * e, b44 = e;
        const V u1 = two * Gf, u2 = two * G * Gf, u3 = two * G2 * Gf, u4 = two * alpha4;
        const V m11 = two * d - one, m21 = two * G * d, m31 = two * G2 * d, m41 = two * b41;
        const V m22 = two * e - one, m32 = two * G * e, m42 = two * b42;
        const V m43 = two * b43;
        V ku = (v1 * u1 + v2 * u2) + (v3 * u3 + v4 * u4);
        V k1 = (v1 * m11 + v2 * m21) + (v3 * m31 + v4 * m41);
        V k2 = v2 * m22 + (v3 * m32 + v4 * m42);
        V k3 = v3 * m22 + v4 * m43;
        V k4 = v4 * m22;
        if constexpr (Acid)
        {
            // h(j + 1) = (1 - 2a) h(j) + 2a y4(j), y4 = alpha4 u + sum b4m s_m
            const V hw = V::loadu (c.KS + j + 2) * hWeight;
            const V hy = hw * twoA;
            ku = ku + hy * alpha4;
            k1 = k1 + hy * b41;
            k2 = k2 + hy * b42;
            k3 = k3 + hy * b43;
            k4 = k4 + hy * b44;
            (hw * V::set1 (1.0f - 2.0f * a)).storeu (c.KH + j);
        }
        ku.storeu (c.KU + j);
        k1.storeu (c.K1 + j);
        k2.storeu (c.K2 + j);
        k3.storeu (c.K3 + j);
        k4.storeu (c.K4 + j);
    }
}

#if KV_SIMD_WIDE
// The eight-lane form, also at the sixteen-lane level (the ramps' tail is sized for eight).
template <int Type, bool Acid>
KV_SIMD_TARGET_AVX2 __attribute__ ((flatten)) void ladderCoefficients8 (LadderCoefficients& c, float a, int frames) noexcept
{
    ladderCoefficients<Type, Acid, simd::F8> (c, a, frames);
}
#endif

template <int Type, bool Acid>
void ladderBlockOf (FilterState& st, const float* x, float* y, int frames) noexcept
{
    LadderCoefficients c;
    // Frames inside the chunk get exactly their fractions; those beyond (as far as the eight-lane
    // coefficients read, see ladderCoefficients) only need to be finite.
    fillRamp (c.Gv + frames, st.gTarget, st.gTarget, ladderTail);
    fillRamp (c.Kv + frames, st.kTarget, st.kTarget, ladderTail);
    fillRamp (c.Gv, st.gPrevious, st.gTarget, frames);
    fillRamp (c.Kv, st.kPrevious, st.kTarget, frames);
    const float a = st.acidHighPassCoefficient;
#if KV_SIMD_WIDE
    if (simd::active() != simd::Width::sse2)
        ladderCoefficients8<Type, Acid> (c, a, frames);
    else
#endif
        ladderCoefficients<Type, Acid, F4> (c, a, frames);
    const float* const Gv = c.Gv;
    const float* const GF = c.GF;
    const float* const C1 = c.C1;
    const float* const C2 = c.C2;
    const float* const C3 = c.C3;
    const float* const E = c.E;
    const float* const SC = c.SC;
    const float* const KS = c.KS;
    const float* const GN = c.GN;
    const float* const PW = c.PW;
    const float* const V1 = c.V1;
    const float* const V2 = c.V2;
    const float* const V3 = c.V3;
    const float* const V4 = c.V4;
    const float* const KU = c.KU;
    const float* const K1 = c.K1;
    const float* const K2 = c.K2;
    const float* const K3 = c.K3;
    const float* const K4 = c.K4;
    const float* const KH = c.KH;
    const F4 one = F4::set1 (1.0f), two = F4::set1 (2.0f);
    const F4 keep = F4::set1 (Acid ? 1.0f - a : 1.0f);
    const F4 twoA = F4::set1 (2.0f * a), inv07 = F4::set1 (1.0f / 0.7f);
    const F4 hWeight = F4::set1 (Acid ? 1.0f - 2.0f * a : 0.0f) * keep;
    juce::ignoreUnused (one, inv07, KH);

    auto& s = st.ladderState;
    F4 s1 = loadStates (s[0][0], s[1][0]), s2 = loadStates (s[0][1], s[1][1]);
    F4 s3 = loadStates (s[0][2], s[1][2]), s4 = loadStates (s[0][3], s[1][3]);
    F4 h = loadStates (st.acidHighPass[0], st.acidHighPass[1]);

    F4 S = broadcast (C1, 0) * s1 + broadcast (C2, 0) * s2 + (broadcast (C3, 0) * s3 + broadcast (E, 0) * s4);
    if constexpr (Acid)
        S = (S - h) * keep;
    F4 z = F4::loadPair (x) * broadcast (SC, 0) - broadcast (KS, 0) * S;
    // The second frame's clip input without the first frame's clipped value.
    F4 known = F4::loadPair (x + 2 * std::min (1, frames - 1)) * broadcast (SC, 1)
             + (broadcast (V1, 0) * s1 + broadcast (V2, 0) * s2) + (broadcast (V3, 0) * s3 + broadcast (V4, 0) * s4);
    if constexpr (Acid)
        known = known + broadcast (KS, 1) * hWeight * h;

    // The soft clip x (x^2 + 27) / (9 x^2 + 27) of x = clamp (z, -3, 3) is, with q = x^2 = min (z^2, 9),
    //     w = x / 9 + (24 x / 9) / (q + 3),
    // and the division only waits for q: the shortest path from one frame's clip input to the next.
    const F4 three = F4::set1 (3.0f), nine = F4::set1 (9.0f), twentyFour = F4::set1 (24.0f);
    const F4 uScale = F4::set1 (1.0f / (9.0f * 0.7f));
    for (int j = 0; j < frames; ++j)
    {
        const F4 clipped = F4::clamp (z, F4::zero() - three, three);
        const F4 denominator = F4::min (z * z, nine) + three;

        // The next frame's clip input: the part known before the clip, then the clipped value
        // (PW w = PW x / 9 + 24 PW x / 9 / (q + 3)).
        const F4 weighted = broadcast (PW, j) * clipped;
        z = (twentyFour * weighted) / denominator + (weighted + known);

        // The four one-poles (trapezoidal): v = (in - s) G, y = s + v, s = y + v; their input is
        // u = w / 0.7.
        const F4 scaled = uScale * clipped;
        const F4 u = (twentyFour * scaled) / denominator + scaled;

        // The frame after next: its input and the states, then this frame's one-pole input.
        const int later = j + 2 < frames ? j + 2 : frames - 1;
        F4 rest = F4::loadPair (x + 2 * later) * broadcast (SC, j + 2)
                + ((broadcast (K1, j) * s1 + broadcast (K2, j) * s2) + (broadcast (K3, j) * s3 + broadcast (K4, j) * s4));
        if constexpr (Acid)
            rest = rest + broadcast (KH, j) * h;
        known = broadcast (KU, j) * u + rest;
        const F4 Gf = broadcast (GF, j), G = broadcast (Gv, j);
        F4 v = (u - s1) * Gf;
        const F4 y1 = s1 + v;
        s1 = y1 + v;
        v = (y1 - s2) * G;
        const F4 y2 = s2 + v;
        s2 = y2 + v;
        v = (y2 - s3) * G;
        const F4 y3 = s3 + v;
        s3 = y3 + v;
        v = (y3 - s4) * G;
        const F4 y4 = s4 + v;
        s4 = y4 + v;
        if constexpr (Acid)
            h = h + (y4 - h) * twoA;

        const F4 gain = broadcast (GN, j);
        F4 out;
        if constexpr (Type == 0)
            out = (u - two * y1 + y2) * gain;
        else if constexpr (Type == 1)
            out = (u - F4::set1 (4.0f) * y1 + F4::set1 (6.0f) * y2 - F4::set1 (4.0f) * y3 + y4) * gain;
        else if constexpr (Type == 2)
            out = y2 * gain;
        else if constexpr (Type == 3)
            out = y4 * gain;
        else
            out = two * (y1 - y2) * gain;
        out.storePair (y + 2 * j);
    }
    storeStates (s1, s[0][0], s[1][0]);
    storeStates (s2, s[0][1], s[1][1]);
    storeStates (s3, s[0][2], s[1][2]);
    storeStates (s4, s[0][3], s[1][3]);
    storeStates (h, st.acidHighPass[0], st.acidHighPass[1]);
}
} // namespace

void ladderBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    const bool acid = st.character == 2;
    switch (std::clamp (st.type, 0, 4))
    {
        case 0: acid ? ladderBlockOf<0, true> (st, x, y, frames) : ladderBlockOf<0, false> (st, x, y, frames); break;
        case 1: acid ? ladderBlockOf<1, true> (st, x, y, frames) : ladderBlockOf<1, false> (st, x, y, frames); break;
        case 2: acid ? ladderBlockOf<2, true> (st, x, y, frames) : ladderBlockOf<2, false> (st, x, y, frames); break;
        case 3: acid ? ladderBlockOf<3, true> (st, x, y, frames) : ladderBlockOf<3, false> (st, x, y, frames); break;
        default: acid ? ladderBlockOf<4, true> (st, x, y, frames) : ladderBlockOf<4, false> (st, x, y, frames); break;
    }
}
} // namespace kv::filter
