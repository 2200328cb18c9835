// The effect chain as the audio callback drives it: 32-sample sub-blocks through all nine slots.
// Reported as a real-time factor (processing time / audio time) at 48 kHz.
#include <benchmark/benchmark.h>

#include "engine/processor/PluginProcessor.h"
#include "InitialPresetValues.h"

#include <chrono>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// Must stay a multiple of 32: runBlock steps through it in whole sub-blocks (512 / 32 = 16) and
// would run past the work buffers otherwise.
constexpr int blockSize = 512;

// A processor with its effects prepared and a fixed block of noise to feed them. Construction
// leaves every effect off; callers switch on what they want with set and then time runBlock.
struct ChainBench
{
    // Declared before the processor so that JUCE is initialised first and shut down after the
    // processor is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<BrimvolterAudioProcessor> processor = std::make_unique<BrimvolterAudioProcessor>();
    // input keeps the noise unchanged; work is the copy the slots process in place.
    std::vector<float> input[2], work[2];

    ChainBench()
    {
        auto set = [this] (const char* id, float v) { processor->getEffectiveValuePointer (id)->store (v); };
        for (int s = 0; s < kv::numEffects; ++s)
            set (kv::fxParamId (s, "on").toRawUTF8(), 0.0f);

        // A fixed seed gives the same noise on each run, so results can be compared between runs.
        std::mt19937 gen (1u);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
        {
            input[c].resize (blockSize);
            for (auto& v : input[c])
                v = dist (gen);
            work[c].resize (blockSize);
        }
        // processBlock isn't called here, so the tempo is set by hand: 120 bpm is 24000 samples
        // per beat at 48 kHz.
        processor->currentBpm = 120.0;
        processor->prepareEffects (rate);
    }

    // Stores straight through the effective-value pointer instead of going through the parameter,
    // so no host notification or message loop is involved.
    void set (const char* id, float v) { processor->getEffectiveValuePointer (id)->store (v); }

    void runBlock()
    {
        // Flushes denormals to zero for this block; decaying effect tails could otherwise reach
        // such tiny values and slow the arithmetic down.
        juce::ScopedNoDenormals noDenormals;
        // Starts from the original noise again; without the copy the effects would process their
        // own previous output and the level would drift from block to block.
        for (int c = 0; c < 2; ++c)
            std::copy (input[c].begin(), input[c].end(), work[c].begin());
        // A sub-block passes through the whole chain before the next one starts, so slot s hears
        // the output of slot s - 1.
        for (int offset = 0; offset < blockSize; offset += 32)
            for (int s = 0; s < kv::numEffects; ++s)
                processor->processEffectSlot (s, work[0].data() + offset, work[1].data() + offset, 2, 32);
    }
};

void report (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Runs the chain with the named switches on and reports the time per block. The drive's type and
// tone are set in every case, even when fx_drive_on stays at 0.
void runChain (benchmark::State& state, const std::vector<const char*>& onSwitches, bool gliding = false)
{
    ChainBench bench;
    for (auto* id : onSwitches)
        bench.set (id, 1.0f);
    bench.set ("fx_drive_type", 3.0f); // Tube: the widest path (DC blocker and tone)
    bench.set ("fx_drive_tone", 60.0f);

    int block = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        if (gliding) // a moving amount and tone: the drive's per-sample gain path
        {
            // The amount climbs by 1 per block and the tone by 7, both wrapping at 100: block 15
            // gives amount 15 and tone 105 % 100 = 5. The pattern repeats after 100 blocks, about
            // 1.07 s of audio.
            bench.set ("fx_drive_amount", (float) (block % 100));
            bench.set ("fx_drive_tone", (float) ((block * 7) % 100));
        }
        // A clock of its own around runBlock keeps the parameter stores above out of
        // realtime_factor; the framework's own time per iteration includes them.
        const auto start = std::chrono::steady_clock::now();
        bench.runBlock();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (bench.work[0].data());
        ++block;
    }
    report (state);
    // 1000 iterations are 1000 * 512 / 48000 = 10.67 s of audio; if they took 0.53 s, the factor
    // is 0.05. Lower is better, and 1 means just keeping up.
    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_factor"] = seconds / audioSeconds;
}
} // namespace

// The slots are still called with every switch off, which makes this the baseline to subtract from
// the single-effect cases.
static void BM_EffectChain_AllOff (benchmark::State& state) { runChain (state, {}); }
static void BM_EffectChain_Crush (benchmark::State& state) { runChain (state, { "fx_crush_on" }); }
static void BM_EffectChain_Drive (benchmark::State& state) { runChain (state, { "fx_drive_on" }); }
static void BM_EffectChain_Chorus (benchmark::State& state) { runChain (state, { "fx_chorus_on" }); }
static void BM_EffectChain_Delay (benchmark::State& state) { runChain (state, { "fx_delay_on" }); }
static void BM_EffectChain_Flanger (benchmark::State& state) { runChain (state, { "fx_flanger_on" }); }
static void BM_EffectChain_FiveOn (benchmark::State& state)
{
    runChain (state, { "fx_crush_on", "fx_drive_on", "fx_chorus_on", "fx_delay_on", "fx_flanger_on" });
}
static void BM_EffectChain_FiveOnGliding (benchmark::State& state)
{
    runChain (state, { "fx_crush_on", "fx_drive_on", "fx_chorus_on", "fx_delay_on", "fx_flanger_on" }, true);
}

// The effects of the preset a new processor starts with: chorus, delay and reverb on at its
// values, the other six bypassed (so feeding their lines and captures).
static void BM_EffectChain_InitialPresetEffects (benchmark::State& state)
{
    ChainBench bench;
    // The table also holds values for other parts of the sound, so entries are picked by their fx_
    // prefix. An effect whose switch isn't listed stays off, as the constructor left it.
    for (const auto& [id, value] : test::initialPresetValues)
        if (juce::String (id).startsWith ("fx_"))
            bench.set (id, value);

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        bench.runBlock();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (bench.work[0].data());
    }
    report (state);
    state.counters["realtime_factor"] = seconds / ((double) state.iterations() * blockSize / rate);
}

// No unit is set, so times print in nanoseconds per 512-sample block, to be held against the
// block's 10.67 ms of audio.
BENCHMARK (BM_EffectChain_AllOff);
BENCHMARK (BM_EffectChain_Crush);
BENCHMARK (BM_EffectChain_Drive);
BENCHMARK (BM_EffectChain_Chorus);
BENCHMARK (BM_EffectChain_Delay);
BENCHMARK (BM_EffectChain_Flanger);
BENCHMARK (BM_EffectChain_FiveOn);
BENCHMARK (BM_EffectChain_FiveOnGliding);
BENCHMARK (BM_EffectChain_InitialPresetEffects);
