#pragma once

// The step clock shared by the sequencer and the arpeggiator: the rate table, the block's window
// on the musical timeline (host position while it plays, an own clock while it is stopped), the
// jump rule, swing, step positions in samples and the gate bookkeeping of the sounding notes.

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/EngineMath.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kv
{
constexpr int numStepRates = 12;
constexpr int maxSoundingNotes = 32;

// Gate end of notes held until the next step start. Not -1: positions before 0 are real positions
// while a host plays a pre-roll or a count-in, and a gate may end there.
constexpr double noGateEnd = -std::numeric_limits<double>::infinity();

// Beats (quarter notes) per step for the twelve choices of `syncRateChoices`.
extern const double stepRateBeats[numStepRates];

// Beats per step for a rate parameter value (rounded, clamped to the table).
double beatsPerStep (float rateValue) noexcept;

// Division and remainder rounded towards minus infinity: step numbers are negative while a host
// plays a pre-roll or a count-in, and a step index must still land inside 0 .. divisor - 1.
inline std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline std::int64_t floorMod (std::int64_t a, std::int64_t b) noexcept
{
    const auto r = a % b;
    return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}


// A finite value, or the fallback.
inline double finiteOr (double v, double fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// Binds the clock and sounding-note members of one note generator of the processor (each keeps
// its own set of members) and runs the logic both generators share. Built on the stack once per
// block; `beginBlock` fills in the block's window.
struct StepClock
{
    double& ownPpq;             // own clock position in quarter notes
    double& gateEnd;            // where the sounding notes end, noGateEnd for none (held to the next step)
    bool& running;
    bool& lastStepValid;
    std::int64_t& lastStep;     // absolute number of the last step started
    int* sounding;              // maxSoundingNotes slots
    int& soundingCount;
    int& outChannel;

    // The block's window: start e, quarter notes per sample f, end g, length n.
    double blockStart = 0.0, beatsPerSample = 0.0, blockEnd = 0.0;
    int numSamples = 0;

    // Note-offs (velocity 0) for every sounding note at the position; no note sounds afterwards.
    void flush (juce::MidiBuffer& midi, int samplePosition);

    // Ends the notes at the block start (when anything sounds or the clock ran) and forgets the
    // last step; with `rewind` the own clock goes back to 0.
    void stop (juce::MidiBuffer& midi, bool rewind);

    // Sets the block's window. While the host plays the window starts at its position, otherwise
    // at the own clock, which then moves on to the block's end. Returns false when the window is
    // unusable (no samples, no valid rate or tempo); the clock then does nothing this block.
    bool beginBlock (bool hostPlaying, double hostPpq, double bpm, double sampleRate, int n);

    // Start and jump rule: a clock that was not running, or a window that lies more than one step
    // before or four steps after the last step, ends the notes at sample 0 and restarts the step
    // count. Marks the clock running. Returns true when the count restarted.
    bool restartIfJumped (juce::MidiBuffer& midi, double stepBeats);

    // The first and last step numbers that may start in this block.
    std::int64_t firstStep (double stepBeats) const noexcept;
    std::int64_t lastCandidate (double stepBeats) const noexcept;

    // Start of step v in quarter notes; swing (0..1) delays odd steps by up to a third of a step.
    static double stepStart (std::int64_t v, double stepBeats, double swing) noexcept;

    // Sample position of a musical position when it falls inside the block.
    bool positionInBlock (double ppq, int& samplePosition) const noexcept;

    // Sample position of a musical position, clamped into the block.
    int clampedPosition (double ppq) const noexcept;

    // Ends the sounding notes at their gate when the gate falls before `ppq` (a step start).
    void endGateBefore (juce::MidiBuffer& midi, double ppq);

    // After the block's steps: ends the sounding notes when their gate falls inside the block.
    void endGateInBlock (juce::MidiBuffer& midi);

    // Starts a note at the position unless 32 notes sound or the note lies outside 0..127; the
    // first note of a chord picks the output channel. Returns true when the note was sent.
    bool startNote (juce::MidiBuffer& midi, int note, int velocity, int samplePosition, int channel);
};
} // namespace kv
