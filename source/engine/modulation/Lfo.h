#pragma once

#include <atomic>
#include <cstdint>

namespace kv
{
// LFO shapes in the order of the shape choice list; any other index plays the sine.
enum LfoShape : int
{
    LfoSine = 0,
    LfoTriangle = 1,
    LfoSawUp = 2,
    LfoSawDown = 3,
    LfoSquare = 4,
    LfoRandom = 5,
    LfoSmoothRandom = 6
};

// Length of one cycle of each tempo-synced LFO rate, in quarter notes ("8 Bars" .. "1/32").
inline constexpr double lfoRateBeats[] = { 32.0, 16.0, 8.0, 4.0, 2.0, 4.0 / 3.0, 1.0,
                                           2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
inline constexpr int numLfoRates = (int) (sizeof (lfoRateBeats) / sizeof (lfoRateBeats[0]));

// Values an LFO setting falls back to when its host value is not finite (the parameters' defaults).
inline constexpr float lfoDefaultShape = 0.0f;  // Sine
inline constexpr float lfoDefaultSync = 1.0f;   // synced
inline constexpr float lfoDefaultRate = 3.0f;   // 1 Bar
inline constexpr float lfoDefaultHz = 1.0f;
inline constexpr float lfoDefaultPhase = 0.0f;
inline constexpr float lfoDefaultSmooth = 0.0f;

// The free-running phase accumulator wraps here, so a free Random LFO repeats every 1024 cycles.
inline constexpr double lfoFreePhaseWrap = 1024.0;

// A value in [0, 1) that depends only on the cycle number and the LFO, so the engine and the LFO
// display draw the same random sequence.
float lfoRandom (std::int64_t cycle, int lfoIndex) noexcept;

// The cycle number a phase (in cycles) is in: its whole part, folded back into range far beyond
// any real position instead of overflowing (the number lfoShape's random shapes use).
std::int64_t lfoCycleOf (double phase) noexcept;

// The unipolar (0..1) value of an LFO shape at a phase given in cycles (any real number).
float lfoShape (int shape, double phase, int lfoIndex) noexcept;
// The LFO's parameter values, resolved once to pointers.
struct LfoParamRefs
{
    const std::atomic<float>* shape = nullptr;
    const std::atomic<float>* sync = nullptr;
    const std::atomic<float>* rate = nullptr;
    const std::atomic<float>* hz = nullptr;
    const std::atomic<float>* phase = nullptr;
    const std::atomic<float>* smooth = nullptr;
};
} // namespace kv
