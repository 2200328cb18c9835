#pragma once

// The oscillator section of one voice: four oscillators, each a wavetable oscillator (morphing
// position, five phase-warp modes, up to seven unison voices) or a grain oscillator (up to 24
// Hann-windowed grains read from the same banks).
//
// How a voice uses it
// -------------------
//   kv::VoiceOscillators oscillators;
//
//   // once, when the voice is built:
//   oscillators.setParameters (&voiceParameters);
//
//   // setCurrentPlaybackSampleRate (allocates; never on the audio thread's render path):
//   oscillators.prepare (sampleRate);                  // rate <= 0 leaves everything as it was
//
//   // startNote, step 7 (after the note's own random value was drawn):
//   oscillators.resetPhases (random);                  // unison voice 0 at phase 0, voices 1..6
//                                                      // random; every grain slot inactive
//   // startNote, step 11:
//   oscillators.startNote (reader);                    // states from the parameters at once
//
//   // renderChunk, once per chunk of 1..32 samples, after both buses were cleared:
//   kv::OscillatorChunk chunk;
//   chunk.numSamples = n;
//   chunk.pitchRatio = kv::VoiceOscillators::pitchRatio (transpose, smoothedBend, tune);
//   chunk.frequency  = currentFrequency;
//   chunk.banks      = &kv::getWavetableBanks();
//   chunk.random     = &random;                        // the voice's generator (grain draws)
//   chunk.filterBus[0..1] / chunk.directBus[0..1] = the voice's bus channels;
//   const bool fedFilter = oscillators.render (chunk, reader);
//
// The render call ADDS the oscillators routed to the filter into the filter bus and the others
// into the direct bus (crossfading between the two over 3 ms when the routing changes) and returns
// whether any oscillator fed the filter bus in this chunk (for the filter's hold time).
// Retriggers (mono and legato) call nothing here: phases run on freely.
//
// Every per-chunk parameter is read through a kv::ParameterReader, which the voice binds to its
// getModulatedValue so global and per-voice modulation apply:
//   auto reader = kv::ParameterReader::of (lambdaCallingGetModulatedValue);
// A default-constructed reader reads the raw values.
//
// What one chunk does per oscillator: the configuration (on, table, unison, warp mode, mode) is
// compared with the one in use; a change fades the oscillator out over 3 ms, switches while silent
// and fades it in again over the next 3 ms. Position and warp follow their parameters with a 10 ms
// smoother, unison pan gains with 5 ms, both interpolated per sample inside the chunk. Each unison
// voice picks the mip level whose top harmonic stays below half the rate (widened by the warp
// mode's bandwidth factor); a unison voice at or above half the rate is silent. Warp modes other
// than Off render at twice the rate through a half-band polyphase IIR decimator, with 2-sample
// polynomial corrections at the jumps and kinks the warp puts into the waveform (a correction due in
// the sample after the chunk carries over into the next chunk).
//
// Real time: render never allocates, locks or calls into the system; prepare does the allocation
// (and builds the process-wide approximation tables on first use). One instance per voice, used
// from the audio thread only, apart from setParameters and prepare.
//
// Cost: the unison voices run through an SSE2 loop four samples at a time, or an AVX2 loop eight at
// a time where the processor has it (OscillatorKernel.cpp); unwarped voices that read the same
// frames render group by group together, sixteen samples at a time with AVX-512 (as do grains,
// each reading a frame crossfaded once when it starts); a position right on a frame reads one
// frame instead of two (and the eight-wide loop reads a moving one that stays between two frames
// for the chunk without choosing frames per sample); silent unison voices (gain 0) only
// advance their phase; the warp functions use polynomial approximations good to a few parts in
// 10^7 instead of pow and sin per sample; the 2x path decimates without running the unused
// up-sampling filter (its output would be discarded) and is bit-identical to the framework's
// oversampler's down path. Phases are kept as 32-bit fixed point (exact wrap and event detection);
// getPhase shows them as 0..1. Per-chunk values that only change with their inputs (detune ratios,
// pan targets, the oscillator's transposition, the unison voices' increments and mip levels) are
// kept between chunks keyed on the exact input values, so they are what recomputing them would give.

#include "engine/voice/VoiceParameters.h"
#include "engine/oscillator/Wavetable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace kv
{
namespace detail
{
struct LevelView;
}

struct OscillatorState
{
    int table = 0;           // bank index in use (rounded, ties to even)
    int unison = 1;          // unison voices in use, 1..7
    int warpMode = 0;        // 0 Off, 1 Bend, 2 Sync, 3 Mirror, 4 Pulse, 5 FM
    int grain = 0;           // 1 in grain mode
    bool on = false;
    float fade = 0.0f;       // configuration fade 0..1
    float position = 0.0f;   // smoothed position 0..1
    float warp = 0.0f;       // smoothed warp amount 0..1
    float toFilter = 1.0f;   // smoothed routing, 1 = filter bus
    float panGains[7][2] {}; // smoothed left/right gain per unison voice; panGains[0][0] = -1: unset
};

// One grain of a grain oscillator (the grain effect has grains of its own, kv::Grain).
struct OscillatorGrain
{
    bool active = false;
    float phase = 0.0f;      // 0..1
    float increment = 0.0f;  // cycles per sample
    float position = 0.0f;   // morph position 0..1
    float gainLeft = 0.0f, gainRight = 0.0f;
    int age = 0, length = 0; // samples
    int level = 0;           // mip level
    float windowRate = 0.0f; // window cycles per sample (1 / length)
    float windowTurn[2] {};  // cos and sin of the window's advance over four samples
    // The grain's frame premixed in the voice's pool (see VoiceOscillators), and the pool's units
    // it takes; nullptr and 0 while it reads the table's frames.
    const float* premixedFrame = nullptr;
    std::uint64_t premixedUnits = 0;
};

struct GrainEngine
{
    static constexpr int numGrains = 24;
    std::array<OscillatorGrain, numGrains> grains {};
    float spawnCountdown = 0.0f; // samples
    std::uint32_t activeMask = 0; // bit g set while grains[g] is active
    // Units of the voice's premixed-frame pool held by this engine's grains, and the table their
    // frames were mixed from.
    std::uint64_t premixedUnits = 0;
    const Wavetable* premixedTable = nullptr;

    void clear() noexcept
    {
        for (auto& g : grains)
        {
            g.active = false;
            g.premixedFrame = nullptr;
            g.premixedUnits = 0;
        }
        activeMask = 0;
        premixedUnits = 0;
    }
};

struct OscillatorChunk
{
    int numSamples = 0;                       // 1..32
    float pitchRatio = 1.0f;                  // transpose, bend and tune of the voice
    float frequency = 440.0f;                 // the voice's current (glided) frequency in Hz
    const WavetableBankList* banks = nullptr;
    juce::Random* random = nullptr;           // the voice's generator, for the grain draws
    float* filterBus[2] {};
    float* directBus[2] {};
};

class VoiceOscillators
{
public:
    static constexpr int numOscillators = 4;
    static constexpr int maxUnison = 7;
    static constexpr int maxChunk = 32;

    VoiceOscillators();
    ~VoiceOscillators();

    void setParameters (const VoiceParameters* parametersToUse) noexcept { parameters = parametersToUse; }

    // Takes the sample rate and builds the four 2x decimators. Allocates: call it from
    // setCurrentPlaybackSampleRate, not while rendering. A rate <= 0 changes nothing.
    void prepare (double sampleRate);
    double getSampleRate() const noexcept { return rate; }

    // Note start: phases (unison voice 0 at 0, voices 1..6 at successive random values, oscillator by
    // oscillator) and empty grain engines whose first grain starts on the first sample.
    void resetPhases (juce::Random& random) noexcept;
    // Note start: every oscillator takes its configuration, position, warp and routing from the
    // parameters at once (fade = on ? 1 : 0), pan gains unset, decimators cleared.
    void startNote (const ParameterReader& read) noexcept;

    // Renders one chunk of all four oscillators and adds it into the buses; returns whether any
    // oscillator fed the filter bus.
    bool render (const OscillatorChunk& chunk, const ParameterReader& read) noexcept;

    // 2^(transpose / 12 + bend / 12 + tune / 1200): the pitch ratio a voice hands to render.
    static float pitchRatio (float transposeSemitones, float bendSemitones, float tuneCents) noexcept;

    const OscillatorState& getState (int oscillator) const noexcept { return states[(size_t) oscillator]; }
    const GrainEngine& getGrainEngine (int oscillator) const noexcept { return grainEngines[(size_t) oscillator]; }
    float getPhase (int oscillator, int unisonVoice) const noexcept;
    void setPhase (int oscillator, int unisonVoice, float phase) noexcept;

    // For tests: render the wavetable oscillators with the plain per-sample loop that the vector loop
    // must match.
    void setReferenceRendering (bool shouldUseReference) noexcept { referenceRendering = shouldUseReference; }

    // The 2x decimator of the warp modes: the down path of a one-stage (2x), maximum-quality half-band
    // polyphase IIR oversampler for two channels, processing blocks of at most 2 x 32 samples.
    class Decimator
    {
    public:
        Decimator();
        void reset() noexcept;
        // in: 2n samples per channel; out: n samples per channel (may alias nothing in `in`).
        void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;
        int getNumCoefficients() const noexcept { return numCoefficients; }

    private:
        template <int stages>
        void processLanes (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

        static constexpr int maxCoefficients = 16;
        int numCoefficients = 0, directStages = 0;
        float coefficients[maxCoefficients] {};
        // Both paths of both channels side by side: lanes {left direct, left delayed, right direct,
        // right delayed}; a path with fewer sections gets coefficient 1, which passes its input
        // through unchanged while its state stays 0.
        int laneStages = 0;
        alignas (16) float laneCoefficients[maxCoefficients][4] {};
        alignas (16) float laneState[maxCoefficients][4] {};
        alignas (16) float previousOutput[4] {};
    };

private:
    struct Parameters;

    bool renderOscillator (int index, const OscillatorChunk& chunk, const ParameterReader& read,
                           const WavetableBankList& banks) noexcept;
    void renderWavetable (int index, const Parameters& p, const Wavetable& table, float frequency,
                          float positionBefore, float warpBefore, int n) noexcept;
    bool usePremixedFrames (detail::LevelView& view, int level, float positionStart, float positionEnd,
                            int samplesRead, int& premixedLevel) noexcept;
    void renderGrains (int index, const Parameters& p, const Wavetable& table, float frequency,
                       juce::Random& random, int n) noexcept;

    const VoiceParameters* parameters = nullptr;
    double rate = 0.0;
    float inverseRate = 0.0f; // 1 / rate, rounded to float
    bool prepared = false;
    bool referenceRendering = false;

    std::array<OscillatorState, numOscillators> states {};
    std::array<std::array<std::uint32_t, maxUnison>, numOscillators> phases {}; // cycles in 0.32 fixed point
    std::array<GrainEngine, numOscillators> grainEngines {};
    std::array<std::unique_ptr<Decimator>, numOscillators> decimators;
    std::array<std::array<float, 2>, numOscillators> carriedCorrection {}; // edge correction due in the next chunk

    // Caches of per-chunk values that only change with their parameters.
    struct OscillatorCache
    {
        float detune = -1.0f;
        int unison = 0;
        float ratios[maxUnison] {};
        float spread = -1.0f, pan = -1000.0f, gain = -1.0f;
        float panTargets[maxUnison][2] {};
        bool silentTargets[maxUnison] {}; // both of panTargets[k] are 0
        // 2^(semi / 12 + octave + fine / 1200) for the values it was computed from (NaN: none yet).
        float semi = std::numeric_limits<float>::quiet_NaN(), octave = 0.0f, fine = 0.0f;
        float transposition = 1.0f;
        // Per unison voice: mip level (-1: silent, at or above half the rate) and phase increment,
        // for the frequency, bandwidth, rate, rendering rate, detune and unison count they were
        // computed for (NaN frequency: none yet).
        float stepFrequency = std::numeric_limits<float>::quiet_NaN(), stepBandwidth = 0.0f, stepInverseRate = 0.0f;
        float stepDetune = 0.0f;
        int stepUnison = 0;
        bool stepOversampled = false;
        int levels[maxUnison] {};
        std::uint32_t fixedIncrements[maxUnison] {};
    };
    std::array<OscillatorCache, numOscillators> caches {};
    int coefficientChunk = -1;
    float fadeStep = 0.0f, smoothCoefficient = 0.0f, panCoefficient = 0.0f;

    alignas (16) float scratch[2][maxChunk] {};
    alignas (16) float oversampled[2][2 * maxChunk] {};
    // The two frames around a steady position, crossfaded once per chunk and level for all unison
    // voices (levels of at most premixMaxSize samples), with their edge taps. The mixed frame starts
    // at premixed + 1 with its wrapped neighbours around it (its last sample before it, its first
    // two after it), so that every interpolation reads four contiguous samples.
    static constexpr int premixMaxSize = 1024;
    alignas (16) float premixed[premixMaxSize + 4] {};
    alignas (16) float premixedEdges[Wavetable::edgeTapsPerFrame] {};

    // Grains read one frame premixed at their start (detail::premixGrainFrame) instead of
    // crossfading two frames per sample, where their frame fits a pool shared by the four grain
    // engines: grainPoolUnits units of 256 samples and 8 spare floats, a frame of s samples
    // (s <= 2048) taking s / 256 adjacent units from a multiple of that count, its wrapped
    // neighbours in the spare floats. Allocated by prepare (about 50 kB); a grain finding no room
    // reads the two frames.
    static constexpr int grainPoolUnits = 48; // at most 64: the units are the bits of a mask
    static constexpr int grainUnitSamples = 256;
    static constexpr int grainUnitFloats = grainUnitSamples + 8;
    static constexpr int grainPremixMaxSize = 8 * grainUnitSamples;
    std::unique_ptr<float[]> grainPool;
    // The first of `count` (1, 2, 4 or 8) free units starting at a multiple of count, or -1.
    int allocateGrainUnits (int count) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (VoiceOscillators)
};
} // namespace kv
