// Whole-engine cost through processBlock at 48 kHz, 512-sample blocks, reported as a real-time
// factor ("realtime_x") and as the share of one core ("core_pct"):
//   BM_EngineWorstCase/<warp mode>: 16 voices x 4 oscillators x 7 unison voices with that warp
//     (amount 60 %), ladder filter with FAT and DRIVE, effects off.
//   BM_EngineInitialPreset: 16 voices of the preset a new processor starts with: its values and
//     routes (effects included), notes held.
#include <benchmark/benchmark.h>

#include "../tests/EngineHelpers.h"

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
    const std::pair<const char*, float> values[] = {
        { "osc1_pos", 55.0f }, { "osc1_unison", 7.0f }, { "osc1_detune", 30.00000190734863f },
        { "osc1_spread", 85.0f }, { "osc1_grain_size", 79.99999237060547f },
        { "osc2_on", 1.0f }, { "osc2_table", 3.0f }, { "osc2_pos", 20.0f }, { "osc2_level", 60.00000381469727f },
        { "osc2_unison", 3.0f }, { "osc2_detune", 12.0f }, { "osc2_grain_size", 79.99999237060547f },
        { "osc3_on", 1.0f }, { "osc3_mode", 1.0f }, { "osc3_table", 7.0f }, { "osc3_pos", 40.0f },
        { "osc3_level", 55.0f }, { "osc3_spread", 90.0f }, { "osc3_grain_size", 180.0000152587891f },
        { "osc3_grain_density", 25.99999809265137f }, { "osc3_grain_spray", 55.0f }, { "osc3_grain_random", 12.0f },
        { "osc4_on", 1.0f }, { "osc4_oct", -1.0f }, { "osc4_level", 45.0f }, { "osc4_to_filter", 0.0f },
        { "osc4_grain_size", 79.99999237060547f },
        { "filter_type", 3.0f }, { "filter_cutoff", 949.9999389648438f }, { "filter_res", 25.0f },
        { "filter_drive", 30.00000190734863f }, { "filter_fat", 1.0f }, { "filter_env", 15.99999904632568f },
        { "filter_attack", 2200.0f }, { "filter_decay", 2999.999755859375f }, { "filter_sustain", 60.00000381469727f },
        { "filter_release", 2999.999755859375f },
        { "amp_attack", 1200.000122070312f }, { "amp_decay", 1999.999633789062f }, { "amp_sustain", 90.0f },
        { "amp_release", 2999.999755859375f }, { "amp_velocity", 20.0f },
        { "master_volume", -12.92469882965088f },
        { "mod_env_attack", 4.999998569488525f }, { "mod_env_decay", 400.0000610351562f },
        { "mod_env_release", 299.9999694824219f },
        { "lfo1_shape", 6.0f }, { "lfo1_rate", 0.0f }, { "lfo1_smooth", 50.0f }, { "lfo2_rate", 1.0f },
        { "lfo3_shape", 1.0f }, { "lfo3_rate", 2.0f }, { "lfo3_phase", 25.0f },
        { "fx_chorus_on", 1.0f }, { "fx_delay_on", 1.0f }, { "fx_reverb_on", 1.0f },
        { "fx_crush_rate", 11024.9990234375f }, { "fx_chorus_rate", 0.3500000238418579f },
        { "fx_chorus_depth", 45.0f }, { "fx_chorus_mix", 30.00000190734863f }, { "fx_delay_time", 9.0f },
        { "fx_delay_feedback", 45.0f }, { "fx_delay_pingpong", 70.0f }, { "fx_delay_tone", 60.00000381469727f },
        { "fx_delay_mix", 16.0f }, { "fx_reverb_size", 85.0f }, { "fx_reverb_damping", 45.0f },
        { "fx_reverb_mix", 32.0f }, { "fx_flanger_depth", 60.00000381469727f },
        { "fx_grain_density", 15.99999904632568f }, { "fx_grain_spray", 30.00000190734863f },
    };
    for (const auto& [id, value] : values)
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
} // namespace

BENCHMARK (BM_EngineWorstCase)->ArgName ("warp")->DenseRange (1, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EngineInitialPreset)->Unit (benchmark::kMillisecond);
