// Cost of the voice oscillator section at 48 kHz, reported as a real-time factor ("realtime_x":
// seconds of audio per second of CPU) and as the share of one core ("core_pct").
//
//   BM_Oscillators/<warp mode>/<unison>/<oscillators>: 16 voices, chunks of 32 samples.
//   warp mode 0 Off, 1 Bend, 2 Sync, 3 Mirror, 4 Pulse, 5 FM; -1 grain mode.
//   BM_OscillatorsMovingPosition/<warp mode>/<unison>: the same with four oscillators whose
//   positions sweep slowly (as under an LFO), so the morph position moves in every chunk.

#include <benchmark/benchmark.h>

#include "engine/oscillator/VoiceOscillators.h"
#include "engine/oscillator/Wavetable.h"
#include "parameters/ParamSpec.h"
#include "parameters/ParamTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using P = kv::VoiceParameters;

constexpr double sampleRate = 48000.0;
constexpr int numVoices = 16;
constexpr int blockSize = 512;

struct Engine
{
    std::vector<std::atomic<float>> values;
    kv::VoiceParameters parameters;
    std::vector<std::unique_ptr<kv::VoiceOscillators>> voices;
    std::vector<float> frequencies;
    juce::Random random { 99 };
    float bus[4][32] {};

    Engine (int warpMode, int unison, int oscillators) : values ((size_t) P::count)
    {
        const auto specs = kv::createParamSpecs();
        const auto ids = P::getParameterIds();
        for (int i = 0; i < P::count; ++i)
        {
            for (const auto& spec : specs)
                if (spec.id == ids[i])
                    values[(size_t) i].store (spec.defaultValue);
            parameters.values[(size_t) i] = &values[(size_t) i];
        }
        for (int o = 0; o < kv::VoiceOscillators::numOscillators; ++o)
        {
            set (o, P::oscOn, o < oscillators ? 1.0f : 0.0f);
            set (o, P::oscMode, warpMode < 0 ? 1.0f : 0.0f);
            set (o, P::oscTable, (float) (o * 2));
            set (o, P::oscPos, 37.0f + 5.0f * (float) o); // between frames: both frames are read
            set (o, P::oscWarpMode, (float) std::max (warpMode, 0));
            set (o, P::oscWarp, 60.0f);
            set (o, P::oscUnison, (float) unison);
            set (o, P::oscDetune, 30.0f);
            set (o, P::oscSpread, 80.0f);
            set (o, P::oscSemi, (float) (o * 7 % 12));
            set (o, P::oscToFilter, o % 2 == 0 ? 1.0f : 0.0f);
        }

        kv::getWavetableBanks();
        const kv::ParameterReader reader;
        for (int v = 0; v < numVoices; ++v)
        {
            auto voice = std::make_unique<kv::VoiceOscillators>();
            voice->setParameters (&parameters);
            voice->prepare (sampleRate);
            voice->resetPhases (random);
            voice->startNote (reader);
            voices.push_back (std::move (voice));
            frequencies.push_back ((float) (440.0 * std::pow (2.0, (36 + 3 * v - 69) / 12.0)));
        }
    }

    void set (int o, P::OscOffset offset, float v) { values[(size_t) P::osc (o, offset)].store (v); }

    bool movingPosition = false;
    int blockCount = 0;

    void renderBlock()
    {
        const kv::ParameterReader reader;
        for (int v = 0; v < numVoices; ++v)
        {
            for (int done = 0; done < blockSize; done += 32)
            {
                if (movingPosition)
                {
                    // Every voice sees the same sweep at the same time in the block.
                    const float t = (float) (blockCount * blockSize + done) / (float) sampleRate;
                    for (int o = 0; o < kv::VoiceOscillators::numOscillators; ++o)
                        set (o, P::oscPos, 37.0f + 5.0f * (float) o + 12.0f * std::sin (3.0f * t + (float) o));
                }
                std::memset (bus, 0, sizeof (bus));
                kv::OscillatorChunk chunk;
                chunk.numSamples = 32;
                chunk.frequency = frequencies[(size_t) v];
                chunk.banks = &kv::getWavetableBanks();
                chunk.random = &random;
                chunk.filterBus[0] = bus[0];
                chunk.filterBus[1] = bus[1];
                chunk.directBus[0] = bus[2];
                chunk.directBus[1] = bus[3];
                benchmark::DoNotOptimize (voices[(size_t) v]->render (chunk, reader));
                benchmark::ClobberMemory();
            }
        }
        ++blockCount;
    }
};

void BM_Oscillators (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Engine engine ((int) state.range (0), (int) state.range (1), (int) state.range (2));
    for (int i = 0; i < 20; ++i)
        engine.renderBlock(); // past the note-start smoothing

    for (auto _ : state)
        engine.renderBlock();

    const double audioSeconds = blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_pct"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}

void BM_OscillatorsMovingPosition (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Engine engine ((int) state.range (0), (int) state.range (1), 4);
    engine.movingPosition = true;
    for (int i = 0; i < 20; ++i)
        engine.renderBlock();

    for (auto _ : state)
        engine.renderBlock();

    const double audioSeconds = blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_pct"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}
} // namespace

// The worst case: every oscillator with seven warped unison voices, per warp mode.
BENCHMARK (BM_Oscillators)->ArgNames ({ "warp", "unison", "oscs" })
    ->Args ({ 1, 7, 4 })->Args ({ 2, 7, 4 })->Args ({ 3, 7, 4 })->Args ({ 4, 7, 4 })->Args ({ 5, 7, 4 })
    ->Args ({ 0, 7, 4 })
    // Lighter settings: one plain oscillator per voice (the shape of the initial preset), grains.
    ->Args ({ 0, 1, 1 })->Args ({ 0, 1, 4 })->Args ({ -1, 1, 4 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OscillatorsMovingPosition)->ArgNames ({ "warp", "unison" })
    ->Args ({ 0, 7 })->Args ({ 0, 3 })->Args ({ 1, 7 })
    ->Unit (benchmark::kMillisecond);
