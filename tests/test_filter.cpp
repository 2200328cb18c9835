// The voice's filter path: frequency response, stability, the type/character crossfade, the on/off
// crossfade, the hold while nothing feeds it, and the cutoff computation.

#include "HostHarness.h"
#include "engine/simd/Float4.h"
#include "engine/filter/StereoOversampler.h"
#include "engine/filter/VoiceFilter.h"
#include "engine/simd/Dispatch.h"
#include "parameters/ParamTable.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <functional>
#include <random>

namespace
{
constexpr double testRate = 48000.0;
constexpr int chunk = 32;
const double twoPi = juce::MathConstants<double>::twoPi;

struct Output
{
    std::vector<float> left, right;
};

// Drives one VoiceFilter chunk by chunk, like a voice does.
struct FilterRig
{
    kv::VoiceFilter filter;
    kv::FilterSettings settings;
    kv::FilterChunkInputs inputs;
    double rate;
    int64_t position = 0;

    explicit FilterRig (kv::FilterSettings s, double sampleRate = testRate) : settings (s), rate (sampleRate)
    {
        filter.prepare (rate);
        inputs.fed = true;
        filter.startNote (settings);
    }

    // Renders numSamples of the source (sample index -> left, right) into out; before each chunk,
    // change (absolute sample position) may alter the settings or the inputs.
    void render (int numSamples, const std::function<std::pair<float, float> (int64_t)>& source, Output& out,
                 const std::function<void (int64_t)>& change = {})
    {
        float l[chunk], r[chunk];
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (chunk, numSamples - done);
            if (change)
                change (position);
            for (int i = 0; i < n; ++i)
            {
                auto [a, b] = source (position + i);
                l[i] = a;
                r[i] = b;
            }
            filter.process (l, r, n, settings, inputs);
            out.left.insert (out.left.end(), l, l + n);
            out.right.insert (out.right.end(), r, r + n);
            position += n;
            done += n;
        }
    }
};

std::function<std::pair<float, float> (int64_t)> sine (double frequency, float amplitude = 0.5f, double rate = testRate)
{
    return [=] (int64_t i)
    {
        const auto v = (float) (amplitude * std::sin (twoPi * frequency * (double) i / rate));
        return std::pair<float, float> { v, v };
    };
}

kv::FilterSettings clean (int type, float cutoff, float resonance)
{
    kv::FilterSettings s;
    s.type = (float) type;
    s.character = 0.0f;
    s.cutoff = cutoff;
    s.resonance = resonance;
    return s;
}

// The magnitude the state-variable and comb structures give at frequency f, evaluated directly from
// their transfer functions at the filter rate fs (the state-variable filter is the bilinear transform
// of the analogue prototype, prewarped at the cutoff).
double expectedMagnitude (int type, double fc, double resonance, double f, double fs)
{
    using C = std::complex<double>;
    const double q = resonance / 100.0;
    if (type >= 7)
    {
        const double fb = (type == 7 ? 1.0 : -1.0) * (0.2 + 0.78 * q);
        const double delay = fs / fc;
        const C z = std::polar (1.0, -twoPi * f / fs * delay);
        return std::min ((1.0 - std::abs (fb)) * 5.0, 1.0) * 0.6 / std::abs (1.0 - fb * z);
    }
    const double W = std::tan (juce::MathConstants<double>::pi * f / fs) / std::tan (juce::MathConstants<double>::pi * fc / fs);
    auto stage = [W] (double k, int out)
    {
        const C s (0.0, W);
        const C d = s * s + k * s + 1.0;
        switch (out)
        {
            case 0: return s * s / d;             // high
            case 2: return C (1.0) / d;           // low
            case 4: return k * s / d;             // band, scaled by k
            case 5: return (s * s + 1.0) / d;     // notch
            default: return (1.0 - s * s) / d;    // peak: low - high
        }
    };
    if (type == 1 || type == 3)
        return std::abs (stage (1.848, type - 1) * stage (0.765 - 0.715 * q, type - 1));
    const double k = 1.5 - 1.45 * q;
    return std::abs (stage (k, type));
}

double measuredMagnitude (const kv::FilterSettings& s, double frequency)
{
    FilterRig rig (s);
    Output out;
    const int length = (int) (0.6 * testRate);
    rig.render (length, sine (frequency), out);
    const size_t from = (size_t) (0.3 * testRate);
    return test::rms (out.left, from, out.left.size()) / (0.5 / std::sqrt (2.0));
}

double toDb (double m) { return 20.0 * std::log10 (std::max (m, 1.0e-9)); }
} // namespace

TEST (VoiceFilter, SoftClipShape)
{
    EXPECT_FLOAT_EQ (kv::softClip (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (kv::softClip (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (kv::softClip (10.0f), 1.0f);
    EXPECT_FLOAT_EQ (kv::softClip (-10.0f), -1.0f);
    EXPECT_NEAR (kv::softClip (0.01f), 0.01f, 1.0e-5f);
    EXPECT_FLOAT_EQ (kv::softClip (1.0f), 28.0f / 36.0f);
}

// Each clean type's gain for a 1 kHz tone matches its transfer function (after the 4x oversampler
// and the output DC blocker, both transparent at 1 kHz).
TEST (VoiceFilter, CleanResponseAtOneKilohertz)
{
    struct Case
    {
        int type;
        float cutoff, resonance;
    };
    const Case cases[] = {
        { 0, 1000.0f, 10.0f }, { 0, 2000.0f, 10.0f }, { 0, 500.0f, 90.0f },
        { 1, 1000.0f, 10.0f }, { 1, 2000.0f, 0.0f },
        { 2, 1000.0f, 10.0f }, { 2, 500.0f, 10.0f }, { 2, 2000.0f, 100.0f },
        { 3, 1000.0f, 10.0f }, { 3, 500.0f, 50.0f },
        { 4, 1000.0f, 10.0f }, { 4, 2000.0f, 60.0f },
        { 5, 1000.0f, 10.0f }, { 5, 1300.0f, 10.0f },
        { 6, 1000.0f, 10.0f }, { 6, 700.0f, 80.0f },
        { 7, 1000.0f, 10.0f }, { 7, 1500.0f, 100.0f },
        { 8, 1000.0f, 10.0f }, { 8, 500.0f, 60.0f },
    };
    for (const auto& c : cases)
    {
        const double expected = expectedMagnitude (c.type, c.cutoff, c.resonance, 1000.0, 4.0 * testRate);
        const double measured = measuredMagnitude (clean (c.type, c.cutoff, c.resonance), 1000.0);
        SCOPED_TRACE (juce::String (kv::filterTypeChoices[c.type]) + " at " + juce::String (c.cutoff) + " Hz, res "
                      + juce::String (c.resonance));
        if (expected > 0.01)
            EXPECT_NEAR (toDb (measured), toDb (expected), 0.05);
        else
            EXPECT_LT (measured, 0.012); // the notch's zero
    }
}

// Every type and character at the cutoff and resonance extremes, with FAT and full DRIVE, on
// full-scale noise: finite, bounded, and silent again once the input stops.
TEST (VoiceFilter, StableOnFullScaleNoise)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> noiseL ((size_t) testRate / 5), noiseR (noiseL.size());
    for (size_t i = 0; i < noiseL.size(); ++i)
    {
        noiseL[i] = dist (rng);
        noiseR[i] = dist (rng);
    }
    float largest = 0.0f;
    for (int type = 0; type < 9; ++type)
        for (int character = 0; character < 4; ++character)
            for (float cutoff : { 20.0f, 400.0f, 20000.0f })
                for (float resonance : { 0.0f, 100.0f })
                {
                    kv::FilterSettings s;
                    s.type = (float) type;
                    s.character = (float) character;
                    s.cutoff = cutoff;
                    s.resonance = resonance;
                    s.fat = 1.0f;
                    s.driveOn = 1.0f;
                    s.drive = 100.0f;
                    s.envAmount = 60.0f; // pushes the cutoff against its upper limit
                    FilterRig rig (s);
                    rig.inputs.envelope = cutoff > 1000.0f ? 1.0f : 0.0f;
                    Output out;
                    const auto length = (int) noiseL.size();
                    rig.render (length, [&] (int64_t i) { return std::pair<float, float> { noiseL[(size_t) i], noiseR[(size_t) i] }; }, out);
                    // Then silence, still fed: resonances ring out (a ladder at full resonance may
                    // keep oscillating, but stays bounded).
                    rig.render ((int) testRate / 2, [] (int64_t) { return std::pair<float, float> { 0.0f, 0.0f }; }, out);

                    SCOPED_TRACE ("type " + juce::String (type) + " character " + juce::String (character) + " cutoff "
                                  + juce::String (cutoff) + " res " + juce::String (resonance));
                    ASSERT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
                    const float p = std::max (test::peak (out.left), test::peak (out.right));
                    EXPECT_LT (p, 16.0f);
                    largest = std::max (largest, p);
                    // After the input stops: without resonance the output dies away within half a
                    // second; with it, it rings down (the ladder characters may keep oscillating).
                    const size_t stop = noiseL.size(), end = out.left.size();
                    const float tail = std::max (test::peak (out.left, end - 4800), test::peak (out.right, end - 4800));
                    if (resonance < 1.0f)
                    {
                        EXPECT_LT (tail, 1.0e-3f);
                    }
                    else if (! (type < 5 && (character == 1 || character == 2)))
                    {
                        EXPECT_LE (tail, std::max (test::peak (out.left, stop, stop + 4800), test::peak (out.right, stop, stop + 4800)));
                    }
                }
    std::cout << "largest peak " << largest << std::endl;
}

// A change of type or character keeps the old filter for 20 ms, then crossfades to the new one over
// 8 ms; the signal never jumps. The character of Notch, Peak and the combs is ignored.
TEST (VoiceFilter, TypeAndCharacterChangesCrossfade)
{
    struct Case
    {
        const char* name;
        kv::FilterSettings before, after;
        bool crossfades;
    };
    auto with = [] (int type, int character, float cutoff)
    {
        auto s = clean (type, cutoff, 40.0f);
        s.character = (float) character;
        return s;
    };
    const Case cases[] = {
        { "High Cut 24 to Band Pass", with (3, 0, 800.0f), with (4, 0, 800.0f), true },
        { "Clean to Ladder", with (2, 0, 800.0f), with (2, 1, 800.0f), true },
        { "Acid to Vintage", with (1, 2, 300.0f), with (1, 3, 300.0f), true },
        { "Peak to Comb -", with (6, 0, 600.0f), with (8, 0, 600.0f), true },
        { "character of Notch", with (5, 0, 800.0f), with (5, 3, 800.0f), false },
        { "character of Peak", with (6, 1, 800.0f), with (6, 2, 800.0f), false },
        { "character of Comb +", with (7, 0, 800.0f), with (7, 1, 800.0f), false },
    };
    const int switchAt = 9600; // 200 ms, a chunk boundary
    const int oldPart = (int) std::ceil (2.5 * 0.008 * testRate / chunk) * chunk; // 20 ms, whole chunks
    const int fadePart = (int) std::ceil (0.008 * testRate / chunk) * chunk + chunk;
    const auto source = [] (int64_t i)
    {
        // Two partials so every type passes something.
        const double t = (double) i / testRate;
        const auto v = (float) (0.4 * std::sin (twoPi * 330.0 * t) + 0.2 * std::sin (twoPi * 1270.0 * t));
        return std::pair<float, float> { v, -v };
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilterRig switching (c.before), steadyOld (c.before), steadyNew (c.after);
        Output out, old, fresh;
        const int length = switchAt + (int) (0.2 * testRate);
        std::vector<std::pair<int64_t, float>> crossfade; // (chunk start, crossfade level before it)
        switching.render (length, source, out, [&] (int64_t pos)
        {
            crossfade.emplace_back (pos, switching.filter.getCrossfade());
            if (pos == switchAt)
                switching.settings = c.after;
        });
        steadyOld.render (length, source, old);
        steadyNew.render (length, source, fresh);

        if (! c.crossfades)
        {
            EXPECT_EQ (switching.filter.getActiveFilter(), 0);
            for (size_t i = 0; i < out.left.size(); ++i)
                ASSERT_EQ (out.left[i], old.left[i]) << "at sample " << i;
            continue;
        }
        EXPECT_EQ (switching.filter.getActiveFilter(), 1);
        // The fade runs from the switch for 28 ms (rounded up to whole chunks), then it is done.
        for (auto [pos, level] : crossfade)
        {
            if (pos <= switchAt || pos > switchAt + oldPart + fadePart)
            {
                EXPECT_EQ (level, 1.0f) << "at " << pos;
            }
            else if (pos < switchAt + oldPart + fadePart - chunk)
            {
                EXPECT_LT (level, 1.0f) << "at " << pos;
            }
        }

        // The old filter alone for 20 ms.
        for (int i = 0; i < switchAt + oldPart - chunk; ++i)
            ASSERT_EQ (out.left[(size_t) i], old.left[(size_t) i]) << "at sample " << i;

        // Within 8 ms after that the new filter sounds alone: from then on its output follows a
        // filter that had the new settings from the start (up to its own reset transient, which has
        // died away by then).
        const size_t settled = (size_t) (switchAt + oldPart + fadePart);
        const float difference = [&]
        {
            float d = 0.0f;
            for (size_t i = settled + 4800; i < out.left.size(); ++i)
                d = std::max (d, std::abs (out.left[i] - fresh.left[i]));
            return d;
        }();
        EXPECT_LT (difference, 1.0e-3f);

        // No step: the largest sample-to-sample change across the switch stays within that of the
        // steady signals.
        const size_t from = (size_t) switchAt - 960, to = settled + 960;
        const float steadyStep = std::max (test::largestStep (old.left, from, to), test::largestStep (fresh.left, from, to));
        EXPECT_LT (test::largestStep (out.left, from, to), steadyStep * 1.25f + 0.005f);
        EXPECT_LT (test::largestStep (out.right, from, to), steadyStep * 1.25f + 0.005f);
    }
}

// FAT, DRIVE and the drive amount fade in and out without a step.
TEST (VoiceFilter, SaturatorSwitchesFade)
{
    using Change = std::function<void (kv::FilterSettings&)>;
    struct Case
    {
        const char* name;
        Change before, after;
    };
    const Case cases[] = {
        { "FAT on", [] (kv::FilterSettings&) {}, [] (kv::FilterSettings& s) { s.fat = 1.0f; } },
        { "FAT off", [] (kv::FilterSettings& s) { s.fat = 1.0f; }, [] (kv::FilterSettings& s) { s.fat = 0.0f; } },
        { "DRIVE on", [] (kv::FilterSettings& s) { s.drive = 100.0f; }, [] (kv::FilterSettings& s) { s.driveOn = 1.0f; } },
        { "DRIVE off", [] (kv::FilterSettings& s) { s.drive = 100.0f; s.driveOn = 1.0f; }, [] (kv::FilterSettings& s) { s.driveOn = 0.0f; } },
        { "drive amount", [] (kv::FilterSettings& s) { s.drive = 0.0f; s.driveOn = 1.0f; }, [] (kv::FilterSettings& s) { s.drive = 100.0f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = clean (2, 3000.0f, 20.0f);
        c.before (s);
        FilterRig rig (s);
        Output out;
        rig.render (9600, sine (220.0, 0.9f), out, [&] (int64_t pos) { if (pos == 4800) c.after (rig.settings); });
        const float steadyBefore = test::largestStep (out.left, 2400, 4800);
        const float steadyAfter = test::largestStep (out.left, 7200, 9600);
        EXPECT_LT (test::largestStep (out.left, 4790, 7200), std::max (steadyBefore, steadyAfter) * 1.25f);
        EXPECT_GT (std::abs (test::rms (out.left, 7200) - test::rms (out.left, 2400, 4800)), 0.01f); // it did change
    }
}

// Switching the filter off crossfades to the unfiltered bus over 5 ms, after which the bus passes
// untouched and the filter stops; switching it on again starts from cleared states and fades in.
TEST (VoiceFilter, OnOffCrossfade)
{
    auto s = clean (3, 300.0f, 30.0f);
    FilterRig rig (s);
    const auto source = sine (1700.0, 0.5f);
    Output out;
    const int offAt = 4800, onAt = 14400;
    rig.render (offAt, source, out);
    EXPECT_LT (test::rms (out.left, 2400, out.left.size()), 0.01f); // well below the cutoff's passband

    rig.render (onAt - offAt, source, out, [&] (int64_t pos) { if (pos == offAt) rig.settings.on = 0.0f; });
    const int fade = (int) std::ceil (0.005 * testRate / chunk) * chunk;
    EXPECT_EQ (rig.filter.getOnLevel(), 0.0f);
    EXPECT_FALSE (rig.filter.ranLastChunk());
    for (int i = offAt + fade; i < onAt; ++i)
        ASSERT_EQ (out.left[(size_t) i], source (i).first) << "at sample " << i;
    const float steadyStep = test::largestStep (out.left, (size_t) (offAt + fade), (size_t) onAt);
    EXPECT_LT (test::largestStep (out.left, (size_t) offAt - 100, (size_t) (offAt + fade)), steadyStep * 1.05f);
    // Half-way through the fade the level is between the two.
    const float mid = test::rms (out.left, (size_t) (offAt + fade / 2 - 32), (size_t) (offAt + fade / 2 + 32));
    EXPECT_GT (mid, 0.05f);
    EXPECT_LT (mid, 0.34f);

    // On again: the same as a filter that was off from the start and comes on at the same moment.
    auto offSettings = s;
    offSettings.on = 0.0f;
    FilterRig reference (offSettings);
    Output refOut;
    reference.render (onAt, source, refOut);
    const int end = onAt + 9600;
    rig.render (end - onAt, source, out, [&] (int64_t pos) { if (pos == onAt) rig.settings.on = 1.0f; });
    reference.render (end - onAt, source, refOut, [&] (int64_t pos) { if (pos == onAt) reference.settings.on = 1.0f; });
    for (int i = onAt; i < end; ++i)
        ASSERT_NEAR (out.left[(size_t) i], refOut.left[(size_t) i], 1.0e-6f) << "at sample " << i;
    EXPECT_LT (test::rms (out.left, (size_t) (end - 2400), out.left.size()), 0.01f);
    EXPECT_LT (test::largestStep (out.left, (size_t) onAt - 100, (size_t) end), steadyStep * 1.05f);
}

// With nothing routed to the filter bus the filter runs on for 30 ms, then stops and holds its
// states until it is fed again.
TEST (VoiceFilter, HoldWhileUnfed)
{
    FilterRig rig (clean (2, 900.0f, 100.0f));
    Output out;
    rig.render (4800, sine (900.0, 0.3f), out);
    ASSERT_TRUE (rig.filter.ranLastChunk());

    const int holdChunks = (int) std::floor (0.03 * testRate) / chunk; // 45 chunks of 32 = 30 ms
    rig.inputs.fed = false;
    const auto silence = [] (int64_t) { return std::pair<float, float> { 0.0f, 0.0f }; };
    for (int c = 1; c < holdChunks; ++c)
    {
        rig.render (chunk, silence, out);
        ASSERT_TRUE (rig.filter.ranLastChunk()) << "chunk " << c;
    }
    // The resonance is still ringing out while the hold lasts.
    EXPECT_GT (test::peak (out.left, out.left.size() - chunk), 1.0e-4f);

    rig.render (chunk, silence, out);
    EXPECT_FALSE (rig.filter.ranLastChunk());
    const auto held = rig.filter.getState (0);
    Output quiet;
    rig.render (4800, silence, quiet);
    EXPECT_EQ (test::peak (quiet.left, 0, quiet.left.size()), 0.0f);
    EXPECT_EQ (test::peak (quiet.right, 0, quiet.right.size()), 0.0f);
    EXPECT_EQ (rig.filter.getHold(), 0);
    for (int c = 0; c < 2; ++c)
        for (int st = 0; st < 2; ++st)
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ (rig.filter.getState (0).svfState[c][st][i], held.svfState[c][st][i]);

    // Fed again: it runs at once.
    rig.inputs.fed = true;
    rig.render (chunk, sine (900.0, 0.3f), out);
    EXPECT_TRUE (rig.filter.ranLastChunk());
    EXPECT_EQ (rig.filter.getHold(), (int) std::floor (0.03 * testRate));
}

// The cutoff that reaches the filter: smoothed parameter, key tracking, velocity and envelope.
TEST (VoiceFilter, CutoffFollowsKeyVelocityAndEnvelope)
{
    struct Case
    {
        const char* name;
        float keyTrack, velocityAmount, envAmount;
        int note;
        float velocity, envelope;
        double expectedCutoff;
    };
    const Case cases[] = {
        { "plain", 0.0f, 0.0f, 0.0f, 72, 0.3f, 1.0f, 1000.0 },
        { "key 100 %, an octave up", 100.0f, 0.0f, 0.0f, 72, 1.0f, 0.0f, 2000.0 },
        { "key 50 %, two octaves down", 50.0f, 0.0f, 0.0f, 36, 1.0f, 0.0f, 500.0 },
        { "velocity 0.5 at 100 %", 0.0f, 100.0f, 0.0f, 60, 0.5f, 0.0f, 1000.0 * std::pow (2.0, -18.0 / 12.0) },
        { "full velocity", 0.0f, 100.0f, 0.0f, 60, 1.0f, 0.0f, 1000.0 },
        { "envelope +12 at half", 0.0f, 0.0f, 12.0f, 60, 1.0f, 0.5f, 1000.0 * std::sqrt (2.0) },
        { "envelope -60 at full", 0.0f, 0.0f, -60.0f, 60, 1.0f, 1.0f, 1000.0 / 32.0 },
        { "clamped below", 0.0f, 100.0f, -60.0f, 60, 0.0f, 1.0f, 20.0 },
        { "envelope +60 at full", 0.0f, 0.0f, 60.0f, 60, 1.0f, 1.0f, 20000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = clean (2, 1000.0f, 10.0f);
        s.keyTrack = c.keyTrack;
        s.velocityAmount = c.velocityAmount;
        s.envAmount = c.envAmount;
        FilterRig rig (s);
        rig.inputs.note = c.note;
        rig.inputs.velocity = c.velocity;
        rig.inputs.envelope = c.envelope;
        Output out;
        rig.render (chunk, sine (100.0), out);
        EXPECT_NEAR (rig.filter.getLastCutoff(), c.expectedCutoff, c.expectedCutoff * 1.0e-4);
    }

    // The cutoff parameter glides: two 12 ms one-poles in log frequency; resonance 15 ms.
    FilterRig rig (clean (2, 1000.0f, 0.0f));
    Output out;
    rig.render (chunk, sine (100.0), out);
    rig.settings.cutoff = 4000.0f;
    rig.settings.resonance = 100.0f;
    rig.render (chunk, sine (100.0), out);
    EXPECT_GT (rig.filter.getLastCutoff(), 1000.0f);
    EXPECT_LT (rig.filter.getLastCutoff(), 1100.0f);
    const float w = std::exp (-32.0f / (0.015f * 48000.0f));
    EXPECT_NEAR (rig.filter.getSmoothedResonance(), 1.0f - w, 1.0e-5f);
    rig.render (9600, sine (100.0), out);
    EXPECT_NEAR (rig.filter.getLastCutoff(), 4000.0f, 4.0f);
}

// Coefficient limits: the cutoff at 20 kHz stays unbent at 44.1 kHz, and the comb at 20 Hz uses the
// longest delay its line has room for.
TEST (VoiceFilter, CoefficientLimits)
{
    kv::VoiceFilter filter;
    filter.prepare (44100.0);
    kv::FilterState state = filter.getState (0);
    state.type = 2;
    const float fs = 4.0f * 44100.0f;
    kv::VoiceFilter::updateFilterCoefficients (state, 20000.0f, 0.5f, fs);
    EXPECT_FLOAT_EQ (state.gTarget, std::tan (juce::MathConstants<float>::pi * 20000.0f / fs));
    EXPECT_FLOAT_EQ (state.gPrevious, state.gTarget);
    EXPECT_FLOAT_EQ (state.kTarget, 1.5f - 1.45f * 0.5f);
    kv::VoiceFilter::updateFilterCoefficients (state, 1.0e6f, 0.5f, fs);
    EXPECT_NEAR (state.gTarget, std::tan (juce::MathConstants<float>::pi * 0.49f), 1.0e-3f);

    state.type = 7;
    state.firstUpdate = true;
    kv::VoiceFilter::updateFilterCoefficients (state, 20.0f, 1.0f, fs);
    EXPECT_EQ (state.combLine[0].size(), (size_t) (4 * 44100 / 20 + 8));
    EXPECT_FLOAT_EQ (state.delayTarget, fs / 20.0f);
    EXPECT_FLOAT_EQ (state.feedbackTarget, 0.98f);
    state.type = 8;
    kv::VoiceFilter::updateFilterCoefficients (state, 1.0f, 0.0f, fs); // clamped to the line
    EXPECT_FLOAT_EQ (state.delayTarget, (float) state.combLine[0].size() - 4.0f);
    EXPECT_FLOAT_EQ (state.delayPrevious, fs / 20.0f);
    EXPECT_FLOAT_EQ (state.feedbackTarget, -0.2f);

    state.type = 1;
    struct KCase
    {
        int character;
        float resonance, expected;
    };
    for (auto c : { KCase { 0, 1.0f, 0.05f }, KCase { 1, 1.0f, 4.15f }, KCase { 2, 0.25f, 2.4f },
                    KCase { 3, 0.0f, 0.7071f }, KCase { 3, 1.0f, 0.7071f * 14.14f } })
    {
        state.character = c.character;
        kv::VoiceFilter::updateFilterCoefficients (state, 1000.0f, c.resonance, fs);
        EXPECT_NEAR (state.kTarget, c.expected, 1.0e-5f) << "character " << c.character;
    }
}

// Unprepared or fed with nonsense settings, the path neither crashes nor produces non-finite output.
TEST (VoiceFilter, RobustAgainstOddInput)
{
    kv::VoiceFilter unprepared;
    float l[chunk], r[chunk];
    std::fill (l, l + chunk, 0.5f);
    std::fill (r, r + chunk, 0.5f);
    kv::FilterChunkInputs in;
    in.fed = true;
    unprepared.process (l, r, chunk, {}, in);
    EXPECT_EQ (l[0], 0.5f);

    kv::FilterSettings s;
    s.type = std::numeric_limits<float>::quiet_NaN();
    s.character = 1.0e9f;
    s.cutoff = std::numeric_limits<float>::infinity();
    s.resonance = -std::numeric_limits<float>::infinity();
    s.drive = std::numeric_limits<float>::quiet_NaN();
    s.driveOn = 1.0f;
    FilterRig rig (s);
    Output out;
    rig.render (4800, sine (440.0), out);
    EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
    EXPECT_GT (test::rms (out.left, 2400, out.left.size()), 0.01f);
}

// The stereo 4x oversampler gives the same samples as juce::dsp::Oversampling set up the same way.
TEST (VoiceFilter, OversamplerMatchesJuce)
{
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    reference.initProcessing (32);
    kv::StereoOversampler4x oversampler;
    oversampler.prepare();

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    alignas (16) float up[2 * 128];
    float maxUpDifference = 0.0f, maxDownDifference = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        const int n = block % 7 == 0 ? 5 + block % 27 : 32;
        float l[32], r[32], l2[32], r2[32];
        for (int i = 0; i < n; ++i)
        {
            l[i] = l2[i] = dist (rng) * (block > 100 ? 1.0e-7f : 1.0f); // also where snapping matters
            r[i] = r2[i] = std::sin (0.05f * (float) (block * 32 + i));
        }
        float* channels[2] { l2, r2 };
        juce::dsp::AudioBlock<float> audio (channels, 2, (size_t) n);
        auto refUp = reference.processSamplesUp (audio);
        oversampler.processUp (l, r, n, up);
        for (int j = 0; j < 4 * n; ++j)
        {
            maxUpDifference = std::max (maxUpDifference, std::abs (up[2 * j] - refUp.getSample (0, j)));
            maxUpDifference = std::max (maxUpDifference, std::abs (up[2 * j + 1] - refUp.getSample (1, j)));
            // something nonlinear in between, the same on both sides
            up[2 * j] = std::tanh (3.0f * up[2 * j]);
            refUp.setSample (0, j, std::tanh (3.0f * refUp.getSample (0, j)));
        }
        reference.processSamplesDown (audio);
        oversampler.processDown (up, n, l, r);
        for (int i = 0; i < n; ++i)
            maxDownDifference = std::max ({ maxDownDifference, std::abs (l[i] - l2[i]), std::abs (r[i] - r2[i]) });
    }
    EXPECT_EQ (maxUpDifference, 0.0f);
    EXPECT_EQ (maxDownDifference, 0.0f);
}

// The SIMD tanh and soft clip agree with the exact functions.
TEST (VoiceFilter, FastSaturatorsAreExact)
{
    float worst = 0.0f, worstRelative = 0.0f;
    for (int i = -40000; i <= 40000; ++i)
    {
        const float x = (float) i * 0.0005f; // -20..20
        alignas (16) float out[4];
        kv::simd::tanh (kv::simd::F4::set1 (x)).store (out);
        const double exact = std::tanh ((double) x);
        worst = std::max (worst, (float) std::abs (out[0] - exact));
        if (std::abs (x) > 1.0e-3f)
            worstRelative = std::max (worstRelative, (float) std::abs ((out[0] - exact) / exact));
        kv::simd::softClip (kv::simd::F4::set1 (x)).store (out);
        EXPECT_NEAR (out[0], kv::softClip (x), 2.0e-7f);
    }
    EXPECT_LT (worst, 4.0e-7f); // a few units in the last place near 1
    EXPECT_LT (worstRelative, 5.0e-7f);
}

// The block filter (both channels together, coefficients per frame) follows the per-sample
// filter for every type and character.
TEST (VoiceFilter, BlockFilterMatchesPerSampleFilter)
{
    kv::VoiceFilter owner;
    owner.prepare (testRate);
    const float fs = 4.0f * (float) testRate;
    for (int type = 0; type < 9; ++type)
        for (int character = 0; character < 4; ++character)
        {
            SCOPED_TRACE ("type " + juce::String (type) + " character " + juce::String (character));
            kv::FilterState block = owner.getState (0);
            block.type = type;
            block.character = character;
            block.reset();
            kv::FilterState single = block;
            float worst = 0.0f, level = 0.0f;
            alignas (16) float x[256], y[256];
            for (int c = 0; c < 60; ++c)
            {
                const float cutoff = 300.0f * std::pow (2.0f, (float) (c % 20) / 4.0f);
                const float resonance = 0.6f + 0.3f * std::sin ((float) c);
                kv::VoiceFilter::updateFilterCoefficients (block, cutoff, resonance, fs);
                kv::VoiceFilter::updateFilterCoefficients (single, cutoff, resonance, fs);
                for (int j = 0; j < 128; ++j)
                {
                    const float t = (float) (c * 128 + j) / fs;
                    x[2 * j] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * t);
                    x[2 * j + 1] = 0.4f * std::sin (juce::MathConstants<float>::twoPi * 1370.0f * t);
                }
                kv::VoiceFilter::processFilterBlock (block, x, y, 128);
                for (int j = 0; j < 128; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const float expected = kv::VoiceFilter::processFilter (single, ch, x[2 * j + ch], (float) (j + 1) / 128.0f);
                        worst = std::max (worst, std::abs (y[2 * j + ch] - expected));
                        level = std::max (level, std::abs (expected));
                    }
            }
            EXPECT_GT (level, 0.01f);
            EXPECT_LT (worst, 1.0e-4f * std::max (level, 1.0f));
        }
}

// At every vector width the processor has, the saturators, the clean filters and the ladder
// coefficients give exactly the samples of the four-lane code, for every type and character, with
// the saturators fading in and out and chunks of odd lengths.
TEST (VoiceFilter, EveryVectorWidthGivesTheSameSamples)
{
    auto render = [] (kv::simd::Width width)
    {
        const kv::simd::ForcedWidth forced (width);
        std::vector<float> out;
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> dist (-1.2f, 1.2f);
        for (int type = 0; type < 9; ++type)
            for (int character = 0; character < 4; ++character)
            {
                kv::FilterSettings s;
                s.type = (float) type;
                s.character = (float) character;
                s.resonance = 65.0f;
                s.drive = 50.0f;
                FilterRig rig (s);
                float l[chunk], r[chunk];
                for (int c = 0; c < 24; ++c)
                {
                    const int n = c % 4 == 3 ? 5 + c : chunk;
                    rig.settings.cutoff = 400.0f * std::pow (2.0f, (float) (c % 9) * 0.5f);
                    rig.settings.fat = (c / 6) % 2 == 0 ? 1.0f : 0.0f;
                    rig.settings.driveOn = (c / 4) % 2 == 0 ? 1.0f : 0.0f;
                    rig.settings.drive = 20.0f + 10.0f * (float) (c % 7);
                    for (int i = 0; i < n; ++i)
                    {
                        l[i] = dist (rng);
                        r[i] = dist (rng);
                    }
                    rig.filter.process (l, r, n, rig.settings, rig.inputs);
                    out.insert (out.end(), l, l + n);
                    out.insert (out.end(), r, r + n);
                }
            }
        return out;
    };
    const auto narrow = render (kv::simd::Width::sse2);
    for (const auto width : kv::simd::available())
    {
        const auto wide = render (width);
        ASSERT_EQ (narrow.size(), wide.size());
        size_t differing = 0;
        for (size_t i = 0; i < narrow.size(); ++i)
            differing += std::memcmp (&narrow[i], &wide[i], sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0u) << kv::simd::name (width);
    }
    EXPECT_TRUE (test::allFinite (narrow));
    EXPECT_GT (test::peak (narrow), 0.01f);
}

// Two voices' filters run side by side give each voice exactly the samples it gets on its own:
// every type and character (the pairable clean ones and the others that fall back), every vector
// width, different cutoffs and saturators per voice, chunk lengths below 32, one voice switching
// type (its crossfade runs unpaired) and one voice going unfed so that only the other runs.
TEST (VoiceFilter, PairsGiveTheSamplesOfSingleVoices)
{
    for (const auto width : kv::simd::available())
    {
        const kv::simd::ForcedWidth forced (width);
        for (int type = 0; type < 9; ++type)
            for (int character = 0; character < 4; ++character)
            {
                kv::FilterSettings s;
                s.type = (float) type;
                s.character = (float) character;
                s.resonance = 55.0f;
                FilterRig singleA (s), singleB (s), pairA (s), pairB (s);
                std::mt19937 rng (5 + (unsigned) type);
                std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
                size_t differing = 0, compared = 0;
                for (int c = 0; c < 40; ++c)
                {
                    const int n = c % 5 == 4 ? 7 + c % 11 : chunk;
                    for (auto* rig : { &singleA, &pairA })
                    {
                        rig->settings.cutoff = 300.0f * std::pow (2.0f, (float) (c % 7) * 0.6f);
                        rig->settings.fat = c % 3 == 0 ? 1.0f : 0.0f;
                        rig->settings.type = (float) (c >= 20 && c < 24 ? (type + 1) % 9 : type);
                    }
                    for (auto* rig : { &singleB, &pairB })
                    {
                        rig->settings.cutoff = 5000.0f / (1.0f + (float) (c % 5));
                        rig->settings.driveOn = 1.0f;
                        rig->settings.drive = 10.0f * (float) (c % 9);
                        rig->inputs.fed = c < 28 || c > 33; // idle long enough for the hold to end
                    }
                    float la[chunk], ra[chunk], lb[chunk], rb[chunk];
                    for (int i = 0; i < n; ++i)
                    {
                        la[i] = dist (rng);
                        ra[i] = dist (rng);
                        lb[i] = rb[i] = 0.8f * dist (rng);
                    }
                    float pla[chunk], pra[chunk], plb[chunk], prb[chunk];
                    std::copy (la, la + n, pla);
                    std::copy (ra, ra + n, pra);
                    std::copy (lb, lb + n, plb);
                    std::copy (rb, rb + n, prb);
                    singleA.filter.process (la, ra, n, singleA.settings, singleA.inputs);
                    singleB.filter.process (lb, rb, n, singleB.settings, singleB.inputs);
                    kv::VoiceFilter::processPair (pairA.filter, pla, pra, pairA.settings, pairA.inputs,
                                                  pairB.filter, plb, prb, pairB.settings, pairB.inputs, n);
                    for (int i = 0; i < n; ++i)
                    {
                        differing += std::memcmp (&la[i], &pla[i], sizeof (float)) != 0;
                        differing += std::memcmp (&ra[i], &pra[i], sizeof (float)) != 0;
                        differing += std::memcmp (&lb[i], &plb[i], sizeof (float)) != 0;
                        differing += std::memcmp (&rb[i], &prb[i], sizeof (float)) != 0;
                        compared += 4;
                    }
                }
                EXPECT_EQ (differing, 0u) << "type " << type << " character " << character << ", " << kv::simd::name (width);
                EXPECT_GT (compared, 0u);
            }
    }
}

// The pair filter on its own, for every pairable type and lengths of every remainder (the voices
// always hand it multiples of four frames; the pair code has separate ends for the others), at
// every vector width: the samples of one processFilterBlock after the other.
TEST (VoiceFilter, BlockPairsOfAnyLengthMatchSingleBlocks)
{
    kv::VoiceFilter owner;
    owner.prepare (testRate);
    const float fs = 4.0f * (float) testRate;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (const auto width : kv::simd::available())
    {
        const kv::simd::ForcedWidth forced (width);
        for (int type = 0; type <= 6; ++type)
        {
            kv::FilterState a = owner.getState (0);
            a.type = type;
            a.character = 0;
            a.reset();
            kv::FilterState b = a, singleA = a, singleB = a;
            size_t differing = 0;
            int c = 0;
            for (const int frames : { 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 128, 127, 126, 125 })
            {
                const float cutoffA = 200.0f * std::pow (2.0f, (float) (c % 9) * 0.7f), cutoffB = 9000.0f / (1.0f + (float) c);
                const float resonance = 0.2f + 0.07f * (float) c;
                ++c;
                kv::VoiceFilter::updateFilterCoefficients (a, cutoffA, resonance, fs);
                kv::VoiceFilter::updateFilterCoefficients (singleA, cutoffA, resonance, fs);
                kv::VoiceFilter::updateFilterCoefficients (b, cutoffB, 1.0f - resonance, fs);
                kv::VoiceFilter::updateFilterCoefficients (singleB, cutoffB, 1.0f - resonance, fs);
                alignas (16) float xa[256], xb[256], ya[256], yb[256], expectA[256], expectB[256];
                for (int i = 0; i < 2 * frames; ++i)
                {
                    xa[i] = dist (rng);
                    xb[i] = 0.5f * dist (rng);
                }
                kv::VoiceFilter::processFilterBlockPair (a, xa, ya, b, xb, yb, frames);
                kv::VoiceFilter::processFilterBlock (singleA, xa, expectA, frames);
                kv::VoiceFilter::processFilterBlock (singleB, xb, expectB, frames);
                differing += (size_t) (std::memcmp (ya, expectA, sizeof (float) * (size_t) (2 * frames)) != 0);
                differing += (size_t) (std::memcmp (yb, expectB, sizeof (float) * (size_t) (2 * frames)) != 0);
            }
            EXPECT_EQ (std::memcmp (a.svfState, singleA.svfState, sizeof (a.svfState)), 0) << "type " << type;
            EXPECT_EQ (std::memcmp (b.svfState, singleB.svfState, sizeof (b.svfState)), 0) << "type " << type;
            EXPECT_EQ (differing, 0u) << "type " << type << ", " << kv::simd::name (width);
        }
    }
}

// FAT and DRIVE held at their settings (the usual case, which the wide code computes once per
// chunk) and moving, alone and together: every vector width gives the four-lane code's samples.
TEST (VoiceFilter, SaturatorsHeldOrMovingGiveTheSameSamplesAtEveryWidth)
{
    struct Case { const char* name; float fat, driveOn; bool moveDrive, switchFat; };
    const Case cases[] = {
        { "fat held", 1.0f, 0.0f, false, false },
        { "drive held", 0.0f, 1.0f, false, false },
        { "both held", 1.0f, 1.0f, false, false },
        { "fat held, drive moving", 1.0f, 1.0f, true, false },
        { "fat switching, drive held", 1.0f, 1.0f, false, true },
    };
    for (const auto& k : cases)
    {
        auto render = [&] (kv::simd::Width width)
        {
            const kv::simd::ForcedWidth forced (width);
            kv::FilterSettings s;
            s.type = 3.0f;
            s.fat = k.fat;
            s.driveOn = k.driveOn;
            s.drive = 40.0f;
            FilterRig rig (s);
            Output out;
            rig.render (48 * chunk, sine (330.0, 0.9f), out, [&] (int64_t position)
            {
                const auto c = position / chunk;
                if (k.moveDrive)
                    rig.settings.drive = 40.0f + 5.0f * (float) (c % 8);
                if (k.switchFat)
                    rig.settings.fat = (c / 12) % 2 == 0 ? 1.0f : 0.0f;
            });
            return out;
        };
        const auto narrow = render (kv::simd::Width::sse2);
        for (const auto width : kv::simd::available())
        {
            const auto wide = render (width);
            const char* const lanes = kv::simd::name (width);
            ASSERT_EQ (narrow.left.size(), wide.left.size());
            EXPECT_EQ (std::memcmp (narrow.left.data(), wide.left.data(), sizeof (float) * narrow.left.size()), 0) << k.name << ", " << lanes;
            EXPECT_EQ (std::memcmp (narrow.right.data(), wide.right.data(), sizeof (float) * narrow.right.size()), 0) << k.name << ", " << lanes;
            EXPECT_GT (test::peak (wide.left), 0.05f) << k.name;
        }
    }
}
