#pragma once

#include "DriveOversampler.h"
#include "Effect.h"

#include <vector>

namespace kv
{
// The four drive curves (0 Soft, 1 Hard, 2 Fold, 3 Tube; any other type is Soft).
// Shared with the editor, which draws the curve.
float driveShape (int type, float x) noexcept;

// Waveshaper at eight times the sample rate with a tone low-pass afterwards. The oversampler
// delays the signal; the dry-delay line delays the dry signal by the same amount so that the
// chain's dry/wet mix lines up, and so that the slot delays by the same time whether on or off.
class DriveFx final : public Effect
{
public:
    DriveFx();

    void prepare (double newSampleRate);
    // Clears the filters and restarts the smoothing; the signal in flight in the dry-delay line
    // stays, so a slot coming back from bypass keeps its timing.
    void resume() noexcept override;
    // Also empties the dry-delay line (after a non-finite output, what is in flight may be broken).
    void reset() noexcept override;
    void clearDryDelay() noexcept;

    // Runs the dry-delay line in place over the channels (a missing second channel feeds zeros).
    void delayDry (float* const* channels, int numChannels, int numSamples) noexcept;

    // In place. amount and tone 0..100. dryChannels receive the input delayed by the latency.
    void process (float* const* channels, int numChannels, int numSamples, int type, float amount, float tone,
                  float* const* dryChannels) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    // The dry-delay line, so the slot delays by the same time bypassed.
    void feed (float* const* channels, int numChannels, int numSamples) noexcept override;
    // Replaces the context's dry copy with its latency-delayed one.
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    int getLatency() const noexcept { return latency; }

    float sampleRate = 48000.0f;
    int latency = 0;

private:
    static constexpr int maxBlock = 32;

    std::vector<float> dryRing[2];
    int delayLength = 0;
    int writeIndex = 0;

    DriveOversampler oversampler; // the framework's 8x polyphase IIR design and latency
    float monoScratch[maxBlock] {};

    float currentDb = 0.0f, dbStep = 0.0f;
    bool gainStarted = false;
    float toneCoefficient = 1.0f, toneStep = 0.0f;
    bool toneStarted = false;

    float lowpass[2] {}, dcInput[2] {}, dcOutput[2] {};

    struct
    {
        EffectParam type, amount, tone;
    } params;
};
} // namespace kv
