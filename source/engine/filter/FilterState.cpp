// A filter state's coefficients from the cutoff and resonance, and the per-sample form of every
// filter type and character (the block kernels give the same filters a whole chunk at a time).

#include "engine/filter/FilterKernels.h"

namespace kv
{
using namespace filter;

namespace
{
// One trapezoidal state-variable step. The feedback loop is solved algebraically through a1, so no
// sample of delay enters it; s holds the two integrator states, and a smaller k means less damping
// and more resonance. Band and low come back by reference, high as the result.
inline float svfStage (float (&s)[2], float x, float g, float k, float& band, float& low) noexcept
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float e = x - s[1];
    band = a1 * s[0] + a2 * e;
    low = s[1] + a2 * s[0] + a3 * e;
    s[0] = 2.0f * band - s[0];
    s[1] = 2.0f * low - s[1];
    return x - k * band - low; // high
}

// The same two-integrator loop with damping h (2h plays the part of k), but the band signal is
// soft-clipped before it reaches either state, which bounds the resonance.
inline float vintageStage (float (&s)[2], float x, float g, float h, int type) noexcept
{
    const float high = (x - (2.0f * h + g) * s[0] - s[1]) / (1.0f + 2.0f * h * g + g * g);
    // Dividing by 0.35 again keeps small signals near unity gain and limits band to about 2.86 in
    // size.
    const float band = softClip (0.35f * (g * high + s[0])) / 0.35f;
    s[0] = 2.0f * band - s[0];
    const float low = s[1] + g * band;
    s[1] = s[1] + 2.0f * g * band;
    if (type <= 1)
        return high;
    if (type <= 3)
        return low;
    return 2.0f * h * band;
}
} // namespace

float softClip (float x) noexcept
{
    // At 3 the curve reaches exactly 1 (3 * 36 / 108), so the clamp joins it without a step.
    x = juce::jlimit (-3.0f, 3.0f, x);
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

//==============================================================================
void FilterState::reset() noexcept
{
    for (auto& channel : svfState)
        for (auto& stage : channel)
            stage[0] = stage[1] = 0.0f;
    for (auto& channel : ladderState)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
    acidHighPass[0] = acidHighPass[1] = 0.0f;
    // The lines are long (a fifth of a second at the filter rate): clear them only when used.
    for (int c = 0; c < 2; ++c)
    {
        if (combWritten)
            std::fill (combLine[c].begin(), combLine[c].end(), 0.0f);
        combWriteIndex[c] = 0;
    }
    combWritten = false;
    // The next coefficient update then jumps to its values instead of ramping from the old ones.
    firstUpdate = true;
}

//==============================================================================
void VoiceFilter::updateFilterCoefficients (FilterState& state, float cutoff, float resonance, float fs) noexcept
{
    // Starting from the current targets leaves the values this type doesn't compute as they were.
    float g = state.gTarget, k = state.kTarget, delay = state.delayTarget, feedback = state.feedbackTarget;
    const float q = clampFinite (resonance, 0.0f, 1.0f);

    if (state.type <= 6)
    {
        // The tangent grows without bound at half the sample rate, so the cutoff stops just below
        // it.
        g = std::tan (std::min (cutoff, 0.49f * fs) * pi / fs);

        if (state.type >= 5)
        {
            k = 1.5f - 1.45f * q;
        }
        else
        {
            switch (state.character)
            {
                case 1:
                case 2:
                {
                    // Here k is the loop's feedback amount, so it rises with resonance, unlike the
                    // damping k of the clean types.
                    k = (state.character == 1 ? 4.15f : 4.8f) * std::sqrt (q);
                    const float t = std::tan (2.0f * pi * 30.0f / fs);
                    state.acidHighPassCoefficient = t / (1.0f + t);
                    break;
                }
                case 3:
                    // This k is a Q from 0.7071 to about 10; processFilter inverts it into a
                    // damping.
                    k = 0.7071f * std::pow (14.14f, q);
                    break;
                default:
                    // A 24 dB type starts at 0.765, which together with the fixed 1.848 of its
                    // first stage gives a Butterworth response at zero resonance.
                    k = isTwentyFour (state.type) ? 0.765f - 0.715f * q : 1.5f - 1.45f * q;
                    break;
            }
        }
    }
    else
    {
        // A zero, negative or non-finite cutoff keeps the last delay.
        if (std::isfinite (cutoff) && cutoff > 0.0f)
        {
            // The delay is one cutoff period: 96 samples for 1 kHz at 96 kHz. The outer max keeps
            // the limits in order even when the line is empty.
            const float maxDelay = std::max (2.0f, (float) state.combLine[0].size() - 4.0f);
            delay = juce::jlimit (2.0f, maxDelay, fs / cutoff);
        }
        // Feedback runs from 0.2 to 0.98, staying below 1 so that the echoes die away.
        feedback = 0.2f + 0.78f * q;
        if (state.type == 8)
            feedback = -feedback;
    }

    if (state.firstUpdate)
    {
        state.gPrevious = g;
        state.kPrevious = k;
        state.delayPrevious = delay;
        state.feedbackPrevious = feedback;
        state.firstUpdate = false;
    }
    else
    {
        // The old targets must be saved before they are overwritten below; each ramp then starts
        // where the last one ended.
        state.gPrevious = state.gTarget;
        state.kPrevious = state.kTarget;
        state.delayPrevious = state.delayTarget;
        state.feedbackPrevious = state.feedbackTarget;
    }
    state.gTarget = g;
    state.kTarget = k;
    state.delayTarget = delay;
    state.feedbackTarget = feedback;
}

float VoiceFilter::processFilter (FilterState& st, int c, float x, float t) noexcept
{
    // Filters one sample of channel c, with t the position between the previous (0) and target (1)
    // coefficients. States advance on every call.
    const int type = st.type;

    if (type >= 7)
    {
        auto& line = st.combLine[c];
        const int length = (int) line.size();
        if (length == 0)
            return x;
        const float delay = st.delayPrevious + (st.delayTarget - st.delayPrevious) * t;
        const float feedback = st.feedbackPrevious + (st.feedbackTarget - st.feedbackPrevious) * t;
        int& write = st.combWriteIndex[c];
        float p = (float) write - delay;
        if (p < 0.0f)
            p += (float) length;
        int i = (int) std::floor (p);
        const float frac = p - (float) i;
        if (i >= length)
            i -= length;
        if (i < 0)
            i += length;
        const int next = i + 1 < length ? i + 1 : 0;
        const float value = line[(size_t) i] + (line[(size_t) next] - line[(size_t) i]) * frac;
        const float y = value * feedback + x;
        line[(size_t) write] = y;
        st.combWritten = true;
        write = write + 1 < length ? write + 1 : 0;
        return std::min ((1.0f - std::abs (feedback)) * 5.0f, 1.0f) * 0.6f * y;
    }

    const float g = st.gPrevious + (st.gTarget - st.gPrevious) * t;
    const float k = st.kPrevious + (st.kTarget - st.kPrevious) * t;
    const int character = type < 5 ? st.character : 0;

    if (character == 1 || character == 2)
    {
        const bool acid = character == 2;
        auto& s = st.ladderState[c];
        const float G = g / (1.0f + g);
        const float G1 = acid ? 2.0f * g / (1.0f + 2.0f * g) : G;
        const float G2 = G * G, G3 = G2 * G;
        // S is what the stored states alone add to the fourth stage's output, and Gt is the gain
        // from u to it, so y4 = Gt * u + S.
        float S = (1.0f - G1) * s[0] * G3 + (1.0f - G) * s[1] * G2 + (1.0f - G) * s[2] * G + (1.0f - G) * s[3];
        float Gt = G1 * G3;
        const float a = st.acidHighPassCoefficient;
        float& h = st.acidHighPass[c];
        if (acid)
        {
            // Acid feeds back y4 through a high-pass whose state is h, so both parts of the
            // prediction pass through it.
            S = (S - h) * (1.0f - a);
            Gt = Gt * (1.0f - a);
        }
        // Dividing by k * Gt + 1 solves the undelayed feedback loop for u; the clip then acts on
        // that linear solution.
        const float u = softClip (0.7f * (x - k * S) / (k * Gt + 1.0f)) / 0.7f;

        auto onePole = [] (float in, float& state, float coefficient)
        {
            const float v = (in - state) * coefficient;
            const float y = state + v;
            state = y + v;
            return y;
        };
        const float y1 = onePole (u, s[0], G1);
        const float y2 = onePole (y1, s[1], G);
        const float y3 = onePole (y2, s[2], G);
        const float y4 = onePole (y3, s[3], G);
        if (acid)
            h += 2.0f * (y4 - h) * a;

        const int ti = juce::jlimit (0, 4, type);
        // Stronger feedback lowers the level in the passband, and this factor makes up for part of
        // it in ladder types 2 to 4.
        const float B = acid ? 1.0f : 1.0f + 0.6f * k;
        const float D = acid ? acidN[ti] / (k * k * acidM[ti] + 1.0f) : ladderN[ti] / (k * k * ladderM[ti] + 1.0f);
        switch (ti)
        {
            // If every stage is the same low-pass L, this is (1 - L) squared and the next case (1
            // - L) to the fourth, hence the binomial weights.
            case 0: return (u - 2.0f * y1 + y2) * D;
            case 1: return (u - 4.0f * y1 + 6.0f * y2 - 4.0f * y3 + y4) * D;
            case 2: return y2 * B * D;
            case 3: return y4 * B * D;
            default: return 2.0f * (y1 - y2) * B * D;
        }
    }

    if (character == 3)
    {
        auto& s = st.svfState[c];
        float y;
        if (isTwentyFour (type))
        {
            y = vintageStage (s[0], x, g, vintageFirstHalfDamping, type);
            // The first stage's damping is fixed and only this one follows the resonance: k =
            // 0.7071 gives about 0.383, the Butterworth partner of 0.924.
            y = vintageStage (s[1], y, g, 1.0f / (2.0f * (k * 1.3066f / 0.7071f)), type);
        }
        else
        {
            y = vintageStage (s[0], x, g, 1.0f / (2.0f * k), type);
        }
        return y * vintageGain[juce::jlimit (0, 4, type)];
    }

    // Clean state-variable filter (also Notch and Peak in every character).
    auto& s = st.svfState[c];
    float band, low;
    if (isTwentyFour (type))
    {
        const float high1 = svfStage (s[0], x, g, 1.848f, band, low);
        // The second call overwrites low, so its input is picked first.
        const float in2 = type == 1 ? high1 : low;
        const float high2 = svfStage (s[1], in2, g, k, band, low);
        return type == 1 ? high2 : low;
    }

    const float high = svfStage (s[0], x, g, k, band, low);
    switch (type)
    {
        case 0: return high;
        case 2: return low;
        // Band gain at the cutoff is 1 / k, so multiplying by k holds the peak at unity.
        case 4: return k * band;
        case 5: return x - k * band;
        // Low and high have opposite signs at the cutoff, so their difference peaks there at 2 /
        // k: 40 for k = 0.05.
        default: return low - high;
    }
}
} // namespace kv
