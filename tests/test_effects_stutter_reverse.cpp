// The capture buffer, the stutter and the reverse, driven directly in 32-sample calls with a
// transport that runs on with the samples.
#include "HostHarness.h"
#include "engine/effects/ReverseFx.h"
#include "engine/effects/StutterFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 32;
constexpr double fade = rate * 0.005; // 240 samples

std::vector<float> noise (size_t n, int seed)
{
    juce::Random random (seed);
    std::vector<float> x (n);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}

std::vector<float> sine (size_t n, double hz, float amplitude = 0.5f)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate);
    return x;
}

// Processes [from, to) of a stereo signal in place; the musical position is (sample - origin) /
// samplesPerBeat, so the transport starts at 0 on the origin.
using BlockCall = std::function<void (float* const*, int, int, double ppq)>;
void run (std::vector<float>& left, std::vector<float>& right, size_t from, size_t to, size_t origin,
          double samplesPerBeat, const BlockCall& call)
{
    for (size_t start = from; start < to; start += block)
    {
        const int n = (int) std::min<size_t> (block, to - start);
        float* channels[2] = { left.data() + start, right.data() + start };
        call (channels, 2, n, ((double) start - (double) origin) / samplesPerBeat);
    }
}

// What a slice triggered at t0 without a crossfade plays at sample t when it loops at speed 1 and
// full gain: the slice from t0, its last fade length blended into the audio that led into t0.
float expectedLoop (const std::vector<float>& x, size_t t0, double slice, size_t t)
{
    const double pos = std::fmod ((double) (t - t0), slice);
    float a = x[(size_t) ((double) t0 + pos)];
    if (pos > slice - fade)
    {
        const float b = x[(size_t) ((double) t0 + pos - slice)];
        const float f = (float) ((slice - pos) / fade);
        a = b * (1.0f - f) + a * f;
    }
    return a;
}

void feedCapture (kv::StutterFx& fx, const std::vector<float>& left, const std::vector<float>& right, size_t to)
{
    for (size_t start = 0; start < to; start += block)
    {
        const float* channels[2] = { left.data() + start, right.data() + start };
        fx.feed (channels, 2, (int) std::min<size_t> (block, to - start));
    }
}
} // namespace

//==============================================================================
TEST (CaptureBuffer, RecordsWrapsAndInterpolates)
{
    kv::CaptureBuffer capture;
    capture.prepare (0.01, rate, false); // 480 + 4 frames
    ASSERT_EQ (capture.getLength(), 484);

    // A mono push fills both channels; a non-finite sample is recorded as silence.
    std::vector<float> ramp (600);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i * 0.001f;
    ramp[590] = std::numeric_limits<float>::quiet_NaN();
    const float* mono[1] = { ramp.data() };
    capture.push (mono, 1, (int) ramp.size());
    EXPECT_EQ (capture.getWriteIndex(), 600 - 484);
    for (int i = 0; i < 484; ++i)
        EXPECT_EQ (capture.getSample (0, 0, i), capture.getSample (0, 1, i));
    EXPECT_EQ (capture.getSample (0, 0, 590 - 484), 0.0f);

    // Frame 500 sits at index 16; the Catmull-Rom read is exact on samples and on a straight line,
    // and positions wrap in both directions.
    EXPECT_FLOAT_EQ (capture.read (0, 0, 16.0), 0.5f);
    EXPECT_NEAR (capture.read (0, 1, 16.25), 0.50025f, 1.0e-6f);
    EXPECT_FLOAT_EQ (capture.read (0, 0, 16.0 + 484.0 * 3.0), 0.5f);
    EXPECT_FLOAT_EQ (capture.read (0, 0, 16.0 - 484.0 * 5.0), 0.5f);
    EXPECT_EQ (capture.read (0, 0, std::numeric_limits<double>::infinity()), 0.0f);
}

TEST (CaptureBuffer, FilteredLevelsRemoveWhatFasterReadingWouldFold)
{
    // Level 1 is low-passed at 0.2 x rate (9.6 kHz), level 2 at 0.1 x rate (4.8 kHz).
    struct Case
    {
        double hz;
        int level;
        bool passes;
    };
    const Case cases[] = { { 1000.0, 1, true }, { 1000.0, 2, true }, { 15000.0, 1, false }, { 7000.0, 2, false }, { 7000.0, 1, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, level " << c.level);
        kv::CaptureBuffer capture;
        capture.prepare (0.5, rate, true);
        ASSERT_EQ (capture.getNumLevels(), 3);
        const auto x = sine (12000, c.hz);
        const float* mono[1] = { x.data() };
        capture.push (mono, 1, (int) x.size());
        std::vector<float> stored;
        for (int i = 6000; i < 12000; ++i)
            stored.push_back (capture.getSample (c.level, 1, i));
        const float ratio = test::rms (stored) / test::rms (x, 6000);
        if (c.passes)
            EXPECT_GT (ratio, 0.9f);
        else
            EXPECT_LT (ratio, 0.05f);
    }
}

TEST (CaptureBuffer, HeldRingResumesWithItsLatestFramesInFront)
{
    kv::CaptureBuffer capture;
    capture.prepare (0.01, rate, true, 8);
    for (int i = 0; i < 100; ++i)
        capture.pushFrame ((float) i, (float) -i);
    const int stop = capture.getWriteIndex();
    // Frames 100..149 arrive while the ring is held at its write position.
    for (int i = 100; i < 150; ++i)
        capture.pushFrameUntil ((float) i, (float) -i, stop);
    EXPECT_TRUE (capture.isHolding());
    EXPECT_EQ (capture.getWriteIndex(), stop);
    EXPECT_EQ (capture.getSample (0, 0, stop - 1), 99.0f);

    // The next ordinary push puts frames 142..149 just behind the write position, then records.
    capture.pushFrame (150.0f, -150.0f);
    EXPECT_FALSE (capture.isHolding());
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (capture.getSample (0, 0, stop - 8 + k), (float) (142 + k));
        EXPECT_EQ (capture.getSample (0, 1, stop - 8 + k), (float) -(142 + k));
    }
    EXPECT_EQ (capture.getSample (0, 0, stop), 150.0f);
}

//==============================================================================
TEST (StutterFx, RepeatsTheCapturedSliceAtItsLength)
{
    // 1/16 note at 120 bpm: 6000 samples, looping freely from the moment it is armed.
    const double spb = 24000.0, slice = 6000.0;
    const size_t t0 = 24000, end = t0 + 5 * 6000;
    auto left = noise (end, 1), right = noise (end, 2);
    const auto inLeft = left, inRight = right;

    kv::StutterFx fx;
    fx.prepare (rate);
    feedCapture (fx, left, right, t0);
    fx.arm();
    run (left, right, t0, end, t0, spb, [&] (float* const* ch, int nc, int n, double ppq) {
        fx.process (ch, nc, n, spb, ppq, 0.25, -1.0, 0.0f, 0.0f);
    });

    for (size_t t = t0; t < end; ++t)
    {
        ASSERT_NEAR (left[t], expectedLoop (inLeft, t0, slice, t), 1.0e-5f) << "sample " << t - t0;
        ASSERT_NEAR (right[t], expectedLoop (inRight, t0, slice, t), 1.0e-5f) << "sample " << t - t0;
    }
}

TEST (StutterFx, FreeLoopsTheFirstSliceForAsLongAsItStaysOnAndResumesRecordingWhenReArmed)
{
    // The capture holds 4.5 s: a slice still looping after 6 s must not have been written over,
    // and a slice armed after that must loop into the audio that really led into it.
    struct Case
    {
        double samplesPerBeat, lengthBeats, slice;
    };
    const Case cases[] = {
        { 24000.0, 0.25, 6000.0 },  // 1/16 at 120 bpm
        { 48000.0, 2.0, 96000.0 }, // 1/2 note at 60 bpm: 2 s, close to the longest slice
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slice);
        const size_t t0 = 24000, t1 = t0 + (size_t) (10.0 * rate), end = t1 + (size_t) (2.5 * c.slice);
        auto left = noise (end, 3), right = noise (end, 4);
        const auto inLeft = left;

        kv::StutterFx fx;
        fx.prepare (rate);
        feedCapture (fx, left, right, t0);
        fx.arm();
        auto call = [&] (float* const* ch, int nc, int n, double ppq) {
            fx.process (ch, nc, n, c.samplesPerBeat, ppq, c.lengthBeats, -1.0, 0.0f, 0.0f);
        };
        run (left, right, t0, t1, t0, c.samplesPerBeat, call);
        for (size_t t = t0 + (size_t) (6.0 * rate); t < t1; ++t)
            ASSERT_NEAR (left[t], expectedLoop (inLeft, t0, c.slice, t), 1.0e-5f) << "second " << (double) (t - t0) / rate;

        fx.arm();
        run (left, right, t1, end, t0, c.samplesPerBeat, call);
        for (size_t t = t1; t < end; ++t)
            ASSERT_NEAR (left[t], expectedLoop (inLeft, t1, c.slice, t), 1.0e-5f) << "after re-arm, sample " << t - t1;
    }
}

TEST (StutterFx, RepeatGridStartsAFreshSliceWithoutAClick)
{
    // Slices of 1/16 retriggered every beat: each beat plays the live input for one slice, then
    // loops it; the changes crossfade over 5 ms.
    const double spb = 24000.0, slice = 6000.0;
    const size_t t0 = 0, end = 4 * 24000;
    auto left = sine (end, 220.0), right = sine (end, 220.0);
    const auto input = left;

    kv::StutterFx fx;
    fx.prepare (rate);
    fx.arm();
    run (left, right, t0, end, t0, spb, [&] (float* const* ch, int nc, int n, double ppq) {
        fx.process (ch, nc, n, spb, ppq, 0.25, 1.0, 0.0f, 0.0f);
    });

    for (size_t beat = 1; beat < 4; ++beat)
    {
        const size_t b = beat * 24000;
        for (size_t t = b + (size_t) fade + 1; t < b + (size_t) (slice - fade); ++t)
            ASSERT_FLOAT_EQ (left[t], input[t]) << "beat " << beat;
        // Later in the beat it loops: no longer the live input.
        EXPECT_GT (test::rms (left, b + 9000, b + 12000), 0.3f);
        float diff = 0.0f;
        for (size_t t = b + 9000; t < b + 12000; ++t)
            diff = std::max (diff, std::abs (left[t] - input[t]));
        EXPECT_GT (diff, 0.1f);
    }
    const float inputStep = test::largestStep (input);
    EXPECT_LT (test::largestStep (left), 2.0f * inputStep);
}

TEST (StutterFx, PitchedRepeatsPlayAtTheirRatioWithoutFolding)
{
    struct Case
    {
        float pitch;
        double inputHz, expectedHz; // 0: the repeats must be nearly silent
    };
    const Case cases[] = {
        { 12.0f, 600.0, 1200.0 },
        { -12.0f, 600.0, 300.0 },
        { 0.0f, 600.0, 600.0 },
        { 12.0f, 15000.0, 0.0 }, // an octave above 15 kHz is past Nyquist: filtered, not folded back
    };
    const double spb = 24000.0, slice = 12000.0; // 1/8 note at 120 bpm
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pitch " << c.pitch << ", " << c.inputHz << " Hz");
        const size_t end = (size_t) slice + 20000;
        auto left = sine (end, c.inputHz), right = left;
        const auto input = left;
        kv::StutterFx fx;
        fx.prepare (rate);
        fx.arm();
        run (left, right, 0, end, 0, spb, [&] (float* const* ch, int nc, int n, double ppq) {
            fx.process (ch, nc, n, spb, ppq, 0.5, -1.0, 0.0f, c.pitch);
        });
        const size_t from = (size_t) slice + 500;
        if (c.expectedHz > 0.0)
            EXPECT_NEAR (test::dominantFrequency (left, from, rate, 14), c.expectedHz, c.expectedHz * 0.02);
        else
            EXPECT_LT (test::rms (left, from), 0.05f * test::rms (input));
    }
}

TEST (StutterFx, DecayHalvesEveryRepeatAtFullSetting)
{
    const double spb = 24000.0, slice = 6000.0;
    const size_t end = 6 * 6000;
    auto left = noise (end, 7), right = noise (end, 8);
    kv::StutterFx fx;
    fx.prepare (rate);
    fx.arm();
    run (left, right, 0, end, 0, spb, [&] (float* const* ch, int nc, int n, double ppq) {
        fx.process (ch, nc, n, spb, ppq, 0.25, -1.0, 100.0f, 0.0f);
    });
    auto repeatLevel = [&] (int k) {
        // Past the 2 ms gain glide, before the loop crossfade.
        return test::rms (left, (size_t) (k * slice) + 500, (size_t) ((k + 1) * slice - fade - 10));
    };
    for (int k = 1; k < 5; ++k)
        EXPECT_NEAR (repeatLevel (k + 1) / repeatLevel (k), 0.5f, 0.01f) << "repeat " << k;
    EXPECT_NEAR (repeatLevel (1) / test::rms (left, 500, (size_t) (slice - fade)), 0.5f, 0.01f);
}

TEST (StutterFx, StaysOutOfTheSignalUntilArmed)
{
    auto left = noise (9600, 9), right = noise (9600, 10);
    const auto inLeft = left, inRight = right;
    kv::StutterFx fx;
    fx.prepare (rate);
    run (left, right, 0, left.size(), 0, 24000.0, [&] (float* const* ch, int nc, int n, double ppq) {
        fx.process (ch, nc, n, 24000.0, ppq, 0.25, 1.0, 0.0f, 0.0f);
    });
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

//==============================================================================
namespace
{
void runReverse (kv::ReverseFx& fx, std::vector<float>& left, std::vector<float>& right, size_t from, size_t to,
                 size_t origin, double spb, double beats)
{
    run (left, right, from, to, origin, spb, [&] (float* const* ch, int nc, int n, double ppq) {
        fx.process (ch, nc, n, spb, ppq, beats);
    });
}
} // namespace

TEST (ReverseFx, PlaysEachCellsPastBackwards)
{
    // Length 1 beat at 120 bpm: every beat plays the beat before it, newest sample first. An arm
    // in mid-beat starts a slice at once.
    const double spb = 24000.0;
    const size_t t0 = 24000, tArm = t0 + 2 * 24000 + 10000, end = t0 + 4 * 24000;
    auto left = noise (end, 11), right = noise (end, 12);
    const auto inLeft = left, inRight = right;

    kv::ReverseFx fx;
    fx.prepare (rate);
    {
        const float* ch[2] = { left.data(), right.data() };
        fx.feed (ch, 2, (int) t0);
    }
    runReverse (fx, left, right, t0, tArm, t0, spb, 1.0);
    fx.arm();
    runReverse (fx, left, right, tArm, end, t0, spb, 1.0);

    const size_t starts[] = { t0, t0 + 24000, t0 + 48000, tArm, t0 + 72000, end };
    for (int s = 0; s + 1 < 6; ++s)
    {
        const size_t start = starts[s];
        for (size_t t = start + (size_t) fade + 1; t < starts[s + 1]; ++t)
        {
            ASSERT_FLOAT_EQ (left[t], inLeft[2 * start - t]) << "slice " << s << ", sample " << t - start;
            ASSERT_FLOAT_EQ (right[t], inRight[2 * start - t]) << "slice " << s << ", sample " << t - start;
        }
    }
}

TEST (ReverseFx, SliceChangesAreClickFree)
{
    const double spb = 24000.0 * 0.75; // 160 bpm, cells of 1/8 note
    const size_t end = 6 * 24000;
    auto left = sine (end, 220.0), right = sine (end, 330.0);
    const auto input = left;
    kv::ReverseFx fx;
    fx.prepare (rate);
    runReverse (fx, left, right, 0, end, 0, spb, 0.5);
    // The first slice reads a silent past; from the second on it plays the sine backwards.
    EXPECT_GT (test::rms (left, 2 * 9000), 0.3f);
    EXPECT_LT (test::largestStep (left), 2.0f * test::largestStep (input));
}

TEST (ReverseFx, SliceLongerThanTheCaptureSpanFadesToSilence)
{
    // 1 bar at 30 bpm lasts 8 s; a slice reads back at most 0.45 of the 7 s capture.
    const double spb = 96000.0;
    const size_t t0 = 5 * 48000, end = t0 + 8 * 48000;
    auto left = sine (end, 220.0), right = sine (end, 220.0);
    const auto input = left;
    kv::ReverseFx fx;
    fx.prepare (rate);
    {
        const float* ch[2] = { left.data(), right.data() };
        fx.feed (ch, 2, (int) t0);
    }
    runReverse (fx, left, right, t0, end, t0, spb, 4.0);
    const double maxSpan = 0.45 * fx.getCapture().getLength();
    EXPECT_GT (test::rms (left, t0 + 48000, t0 + (size_t) (maxSpan - fade)), 0.3f);
    EXPECT_EQ (test::peak (left, t0 + (size_t) maxSpan + 1, end), 0.0f);
    EXPECT_LT (test::largestStep (left, t0 + 1000, end), 2.0f * test::largestStep (input));
}
