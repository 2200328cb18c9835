#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "parameters/ParamSpec.h"
#include "parameters/ParamTable.h"
#include "parameters/ParamLayout.h"
#include "engine/EngineMath.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModRoute.h"
#include "engine/sequencing/StepRefs.h"
#include "engine/sequencing/StepClock.h"
#include "engine/voice/VoiceParameters.h"
#include "updates/UpdateChecker.h"   // Update check

// Effect chain: effect states
#include "engine/effects/ChorusFx.h"
#include "engine/effects/CrushFx.h"
#include "engine/effects/DelayFx.h"
#include "engine/effects/DriveFx.h"
#include "engine/effects/EffectSlot.h"
#include "engine/effects/FlangerFx.h"
#include "engine/effects/GrainFx.h"   // Reverb, stutter, reverse and grain
#include "engine/effects/ReverbFx.h"  // Reverb, stutter, reverse and grain
#include "engine/effects/ReverseFx.h" // Reverb, stutter, reverse and grain
#include "engine/effects/StutterFx.h" // Reverb, stutter, reverse and grain
// Synthesiser and voices
#include "engine/voice/Synth.h"
#include "RpnParser.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class BrimvolterAudioProcessor : public juce::AudioProcessor
{
public:
    BrimvolterAudioProcessor();
    ~BrimvolterAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Parameter access
    int getParameterIndex (const juce::String& id) const;
    void setParameterValue (const juce::String& id, float plainValue);
    std::atomic<float>* getHostValuePointer (const juce::String& id) const;
    std::atomic<float>* getEffectiveValuePointer (const juce::String& id);

    //==============================================================================
    // Modulation routes and macro names (message thread; the audio side reads routeSlots only)
    std::vector<kv::ModRoute> getModRoutes() const;
    // Counts the changes to the route list (each add, removal, depth change and restore), so a
    // control can tell cheaply, without copying the list, that nothing changed since it last looked.
    std::uint64_t getModRoutesVersion() const noexcept { return modRoutesVersion.load (std::memory_order_acquire); }
    int addModRoute (int source, int target, float depth);
    void removeModRoute (int index);
    void setModRouteDepth (int index, float depth);
    int findModRoute (int source, int target) const;
    float getDefaultModDepth (int source, int target) const;
    bool canModulate (int source, int target) const;
    bool isModulatable (int target) const;
    bool isXySwitchTarget (int target) const;
    void restoreModRoute (int source, int target, double depth);
    void writeModRoutesToState();
    void writeModRoutesTo (juce::ValueTree& state) const;
    void publishModRoutes();
    void loadModRoutesFromState();
    void setMacroName (int index, const juce::String& name);
    juce::String getMacroName (int index) const;

    //==============================================================================
    // Engine stages called by the audio callback (each lives in the file of its subsystem)
    void updateModulation (int numSamples);
    void prepareEffects (double sampleRate);
    void resetEffects();
    void processEffectSlot (int slot, float* left, float* right, int numChannels, int numSamples);
    float getEffectParameter (int slot, const char* shortName) const noexcept;
    void runSequencer (juce::MidiBuffer& midi, int numSamples);
    void flushSeqNotes (juce::MidiBuffer& midi, int samplePosition);
    void runArpeggiator (juce::MidiBuffer& midi, int numSamples);
    void flushArpNotes (juce::MidiBuffer& midi, int samplePosition);

    // Sequencer and arpeggiator: the dice of their pages (message thread; they write parameters)
    void randomiseSeqSteps (int lanes);
    void randomiseArpSteps (int lanes);
    // Forgets every key the arpeggiator counts as down (panic, controllers 120 and 123). Setting
    // `arpKeysDown` to 0 does the same: the arpeggiator drops its key set at its next block.
    void clearArpKeys() noexcept;
    // Audio callback: the reset after a non-finite output sample
    void resetOnInvalidOutput (juce::AudioBuffer<float>& buffer);

    //==============================================================================
    // Parameter model and its two views of every value
    std::vector<kv::ParamSpec> paramSpecs;
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::MidiKeyboardState keyboardState;

    // Update check: keeps the process-wide checker alive while any processor exists. The
    // processor never starts a check; the editor does.
    std::shared_ptr<kv::updates::Checker> updateChecker;

    // Values the editor reads
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    std::atomic<bool> outputClipped { false };
    std::atomic<int> currentSeqStep { -1 }, currentArpStep { -1 };
    std::atomic<float> lfoPhases[kv::numLfos] {};
    // The cycle each LFO's phase is in (the whole part of the phase that lfoPhases is the fraction
    // of), so the LFO display can draw the random values the LFO plays in that cycle.
    std::atomic<std::int64_t> lfoCycles[kv::numLfos] {};

    std::unordered_map<juce::String, int> paramIndexById;
    std::vector<std::atomic<float>*> hostValues;
    std::vector<juce::NormalisableRange<float>> paramRanges;
    std::vector<std::atomic<float>> effectiveValues;
    std::vector<float> modOffsets;

    // Modulation routes
    std::vector<kv::ModRoute> modRoutes;
    kv::RouteSlot routeSlots[kv::maxModRoutes];
    kv::ModRoute voiceRoutes[kv::maxModRoutes]; // the per-voice sources' routes of this sub-block

    // Value pointers resolved once, so the audio thread never looks up an id
    kv::EffectParamRef effectParams[kv::numEffects][kv::maxEffectParams];
    kv::SeqStepRefs seqSteps[kv::numSteps];
    kv::ArpStepRefs arpSteps[kv::numSteps];
    kv::SeqSettingRefs seqSettings;
    kv::ArpSettingRefs arpSettings;
    kv::LfoParamRefs lfoParams[kv::numLfos];
    const std::atomic<float>* macroValues[kv::numMacros] {};
    const std::atomic<float>* xyXValue = nullptr;
    const std::atomic<float>* xyYValue = nullptr;
    const std::atomic<float>* masterModeValue = nullptr;
    const std::atomic<float>* mpeOnValue = nullptr;
    kv::ModulationContext modContext;

    // Global modulation sources
    float modWheelValue = 0.0f, aftertouchValue = 0.0f;
    std::atomic<float> modSourceValues[kv::numModSources] {};
    double lfoFreePhase[kv::numLfos] {};
    float lfoSmoothed[kv::numLfos] {};

    kv::VoiceParameters voiceParameters;
    // Synthesiser and voices
    kv::Synth synth { voiceParameters };

    // Engine clock
    double currentSampleRate = 48000.0;
    double currentBpm = 120.0;
    double subBlockPpq = 0.0;
    double samplesPerBeat = 24000.0;
    bool hostPlaying = false;
    double blockStartPpq = 0.0;

    // MIDI work buffers
    juce::MidiBuffer seqScratch, subBlockMidi, arpScratch, pendingMidi, mergeMidi;
    int seqOutChannel = 16, arpOutChannel = 15;
    kv::RpnParser rpnDetector; // registered parameter 0 of incoming controllers

    // Sequencer and arpeggiator state the audio callback touches directly
    std::vector<int> seqHeldKeys;
    int arpNoteCount = 0;
    int arpKeysDown = 0; // the number of keys in arpKeySet (see clearArpKeys)

    // Sequencer and arpeggiator: clocks, sounding notes and the arpeggiator's notes
    double seqOwnPpq = 0.0;
    double seqGateEnd = kv::noGateEnd;
    bool seqRunning = false, seqLastStepValid = false;
    std::int64_t seqLastStep = 0;
    int seqSounding[kv::maxSoundingNotes] {};
    int seqSoundingCount = 0;
    juce::Random seqRandom;

    std::array<kv::ArpNote, kv::maxSoundingNotes> arpNotes {};
    struct KeySet
    {
        bool down[128] {};
        int count = 0;
    } arpKeySet; // the keys down as note numbers, so a repeated or foreign note-off cannot miscount
    int arpArrivalCounter = 0;
    int arpStepCounter = 0;
    double arpOwnPpq = 0.0;
    double arpGateEnd = kv::noGateEnd;
    bool arpRunning = false, arpLastStepValid = false;
    std::int64_t arpLastStep = 0;
    int arpSounding[kv::maxSoundingNotes] {};
    int arpSoundingCount = 0;
    juce::Random arpRandom;

    int lastVoiceMode = -1;

    //==============================================================================
    // Effect chain: the effect states in slot order and the per-slot fade and wet state.
    kv::CrushFx crushFx;
    kv::DriveFx driveFx;
    kv::ChorusFx chorusFx;
    kv::DelayFx delayFx;
    kv::ReverbFx reverbFx;   // Reverb, stutter, reverse and grain
    kv::StutterFx stutterFx; // Reverb, stutter, reverse and grain
    kv::FlangerFx flangerFx;
    kv::ReverseFx reverseFx; // Reverb, stutter, reverse and grain
    kv::GrainFx grainFx;     // Reverb, stutter, reverse and grain
    // The same effects as the chain runs them, slot by slot.
    kv::Effect* const effectChain[kv::numEffects] { &crushFx, &driveFx, &chorusFx, &delayFx, &reverbFx,
                                                    &stutterFx, &flangerFx, &reverseFx, &grainFx };
    kv::EffectSlot effectSlots[kv::numEffects];
    double effectSampleRate = 48000.0; // rate the effects were prepared for
    // End of effect chain members.

    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGain { 1.0f };
    const std::atomic<float>* masterVolumeValue = nullptr;
    const std::atomic<float>* seqOnValue = nullptr;
    std::atomic<bool> panicRequested { false };
    bool wasPlaying = false;

    // Audio callback: the most MIDI held from zero-length blocks (bytes as the buffer stores them)
    static constexpr int pendingMidiCapacity = 4096;

    //==============================================================================
    // Presets and host state
    juce::File savePreset (const juce::String& name, const juce::String& category);
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& presetName, const juce::String& categoryName);
    bool loadPresetXml (const juce::XmlElement& preset);
    bool loadPresetFile (const juce::File& file);
    void loadInitPreset();
    juce::String getPresetName() const;
    juce::String getPresetCategory() const;

    // A property of the state tree read or written on the message thread (the editor scale, for
    // instance) while the host may save or restore the state on a thread of its own.
    juce::var getStateProperty (const juce::Identifier& name, const juce::var& fallback) const;
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    // Guards the route list and the state tree against the host saving or restoring on its own
    // thread while the message thread edits routes, names or the editor scale: the save copies the
    // tree and the restore replaces it under this lock, and every message-thread access to the
    // tree's own properties takes it too. The audio thread never takes it.
    mutable std::recursive_mutex routeMutex;
    std::atomic<std::uint64_t> modRoutesVersion { 0 };

private:
    void applyInitialPreset();
    kv::StepClock seqClock() noexcept;
    kv::StepClock arpClock() noexcept;

    std::atomic<float>* hostValue (const char* id) const;
    std::atomic<float>* effectiveValue (const char* id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrimvolterAudioProcessor)
};
