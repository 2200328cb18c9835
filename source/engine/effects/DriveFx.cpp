/*
 * Distorts audio with one of four curves at eight times the sample rate, then filters the result
 * at the base rate. A block's dry copy first passes through a ring as long as the oversampler's
 * latency; the signal itself is raised, shaped inside the oversampler's own buffer, brought back
 * down and low-passed. Processing and bypass feeding advance the same ring, so a block should go
 * through one of them, not both, or dry and wet drift apart. Gain and tone carry over between
 * blocks and glide to each new target.
 */
#include "DriveFx.h"
#include "EffectSlot.h"
#include "FastTanh.h"
#include "FxSimd.h"

#include <algorithm>
#include <cmath>

namespace kv
{
float driveShape (int type, float x) noexcept
{
    switch (type)
    {
        case 1:
        {
            const float a = std::abs (x);
            if (a <= 0.75f)
                return x;
            if (a >= 1.25f)
                return x < 0.0f ? -1.0f : 1.0f;
            // The knee ends at 0.875; the curve then steps up to full scale at 1.25.
            const float c = 2.0f * (a - 0.75f);
            // Works on the magnitude and restores the sign afterwards: an input of 1.0 gives c =
            // 0.5 and y = 0.75 + 0.25 * 0.375 = 0.84375.
            const float y = 0.75f + 0.25f * (c - 0.5f * c * c);
            return x < 0.0f ? -y : y;
        }
        case 2:
            // Peaks at an input of 1 and then folds back: 2 returns to about 0 and 3 reaches -1.
            return std::sin (x * 1.5707964f);
        case 3:
            // The offset makes the curve lopsided, which adds DC to a driven signal; process()
            // filters that out for this type.
            return fastTanh (x + 0.3f) - 0.2913126f; // minus tanh 0.3, so silence stays silent
        default:
            return fastTanh (x);
    }
}

namespace
{

    // driveShape (type, gain x) x norm over a block of samples with one gain.
    void shapeBlock (int type, float* x, int count, float gain, float norm) noexcept
    {
        int i = 0;
#if KV_SIMD_SSE2
        if (type != 1 && type != 2) // Soft (also any unknown type) and Tube
        {
            using V = simd::F4;
            const V g = V::set1 (gain), k = V::set1 (norm);
            const bool tube = type == 3;
            for (; i + V::width <= count; i += V::width)
            {
                V v = g * V::loadu (x + i);
                // Repeats the Tube and Soft formulas of driveShape(), so the constants must change
                // in both places together.
                v = tube ? fxsimd::fastTanh (v + V::set1 (0.3f)) - V::set1 (0.2913126f) : fxsimd::fastTanh (v);
                (v * k).storeu (x + i);
            }
        }
#endif
        for (; i < count; ++i)
            x[i] = driveShape (type, gain * x[i]) * norm;
    }
}

DriveFx::DriveFx()
{
    prepare (48000.0);
}

void DriveFx::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;

    oversampler.prepare();

    latency = juce::roundToInt (oversampler.getLatencyInSamples());
    delayLength = std::max (latency, 0);
    // One slot remains even at zero latency, so the ring's data pointer stays usable.
    for (auto& ring : dryRing)
        ring.assign ((size_t) std::max (delayLength, 1), 0.0f);
    writeIndex = 0;

    reset();
}

void DriveFx::reset() noexcept
{
    resume();
    clearDryDelay();
}

void DriveFx::resume() noexcept
{
    oversampler.reset();
    for (int c = 0; c < 2; ++c)
        lowpass[c] = dcInput[c] = dcOutput[c] = 0.0f;
    // With these cleared, the next block starts directly at its target gain and tone instead of
    // gliding from old values.
    gainStarted = toneStarted = false;
    dbStep = toneStep = 0.0f;
}

void DriveFx::clearDryDelay() noexcept
{
    for (auto& ring : dryRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}

void DriveFx::delayDry (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (delayLength == 0)
        return;

    float* ring0 = dryRing[0].data();
    float* ring1 = dryRing[1].data();
    float* ch0 = channels[0];
    float* ch1 = numChannels > 1 ? channels[1] : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // Reading the slot before overwriting it makes the delay exactly delayLength samples: with
        // a length of 3, a sample written to slot 0 comes out three samples later.
        const float out0 = ring0[writeIndex];
        ring0[writeIndex] = ch0[i];
        ch0[i] = out0;

        if (ch1 != nullptr)
        {
            const float out1 = ring1[writeIndex];
            ring1[writeIndex] = ch1[i];
            ch1[i] = out1;
        }
        else
        {
            // Both rings share one write index, so zeros replace old right-channel audio that
            // would otherwise reappear when stereo returns.
            ring1[writeIndex] = 0.0f;
        }

        if (++writeIndex >= delayLength)
            writeIndex = 0;
    }
}

void DriveFx::process (float* const* channels, int numChannels, int numSamples, int type, float amount, float tone,
                       float* const* dryChannels) noexcept
{
    const int numCh = std::min (numChannels, 2);
    // At most 32 samples are handled per call, the size of the scratch and oversampler buffers;
    // longer signals must be split by the caller.
    const int n = std::min (numSamples, maxBlock);
    if (n <= 0)
        return;

    // 1. The dry signal the chain mixes back, delayed like the wet one.
    for (int c = 0; c < numCh; ++c)
        if (dryChannels[c] != channels[c])
            std::copy (channels[c], channels[c] + n, dryChannels[c]);
    // Has to happen before processDown() overwrites the input channels with the wet signal.
    delayDry (dryChannels, numCh, n);

    // 2. The oversampler always works on two channels; a mono block borrows a scratch channel.
    float* block[2] = { channels[0], numCh > 1 ? channels[1] : monoScratch };
    if (numCh < 2)
        std::copy (channels[0], channels[0] + n, monoScratch);

    // The oversampled block comes back interleaved: left, right, left, right, ...
    float* up = oversampler.processUp (block[0], block[1], n);

    // 3. Gain glides in decibels over the oversampled block. Amount is kept to 0..100, so the
    //    gain never falls below 1 and the normalisation never divides by zero.
    const int upSamples = n * DriveOversampler::factor;
    // Maps 0..100 to 0..36 dB; an amount of 50 gives 18 dB, a gain of about 7.9.
    const float targetDb = clampParameter (amount, 0.0f, 100.0f) * 0.36f;
    if (! gainStarted)
    {
        currentDb = targetDb;
        gainStarted = true;
    }
    dbStep = (targetDb - currentDb) / (float) upSamples;


    auto gainFor = [] (float db)
    {
        // 10^(db / 20), written as one exp
        const float gain = db <= -100.0f ? 0.0f : std::exp (db * (0.05f * 2.3025851f));
        const float t = fastTanh (0.35f * gain);
        // The normalisation brings an input of 0.35 back out at about 0.35 on the Soft curve
        // whatever the gain; at 36 dB the tanh is close to 1, so the factor is about 0.35.
        return std::pair<float, float> { gain, t > 0.0f ? 0.35f / t : 1.0f / std::max (gain, 1.0e-30f) };
    };

    // A steady gain needs one exp and one tanh for the whole block, while a glide recomputes both
    // for each oversampled frame.
    if (dbStep == 0.0f)
    {
        const auto [gain, norm] = gainFor (currentDb);
        shapeBlock (type, up, 2 * upSamples, gain, norm);
    }
    else
    {
        for (int i = 0; i < upSamples; ++i)
        {
            currentDb += dbStep;
            const auto [gain, norm] = gainFor (currentDb);
            up[2 * i] = driveShape (type, gain * up[2 * i]) * norm;
            up[2 * i + 1] = driveShape (type, gain * up[2 * i + 1]) * norm;
        }
    }

    oversampler.processDown (block[0], block[1], n);

    // 4. Tone low-pass (1 kHz at 0 up to 20 kHz at 100, off at the top); Tube also loses its DC.
    const float toneValue = clampParameter (tone, 0.0f, 100.0f);
    float g = 1.0f;
    if (toneValue < 99.9f)
    {
        // Exponential in the tone value: 50 gives about 4.5 kHz, a coefficient near 0.44 at 48
        // kHz.
        const float fc = 1000.0f * std::pow (20.0f, toneValue / 100.0f);
        g = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * fc / sampleRate);
    }
    if (! toneStarted)
    {
        toneCoefficient = g;
        toneStarted = true;
    }
    toneStep = (g - toneCoefficient) / (float) n;

    const bool tube = type == 3;
    for (int i = 0; i < n; ++i)
    {
        toneCoefficient += toneStep;
        for (int c = 0; c < numCh; ++c)
        {
            float x = channels[c][i];
            if (tube)
            {
                // DC blocker: a constant input cancels in the difference, and what remains decays
                // by 0.995 per sample.
                const float d = x - dcInput[c] + 0.995f * dcOutput[c];
                dcInput[c] = x;
                dcOutput[c] = d;
                x = d;
            }
            lowpass[c] += (x - lowpass[c]) * toneCoefficient;
            channels[c][i] = lowpass[c];
        }
    }
}

void DriveFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "type" }, { parameters, "amount" }, { parameters, "tone" } };
    prepare (newSampleRate);
}

void DriveFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Only the dry line moves here; the oversampler and filters keep their state until resume() or
    // reset().
    delayDry (channels, numChannels, numSamples);
}

void DriveFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept
{
    process (channels, numChannels, numSamples, params.type.nearest(), params.amount.get(), params.tone.get(),
             context.dry);
}
} // namespace kv
