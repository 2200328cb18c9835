#pragma once

#include "Effect.h"

namespace kv
{
// Bit crusher: holds a sample at a chosen rate and quantises it to a fractional number of levels.
struct CrushFx final : Effect
{
    float sampleRate = 48000.0f;
    float holdPhase = 1.0f;
    float held[2] {};

    void prepare (double newSampleRate) noexcept;
    // Fresh start: the next sample takes a new value.
    void reset() noexcept override;
    // In place. bits 1..16 (not rounded), rate in Hz.
    void process (float* const* channels, int numChannels, int numSamples, float bits, float rate) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    struct
    {
        EffectParam bits, rate;
    } params;
};
} // namespace kv
