#pragma once

#include "Effect.h"
#include "ModulatedLine.h"

#include <vector>

namespace kv
{
// Flanger: a short delay (0.3 ms up to 8 ms) swept by a raised cosine, with feedback through
// tanh; the right channel's sweep leads the left one's by a quarter cycle. Output is fully wet.
struct FlangerFx final : Effect, modulated::LineState
{
    FlangerFx();

    void prepare (double newSampleRate);
    void reset() noexcept override;
    void feed (const float* const* channels, int numChannels, int numSamples) noexcept;
    // In place. rate in Hz, depth 0..100, feedback 0..95.
    void process (float* const* channels, int numChannels, int numSamples, float rate, float depth,
                  float feedback) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    // Back from bypass the lines (kept filled by the feed) and the sweep carry on.
    void resume() noexcept override {}
    void feed (float* const* channels, int numChannels, int numSamples) noexcept override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    struct
    {
        EffectParam rate, depth, feedback;
    } params;
};
} // namespace kv
