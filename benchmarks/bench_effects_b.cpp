// Cost of the reverb, stutter, reverse and grain effects at 48 kHz in 32-sample calls, the way
// the effect chain drives them: directly, and through the chain's slots (with all nine on for the
// chain's whole budget). Each iteration processes one second of stereo audio, so
// "realtime_x" is how many times faster than real time the effects run and "core_fraction" the
// share of one core they need in real time.
#include "engine/processor/PluginProcessor.h"
#include "engine/effects/GrainFx.h"
#include "engine/effects/ReverbFx.h"
#include "engine/effects/ReverseFx.h"
#include "engine/effects/StutterFx.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 32;
constexpr int callsPerSecond = (int) rate / block; // 1500
constexpr double samplesPerBeat = rate * 60.0 / 120.0;

struct Effects
{
    kv::ReverbFx reverb;
    kv::StutterFx stutter;
    kv::ReverseFx reverse;
    kv::GrainFx grain;

    Effects()
    {
        reverb.prepare (rate);
        stutter.prepare (rate);
        reverse.prepare (rate);
        grain.prepare (rate);
        stutter.arm();
        reverse.arm();
    }
};

struct Input
{
    std::vector<float> left, right;
    Input() : left ((size_t) rate), right ((size_t) rate)
    {
        juce::Random r (7);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // A chord with a little noise: something the effects have to work on.
            const double t = (double) i / rate;
            left[i] = (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                               + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 277.2 * t))
                      + 0.05f * (r.nextFloat() - 0.5f);
            right[i] = (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 329.6 * t)) + 0.05f * (r.nextFloat() - 0.5f);
        }
    }
};

enum Which
{
    reverbOnly = 1,
    stutterOnly = 2,
    reverseOnly = 4,
    grainOnly = 8,
    allFour = 15,
    heavyGrain = 16
};

void runEffects (benchmark::State& state)
{
    const int which = (int) state.range (0);
    Effects fx;
    Input input;
    float left[block], right[block];
    float* channels[2] = { left, right };
    double ppq = 0.0;

    for (auto _ : state)
    {
        for (int call = 0; call < callsPerSecond; ++call)
        {
            std::copy_n (input.left.data() + call * block, block, left);
            std::copy_n (input.right.data() + call * block, block, right);
            if (which & reverbOnly)
                fx.reverb.process (channels, 2, block, 1, 60.0f, 40.0f);
            if (which & stutterOnly)
                fx.stutter.process (channels, 2, block, samplesPerBeat, ppq, 0.25, 1.0, 20.0f, 0.0f);
            if (which & reverseOnly)
                fx.reverse.process (channels, 2, block, samplesPerBeat, ppq, 0.5);
            if (which & grainOnly)
                fx.grain.process (channels, 2, block, kv::GrainFx::Both, 90.0f, 16.0f, 0.0f, 30.0f, 20.0f);
            if (which & heavyGrain) // the densest setting: about 30 grains at once, pitched up two octaves
                fx.grain.process (channels, 2, block, kv::GrainFx::Both, 500.0f, 60.0f, 24.0f, 100.0f, 90.0f);
            ppq += block / samplesPerBeat;
            benchmark::DoNotOptimize (left[0]);
            benchmark::DoNotOptimize (right[0]);
        }
    }
    state.counters["realtime_x"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_fraction"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The same four, then all nine, through the processor's chain slots (fades, wet smoothing, mix).
void runChainSlots (benchmark::State& state)
{
    const bool allNine = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<BrimvolterAudioProcessor>();
    auto set = [&] (const char* id, float v) { processor->getEffectiveValuePointer (id)->store (v); };
    for (int s = 0; s < kv::numEffects; ++s)
        set (kv::fxParamId (s, "on").toRawUTF8(), allNine || s == 4 || s == 5 || s == 7 || s == 8 ? 1.0f : 0.0f);
    set ("fx_reverb_type", 1.0f);
    set ("fx_stutter_hold", 2.0f);
    set ("fx_grain_mode", 2.0f);
    set ("fx_grain_feedback", 20.0f);
    processor->currentBpm = 120.0;
    processor->prepareEffects (rate);

    Input input;
    float left[block], right[block];
    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        for (int call = 0; call < callsPerSecond; ++call)
        {
            std::copy_n (input.left.data() + call * block, block, left);
            std::copy_n (input.right.data() + call * block, block, right);
            processor->subBlockPpq = call * block / samplesPerBeat;
            for (int s = 0; s < kv::numEffects; ++s)
                processor->processEffectSlot (s, left, right, 2, block);
            benchmark::DoNotOptimize (left[0]);
            benchmark::DoNotOptimize (right[0]);
        }
    }
    state.counters["realtime_x"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_fraction"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (runChainSlots)->ArgName ("allNine")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runEffects)->ArgName ("effects")->Arg (allFour)->Arg (reverbOnly)->Arg (stutterOnly)->Arg (reverseOnly)->Arg (grainOnly)->Arg (heavyGrain)->Unit (benchmark::kMillisecond);
