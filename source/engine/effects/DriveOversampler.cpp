#include "DriveOversampler.h"
#include "FxSimd.h"

#include <cmath>

namespace kv
{
namespace
{
    using fxsimd::V4;

#if KV_SIMD_SSE2
    // Lanes 0, 1 of a with lanes 2, 3 of b.
    inline V4 lowOfAHighOfB (V4 a, V4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)) }; }
#else
    inline V4 lowOfAHighOfB (V4 a, V4 b) noexcept { return V4::set (a.v[0], a.v[1], b.v[2], b.v[3]); }
#endif

    // The framework's denormal guard for these filters' states: anything within 1e-8 of zero
    // (and NaN) becomes zero, once per block.
    inline void snap (float& x) noexcept
    {
        if (! (x < -1.0e-8f || x > 1.0e-8f))
            x = 0.0f;
    }
}

//==============================================================================
void DriveOversampler::Stage::design (float transitionWidth, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // The coefficients in the framework's order: the direct branch, then the delayed branch
    // without its leading pure delay; the first half (rounded up) is the direct branch.
    float coefficients[2 * maxCoefficients] {};
    int count = 0;
    for (int i = 0; i < structure.directPath.size() && count < 2 * maxCoefficients; ++i)
        coefficients[count++] = structure.directPath.getObjectPointer (i)->coefficients[0];
    for (int i = 1; i < structure.delayedPath.size() && count < 2 * maxCoefficients; ++i)
        coefficients[count++] = structure.delayedPath.getObjectPointer (i)->coefficients[0];

    const int delayed = count / 2;
    const int direct = count - delayed;
    joint = delayed;
    extra = direct > delayed;

    for (auto& row : alpha)
        for (auto& a : row)
            a = 0.0f;
    for (int k = 0; k < joint; ++k)
    {
        alpha[k][0] = alpha[k][1] = coefficients[k];
        alpha[k][2] = alpha[k][3] = coefficients[direct + k];
    }
    if (extra)
        alpha[joint][0] = alpha[joint][1] = coefficients[joint];
    clear();
}

void DriveOversampler::Stage::clear() noexcept
{
    for (auto& row : state)
        for (auto& s : row)
            s = 0.0f;
    delayDown[0] = delayDown[1] = 0.0f;
}

// Each first-order allpass: out = a in + s; s = in - a out. Lanes 0, 1 run the direct branch of
// the left and right channel, lanes 2, 3 the delayed branch; the direct branch's extra section
// runs on all four lanes but only its lanes 0, 1 are kept. The section counts are template
// arguments, so the states stay in registers across the frames.
template <int Joint, bool Extra>
struct AllpassKernel
{
    static constexpr int sections = Joint + (Extra ? 1 : 0);

    static V4 run (const float (&alpha)[8][4], V4 (&s)[sections], V4 v) noexcept
    {
        for (int k = 0; k < Joint; ++k)
        {
            const V4 a = V4::load (alpha[k]);
            const V4 o = a * v + s[k];
            s[k] = v - a * o;
            v = o;
        }
        if constexpr (Extra)
        {
            const V4 a = V4::load (alpha[Joint]);
            const V4 o = a * v + s[Joint];
            s[Joint] = v - a * o;
            v = lowOfAHighOfB (o, v);
        }
        return v;
    }

    static void up (const float (&alpha)[8][4], float (&state)[8][4], const float* in, float* out, int frames) noexcept
    {
        V4 s[sections];
        for (int k = 0; k < sections; ++k)
            s[k] = V4::load (state[k]);
        for (int f = 0; f < frames; ++f)
        {
            const float l = in[2 * f], r = in[2 * f + 1];
            // Direct branch to the even output frame, delayed branch to the odd one.
            run (alpha, s, V4::set (l, r, l, r)).storeu (out + 4 * f);
        }
        for (int k = 0; k < sections; ++k)
            s[k].store (state[k]);
    }

    static void down (const float (&alpha)[8][4], float (&state)[8][4], float (&delayDown)[2],
                      const float* in, float* out, int frames) noexcept
    {
        V4 s[sections];
        for (int k = 0; k < sections; ++k)
            s[k] = V4::load (state[k]);
        float delayL = delayDown[0], delayR = delayDown[1];
        for (int f = 0; f < frames; ++f)
        {
            // The even input frame feeds the direct branch, the odd one the delayed branch.
            alignas (16) float y[4];
            run (alpha, s, V4::loadu (in + 4 * f)).store (y);
            out[2 * f] = (delayL + y[0]) * 0.5f;
            out[2 * f + 1] = (delayR + y[1]) * 0.5f;
            delayL = y[2];
            delayR = y[3];
        }
        delayDown[0] = delayL;
        delayDown[1] = delayR;
        for (int k = 0; k < sections; ++k)
            s[k].store (state[k]);
    }
};

// Any other section count (not produced by these designs): the same with the counts at run time.
void runGeneric (const float (&alpha)[8][4], float (&state)[8][4], int joint, bool extra, V4& v) noexcept
{
    for (int k = 0; k < joint; ++k)
    {
        const V4 a = V4::load (alpha[k]);
        const V4 o = a * v + V4::load (state[k]);
        (v - a * o).store (state[k]);
        v = o;
    }
    if (extra)
    {
        const V4 a = V4::load (alpha[joint]);
        const V4 o = a * v + V4::load (state[joint]);
        (v - a * o).store (state[joint]);
        v = lowOfAHighOfB (o, v);
    }
}

#define KV_ALLPASS_CASES(CALL)                                                                     \
    case 2: CALL (1, false); break;                                                                \
    case 3: CALL (1, true); break;                                                                 \
    case 4: CALL (2, false); break;                                                                \
    case 5: CALL (2, true); break;                                                                 \
    case 6: CALL (3, false); break;                                                                \
    case 7: CALL (3, true); break;                                                                 \
    case 8: CALL (4, false); break;                                                                \
    case 9: CALL (4, true); break;

void DriveOversampler::Stage::up (const float* in, float* out, int frames) noexcept
{
   #define KV_UP(J, E) AllpassKernel<J, E>::up (alpha, state, in, out, frames)
    switch (2 * joint + (extra ? 1 : 0))
    {
        KV_ALLPASS_CASES (KV_UP)
        default:
            for (int f = 0; f < frames; ++f)
            {
                const float l = in[2 * f], r = in[2 * f + 1];
                V4 v = V4::set (l, r, l, r);
                runGeneric (alpha, state, joint, extra, v);
                v.storeu (out + 4 * f);
            }
            break;
    }
   #undef KV_UP
    for (auto& row : state)
        for (auto& x : row)
            snap (x);
}

void DriveOversampler::Stage::down (const float* in, float* out, int frames) noexcept
{
   #define KV_DOWN(J, E) AllpassKernel<J, E>::down (alpha, state, delayDown, in, out, frames)
    switch (2 * joint + (extra ? 1 : 0))
    {
        KV_ALLPASS_CASES (KV_DOWN)
        default:
            for (int f = 0; f < frames; ++f)
            {
                V4 v = V4::loadu (in + 4 * f);
                runGeneric (alpha, state, joint, extra, v);
                alignas (16) float y[4];
                v.store (y);
                out[2 * f] = (delayDown[0] + y[0]) * 0.5f;
                out[2 * f + 1] = (delayDown[1] + y[1]) * 0.5f;
                delayDown[0] = y[2];
                delayDown[1] = y[3];
            }
            break;
    }
   #undef KV_DOWN
    for (auto& row : state)
        for (auto& x : row)
            snap (x);
}

#undef KV_ALLPASS_CASES

//==============================================================================
void DriveOversampler::prepare()
{
    // Stage n of the framework's maximum-quality design: transition widths 0.10 (up) and 0.12
    // (down), halved for the first stage; stopbands from -90 dB (up) and -75 dB (down), 10 dB
    // less for every further stage.
    for (int n = 0; n < 3; ++n)
    {
        const float twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        upStages[n].design (twUp, -90.0f + 10.0f * (float) n);
        downStages[n].design (twDown, -75.0f + 10.0f * (float) n);
    }

    // The latency and the fractional delay that makes it whole, as the framework computes them.
    juce::dsp::Oversampling<float> reference (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    const float uncompensated = reference.getLatencyInSamples();
    fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
    latency = uncompensated + fractionalDelay;

    delay = std::make_unique<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran>> (8);
    delay->prepare ({ 0.0, (juce::uint32) maxBlock, 2 });
    delay->setDelay (fractionalDelay);

    reset();
}

void DriveOversampler::reset() noexcept
{
    for (auto& s : upStages)
        s.clear();
    for (auto& s : downStages)
        s.clear();
    for (auto& b : buffers)
        for (auto& x : b)
            x = 0.0f;
    if (delay != nullptr)
        delay->reset();
}

float* DriveOversampler::processUp (const float* left, const float* right, int n) noexcept
{
    n = juce::jlimit (0, maxBlock, n);
    alignas (16) float input[2 * maxBlock];
    for (int i = 0; i < n; ++i)
    {
        input[2 * i] = left[i];
        input[2 * i + 1] = right[i];
    }
    upStages[0].up (input, buffers[0], n);
    upStages[1].up (buffers[0], buffers[1], 2 * n);
    upStages[2].up (buffers[1], buffers[2], 4 * n);
    return buffers[2];
}

void DriveOversampler::processDown (float* left, float* right, int n) noexcept
{
    n = juce::jlimit (0, maxBlock, n);
    downStages[2].down (buffers[2], buffers[1], 4 * n);
    downStages[1].down (buffers[1], buffers[0], 2 * n);
    alignas (16) float output[2 * maxBlock];
    downStages[0].down (buffers[0], output, n);
    for (int i = 0; i < n; ++i)
    {
        left[i] = output[2 * i];
        right[i] = output[2 * i + 1];
    }

    if (fractionalDelay > 0.0f && delay != nullptr)
    {
        float* channels[2] = { left, right };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        juce::dsp::ProcessContextReplacing<float> context (block);
        delay->process (context);
    }
}
} // namespace kv
