#pragma once

#include "Effect.h"
#include "ModulatedLine.h"

#include <vector>

namespace kv
{
// Chorus: one delay line per channel read 12 ms back, plus or minus up to 6 ms moved by a sine;
// the right channel's sine leads the left one's by a quarter cycle. Output is fully wet.
struct ChorusFx final : Effect, modulated::LineState
{
    ChorusFx();

    void prepare (double newSampleRate);
    void reset() noexcept override;
    // While the slot is bypassed: keep the lines filled (a mono input fills both) without
    // moving the oscillator or changing the channels.
    void feed (const float* const* channels, int numChannels, int numSamples) noexcept;
    // In place. depth 0..100, rate in Hz.
    void process (float* const* channels, int numChannels, int numSamples, float depth, float rate) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    // Back from bypass the lines (kept filled by the feed) and the oscillator carry on.
    void resume() noexcept override {}
    void feed (float* const* channels, int numChannels, int numSamples) noexcept override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    struct
    {
        EffectParam depth, rate;
    } params;
};
} // namespace kv
