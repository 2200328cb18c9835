// Reverb: decay times per character and size, pre-delay and line lengths, damping, the stereo
// balance and the DC blocker.
#include "HostHarness.h"
#include "engine/effects/ReverbFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 32;

// Runs the reverb over a stereo signal in place, in 32-sample calls.
void runReverb (kv::ReverbFx& reverb, std::vector<float>& left, std::vector<float>& right, int type, float size, float damping)
{
    for (size_t start = 0; start < left.size(); start += block)
    {
        const int n = (int) std::min<size_t> (block, left.size() - start);
        float* channels[2] = { left.data() + start, right.data() + start };
        reverb.process (channels, 2, n, type, size, damping);
    }
}

// Decay time (60 dB) of an impulse response in the octave around 1 kHz (above the network's
// 70 Hz high-pass and well below its damping), from the backward-integrated energy fitted between
// -5 and -25 dB.
double decayTimeOf (std::vector<float> left, std::vector<float> right, double sampleRate)
{
    for (auto* x : { &left, &right })
    {
        juce::dsp::IIR::Filter<float> band;
        band.coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (sampleRate, 1000.0f, 1.4f);
        band.reset();
        for (auto& v : *x)
            v = band.processSample (v);
    }
    std::vector<double> energy (left.size());
    double sum = 0.0;
    for (size_t i = left.size(); i-- > 0;)
    {
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
        energy[i] = sum;
    }
    const double total = energy[0];
    size_t t5 = 0, t25 = 0;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / total + 1.0e-30);
        if (t5 == 0 && db <= -5.0)
            t5 = i;
        if (db <= -25.0)
        {
            t25 = i;
            break;
        }
    }
    return 3.0 * (double) (t25 - t5) / sampleRate;
}

std::vector<float> noise (size_t n, int seed, float amplitude = 1.0f)
{
    juce::Random random (seed);
    std::vector<float> x (n);
    for (auto& v : x)
        v = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    return x;
}
} // namespace

TEST (ReverbFx, DecayTimeGrowsWithSizeAndCharacter)
{
    struct Case
    {
        int type;
        float size;
        double expectedSeconds; // decayMin + (decayMax - decayMin) x (size / 100)^2
    };
    const Case cases[] = {
        { 0, 0.0f, 0.25 }, { 0, 100.0f, 2.2 }, { 1, 50.0f, 3.425 }, { 2, 100.0f, 6.0 }, { 1, 100.0f, 11.0 },
    };

    double previous = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " size " << c.size);
        kv::ReverbFx reverb;
        reverb.prepare (rate);
        const size_t length = (size_t) ((c.expectedSeconds * 1.1 + 0.3) * rate);
        std::vector<float> left (length, 0.0f), right (length, 0.0f);
        left[0] = right[0] = 1.0f;
        runReverb (reverb, left, right, c.type, c.size, 0.0f);

        const double measured = decayTimeOf (left, right, rate);
        // The lines' gains give 60 dB in D seconds; the 70 Hz high-pass and the damping inside the
        // loop take a little more on every pass, which shortens the long decays by up to a fifth.
        EXPECT_GT (measured, c.expectedSeconds * 0.75);
        EXPECT_LT (measured, c.expectedSeconds * 1.05);
        EXPECT_GT (measured, previous); // the cases are in order of growing decay
        previous = measured;
    }
}

TEST (ReverbFx, FirstEchoArrivesAfterPreDelayAndShortestLine)
{
    struct Case
    {
        int type;
        float size;
        double expectedMs; // pre-delay x (s + 0.5) + shortest line x (0.55 + 0.9 s)
    };
    const Case cases[] = {
        { 0, 0.0f, 3.0 * 0.5 + 12.1 * 0.55 },
        { 1, 100.0f, 16.0 * 1.5 + 31.3 * 1.45 }, // 24 ms of pre-delay
        { 2, 100.0f, 0.0 + 7.3 * 1.45 },         // the plate has none
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " size " << c.size);
        kv::ReverbFx reverb;
        reverb.prepare (rate);
        std::vector<float> left (9600, 0.0f), right (9600, 0.0f);
        left[0] = right[0] = 1.0f;
        runReverb (reverb, left, right, c.type, c.size, 0.0f);

        size_t first = 0;
        while (first < left.size() && std::abs (left[first]) < 1.0e-7f && std::abs (right[first]) < 1.0e-7f)
            ++first;
        const double ms = 1000.0 * (double) first / rate;
        // The modulated read adds up to twice the modulation depth (at most 1.1 ms).
        EXPECT_GE (ms, c.expectedMs - 0.1);
        EXPECT_LE (ms, c.expectedMs + 1.3);
    }
}

TEST (ReverbFx, DampingDarkensTheTail)
{
    // High-frequency content measured as the first difference's share of the signal.
    auto brightness = [] (int type, float damping) {
        kv::ReverbFx reverb;
        reverb.prepare (rate);
        auto left = noise (48000, 3), right = noise (48000, 4);
        runReverb (reverb, left, right, type, 60.0f, damping);
        std::vector<float> diff;
        for (size_t i = 24001; i < left.size(); ++i)
            diff.push_back (left[i] - left[i - 1]);
        std::vector<float> tail (left.begin() + 24000, left.end());
        return test::rms (diff) / test::rms (tail);
    };
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        const float open = brightness (type, 0.0f), damped = brightness (type, 100.0f);
        // 1.5 kHz for Room and Hall, about 4.6 kHz for the Plate's gentler curve.
        EXPECT_LT (damped, (type == 2 ? 0.7f : 0.5f) * open);
    }
}

TEST (ReverbFx, OneSidedSourceGivesBalancedStereo)
{
    kv::ReverbFx reverb;
    reverb.prepare (rate);
    // Only the left channel carries signal.
    auto left = noise (96000, 5, 0.5f);
    std::vector<float> right (left.size(), 0.0f);
    runReverb (reverb, left, right, 1, 50.0f, 30.0f);
    const float l = test::rms (left, 48000), r = test::rms (right, 48000);
    ASSERT_GT (l, 0.01f);
    EXPECT_GT (r / l, 0.6f);
    EXPECT_LT (r / l, 1.0f / 0.6f);
}

TEST (ReverbFx, OutputStaysCentredUnderDcAndDecaysToSilence)
{
    kv::ReverbFx reverb;
    reverb.prepare (rate);
    std::vector<float> left (4 * 48000, 0.5f), right (4 * 48000, 0.5f);
    // DC for two seconds, then silence.
    std::fill (left.begin() + 96000, left.end(), 0.0f);
    std::fill (right.begin() + 96000, right.end(), 0.0f);
    runReverb (reverb, left, right, 0, 30.0f, 50.0f);

    double mean = 0.0;
    for (size_t i = 72000; i < 96000; ++i)
        mean += left[i];
    mean /= 24000.0;
    EXPECT_LT (std::abs (mean), 0.01);
    // Room at size 30: decay 0.25 + 1.95 x 0.09 = 0.43 s; two seconds later it is far below -60 dB.
    EXPECT_LT (test::peak (left, 96000 + 96000 - 4800), 1.0e-3f);
    EXPECT_TRUE (test::allFinite (left) && test::allFinite (right));
}
