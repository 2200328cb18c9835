#include "DelayFx.h"
#include "EffectSlot.h"

#include "engine/simd/Float4.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
inline float softLimit (float f) noexcept
{
    const float a = std::abs (f);
    if (a <= 0.8f)
        return f;
    const float y = 0.8f + 0.2f * std::tanh ((a - 0.8f) / 0.2f);
    return f < 0.0f ? -y : y;
}

using simd::F4;

// Both lines' 4-point Catmull-Rom values at frame i plus t (lanes 0 and 1: left, right).
inline F4 catmullRom2 (const float* frames, int length, int i, F4 t) noexcept
{
    const int im1 = i == 0 ? length - 1 : i - 1;
    const int i1 = i + 1 >= length ? i + 1 - length : i + 1;
    const int i2 = i + 2 >= length ? i + 2 - length : i + 2;
    const F4 ym1 = F4::loadPair (frames + 2 * im1), y0 = F4::loadPair (frames + 2 * i);
    const F4 y1 = F4::loadPair (frames + 2 * i1), y2 = F4::loadPair (frames + 2 * i2);
    const F4 half = F4::set1 (0.5f);
    return y0 + t * ((y1 - ym1) * half
                     + t * ((ym1 - F4::set1 (2.5f) * y0 + F4::set1 (2.0f) * y1 - half * y2)
                            + t * ((y2 - ym1) * half + (y0 - y1) * F4::set1 (1.5f))));
}

} // namespace

DelayFx::DelayFx()
{
    prepare (48000.0);
}

void DelayFx::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    lineLength = (int) std::ceil (newSampleRate * 6.2) + 4;
    lines.assign ((size_t) lineLength * 2, 0.0f);
    reset();
}

void DelayFx::reset() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
    writeIndex = 0;
    toneStateLeft = toneStateRight = 0.0f;
    feedbackRamp = {};
    pingPongRamp = {};
    toneRamp = {};
    timeStage1 = 0.0;
    timeStage2 = -1.0;
}

float DelayFx::targetDelaySamples (double tempo, int timeIndex) const noexcept
{
    // The audio callback keeps the tempo within 20..400; a zero or non-finite tempo here would
    // divide by zero, so it is held to the same range.
    const double bpm = std::isfinite (tempo) ? juce::jlimit (20.0, 400.0, tempo) : 120.0;
    const double beats = delayTimeBeats[juce::jlimit (0, numDelayTimes - 1, timeIndex)];
    const double samples = beats * 60.0 / bpm * (double) sampleRate;
    return (float) juce::jlimit (1.0, (double) (lineLength - 3), samples);
}

void DelayFx::process (float* const* channels, int numChannels, int numSamples, double tempo, int timeIndex,
                       float feedback, float pingpong, float tone) noexcept
{
    if (numSamples <= 0)
        return;

    const bool stereo = numChannels >= 2;
    const double target = targetDelaySamples (tempo, timeIndex);
    if (timeStage2 < 0.0)
        timeStage1 = timeStage2 = target;

    const double a = 1.0 - std::exp (-1.0 / (0.04 * (double) sampleRate));

    // Feedback stays at or below 0.95 and the limiter holds what is fed back below 1.0, so the
    // loop stays bounded even at the top of the range.
    feedbackRamp.setTarget (clampParameter (feedback, 0.0f, 95.0f) * 0.01f, numSamples);
    pingPongRamp.setTarget (stereo ? clampParameter (pingpong, 0.0f, 100.0f) * 0.01f : 0.0f, numSamples);
    const float toneValue = clampParameter (tone, 0.0f, 100.0f);
    const float toneTarget = toneValue >= 99.9f
                                 ? 1.0f
                                 : 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 800.0f
                                                    * std::pow (25.0f, toneValue / 100.0f) / sampleRate);
    toneRamp.setTarget (toneTarget, numSamples);

    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;
    float* frames = lines.data();
    const double length = (double) lineLength;

    // The ramps and the tone states live in locals for the block (nothing stored into the lines
    // can then be mistaken for them) and go back at the end. Both lines go side by side in the
    // lanes 0 and 1 of one register wherever they are treated alike.
    float fb = feedbackRamp.current, pp = pingPongRamp.current, tc = toneRamp.current;
    const float fbStep = feedbackRamp.step, ppStep = pingPongRamp.step, tcStep = toneRamp.step;
    F4 toneState = F4::set (toneStateLeft, toneStateRight, 0.0f, 0.0f);

    // Once both smoothing stages sit still (a step leaves them where they are), every later step
    // does too: the delay time is then constant for the block.
    const bool timeSettled = timeStage1 + (target - timeStage1) * a == timeStage1
                             && timeStage2 + (timeStage1 - timeStage2) * a == timeStage2;

    for (int s = 0; s < numSamples; ++s)
    {
        if (! timeSettled)
        {
            timeStage1 += (target - timeStage1) * a;
            timeStage2 += (timeStage1 - timeStage2) * a;
        }
        fb += fbStep;
        pp += ppStep;
        tc += tcStep;

        double p = (double) writeIndex - timeStage2;
        if (p >= length)
            p = p < 2.0 * length ? p - length : std::fmod (p, length);
        else if (p < -length)
            p = std::fmod (p, length);
        if (p < 0.0)
            p += length;
        int i = (int) p; // p >= 0 here, so this is its floor
        const float t = (float) (p - (double) i);
        if (i >= lineLength)
            i -= lineLength;

        const F4 raw = catmullRom2 (frames, lineLength, i, F4::set1 (t));
        toneState = toneState + (raw - toneState) * F4::set1 (tc);

        alignas (16) float echo[4], toneNow[4];
        raw.store (echo);
        toneState.store (toneNow);

        const float inL = left[s];
        const float inR = right != nullptr ? right[s] : inL;

        const float fL = softLimit ((toneNow[0] + (toneNow[1] - toneNow[0]) * pp) * fb);
        const float fR = softLimit ((toneNow[1] + (toneNow[0] - toneNow[1]) * pp) * fb);

        frames[2 * writeIndex] = fL + inL + ((inL + inR) * 0.5f - inL) * pp;
        frames[2 * writeIndex + 1] = fR + inR * (1.0f - pp);

        if (++writeIndex >= lineLength)
            writeIndex = 0;

        left[s] = echo[0];
        if (right != nullptr)
            right[s] = echo[1];
    }

    feedbackRamp.current = fb;
    pingPongRamp.current = pp;
    toneRamp.current = tc;
    alignas (16) float toneEnd[4];
    toneState.store (toneEnd);
    toneStateLeft = toneEnd[0];
    toneStateRight = toneEnd[1];
}

void DelayFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "time" }, { parameters, "feedback" }, { parameters, "pingpong" },
               { parameters, "tone" } };
    prepare (newSampleRate);
}

void DelayFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept
{
    process (channels, numChannels, numSamples, context.tempo, params.time.nearest(), params.feedback.get(),
             params.pingpong.get(), params.tone.get());
}
} // namespace kv
