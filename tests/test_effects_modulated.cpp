/*
 * Checks the chorus and the flanger by timing what comes out of them. Impulses go through an
 * effect in blocks of 32, the centroid of each echo gives the delay at that moment, and this is
 * compared with a sine or cosine sweep evaluated at a separately tracked oscillator phase. The
 * right channel is expected a quarter cycle ahead of the left. Further tests cover a motionless
 * delay, decaying feedback, and how mono input and bypass feeding treat the two delay lines, for
 * which they read the effects' own state.
 */
#include <gtest/gtest.h>

#include "EffectRig.h"
#include "HostHarness.h"

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Feeds an impulse every `spacing` samples and measures, for each, the delay at which it comes
// out (the centroid of the interpolated echo), per channel.
struct EchoTimes
{
    std::vector<double> sampleIndex; // where the echo came out (left channel)
    std::vector<double> delay[2];
};

// The search window must hold the whole delay range and end before the next impulse's echo. The
// chorus moves between 288 and 864 samples, so 200 to 1000 with a spacing of 1200 keeps echoes
// apart. The effect must also give one echo per impulse, as a second one would pull the centroid
// later.
template <typename Process>
EchoTimes measureEchoes (int total, int spacing, int searchFrom, int searchTo, Process&& process)
{
    std::vector<float> left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    for (int m = 0; m < total; m += spacing)
        left[(size_t) m] = right[(size_t) m] = 1.0f;

    for (int offset = 0; offset < total; offset += 32)
    {
        float* ch[2] = { left.data() + offset, right.data() + offset };
        process (ch, std::min (32, total - offset));
    }

    EchoTimes times;
    // Impulses whose window would run past the end are left out. With 96000 samples, a spacing of
    // 1200 and searchTo 1000 this leaves 80 echoes.
    for (int m = 0; m + searchTo < total; m += spacing)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto& x = c == 0 ? left : right;
            double sum = 0.0, weighted = 0.0;
            for (int j = m + searchFrom; j < m + searchTo; ++j)
            {
                sum += x[(size_t) j];
                weighted += x[(size_t) j] * (double) j;
            }
            // A fractional delay spreads the impulse over neighbouring samples, and the weighted
            // mean recovers the fraction: 0.25 at 590 and 0.75 at 591 give 590.75. The window has
            // to contain an echo, or the sum is zero.
            const double centre = weighted / sum;
            times.delay[c].push_back (centre - m);
            if (c == 0)
                times.sampleIndex.push_back (centre);
        }
    }
    return times;
}
// The oscillator phase exactly as the effects accumulate it (single precision), per sample.
std::vector<double> phaseTrack (int total, float rate, float sampleRate)
{
    // One entry more than there are samples, because phaseAt also reads the entry after the one it
    // is asked for.
    std::vector<double> phases ((size_t) total + 1);
    // Must stay float: over 96000 additions a double would round differently and drift away from
    // the phase it is meant to follow.
    float phase = 0.0f;
    const float increment = rate / sampleRate;
    for (int i = 0; i <= total; ++i)
    {
        phases[(size_t) i] = phase;
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    return phases;
}

double phaseAt (const std::vector<double>& phases, double index)
{
    const auto i = (size_t) index;
    double a = phases[i], b = phases[i + 1];
    // Undoes the wrap between two entries, so 0.9999 and 0.0001 are joined through 1.0 and not
    // back through 0.5. The result may pass 1, which the periodic sine and cosine accept.
    if (b < a)
        b += 1.0;
    return a + (b - a) * (index - (double) i);
}
} // namespace

TEST (Chorus, DelayMovesAtItsRateWithTheRightChannelAQuarterAhead)
{
    for (const float rate : { 0.5f, 2.0f, 5.0f })
    {
        // A fresh effect for each rate starts its oscillator at phase 0, where phaseTrack starts
        // too.
        kv::ChorusFx chorus;
        chorus.prepare (48000.0);
        const auto times = measureEchoes (96000, 1200, 200, 1000, [&] (float* const* ch, int n) {
            chorus.process (ch, 2, n, 100.0f, rate);
        });
        const auto phases = phaseTrack (96000, rate, 48000.0f);
        // Also keeps the loop below from passing because it had nothing to check.
        ASSERT_GT (times.sampleIndex.size(), 50u);
        double lowest = 1.0e9, highest = 0.0;
        for (size_t e = 0; e < times.sampleIndex.size(); ++e)
        {
            for (int c = 0; c < 2; ++c)
            {
                // Phase of the oscillator when the echo was read (the echo's centroid lies within
                // a sample of the true read time, hence the tolerance).
                const double at = c == 0 ? times.sampleIndex[e] : times.sampleIndex[e] + times.delay[1][e] - times.delay[0][e];
                const double phase = phaseAt (phases, at) + 0.25 * c;
                // 576 samples are 12 ms and 288 are 6 ms at 48 kHz. At phase 0 the left delay is
                // 576, and the right, a quarter ahead, is already at its longest, 864.
                const double expected = 576.0 + 288.0 * std::sin (2.0 * pi * phase);
                // At 5 Hz the delay changes by at most about 0.19 samples per sample, so a read
                // time that is one sample off stays well inside the tolerance.
                ASSERT_NEAR (times.delay[c][e], expected, 1.5) << "rate " << rate << " echo " << e << " ch " << c;
                lowest = std::min (lowest, times.delay[c][e]);
                highest = std::max (highest, times.delay[c][e]);
            }
        }
        // 12 ms plus or minus 6 ms at full depth.
        EXPECT_LT (lowest, 300.0);
        EXPECT_GT (highest, 850.0);
    }
}

TEST (Chorus, DepthZeroIsAPlainTwelveMillisecondDelay)
{
    kv::ChorusFx chorus;
    chorus.prepare (48000.0);
    const auto input = test::sine (9600, 440.0, 48000.0, 0.5f);
    auto left = input, right = input;
    for (size_t offset = 0; offset < left.size(); offset += 32)
    {
        float* ch[2] = { left.data() + offset, right.data() + offset };
        chorus.process (ch, 2, 32, 0.0f, 3.0f);
    }
    // The first 576 outputs come from the still empty line and have no input to compare with.
    for (size_t i = 576; i < input.size(); ++i)
    {
        ASSERT_NEAR (left[i], input[i - 576], 1.0e-3f) << i;
        ASSERT_NEAR (right[i], input[i - 576], 1.0e-3f) << i;
    }
}

TEST (Flanger, SweepMovesAtItsRateWithTheRightChannelAQuarterAhead)
{
    for (const float rate : { 0.3f, 2.0f, 5.0f })
    {
        kv::FlangerFx flanger;
        flanger.prepare (48000.0);
        const auto times = measureEchoes (96000, 960, 5, 500, [&] (float* const* ch, int n) {
            // The flanger takes its rate before its depth, the other way round from the chorus.
            // Feedback is 0 so that each impulse returns once.
            flanger.process (ch, 2, n, rate, 100.0f, 0.0f);
        });
        const auto phases = phaseTrack (96000, rate, 48000.0f);
        ASSERT_GT (times.sampleIndex.size(), 50u);
        double lowest = 1.0e9, highest = 0.0;
        for (size_t e = 0; e < times.sampleIndex.size(); ++e)
        {
            for (int c = 0; c < 2; ++c)
            {
                // The difference is zero for the left channel. For the right it moves the left
                // echo's position to the right echo's, since both started at the same impulse.
                const double at = times.sampleIndex[e] + times.delay[c][e] - times.delay[0][e];
                const double sweep = 0.5 - 0.5 * std::cos (2.0 * pi * (phaseAt (phases, at) + 0.25 * c));
                // The sweep runs from 14.4 samples (0.3 ms) to 384 (8 ms). At phase 0 the left is
                // at the short end and the right is half way, at 199.2.
                const double expected = 14.4 + sweep * (384.0 - 14.4);
                ASSERT_NEAR (times.delay[c][e], expected, 1.5) << "rate " << rate << " echo " << e << " ch " << c;
                lowest = std::min (lowest, times.delay[c][e]);
                highest = std::max (highest, times.delay[c][e]);
            }
        }
        if (rate >= 2.0f) // slow rates may not reach the ends within two seconds of impulses
        {
            EXPECT_LT (lowest, 20.0);
            EXPECT_GT (highest, 375.0);
        }
    }
}

TEST (Flanger, FeedbackRecirculatesAndDies)
{
    kv::FlangerFx flanger;
    flanger.prepare (48000.0);
    std::vector<float> left (48000, 0.0f), right (48000, 0.0f);
    left[0] = right[0] = 1.0f;
    for (size_t offset = 0; offset < left.size(); offset += 32)
    {
        float* ch[2] = { left.data() + offset, right.data() + offset };
        flanger.process (ch, 2, 32, 0.5f, 0.0f, 95.0f);
    }
    // Depth 0: a 0.3 ms (14.4 sample) delay; feedback makes further echoes every 14.4 samples.
    EXPECT_GT (test::peak (left, 10, 20), 0.4f);
    // The second echo is due near sample 28.8. Its limit is lower because it has passed the
    // feedback and the fractional read once more.
    EXPECT_GT (test::peak (left, 25, 35), 0.2f);
    // By sample 24000 the signal has gone round more than 1600 times at 95 percent, which leaves
    // practically nothing.
    EXPECT_LT (test::peak (left, 24000), 1.0e-6f);
    EXPECT_TRUE (test::allFinite (left));
}

TEST (ModulatedDelays, MonoUsesLineZeroAndBypassFeedFillsBoth)
{
    kv::ChorusFx chorus;
    chorus.prepare (48000.0);
    // Bypass feed of a mono signal fills both lines and leaves the oscillator where it is.
    std::vector<float> mono = test::sine (64, 100.0, 48000.0, 0.5f);
    const float* in[1] = { mono.data() };
    chorus.feed (in, 1, 64);
    EXPECT_EQ (chorus.lines[0], chorus.lines[1]);
    EXPECT_EQ (chorus.lfoPhase, 0.0f);
    EXPECT_EQ (chorus.writeIndex, 64);

    kv::FlangerFx flanger;
    flanger.prepare (48000.0);
    float* ch[1] = { mono.data() };
    flanger.process (ch, 1, 64, 1.0f, 50.0f, 50.0f);
    for (float v : flanger.lines[1])
        ASSERT_EQ (v, 0.0f);
    EXPECT_GT (test::peak (flanger.lines[0]), 0.0f);
}
