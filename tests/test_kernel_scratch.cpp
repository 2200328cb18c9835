// The audio kernels read only memory they wrote. Each render below runs twice: once with the stack
// below the caller filled with NaN before every call into the engine, once with it filled with
// zeros. A kernel that reads a scratch value it never wrote (a padded tail, a temporary passed the
// wrong way) picks up the NaN and the two renders part; otherwise they agree to the bit.
#include <gtest/gtest.h>

#include "EffectRig.h"
#include "EngineHelpers.h"
#include "OscillatorRig.h"
#include "engine/filter/VoiceFilter.h"
#include "engine/simd/Dispatch.h"

#include <cstring>
#include <limits>
#include <random>

namespace
{
// Fills the next 256 KB of the stack (below the caller's frame, where the engine's frames will lie
// when the caller calls it next) with the value.
__attribute__ ((noinline)) void poisonStack (float value)
{
    constexpr int count = 64 * 1024;
    float area[count];
    std::fill (area, area + count, value);
    asm volatile ("" : : "r" (area) : "memory"); // the stores must happen
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Renders with a NaN-filled and with a zero-filled stack; the samples must be identical and finite.
template <typename Render>
void expectUnchangedByPoison (Render&& render)
{
    const std::vector<float> poisoned = render (nan);
    const std::vector<float> clean = render (0.0f);
    ASSERT_EQ (poisoned.size(), clean.size());
    ASSERT_FALSE (clean.empty());
    size_t differing = 0, firstDifference = 0;
    for (size_t i = 0; i < clean.size(); ++i)
        if (std::memcmp (&clean[i], &poisoned[i], sizeof (float)) != 0 && differing++ == 0)
            firstDifference = i;
    EXPECT_EQ (differing, 0u) << "first at sample " << firstDifference << ": " << poisoned[firstDifference]
                              << " instead of " << clean[firstDifference];
    EXPECT_TRUE (test::allFinite (clean));
    EXPECT_GT (test::peak (clean), 1.0e-3f);
}

// Every filter type and character, with both saturators, at every vector width, in chunks of
// every kind of length, alone and in pairs of voices.
TEST (KernelScratch, FilterReadsOnlyWhatItWrote)
{
    for (const auto width : kv::simd::available())
    {
        const kv::simd::ForcedWidth forced (width);
        for (int type = 0; type < 9; ++type)
            for (int character = 0; character < 4; ++character)
            {
                SCOPED_TRACE ("type " + juce::String (type) + " character " + juce::String (character) + ", " + kv::simd::name (width));
                expectUnchangedByPoison ([&] (float poison)
                {
                    kv::FilterSettings s;
                    s.type = (float) type;
                    s.character = (float) character;
                    s.cutoff = 900.0f;
                    s.resonance = 70.0f;
                    s.fat = 1.0f;
                    s.driveOn = 1.0f;
                    s.drive = 40.0f;
                    kv::FilterChunkInputs inputs;
                    inputs.fed = true;
                    kv::VoiceFilter a, b;
                    for (auto* f : { &a, &b })
                    {
                        f->prepare (48000.0);
                        f->startNote (s);
                    }
                    std::mt19937 rng (3);
                    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
                    std::vector<float> out;
                    for (int c = 0; c < 24; ++c)
                    {
                        const int n = c % 4 == 3 ? 1 + (c * 5) % 31 : kv::VoiceFilter::maxChunk;
                        float l[2][32], r[2][32];
                        for (int i = 0; i < n; ++i)
                            for (int v = 0; v < 2; ++v)
                            {
                                l[v][i] = dist (rng);
                                r[v][i] = dist (rng);
                            }
                        kv::FilterSettings sb = s;
                        sb.cutoff = 300.0f * (float) (1 + c % 6);
                        poisonStack (poison);
                        if (c % 2 == 0)
                        {
                            a.process (l[0], r[0], n, s, inputs);
                            poisonStack (poison);
                            b.process (l[1], r[1], n, sb, inputs);
                        }
                        else
                        {
                            kv::VoiceFilter::processPair (a, l[0], r[0], s, inputs, b, l[1], r[1], sb, inputs, n);
                        }
                        for (int v = 0; v < 2; ++v)
                        {
                            out.insert (out.end(), l[v], l[v] + n);
                            out.insert (out.end(), r[v], r[v] + n);
                        }
                    }
                    return out;
                });
            }
    }
}

// Wavetable oscillators with unison and every warp mode, and a grain oscillator, in chunks of
// odd lengths.
TEST (KernelScratch, OscillatorsReadOnlyWhatTheyWrote)
{
    using P = kv::VoiceParameters;
    for (int warpMode = 0; warpMode < 6; ++warpMode)
    {
        SCOPED_TRACE ("warp mode " + juce::String (warpMode));
        expectUnchangedByPoison ([&] (float poison)
        {
            test::OscillatorRig rig;
            rig.set (0, P::oscUnison, 7.0f);
            rig.set (0, P::oscDetune, 40.0f);
            rig.set (0, P::oscWarpMode, (float) warpMode);
            rig.set (0, P::oscWarp, 60.0f);
            rig.set (0, P::oscPos, 35.0f);
            rig.set (1, P::oscOn, 1.0f);
            rig.set (1, P::oscMode, 1.0f); // grains
            rig.set (1, P::oscTable, 5.0f);
            rig.set (1, P::oscToFilter, 0.0f);
            rig.set (1, P::oscGrainRandom, 50.0f);
            rig.startNote (220.0f);
            std::vector<float> out;
            float bus[4][32];
            for (int c = 0; c < 120; ++c)
            {
                const int n = c % 3 == 2 ? 1 + (c * 7) % 31 : 32;
                std::memset (bus, 0, sizeof (bus));
                kv::OscillatorChunk chunk;
                chunk.numSamples = n;
                chunk.pitchRatio = 1.0f;
                chunk.frequency = rig.frequency;
                chunk.banks = &kv::getWavetableBanks();
                chunk.random = &rig.random;
                chunk.filterBus[0] = bus[0];
                chunk.filterBus[1] = bus[1];
                chunk.directBus[0] = bus[2];
                chunk.directBus[1] = bus[3];
                poisonStack (poison);
                rig.oscillators.render (chunk, rig.reader);
                for (auto& channel : bus)
                    out.insert (out.end(), channel, channel + n);
            }
            return out;
        });
    }
}

// The nine effects, all on, over a tone, in the engine's 32-sample sub-blocks.
TEST (KernelScratch, EffectsReadOnlyWhatTheyWrote)
{
    expectUnchangedByPoison ([] (float poison)
    {
        test::EffectRig rig;
        for (int s = 0; s < kv::numEffects; ++s)
        {
            rig.set (s, "on", 1.0f);
            rig.set (s, "mix", 60.0f);
        }
        auto left = test::sine (48000, 220.0, 48000.0, 0.5f), right = test::noise (48000, 9, 0.3f);
        for (size_t i = 0; i < left.size(); ++i)
            right[i] += left[i];
        for (size_t offset = 0; offset < left.size(); offset += 32)
            for (int s = 0; s < kv::numEffects; ++s)
            {
                poisonStack (poison);
                rig.processor->processEffectSlot (s, left.data() + offset, right.data() + offset, 2, 32);
            }
        left.insert (left.end(), right.begin(), right.end());
        return left;
    });
}

// The whole engine: a chord through the voices (wavetable oscillators, a ladder filter with its
// saturators, the envelopes) and the effects, block by block.
TEST (KernelScratch, EngineReadsOnlyWhatItWrote)
{
    expectUnchangedByPoison ([] (float poison)
    {
        BrimvolterAudioProcessor processor;
        processor.loadInitPreset();
        test::setParam (processor, "osc2_on", 1.0f);
        test::setParam (processor, "osc2_warp_mode", 3.0f);
        test::setParam (processor, "osc2_warp", 50.0f);
        test::setParam (processor, "filter_type", 3.0f);
        test::setParam (processor, "filter_character", 1.0f);
        test::setParam (processor, "filter_res", 60.0f);
        test::setParam (processor, "filter_cutoff", 1500.0f);
        test::setParam (processor, "filter_fat", 1.0f);
        test::setParam (processor, "filter_drive_on", 1.0f);
        test::setParam (processor, "fx_chorus_on", 1.0f);
        test::setParam (processor, "fx_reverb_on", 1.0f);
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < 40; ++b)
        {
            const int n = b % 3 == 2 ? 100 + b : 512;
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                for (int note : { 48, 60, 64, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            poisonStack (poison);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        return out;
    });
}
} // namespace
