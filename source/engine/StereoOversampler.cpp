#include "StereoOversampler.h"

#include <juce_dsp/juce_dsp.h>

namespace kv
{
using simd::F4;

// Turns JUCE's two coefficient lists into lane form: section s of both branches shares one row of
// alpha, so one multiply serves left and right of both.
void StereoOversampler4x::Stage::design (float transitionWidth, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    juce::Array<float> direct, delayed;
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    // Entry 0 of the delayed path is a plain one-sample delay; the order of the frames and the
    // delay member take its place.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // The row layout needs equally long branches or one more section in the direct branch; jassert
    // checks this in debug builds.
    jassert (direct.size() == delayed.size() || direct.size() == delayed.size() + 1);
    jassert (direct.size() <= maxSections);
    pairs = juce::jmin (delayed.size(), maxSections);
    // Three direct and two delayed coefficients give pairs = 2 and extra = true, with section 2
    // used by the direct branch alone.
    extra = direct.size() > pairs && pairs < maxSections;
    for (int s = 0; s < maxSections; ++s)
    {
        const float a = s < direct.size() ? direct[s] : 0.0f;
        const float b = s < pairs ? delayed[s] : 0.0f;
        alpha[s][0] = alpha[s][1] = a;
        alpha[s][2] = alpha[s][3] = b;
    }
    reset();
}

void StereoOversampler4x::Stage::reset() noexcept
{
    for (auto& s : state)
        s[0] = s[1] = s[2] = s[3] = 0.0f;
    delay[0] = delay[1] = delay[2] = delay[3] = 0.0f;
}

// Keeps decaying states from sinking into denormal numbers, which can slow the arithmetic down a
// lot. Rows beyond the used sections are skipped.
void StereoOversampler4x::Stage::snap() noexcept
{
    const int sections = pairs + (extra ? 1 : 0);
    for (int s = 0; s < sections; ++s)
        simd::snapToZero (F4::load (state[s])).store (state[s]);
}

inline F4 StereoOversampler4x::Stage::run (F4 x) noexcept
{
    // Each section is the first-order allpass y = a x + s, s' = x - a y, one per branch and channel.
    for (int s = 0; s < pairs; ++s)
    {
        const F4 a = F4::load (alpha[s]);
        // With a = 0.5, an empty state and x = 1, y is 0.5 and the new state 0.75; a following x =
        // 0 then gives y = 0.75.
        const F4 y = a * x + F4::load (state[s]);
        (x - a * y).store (state[s]);
        x = y;
    }
    if (extra)
    {
        const F4 a = F4::load (alpha[pairs]);
        const F4 y = a * x + F4::load (state[pairs]);
        (x - a * y).store (state[pairs]);
        // The delayed lanes have no section here, so they keep x and drop the computed y.
        x = F4::select (directLanes(), y, x);
    }
    return x;
}

namespace
{
// A stage with its section count known at compile time, so that its coefficients and states stay
// in registers for a whole chunk.
template <int Pairs, bool Extra>
struct FixedStage
{
    static constexpr int sections = Pairs + (Extra ? 1 : 0);
    F4 a[sections], s[sections];
    float (*states)[4];

    template <typename StageType>
    explicit FixedStage (StageType& stage) noexcept : states (stage.state)
    {
        for (int i = 0; i < sections; ++i)
        {
            a[i] = F4::load (stage.alpha[i]);
            s[i] = F4::load (stage.state[i]);
        }
    }

    // The stage holds old states until this runs, so a runner must end before anything else uses
    // its stage. Small values are snapped to 0 here, once per chunk rather than per sample.
    ~FixedStage()
    {
        for (int i = 0; i < sections; ++i)
            simd::snapToZero (s[i]).store (states[i]);
    }

    // Same operations in the same order as Stage::run, but on the local copies.
    inline F4 run (F4 x) noexcept
    {
        for (int i = 0; i < Pairs; ++i)
        {
            const F4 y = a[i] * x + s[i];
            s[i] = x - a[i] * y;
            x = y;
        }
        // Without the extra section the arrays have no element Pairs, so this branch must drop out
        // at compile time.
        if constexpr (Extra)
        {
            const F4 y = a[Pairs] * x + s[Pairs];
            s[Pairs] = x - a[Pairs] * y;
            x = F4::select (StereoOversampler4x::directLanes(), y, x);
        }
        return x;
    }
};

// Calls body (stage runner) with the fastest runner for the stage's shape.
template <typename StageType, typename Body>
inline void withStage (StageType& stage, Body&& body) noexcept
{
    if (stage.pairs == 2 && stage.extra)
        body (FixedStage<2, true> (stage));
    else if (stage.pairs == 2 && ! stage.extra)
        body (FixedStage<2, false> (stage));
    else if (stage.pairs == 1 && stage.extra)
        body (FixedStage<1, true> (stage));
    else
    {
        // The stage acts as its own runner and works on its states directly, so they have to be
        // snapped here instead of in a destructor.
        body (stage);
        stage.snap();
    }
}
} // namespace

void StereoOversampler4x::prepare()
{
    // The designs juce::dsp::Oversampling uses for two stages of filterHalfBandPolyphaseIIR at
    // normal quality: the first stage with half the transition width of the second.
    up1.design (0.12f * 0.5f, -70.0f);
    up2.design (0.12f, -70.0f + 8.0f);
    down1.design (0.15f * 0.5f, -60.0f);
    down2.design (0.15f, -60.0f + 8.0f);
    prepared = true;
}

void StereoOversampler4x::reset() noexcept
{
    up1.reset();
    up2.reset();
    down2.reset();
    down1.reset();
}

// Both 2x stages run in one loop, one base-rate frame at a time: each stage's recursion is short
// but serial, so running them side by side lets the second stage's work overlap the first's.
void StereoOversampler4x::processUp (const float* left, const float* right, int n, float* out) noexcept
{
    // Base rate to 2x: both branches take the same input; their outputs are the even and odd frames.
    withStage (up1, [&] (auto&& first)
    {
        // Nested, so that both runners keep their states in locals during the one loop; up1 and
        // up2 are separate stages and do not disturb each other.
        withStage (up2, [&] (auto&& second)
        {
            for (int i = 0; i < n; ++i)
            {
                // Afterwards lanes 0 and 1 hold the even 2x frame and lanes 2 and 3 the odd one.
                const F4 middleFrames = first.run (F4::set (left[i], right[i], left[i], right[i]));
                // Eight floats, four stereo frames, leave for one input frame, so out needs 8 * n
                // floats aligned to 16 bytes; frame 1 fills out[8] to out[15]. The even 2x frame
                // goes first because the filter state advances with each run.
                second.run (F4::duplicatePair (middleFrames)).store (out + 8 * i);
                second.run (F4::duplicatePair (F4::highPair (middleFrames))).store (out + 8 * i + 4);
            }
        });
    });
}

void StereoOversampler4x::processDown (const float* in, int n, float* left, float* right) noexcept
{
    // Sized for n up to maxInput; a larger n would write past its end.
    alignas (16) float result[2 * maxInput + 4];
    processDownInterleaved (in, n, result);
    for (int i = 0; i < n; ++i)
    {
        left[i] = result[2 * i];
        right[i] = result[2 * i + 1];
    }
}

void StereoOversampler4x::processDownInterleaved (const float* in, int n, float* result) noexcept
{
    // 4x to 2x: the direct branch takes the even frames, the delayed one the odd frames; the output
    // averages this direct output with the previous delayed one. The same again from 2x to 1x.
    const F4 half = F4::set1 (0.5f);
    withStage (down2, [&] (auto&& first)
    {
        withStage (down1, [&] (auto&& second)
        {
            F4 delay2 = F4::load (down2.delay), delay1 = F4::load (down1.delay);
            for (int i = 0; i < n; ++i)
            {
                const F4 y0 = first.run (F4::load (in + 8 * i));
                const F4 m0 = (delay2 + y0) * half;
                const F4 y1 = first.run (F4::load (in + 8 * i + 4));
                const F4 m1 = (F4::highPair (y0) + y1) * half;
                delay2 = F4::highPair (y1);
                const F4 y = second.run (F4::joinPairs (m0, m1));
                ((delay1 + y) * half).storePair (result + 2 * i);
                delay1 = F4::highPair (y);
            }
            delay2.store (down2.delay);
            delay1.store (down1.delay);
        });
    });
}
} // namespace kv
