// The grain effect driven directly: the four modes, pitch, freeze, feedback, and a defined start.
#include "HostHarness.h"
#include "engine/effects/GrainFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 32;

// The phase starts at zero at index 0 of the whole signal, so a tone split between a fed part and
// a processed part stays continuous across the split.
std::vector<float> sine (size_t n, double hz, float amplitude = 0.5f)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate);
    return x;
}

struct GrainSettings
{
    // Sizes are milliseconds, densities grains per second and pitches semitones: the defaults
    // start a 100 ms grain each 50 ms, so about two sound at once.
    int mode = kv::GrainFx::Forward;
    float size = 100.0f, density = 20.0f, pitch = 0.0f, spray = 30.0f, feedback = 0.0f;
};

// Processes [from, to) in place; after every call `afterCall` sees the effect.
template <typename AfterCall>
void runGrain (kv::GrainFx& fx, std::vector<float>& left, std::vector<float>& right, size_t from, size_t to,
               const GrainSettings& s, AfterCall&& afterCall)
{
    for (size_t start = from; start < to; start += block)
    {
        // The last call shrinks to what is left, so nothing from `to` onwards is read or
        // overwritten.
        const int n = (int) std::min<size_t> (block, to - start);
        float* ch[2] = { left.data() + start, right.data() + start };
        fx.process (ch, 2, n, s.mode, s.size, s.density, s.pitch, s.spray, s.feedback);
        afterCall (fx);
    }
}

void runGrain (kv::GrainFx& fx, std::vector<float>& left, std::vector<float>& right, size_t from, size_t to, const GrainSettings& s)
{
    runGrain (fx, left, right, from, to, s, [] (const kv::GrainFx&) {});
}

// Records the first `to` frames in one call. The vectors are const here, so they still hold the
// plain input when a later runGrain continues from that index.
void feed (kv::GrainFx& fx, const std::vector<float>& left, const std::vector<float>& right, size_t to)
{
    const float* ch[2] = { left.data(), right.data() };
    fx.feed (ch, 2, (int) to);
}
} // namespace

TEST (GrainFx, PlaysGrainsInEachMode)
{
    struct Case
    {
        int mode;
        float pitch;
        bool forward, reversed; // grain directions that must show up
    };
    using G = kv::GrainFx;
    // Direction and pitch are crossed on purpose: an octave up must not turn a forward grain
    // round, and an octave down must not turn a reversed one.
    const Case cases[] = {
        { G::Forward, 0.0f, true, false },
        { G::Reverse, 0.0f, false, true },
        { G::Both, 0.0f, true, true },
        { G::Freeze, 0.0f, true, false },
        { G::Forward, 12.0f, true, false },
        { G::Reverse, -12.0f, false, true },
        { G::Freeze, 24.0f, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", pitch " << c.pitch);
        // Two seconds of recording come first, so grains that reach into the past find tone there,
        // then one second is measured.
        const size_t warm = 2 * 48000, end = warm + 48000;
        auto left = sine (end, 440.0), right = sine (end, 440.0);
        kv::GrainFx fx;
        fx.prepare (rate);
        feed (fx, left, right, warm);
        // The reset must keep the recording. Freeze writes nothing itself, so its grains can only
        // sound from what was fed before this call.
        fx.reset();

        GrainSettings s;
        s.mode = c.mode;
        s.pitch = c.pitch;
        // Taken after the feed and the reset, so any later difference comes from process alone.
        const int writeBefore = fx.getCapture().getWriteIndex();
        bool sawForward = false, sawReversed = false;
        int mostActive = 0;
        // Looking once per 32 samples is enough, since a 100 ms grain lasts 4800 samples, or 150
        // calls. The sign of a grain's speed gives its direction.
        runGrain (fx, left, right, warm, end, s, [&] (const kv::GrainFx& g) {
            for (int i = 0; i < kv::GrainFx::maxGrains; ++i)
                if (g.getGrain (i).active)
                    (g.getGrain (i).speed > 0.0 ? sawForward : sawReversed) = true;
            mostActive = std::max (mostActive, g.getNumActiveGrains());
        });

        // Equality checks both ways: the wanted direction must appear and the other one must not.
        EXPECT_EQ (sawForward, c.forward);
        EXPECT_EQ (sawReversed, c.reversed);
        EXPECT_GE (mostActive, 2); // 100 ms grains 50 ms apart overlap
        // Freeze leaves the recording alone; every other mode keeps writing.
        EXPECT_EQ (fx.getCapture().getWriteIndex() == writeBefore, c.mode == G::Freeze);

        // The grains carry the input's tone, moved by the pitch ratio.
        const double expectedHz = 440.0 * std::pow (2.0, c.pitch / 12.0);
        // The first 4800 samples, one grain length, are skipped so that the build-up of the first
        // grains does not lower the level.
        EXPECT_GT (test::rms (left, warm + 4800), 0.1f);
        EXPECT_GT (test::rms (right, warm + 4800), 0.1f);
        // 12 semitones give 880 Hz, -12 give 220 Hz and 24 give 1760 Hz. The tolerance is
        // relative, so it is 13.2 Hz around 440 Hz.
        EXPECT_NEAR (test::dominantFrequency (left, warm + 4800, rate, 15), expectedHz, expectedHz * 0.03);
        EXPECT_TRUE (test::allFinite (left) && test::allFinite (right));
    }
}

TEST (GrainFx, FreezeKeepsPlayingThePastAfterTheInputStops)
{
    for (const bool freeze : { false, true })
    {
        SCOPED_TRACE (freeze ? "freeze" : "forward");
        const size_t second = 48000, end = 3 * second;
        auto left = sine (end, 440.0), right = sine (end, 440.0);
        // The input stops after one second. Both passes get the same signal and differ only in the
        // mode used from there on.
        std::fill (left.begin() + (long) second, left.end(), 0.0f);
        std::fill (right.begin() + (long) second, right.end(), 0.0f);

        kv::GrainFx fx;
        fx.prepare (rate);
        GrainSettings s;
        runGrain (fx, left, right, 0, second, s);
        // The mode changes on the running effect without a reset, so the freeze has to hold what
        // the first second recorded.
        s.mode = freeze ? kv::GrainFx::Freeze : kv::GrainFx::Forward;
        runGrain (fx, left, right, second, end, s);

        // The last half second starts 1.5 s after the input stopped. Forward mode has been
        // recording silence all that time, while freeze has left the tone in place.
        const float tail = test::rms (left, end - second / 2);
        if (freeze)
        {
            EXPECT_GT (tail, 0.1f);
            EXPECT_NEAR (test::dominantFrequency (left, end - 16384, rate, 14), 440.0, 10.0);
        }
        else
        {
            EXPECT_LT (tail, 1.0e-6f);
        }
    }
}

TEST (GrainFx, FreezeRightAfterPrepareOrResetIsDefined)
{
    // Straight after prepare the capture is silent: a freeze plays silence.
    {
        kv::GrainFx fx;
        fx.prepare (rate);
        // A constant non-zero input makes a leak visible: if the dry signal or newly recorded
        // input reached the output, the peak would not be exactly zero.
        std::vector<float> left (24000, 0.3f), right (24000, 0.3f);
        GrainSettings s;
        s.mode = kv::GrainFx::Freeze;
        runGrain (fx, left, right, 0, left.size(), s);
        EXPECT_EQ (test::peak (left), 0.0f);
        EXPECT_EQ (test::peak (right), 0.0f);
    }
    // After a reset the head sits on the newest recorded frame, so a freeze plays the last
    // seconds of input, not whatever lies at some stale or arbitrary position.
    {
        kv::GrainFx fx;
        fx.prepare (rate);
        auto left = sine (48000 + 24000, 440.0), right = left;
        feed (fx, left, right, 48000);
        fx.reset();
        const int length = fx.getCapture().getLength();
        // The write index names the next frame to fill, so the newest one lies just before it.
        // Adding the length first keeps the result in range at the wrap: index 0 gives length - 1.
        EXPECT_EQ (fx.getHeadPosition(), (fx.getCapture().getWriteIndex() + length - 1) % length);

        // Silencing the part still to be processed leaves the recording as the only possible
        // source of sound.
        std::fill (left.begin() + 48000, left.end(), 0.0f);
        std::fill (right.begin() + 48000, right.end(), 0.0f);
        GrainSettings s;
        s.mode = kv::GrainFx::Freeze;
        runGrain (fx, left, right, 48000, left.size(), s);
        EXPECT_GT (test::rms (left, 48000 + 4800), 0.1f);
    }
}

TEST (GrainFx, FeedbackRecordsTheGrainsAgain)
{
    auto tailAfterBurst = [] (float feedback) {
        const size_t end = 3 * 48000;
        auto left = sine (end, 440.0), right = sine (end, 440.0);
        // Leaves a burst of half a second, followed by 2.5 s of silence.
        std::fill (left.begin() + 24000, left.end(), 0.0f);
        std::fill (right.begin() + 24000, right.end(), 0.0f);
        kv::GrainFx fx;
        fx.prepare (rate);
        // Grains reach back up to 1.5 s + 100 ms: without feedback the burst is gone by 2.1 s.
        GrainSettings s;
        // Full spray gives the longest reach back, which sets the earliest time at which a run
        // without feedback must be silent.
        s.spray = 100.0f;
        s.feedback = feedback;
        runGrain (fx, left, right, 0, end, s);
        EXPECT_TRUE (test::allFinite (left));
        // A loose ceiling that catches feedback building up from pass to pass. These checks are
        // EXPECT because ASSERT cannot be used in a lambda that returns a value.
        EXPECT_LT (test::peak (left), 4.0f);
        // Measures 2.2 s to 2.6 s, samples 105600 to 124800, after the 2.1 s at which the plain
        // burst has ended. Sound here must have been recorded again from grains.
        return test::rms (left, 48000 * 22 / 10, 48000 * 26 / 10);
    };
    EXPECT_LT (tailAfterBurst (0.0f), 1.0e-6f);
    EXPECT_GT (tailAfterBurst (90.0f), 0.01f);
}
