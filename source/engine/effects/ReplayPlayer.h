#pragma once

// What the stutter and the reverse share: the replaying voices and the tempo grid they trigger on.
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace kv
{
// One replaying voice of the stutter or the reverse: where in the capture it began and how far it
// has played. Each effect has two: A, the one playing, and B, the one fading out.
struct ReplayPlayer
{
    bool active = false;
    double start = 0.0;    // capture position where it began
    double position = 0.0; // samples played
    int repeats = 0;       // stutter only
    float targetGain = 1.0f;
    float gain = 1.0f;
};

namespace replay
{
constexpr double halfPi = juce::MathConstants<double>::halfPi;

inline double finiteOr (double x, double fallback) noexcept { return std::isfinite (x) ? x : fallback; }

// Grid cell of sample i of a call: floor ((i / samplesPerBeat + ppq) / beats). The position is
// limited so that a garbage host position cannot overflow the integer.
inline std::int64_t gridCell (int i, double samplesPerBeat, double ppq, double beats) noexcept
{
    const double cell = std::floor (((double) i / samplesPerBeat + ppq) / beats);
    return (std::int64_t) juce::jlimit (-1.0e15, 1.0e15, cell);
}

inline double sanePpq (double ppq) noexcept { return juce::jlimit (-1.0e12, 1.0e12, finiteOr (ppq, 0.0)); }

inline double saneSamplesPerBeat (double samplesPerBeat, double sampleRate) noexcept
{
    // 120 bpm when the value is unusable.
    return std::isfinite (samplesPerBeat) && samplesPerBeat >= 1.0 ? samplesPerBeat : sampleRate * 0.5;
}
} // namespace replay
} // namespace kv
