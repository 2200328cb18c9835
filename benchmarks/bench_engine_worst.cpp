// Whole-engine cost through processBlock at 48 kHz, 512-sample blocks, reported as a real-time
// factor ("realtime_x") and as the share of one core ("core_pct"):
//   BM_EngineWorstCase/<warp mode>: 16 voices x 4 oscillators x 7 unison voices with that warp
//     (amount 60 %), ladder filter with FAT and DRIVE, effects off.
//   BM_EngineInitialPreset: 16 voices of the preset a new processor starts with: its values and
//     routes (effects included), notes held.
#include <benchmark/benchmark.h>

#include "../tests/EngineHelpers.h"
#include "InitialPresetValues.h"
#include "engine/simd/Dispatch.h"

namespace
{
constexpr int blockSize = 512;

void playSixteen (benchmark::State& state, BrimvolterAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent (test::midi::noteOn (1, 36 + 3 * k, 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < 20; ++i)
        processor.processBlock (buffer, midi);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
    }

    if (test::activeVoiceCount (processor) != 16)
        state.SkipWithError ("not all 16 voices were sounding");
    const double audioSeconds = blockSize / 48000.0;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_pct"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}

void BM_EngineWorstCase (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui; // the parameter state needs a message manager
    test::Engine engine (48000.0, blockSize);
    for (int v = 0; v < engine.processor.synth.getNumVoices(); ++v)
        engine.voice (v).setSource (nullptr);
    for (int o = 0; o < 4; ++o)
    {
        engine.set (kv::oscParamId (o, "on"), 1.0f);
        engine.set (kv::oscParamId (o, "mode"), 0.0f);
        engine.set (kv::oscParamId (o, "table"), (float) (2 * o));
        engine.set (kv::oscParamId (o, "pos"), 37.0f + 5.0f * (float) o);
        engine.set (kv::oscParamId (o, "unison"), 7.0f);
        engine.set (kv::oscParamId (o, "warp_mode"), (float) state.range (0));
        engine.set (kv::oscParamId (o, "warp"), 60.0f);
        engine.set (kv::oscParamId (o, "to_filter"), 1.0f);
    }
    engine.set ("filter_on", 1.0f);
    engine.set ("filter_type", 2.0f);      // High Cut 12
    engine.set ("filter_character", 1.0f); // Ladder
    engine.set ("filter_fat", 1.0f);
    engine.set ("filter_drive_on", 1.0f);
    engine.set ("filter_drive", 60.0f);
    engine.set ("filter_cutoff", 3000.0f);
    engine.set ("filter_res", 40.0f);
    engine.set ("amp_sustain", 100.0f);
    playSixteen (state, engine.processor);
}

// The initial preset's values where they differ from the parameter defaults, and its routes (the
// processor applies the same preset at construction when the factory presets are embedded; set
// here explicitly so the benchmark measures that sound whatever the build embeds).
void applyInitialPresetSound (BrimvolterAudioProcessor& processor)
{
    for (const auto& [id, value] : test::initialPresetValues)
        test::setParam (processor, id, value);

    struct Route { int source; const char* target; float depth; };
    const Route routes[] = {
        { 0, "filter_cutoff", 0.2199999988079071f }, { 1, "osc2_pos", 0.6000000238418579f },
        { 2, "osc1_pos", 0.300000011920929f },       { 0, "osc3_pos", 0.4000000059604645f },
        { 6, "fx_reverb_mix", 0.2800000011920929f }, { 6, "fx_delay_mix", 0.300000011920929f },
        { 4, "filter_cutoff", 0.300000011920929f },  { 4, "filter_res", 0.1000000014901161f },
        { 5, "osc2_pos", 0.4000000059604645f },      { 5, "osc3_grain_spray", 0.4000000059604645f },
        { 7, "osc3_level", 0.449999988079071f },     { 7, "osc3_grain_density", 0.4000000059604645f },
        { 7, "osc1_detune", 0.300000011920929f },    { 20, "filter_cutoff", 0.25f },
        { 21, "osc1_pos", 0.300000011920929f },
    };
    while (! processor.getModRoutes().empty())
        processor.removeModRoute (0);
    for (const auto& r : routes)
        processor.addModRoute (r.source, processor.getParameterIndex (r.target), r.depth);
}

void BM_EngineInitialPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui; // the parameter state needs a message manager
    BrimvolterAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    applyInitialPresetSound (processor);
    test::setParam (processor, "master_voices", 16.0f);
    test::setParam (processor, "master_mode", 0.0f);
    test::setParam (processor, "arp_on", 0.0f);
    test::setParam (processor, "seq_on", 0.0f);
    if ((int) processor.getModRoutes().size() != 15)
        state.SkipWithError ("the preset's routes were not all accepted");
    playSixteen (state, processor);
}

// The initial preset with one of the engine's run-time choices switched off, to see what each one
// brings on this processor: 0 everything on, 1 voices one by one instead of in pairs, 2 no AVX/AVX2
// paths (the SSE2 baseline every 64-bit x86 processor runs), 3 no AVX-512 paths (unison voices,
// grains and the filter's saturators eight samples at a time instead of sixteen).
void BM_EngineInitialPresetWithout (benchmark::State& state)
{
    const int which = (int) state.range (0);
    kv::Synth::allowVoicePairs (which != 1);
    kv::simd::force (which == 2 ? kv::simd::Width::sse2 : which == 3 ? kv::simd::Width::avx2 : kv::simd::widest());
    BM_EngineInitialPreset (state);
    kv::Synth::allowVoicePairs (true);
    kv::simd::force (kv::simd::widest());
}
} // namespace

BENCHMARK (BM_EngineInitialPresetWithout)->ArgName ("off")->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EngineWorstCase)->ArgName ("warp")->DenseRange (1, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EngineInitialPreset)->Unit (benchmark::kMillisecond);
