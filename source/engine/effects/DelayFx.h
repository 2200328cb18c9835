#pragma once

#include "BeatTables.h" // delayTimeBeats: the time choice in beats
#include "Effect.h"

#include <vector>

namespace kv
{

// Tempo-synced stereo echo: two lines read with cubic interpolation, a feedback path with a tone
// low-pass and a soft limiter, and ping-pong that turns the lines into a cross-feeding pair.
class DelayFx final : public Effect
{
public:
    DelayFx();

    void prepare (double newSampleRate);
    void reset() noexcept override;

    // In place, fully wet. feedback 0..95, pingpong 0..100, tone 0..100.
    void process (float* const* channels, int numChannels, int numSamples, double tempo, int timeIndex,
                  float feedback, float pingpong, float tone) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    // Delay in samples for a time choice at a tempo, limited to what the lines hold.
    float targetDelaySamples (double tempo, int timeIndex) const noexcept;

    float sampleRate = 48000.0f;
    int lineLength = 0;

private:
    struct Ramp
    {
        float current = 0.0f, step = 0.0f;
        bool started = false;

        void setTarget (float target, int numSamples) noexcept
        {
            if (! started)
            {
                current = target;
                started = true;
            }
            step = (target - current) / (float) numSamples;
        }
    };

    std::vector<float> lines; // both lines, frame by frame: left, right
    int writeIndex = 0;
    // Kept in double: a float one-pole stalls where its step rounds away, which for delays of
    // seconds would leave the time several samples (hundreds at 192 kHz) short of the synced value.
    double timeStage1 = 0.0, timeStage2 = -1.0;
    float toneStateLeft = 0.0f, toneStateRight = 0.0f;
    Ramp feedbackRamp, pingPongRamp, toneRamp;

    struct
    {
        EffectParam time, feedback, pingpong, tone;
    } params;
};
} // namespace kv
