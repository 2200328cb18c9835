#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace kv
{
// Stereo eight-times oversampling for the drive, built from the same three half-band polyphase
// allpass stages (maximum quality) and the same integer-latency compensation as the framework's
// juce::dsp::Oversampling<float> (2 channels, factor 3, filterHalfBandPolyphaseIIR), computing
// the same samples. Both channels and both polyphase branches of a stage run side by side in one
// SSE register, and the oversampled signal stays interleaved (left, right) between the stages.
class DriveOversampler
{
public:
    static constexpr int maxBlock = 32;
    static constexpr int factor = 8;

    // Designs the stages, sizes the compensation delay and resets. Allocates.
    void prepare();
    void reset() noexcept;

    // Latency at the base rate, as the framework's oversampler reports it (an integer).
    float getLatencyInSamples() const noexcept { return latency; }

    // n (at most maxBlock) base-rate samples of both channels up to 8n interleaved frames,
    // returned as a pointer to 16 n floats (left, right, left, right, ...).
    float* processUp (const float* left, const float* right, int n) noexcept;
    // The interleaved frames from processUp (changed in place) back down into the channels.
    void processDown (float* left, float* right, int n) noexcept;

private:
    static constexpr int maxCoefficients = 8; // per branch

    // One 2x stage: lanes 0, 1 the direct branch (left, right), lanes 2, 3 the delayed branch.
    struct alignas (16) Stage
    {
        float alpha[maxCoefficients][4] {};
        float state[maxCoefficients][4] {};
        int joint = 0;       // stages both branches have
        bool extra = false;  // the direct branch has one more
        float delayDown[2] {};

        void design (float transitionWidth, float stopbandDb);
        void clear() noexcept;
        void up (const float* in, float* out, int frames) noexcept;
        void down (const float* in, float* out, int frames) noexcept;
    };

    Stage upStages[3], downStages[3];
    alignas (16) float buffers[3][2 * maxBlock * factor] {};
    std::unique_ptr<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran>> delay;
    float fractionalDelay = 0.0f;
    float latency = 0.0f;
};
} // namespace kv
