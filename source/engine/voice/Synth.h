#pragma once

#include "Voice.h"

#include <vector>

namespace kv
{
// The voice manager: the framework's voice list, sub-block rendering, pedals and poly allocation,
// plus the voice modes (poly, mono, legato) with a held-note stack and last-note priority, sustain
// for the mono voice, per-channel MPE expression, the global bend and the registered bend ranges.
class Synth : public juce::Synthesiser
{
public:
    enum VoiceMode
    {
        Poly = 0,
        Mono = 1,
        Legato = 2
    };

    static constexpr int maxHeldNotes = 64;

    explicit Synth (const VoiceParameters& parameters);
    ~Synth() override;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleChannelPressure (int midiChannel, int channelPressureValue) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;

    // Stops voices from startIndex on whose own sounding note (not the framework's note) is this one.
    void stopVoicesForNote (int startIndex, int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff);

    // master_mode rounded to the nearest integer (read afresh at every call).
    int getVoiceMode() const noexcept;
    Voice* getSynthVoice (int index) const { return static_cast<Voice*> (getVoice (index)); }

    // Empties the held-note stack and forgets a pending mono release (voice-mode changes).
    void clearHeldNotes() noexcept;

    // Whether sounding voices render in pairs (the default); tests switch it off to compare.
    static void allowVoicePairs (bool allowed) noexcept;

    SynthExpression expression;
    const VoiceParameters* voiceParameters = nullptr;
    std::vector<int> heldNotes;          // most recent last, at most 64
    float heldVelocities[128] {};        // note-on velocity of each held key
    bool monoSustainDown = false;
    bool monoReleasePending = false;

protected:
    // Voices that sound render two at a time (Voice::renderPair), so that their filters run side
    // by side; the others (declick tails, ending notes) as the framework renders them.
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    // The framework's steal rule (oldest first, lowest and highest held notes protected), without
    // the heap traffic of its version, which empties and refills an array on every steal.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

private:
    void removeHeldNote (int note) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synth)
};
} // namespace kv
