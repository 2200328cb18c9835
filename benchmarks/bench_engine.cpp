// Cost of one host block with 16 sounding voices through the whole audio callback, reported as a
// real-time factor at 48 kHz (seconds of audio rendered per second of CPU time; 1 = just keeps up).
#include <benchmark/benchmark.h>

#include "../tests/EngineHelpers.h"

namespace
{
void runSixteenVoices (benchmark::State& state, bool sineSource)
{
    // A local initialiser: a static one would outlive the framework's own shutdown and crash at exit.
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the parameter state needs a message manager
    const int blockSize = (int) state.range (0);
    test::Engine engine (48000.0, blockSize);
    auto& processor = engine.processor;
    if (! sineSource)
        for (int v = 0; v < 16; ++v)
            engine.voice (v).setSource (nullptr); // the product's own oscillator stage

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent (test::midi::noteOn (1, 40 + 3 * k, 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
    }

    if (test::activeVoiceCount (processor) != 16)
        state.SkipWithError ("not all 16 voices were sounding");
    state.counters["realtime_factor"] = benchmark::Counter (blockSize / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["voices"] = test::activeVoiceCount (processor);
}

void BM_ProcessBlock16Voices (benchmark::State& state) { runSixteenVoices (state, false); }
void BM_ProcessBlock16VoicesSineSource (benchmark::State& state) { runSixteenVoices (state, true); }
} // namespace

BENCHMARK (BM_ProcessBlock16Voices)->Arg (32)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlock16VoicesSineSource)->Arg (32)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
