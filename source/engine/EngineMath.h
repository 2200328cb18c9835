#pragma once

// Small numeric helpers shared by the engine's stages.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>

namespace kv
{
// Nearest integer of a parameter value (halves to even), clamped to lo..hi; a non-finite value
// reads as `fallback`. Clamping comes first, so a huge value cannot overflow the conversion.
inline int nearestInt (float value, int lo, int hi, int fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;
    const float clamped = juce::jlimit ((float) lo, (float) hi, value);
    return juce::jlimit (lo, hi, juce::roundToInt (clamped));
}

// The cubic ease 3u^2 - 2u^3 used by the engine's crossfades (u in 0..1).
inline float smoothstep (float u) noexcept { return (3.0f - 2.0f * u) * u * u; }

// A parameter value as the audio thread reads it (no ordering needed: each value stands alone).
inline float readValue (const std::atomic<float>* v) noexcept
{
    return v->load (std::memory_order_relaxed);
}
} // namespace kv
