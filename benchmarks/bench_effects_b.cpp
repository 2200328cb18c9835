// Cost of the reverb, stutter, reverse and grain effects at 48 kHz in 32-sample calls, the way
// the effect chain drives them. Each iteration processes one second of stereo audio, so
// "realtime_x" is how many times faster than real time the effects run and "core_fraction" the
// share of one core they need in real time.
#include "engine/effects/GrainFx.h"
#include "engine/effects/ReverbFx.h"
#include "engine/effects/StutterFx.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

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
} // namespace

BENCHMARK (runEffects)->ArgName ("effects")->Arg (allFour)->Arg (reverbOnly)->Arg (stutterOnly)->Arg (reverseOnly)->Arg (grainOnly)->Arg (heavyGrain)->Unit (benchmark::kMillisecond);
