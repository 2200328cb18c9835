#pragma once

// The filter path of one voice.
//
// A voice renders its note in chunks of at most 32 samples. Oscillators routed to the filter are
// summed into the voice's filter bus; VoiceFilter turns that bus into the filtered signal in place.
// Inside, the bus is oversampled four times, saturated (FAT, DRIVE), run through one multimode
// filter (nine types; for the low cut, high cut and band pass types four characters), brought back
// to the base rate and DC-blocked (the oversampler runs the filter output's DC blocker). Cutoff and
// resonance are smoothed, a change of type or character crossfades between two filter states, and
// switching the filter on or off crossfades against the unfiltered bus. The filter only runs while
// something feeds it (plus a 30 ms hold) and while it is switched on; otherwise process() leaves
// the bus as it is and costs next to nothing.
//
// How a voice uses it:
//
//     kv::VoiceFilter filter;                              // a member of the voice
//
//     // setCurrentPlaybackSampleRate (off the audio thread; allocates):
//     filter.prepare (sampleRate);                         // sizes the comb lines, designs the oversampler
//
//     // startNote, after the per-voice modulation was rebuilt:
//     filter.startNote (kv::FilterSettings::read (*voiceParameters, reader));
//
//     // renderChunk, once per chunk of n <= 32 samples, after the oscillators, the bus DC blockers
//     // and the fade-in, before the amplitude stage:
//     kv::FilterChunkInputs inputs;
//     inputs.envelope = filterEnvelopeValue;               // the filter envelope at the chunk's end
//     inputs.note = soundingNote;
//     inputs.velocity = velocity;                          // 0..1
//     inputs.fed = anOscillatorFedTheFilterBus;
//     filter.process (filterBus.getWritePointer (0), filterBus.getWritePointer (1), n,
//                     kv::FilterSettings::read (*voiceParameters, reader), inputs);
//
// where `reader` is a kv::ParameterReader that returns a parameter's value with the voice's
// per-voice modulation applied, e.g.
//
//     kv::ParameterReader reader = voice.modulatedReader();
//
// All parameters are read through the reader, so per-voice modulation reaches every filter
// parameter a route may target (cutoff, resonance, drive, key tracking, velocity, envelope amount).
// reset() clears the signal state (filter states, oversampler, DC blocker, hold) without reading
// parameters. Everything but prepare() is real-time safe: no allocation, no locks.

#include "engine/filter/StereoOversampler.h"
#include "engine/voice/VoiceParameters.h"

#include <array>
#include <vector>

namespace kv
{
// A smooth odd saturator: x clamped to -3..3, then x (x^2 + 27) / (9 x^2 + 27). Reaches +-1 at +-3
// with zero slope.
float softClip (float x) noexcept;

// The filter parameters of one chunk, in the units of the parameters (cutoff Hz, resonance, drive,
// key tracking and velocity in percent, envelope amount in semitones; switches > 0.5 mean on).
struct FilterSettings
{
    float on = 1.0f;
    float type = 2.0f;
    float character = 0.0f;
    float cutoff = 20000.0f;
    float resonance = 10.0f;
    float driveOn = 0.0f;
    float drive = 30.0f;
    float fat = 0.0f;
    float keyTrack = 0.0f;
    float velocityAmount = 0.0f;
    float envAmount = 0.0f;

    // Reads the voice's filter parameters through the reader (so per-voice modulation applies).
    static FilterSettings read (const VoiceParameters& parameters, const ParameterReader& reader) noexcept;
};

// What the voice knows of the chunk besides the parameters.
struct FilterChunkInputs
{
    float envelope = 0.0f; // the filter envelope's value at the end of the chunk, 0..1
    int note = 60;         // the MIDI note the voice plays
    float velocity = 1.0f; // 0..1
    bool fed = false;      // an oscillator fed the filter bus in this chunk
};

// The saturators' settings at the start and the end of a chunk.
struct SaturatorRamps
{
    float fat0 = 0.0f, fat1 = 0.0f, drive0 = 0.0f, drive1 = 0.0f, makeup0 = 1.0f, makeup1 = 1.0f, on0 = 0.0f, on1 = 0.0f;
};

// One of the two filter states of a voice (the second one is used while changing type or
// character). Coefficients run from their previous to their target values across each chunk.
struct FilterState
{
    float svfState[2][2][2] {};              // [channel][stage][integrator]; Vintage uses them too
    float gPrevious = 0.5f, gTarget = 0.5f;  // tan (pi fc / fs)
    float kPrevious = 1.0f, kTarget = 1.0f;  // damping, ladder feedback or Q by character
    float delayPrevious = 100.0f, delayTarget = 100.0f; // comb delay in samples
    float feedbackPrevious = 0.0f, feedbackTarget = 0.0f;
    bool firstUpdate = true;                 // the next coefficient update starts at its targets
    int type = 2;                            // 0..8, as the filter type choice list
    int character = 0;                       // 0 Clean, 1 Ladder, 2 Acid, 3 Vintage
    float ladderState[2][4] {};
    float acidHighPass[2] {};
    float acidHighPassCoefficient = 0.0f;
    std::vector<float> combLine[2];
    int combWriteIndex[2] {};
    bool combWritten = false;                // the lines hold something since they were last cleared

    // Clears every signal state and the comb lines; type, character and coefficients stay.
    void reset() noexcept;
};

class VoiceFilter
{
public:
    static constexpr int maxChunk = 32;
    static constexpr int oversamplingFactor = 4;

    VoiceFilter();
    ~VoiceFilter();

    // Sets the sample rate (a rate <= 0 changes nothing). Sizes the comb lines and designs the
    // oversampler: call it off the audio thread.
    void prepare (double sampleRate);
    bool isPrepared() const noexcept { return sampleRate > 0.0 && oversampler.isPrepared(); }
    double getSampleRate() const noexcept { return sampleRate; }

    // Start of a note: both states cleared, state 0 active with the settings' type and character,
    // switch levels and the drive amount at their targets, hold 0, smoothing restarted.
    void startNote (const FilterSettings& settings) noexcept;

    // Filters one chunk of the filter bus in place (numSamples <= 32; longer runs are split).
    void process (float* left, float* right, int numSamples,
                  const FilterSettings& settings, const FilterChunkInputs& inputs) noexcept;

    // process() of two voices' filters for one chunk each (both n <= 32 samples): the same samples
    // as a.process followed by b.process. Where both run the same clean state-variable type and
    // neither is changing type or character, their oversamplers and filters run side by side.
    static void processPair (VoiceFilter& a, float* leftA, float* rightA, const FilterSettings& settingsA,
                             const FilterChunkInputs& inputsA,
                             VoiceFilter& b, float* leftB, float* rightB, const FilterSettings& settingsB,
                             const FilterChunkInputs& inputsB, int n) noexcept;

    // Clears the signal state (filter states, oversampler, DC blockers, hold) as at a note start.
    void reset() noexcept;

    // New coefficient targets for the state from the cutoff (Hz), resonance (0..1) and the filter
    // rate fs (four times the sample rate).
    static void updateFilterCoefficients (FilterState& state, float cutoff, float resonance, float fs) noexcept;

    // One sample of the state's filter for a channel; the coefficients are interpolated from their
    // previous to their target values by the fraction of the chunk (0..1).
    static float processFilter (FilterState& state, int channel, float x, float fraction) noexcept;

    // The same for a whole oversampled chunk of both channels at once: numFrames interleaved
    // (left, right) frames from x to y (16-byte aligned, numFrames <= 128), frame j at the
    // fraction (j + 1) / numFrames.
    static void processFilterBlock (FilterState& state, const float* x, float* y, int numFrames) noexcept;

    // processFilterBlock of two states of the same type at once, where the type is a clean
    // state-variable one (isPairable); the same samples as one call after the other.
    static bool isPairable (const FilterState& state) noexcept;
    static void processFilterBlockPair (FilterState& a, const float* xa, float* ya,
                                        FilterState& b, const float* xb, float* yb, int numFrames) noexcept;

    // Inspection, for the voice and for tests.
    const FilterState& getState (int index) const noexcept { return states[(size_t) (index & 1)]; }
    int getActiveFilter() const noexcept { return activeFilter; }
    float getCrossfade() const noexcept { return filterCrossfade; }
    float getOnLevel() const noexcept { return filterOnLevel; }
    float getFatLevel() const noexcept { return fatLevel; }
    float getDriveOnLevel() const noexcept { return driveOnLevel; }
    float getDriveAmount() const noexcept { return driveAmount; }
    int getHold() const noexcept { return filterHold; }
    bool ranLastChunk() const noexcept { return ranLast; }
    float getLastCutoff() const noexcept { return lastCutoff; }
    float getSmoothedResonance() const noexcept { return smoothedResonance; }

private:
    // What one chunk does, decided before any sample is touched.
    struct ChunkPlan
    {
        int n = 0;
        float onBefore = 0.0f, onAfter = 0.0f;
        float crossBefore = 1.0f, crossAfter = 1.0f;
        bool crossfading = false;
        bool fatOn = false, driveOn = false;
        SaturatorRamps ramps;
    };

    void processChunk (float* left, float* right, int n, const FilterSettings& s, const FilterChunkInputs& in) noexcept;
    // The chunk's levels, smoothing, coefficients and saturator ramps; false when the filter does
    // not run in this chunk (the bus stays as it is).
    bool beginChunk (int n, const FilterSettings& s, const FilterChunkInputs& in, ChunkPlan& plan) noexcept;
    // The chunk's samples through the planned stages, from the oversampler to the bus.
    void runChunk (float* left, float* right, const ChunkPlan& plan) noexcept;
    void saturate (const ChunkPlan& plan) noexcept;     // FAT and DRIVE on upBuffer
    void filterChunk (const ChunkPlan& plan) noexcept;  // upBuffer through the states into filtered
    // The base-rate frames (interleaved, DC-blocked) into the bus, with the on/off fade (against
    // the bus as it came in: nothing before this writes to it).
    void finishChunk (float* left, float* right, float* down, const ChunkPlan& plan) noexcept;
    // Whether the two filters' chunks can run side by side.
    static bool canPair (const VoiceFilter& a, const ChunkPlan& planA, const VoiceFilter& b, const ChunkPlan& planB) noexcept;
    void resetSignalState() noexcept;

    // One-pole smoothing coefficients 1 - exp (-n / (T r)) of a chunk of n samples.
    struct Smoothing
    {
        float cutoff = 0.0f, resonance = 0.0f, switches = 0.0f, drive = 0.0f;
    };
    Smoothing smoothingFor (int n) const noexcept;
    Smoothing fullChunk; // for n = maxChunk

    double sampleRate = 0.0;
    StereoOversampler4x oversampler;
    std::array<FilterState, 2> states;
    int activeFilter = 0;
    float filterCrossfade = 1.0f;
    float filterOnLevel = 1.0f;
    float fatLevel = 0.0f;
    float driveOnLevel = 0.0f;
    float driveAmount = 0.0f;
    int filterHold = 0;
    alignas (16) float upBuffer[2 * oversamplingFactor * maxChunk] {};
    alignas (16) float filtered[2 * oversamplingFactor * maxChunk] {};
    alignas (16) float fading[2 * oversamplingFactor * maxChunk] {};
    float logCutoff1 = 9.9f, logCutoff2 = 9.9f;
    float smoothedResonance = 0.1f;
    bool firstFilterChunk = true;
    float makeupDrive = -1.0f, makeupGain = 1.0f; // the last drive amount's make-up gain
    bool ranLast = false;
    float lastCutoff = 20000.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceFilter)
};
} // namespace kv
