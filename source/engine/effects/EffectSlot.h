#pragma once

#include "Effect.h"

namespace kv
{
// The on/off fade, wet smoothing and bypass state of one slot of the effect chain.
// A slot starts bypassed, so the first call that finds its effect switched on resets the effect.
struct EffectSlot
{
    float fade = 0.0f;        // on/off fade level 0..1
    float wetTarget = 0.0f;   // wet level aimed at by the previous call
    float smoothedWet = 0.0f; // smoothed wet level at the end of the previous call
    bool smootherStarted = false;
    bool bypassed = true;
    EffectParam on, mix;     // bound at prepare, kept through resets
    double wetRate = 0.0;    // sample rate wetCoefficient was computed for
    float wetCoefficient = 0.0f;

    void bind (const EffectParameters& parameters) noexcept
    {
        on = { parameters, "on" };
        mix = { parameters, "mix" };
    }

    void reset() noexcept
    {
        fade = 0.0f;
        wetTarget = 0.0f;
        smoothedWet = 0.0f;
        smootherStarted = false;
        bypassed = true;
    }
};

// x / n for a block length n, where a power-of-two length (the chain's 32) multiplies by the
// reciprocal instead, which gives exactly the same float.
struct BlockDivider
{
    explicit BlockDivider (int n) noexcept
        : divisor ((float) n), reciprocal (1.0f / (float) n), exact (n > 0 && (n & (n - 1)) == 0) {}

    float operator() (float x) const noexcept { return exact ? x * reciprocal : x / divisor; }

    float divisor, reciprocal;
    bool exact;
};

// Parameters arrive as effective values, which modulation keeps inside their ranges; this guard
// also keeps a non-finite or out-of-range value from reaching a feedback path or a delay index.
inline float clampParameter (float value, float low, float high) noexcept
{
    if (! (value >= low)) // catches NaN too
        return low;
    return value > high ? high : value;
}
} // namespace kv
