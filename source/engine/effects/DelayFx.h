#pragma once

#include <vector>

namespace kv
{
// Delay times in beats of a quarter note, indexed by the delay's time choice
// ("1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2", "1/2D", "1 Bar").
constexpr int numDelayTimes = 13;
extern const double delayTimeBeats[numDelayTimes];

// Tempo-synced stereo echo: two lines read with cubic interpolation, a feedback path with a tone
// low-pass and a soft limiter, and ping-pong that turns the lines into a cross-feeding pair.
class DelayFx
{
public:
    DelayFx();

    void prepare (double newSampleRate);
    void reset() noexcept;

    // In place, fully wet. feedback 0..95, pingpong 0..100, tone 0..100.
    void process (float* const* channels, int numChannels, int numSamples, double tempo, int timeIndex,
                  float feedback, float pingpong, float tone) noexcept;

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
};
} // namespace kv
