#pragma once

// Helpers for tests that drive the engine: parameter writes that reach both value views, a known
// sine source that stands in for the oscillator stage, and voice inspection.

#include "HostHarness.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>
#include <memory>
#include <vector>
#include <xmmintrin.h>

namespace test
{
// Sets a parameter as the host would (plain value) and copies it into the effective value, so the
// engine sees it at once whatever the modulation update does.
inline void setParam (BrimvolterAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    const int index = p.getParameterIndex (id);
    p.effectiveValues[(size_t) index].store (p.hostValues[(size_t) index]->load());
}

inline float hostValue (BrimvolterAudioProcessor& p, const juce::String& id)
{
    return p.getHostValuePointer (id)->load();
}

// A sine at the voice's pitch (chunk pitch ratio x glided frequency), written to one bus.
struct SineSource : kv::VoiceSource
{
    float amplitude = 0.25f;
    bool toFilterBus = false;
    double phase = 0.0;
    // Observations for tests
    int chunks = 0;
    bool denormalsFlushed = true;
    std::function<void (const kv::VoiceChunk&)> onChunk;
    float nanAfterChunks = -1.0f; // >= 0: output NaN once this many chunks were rendered

    void noteStarted (const kv::Voice&) override { phase = 0.0; }

    bool render (const kv::Voice&, const kv::VoiceChunk& chunk, juce::AudioBuffer<float>& filterBus,
                 juce::AudioBuffer<float>& directBus) override
    {
        const unsigned csr = _mm_getcsr();
        denormalsFlushed = denormalsFlushed && (csr & 0x8000) != 0 && (csr & 0x0040) != 0;
        if (onChunk)
            onChunk (chunk);

        auto& bus = toFilterBus ? filterBus : directBus;
        const double increment = chunk.pitchRatio * chunk.frequency / chunk.sampleRate;
        const bool poison = nanAfterChunks >= 0.0f && (float) chunks >= nanAfterChunks;
        for (int i = 0; i < chunk.numSamples; ++i)
        {
            const float v = poison ? std::numeric_limits<float>::quiet_NaN()
                                   : amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * phase);
            bus.addSample (0, i, v);
            bus.addSample (1, i, v);
            phase += increment;
            phase -= std::floor (phase);
        }
        ++chunks;
        return toFilterBus;
    }
};

// Installs one sine source per voice for the lifetime of this object.
struct SineVoices
{
    BrimvolterAudioProcessor& processor;
    std::vector<std::unique_ptr<SineSource>> sources;

    explicit SineVoices (BrimvolterAudioProcessor& p) : processor (p)
    {
        for (int v = 0; v < p.synth.getNumVoices(); ++v)
        {
            sources.push_back (std::make_unique<SineSource>());
            p.synth.getSynthVoice (v)->setSource (sources.back().get());
        }
    }

    ~SineVoices()
    {
        for (int v = 0; v < processor.synth.getNumVoices(); ++v)
            processor.synth.getSynthVoice (v)->setSource (nullptr);
    }

    SineSource& operator[] (int v) { return *sources[(size_t) v]; }
};

inline kv::Voice& voice (BrimvolterAudioProcessor& p, int index) { return *p.synth.getSynthVoice (index); }

inline int activeVoiceCount (BrimvolterAudioProcessor& p)
{
    int count = 0;
    for (int v = 0; v < p.synth.getNumVoices(); ++v)
        count += p.synth.getSynthVoice (v)->isVoiceActive() ? 1 : 0;
    return count;
}

// The sounding voice whose own note is this one, or nullptr.
inline kv::Voice* findVoice (BrimvolterAudioProcessor& p, int note)
{
    for (int v = 0; v < p.synth.getNumVoices(); ++v)
    {
        auto* candidate = p.synth.getSynthVoice (v);
        if (candidate->isVoiceActive() && candidate->getSoundingNote() == note)
            return candidate;
    }
    return nullptr;
}

// Samples by which the effect chain delays the voices' sum even with every effect off (the
// drive's oversampling latency, kept on its bypassed path so that switching it is seamless).
inline int outputLatency (BrimvolterAudioProcessor& p) { return p.driveFx.getLatency(); }

// First sample whose magnitude exceeds the threshold, or -1.
inline std::int64_t onset (const std::vector<float>& x, float threshold = 1e-6f, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (std::int64_t) i;
    return -1;
}

// A processor with a sine source in every voice, driven by a host-like renderer, starting from a
// known voice setup: instant-ish attack, full sustain, short release, no velocity scaling, no
// glide, poly with 16 voices, no MPE, unity volume, no effects, no sequencer or arpeggiator, no
// modulation routes.
struct Engine
{
    BrimvolterAudioProcessor processor;
    SineVoices sines { processor };
    Renderer renderer;

    explicit Engine (double rate = 48000.0, int block = 512, int channels = 2)
        : renderer (processor, rate, block, channels)
    {
        processor.loadInitPreset(); // a new processor starts with the factory start-up preset
        const std::pair<const char*, float> baseline[] = {
            { "amp_attack", 1.0f },       { "amp_decay", 300.0f },      { "amp_sustain", 100.0f },
            { "amp_release", 50.0f },     { "amp_velocity", 0.0f },     { "master_glide", 0.0f },
            { "master_glide_mode", 0.0f }, { "master_mode", 0.0f },      { "master_voices", 16.0f },
            { "master_bend_range", 2.0f }, { "master_tune", 0.0f },      { "master_transpose", 0.0f },
            { "master_volume", 0.0f },    { "mpe_on", 0.0f },           { "mpe_bend_range", 48.0f },
            { "arp_on", 0.0f },           { "seq_on", 0.0f },
        };
        for (const auto& [id, value] : baseline)
            set (id, value);
        for (const auto& fx : kv::fxIds)
            set ("fx_" + fx + "_on", 0.0f);
        for (auto& slot : processor.routeSlots)
            slot.target.store (-1);
        processor.masterGain.setCurrentAndTargetValue (1.0f);
    }

    void set (const juce::String& id, float value) { setParam (processor, id, value); }
    kv::Voice& voice (int index) { return *processor.synth.getSynthVoice (index); }
    const std::vector<float>& left() const { return renderer.channel (0); }
    size_t samples (double seconds) const { return (size_t) std::llround (seconds * renderer.sampleRate); }
};

inline double midiFrequency (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
} // namespace test
