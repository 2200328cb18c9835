/*
 * Wires the processor together once and resets it for playback. The constructor gives each
 * parameter one index, shared by its spec, host value, range and effective value, then hands out
 * raw pointers to those atomics so that the audio callback reads parameters without looking up
 * ids. It also creates the voices and loads the starting preset. Before playback, prepareToPlay
 * reserves the MIDI buffers, clears note and clock state, passes on the sample rate and restarts
 * the effective values from the host's. Lookups by id at the end serve the constructor, state
 * loading and edits that must reach the host.
 */
#include "PluginProcessor.h"
#include "parameters/EmbeddedResources.h"
#include "engine/oscillator/Wavetable.h" // wavetable banks
#include "editor/PluginEditor.h"

#include <cmath>
#include <cstring>

// Initialisers run in declaration order, so paramSpecs must stay declared before valueTreeState,
// whose layout is built from it.
BrimvolterAudioProcessor::BrimvolterAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      paramSpecs (kv::createParamSpecs()),
      valueTreeState (*this, nullptr, "KELVARIN", kv::createParameterLayout (paramSpecs)),
      updateChecker (kv::updates::getSharedChecker())   // Update check
{
    const auto numSpecs = paramSpecs.size();

    paramIndexById.reserve (numSpecs);
    hostValues.reserve (numSpecs);
    paramRanges.reserve (numSpecs);
    // Atomics can be neither copied nor moved, so the vector is created at its full size. It must
    // not be resized afterwards: voiceParameters, modContext and effectParams keep raw pointers
    // into it.
    effectiveValues = std::vector<std::atomic<float>> (numSpecs);
    modOffsets.assign (numSpecs, 0.0f);

    for (size_t j = 0; j < numSpecs; ++j)
    {
        const auto& spec = paramSpecs[j];
        paramIndexById[spec.id] = (int) j;
        // This pointer stays valid as long as valueTreeState lives, and a restored state writes
        // through the same atomic.
        hostValues.push_back (valueTreeState.getRawParameterValue (spec.id));
        paramRanges.push_back (kv::makeParamRange (spec));
        effectiveValues[j].store (spec.defaultValue);
    }

    const auto voiceIds = kv::VoiceParameters::getParameterIds();
    for (int i = 0; i < kv::VoiceParameters::count; ++i)
    {
        // Ids from mpeOn onwards read the host's value directly; those before it read the
        // effective value, which modulation can move.
        const bool hostView = i >= kv::VoiceParameters::mpeOn;
        voiceParameters.values[(size_t) i] = hostView ? getHostValuePointer (voiceIds[i])
                                                      : effectiveValue (voiceIds[i].toRawUTF8());
    }

    // Holds bare array addresses, so it is filled only after the loop above has brought both
    // vectors to their final size.
    modContext = { effectiveValues.data(), paramRanges.data(), routeSlots, kv::maxModRoutes, voiceRoutes, 0 };
    masterVolumeValue = effectiveValue ("master_volume");
    seqOnValue = hostValue ("seq_on");

    for (int s = 0; s < kv::fxIds.size(); ++s)
    {
        const auto prefix = "fx_" + kv::fxIds[s] + "_";
        int count = 0;
        // Collects the slot's parameters in spec order, up to maxEffectParams. The underscore
        // closing the prefix keeps similar ids apart: "fx_abc_" does not match "fx_abcd_mix".
        for (size_t j = 0; j < numSpecs && count < kv::maxEffectParams; ++j)
        {
            if (! paramSpecs[j].id.startsWith (prefix))
                continue;
            auto& entry = effectParams[s][count++];
            const auto shortName = paramSpecs[j].id.substring (prefix.length());
            // Only the part after the prefix is kept, so "fx_abc_mix" is stored as "mix". A name
            // longer than the array is cut to fit and still terminated.
            shortName.copyToUTF8 (entry.name, sizeof (entry.name));
            entry.value = &effectiveValues[j];
        }
    }

    for (int st = 0; st < kv::numSteps; ++st)
    {
        // The temporary id strings last until the end of this statement, which is enough because
        // the lookup does not keep their text.
        seqSteps[st] = { hostValue (kv::seqStepParamId (st, "on").toRawUTF8()),
                         hostValue (kv::seqStepParamId (st, "note").toRawUTF8()),
                         hostValue (kv::seqStepParamId (st, "velocity").toRawUTF8()),
                         hostValue (kv::seqStepParamId (st, "gate").toRawUTF8()),
                         hostValue (kv::seqStepParamId (st, "chord").toRawUTF8()) };
        arpSteps[st] = { hostValue (kv::arpStepParamId (st, "type").toRawUTF8()),
                         hostValue (kv::arpStepParamId (st, "velocity").toRawUTF8()),
                         hostValue (kv::arpStepParamId (st, "octave").toRawUTF8()),
                         hostValue (kv::arpStepParamId (st, "length").toRawUTF8()) };
    }

    // Values are matched by position, so this order must follow the struct's members. Length,
    // swing and octave use effective values and can be modulated; the rest follow the host alone.
    seqSettings = { hostValue ("seq_rate"), effectiveValue ("seq_length"), hostValue ("seq_direction"),
                    effectiveValue ("seq_swing"), hostValue ("seq_key"), hostValue ("seq_scale"),
                    effectiveValue ("seq_octave") };
    arpSettings = { hostValue ("arp_on"), hostValue ("arp_mode"), effectiveValue ("arp_octaves"),
                    hostValue ("arp_rate"), effectiveValue ("arp_gate"), effectiveValue ("arp_swing"),
                    hostValue ("arp_latch"), effectiveValue ("arp_length") };

    for (int l = 0; l < kv::numLfos; ++l)
        lfoParams[l] = { hostValue (kv::lfoParamId (l, "shape").toRawUTF8()),
                         hostValue (kv::lfoParamId (l, "sync").toRawUTF8()),
                         hostValue (kv::lfoParamId (l, "rate").toRawUTF8()),
                         hostValue (kv::lfoParamId (l, "hz").toRawUTF8()),
                         hostValue (kv::lfoParamId (l, "phase").toRawUTF8()),
                         hostValue (kv::lfoParamId (l, "smooth").toRawUTF8()) };

    for (int m = 0; m < kv::numMacros; ++m)
        macroValues[m] = hostValue (kv::macroParamId (m).toRawUTF8());

    xyXValue = hostValue ("xy_x");
    xyYValue = hostValue ("xy_y");
    masterModeValue = hostValue ("master_mode");
    mpeOnValue = hostValue ("mpe_on");

    seqHeldKeys.reserve (128);

    // Synthesiser and voices: 16 voices (their rate stays 0 until prepareToPlay) and one sound.
    for (int v = 0; v < 16; ++v)
        synth.addVoice (new kv::Voice (voiceParameters, synth.expression, modContext, v));
    // The synthesiser takes ownership of the voices and keeps the sound by reference count, so
    // nothing here deletes them.
    synth.addSound (new kv::Sound());

    // Wavetable banks: the first processor of the process builds the shared banks here, so that no
    // voice has to build them on the audio thread; later processors find them built.
    kv::getWavetableBanks();

    // As long as the largest piece processBlock passes to processEffectSlot; raising subBlockSize
    // there means raising this too.
    dryBuffer.setSize (2, 32);

    // Modulation routes: none yet, so every slot is published empty.
    publishModRoutes();

    // Presets: start with the embedded factory preset "Duv Ire Vode"; when no resource carries that
    // name the defaults stay.
    applyInitialPreset();
}

void BrimvolterAudioProcessor::applyInitialPreset()
{
    for (const char* resourceName : kv::embeddedResourceNames)
    {
        int size = 0;
        const char* data = kv::findEmbeddedResource (resourceName, size);
        // A resource that is absent or empty becomes empty text, which parses to null and is
        // skipped. The match is on the name attribute inside the XML, not on the resource name.
        const auto text = data != nullptr && size > 0 ? juce::String::fromUTF8 (data, size) : juce::String();
        const auto xml = juce::parseXML (text);
        if (xml != nullptr && xml->getStringAttribute ("name") == "Duv Ire Vode")
        {
            loadPresetXml (*xml);
            return;
        }
    }
}

BrimvolterAudioProcessor::~BrimvolterAudioProcessor() = default;

//==============================================================================
const juce::String BrimvolterAudioProcessor::getName() const { return "Brimvolter"; }

void BrimvolterAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A negative block size counts as 0. At 512 samples, 8 * 512 just equals the 4096-byte floor;
    // at 1024 the buffers get 8192 bytes.
    const int b = juce::jmax (0, maximumExpectedSamplesPerBlock);
    subBlockMidi.ensureSize ((size_t) juce::jmax (8 * b, 4096));
    seqScratch.ensureSize ((size_t) juce::jmax (8 * b, 4096));
    arpScratch.ensureSize ((size_t) juce::jmax (8 * b, 4096));
    // Fixed, because processBlock limits held events by pendingMidiCapacity rather than block
    // length; that constant must not exceed this reservation.
    pendingMidi.ensureSize (4096);
    mergeMidi.ensureSize ((size_t) juce::jmax (8 * b, 8192));

    // Sequencer and arpeggiator: forget the held and sounding notes (without note-offs, the voices
    // stop without tail) and start their clocks afresh at the next block.
    arpNoteCount = 0;
    clearArpKeys();
    arpSoundingCount = 0;
    arpGateEnd = kv::noGateEnd;
    arpRunning = false;
    arpLastStepValid = false;
    seqSoundingCount = 0;
    seqGateEnd = kv::noGateEnd;
    seqRunning = false;
    seqLastStepValid = false;

    // Synthesiser and voices: the new rate (only a changed rate reaches the voices; the
    // synthesiser then stops every voice itself)
    currentSampleRate = sampleRate;
    // processBlock outputs silence until both this rate and currentSampleRate are above 0.
    synth.setCurrentPlaybackSampleRate (sampleRate);

    // Drops leftover modulation. This must come before the master volume is read below, since
    // masterVolumeValue points into this array.
    for (size_t j = 0; j < effectiveValues.size(); ++j)
        effectiveValues[j].store (hostValues[j]->load());

    // Volume changes glide over 20 ms, which is 960 samples at 48000 Hz.
    masterGain.reset (sampleRate > 0.0 ? (int) std::floor (sampleRate * 0.02) : 0);
    const float dB = masterVolumeValue->load();
    // Current and target are set together so playback starts at the right level without a fade. At
    // -60 dB or lower the gain is exactly 0, as in processBlock; -6 dB gives about 0.5.
    masterGain.setCurrentAndTargetValue (dB > -60.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f);

    prepareEffects (sampleRate);

    // At 48000 Hz and 120 bpm a beat lasts 24000 samples.
    samplesPerBeat = sampleRate * 60.0 / currentBpm;

    // Synthesiser and voices: every voice stops without tail, no key counts as held
    synth.allNotesOff (0, false);
    synth.expression.heldKeyCount.exchange (0);
}

// Buffers stay allocated; the next prepareToPlay resets the playing state.
void BrimvolterAudioProcessor::releaseResources() {}

double BrimvolterAudioProcessor::getTailLengthSeconds() const { return 6.0; }
bool BrimvolterAudioProcessor::acceptsMidi() const { return true; }
bool BrimvolterAudioProcessor::producesMidi() const { return false; }
bool BrimvolterAudioProcessor::supportsMPE() const { return false; }
bool BrimvolterAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BrimvolterAudioProcessor::createEditor() { return new BrimvolterAudioProcessorEditor (*this); }
bool BrimvolterAudioProcessor::hasEditor() const { return true; }

// One fixed program is reported because some hosts cope badly with none.
int BrimvolterAudioProcessor::getNumPrograms() { return 1; }
int BrimvolterAudioProcessor::getCurrentProgram() { return 0; }
void BrimvolterAudioProcessor::setCurrentProgram (int) {}
const juce::String BrimvolterAudioProcessor::getProgramName (int) { return "Brimvolter"; }
void BrimvolterAudioProcessor::changeProgramName (int, const juce::String&) {}


bool BrimvolterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
int BrimvolterAudioProcessor::getParameterIndex (const juce::String& id) const
{
    // Unknown ids give -1. State loading skips such entries, while the pointer lookups below turn
    // -1 into 0.
    const auto it = paramIndexById.find (id);
    return it != paramIndexById.end() ? it->second : -1;
}

void BrimvolterAudioProcessor::setParameterValue (const juce::String& id, float plainValue)
{
    // A value that is not a number (or is infinite) has no legal value to snap to: it changes
    // nothing and sends no gesture, so the next save cannot store it.
    auto* parameter = valueTreeState.getParameter (id);
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;

    const auto& range = parameter->getNormalisableRange();
    // Works in the parameter's own units and converts to 0..1 only when sending. With a linear
    // range of 0 to 10 in steps of 1, 12.4 becomes 10 and is sent as 1.0.
    const float legal = range.snapToLegalValue (range.getRange().clipValue (plainValue));
    // Begin and end must stay paired, so that the host sees one complete edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 (legal));
    parameter->endChangeGesture();
}

std::atomic<float>* BrimvolterAudioProcessor::getHostValuePointer (const juce::String& id) const
{
    return hostValues[(size_t) juce::jmax (getParameterIndex (id), 0)];
}

std::atomic<float>* BrimvolterAudioProcessor::getEffectiveValuePointer (const juce::String& id)
{
    // An unknown id falls back to parameter 0, as the host-value lookup does.
    return &effectiveValues[(size_t) juce::jmax (getParameterIndex (id), 0)];
}

std::atomic<float>* BrimvolterAudioProcessor::hostValue (const char* id) const
{
    return getHostValuePointer (id);
}

std::atomic<float>* BrimvolterAudioProcessor::effectiveValue (const char* id)
{
    return getEffectiveValuePointer (id);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller, JUCE's plugin wrapper, owns and deletes the processor.
    return new BrimvolterAudioProcessor();
}
