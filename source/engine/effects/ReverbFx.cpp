#include "ReverbFx.h"
#include "FxSimd.h"
#include "EffectSlot.h"

#include <cmath>

namespace kv
{
namespace
{
    const ReverbType reverbTypes[3] = {
        // Room
        { { 12.1f, 13.3f, 14.9f, 16.1f, 17.9f, 19.3f, 21.1f, 22.9f, 25.1f, 27.1f, 29.3f, 31.9f, 34.7f, 37.1f, 40.3f, 43.7f },
          0.25f, 2.2f, 3.0f, 0.62f, 0.6f, 0.25f, 0.71f, 1.0f, 0.62f },
        // Hall
        { { 31.3f, 34.7f, 37.9f, 41.3f, 44.9f, 48.7f, 52.9f, 57.1f, 61.9f, 66.7f, 72.1f, 77.9f, 83.9f, 90.7f, 97.3f, 104.9f },
          0.9f, 11.0f, 16.0f, 0.7f, 1.0f, 0.55f, 0.37f, 1.0f, 0.6f },
        // Plate
        { { 7.3f, 8.9f, 10.3f, 11.9f, 13.7f, 15.1f, 16.9f, 18.7f, 20.3f, 22.1f, 24.7f, 26.9f, 29.3f, 31.7f, 34.3f, 37.1f },
          0.5f, 6.0f, 0.0f, 0.75f, 0.8f, 0.35f, 0.53f, 0.55f, 0.52f },
    };

    constexpr float diffuserTimesMs[4] = { 4.771f, 3.595f, 12.73f, 9.307f };
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    inline float finiteOr (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }
}

const ReverbType& getReverbType (int type) noexcept
{
    return (type == 1 || type == 2) ? reverbTypes[type] : reverbTypes[0];
}

ReverbFx::ReverbFx()
{
    prepare (48000.0);
}

void ReverbFx::prepare (double newSampleRate)
{
    sampleRate = (float) (newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0);
    const double rate = (double) sampleRate;

    lineCapacity = (int) std::ceil (rate * 0.1537) + 64;
    for (auto& line : lines)
        line.assign ((size_t) lineCapacity + 1, 0.0f); // plus a copy of sample 0 at the end

    preDelayCapacity = (int) std::ceil (rate * 0.06) + 4;
    for (auto& ring : preDelay)
        ring.assign ((size_t) preDelayCapacity, 0.0f);

    diffuserLength = (int) std::ceil (rate * 0.02) + 4;
    for (auto& side : diffusers)
        for (auto& ring : side)
            ring.assign ((size_t) diffuserLength, 0.0f);

    phasorStepsFor = nullptr; // the steps depend on the rate
    clearMemos();             // and so do the remembered block values
    reset();
}

void ReverbFx::clearMemos() noexcept
{
    for (auto& m : lineGainMemo)
        m = {};
    smoothingMemo = {};
    outputGainMemo = {};
    dampMemo = {};
    highPassMemo = {};
    balanceMemo = {};
}

void ReverbFx::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& ring : preDelay)
        std::fill (ring.begin(), ring.end(), 0.0f);
    for (auto& side : diffusers)
        for (auto& ring : side)
            std::fill (ring.begin(), ring.end(), 0.0f);
    lineWrite = 0;
    preDelayWrite = 0;
    for (auto& side : diffuserWrite)
        for (auto& w : side)
            w = 0;

    for (int k = 0; k < numLines; ++k)
    {
        smoothedLength[k] = 0.0f;
        feedbackGain[k] = 0.0f;
        dampState[k] = 0.0f;
        highPassState[k] = 0.0f;
        // Phases spread over the circle so the lines do not move together.
        phasorSin[k] = std::sin ((float) k * 0.3927f);
        phasorCos[k] = std::cos ((float) k * 0.3927f);
    }

    smoothedPreDelay = 0.0f;
    smoothedDepth = 0.0f;
    smoothedOutputGain = 0.0f;
    started = false;

    for (int c = 0; c < 2; ++c)
    {
        dcInput[c] = 0.0f;
        dcOutput[c] = 0.0f;
        level[c] = 0.0f;
        balanceGain[c] = 1.0f;
    }
}

void ReverbFx::updatePhasorSteps (const ReverbType& t) noexcept
{
    for (int k = 0; k < numLines; ++k)
    {
        const double angle = (1.0 + 0.037 * k) * juce::MathConstants<double>::twoPi * t.modRateHz / sampleRate;
        stepCos[k] = (float) std::cos (angle);
        stepSin[k] = (float) std::sin (angle);
    }
    phasorStepsFor = &t;
}

void ReverbFx::process (float* const* channels, int numChannels, int n, int type, float size, float damping) noexcept
{
    if (channels == nullptr || numChannels <= 0 || n <= 0 || lineCapacity <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Block values, glided over about 60 ms (the first call after a reset jumps).
    const auto& T = getReverbType (type);
    const float s = juce::jlimit (0.0f, 1.0f, finiteOr (size, 0.0f) * 0.01f);
    const float h = started ? smoothingMemo.get ((float) n, 0.0f, [&] { return 1.0f - std::exp (-(float) n / (0.06f * sampleRate)); })
                            : 1.0f;

    const float decay = T.decayMin + (T.decayMax - T.decayMin) * s * s;
    const float lengthFactor = 0.55f + 0.9f * s;
    const float maxLength = (float) (lineCapacity - 40);
    for (int k = 0; k < numLines; ++k)
    {
        const float target = juce::jlimit (8.0f, maxLength, T.lineTimesMs[k] * 0.001f * lengthFactor * sampleRate);
        smoothedLength[k] += (target - smoothedLength[k]) * h;
        // Every line loses 60 dB over the decay time, whatever its length.
        feedbackGain[k] = lineGainMemo[k].get (smoothedLength[k], decay, [&]
                                               { return std::pow (10.0f, -3.0f * smoothedLength[k] / (decay * sampleRate)); });
    }

    const float preDelayTarget = juce::jlimit (0.0f, (float) (preDelayCapacity - 2), T.preDelayMs * 0.001f * (s + 0.5f) * sampleRate);
    smoothedPreDelay += (preDelayTarget - smoothedPreDelay) * h;
    const float decayGain = outputGainMemo.get (decay, 0.0f, [&] { return std::pow (decay, -0.22f); });
    smoothedOutputGain += (decayGain * T.outputGain - smoothedOutputGain) * h;
    started = true;
    smoothedDepth += (T.modDepthMs * 0.001f * sampleRate - smoothedDepth) * h;

    const float dampAmount = juce::jlimit (0.0f, 1.0f, finiteOr (damping, 0.0f) * 0.01f);
    const float aDamp = dampMemo.get (dampAmount, T.dampingCurve, [&]
    {
        const float cutoff = 18000.0f * std::pow (1.0f / 12.0f, dampAmount * T.dampingCurve);
        return 1.0f - std::exp (-twoPi * juce::jmin (cutoff, 0.45f * sampleRate) / sampleRate);
    });
    const float aHigh = highPassMemo.get (sampleRate, 0.0f, [&] { return 1.0f - std::exp (-twoPi * 70.0f / sampleRate); });
    const float dcPole = 1.0f - twoPi * 5.0f / sampleRate;

    if (phasorStepsFor != &T)
        updatePhasorSteps (T);

    int diffuserDelay[2][4];
    for (int j = 0; j < 2; ++j)
        for (int a = 0; a < 4; ++a)
        {
            const float ms = diffuserTimesMs[a] * T.diffusionScale * (j == 1 ? 1.037f : 1.0f);
            diffuserDelay[j][a] = juce::jlimit (1, diffuserLength - 1, (int) (ms * 0.001f * sampleRate));
        }
    const float g = T.diffusion;

    // The read offset stays inside the ring even at full modulation depth.
    const float maxOffset = (float) (lineCapacity - 3);
    const float depth = smoothedDepth;

    using kv::fxsimd::V4;
    const V4 one = V4::set1 (1.0f);
    const V4 depthV = V4::set1 (depth);
    const V4 maxOffsetV = V4::set1 (maxOffset);
    const V4 aDampV = V4::set1 (aDamp);
    const V4 aHighV = V4::set1 (aHigh);
    float* linePointers[numLines];
    for (int k = 0; k < numLines; ++k)
        linePointers[k] = lines[k].data();

    // The per-sample state lives in locals for the block (nothing the loop stores into the rings
    // can then be mistaken for it) and goes back at the end.
    alignas (16) float sinState[numLines], cosState[numLines], dampLocal[numLines], highLocal[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        sinState[k] = phasorSin[k];
        cosState[k] = phasorCos[k];
        dampLocal[k] = dampState[k];
        highLocal[k] = highPassState[k];
    }
    float* const pre[2] = { preDelay[0].data(), preDelay[1].data() };
    const int preCapacity = preDelayCapacity;
    const float preDelaySamples = smoothedPreDelay;
    int preWrite = preDelayWrite;
    float* const diffuser[2][4] = { { diffusers[0][0].data(), diffusers[0][1].data(), diffusers[0][2].data(), diffusers[0][3].data() },
                                    { diffusers[1][0].data(), diffusers[1][1].data(), diffusers[1][2].data(), diffusers[1][3].data() } };
    const int diffLength = diffuserLength;
    // The eight allpass rings share their length and all start at 0 on a reset, so their write
    // indices always move together: one index stands for all of them.
    int diffWrite = diffuserWrite[0][0];
    int write = lineWrite;
    const float outputGain = smoothedOutputGain;
    float dcIn[2] = { dcInput[0], dcInput[1] };
    float dcOut[2] = { dcOutput[0], dcOutput[1] };

    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : nullptr;
    const bool stereo = right != nullptr;
    double sumSquares[2] = { 0.0, 0.0 };

    for (int i = 0; i < n; ++i)
    {
        // 1. Pre-delay.
        const float inL = left[i];
        const float inR = stereo ? right[i] : left[i];
        pre[0][preWrite] = inL;
        pre[1][preWrite] = inR;
        float delayed[2];
        {
            float pos = (float) preWrite - preDelaySamples;
            if (pos < 0.0f)
                pos += (float) preCapacity;
            int i0 = (int) pos;
            const float frac = pos - (float) i0;
            if (i0 >= preCapacity)
                i0 -= preCapacity;
            const int i1 = i0 + 1 >= preCapacity ? 0 : i0 + 1;
            for (int c = 0; c < 2; ++c)
            {
                const float a = pre[c][i0];
                delayed[c] = a + (pre[c][i1] - a) * frac;
            }
        }
        if (++preWrite >= preCapacity)
            preWrite = 0;

        // 2. Input diffusion: four allpasses per side.
        float diffused[2];
        for (int j = 0; j < 2; ++j)
        {
            float x = delayed[j];
            for (int a = 0; a < 4; ++a)
            {
                float* ring = diffuser[j][a];
                int r = diffWrite - diffuserDelay[j][a];
                if (r < 0)
                    r += diffLength;
                const float v = ring[r];
                const float t = x + g * v;
                ring[diffWrite] = t;
                x = v - g * t;
            }
            diffused[j] = x;
        }
        if (++diffWrite >= diffLength)
            diffWrite = 0;

        // 3. Modulated, damped line reads, four lines at a time.
        const V4 writeV = V4::set1 ((float) write);
        alignas (16) float o[numLines];
        for (int k = 0; k < numLines; k += 4)
        {
            const V4 sn = V4::load (sinState + k);
            const V4 cs = V4::load (cosState + k);
            const V4 sc = V4::load (stepCos + k);
            const V4 ss = V4::load (stepSin + k);
            (sn * sc + cs * ss).store (sinState + k);
            (cs * sc - sn * ss).store (cosState + k);

            const V4 offset = V4::min (V4::load (smoothedLength + k) + (sn + one) * depthV, maxOffsetV);
            const V4 value = kv::fxsimd::readGuardedRings4 (linePointers + k, lineCapacity, writeV - offset);

            V4 damp = V4::load (dampLocal + k);
            V4 high = V4::load (highLocal + k);
            damp = damp + (value - damp) * aDampV;
            high = high + (damp - high) * aHighV;
            damp.store (dampLocal + k);
            high.store (highLocal + k);
            ((damp - high) * V4::load (feedbackGain + k)).store (o + k);
        }

        // 4. Householder feedback: each line gets its output minus 2/16 of the sum, plus the input.
        float sum = 0.0f;
        for (int k = 0; k < numLines; ++k)
            sum += o[k];
        const float m = sum * 0.125f;
        const float feedL = 0.5f * diffused[0];
        const float feedR = 0.5f * diffused[1];
        for (int k = 0; k < numLines; k += 4)
        {
            linePointers[k][write] = o[k] - m + feedL;
            linePointers[k + 1][write] = o[k + 1] - m + feedR;
            linePointers[k + 2][write] = o[k + 2] - m - feedL;
            linePointers[k + 3][write] = o[k + 3] - m - feedR;
        }
        if (write == 0)
            for (int k = 0; k < numLines; ++k)
                linePointers[k][lineCapacity] = linePointers[k][0];
        if (++write >= lineCapacity)
            write = 0;

        // 5. Output taps with alternating signs.
        const float outL = o[0] - o[2] + o[4] - o[6] + o[8] - o[10] + o[12] - o[14];
        const float outR = o[1] - o[3] + o[5] - o[7] + o[9] - o[11] + o[13] - o[15];

        // 6. Gain and DC blocker.
        float y[2];
        const float xs[2] = { outL * outputGain * 0.7071f, outR * outputGain * 0.7071f };
        for (int c = 0; c < 2; ++c)
        {
            y[c] = dcPole * dcOut[c] + xs[c] - dcIn[c];
            dcIn[c] = xs[c];
            dcOut[c] = y[c];
        }

        // 7. Output, fully wet.
        if (stereo)
        {
            left[i] = y[0];
            right[i] = y[1];
            sumSquares[0] += (double) y[0] * y[0];
            sumSquares[1] += (double) y[1] * y[1];
        }
        else
        {
            left[i] = (y[0] + y[1]) * 0.5f;
        }
    }

    for (int k = 0; k < numLines; ++k)
    {
        phasorSin[k] = sinState[k];
        phasorCos[k] = cosState[k];
        dampState[k] = dampLocal[k];
        highPassState[k] = highLocal[k];
    }
    preDelayWrite = preWrite;
    for (auto& side : diffuserWrite)
        for (auto& w : side)
            w = diffWrite;
    lineWrite = write;
    for (int c = 0; c < 2; ++c)
    {
        dcInput[c] = dcIn[c];
        dcOutput[c] = dcOut[c];
    }

    // Balance: pull both sides towards their common level over about 400 ms.
    if (stereo)
    {
        const float coefficient = balanceMemo.get ((float) n, 0.0f, [&] { return 1.0f - std::exp (-(float) n / (0.4f * sampleRate)); });
        for (int c = 0; c < 2; ++c)
            level[c] += ((float) (sumSquares[c] / n) - level[c]) * coefficient;

        const float average = (level[0] + level[1]) * 0.5f;
        float* out[2] = { left, right };
        for (int c = 0; c < 2; ++c)
        {
            const float newGain = average > 1.0e-12f
                                      ? juce::jlimit (0.6f, 1.6f, std::sqrt (average / juce::jmax (level[c], 1.0e-12f)))
                                      : 1.0f;
            const float oldGain = balanceGain[c];
            const BlockDivider overN (n);
            for (int i = 0; i < n; ++i)
                out[c][i] *= oldGain + overN ((newGain - oldGain) * (float) (i + 1));
            balanceGain[c] = newGain;
        }
    }

    for (int k = 0; k < numLines; ++k)
    {
        const float norm = std::sqrt (phasorSin[k] * phasorSin[k] + phasorCos[k] * phasorCos[k]);
        if (norm > 0.0f)
        {
            phasorSin[k] /= norm;
            phasorCos[k] /= norm;
        }
    }
}
} // namespace kv
