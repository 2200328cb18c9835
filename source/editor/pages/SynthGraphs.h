#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

namespace kv
{
// The arithmetic behind the SYNTH page's pictures, apart from the drawing, so each can be checked
// on its own. Every function takes any input (sizes of zero, values out of range, non-finite
// numbers) and returns finite results.

//==============================================================================
// Filter response

// Magnitude (linear) of the filter type's closed-form response at a frequency, for a cutoff in Hz
// and a resonance 0..1: the 2-pole types 0-6 with damping 2 - 1.95 x resonance (the 24 dB types
// squared), the combs 7 and 8. Types outside 0..8 read as 1 (flat).
double filterMagnitude (int type, double frequency, double cutoff, double resonance) noexcept;
// The level drawn for a magnitude: 20 log10 (m) clamped to -40..+30 dB, -40 for m = 0.
double filterLevelDb (double magnitude) noexcept;
// Frequency of curve point i of n (20 Hz .. 20 kHz, log spaced).
double filterCurveFrequency (int index, int numPoints) noexcept;
// x of a frequency on the graph's log axis (20 Hz at x = 1, 20 kHz at W + 1).
float filterGraphX (double frequency, float innerWidth) noexcept;
// y of a level: 0 dB in the middle, +-36 dB at the edges of the inner height.
float filterGraphY (double levelDb, float innerHeight) noexcept;

//==============================================================================
// Envelope

// Share of the width a segment of t milliseconds takes before rescaling: 0.08 at 0 ms growing
// logarithmically (0.33 at 5000 ms). Negative and non-finite times count as 0.
float envelopeTimeToWidth (float milliseconds) noexcept;

struct EnvelopeShape
{
    // In the graph's coordinates: the curve's points and the quadratic curves' control points.
    juce::Point<float> start, attackControl, attackEnd, decayControl, decayEnd, holdEnd, releaseControl, end;
    // The guide lines' x: the end of the attack, the decay and the hold.
    int guideX[3] {};
};
// The shape for times in ms and a sustain in percent in a graph of the given size (8 px margins).
EnvelopeShape makeEnvelopeShape (float attackMs, float decayMs, float sustainPercent, float releaseMs,
                                 int width, int height) noexcept;
juce::Path makeEnvelopePath (const EnvelopeShape& shape);

//==============================================================================
// Wavetable display

// Phase after an oscillator's warp (mode 0-5 in the warp choice order, amount 0..1) at phase 0..1.
float warpDisplayPhase (int mode, float phase, float amount) noexcept;
// The position (0..100) a click at x sets on a display of that width (14 px insets on both sides);
// nothing when the display is too narrow to have an inner width or x is not a number.
std::optional<float> wavetablePositionAt (float x, int width) noexcept;
// The highlighted layer (0 front .. 21 back) for a position 0..1.
int wavetableCurrentLayer (float position01) noexcept;

//==============================================================================
// LFO display

// The value drawn at phase p (0..1 across the picture) for the cycle the LFO is in: the random
// shapes show the values the engine plays in that cycle, and the right edge shows the end of the
// cycle rather than the first value of the next one.
float lfoDisplayValue (int shape, double p, std::int64_t cycle, int lfoIndex) noexcept;
} // namespace kv
