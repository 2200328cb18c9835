// The Vintage character: state-variable stages with a soft clip on the band output.

#include "engine/filter/FilterKernels.h"

namespace kv::filter
{
namespace
{
// Vintage stages, rearranged like the ladder: from one frame's clipped band value w to the next
// frame's clip input everything is linear,
//     z' = PW w + XW x' + S1W s1 + S2W s2,
// with coefficients from the cutoff and Q alone. A second stage takes the first one's output of the
// same frame as its input, so its clip input is completed once that is known.
struct VintageCoefficients
{
    alignas (16) float P[maxFrames + 8], R[maxFrames + 8], H[maxFrames + 8];
    alignas (16) float PW[maxFrames + 8], XW[maxFrames + 8], S1W[maxFrames + 8], S2W[maxFrames + 8];
};

// G, Q: per-frame cutoff coefficients and Q, valid through the frames rounded up to four, plus
// four; halfDamping(Q) gives h. The second loop reads P and R up to the rounded frames (the next
// frame's terms), which the first one wrote.
template <typename HalfDamping>
void vintageCoefficients (VintageCoefficients& c, const float* G, const float* Q, int frames, HalfDamping halfDamping) noexcept
{
    const int padded = ((frames + 3) & ~3) + 4;
    const F4 one = F4::set1 (1.0f), two = F4::set1 (2.0f), inScale = F4::set1 (0.35f);
    for (int j = 0; j < padded; j += 4)
    {
        const F4 g = F4::load (G + j);
        const F4 h = halfDamping (F4::load (Q + j));
        h.store (c.H + j);
        (two * h + g).store (c.P + j);
        (one / (one + two * h * g + g * g)).store (c.R + j);
    }
    for (int j = 0; j < frames; j += 4)
    {
        const F4 g = F4::load (G + j);
        const F4 gn = F4::loadu (G + j + 1), pn = F4::loadu (c.P + j + 1), rn = F4::loadu (c.R + j + 1);
        const F4 gr = gn * rn;
        (two - gr * (two * pn + two * g)).store (c.PW + j);
        (inScale * gr).store (c.XW + j);
        (inScale * (gr * pn - one)).store (c.S1W + j);
        (F4::zero() - inScale * gr).store (c.S2W + j);
    }
}

template <int Type>
void vintageBlockOf (FilterState& st, const float* x, float* y, int frames) noexcept
{
    constexpr bool twoStages = Type == 1 || Type == 3;
    alignas (16) float G[maxFrames + 8], Q[maxFrames + 8];
    fillRamp (G + frames, st.gTarget, st.gTarget, 7);
    fillRamp (Q + frames, st.kTarget, st.kTarget, 7);
    fillRamp (G, st.gPrevious, st.gTarget, frames);
    fillRamp (Q, st.kPrevious, st.kTarget, frames);

    const F4 one = F4::set1 (1.0f), two = F4::set1 (2.0f);
    VintageCoefficients first, second;
    if constexpr (twoStages)
    {
        vintageCoefficients (first, G, Q, frames, [] (F4) { return F4::set1 (vintageFirstHalfDamping); });
        vintageCoefficients (second, G, Q, frames, [&] (F4 q) { return one / (two * (q * F4::set1 (1.3066f / 0.7071f))); });
    }
    else
    {
        vintageCoefficients (first, G, Q, frames, [&] (F4 q) { return one / (two * q); });
    }

    auto& s = st.svfState;
    F4 s1 = loadStates (s[0][0][0], s[1][0][0]), s2 = loadStates (s[0][0][1], s[1][0][1]);
    F4 t1 = loadStates (s[0][1][0], s[1][1][0]), t2 = loadStates (s[0][1][1], s[1][1][1]);
    const F4 inScale = F4::set1 (0.35f), outScale = F4::set1 (1.0f / 0.35f);
    const F4 gain = F4::set1 (vintageGain[Type]);

    // The first frame's clip input straight from the states.
    const F4 g0 = broadcast (G, 0);
    const F4 in0 = F4::loadPair (x);
    F4 z1 = inScale * (g0 * ((in0 - broadcast (first.P, 0) * s1 - s2) * broadcast (first.R, 0)) + s1);
    // Stage two: its clip input is partial2 + xWeight2 * (its input).
    F4 xWeight2 = F4::zero(), partial2 = F4::zero();
    if constexpr (twoStages)
    {
        xWeight2 = inScale * g0 * broadcast (second.R, 0);
        partial2 = inScale * (g0 * ((F4::zero() - broadcast (second.P, 0) * t1 - t2) * broadcast (second.R, 0)) + t1);
    }

    for (int j = 0; j < frames; ++j)
    {
        const F4 in = F4::loadPair (x + 2 * j);
        const F4 g = broadcast (G, j);
        const int next = j + 1 < frames ? j + 1 : j;

        const F4 w1 = simd::softClip (z1);
        const F4 high1 = (in - broadcast (first.P, j) * s1 - s2) * broadcast (first.R, j);
        z1 = broadcast (first.PW, j) * w1
           + (broadcast (first.XW, j) * F4::loadPair (x + 2 * next) + broadcast (first.S1W, j) * s1 + broadcast (first.S2W, j) * s2);
        const F4 band1 = w1 * outScale;
        const F4 low1 = s2 + g * band1;
        s1 = two * band1 - s1;
        s2 = s2 + two * g * band1;

        F4 out;
        if constexpr (twoStages)
        {
            const F4 in2 = Type == 1 ? high1 : low1;
            const F4 w2 = simd::softClip (partial2 + xWeight2 * in2);
            const F4 high2 = (in2 - broadcast (second.P, j) * t1 - t2) * broadcast (second.R, j);
            partial2 = broadcast (second.PW, j) * w2 + (broadcast (second.S1W, j) * t1 + broadcast (second.S2W, j) * t2);
            xWeight2 = broadcast (second.XW, j);
            const F4 band2 = w2 * outScale;
            const F4 low2 = t2 + g * band2;
            t1 = two * band2 - t1;
            t2 = t2 + two * g * band2;
            out = Type == 1 ? high2 : low2;
        }
        else if constexpr (Type == 0)
            out = high1;
        else if constexpr (Type == 2)
            out = low1;
        else
            out = two * broadcast (first.H, j) * band1;
        (out * gain).storePair (y + 2 * j);
    }
    storeStates (s1, s[0][0][0], s[1][0][0]);
    storeStates (s2, s[0][0][1], s[1][0][1]);
    storeStates (t1, s[0][1][0], s[1][1][0]);
    storeStates (t2, s[0][1][1], s[1][1][1]);
}
} // namespace

void vintageBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    switch (std::clamp (st.type, 0, 4))
    {
        case 0: vintageBlockOf<0> (st, x, y, frames); break;
        case 1: vintageBlockOf<1> (st, x, y, frames); break;
        case 2: vintageBlockOf<2> (st, x, y, frames); break;
        case 3: vintageBlockOf<3> (st, x, y, frames); break;
        default: vintageBlockOf<4> (st, x, y, frames); break;
    }
}
} // namespace kv::filter
