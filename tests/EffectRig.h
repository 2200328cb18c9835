#pragma once

// A processor whose effect chain is driven directly, slot by slot, in 32-sample sub-blocks, with
// parameters written straight into the effective values the effects read.
#include "engine/processor/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace test
{
// The parameter table of an effect driven on its own, outside a processor: named values the test
// writes, which the effect binds at prepare as it binds its slot's table in the chain.
class EffectParameterTable
{
public:
    EffectParameterTable (std::initializer_list<const char*> names)
        : values (std::make_unique<std::atomic<float>[]> (names.size())), refs (names.size())
    {
        size_t i = 0;
        for (const char* name : names)
        {
            std::strncpy (refs[i].name, name, sizeof (refs[i].name) - 1);
            refs[i].value = &values[i];
            ++i;
        }
    }

    void set (const char* name, float value)
    {
        for (size_t i = 0; i < refs.size(); ++i)
            if (std::strcmp (refs[i].name, name) == 0)
                values[i].store (value);
    }

    kv::EffectParameters view() const noexcept { return { refs.data(), (int) refs.size() }; }

private:
    std::unique_ptr<std::atomic<float>[]> values;
    std::vector<kv::EffectParamRef> refs;
};

struct EffectRig
{
    explicit EffectRig (double rate = 48000.0)
        : processor (std::make_unique<BrimvolterAudioProcessor>()), sampleRate (rate)
    {
        // Start every effect parameter at its default, with all nine effects off.
        for (size_t j = 0; j < processor->paramSpecs.size(); ++j)
            if (processor->paramSpecs[j].id.startsWith ("fx_"))
                processor->effectiveValues[j].store (processor->paramSpecs[j].defaultValue);
        for (int s = 0; s < kv::numEffects; ++s)
            set (s, "on", 0.0f);
        processor->currentBpm = 120.0;
        processor->prepareEffects (rate);
    }

    void set (const char* id, float value) { processor->getEffectiveValuePointer (id)->store (value); }
    void set (int slot, const char* shortName, float value)
    {
        set (kv::fxParamId (slot, shortName).toRawUTF8(), value);
    }

    // Runs slots [firstSlot, lastSlot] over the signal in place, sub-block by sub-block, calling
    // beforeBlock (sample offset) ahead of each sub-block.
    template <typename BeforeBlock>
    void run (std::vector<float>& left, std::vector<float>& right, int firstSlot, int lastSlot,
              BeforeBlock&& beforeBlock, int numChannels = 2)
    {
        juce::ScopedNoDenormals noDenormals;
        const int total = (int) left.size();
        for (int offset = 0; offset < total; offset += 32)
        {
            beforeBlock (offset);
            const int len = std::min (32, total - offset);
            float* l = left.data() + offset;
            float* r = numChannels > 1 ? right.data() + offset : l;
            for (int s = firstSlot; s <= lastSlot; ++s)
                processor->processEffectSlot (s, l, r, numChannels, len);
        }
    }

    void run (std::vector<float>& left, std::vector<float>& right, int firstSlot, int lastSlot)
    {
        run (left, right, firstSlot, lastSlot, [] (int) {});
    }

    std::unique_ptr<BrimvolterAudioProcessor> processor;
    double sampleRate;
};

inline std::vector<float> sine (size_t length, double frequency, double sampleRate, float amplitude,
                                double phase = 0.0)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate
                                             + phase);
    return x;
}

inline std::vector<float> noise (size_t length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x (length);
    for (auto& v : x)
        v = dist (gen);
    return x;
}

// Amplitude of the component at `frequency` over x[from, from + count) (a whole number of cycles).
inline double toneAmplitude (const std::vector<float>& x, size_t from, size_t count, double frequency,
                             double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate;
        re += x[from + i] * std::cos (w);
        im += x[from + i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) count;
}

inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    float d = 0.0f;
    for (size_t i = from; i < std::min ({ to, a.size(), b.size() }); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}
} // namespace test
