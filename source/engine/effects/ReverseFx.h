#pragma once

#include "CaptureBuffer.h"
#include "Effect.h"
#include "ReplayPlayer.h"

#include <cstdint>

namespace kv
{
// Plays tempo-sized slices of the recent input backwards: each slice starts when its grid cell
// begins and plays what came before that moment, newest first.
class ReverseFx final : public Effect
{
public:
    static constexpr double captureSeconds = 7.0;

    ReverseFx(); // usable at a provisional 48 kHz until prepared

    // Sizes the capture (7 s, unfiltered) for the rate and resets the playback. Allocates.
    void prepare (double sampleRate);
    void reset() noexcept override;
    void arm() noexcept override { trigger = armed = true; }
    void feed (const float* const* channels, int numChannels, int numSamples) noexcept;

    void process (float* const* channels, int numChannels, int numSamples,
                  double samplesPerBeat, double ppqPosition, double lengthBeats) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    void feed (float* const* channels, int numChannels, int numSamples) noexcept override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    const CaptureBuffer& getCapture() const noexcept { return capture; }
    const ReplayPlayer& getPlayerA() const noexcept { return playerA; }
    double getFadeLength() const noexcept { return fadeLength; }

private:
    void playerFrame (const ReplayPlayer& p, double maxSpan, float (&values)[2]) const noexcept;

    double sampleRate = 48000.0;
    double fadeLength = 240.0;
    double fadeCountdown = 0.0;
    CaptureBuffer capture;
    ReplayPlayer playerA, playerB;
    bool trigger = false;
    bool armed = false;
    std::int64_t lastCell = 0;

    struct
    {
        EffectParam length;
    } params;
};
} // namespace kv
