#pragma once

#include "CaptureBuffer.h"
#include "Effect.h"
#include "ReplayPlayer.h"

#include <cstdint>

namespace kv
{
// Loops a tempo-sized slice of the recent input, with optional pitch and decay per repeat,
// retriggered on a tempo grid. The first pass after a trigger plays the input as it records it;
// later passes loop the recorded slice.
class StutterFx final : public Effect
{
public:
    static constexpr double captureSeconds = 4.5;

    StutterFx(); // usable at a provisional 48 kHz until prepared

    // Sizes the capture (4.5 s, filtered) for the rate and resets the playback. Allocates.
    void prepare (double sampleRate);
    // Both players idle, counters 0, trigger and armed cleared. The capture keeps its recording.
    void reset() noexcept override;
    // Starts a fresh slice on the next sample, without a crossfade (the effect is coming in from
    // silence: switched on, or its mix raised from zero).
    void arm() noexcept override { trigger = armed = true; }
    // Keeps the capture recording while the effect is bypassed.
    void feed (const float* const* channels, int numChannels, int numSamples) noexcept;

    // lengthBeats: slice length; repeatBeats: retrigger grid, -1 for "free" (loop until re-armed);
    // decay 0..100 (each repeat is 1 - decay / 200 as loud as the one before); pitch -12..12
    // semitones for the repeats.
    void process (float* const* channels, int numChannels, int numSamples,
                  double samplesPerBeat, double ppqPosition,
                  double lengthBeats, double repeatBeats, float decay, float pitch) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    void feed (float* const* channels, int numChannels, int numSamples) noexcept override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    const CaptureBuffer& getCapture() const noexcept { return capture; }
    const ReplayPlayer& getPlayerA() const noexcept { return playerA; }
    double getFadeLength() const noexcept { return fadeLength; }

private:
    // Both channels of a player's output (left into values[0], right into values[1]).
    void playerFrame (const ReplayPlayer& p, double sliceLength, float pitchRatio, float (&values)[2]) const noexcept;
    static void advance (ReplayPlayer& p, double sliceLength, float pitchRatio, float decayFactor, float gainSmoothing) noexcept;

    double sampleRate = 48000.0;
    double fadeLength = 240.0;
    double fadeCountdown = 0.0;
    float gainSmoothing = 0.0f;
    int holdMargin = 0;
    CaptureBuffer capture;
    ReplayPlayer playerA, playerB;
    bool trigger = false;
    bool armed = false;
    std::int64_t lastCell = 0;

    struct
    {
        EffectParam length, hold, decay, pitch;
    } params;
};

} // namespace kv
