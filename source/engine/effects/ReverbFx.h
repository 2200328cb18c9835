#pragma once

#include "Effect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

namespace kv
{
// One reverb character: the sixteen network line times and the tuning around them.
struct ReverbType
{
    float lineTimesMs[16];
    float decayMin;       // seconds at size 0
    float decayMax;       // seconds at size 100
    float preDelayMs;
    float diffusion;      // allpass coefficient
    float diffusionScale; // allpass time factor
    float modDepthMs;
    float modRateHz;
    float dampingCurve;   // exponent factor of the damping cutoff
    float outputGain;
};

// The per-line state and block values the line reads of one chunk work on.
struct ReverbLineState
{
    float* sine;
    float* cosine;
    float* damp;
    float* high;
    const float* stepCos;
    const float* stepSin;
    const float* length;
    const float* gain;
    float depth, maxOffset, aDamp, aHigh;
};

// Room (0), Hall (1) and Plate (2); any other value gives Room.
const ReverbType& getReverbType (int type) noexcept;

// A 16-line feedback delay network: pre-delay, four allpasses of input diffusion per side,
// modulated line reads, damping, a Householder feedback matrix, a DC blocker and a slow stereo
// balance. The output is fully wet.
class ReverbFx final : public Effect
{
public:
    static constexpr int numLines = 16;

    ReverbFx(); // usable at a provisional 48 kHz until prepared

    // Sizes every ring for the rate (zero-filled) and resets. Allocates.
    void prepare (double sampleRate);
    void reset() noexcept override;

    // type 0..2, size 0..100, damping 0..100.
    void process (float* const* channels, int numChannels, int numSamples, int type, float size, float damping) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    double getSampleRate() const noexcept { return sampleRate; }
    int getLineCapacity() const noexcept { return lineCapacity; }
    int getPreDelayCapacity() const noexcept { return preDelayCapacity; }

private:
    static constexpr int maxChunk = 32; // samples each processing stage runs over at a time

    void updatePhasorSteps (const ReverbType& t) noexcept;

    // The last result of a costly function of one or two block values, which mostly repeat from
    // call to call once the smoothing has settled.
    struct Memo
    {
        float a = std::numeric_limits<float>::quiet_NaN(), b = 0.0f, value = 0.0f;

        template <typename Function>
        float get (float x, float y, Function&& f) noexcept
        {
            if (! (x == a && y == b))
            {
                a = x;
                b = y;
                value = f();
            }
            return value;
        }
    };
    void clearMemos() noexcept;

    float sampleRate = 48000.0f;

    std::vector<float> lines[numLines];
    int lineCapacity = 0;
    int lineWrite = 0;

    std::vector<float> preDelay[2];
    int preDelayCapacity = 0;
    int preDelayWrite = 0;

    std::vector<float> diffusers[2][4];
    int diffuserWrite[2][4] {};
    int diffuserLength = 0;

    alignas (16) float smoothedLength[numLines] {};
    alignas (16) float feedbackGain[numLines] {};
    alignas (16) float dampState[numLines] {};
    alignas (16) float highPassState[numLines] {};
    alignas (16) float phasorSin[numLines] {};
    alignas (16) float phasorCos[numLines] {};
    alignas (16) float stepCos[numLines] {};
    alignas (16) float stepSin[numLines] {};
    const ReverbType* phasorStepsFor = nullptr;

    float smoothedPreDelay = 0.0f;
    float smoothedDepth = 0.0f;
    float smoothedOutputGain = 0.0f;
    bool started = false;

    Memo lineGainMemo[numLines], smoothingMemo, outputGainMemo, dampMemo, highPassMemo, balanceMemo;

    float dcInput[2] {};
    float dcOutput[2] {};
    float level[2] {};
    float balanceGain[2] { 1.0f, 1.0f };

    struct
    {
        EffectParam type, size, damping;
    } params;
};
} // namespace kv
