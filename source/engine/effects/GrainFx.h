#pragma once

#include "CaptureBuffer.h"
#include "Effect.h"

#include <cstdint>

namespace kv
{
struct Grain
{
    bool active = false;
    double readPosition = 0.0; // capture samples
    double speed = 1.0;        // negative when reversed
    double age = 0.0;          // samples played
    double length = 0.0;       // samples
    float gainLeft = 1.0f, gainRight = 1.0f;
    // Hann window phase as a rotating unit vector (cos, sin of 2 pi age / length).
    double windowCos = 1.0, windowSin = 0.0;
    double stepCos = 1.0, stepSin = 0.0;
};

// Scatters up to 48 Hann-windowed grains over the last seconds of input, forwards, backwards,
// both at random, or from a frozen recording, with feedback of its own output into the recording.
// The output is fully wet.
class GrainFx final : public Effect
{
public:
    static constexpr int maxGrains = 48;
    static constexpr double captureSeconds = 4.0;
    static constexpr std::uint64_t initialSeed = 24301;

    enum Mode
    {
        Forward = 0,
        Reverse = 1,
        Both = 2,
        Freeze = 3
    };

    GrainFx(); // usable at a provisional 48 kHz until prepared

    // Sizes the capture (4 s, filtered) for the rate and resets. Allocates.
    void prepare (double sampleRate);
    // Every grain inactive, generator reseeded, feedback cleared, next grain due at once; the
    // capture keeps its recording and the head points at its newest frame.
    void reset() noexcept override;
    // Keeps the capture recording while the effect is bypassed. A capture that may just have
    // recorded the same signal (the stutter's, with the slots between them bypassed) can lend
    // its filtered frames when it did.
    void feed (const float* const* channels, int numChannels, int numSamples,
               const CaptureBuffer* sameSignal = nullptr) noexcept;

    // mode 0..3, size 10..500 ms, density 1..60 grains per second, pitch -24..24 semitones,
    // spray 0..100, feedback 0..90.
    void process (float* const* channels, int numChannels, int numSamples,
                  int mode, float sizeMs, float density, float pitch, float spray, float feedback) noexcept;

    void prepare (double newSampleRate, const EffectParameters& parameters) override;
    // The bypass feed lends the frames of this capture when it recorded the same signal (the
    // chain passes the stutter's: with the slots between them bypassed, it heard the same input).
    void feedAlongside (const CaptureBuffer* other) noexcept { sameSignalCapture = other; }
    void feed (float* const* channels, int numChannels, int numSamples) noexcept override;
    void process (float* const* channels, int numChannels, int numSamples, const EffectContext& context) noexcept override;

    void spawnGrain (int head, double length, double ratio, float spray, int mode) noexcept;

    const CaptureBuffer& getCapture() const noexcept { return capture; }
    const Grain& getGrain (int index) const noexcept { return grains[index]; }
    int getNumActiveGrains() const noexcept;
    int getHeadPosition() const noexcept { return headPosition; }

private:
    // The 48-bit linear congruential step of juce::Random; a draw is the upper 32 of the 48 bits.
    std::uint32_t nextDraw() noexcept;
    float nextUnit() noexcept { return (float) ((double) nextDraw() / 4294967296.0); }
    bool nextBool() noexcept { return (nextDraw() & 0x40000000u) != 0; }

    void headAtNewestFrame() noexcept;

    double sampleRate = 48000.0;
    double nextGrainIn = 0.0;
    CaptureBuffer capture;
    Grain grains[maxGrains];
    std::uint64_t activeMask = 0; // bit i set while grains[i] is active
    std::uint64_t seed = initialSeed;
    int headPosition = 0;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    const CaptureBuffer* sameSignalCapture = nullptr;

    struct
    {
        EffectParam mode, size, density, pitch, spray, feedback;
    } params;
};
} // namespace kv
