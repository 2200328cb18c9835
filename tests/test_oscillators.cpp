#include <gtest/gtest.h>

#include "HostHarness.h"
#include "OscillatorRig.h"
#include "engine/oscillator/OscillatorKernel.h"
#include "engine/simd/Dispatch.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using P = kv::VoiceParameters;
using test::OscillatorRig;

constexpr double rate = 48000.0;
constexpr float sawPosition = 42.0f / 63.0f * 100.0f; // BASIC frame 42 is the saw

double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }

// Oscillator 1 alone: BASIC sine, full level, centre, no unison, no warp.
void plainSine (OscillatorRig& rig)
{
    rig.set (0, P::oscLevel, 100.0f);
    rig.set (0, P::oscPos, 0.0f);
    rig.set (0, P::oscUnison, 1.0f);
    rig.set (0, P::oscPan, 0.0f);
}

// RMS of x over [from, from + length).
float windowRms (const std::vector<float>& x, size_t from, size_t length) { return test::rms (x, from, from + length); }

// Render of the naive warped waveform at twice the rate through the same decimator, without any
// edge correction: the reference the corrected oscillator must beat.
std::vector<float> naiveWarpRender (int mode, float amount, double hz, float position, int numSamples)
{
    const auto& table = *kv::getWavetableBanks().getTable (0);
    const float bandwidth = mode == 2 ? 7.0f * amount + 1.0f : mode == 3 ? amount + 1.0f : 1.0f / (1.0f - 0.9f * amount);
    const double increment = hz / rate;
    const int level = kv::Wavetable::levelForIncrement ((float) increment * bandwidth);
    const auto warp = [&] (float s)
    {
        const float u = amount;
        if (mode == 2) { const float x = (7.0f * u + 1.0f) * s; return x - std::floor (x); }
        if (mode == 3) { const float m = s < 0.5f ? 2.0f * s : 2.0f - 2.0f * s; return s + u * (m - s); }
        return std::min (s / (1.0f - 0.9f * u), 1.0f);
    };
    kv::VoiceOscillators::Decimator decimator;
    std::vector<float> up (64), outL (32), outR (32), result;
    const float gain = std::cos (juce::MathConstants<float>::pi / 4.0f) * 0.35f;
    double phase = 0.0;
    for (int done = 0; done < numSamples; done += 32)
    {
        for (int j = 0; j < 64; ++j)
        {
            up[(size_t) j] = table.sampleMorph (position, level, warp ((float) phase)) * gain;
            phase += increment / 2.0;
            phase -= std::floor (phase);
        }
        decimator.process (up.data(), up.data(), outL.data(), outR.data(), 32);
        result.insert (result.end(), outL.begin(), outL.end());
    }
    return result;
}
} // namespace

//==============================================================================
TEST (VoiceOscillators, PitchFollowsOctaveSemitoneFineTransposeAndTune)
{
    struct Case { double note; float oct, semi, fine, transpose, tune; };
    const Case cases[] = {
        { 69, 0, 0, 0, 0, 0 },     { 69, 1, 0, 0, 0, 0 },    { 69, -3, 0, 0, 0, 0 },  { 69, 3, 0, 0, 0, 0 },
        { 60, 0, 7, 0, 0, 0 },     { 60, 0, -12, 0, 0, 0 },  { 69, 0, 0, 50, 0, 0 },  { 69, 0, 0, -100, 0, 0 },
        { 69, 0, 0, 0, 12, 0 },    { 69, 0, 0, 0, -5, 0 },   { 69, 0, 0, 0, 0, -37 }, { 69, 0, 0, 0, 0, 100 },
        { 57, 2, -5, 33, 3, 12 },  { 96, 1, 0, 0, 0, 0 },    { 42, -1, 4, -20, -7, 5 },
        // The octave rounds half away from zero.
        { 69, 0.5f, 0, 0, 0, 0 },  { 69, -0.5f, 0, 0, 0, 0 }, { 69, 1.5f, 0, 0, 0, 0 }, { 69, -2.5f, 0, 0, 0, 0 },
        { 69, 0.49999997f, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscOct, c.oct);
        rig.set (0, P::oscSemi, c.semi);
        rig.set (0, P::oscFine, c.fine);
        rig.pitchRatio = kv::VoiceOscillators::pitchRatio (c.transpose, 0.0f, c.tune);
        rig.startNote ((float) test::midiToHz (c.note));
        const auto out = rig.render (1024 + (1 << 17));

        const double expected = test::midiToHz (c.note + c.transpose + c.semi + 12.0 * std::round (c.oct)
                                                + c.fine / 100.0 + c.tune / 100.0);
        const double measured = test::peakFrequency (out.left, 1024, rate);
        EXPECT_NEAR (centsBetween (measured, expected), 0.0, 0.1)
            << "note " << c.note << " oct " << c.oct << " semi " << c.semi << " fine " << c.fine
            << " transpose " << c.transpose << " tune " << c.tune << ": " << measured << " Hz, expected " << expected;
    }

    // Octave, semitone and fine changed while the note sounds take effect from the next chunk on, also
    // when they go back to values played before.
    struct Step { float oct, semi, fine; };
    const Step steps[][3] = {
        { { 0, 0, 0 }, { 0, 7, 0 }, { 0, 7, 0 } },   { { 0, 0, 0 }, { -1, 0, 0 }, { -1, 0, 0 } },
        { { 0, 0, 0 }, { 0, 0, -50 }, { 0, 0, 0 } }, { { 1, -5, 20 }, { 0, 0, 0 }, { 1, -5, 20 } },
    };
    for (const auto& sequence : steps)
    {
        OscillatorRig rig (rate);
        plainSine (rig);
        const int changeEvery = 4800;
        rig.beforeChunk = [&] (int at)
        {
            if (at % changeEvery != 0 || at / changeEvery > 2)
                return;
            const auto& step = sequence[at / changeEvery];
            rig.set (0, P::oscOct, step.oct);
            rig.set (0, P::oscSemi, step.semi);
            rig.set (0, P::oscFine, step.fine);
        };
        rig.startNote (440.0f);
        const auto out = rig.render (3 * changeEvery + (1 << 17));
        const auto& last = sequence[2];
        const double expected = test::midiToHz (69.0 + last.semi + 12.0 * last.oct + last.fine / 100.0);
        EXPECT_NEAR (centsBetween (test::peakFrequency (out.left, 3 * changeEvery, rate), expected), 0.0, 0.1)
            << "oct " << last.oct << " semi " << last.semi << " fine " << last.fine;
    }

    // The bend of the voice enters through the same ratio.
    EXPECT_FLOAT_EQ (kv::VoiceOscillators::pitchRatio (0.0f, 12.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ (kv::VoiceOscillators::pitchRatio (-12.0f, 0.0f, 1200.0f), 1.0f);
}

TEST (VoiceOscillators, UnisonDetuneAndEqualPowerPan)
{
    {
        // One voice ignores detune and spread: the oscillator's pitch, placed by pan alone.
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscDetune, 100.0f);
        rig.set (0, P::oscSpread, 100.0f);
        rig.set (0, P::oscPan, 40.0f);
        rig.startNote (440.0f);
        const auto out = rig.render (1024 + (1 << 17));
        EXPECT_NEAR (centsBetween (test::peakFrequency (out.left, 1024, rate), 440.0), 0.0, 0.05);
        const double angle = 1.4 * juce::MathConstants<double>::pi / 4.0;
        const auto& g = rig.oscillators.getState (0).panGains[0];
        EXPECT_NEAR (g[0], std::cos (angle) * 0.35, 1e-6);
        EXPECT_NEAR (g[1], std::sin (angle) * 0.35, 1e-6);
        EXPECT_NEAR (test::rms (out.right, 1024, out.right.size()) / test::rms (out.left, 1024, out.left.size()), std::tan (angle), 1e-3);
    }
    {
        // Seven voices, spread 100, pan 0: hard left to hard right in even steps, each at level / sqrt 7.
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscUnison, 7.0f);
        rig.set (0, P::oscSpread, 100.0f);
        rig.startNote (440.0f);
        rig.render (64);
        const float g = 0.35f / std::sqrt (7.0f);
        for (int k = 0; k < 7; ++k)
        {
            const double angle = (k / 3.0) * juce::MathConstants<double>::pi / 4.0;
            const auto& gains = rig.oscillators.getState (0).panGains[k];
            EXPECT_NEAR (gains[0], std::cos (angle) * g, 1e-6) << k;
            EXPECT_NEAR (gains[1], std::sin (angle) * g, 1e-6) << k;
            EXPECT_NEAR (gains[0] * gains[0] + gains[1] * gains[1], g * g, 1e-7) << k;
        }
    }
    {
        // Three voices, detune 100 cents: at -50, 0 and +50 cents.
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscUnison, 3.0f);
        rig.set (0, P::oscDetune, 100.0f);
        rig.set (0, P::oscSpread, 0.0f);
        rig.startNote (1000.0f);
        const auto out = rig.render (1 << 16);
        const auto spectrum = test::powerSpectrum (out.left, 0, 16);
        const double binHz = rate / 65536.0;
        for (double cents : { -50.0, 0.0, 50.0 })
        {
            const double hz = 1000.0 * std::pow (2.0, cents / 1200.0);
            const auto bin = (size_t) std::lround (hz / binHz);
            double best = 0.0;
            size_t at = 0;
            for (size_t b = bin - 20; b <= bin + 20; ++b)
                if (spectrum[b] > best)
                    best = spectrum[b], at = b;
            EXPECT_LE (std::abs ((double) at - hz / binHz), 1.0) << cents;
        }
    }
}

// Two voices, spread 100: voice 0 alone on the left at -detune / 2, voice 1 alone on the right at
// +detune / 2. Detune and the note's frequency changed while it sounds move both voices from the next
// chunk on, also back to values played before, and a voice that went above half the rate and came back
// plays again.
TEST (VoiceOscillators, UnisonPitchesFollowDetuneAndFrequencyChanges)
{
    struct Step { float detune, hz; };
    const Step sequences[][3] = {
        { { 0, 440 }, { 100, 440 }, { 100, 440 } },  { { 100, 440 }, { 100, 300 }, { 100, 300 } },
        { { 100, 300 }, { 0, 300 }, { 0, 300 } },    { { 40, 440 }, { 0, 440 }, { 40, 440 } },
        { { 100, 700 }, { 100, 23500 }, { 100, 700 } },
    };
    for (const auto& sequence : sequences)
    {
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscUnison, 2.0f);
        rig.set (0, P::oscSpread, 100.0f);
        const int changeEvery = 4800;
        rig.beforeChunk = [&] (int at)
        {
            if (at % changeEvery != 0 || at / changeEvery > 2)
                return;
            rig.set (0, P::oscDetune, sequence[at / changeEvery].detune);
            rig.frequency = sequence[at / changeEvery].hz;
        };
        rig.startNote (sequence[0].hz);
        const auto out = rig.render (3 * changeEvery + (1 << 17));
        const auto& last = sequence[2];
        const double low = last.hz * std::pow (2.0, -last.detune / 2400.0), high = last.hz * std::pow (2.0, last.detune / 2400.0);
        const size_t from = 3 * changeEvery;
        EXPECT_NEAR (centsBetween (test::peakFrequency (out.left, from, rate), low), 0.0, 0.1) << last.detune << " " << last.hz;
        EXPECT_NEAR (centsBetween (test::peakFrequency (out.right, from, rate), high), 0.0, 0.1) << last.detune << " " << last.hz;
    }
}

TEST (VoiceOscillators, UnisonVoicesAtHalfTheRateAreSilent)
{
    OscillatorRig rig (rate);
    plainSine (rig);
    rig.startNote (24000.0f);
    const auto silent = rig.render (256).left;
    EXPECT_EQ (test::peak (silent, 0, silent.size()), 0.0f);

    // Just below: the voice plays (level 10, a sine), but a voice detuned above half the rate does not.
    OscillatorRig below (rate);
    plainSine (below);
    below.startNote (23000.0f);
    const auto sounding = below.render (256).left;
    EXPECT_GT (test::peak (sounding, 0, sounding.size()), 0.01f);

    OscillatorRig detuned (rate);
    plainSine (detuned);
    detuned.set (0, P::oscUnison, 2.0f);
    detuned.set (0, P::oscDetune, 100.0f);
    detuned.startNote (23500.0f); // voices at -50 cents (22820 Hz) and +50 cents (24200 Hz)
    const float phaseBefore = detuned.oscillators.getPhase (0, 1);
    const auto out = detuned.render (1 << 14);
    EXPECT_EQ (detuned.oscillators.getPhase (0, 1), phaseBefore); // the silent voice's phase stands still
    EXPECT_NEAR (test::peakFrequency (out.left, 0, rate, 14), 23500.0 * std::pow (2.0, -50.0 / 1200.0), 3.0);
}

TEST (VoiceOscillators, SawSweepOverTheKeyboardStaysBandLimited)
{
    double worst = -1000.0;
    int worstNote = -1;
    for (int note = 0; note <= 127; ++note)
    {
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscPos, sawPosition);
        const double hz = test::midiToHz (note);
        rig.startNote ((float) hz);
        const auto out = rig.render (256 + (1 << 15));
        const double db = test::inharmonicEnergyDb (out.left, 256, rate, hz);
        if (db > worst)
            worst = db, worstNote = note;
        EXPECT_LT (db, -60.0) << "note " << note;
    }
    RecordProperty ("worstAliasDb", juce::String (worst, 1).toStdString());
    RecordProperty ("worstAliasNote", worstNote);
}

TEST (VoiceOscillators, MipLevelBoundariesKeepThePartialsBelowHalfTheRate)
{
    // Just below and just above every level boundary (increment 2^L / 2048): the saw never folds.
    for (int level = 1; level <= 10; ++level)
    {
        for (double side : { 0.999, 1.001 })
        {
            const double hz = rate * std::ldexp (1.0, level) / 2048.0 * side;
            if (hz >= rate / 2)
                continue;
            OscillatorRig rig (rate);
            plainSine (rig);
            rig.set (0, P::oscPos, sawPosition);
            rig.startNote ((float) hz);
            const auto out = rig.render (256 + (1 << 15));
            EXPECT_LT (test::inharmonicEnergyDb (out.left, 256, rate, hz), -60.0) << "level " << level << " x " << side;
        }
    }
}

TEST (VoiceOscillators, WarpOffReadsTheTableAtTheBaseRate)
{
    OscillatorRig rig (rate);
    plainSine (rig);
    rig.set (0, P::oscPos, 30.0f);
    rig.startNote (1000.0f);
    const auto out = rig.render (512);

    const auto& table = *kv::getWavetableBanks().getTable (0);
    const float increment = 1000.0f * (float) (1.0 / rate);
    const int level = kv::Wavetable::levelForIncrement (increment);
    const float gain = std::cos (juce::MathConstants<float>::pi / 4.0f) * 0.35f;
    double phase = 0.0;
    for (size_t j = 0; j < out.left.size(); ++j)
    {
        ASSERT_NEAR (out.left[j], table.sampleMorph (0.3f, level, (float) phase) * gain, 2e-5f) << j;
        phase += increment;
        phase -= std::floor (phase);
    }
}

TEST (VoiceOscillators, EveryWarpModeAtAmountZeroIsTheOversampledPlainWave)
{
    // At amount 0 every warp leaves the phase alone, so Sync, Mirror, Pulse and FM must render what
    // Bend renders (the plain wave through the 2x path): their edge corrections cancel or vanish.
    // Pulse is the one whose end and wrap fall in the same step; both kinks must be applied.
    const auto renderMode = [] (int mode)
    {
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscPos, sawPosition);
        rig.set (0, P::oscWarpMode, (float) mode);
        rig.set (0, P::oscWarp, 0.0f);
        rig.startNote (1234.5f);
        return rig.render (8192).left;
    };

    const auto bend = renderMode (1);
    for (int mode : { 2, 3, 4, 5 })
    {
        const auto other = renderMode (mode);
        float worst = 0.0f;
        for (size_t j = 0; j < bend.size(); ++j)
            worst = std::max (worst, std::abs (other[j] - bend[j]));
        EXPECT_LT (worst, 1e-6f) << "mode " << mode;
    }

    // The 2x path is used even at amount 0: its decimator shifts the wave against the plain read.
    OscillatorRig off (rate);
    plainSine (off);
    off.set (0, P::oscPos, sawPosition);
    off.startNote (1234.5f);
    const auto plain = off.render (8192).left;
    float difference = 0.0f;
    for (size_t j = 0; j < plain.size(); ++j)
        difference = std::max (difference, std::abs (plain[j] - bend[j]));
    EXPECT_GT (difference, 0.01f);
}

TEST (VoiceOscillators, EdgeCorrectionsReduceTheAliasingOfWarpedWaves)
{
    struct Case { int mode; float amount; };
    const Case cases[] = { { 2, 0.4f }, { 2, 0.77f }, { 3, 0.5f }, { 3, 0.2f }, { 4, 0.5f }, { 4, 0.9f } };
    const double hz = 1234.5;

    for (const auto& c : cases)
    {
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscWarpMode, (float) c.mode);
        rig.set (0, P::oscWarp, c.amount * 100.0f);
        rig.startNote ((float) hz);
        const auto corrected = rig.render (1024 + (1 << 15)).left;
        const auto naive = naiveWarpRender (c.mode, c.amount, hz, 0.0f, 1024 + (1 << 15));

        // Same wave apart from the corrections.
        const float naiveRms = test::rms (naive, 1024, naive.size());
        EXPECT_NEAR (test::rms (corrected, 1024, corrected.size()), naiveRms, 0.02f * naiveRms);

        const double correctedDb = test::inharmonicEnergyDb (corrected, 1024, rate, hz);
        const double naiveDb = test::inharmonicEnergyDb (naive, 1024, rate, hz);
        EXPECT_LT (correctedDb, naiveDb - 8.0) << "mode " << c.mode << " amount " << c.amount << ": "
                                              << correctedDb << " dB against " << naiveDb << " dB";
    }
}

TEST (VoiceOscillators, ChunkSizeDoesNotChangeTheWarpedWave)
{
    // With steady parameters the output is the same whatever the chunk length; in particular an
    // edge correction due in the sample after a chunk is carried into the next chunk, not dropped.
    for (int mode : { 2, 3, 4 })
    {
        const auto renderIn = [mode] (int chunk)
        {
            OscillatorRig rig (rate);
            plainSine (rig);
            rig.set (0, P::oscPos, sawPosition);
            rig.set (0, P::oscWarpMode, (float) mode);
            rig.set (0, P::oscWarp, 45.0f);
            rig.startNote (2345.6f);
            return rig.render (6000, chunk).left;
        };
        const auto reference = renderIn (32);
        for (int chunk : { 1, 7, 31 })
        {
            const auto other = renderIn (chunk);
            float worst = 0.0f;
            for (size_t j = 0; j < reference.size(); ++j)
                worst = std::max (worst, std::abs (other[j] - reference[j]));
            EXPECT_LT (worst, 1e-6f) << "mode " << mode << " chunk " << chunk;
        }
    }
}

TEST (VoiceOscillators, ConfigurationChangesDipAndReturnWithoutAStep)
{
    // A change at sample 4800: 3 ms fade out, the switch while silent, 3 ms fade in.
    struct Case { const char* name; P::OscOffset offset; float from, to; };
    const Case cases[] = {
        { "table", P::oscTable, 0.0f, 2.0f },
        { "warp mode", P::oscWarpMode, 0.0f, 1.0f },
        { "unison", P::oscUnison, 1.0f, 2.0f },
        { "mode", P::oscMode, 0.0f, 1.0f },
        { "off", P::oscOn, 1.0f, 0.0f },
    };
    const int change = 4800;
    const int fade = (int) std::ceil (0.003 * rate / 32.0) * 32; // whole chunks of a 3 ms fade

    const auto makeRig = [] (OscillatorRig& rig)
    {
        plainSine (rig);
        rig.set (0, P::oscDetune, 0.0f);
        rig.set (0, P::oscSpread, 100.0f); // with two voices the left channel holds voice 0 alone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OscillatorRig rig (rate);
        makeRig (rig);
        rig.set (0, c.offset, c.from);
        rig.beforeChunk = [&] (int at) { if (at == change) rig.set (0, c.offset, c.to); };
        rig.startNote (440.0f);
        const auto out = rig.render (change + 4 * fade + 9600).left;

        const float steadyRms = windowRms (out, 0, (size_t) change);
        ASSERT_GT (steadyRms, 0.1f);
        // Fully silent for one chunk right after the 3 ms fade out.
        EXPECT_GT (test::peak (out, (size_t) (change + fade - 64), (size_t) (change + fade - 32)), 0.0f);
        EXPECT_EQ (test::peak (out, (size_t) (change + fade), (size_t) (change + fade + 32)), 0.0f);

        if (c.offset == P::oscOn)
        {
            EXPECT_EQ (test::peak (out, (size_t) (change + fade), out.size()), 0.0f);
            EXPECT_LT (test::largestStep (out, (size_t) change - 1, out.size()), 1.25f * test::largestStep (out, 0, (size_t) change));
            continue;
        }

        // Back at the new configuration's full level one fade later, with no step on the way that is
        // bigger than the wave's own slope before or after (a click would be many times that).
        const size_t back = (size_t) (change + 2 * fade + 32);
        const float limit = 1.25f * std::max (test::largestStep (out, 0, (size_t) change), test::largestStep (out, back, out.size()));
        EXPECT_LT (test::largestStep (out, (size_t) change - 1, back), limit);
        EXPECT_GT (test::peak (out, back - 32, back), 0.0f);

        if (c.offset == P::oscMode)
        {
            EXPECT_GT (windowRms (out, back, 9600), 0.3f * steadyRms);
            continue;
        }
        OscillatorRig reference (rate);
        makeRig (reference);
        reference.set (0, c.offset, c.to);
        reference.startNote (440.0f);
        const auto expected = reference.render ((int) out.size()).left;
        EXPECT_NEAR (windowRms (out, back, 9600), windowRms (expected, back, 9600), 0.01f * steadyRms);
    }
}

TEST (VoiceOscillators, RoutingCrossfadesBetweenTheBusesOverThreeMilliseconds)
{
    const int change = 960;
    OscillatorRig rig (rate);
    plainSine (rig);
    rig.beforeChunk = [&] (int at) { if (at == change) rig.set (0, P::oscToFilter, 0.0f); };
    rig.startNote (440.0f);
    const auto out = rig.render (4800);

    OscillatorRig steady (rate);
    plainSine (steady);
    steady.startNote (440.0f);
    const auto reference = steady.render (4800);

    for (size_t j = 0; j < out.left.size(); ++j)
        ASSERT_NEAR (out.left[j], reference.left[j], 1e-6f) << j; // the sum of both buses never changes

    const int fade = (int) std::ceil (0.003 * rate / 32.0) * 32;
    for (int j = 0; j < change; ++j)
        ASSERT_EQ (out.directLeft[(size_t) j], 0.0f);
    for (int j = change + fade; j < 4800; ++j)
        ASSERT_EQ (out.filterLeft[(size_t) j], 0.0f);

    // Smoothstep shape: at the middle of the fade (72 samples in) the buses share equally.
    const size_t middle = (size_t) change + 71;
    const float total = out.filterLeft[middle] + out.directLeft[middle];
    ASSERT_GT (std::abs (total), 0.01f);
    const float share = out.filterLeft[middle] / total;
    EXPECT_NEAR (share, 0.5f, 0.02f);
    const size_t quarter = (size_t) change + 35;
    const float q = out.filterLeft[quarter] / (out.filterLeft[quarter] + out.directLeft[quarter]);
    const float v = 0.25f;
    EXPECT_NEAR (q, 1.0f - (3.0f - 2.0f * v) * v * v, 0.02f);

    // The oscillator feeds the filter until its routing reaches the direct bus.
    const int lastFeeding = (change + fade) / 32 - 1;
    EXPECT_TRUE (out.fedFilter[(size_t) lastFeeding]);
    EXPECT_FALSE (out.fedFilter[(size_t) lastFeeding + 2]);
    EXPECT_TRUE (out.fedFilter[0]);
}

TEST (VoiceOscillators, GrainsStartAtOnceAndRespectTheirLimits)
{
    {
        // Below 12.8 kHz a 5 ms grain would be shorter than 64 samples: it takes 64.
        OscillatorRig rig (8000.0);
        plainSine (rig);
        rig.set (0, P::oscMode, 1.0f);
        rig.set (0, P::oscGrainSize, 5.0f);
        rig.startNote (440.0f);
        rig.render (1);
        const auto& grains = rig.oscillators.getGrainEngine (0).grains;
        EXPECT_TRUE (grains[0].active); // the first grain starts on the first sample
        EXPECT_EQ (grains[0].length, 64);
        EXPECT_EQ (grains[0].age, 1);
    }
    {
        // Density 1 with short grains leaves gaps of silence between them.
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscMode, 1.0f);
        rig.set (0, P::oscGrainSize, 10.0f);
        rig.set (0, P::oscGrainDensity, 1.0f);
        rig.startNote (440.0f);
        const auto out = rig.render (96000).left;
        EXPECT_GT (test::peak (out, 0, 480), 0.05f);
        EXPECT_EQ (test::peak (out, 480, 30000), 0.0f);
        EXPECT_TRUE (test::allFinite (out));
    }
    {
        // Dense long grains: never more than 24 at once, the sound stays bounded and at pitch.
        OscillatorRig rig (rate);
        plainSine (rig);
        rig.set (0, P::oscMode, 1.0f);
        rig.set (0, P::oscGrainSize, 500.0f);
        rig.set (0, P::oscGrainDensity, 100.0f);
        rig.set (0, P::oscGrainSpray, 0.0f);
        rig.startNote (440.0f);
        const auto out = rig.render (24000 + (1 << 15)).left;
        int active = 0;
        for (const auto& g : rig.oscillators.getGrainEngine (0).grains)
            active += g.active ? 1 : 0;
        EXPECT_GE (active, 22); // all slots busy but for one that just ended
        EXPECT_LE (active, 24);
        EXPECT_TRUE (test::allFinite (out));
        EXPECT_LT (test::peak (out, 0, out.size()), 2.0f);
        EXPECT_NEAR (test::peakFrequency (out, 24000, rate, 15), 440.0, 1.0);
    }
}

// Grains start on the samples their countdown gives, whatever the chunk lengths: the same grains
// with the same draws, and the same sound up to float rounding of the phases.
TEST (VoiceOscillators, GrainTimingDoesNotDependOnTheChunkSize)
{
    const auto play = [] (int chunk)
    {
        auto rig = std::make_unique<OscillatorRig> (rate);
        rig->set (0, P::oscMode, 1.0f);
        rig->set (0, P::oscTable, 7.0f);
        rig->set (0, P::oscGrainSize, 25.0f);
        rig->set (0, P::oscGrainDensity, 150.0f);
        rig->set (0, P::oscGrainSpray, 60.0f);
        rig->set (0, P::oscGrainRandom, 30.0f);
        rig->set (0, P::oscSpread, 80.0f);
        rig->startNote (330.0f);
        auto out = rig->render (4 * 4096 + 3, chunk);
        return std::make_pair (std::move (rig), std::move (out));
    };
    const auto [reference, referenceOut] = play (32);
    for (const int chunk : { 1, 7, 31 })
    {
        SCOPED_TRACE (chunk);
        const auto [rig, out] = play (chunk);
        const auto& a = reference->oscillators.getGrainEngine (0);
        const auto& b = rig->oscillators.getGrainEngine (0);
        EXPECT_EQ (a.activeMask, b.activeMask);
        EXPECT_EQ (a.spawnCountdown, b.spawnCountdown);
        for (size_t g = 0; g < a.grains.size(); ++g)
        {
            EXPECT_EQ (a.grains[g].age, b.grains[g].age);
            EXPECT_EQ (a.grains[g].position, b.grains[g].position);
            EXPECT_EQ (a.grains[g].gainLeft, b.grains[g].gainLeft);
            EXPECT_NEAR (a.grains[g].phase, b.grains[g].phase, 1.0e-4f);
        }
        float difference = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
            difference = std::max ({ difference, std::abs (out.left[i] - referenceOut.left[i]),
                                     std::abs (out.right[i] - referenceOut.right[i]) });
        EXPECT_LT (difference, 1.0e-3f);
        EXPECT_GT (test::peak (out.left, 0, out.left.size()), 0.1f);
    }
}

namespace
{
// Half a second of a dense, sprayed grain oscillator on one table and position.
test::RenderResult renderGrainCloud (float table, float position, float grainSizeMs, float hz, int chunk)
{
    OscillatorRig rig (rate);
    rig.set (0, P::oscMode, 1.0f);
    rig.set (0, P::oscTable, table);
    rig.set (0, P::oscPos, position);
    rig.set (0, P::oscGrainSize, grainSizeMs);
    rig.set (0, P::oscGrainDensity, 120.0f);
    rig.set (0, P::oscGrainSpray, 50.0f);
    rig.set (0, P::oscGrainRandom, 40.0f);
    rig.startNote (hz);
    return rig.render (24000, chunk);
}
} // namespace

// The eight-wide grain loop reads the same taps; only the window's rotation steps by eight samples
// instead of four, so the two differ by float rounding.
TEST (VoiceOscillators, EightWideGrainsMatchTheFourWideGrains)
{
    if (kv::simd::widest() < kv::simd::Width::avx2)
        GTEST_SKIP() << "this processor has no AVX2";
    const auto play = [] (bool wide, float hz, int chunk)
    {
        const kv::simd::ForcedWidth forced (wide ? kv::simd::Width::avx2 : kv::simd::Width::sse2);
        return renderGrainCloud (3.0f, 37.0f, 40.0f, hz, chunk);
    };
    for (const float hz : { 61.0f, 1234.5f, 9000.0f })
        for (const int chunk : { 32, 13 })
        {
            const auto wide = play (true, hz, chunk);
            const auto narrow = play (false, hz, chunk);
            float worst = 0.0f, loudest = 0.0f;
            for (size_t j = 0; j < narrow.left.size(); ++j)
            {
                worst = std::max ({ worst, std::abs (wide.left[j] - narrow.left[j]), std::abs (wide.right[j] - narrow.right[j]) });
                loudest = std::max (loudest, std::abs (narrow.left[j]));
            }
            EXPECT_LT (worst, 1e-6f) << hz << " Hz, chunks of " << chunk;
            EXPECT_GT (loudest, 0.05f);
        }
}

// A grain reading its frame premixed once gives, bit for bit, the samples of a grain crossfading
// the table's two frames tap by tap: between two frames, on a frame (mix 0), at the last frame and
// in a one-frame table, at the largest and the smallest premixed frame, with runs over the
// frame's wrap (the edge taps), in both vector widths.
TEST (VoiceOscillators, PremixedGrainFramesReadLikeTheTwoFrames)
{
    const auto& table = *kv::getWavetableBanks().getTable (7);
    kv::Frame saw ((size_t) kv::Wavetable::generatedFrameSize);
    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = 1.0f - 2.0f * (float) i / (float) saw.size();
    kv::Wavetable single;
    single.buildFromFrames ("one frame", { saw });

    // A position right on an inner frame: the product with the last frame's index is a whole number.
    const float lastFrame = (float) (table.frameCount - 1);
    float onFrame = 0.0f;
    for (int k = table.frameCount / 2; k < table.frameCount - 1 && onFrame == 0.0f; ++k)
        if (lastFrame * ((float) k / lastFrame) == (float) k)
            onFrame = (float) k / lastFrame;
    ASSERT_GT (onFrame, 0.0f);

    struct Case { const kv::Wavetable* table; float position; const char* name; };
    const Case cases[] = { { &table, 0.37f, "between two frames" }, { &table, onFrame, "on a frame" },
                           { &table, 0.0f, "on the first frame" }, { &table, 1.0f, "at the last frame" },
                           { &single, 0.6f, "one-frame table" } };
    for (const kv::simd::Width width : kv::simd::available())
    {
        const kv::simd::ForcedWidth forced (width);
        for (const auto& c : cases)
            for (const int level : { 2, 6 })
            {
                const kv::detail::LevelView view (*c.table, level);
                const float size = view.sizeF;
                std::vector<float> storage ((size_t) view.size + 8, std::nanf (""));
                float* const premixed = storage.data() + 4;
                kv::detail::premixGrainFrame (view, c.position, premixed);

                for (const float start : { (size - 2.6f) / size, 0.3f / size, 0.5f })
                    for (const float increment : { 0.3f / size, 0.0123f, 0.31f })
                        for (const int n : { 32, 13 })
                        {
                            kv::detail::GrainRun run;
                            run.view = &view;
                            run.position = c.position;
                            run.increment = increment;
                            run.age = 1000;
                            run.windowRate = 1.0f / 4000.0f;
                            run.windowTurn[0] = (float) std::cos (2.0 * juce::MathConstants<double>::pi * 4.0 / 4000.0);
                            run.windowTurn[1] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 4.0 / 4000.0);
                            run.numSamples = n;
                            run.gainLeft = 0.8f;
                            run.gainRight = 0.6f;

                            float twoFrames[2][32] {}, oneFrame[2][32] {};
                            float phaseTwo = start, phaseOne = start;
                            run.out[0] = twoFrames[0];
                            run.out[1] = twoFrames[1];
                            kv::detail::renderGrain (run, phaseTwo);
                            run.premixedFrame = premixed;
                            run.out[0] = oneFrame[0];
                            run.out[1] = oneFrame[1];
                            kv::detail::renderGrain (run, phaseOne);

                            EXPECT_EQ (std::memcmp (twoFrames, oneFrame, sizeof (twoFrames)), 0)
                                << c.name << ", level " << level << ", phase " << start << ", increment " << increment
                                << ", " << n << " samples, " << kv::simd::name (width);
                            EXPECT_EQ (phaseTwo, phaseOne);
                            EXPECT_GT (std::abs (twoFrames[0][0]) + std::abs (twoFrames[0][n - 1]), 0.0f) << c.name;
                        }
            }
    }
}

// The grains of all four oscillators share the voice's pool of premixed frames: no two hold the
// same units, every unit held belongs to a sounding grain (nothing is lost when grains end or the
// table changes under them), every frame held is its grain's premix from the table the oscillator
// plays (none left from the table before a change), and grains keep finding room as others end.
TEST (VoiceOscillators, GrainFramePoolIsSharedWithoutOverlapOrLeaks)
{
    OscillatorRig rig (rate);
    for (int o : { 0, 1 })
    {
        rig.set (o, P::oscOn, 1.0f);
        rig.set (o, P::oscMode, 1.0f);
        rig.set (o, P::oscTable, o == 0 ? 7.0f : 3.0f);
        rig.set (o, P::oscPos, 45.0f);
        rig.set (o, P::oscGrainSize, 120.0f);
        rig.set (o, P::oscGrainDensity, 70.0f);
        rig.set (o, P::oscGrainSpray, 60.0f);
        rig.set (o, P::oscGrainRandom, 100.0f); // grains an octave apart: frames of 2048, 1024 and 512 samples
    }
    const int tableChange = 24000;
    int premixedBefore = 0, premixedAfter = 0, plainGrains = 0;
    bool overlap = false, leak = false, stale = false;
    std::vector<float> expected ((size_t) kv::Wavetable::levelSize (0) + 8);
    rig.beforeChunk = [&] (int sample)
    {
        if (sample >= tableChange)
            rig.set (1, P::oscTable, 5.0f);
        std::uint64_t held = 0;
        for (int o = 0; o < kv::VoiceOscillators::numOscillators; ++o)
        {
            const auto& engine = rig.oscillators.getGrainEngine (o);
            std::uint64_t mine = 0;
            for (const auto& g : engine.grains)
            {
                if (! g.active)
                    continue;
                EXPECT_EQ (g.premixedFrame == nullptr, g.premixedUnits == 0);
                overlap = overlap || (held & g.premixedUnits) != 0;
                held |= g.premixedUnits;
                mine |= g.premixedUnits;
                if (g.premixedUnits == 0)
                {
                    ++plainGrains;
                    continue;
                }
                ++(sample < tableChange ? premixedBefore : premixedAfter);
                const auto& state = rig.oscillators.getState (o);
                if (state.fade > 0.0f) // the last chunk played the table the state names
                {
                    const kv::detail::LevelView view (*kv::getWavetableBanks().getTable (state.table), g.level);
                    kv::detail::premixGrainFrame (view, g.position, expected.data() + 4);
                    stale = stale || std::memcmp (g.premixedFrame - 1, expected.data() + 3, sizeof (float) * (size_t) (view.size + 3)) != 0;
                }
            }
            leak = leak || mine != engine.premixedUnits;
        }
    };
    rig.startNote (110.0f);
    const auto out = rig.render (48000);
    EXPECT_FALSE (overlap);
    EXPECT_FALSE (leak);
    EXPECT_FALSE (stale);
    EXPECT_GT (premixedBefore, 0);
    EXPECT_GT (premixedAfter, 0);
    EXPECT_GT (plainGrains, 0); // the pool ran full now and then: those grains read the table
    EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
    EXPECT_GT (test::peak (out.left, 36000, 48000), 0.05f);
}

// Grains on premixed frames run sixteen samples at a time where the processor has AVX-512: the
// samples of the eight-wide loop, whatever the run lengths (short grains and odd chunks give runs
// shorter than sixteen and partial groups).
TEST (VoiceOscillators, SixteenWideGrainsMatchTheEightWideGrains)
{
    if (kv::simd::widest() < kv::simd::Width::avx512)
        GTEST_SKIP() << "this processor has no AVX-512";
    const auto play = [] (bool sixteen, float hz, int chunk, float grainSize)
    {
        const kv::simd::ForcedWidth forced (sixteen ? kv::simd::Width::avx512 : kv::simd::Width::avx2);
        return renderGrainCloud (7.0f, 41.0f, grainSize, hz, chunk);
    };
    for (const float hz : { 61.0f, 1234.5f })
        for (const int chunk : { 32, 27 })
            for (const float grainSize : { 180.0f, 5.0f })
            {
                const auto sixteen = play (true, hz, chunk, grainSize);
                const auto eight = play (false, hz, chunk, grainSize);
                EXPECT_EQ (sixteen.left, eight.left) << hz << " Hz, chunks of " << chunk << ", grains of " << grainSize << " ms";
                EXPECT_EQ (sixteen.right, eight.right) << hz << " Hz, chunks of " << chunk << ", grains of " << grainSize << " ms";
                EXPECT_GT (test::peak (eight.left, 0, eight.left.size()), 0.01f);
            }
}

TEST (VoiceOscillators, NonFiniteInputsGiveSilenceOrFiniteSound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int mode : { 0, 2, 4 })
    {
        for (float bad : { nan, inf, -inf })
        {
            OscillatorRig rig (rate);
            plainSine (rig);
            rig.set (0, P::oscWarpMode, (float) mode);
            rig.set (1, P::oscOn, 1.0f);
            rig.set (1, P::oscMode, 1.0f);
            for (auto offset : { P::oscPos, P::oscWarp, P::oscSemi, P::oscDetune, P::oscPan, P::oscTable, P::oscUnison })
                rig.set (0, offset, bad);
            for (auto offset : { P::oscPos, P::oscGrainSize, P::oscGrainDensity, P::oscGrainSpray, P::oscGrainRandom })
                rig.set (1, offset, bad);
            rig.startNote (440.0f);
            auto out = rig.render (2048);
            EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
            rig.frequency = bad;
            out = rig.render (2048);
            EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
            rig.frequency = 440.0f;
            rig.pitchRatio = bad;
            out = rig.render (2048);
            EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
        }
    }
}

TEST (VoiceOscillators, DecimatorIsTheFrameworkOversamplersDownPath)
{
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    reference.initProcessing (32);
    kv::VoiceOscillators::Decimator decimator;
    EXPECT_GT (decimator.getNumCoefficients(), 2);

    juce::Random random (7);
    float zeros[2][32] {};
    float input[2][64], mine[2][32], theirs[2][32];
    for (int block = 0; block < 200; ++block)
    {
        const int n = 1 + random.nextInt (32);
        const float scale = block < 150 ? 1.0f : 0.0f; // and a silent tail
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 2 * n; ++j)
                input[c][j] = (random.nextFloat() * 2.0f - 1.0f) * scale;

        const float* zeroChannels[2] = { zeros[0], zeros[1] };
        auto up = reference.processSamplesUp (juce::dsp::AudioBlock<const float> (zeroChannels, 2, (size_t) n));
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 2 * n; ++j)
                up.setSample (c, j, input[c][j]);
        float* outChannels[2] = { theirs[0], theirs[1] };
        juce::dsp::AudioBlock<float> out (outChannels, 2, (size_t) n);
        reference.processSamplesDown (out);

        decimator.process (input[0], input[1], mine[0], mine[1], n);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ (mine[c][j], theirs[c][j]) << "block " << block << " sample " << j;
    }
}

namespace
{
// Every warp mode with moving position, warp and pan, seven detuned voices and a low or a high
// note (many wraps per chunk), in odd chunk lengths, rendered by the per-sample loop or the vector
// loop at the given width (at most the processor's).
test::RenderResult renderMovingUnison (int mode, float hz, bool reference, kv::simd::Width width = kv::simd::widest(),
                                       bool steadyWarp = false, bool steadyPosition = false, int chunk = 29)
{
    OscillatorRig rig (rate);
    rig.oscillators.setReferenceRendering (reference);
    plainSine (rig);
    rig.set (0, P::oscTable, 6.0f);
    rig.set (0, P::oscUnison, 7.0f);
    rig.set (0, P::oscDetune, 40.0f);
    rig.set (0, P::oscWarpMode, (float) mode);
    rig.beforeChunk = [&rig, steadyWarp, steadyPosition] (int at)
    {
        const float t = (float) at / 4800.0f;
        rig.set (0, P::oscPos, steadyPosition ? 37.0f : 50.0f + 50.0f * std::sin (t * 7.0f));
        rig.set (0, P::oscWarp, steadyWarp ? 60.0f : 50.0f + 50.0f * std::sin (t * 5.0f));
        rig.set (0, P::oscPan, 100.0f * std::sin (t * 3.0f));
        rig.set (0, P::oscSpread, at < 2000 ? 0.0f : 100.0f);
    };
    rig.startNote (hz);
    const kv::simd::ForcedWidth forced (width);
    return rig.render (9600, chunk);
}
} // namespace

TEST (VoiceOscillators, VectorLoopMatchesThePlainLoop)
{
    // The vector loop at every width the processor has must give what the per-sample loop gives,
    // with a moving position and with a steady one (whose two frames are mixed once per chunk).
    for (const kv::simd::Width width : kv::simd::available())
    {
        for (int mode = 0; mode <= 5; ++mode)
        {
            struct Case { float hz; bool steadyPosition; };
            for (const auto c : { Case { 97.3f, false }, Case { 3456.7f, false }, Case { 3456.7f, true } })
            {
                const float hz = c.hz;
                const auto vector = renderMovingUnison (mode, hz, false, width, false, c.steadyPosition);
                const auto plain = renderMovingUnison (mode, hz, true, width, false, c.steadyPosition);
                float worst = 0.0f, largest = 0.0f;
                for (size_t j = 0; j < plain.left.size(); ++j)
                {
                    worst = std::max (worst, std::abs (vector.left[j] - plain.left[j]));
                    worst = std::max (worst, std::abs (vector.right[j] - plain.right[j]));
                    largest = std::max (largest, std::abs (plain.left[j]));
                }
                EXPECT_GT (largest, 0.05f);
                EXPECT_LT (worst, 1e-6f) << "mode " << mode << " at " << hz << " Hz, " << kv::simd::name (width);
            }
        }
    }
}

// Unwarped voices in chunks of a multiple of sixteen samples run sixteen at a time where the
// processor has AVX-512: the same samples as eight at a time, including groups that read the
// frame's edge taps (the high note) and a position steady between two frames.
TEST (VoiceOscillators, SixteenWideLoopMatchesTheEightWideLoop)
{
    if (kv::simd::widest() < kv::simd::Width::avx512)
        GTEST_SKIP() << "this processor has no AVX-512";
    for (const float hz : { 97.3f, 3456.7f })
        for (const bool steadyPosition : { false, true })
            for (const int chunk : { 32, 16 })
            {
                const auto sixteen = renderMovingUnison (0, hz, false, kv::simd::Width::avx512, false, steadyPosition, chunk);
                const auto eight = renderMovingUnison (0, hz, false, kv::simd::Width::avx2, false, steadyPosition, chunk);
                EXPECT_EQ (sixteen.left, eight.left) << hz << " Hz, steady " << steadyPosition << ", chunks of " << chunk;
                EXPECT_EQ (sixteen.right, eight.right) << hz << " Hz, steady " << steadyPosition << ", chunks of " << chunk;
                EXPECT_GT (test::peak (eight.left, 0, eight.left.size()), 0.05f);
            }
}

TEST (VoiceOscillators, EightWideLoopMatchesTheFourWideLoop)
{
    if (kv::simd::widest() < kv::simd::Width::avx2)
        GTEST_SKIP() << "this processor has no AVX2";
    // The same operations in the same order: only the order in which edge corrections and table
    // values are added into a sample may differ. With a moving and with a steady warp amount, and
    // with a steady position between two frames (mixed once per chunk for all unison voices).
    for (int mode = 0; mode <= 5; ++mode)
    {
        struct Case { float hz; bool steadyWarp, steadyPosition; };
        for (const auto c : { Case { 97.3f, false, false }, Case { 3456.7f, false, false }, Case { 97.3f, true, false },
                              Case { 97.3f, true, true }, Case { 3456.7f, false, true } })
        {
            const float hz = c.hz;
            const auto wide = renderMovingUnison (mode, hz, false, kv::simd::Width::avx2, c.steadyWarp, c.steadyPosition);
            const auto narrow = renderMovingUnison (mode, hz, false, kv::simd::Width::sse2, c.steadyWarp, c.steadyPosition);
            float worst = 0.0f;
            for (size_t j = 0; j < narrow.left.size(); ++j)
            {
                worst = std::max (worst, std::abs (wide.left[j] - narrow.left[j]));
                worst = std::max (worst, std::abs (wide.right[j] - narrow.right[j]));
            }
            if (mode == 0 || mode == 1 || mode == 5)
                EXPECT_EQ (worst, 0.0f) << "mode " << mode << " at " << hz << " Hz, steady " << c.steadyWarp << c.steadyPosition;
            else
                EXPECT_LT (worst, 1e-7f) << "mode " << mode << " at " << hz << " Hz, steady " << c.steadyWarp << c.steadyPosition;
        }
    }
}
