/*
 * Tests the crush and drive effects on their own, without the rig or slot switching. Small helpers
 * push a signal through one effect object in blocks of up to 32 samples, in place, so that state
 * carries over from block to block as in a running chain. Crush output is compared with values
 * worked out from the settings, while Drive is judged by the strength of single harmonics in the
 * second half of a sine, after its filters have settled.
 */
#include <gtest/gtest.h>

#include "EffectRig.h"
#include "HostHarness.h"

#include <set>

namespace
{
// Rises evenly from -1 to 1 with both ends included. length must be at least 2, because 1 would
// divide zero by zero.
std::vector<float> ramp (size_t length)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = -1.0f + 2.0f * (float) i / (float) (length - 1);
    return x;
}

// right must be at least as long as left, whose length sets the block count. The last block may be
// shorter than 32.
void runCrush (kv::CrushFx& crush, std::vector<float>& left, std::vector<float>& right, float bits, float rate)
{
    for (size_t offset = 0; offset < left.size(); offset += 32)
    {
        float* ch[2] = { left.data() + offset, right.data() + offset };
        crush.process (ch, 2, (int) std::min<size_t> (32, left.size() - offset), bits, rate);
    }
}
} // namespace

// holdSamples is the sample rate divided by the crush rate, 48000 / 12000 = 4. A rate above the
// sample rate, such as 96000, still gives 1: each sample is taken.
TEST (Crush, QuantisesAndHoldsAsSet)
{
    struct Case { float bits, rate; int holdSamples; };
    const Case cases[] = {
        { 1.0f, 48000.0f, 1 }, { 3.0f, 48000.0f, 1 }, { 8.0f, 96000.0f, 1 },
        { 4.0f, 12000.0f, 4 }, { 16.0f, 6000.0f, 8 }, { 2.0f, 3000.0f, 16 },
    };
    for (const auto& c : cases)
    {
        kv::CrushFx crush;
        crush.prepare (48000.0);
        const auto input = ramp (4800);
        auto left = input, right = input;
        // The mirrored right channel shows that both channels keep their own value but share the
        // same hold timing.
        for (auto& v : right)
            v = -v;
        runCrush (crush, left, right, c.bits, c.rate);

        // 3 bits give 2^2 = 4 steps per unit, so outputs are multiples of 0.25.
        const float levels = std::exp2 (c.bits - 1.0f);
        for (size_t i = 0; i < input.size(); ++i)
        {
            // The first sample after a reset takes a fresh value; from then on the hold phase
            // wraps (and a new value is taken) on every holdSamples-th sample.
            const size_t hold = (size_t) c.holdSamples;
            // Index of the input sample being held. With a hold of 4, outputs 0 to 2 come from
            // sample 0, outputs 3 to 6 from sample 3, and 7 starts the next hold, so the first
            // value lasts one sample less than the others. With a hold of 1 this is i itself.
            const size_t taken = i + 1 < hold ? 0 : (i + 1) - (i + 1) % hold - 1;
            ASSERT_EQ (left[i], std::round (levels * input[taken]) / levels) << c.bits << " " << c.rate << " " << i;
            ASSERT_EQ (right[i], std::round (levels * -input[taken]) / levels) << i;
        }
    }
}

TEST (Crush, OneBitGivesThreeLevelsAndHalvesRoundAway)
{
    kv::CrushFx crush;
    crush.prepare (44100.0);
    std::vector<float> left { 0.5f, -0.5f, 0.49f, -0.49f, 0.9f, -1.0f };
    auto right = left;
    runCrush (crush, left, right, 1.0f, 48000.0f); // rate above the sample rate: every sample
    // One bit gives one step per unit, so this is plain rounding. -0.0f equals 0.0f in this
    // comparison, so the sign of a zero is not tested.
    EXPECT_EQ (left, (std::vector<float> { 1.0f, -1.0f, 0.0f, -0.0f, 1.0f, -1.0f }));
}

TEST (Crush, FractionalSettingsGiveFractionalLevelsAndHoldTimes)
{
    kv::CrushFx crush;
    crush.prepare (48000.0);
    const auto input = ramp (48000);
    auto left = input, right = input;
    runCrush (crush, left, right, 2.5f, 11025.0f);

    std::set<float> values (left.begin(), left.end());
    // 2^1.5 is about 2.83, so the ramp's ends round to -3 and 3. That makes seven values, the
    // outer ones at 3 / 2.83 = 1.06, slightly beyond full scale.
    const float levels = std::exp2 (1.5f);
    for (float v : values)
        EXPECT_NEAR (v * levels, std::round (v * levels), 1.0e-4f) << v;
    EXPECT_EQ (values.size(), 7u); // -1..1 in steps of 1/2.83

    // The ramp only rises, so seven values mean exactly six changes; more would reveal a value
    // falling back.
    int changes = 0;
    for (size_t i = 1; i < left.size(); ++i)
        changes += left[i] != left[i - 1] ? 1 : 0;
    EXPECT_EQ (changes, 6);

    // Hold count over a second of fresh samples: one new value per 48000 / 11025 samples.
    kv::CrushFx counter;
    // A new object starts with a fresh hold phase. Noise at 16 bits rarely repeats a value, so
    // runs of equal samples count the values taken; the tolerance of 2 covers the ends and chance
    // repeats.
    counter.prepare (48000.0);
    auto n1 = test::noise (48000, 5u), n2 = n1;
    runCrush (counter, n1, n2, 16.0f, 11025.0f);
    int runs = 1;
    for (size_t i = 1; i < n1.size(); ++i)
        runs += n1[i] != n1[i - 1] ? 1 : 0;
    EXPECT_NEAR (runs, 11025, 2);
}

//==============================================================================
TEST (DriveShape, CurvesAsDrawn)
{
    // Types 7 and -1 lie outside the four curves and must fall back to the tanh curve of type 0.
    // In the last case 0.2913126 is tanh (0.3) rounded, which fits a curve shifted so that 0 still
    // maps to 0.
    struct Case { int type; float x, y; };
    const Case cases[] = {
        { 1, 0.5f, 0.5f },   { 1, 1.0f, 0.84375f }, { 1, 1.3f, 1.0f },  { 1, -2.0f, -1.0f },
        { 1, 0.75f, 0.75f }, { 1, -1.0f, -0.84375f },
        { 0, 0.0f, 0.0f },   { 0, 0.5f, std::tanh (0.5f) },               { 7, 0.5f, std::tanh (0.5f) },
        { -1, 2.0f, std::tanh (2.0f) },
        { 2, 1.0f, 1.0f },   { 2, 2.0f, 0.0f },     { 2, -1.0f, -1.0f },
        { 3, 0.0f, 0.0f },   { 3, 1.0f, std::tanh (1.3f) - 0.2913126f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (kv::driveShape (c.type, c.x), c.y, 1.0e-6f) << c.type << " " << c.x;

    // The hard knee ends at 0.875 and steps to full scale at 1.25.
    EXPECT_NEAR (kv::driveShape (1, 1.2499f), 0.875f, 1.0e-3f);
    EXPECT_EQ (kv::driveShape (1, 1.25f), 1.0f);
}

namespace
{
struct DriveRun
{
    std::vector<float> left, right;
    int latency = 0;
};

// Each call uses a new DriveFx, so no filter state passes between runs. The 9600 samples make 300
// full blocks, and dry merely supplies the buffers for the last argument of process; the tests
// never read it.
DriveRun driveSine (int type, float amount, float tone, float amplitude, double frequency = 1000.0,
                    double rate = 48000.0)
{
    kv::DriveFx drive;
    drive.prepare (rate);
    DriveRun r;
    r.latency = drive.getLatency();
    r.left = test::sine (9600, frequency, rate, amplitude);
    r.right = r.left;
    float dry[2][32];
    for (size_t offset = 0; offset < r.left.size(); offset += 32)
    {
        float* ch[2] = { r.left.data() + offset, r.right.data() + offset };
        float* d[2] = { dry[0], dry[1] };
        drive.process (ch, 2, 32, type, amount, tone, d);
    }
    return r;
}
} // namespace

TEST (Drive, LatencyComesFromTheOversampler)
{
    // Two channels and 2^3 = 8 times oversampling, with integer latency switched on. The latency
    // is counted in samples and does not depend on the rate, so one reference serves both rates.
    juce::dsp::Oversampling<float> reference (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                              true, true);
    reference.initProcessing (32);
    kv::DriveFx drive;
    for (double rate : { 44100.0, 96000.0 })
    {
        drive.prepare (rate);
        EXPECT_EQ (drive.getLatency(), juce::roundToInt (reference.getLatencyInSamples()));
        EXPECT_GT (drive.getLatency(), 0);
    }
}

TEST (Drive, AmountZeroIsNearlyLinear)
{
    const auto r = driveSine (0, 0.0f, 100.0f, 0.1f);
    // 4800 samples hold exactly 100 periods of 1 kHz, so the harmonics do not leak into each
    // other's measurement.
    const double h1 = test::toneAmplitude (r.left, 4800, 4800, 1000.0, 48000.0);
    const double h3 = test::toneAmplitude (r.left, 4800, 4800, 3000.0, 48000.0);
    // Soft at unity gain: tanh(x) x 0.35 / tanh(0.35).
    EXPECT_NEAR (h1, std::tanh (0.1) / 0.1 * 0.1 * 0.35 / std::tanh (0.35), 0.002);
    EXPECT_LT (h3, 0.005 * h1);
}

TEST (Drive, TypesShapeASineIntoTheirHarmonics)
{
    struct Case { int type; const char* name; };
    for (const Case c : { Case { 0, "Soft" }, Case { 1, "Hard" }, Case { 2, "Fold" }, Case { 3, "Tube" } })
    {
        const auto r = driveSine (c.type, 50.0f, 100.0f, 0.5f);
        ASSERT_TRUE (test::allFinite (r.left)) << c.name;
        // Indexed by harmonic number, so h[1] is the fundamental and h[0] stays unused.
        double h[6] {};
        for (int k = 1; k <= 5; ++k)
            h[k] = test::toneAmplitude (r.left, 4800, 4800, 1000.0 * k, 48000.0);
        const double odd = h[3] + h[5], even = h[2] + h[4];

        if (c.type == 3)
        {
            // Tube is asymmetric: even harmonics, and no DC (the blocker takes the offset away).
            EXPECT_GT (h[2], 0.03 * h[1]) << c.name;
            double mean = 0.0;
            // Over whole periods the harmonics average out, leaving just the DC offset.
            for (size_t i = 4800; i < 9600; ++i)
                mean += r.left[i];
            EXPECT_LT (std::abs (mean / 4800.0), 0.01) << c.name;
        }
        else
        {
            // The symmetric curves make odd harmonics only.
            EXPECT_GT (odd, 0.1 * h[1]) << c.name;
            EXPECT_LT (even, 0.01 * (h[1] + odd)) << c.name;
        }
        EXPECT_LT (test::peak (r.left, 4800), 1.2f) << c.name;
    }

    // Fold goes over the top of its curve at this gain, so it is far richer than Soft.
    const auto soft = driveSine (0, 50.0f, 100.0f, 0.5f);
    const auto fold = driveSine (2, 50.0f, 100.0f, 0.5f);
    // Sums harmonics 3, 5, 7 and 9 relative to the fundamental, so that a difference in output
    // level between the curves does not count.
    auto richness = [] (const DriveRun& r) {
        double upper = 0.0;
        for (int k = 3; k <= 9; k += 2)
            upper += test::toneAmplitude (r.left, 4800, 4800, 1000.0 * k, 48000.0);
        return upper / test::toneAmplitude (r.left, 4800, 4800, 1000.0, 48000.0);
    };
    EXPECT_GT (richness (fold), 2.0 * richness (soft));
}

// Both runs differ in tone alone. The seventh harmonic at 7 kHz must fall below a quarter, a drop
// of at least 12 dB.
TEST (Drive, ToneLowersTheHighHarmonics)
{
    const auto open = driveSine (1, 80.0f, 100.0f, 0.5f);
    const auto dark = driveSine (1, 80.0f, 0.0f, 0.5f);
    const double openH7 = test::toneAmplitude (open.left, 4800, 4800, 7000.0, 48000.0);
    const double darkH7 = test::toneAmplitude (dark.left, 4800, 4800, 7000.0, 48000.0);
    EXPECT_LT (darkH7, 0.25 * openH7);
}
