/*
 * Checks the shared wavetable banks from the stored samples up to the functions that read them.
 * Most tests take the one bank list from getWavetableBanks and only read it, so they do not depend
 * on each other's order. The spectral tests turn stored samples back into complex harmonic
 * amplitudes and compare these between levels or with known waveforms. Later tests cover
 * interpolation, clamping and the choice of level for a phase increment. The last one measures the
 * fast math used for phase warping against the standard library in double precision.
 */
#include <gtest/gtest.h>

#include "OscillatorRig.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/oscillator/OscillatorKernel.h"
#include "engine/oscillator/Wavetable.h"

#include <cmath>
#include <complex>
#include <limits>
#include <thread>

namespace
{
using kv::Wavetable;

// Complex amplitude of harmonic h in one stored frame (same convention as the spectra:
// x = sum Re (c_h e^(2 pi i h t))).
std::complex<double> harmonicOf (const Wavetable& t, int frame, int level, int h)
{
    // Correlates one cycle with e^(-2 pi i h n / size), which leaves size / 2 times c_h, hence the
    // final factor 2 / size. That scaling makes results from levels of different sizes directly
    // comparable. It holds for 0 < h < size / 2; at either end of that range the factor would
    // count the component twice.
    const int size = Wavetable::levelSize (level);
    const float* d = t.frameData (frame, level);
    std::complex<double> sum;
    for (int n = 0; n < size; ++n)
        sum += (double) d[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * h * n / size);
    return sum * (2.0 / size);
}

double frameRms (const Wavetable& t, int frame, int level)
{
    // Root mean square over exactly one stored cycle, accumulated in double so that rounding stays
    // far below the tolerances used on it.
    const int size = Wavetable::levelSize (level);
    const float* d = t.frameData (frame, level);
    double s = 0.0;
    for (int n = 0; n < size; ++n)
        s += (double) d[n] * d[n];
    return std::sqrt (s / size);
}
} // namespace

TEST (WavetableBanks, EightBanksWithTheirFrameCountsAndLayout)
{
    const auto& banks = kv::getWavetableBanks();
    const char* names[] = { "BASIC", "PWM", "HARMONICS", "VOCAL", "SYNC", "FM", "RESO", "SPECTRAL" };
    const int frames[] = { 64, 64, 32, 64, 64, 64, 64, 32 };
    // These two are assertions rather than expectations because the loop below indexes tables and
    // names up to 7; a shorter list has to end the test here.
    ASSERT_EQ (banks.size(), 8);
    ASSERT_EQ (banks.names.size(), 8);
    EXPECT_EQ (Wavetable::samplesPerFrame(), 17408);

    for (int b = 0; b < 8; ++b)
    {
        SCOPED_TRACE (names[b]);
        const auto& t = *banks.tables[(size_t) b];
        EXPECT_EQ (banks.names[b], names[b]);
        EXPECT_EQ (t.name, names[b]);
        EXPECT_EQ (t.frameCount, frames[b]);
        EXPECT_EQ (t.samples.size(), (size_t) frames[b] * 17408u);
        // Samples are grouped by level first, then by frame: all frames of level 0, then all
        // frames of level 1, and so on. The running offset therefore grows by frame count times
        // level size, and levelOffsets[1] is also the end of level 0, which the peak scan below
        // relies on.
        std::int64_t offset = 0;
        for (int level = 0; level < Wavetable::numLevels; ++level)
        {
            EXPECT_EQ (t.levelOffsets[(size_t) level], offset);
            offset += (std::int64_t) frames[b] * Wavetable::levelSize (level);
        }
        // The table-wide level-0 peak is exactly 1 after normalisation.
        float peak = 0.0f;
        for (std::int64_t i = 0; i < t.levelOffsets[1]; ++i)
            peak = std::max (peak, std::abs (t.samples[(size_t) i]));
        EXPECT_FLOAT_EQ (peak, 1.0f);
    }

    // Indexes outside the list clamp to the nearest bank instead of failing: -1 gives the first
    // and 99 the last.
    EXPECT_EQ (banks.getTable (-1)->name, "BASIC");
    EXPECT_EQ (banks.getTable (99)->name, "SPECTRAL");
    EXPECT_EQ (banks.getTable (4)->name, "SYNC");
}

TEST (WavetableBanks, OneListPerProcessSharedByProcessorsAndThreads)
{
    auto* first = &kv::getWavetableBanks();
    // The vector has its full size before any thread starts, and each thread writes only its own
    // element, so no lock is needed. The index is captured by value because the loop changes it,
    // and the results are read only after every join.
    std::vector<kv::WavetableBankList*> seen (4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &kv::getWavetableBanks(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ (s, first);

    // Processors do not build lists of their own.
    BrimvolterAudioProcessor a, b;
    EXPECT_EQ (&kv::getWavetableBanks(), first);
    EXPECT_EQ (first->size(), 8);
}

TEST (WavetableBanks, EveryLevelHoldsExactlyTheHarmonicsBelowItsLimit)
{
    const auto& banks = kv::getWavetableBanks();
    // One frame of every bank, in the middle of the bank.
    for (int b = 0; b < banks.size(); ++b)
    {
        const auto& t = *banks.tables[(size_t) b];
        const int frame = t.frameCount / 2;
        SCOPED_TRACE (t.name + " frame " + juce::String (frame));
        for (int level = 1; level < Wavetable::numLevels; ++level)
        {
            const int limit = Wavetable::levelHarmonicLimit (level);
            const int size = Wavetable::levelSize (level);
            // Keeps every retained harmonic strictly below the level's Nyquist bin, where
            // harmonicOf is valid.
            ASSERT_LT (limit, size / 2);
            // Harmonics up to the limit equal those of level 0; the ones above are gone.
            for (int h : { 1, 2, 3, limit / 2 + 1, limit, limit + 1, size / 2 - 1 })
            {
                // At small sizes or limits close to Nyquist a probe can fall outside the range
                // harmonicOf can measure.
                if (h < 1 || h >= size / 2)
                    continue;
                const auto expected = h <= limit ? harmonicOf (t, frame, 0, h) : std::complex<double> {};
                const auto actual = harmonicOf (t, frame, level, h);
                EXPECT_NEAR (actual.real(), expected.real(), 2.0e-6) << "level " << level << " harmonic " << h;
                EXPECT_NEAR (actual.imag(), expected.imag(), 2.0e-6) << "level " << level << " harmonic " << h;
            }
        }
    }
}

TEST (WavetableBanks, LevelTenIsTheFundamentalOfEachFrame)
{
    const auto& banks = kv::getWavetableBanks();
    for (int b = 0; b < banks.size(); ++b)
    {
        const auto& t = *banks.tables[(size_t) b];
        // A step of 7 visits both ends of a 64-frame bank (0, 7, ... 63) and five frames of a
        // 32-frame one (0 to 28).
        for (int frame = 0; frame < t.frameCount; frame += 7)
        {
            const auto c1 = harmonicOf (t, frame, 0, 1);
            const float* d = t.frameData (frame, 10);
            double worst = 0.0;
            for (int n = 0; n < 256; ++n)
            {
                // Rebuilds the waveform from the level-0 amplitude alone, so this compares phase
                // and sign as well as size, sample by sample.
                const double expected = std::real (c1 * std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * n / 256.0));
                worst = std::max (worst, std::abs (d[n] - expected));
            }
            EXPECT_LT (worst, 1.0e-5) << t.name << " frame " << frame;
        }
    }
}

TEST (WavetableBanks, SpectraAndNormalisation)
{
    const auto& banks = kv::getWavetableBanks();

    // BASIC: frame 0 is a sine starting upward, frame 42 the saw (1/h), frame 63 the square.
    const auto& basic = *banks.getTable (0);
    const auto sine1 = harmonicOf (basic, 0, 0, 1);
    EXPECT_NEAR (sine1.real(), 0.0, 1e-6);
    // A rising sine is Re (-i e^(2 pi i t)), so its amplitude is negative imaginary. Only a loose
    // bound is set on the size, since that depends on the scaling of the whole bank.
    EXPECT_LT (sine1.imag(), -0.5);
    EXPECT_NEAR (std::abs (harmonicOf (basic, 0, 0, 2)), 0.0, 1e-6);
    // In a 1/h spectrum, amplitude times h is constant, so each product must equal the
    // fundamental.
    for (int h : { 2, 3, 10, 100 })
        EXPECT_NEAR (std::abs (harmonicOf (basic, 42, 0, h)) * h, std::abs (harmonicOf (basic, 42, 0, 1)), 1e-4);
    EXPECT_NEAR (std::abs (harmonicOf (basic, 63, 0, 2)), 0.0, 1e-6);
    EXPECT_NEAR (std::abs (harmonicOf (basic, 63, 0, 3)) * 3, std::abs (harmonicOf (basic, 63, 0, 1)), 1e-4);

    // HARMONICS: frame 0 a sine, frame 31 harmonics 1..32 falling as 1 / sqrt (k).
    const auto& harmonics = *banks.getTable (2);
    EXPECT_NEAR (std::abs (harmonicOf (harmonics, 0, 0, 2)), 0.0, 1e-6);
    const double a1 = std::abs (harmonicOf (harmonics, 31, 0, 1));
    for (int k : { 2, 5, 17, 32 })
        EXPECT_NEAR (std::abs (harmonicOf (harmonics, 31, 0, k)), a1 / std::sqrt ((double) k), 1e-5) << k;
    EXPECT_NEAR (std::abs (harmonicOf (harmonics, 31, 0, 33)), 0.0, 1e-6);

    // Spectral banks are scaled to one RMS before the table-wide peak division, so all their frames
    // have the same level-0 RMS; generated banks keep their own levels.
    for (int b : { 0, 1, 2, 3, 6, 7 })
    {
        const auto& t = *banks.getTable (b);
        const double reference = frameRms (t, 0, 0);
        for (int frame = 1; frame < t.frameCount; ++frame)
            EXPECT_NEAR (frameRms (t, frame, 0) / reference, 1.0, 2e-3) << t.name << " frame " << frame;
    }
    const auto& sync = *banks.getTable (4);
    // Frame 0 has the saw's 1/h ratio. By frame 63 the saw repeats six times per cycle, so its
    // lowest partial is harmonic 6 and harmonic 1 is empty.
    EXPECT_NEAR (std::abs (harmonicOf (sync, 0, 0, 2)) * 2, std::abs (harmonicOf (sync, 0, 0, 1)), 1e-3);
    EXPECT_NEAR (std::abs (harmonicOf (sync, 63, 0, 1)), 0.0, 1e-5); // a saw at six times the rate
    EXPECT_GT (std::abs (harmonicOf (sync, 63, 0, 6)), 0.1);
}

TEST (WavetableBanks, ReadersInterpolateAndMorph)
{
    const auto& t = *kv::getWavetableBanks().getTable (3); // VOCAL
    for (int level : { 0, 4, 10 })
    {
        const int size = Wavetable::levelSize (level);
        // A phase of n / size lands on stored sample n, so interpolation must return that sample.
        // The last index checks the point next to the wrap.
        for (int n : { 0, 1, size / 3, size - 1 })
            EXPECT_FLOAT_EQ (t.sampleFrame (5, level, (float) n / (float) size), t.frameData (5, level)[n]);
    }

    for (float phase : { 0.0f, 0.1234f, 0.5f, 0.987f })
    {
        // Positions 0 and 1 must match the first and last frames exactly, not just closely. In
        // between, the position scales by frame count minus one: 31.5 / 63 becomes 31.5, an equal
        // mix of frames 31 and 32.
        EXPECT_EQ (t.sampleMorph (0.0f, 2, phase), t.sampleFrame (0, 2, phase));
        EXPECT_EQ (t.sampleMorph (1.0f, 2, phase), t.sampleFrame (63, 2, phase));
        // Half way between frames 31 and 32.
        const float between = t.sampleMorph (31.5f / 63.0f, 2, phase);
        EXPECT_NEAR (between, 0.5f * (t.sampleFrame (31, 2, phase) + t.sampleFrame (32, 2, phase)), 1e-5f);
    }
}

TEST (WavetableBanks, ReadersStayInsideTheTableWhateverTheyAreGiven)
{
    const auto& t = *kv::getWavetableBanks().getTable (0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Non-finite phase or position reads as 0.
    for (float bad : { nan, inf, -inf })
    {
        // NaN never compares equal, even to itself, so these exact comparisons also prove that
        // nothing non-finite comes out.
        EXPECT_EQ (t.sampleFrame (10, 3, bad), t.sampleFrame (10, 3, 0.0f));
        EXPECT_EQ (t.sampleMorph (bad, 3, 0.25f), t.sampleMorph (0.0f, 3, 0.25f));
        EXPECT_EQ (t.sampleMorph (bad, 3, bad), t.sampleMorph (0.0f, 3, 0.0f));
    }
    // Phases outside 0..1 wrap; huge ones do not overflow the index.
    EXPECT_NEAR (t.sampleFrame (10, 3, -0.25f), t.sampleFrame (10, 3, 0.75f), 1e-6f);
    EXPECT_NEAR (t.sampleFrame (10, 3, 2.25f), t.sampleFrame (10, 3, 0.25f), 1e-5f);
    // 3.0e9 is beyond the range of a 32-bit int, so converting such a phase to an index before
    // wrapping it would overflow.
    EXPECT_TRUE (std::isfinite (t.sampleFrame (10, 3, 3.0e9f)));
    EXPECT_TRUE (std::isfinite (t.sampleFrame (10, 3, -3.0e9f)));
    // Frame, level and position indexes clamp at both ends.
    EXPECT_EQ (t.sampleFrame (-5, 3, 0.3f), t.sampleFrame (0, 3, 0.3f));
    EXPECT_EQ (t.sampleFrame (1000, 3, 0.3f), t.sampleFrame (63, 3, 0.3f));
    EXPECT_EQ (t.sampleFrame (10, -2, 0.3f), t.sampleFrame (10, 0, 0.3f));
    EXPECT_EQ (t.sampleFrame (10, 40, 0.3f), t.sampleFrame (10, 10, 0.3f));
    EXPECT_EQ (t.sampleMorph (-3.0f, 3, 0.3f), t.sampleMorph (0.0f, 3, 0.3f));
    EXPECT_EQ (t.sampleMorph (1.0e30f, 3, 0.3f), t.sampleMorph (1.0f, 3, 0.3f));
}

TEST (WavetableBanks, MipLevelBoundaries)
{
    // Level L is the first whose top harmonic stays at or below half the rate.
    EXPECT_EQ (Wavetable::levelForIncrement (0.0f), 0);
    EXPECT_EQ (Wavetable::levelForIncrement (-1.0f), 0);
    EXPECT_EQ (Wavetable::levelForIncrement (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (Wavetable::levelForIncrement (1.0f / 2048.0f), 0);
    EXPECT_EQ (Wavetable::levelForIncrement (0.49f), 10);
    EXPECT_EQ (Wavetable::levelForIncrement (5.0f), 10);
    // The boundary belongs to the lower level. For level 3 it is 8 / 2048 = 0.00390625, and the
    // top harmonic, 128, then lies at exactly 0.5. One float step higher moves to level 4, while
    // one step above half the boundary is already level 3. Level 10 is not in the loop because no
    // level follows it.
    for (int level = 1; level <= 9; ++level)
    {
        const float boundary = std::ldexp (1.0f, level) / 2048.0f;
        EXPECT_EQ (Wavetable::levelForIncrement (boundary), level);
        EXPECT_EQ (Wavetable::levelForIncrement (std::nextafter (boundary, 1.0f)), level + 1);
        EXPECT_EQ (Wavetable::levelForIncrement (std::nextafter (boundary, 0.0f)), level);
        EXPECT_EQ (Wavetable::levelForIncrement (std::nextafter (0.5f * boundary, 1.0f)), level);
    }

    // Over a fine sweep of increments up to half the rate, the chosen level never holds a harmonic
    // above half the rate, and the level below it would.
    for (double i = 1.0e-5; i < 0.5; i *= 1.0007)
    {
        const int level = Wavetable::levelForIncrement ((float) i);
        ASSERT_LE (Wavetable::levelHarmonicLimit (level) * (float) i, 0.5f) << i;
        if (level > 1)
        {
            ASSERT_GT (Wavetable::levelHarmonicLimit (level - 1) * (float) i, 0.5f) << i;
        }
    }
}

TEST (WavetableBanks, WarpApproximationsAreCloseToTheExactFunctions)
{
    // Runs before the first fast function is called, so the errors are measured with the kernels
    // prepared.
    kv::detail::prepareKernels();
    double worstExp = 0.0, worstLog = 0.0, worstSin = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        const float x = -30.0f * (float) i / 100000.0f;
        // The error is relative here because the results span 30 octaves. The logarithm below uses
        // absolute error, since its exact value passes through zero at z = 1.
        worstExp = std::max (worstExp, std::abs (kv::detail::fastExp2 (x) / std::exp2 ((double) x) - 1.0));
        // Combines a mantissa sweeping from 1 to 2 with exponents cycling from 0 to -19, so i =
        // 50019 gives about 1.5002 * 2^-19.
        const float z = std::ldexp (1.0f + (float) i / 100000.0f, -(i % 20));
        worstLog = std::max (worstLog, std::abs (kv::detail::fastLog2 (z) - std::log2 ((double) z)));
        // Dividing by 100001 keeps the phase below 1 even at the last step.
        const float s = (float) i / 100001.0f;
        worstSin = std::max (worstSin, std::abs (kv::detail::fastSin2Pi (s) - std::sin (2.0 * juce::MathConstants<double>::pi * s)));
    }
    // Stores the measured errors in the test report, so they can be seen even when the limits
    // hold.
    RecordProperty ("exp2", juce::String (worstExp).toStdString());
    RecordProperty ("log2", juce::String (worstLog).toStdString());
    RecordProperty ("sin", juce::String (worstSin).toStdString());
    EXPECT_LT (worstExp, 1e-6);
    EXPECT_LT (worstLog, 3e-6); // absolute, at magnitudes up to 20 (float spacing there is 2e-6)
    EXPECT_LT (worstSin, 1e-6);
    EXPECT_NEAR (kv::detail::fastExp2 (0.0f), 1.0f, 1e-6f);
    // Inputs are floored at -126, the exponent of the smallest normal float, so very negative ones
    // give a tiny positive value.
    EXPECT_EQ (kv::detail::fastExp2 (-200.0f), kv::detail::fastExp2 (-126.0f));

    // Bend at its extremes and in between, against the exact power.
    for (float u : { 0.1f, 0.5f, 1.0f })
        for (float s : { 0.01f, 0.2f, 0.49f, 0.5f, 0.7f, 0.99f })
        {
            const double e = 6.0 * u + 1.0;
            // The curve is two mirrored halves meeting at 0.5. With u = 0.5 the exponent is 4: s =
            // 0.2 gives 0.5 * 0.4^4 = 0.0128, and s = 0.7 gives 1 - 0.5 * 0.6^4 = 0.9352. At s =
            // 0.5 both formulas give 0.5, so the join has no step.
            const double exact = s < 0.5f ? 0.5 * std::pow (2.0 * s, e) : 1.0 - 0.5 * std::pow (2.0 - 2.0 * s, e);
            EXPECT_NEAR (kv::detail::warpPhase (1, s, u), exact, 2e-6) << s << " " << u;
        }
}
