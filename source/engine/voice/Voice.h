#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/modulation/ModRoute.h"
#include "VoiceParameters.h"
#include "engine/filter/VoiceFilter.h"
#include "engine/oscillator/VoiceOscillators.h" // oscillators
#include "parameters/ParamTable.h"

#include <atomic>

namespace kv
{
// Shared expression state every voice reads: written by the synthesiser, the audio callback and
// the voices, each field a single 32-bit value so no lock is needed to read it.
struct SynthExpression
{
    static constexpr int numChannelSlots = 17; // MIDI channel 0..16, clamped

    std::atomic<float> lastNoteFrequency { 0.0f }; // Hz of the most recently started note, 0 before the first
    std::atomic<float> pitchBend { 0.0f };         // global bend -1..+1
    std::atomic<float> channelPressure[numChannelSlots] {};
    std::atomic<float> channelSlide[numChannelSlots] {};
    std::atomic<float> rpnBendRangeChannel1 { -1.0f }; // semitones; -1 until received
    std::atomic<float> rpnBendRangeOther { -1.0f };
    std::atomic<int> heldKeyCount { 0 };

    static int channelSlot (int midiChannel) noexcept { return juce::jlimit (0, numChannelSlots - 1, midiChannel); }
};

// The only sound the synthesiser knows: every voice can play every note on every channel.
class Sound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

class Voice;

// What one chunk's sound stages need to know from the voice.
struct VoiceChunk
{
    int numSamples = 0;
    double sampleRate = 0.0;
    float pitchRatio = 1.0f;      // transpose, master tune and smoothed bend
    float frequency = 440.0f;     // the glided note frequency
    float filterEnvelope = 0.0f;  // filter envelope at the end of the chunk
};

// A sound source that writes one chunk into a voice's buses in place of the oscillator stage.
// The product renders through its own oscillators; tests plug simple known sources in here.
class VoiceSource
{
public:
    virtual ~VoiceSource() = default;
    virtual void prepare (double sampleRate) { juce::ignoreUnused (sampleRate); }
    virtual void noteStarted (const Voice&) {}
    // Adds chunk.numSamples samples into the buses (both are cleared before the call); returns
    // true when it fed the filter bus.
    virtual bool render (const Voice&, const VoiceChunk& chunk,
                         juce::AudioBuffer<float>& filterBus, juce::AudioBuffer<float>& directBus) = 0;
};

// One voice: plays one note through its oscillators, filter and three envelopes, with the
// per-voice modulation sources (mod envelope, velocity, key, random, pressure, slide).
class Voice : public juce::SynthesiserVoice
{
public:
    static constexpr int chunkSize = 32;

    Voice (const VoiceParameters& parameters, SynthExpression& expression,
           const ModulationContext& modulation, int voiceIndex);
    ~Voice() override;

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void aftertouchChanged (int newAftertouchValue) override;
    void channelPressureChanged (int newChannelPressureValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    // Moves a sounding voice to a new note (mono and legato); legato keeps the envelopes running.
    void retrigger (int note, float newVelocity, bool legato);
    // One chunk of 1..32 samples, added into left and right (which may be the same channel).
    void renderChunk (float* left, float* right, int numSamples);
    // renderNextBlock of two voices over the same samples, chunk by chunk, with the two filters
    // running side by side (VoiceFilter::processPair): each voice sounds as it does on its own.
    static void renderPair (Voice& a, Voice& b, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);
    // A sounding voice with its buses: renderNextBlock will render chunks.
    bool isRendering() const noexcept { return buffersReady && getSampleRate() > 0.0 && ampEnvelope.isActive(); }
    void updateVoiceModulation();
    // The value behind a voice-parameter pointer with this voice's own modulation applied.
    float getModulatedValue (const std::atomic<float>* value) const noexcept
    {
        const float v = value->load (std::memory_order_relaxed);
        if (voiceModCount == 0)
            return v;
        const int index = parameterIndexOf (value);
        return index >= 0 && isVoiceModTarget (index) ? applyVoiceModulation (index, v) : v;
    }
    float getModulatedValue (int voiceParameterIndex) const noexcept { return getModulatedValue (voiceParameters->get (voiceParameterIndex)); }

    // Reads parameters with this voice's per-voice modulation, for the voice's sections.
    ParameterReader modulatedReader() const noexcept
    {
        return { this,
                 [] (const void* voice, const std::atomic<float>* value) noexcept
                 { return static_cast<const Voice*> (voice)->getModulatedValue (value); },
                 [] (const void* voice, const std::atomic<float>* const* values, float* out, int count) noexcept
                 { static_cast<const Voice*> (voice)->getModulatedValues (values, out, count); } };
    }
    // getModulatedValue of count pointers.
    void getModulatedValues (const std::atomic<float>* const* values, float* out, int count) const noexcept;

    // Replaces the oscillator stage with another source (tests); nullptr restores the oscillators.
    void setSource (VoiceSource* newSource);

    int getMidiChannel() const noexcept; // 1..16 while a note plays, else 0
    int getVoiceIndex() const noexcept { return voiceIndex; }
    int getSoundingNote() const noexcept { return soundingNote; }
    float getVelocity() const noexcept { return velocity; }
    float getNoteBend() const noexcept { return noteBend; }
    float getPressure() const noexcept { return pressure; }
    float getSlide() const noexcept { return slide; }
    float getSmoothedBend() const noexcept { return smoothedBend; }
    float getCurrentFrequency() const noexcept { return currentFrequency; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    float getModEnvValue() const noexcept { return modEnvValue; }
    float getRandomValue() const noexcept { return randomValue; }
    // Seeds the voice's own random numbers (note random value, unison phases, grain spray), so a
    // render can be repeated sample for sample.
    void seedRandom (juce::int64 seed) noexcept { random.setSeed (seed); }
    bool isReleased() const noexcept { return released; }
    bool isAmpEnvelopeActive() const noexcept { return ampEnvelope.isActive(); }
    int getDeclickLength() const noexcept { return declickLength; }
    int getDeclickRemaining() const noexcept { return declickRemaining; }
    int getVoiceModCount() const noexcept { return voiceModCount; }

    static float noteFrequency (int note) noexcept;

private:
    struct VoiceModEntry
    {
        int target = -1;       // parameter index
        float offset = 0.0f;   // normalised units
    };

    struct DcBlocker // one bus channel's state; blockDcAndFadeIn runs all four together
    {
        float x1 = 0.0f, y1 = 0.0f;
        void reset() noexcept { x1 = y1 = 0.0f; }
    };
    template <int Voices>
    static void blockDcAndFadeIn (Voice* const* voices, int numSamples, double rate) noexcept;

    // renderNextBlock around its chunk loop: the declick tail and the checks (true when chunks
    // follow), and the end of the note once the amplitude envelope is idle.
    static bool outputChannels (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, float*& left,
                                float*& right) noexcept;
    bool startBlock (float* left, float* right, int numSamples);
    void endBlock();

    // A chunk in its stages: the front (modulation, pitch, oscillators into the buses), the buses'
    // DC blockers and fade-in (blockDcAndFadeIn), the filter's settings and inputs, the filter
    // section, the back (amplitude, output).
    struct ChunkWork
    {
        VoiceChunk sound; // its numSamples is the chunk's length
        bool fedFilter = false;
        FilterSettings filterSettings;
        FilterChunkInputs filterInputs;
    };
    void renderChunkFront (int numSamples, ChunkWork& work);
    void renderChunkBuses (ChunkWork& work);
    void renderChunkBack (float* left, float* right, const ChunkWork& work);

    // Sound stages. The oscillator bank renders into filterBus/directBus, the filter processes
    // filterBus; both live in their own classes and are called from these places.
    void prepareStages (double rate);
    void startStages();
    bool renderOscillators (const VoiceChunk& chunk);
    void prepareFilterSection (ChunkWork& work) const;
    void processFilterSection (const ChunkWork& work);
    static void processFilterSectionPair (Voice& a, const ChunkWork& workA, Voice& b, const ChunkWork& workB);

    void startEnvelope (juce::ADSR& envelope, float attackMs, float decayMs, float sustainPercent, float releaseMs);
    // The parameter index of an effective-value pointer, or -1 for any other pointer.
    int parameterIndexOf (const std::atomic<float>* value) const noexcept
    {
        return parameterIndexOf (value, reinterpret_cast<std::uintptr_t> (modulationContext->effectiveValues));
    }
    // The same against the address of the effective values, read once for many lookups.
    static int parameterIndexOf (const std::atomic<float>* value, std::uintptr_t base) noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t> (value);
        if (base == 0 || address < base)
            return -1;
        const auto index = (address - base) / sizeof (std::atomic<float>);
        return index < (std::uintptr_t) numParameters ? (int) index : -1;
    }
    float applyVoiceModulation (int parameterIndex, float v) const noexcept;
    float declickWeight() const noexcept;

    const VoiceParameters* voiceParameters = nullptr;
    SynthExpression* expression = nullptr;
    const ModulationContext* modulationContext = nullptr;
    int voiceIndex = 0;

    VoiceModEntry voiceModEntries[maxModRoutes];
    int voiceModCount = 0;
    // One bit per parameter, set for the targets of voiceModEntries: most reads skip the search.
    std::uint64_t voiceModTargets[(numParameters + 63) / 64] {};
    bool isVoiceModTarget (int index) const noexcept { return ((voiceModTargets[index >> 6] >> (index & 63)) & 1u) != 0; }
    // Pointer lists given to getModulatedValues (slices of the fixed voice parameter table, at most
    // 64 long) with the positions of the targets among them; forgotten whenever the targets change.
    struct TargetsOfList
    {
        const std::atomic<float>* const* values = nullptr;
        int count = 0;
        std::uint64_t targets = 0; // bit i: values[i] is a target
    };
    mutable TargetsOfList targetsOfLists[8];

    juce::ADSR modEnvelope;
    float modEnvValue = 0.0f;
    float randomValue = 0.0f;

    int soundingNote = 60;
    float velocity = 1.0f;
    float noteBend = 0.0f;
    float pressure = 0.0f;
    float slide = 0.0f;

    float smoothedBend = 0.0f;
    float bendCoefficient = 0.0f;                     // the bend smoothing of a full chunk
    float pitchExponent = 0.0f, pitchRatio = 1.0f;    // the last chunk's 2^exponent
    bool firstChunk = true;
    bool released = false;

    float currentFrequency = 440.0f, targetFrequency = 440.0f;

    juce::ADSR ampEnvelope, filterEnvelope;
    juce::AudioBuffer<float> filterBus, directBus;
    juce::AudioBuffer<float> envelopeScratch; // one chunk of envelope values
    // level: the envelope's level after the previous chunk (a hint that it sustains: any value
    // gives the same result).
    const float* envelopeChunk (juce::ADSR& envelope, float& level, float scale, int n) noexcept;
    float modEnvelopeLevel = -1.0f, filterEnvelopeLevel = -1.0f, ampEnvelopeLevel = -1.0f;
    bool buffersReady = false;

    float fadeIn = 0.0f;

    float lastOutput[2] {};
    float declickOffset[2] {};
    DcBlocker busBlockers[4]; // filter bus L/R, direct bus L/R
    VoiceFilter filter; // the filter section, with its oversampler and output DC blocker
    int declickRemaining = 0;
    int declickLength = 72;

    juce::Random random;
    VoiceSource* source = nullptr;

    // Oscillators: the four wavetable / grain oscillators (decimators, states, phases, grains).
    VoiceOscillators oscillators;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Voice)
};
} // namespace kv
