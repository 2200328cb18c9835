// The sequencer and the arpeggiator as the audio callback runs them: one 512-sample block at a
// time, host playing, at the fastest rate, with keys held. Reported per block.
#include <benchmark/benchmark.h>

#include "engine/processor/PluginProcessor.h"

#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct NoteGeneratorBench
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<BrimvolterAudioProcessor> processor = std::make_unique<BrimvolterAudioProcessor>();
    juce::MidiBuffer midi;

    NoteGeneratorBench()
    {
        processor->prepareToPlay (rate, blockSize);
        // Reserves event space up front, so adding events within 8192 bytes does not allocate
        // inside the timed loop.
        midi.ensureSize (8192);
    }

    // Stores into both the host and the effective value, because run() calls the generators
    // directly and does not go through processBlock. The id must name an existing parameter.
    void set (const juce::String& id, float v)
    {
        processor->getHostValuePointer (id)->store (v);
        processor->getEffectiveValuePointer (id)->store (v);
    }

    void run (benchmark::State& state, int keys)
    {
        auto& p = *processor;
        p.currentSampleRate = rate;
        p.currentBpm = 400.0;
        p.hostPlaying = true;
        p.wasPlaying = true;

        midi.clear();
        // The note-ons are present in the first block only and no note-off follows, so the keys
        // stay held for the whole run. With 32 keys they are notes 48 to 79.
        for (int k = 0; k < keys; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + k, (juce::uint8) 100), 0);

        double ppq = 0.0;
        // Quarter notes per block: 512 * 400 / (48000 * 60) = 0.071. A 1/32 step lasts 0.125, so
        // one starts about every 1.76 blocks and the time per block averages blocks with and
        // without a step.
        const double perBlock = blockSize * p.currentBpm / (rate * 60.0);
        for (auto _ : state)
        {
            p.blockStartPpq = ppq;
            p.runSequencer (midi, blockSize);
            // Runs second on the same buffer, so it receives what the sequencer left there.
            p.runArpeggiator (midi, blockSize);
            benchmark::DoNotOptimize (midi.getNumEvents());
            // Without this, one block's output would be the next block's input.
            midi.clear();
            ppq += perBlock;
        }
        state.SetItemsProcessed (state.iterations());
    }
};
} // namespace

static void BM_Sequencer_Chords32nds (benchmark::State& state)
{
    NoteGeneratorBench bench;
    bench.set ("seq_on", 1.0f);
    bench.set ("seq_rate", 0.0f);
    for (int s = 0; s < kv::numSteps; ++s)
    {
        bench.set (kv::seqStepParamId (s, "on"), 1.0f);
        bench.set (kv::seqStepParamId (s, "chord"), 26.0f); // Dom 13: six notes
    }
    bench.run (state, 3);
}

static void BM_Arpeggiator_32Keys4Octaves32nds (benchmark::State& state)
{
    NoteGeneratorBench bench;
    bench.set ("arp_on", 1.0f);
    bench.set ("arp_rate", 0.0f);
    bench.set ("arp_octaves", 4.0f);
    bench.set ("arp_mode", 2.0f); // Up Down
    bench.set ("arp_length", 16.0f);
    bench.run (state, 32);
}

BENCHMARK (BM_Sequencer_Chords32nds);
BENCHMARK (BM_Arpeggiator_32Keys4Octaves32nds);
