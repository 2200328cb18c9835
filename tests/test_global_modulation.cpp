/*
 * Checks the modulation engine at three levels: the LFO shape functions alone, updateModulation on
 * a processor whose clock is written by hand, and the whole audio callback. Most fixture tests set
 * parameters in plain units, write subBlockPpq, call updateModulation for a sub-block and read
 * back the published atomics, so a setting has no effect on those until the next update. The
 * free-running phase and the smoothed value carry over from one update to the next, and tests that
 * need a known start write them directly. A last group of threads edits routes while updates run,
 * checking ranges instead of exact values.
 */
#include <gtest/gtest.h>

#include "engine/processor/PluginProcessor.h"
#include "engine/modulation/ModulationRoutes.h"
#include "engine/modulation/Lfo.h"
#include "HostHarness.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A processor with no routes and LFO 1 set up plainly (sine, no phase offset, no smoothing), its
// clock set as the audio callback would before a sub-block.
struct GlobalModulationTest : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so nothing carries over between tests, only
    // between the steps and loop passes within one.
    BrimvolterAudioProcessor processor;

    GlobalModulationTest()
    {
        // The list, the state and the published routes are separate, so all three are brought to
        // empty together.
        processor.modRoutes.clear();
        processor.writeModRoutesToState();
        processor.publishModRoutes();
        for (int l = 0; l < kv::numLfos; ++l)
        {
            setLfo (l, "shape", 0.0f);
            setLfo (l, "phase", 0.0f);
            setLfo (l, "smooth", 0.0f);
            // These two are running memory and not parameters, so no parameter call resets them.
            // Free-running phase and smoothing tests count from these zeros.
            processor.lfoFreePhase[l] = 0.0;
            processor.lfoSmoothed[l] = 0.0f;
        }
        for (int m = 0; m < kv::numMacros; ++m)
            set (kv::macroParamId (m), 0.0f);
        processor.currentSampleRate = 48000.0;
        processor.currentBpm = 120.0;
        // Must agree with the two lines above: 48000 * 60 / 120 = 24000. A 32-sample sub-block is
        // then 32 / 24000, about 0.00133 beats.
        processor.samplesPerBeat = 24000.0;
        processor.hostPlaying = true;
        processor.subBlockPpq = 0.0;
    }

    // The id must exist. The expectation reports a missing one but returns the index all the same,
    // and callers use it as an array subscript.
    int index (const juce::String& id) const
    {
        const int i = processor.getParameterIndex (id);
        EXPECT_GE (i, 0) << id;
        return i;
    }

    // Takes plain units such as 1234.5 for a cutoff or 40 for 40 %, not a 0..1 value.
    void set (const juce::String& id, float value) { processor.setParameterValue (id, value); }
    void setLfo (int lfo, const char* suffix, float value) { set (kv::lfoParamId (lfo, suffix), value); }
    // Writes the atomic directly instead of going through setParameterValue, which puts NaN or
    // infinity exactly where updateModulation reads it.
    void storeHost (const juce::String& id, float value) { processor.hostValues[(size_t) index (id)]->store (value); }
    float host (const juce::String& id) const { return processor.hostValues[(size_t) index (id)]->load(); }
    float effective (const juce::String& id) const { return processor.effectiveValues[(size_t) index (id)].load(); }
    float source (int s) const { return processor.modSourceValues[s].load(); }
    float lfoPhase (int l) const { return processor.lfoPhases[l].load(); }

    float plainAt (const juce::String& id, float normalised) const
    {
        return processor.paramRanges[(size_t) index (id)].convertFrom0to1 (normalised);
    }
    // Brings targets with different or skewed ranges to one 0..1 scale, so that a single tolerance
    // fits them all.
    float normalisedOf (const juce::String& id, float plain) const
    {
        return processor.paramRanges[(size_t) index (id)].convertTo0to1 (plain);
    }

    // Covers both the memory kept between updates and the two published values. LFO l publishes at
    // source index l, with l counted from 0.
    void expectLfoStateFinite (int l) const
    {
        EXPECT_TRUE (std::isfinite (processor.lfoFreePhase[l])) << "LFO " << l;
        EXPECT_TRUE (std::isfinite (processor.lfoSmoothed[l])) << "LFO " << l;
        EXPECT_TRUE (std::isfinite (source (l))) << "LFO " << l;
        EXPECT_TRUE (std::isfinite (lfoPhase (l))) << "LFO " << l;
    }
};

// Uses floor and not truncation, so that positions before the start still give 0..1: -0.25 becomes
// 0.75.
double fraction (double x) { return x - std::floor (x); }
} // namespace

TEST (LfoShape, ShapesAreUnipolarAndStartWhereTheyShould)
{
    struct Case { int shape; double phase; float expected; };
    // Whole cycles drop out of the phase: 3.75 and -0.25 both count as 0.75, where the sine is at
    // 0.5 and the square in its low half. A NaN or infinite phase plays as phase 0, which the saw
    // shows as 0.
    const Case cases[] = {
        { 0, 0.0, 0.0f }, { 0, 0.25, 0.5f }, { 0, 0.5, 1.0f }, { 0, 3.75, 0.5f },
        { 1, 0.0, 0.0f }, { 1, 0.25, 0.5f }, { 1, 0.5, 1.0f }, { 1, -0.25, 0.5f },
        { 2, 0.0, 0.0f }, { 2, 0.3, 0.3f }, { 2, 7.9, 0.9f },
        { 3, 0.0, 1.0f }, { 3, 0.3, 0.7f },
        { 4, 0.0, 1.0f }, { 4, 0.49, 1.0f }, { 4, 0.5, 0.0f }, { 4, -0.25, 0.0f },
        { 9, 0.25, 0.5f }, { -1, 0.5, 1.0f }, // unknown shapes play the sine
        { 2, std::numeric_limits<double>::quiet_NaN(), 0.0f }, { 2, std::numeric_limits<double>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (kv::lfoShape (c.shape, c.phase, 0), c.expected, 1.0e-5f) << c.shape << " at " << c.phase;

    // Random holds one value per cycle; smooth random glides from one to the next.
    for (std::int64_t cycle : { std::int64_t (-3), std::int64_t (0), std::int64_t (1), std::int64_t (1023), std::int64_t (1) << 40 })
    {
        const float a = kv::lfoRandom (cycle, 2), b = kv::lfoRandom (cycle + 1, 2);
        // Exact equality, because the value must be held and not merely stay close while the phase
        // moves from 0.1 to 0.9.
        EXPECT_EQ (kv::lfoShape (5, (double) cycle + 0.1, 2), a);
        EXPECT_EQ (kv::lfoShape (5, (double) cycle + 0.9, 2), a);
        EXPECT_NEAR (kv::lfoShape (6, (double) cycle, 2), a, 1.0e-6f);
        EXPECT_NEAR (kv::lfoShape (6, (double) cycle + 0.5, 2), 0.5f * (a + b), 1.0e-6f);
        // The end of a cycle has to meet the start of the next, or the glide would click. At 2^40
        // a double resolves steps of 2^-12, so adding 0.999999 rounds up to the next whole cycle,
        // whose start is b too.
        EXPECT_NEAR (kv::lfoShape (6, (double) cycle + 0.999999, 2), b, 1.0e-4f);
    }

    // Runs from one below to one above the known shapes. Masking with 3 keeps the LFO argument in
    // 0..3, also for shape -1, which gives 3.
    for (int shape = -1; shape <= 7; ++shape)
        for (double phase = -5.0; phase < 5.0; phase += 0.0137)
        {
            const float v = kv::lfoShape (shape, phase, shape & 3);
            ASSERT_GE (v, 0.0f) << shape << " at " << phase;
            ASSERT_LE (v, 1.0f) << shape << " at " << phase;
        }
    // Phases of 1e19 and beyond do not fit a signed 64-bit cycle number, whose limit is about
    // 9.2e18, so a plain conversion would be undefined. The range test below is false for NaN as
    // well.
    for (double phase : { 1.0e15, -1.0e15, 1.0e19, -1.0e300, 1.0e300 })
        for (int shape = 0; shape <= 6; ++shape)
        {
            const float v = kv::lfoShape (shape, phase, 0);
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << shape << " at " << phase;
        }
}

TEST (LfoShape, RandomIsRepeatablePerLfoAndSpreadOverTheUnitRange)
{
    // The value depends on the cycle and the LFO index alone, with no generator state. Changing
    // either one must change the result here.
    EXPECT_EQ (kv::lfoRandom (17, 0), kv::lfoRandom (17, 0));
    EXPECT_NE (kv::lfoRandom (17, 0), kv::lfoRandom (17, 1));
    EXPECT_NE (kv::lfoRandom (17, 0), kv::lfoRandom (18, 0));

    double sum = 0.0;
    int low = 0;
    constexpr int count = 20000;
    for (int c = 0; c < count; ++c)
    {
        const float v = kv::lfoRandom (c, 3);
        ASSERT_GE (v, 0.0f);
        ASSERT_LT (v, 1.0f);
        sum += v;
        low += v < 0.25f ? 1 : 0;
    }
    // A mean near 0.5 could also come from values crowded in the middle, so the share below 0.25
    // is checked as well. For 20000 even draws the standard errors are about 0.002 and 0.003,
    // roughly a fifth of each tolerance.
    EXPECT_NEAR (sum / count, 0.5, 0.01);
    EXPECT_NEAR ((double) low / count, 0.25, 0.015);
}

TEST_F (GlobalModulationTest, SyncedLfoFollowsTheMusicalPosition)
{
    // The expected phase is the fraction of ppq / beats per cycle + percent / 100. For 8 bars at
    // beat 8 that is 8 / 32 + 0.5 = 0.75; for 4 bars at beat 1000 it is 1000 / 16 + 0.1 = 62.6, so
    // 0.6.
    struct Case { int rate; float phasePercent; double ppq; double expectedPhase; };
    const Case cases[] = {
        { 3, 25.0f, 2.0, 0.75 },     // 1 Bar with a quarter offset, half-way through the bar
        { 6, 0.0f, 10.3, 0.3 },      // 1/4
        { 0, 50.0f, 8.0, 0.75 },     // 8 Bars
        { 5, 0.0f, 1.0, 0.75 },      // 1/2 triplet: 4/3 beats
        { 12, 0.0f, 0.0625, 0.5 },   // 1/32
        { 3, 0.0f, -1.0, 0.75 },     // before the start
        { 1, 10.0f, 1000.0, 0.6 },   // 4 Bars, far into the song
    };

    for (const auto& c : cases)
    {
        // LFO indexes count from 0, so this is the second LFO.
        setLfo (1, "sync", 1.0f);
        setLfo (1, "rate", (float) c.rate);
        setLfo (1, "phase", c.phasePercent);
        processor.subBlockPpq = c.ppq;
        processor.updateModulation (32);
        EXPECT_NEAR (lfoPhase (1), c.expectedPhase, 1.0e-5) << "rate " << c.rate << " at " << c.ppq;
        // With smoothing at 0 the source is the raw shape at the published phase, so the same
        // function gives the expected value.
        EXPECT_NEAR (source (1), kv::lfoShape (0, c.expectedPhase, 1), 1.0e-5f) << "rate " << c.rate;
    }

    // The one from the list of cases a listener would hear: 1 Bar, 25 %, at beat 2 is the sine's middle.
    setLfo (1, "rate", 3.0f);
    setLfo (1, "phase", 25.0f);
    processor.subBlockPpq = 2.0;
    processor.updateModulation (32);
    EXPECT_NEAR (source (1), 0.5f, 1.0e-5f);

    // Stepping through a bar sub-block by sub-block, the phase is the position in the bar.
    setLfo (1, "phase", 0.0f);
    setLfo (1, "shape", 2.0f); // saw up: value = phase
    const double beatsPerSubBlock = 32.0 / processor.samplesPerBeat;
    // 3000 sub-blocks of 32 samples are 96000 samples, or 4 beats: one whole bar. Starting at beat
    // 7 puts the phase at 0.75, so the wrap at beat 8 falls a quarter of the way through the walk.
    for (int k = 0; k < 3000; ++k)
    {
        processor.subBlockPpq = 7.0 + k * beatsPerSubBlock;
        processor.updateModulation (32);
        const double expected = fraction (processor.subBlockPpq / 4.0);
        ASSERT_NEAR (lfoPhase (1), expected, 1.0e-5) << k;
        ASSERT_NEAR (source (1), expected, 1.0e-5) << k;
    }
}

TEST_F (GlobalModulationTest, TheCycleOfEachLfoIsPublishedWithItsPhase)
{
    // The random shapes hold one value per cycle: the display needs the cycle the phase is in to
    // draw the values that play.
    struct Case { int rate; float phasePercent; double ppq; std::int64_t cycle; };
    // The phase offset counts towards the cycle: 1000 / 16 + 0.1 = 62.6 is cycle 62. Beat -1 is
    // -0.25 of a bar and rounds down to cycle -1, not towards 0.
    const Case cases[] = {
        { 3, 25.0f, 2.0, 0 },      // 1 Bar: 0.75 of the first bar
        { 6, 0.0f, 10.3, 10 },     // 1/4: beat 10
        { 3, 0.0f, -1.0, -1 },     // before the start
        { 1, 10.0f, 1000.0, 62 },  // 4 Bars: 62.6 cycles in
    };
    setLfo (2, "shape", 5.0f);
    setLfo (2, "sync", 1.0f);
    for (const auto& c : cases)
    {
        setLfo (2, "rate", (float) c.rate);
        setLfo (2, "phase", c.phasePercent);
        processor.subBlockPpq = c.ppq;
        processor.updateModulation (32);
        EXPECT_EQ (processor.lfoCycles[2].load(), c.cycle) << "rate " << c.rate << " at " << c.ppq;
        // Equal to the last bit only if the audio side passes this same cycle and the LFO's own
        // index to lfoRandom, which is what a display would do to redraw the value.
        EXPECT_EQ (source (2), kv::lfoRandom (c.cycle, 2)) << "rate " << c.rate << " at " << c.ppq;
    }
    // Converting NaN to an integer is undefined, so the cycle must fall back to 0 before that.
    EXPECT_EQ (kv::lfoCycleOf (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (kv::lfoCycleOf (-0.25), -1);
}

TEST_F (GlobalModulationTest, FreeLfoFollowsItsRateInDoublePrecisionAndWraps)
{
    setLfo (0, "sync", 0.0f);
    setLfo (0, "hz", 1.0f);
    setLfo (0, "shape", 2.0f);

    for (int k = 0; k < 10; ++k)
    {
        // At 1 Hz each sub-block adds 32 / 48000 of a cycle. A float near 0.006 has steps of about
        // 5e-10, so this tolerance needs the accumulator to be a double; the phase is read back as
        // float and gets a wider one.
        EXPECT_NEAR (processor.lfoFreePhase[0], k * 32.0 / 48000.0, 1.0e-12) << k;
        processor.updateModulation (32);
        // The phase shown is the accumulator before this sub-block.
        EXPECT_NEAR (lfoPhase (0), k * 32.0 / 48000.0, 1.0e-6) << k;
    }

    // A short sub-block advances by its own length.
    processor.updateModulation (7);
    // The ten updates above account for the first 320 samples.
    EXPECT_NEAR (processor.lfoFreePhase[0], 320.0 / 48000.0 + 7.0 / 48000.0, 1.0e-12);

    // Far from zero, each step is still exact to well below a sample.
    setLfo (0, "hz", 3.0f);
    // 1000 sub-blocks at 3 Hz add exactly 2 cycles, ending at 1002, still below the wrap at 1024.
    processor.lfoFreePhase[0] = 1000.0;
    for (int k = 0; k < 1000; ++k)
        processor.updateModulation (32);
    EXPECT_NEAR (processor.lfoFreePhase[0], 1000.0 + 1000.0 * 32.0 * 3.0 / 48000.0, 1.0e-9);

    // Reaching 1024 wraps to the start.
    processor.lfoFreePhase[0] = 1024.0 - 32.0 / 48000.0 * 3.0 * 0.5;
    processor.updateModulation (32);
    EXPECT_NEAR (processor.lfoFreePhase[0], 32.0 / 48000.0 * 3.0 * 0.5, 1.0e-9);

    // Switching to sync takes the musical position at once; the accumulator waits.
    const double frozen = processor.lfoFreePhase[0];
    setLfo (0, "sync", 1.0f);
    setLfo (0, "rate", 6.0f);
    processor.subBlockPpq = 3.5;
    processor.updateModulation (32);
    EXPECT_NEAR (lfoPhase (0), 0.5, 1.0e-6);
    EXPECT_EQ (processor.lfoFreePhase[0], frozen);
}

TEST_F (GlobalModulationTest, SmoothingIsAOnePoleWithHalfASecondAtFullSmooth)
{
    setLfo (0, "sync", 1.0f);
    setLfo (0, "rate", 0.0f);     // 8 bars: the square stays high over the test
    setLfo (0, "shape", 4.0f);
    // The position is not moved again in this test, so the input to the smoothing is a constant 1.
    processor.subBlockPpq = 0.0;

    processor.updateModulation (32);
    EXPECT_EQ (source (0), 1.0f); // no smoothing: the raw shape

    // Puts the output back to 0, so that the updates below trace a step from 0 to 1.
    processor.lfoSmoothed[0] = 0.0f;
    setLfo (0, "smooth", 100.0f);
    const int subBlocks = 750; // 0.5 s at 48 kHz
    for (int k = 0; k < subBlocks; ++k)
        processor.updateModulation (32);
    // The time constant is the smooth setting times half a second. 750 sub-blocks of 32 samples
    // are 24000 samples, one time constant at 100 %, which leaves the output at 1 - 1/e, about
    // 0.632.
    EXPECT_NEAR (source (0), 1.0f - std::exp (-1.0f), 1.0e-3f);

    setLfo (0, "smooth", 50.0f); // 0.25 s
    processor.lfoSmoothed[0] = 0.0f;
    for (int k = 0; k < subBlocks; ++k)
        processor.updateModulation (32);
    // At 50 % the same half second is two time constants: 1 - 1/e^2, about 0.865.
    EXPECT_NEAR (source (0), 1.0f - std::exp (-2.0f), 1.0e-3f);
}

TEST_F (GlobalModulationTest, NonFiniteInputsNeverPoisonTheLfos)
{
    // Each case breaks one input and then restores it. The functions take the fixture as an
    // argument, so one list serves both the free and the synced pass.
    struct Case
    {
        const char* what;
        std::function<void (GlobalModulationTest&)> spoil, mend;
    };
    const auto lfoHost = [] (const char* suffix, float bad, float good)
    {
        // Captures by value, because the functions run long after this lambda's arguments are
        // gone.
        return std::make_pair (std::function<void (GlobalModulationTest&)> ([=] (GlobalModulationTest& t) { t.storeHost (kv::lfoParamId (0, suffix), bad); }),
                               std::function<void (GlobalModulationTest&)> ([=] (GlobalModulationTest& t) { t.storeHost (kv::lfoParamId (0, suffix), good); }));
    };

    std::vector<Case> cases;
    for (auto [suffix, good] : std::vector<std::pair<const char*, float>> { { "hz", 2.0f }, { "smooth", 30.0f }, { "phase", 10.0f },
                                                                          { "rate", 4.0f }, { "shape", 6.0f }, { "sync", 0.0f } })
        for (float bad : { notANumber, infinity, -infinity })
        {
            auto [spoil, mend] = lfoHost (suffix, bad, good);
            cases.push_back ({ suffix, spoil, mend });
        }
    for (double bad : { std::nan (""), (double) infinity })
    {
        cases.push_back ({ "position", [=] (GlobalModulationTest& t) { t.processor.subBlockPpq = bad; },
                           [] (GlobalModulationTest& t) { t.processor.subBlockPpq = 5.25; } });
        cases.push_back ({ "sample rate", [=] (GlobalModulationTest& t) { t.processor.currentSampleRate = bad; },
                           [] (GlobalModulationTest& t) { t.processor.currentSampleRate = 44100.0; } });
        // The empty mend is the point of these two cases: the accumulator and the smoothed value
        // are the engine's own memory, so the updates have to recover without help from outside.
        cases.push_back ({ "accumulator", [=] (GlobalModulationTest& t) { t.processor.lfoFreePhase[0] = bad; }, [] (GlobalModulationTest&) {} });
        cases.push_back ({ "smoothed", [=] (GlobalModulationTest& t) { t.processor.lfoSmoothed[0] = (float) bad; }, [] (GlobalModulationTest&) {} });
    }
    // Dividing by a zero rate would give an infinite step, and a negative rate would run the
    // accumulator backwards, out of its 0..1024 range.
    cases.push_back ({ "zero sample rate", [] (GlobalModulationTest& t) { t.processor.currentSampleRate = 0.0; },
                       [] (GlobalModulationTest& t) { t.processor.currentSampleRate = 48000.0; } });
    cases.push_back ({ "negative sample rate", [] (GlobalModulationTest& t) { t.processor.currentSampleRate = -1.0; },
                       [] (GlobalModulationTest& t) { t.processor.currentSampleRate = 48000.0; } });

    for (bool synced : { false, true })
        for (const auto& c : cases)
        {
            // Every setting is written anew, because a mend can leave another good value behind,
            // such as 44100 Hz. The accumulator and the smoothed value are not reset and run on
            // from case to case.
            setLfo (0, "sync", synced ? 1.0f : 0.0f);
            setLfo (0, "hz", 1.0f);
            setLfo (0, "smooth", 20.0f);
            setLfo (0, "shape", 0.0f);
            setLfo (0, "phase", 0.0f);
            setLfo (0, "rate", 3.0f);
            processor.subBlockPpq = 1.0;
            processor.currentSampleRate = 48000.0;

            c.spoil (*this);
            processor.updateModulation (32);
            // The very update that meets the bad input must already publish finite values, not
            // just the ones after the repair.
            expectLfoStateFinite (0);
            c.mend (*this);
            // A bad value stored in the accumulator or the smoothing would show up only in later
            // updates, so several follow.
            for (int k = 0; k < 4; ++k)
                processor.updateModulation (32);
            expectLfoStateFinite (0);
            EXPECT_GE (processor.lfoFreePhase[0], 0.0) << c.what;
            EXPECT_LT (processor.lfoFreePhase[0], 1024.0) << c.what;
            EXPECT_GE (source (0), 0.0f) << c.what;
            EXPECT_LE (source (0), 1.0f) << c.what;
        }
}

TEST_F (GlobalModulationTest, GlobalSourcesReadTheirControls)
{
    set ("macro_3", 40.0f);
    set ("xy_x", 25.0f);
    set ("xy_y", 100.0f);
    processor.modWheelValue = 0.5f;
    processor.aftertouchValue = 0.75f;
    processor.updateModulation (32);

    // Percent controls arrive as 0..1. Parameter ids count macros from 1 and the source offset
    // from 0, so macro_3 is offset 2.
    EXPECT_NEAR (source (kv::SourceMacro1 + 2), 0.4f, 1.0e-6f);
    EXPECT_EQ (source (kv::SourceMacro1), 0.0f);
    // The wheel and aftertouch are held as 0..1 already and pass through unscaled, hence the exact
    // comparison.
    EXPECT_EQ (source (kv::SourceModWheel), 0.5f);
    EXPECT_EQ (source (kv::SourceAftertouch), 0.75f);
    EXPECT_NEAR (source (kv::SourceXyX), 0.25f, 1.0e-6f);
    EXPECT_NEAR (source (kv::SourceXyY), 1.0f, 1.0e-6f);
    // Source 13 is per-voice, as the route cases below note; a global value of 0 makes a route
    // from it add nothing here.
    for (int s : { 12, 13, 14, 15, 20, 21 })
        EXPECT_EQ (source (s), 0.0f) << s;

    storeHost ("macro_3", notANumber);
    processor.modWheelValue = notANumber;
    processor.updateModulation (32);
    // Both sources fall to 0 on NaN; they do not keep the 0.4 and 0.5 published just before.
    EXPECT_EQ (source (kv::SourceMacro1 + 2), 0.0f);
    EXPECT_EQ (source (kv::SourceModWheel), 0.0f);
}

TEST_F (GlobalModulationTest, WithoutRoutesEffectiveValuesAreHostValues)
{
    set ("filter_cutoff", 1234.5f);
    set ("master_voices", 7.0f);
    set ("osc2_level", 33.3f);
    storeHost ("filter_res", notANumber);
    storeHost ("amp_attack", infinity);
    processor.updateModulation (32);

    for (size_t j = 0; j < processor.paramSpecs.size(); ++j)
    {
        const auto& id = processor.paramSpecs[j].id;
        if (id == "filter_res" || id == "amp_attack")
            EXPECT_EQ (processor.effectiveValues[j].load(), processor.paramSpecs[j].defaultValue) << id;
        else
            EXPECT_EQ (processor.effectiveValues[j].load(), processor.hostValues[j]->load()) << id;
        EXPECT_EQ (processor.modOffsets[j], 0.0f) << id;
    }
}

TEST_F (GlobalModulationTest, RoutesMoveTargetsBySummedDepthInNormalisedUnits)
{
    // Sources are given by index: 4, 5 and 6 are Macros 1 to 3, 16 is the mod wheel and 18 the
    // pad's X.
    struct Route { int source; float depth; };
    struct Case
    {
        const char* target;
        float host;
        std::vector<Route> routes;
        float expectedNormalised; // of the effective value
    };
    // Macro 1 stands at 100 %, Macro 2 at 50 %, the mod wheel at 0.
    const std::vector<Case> cases = {
        { "filter_res", 20.0f, { { 4, 0.6f } }, 0.8f },
        { "filter_res", 20.0f, { { 5, 0.6f } }, 0.5f },
        { "filter_res", 30.0f, { { 4, 0.3f }, { 6, 0.9f }, { 4 + 3, -0.3f } }, 0.6f }, // Macro 3 at 0 adds nothing
        { "filter_res", 40.0f, { { 4, 0.3f }, { 5, -0.6f } }, 0.4f },   // +0.3 and -0.3 cancel
        { "filter_res", 90.0f, { { 5, 1.0f } }, 1.0f },                 // limited at the top
        { "filter_res", 10.0f, { { 4, -1.0f }, { 5, -1.0f } }, 0.0f },  // and at the bottom
        { "filter_res", 50.0f, { { 16, 1.0f } }, 0.5f },                // a source at 0
        { "filter_res", 50.0f, { { 13, 1.0f } }, 0.5f },                // per-voice: nothing globally
        { "filter_cutoff", 1000.0f, { { 4, 0.25f } }, 0.75f },          // skewed range, centre at 1000
        { "master_volume", -30.0f, { { 5, 0.2f } }, (30.0f / 66.0f) + 0.1f },
        { "filter_fat", 0.0f, { { 18, 1.0f } }, 0.0f },                 // XY X at 0
    };

    set ("macro_1", 100.0f);
    set ("macro_2", 50.0f);
    processor.modWheelValue = 0.0f;

    for (const auto& c : cases)
    {
        processor.modRoutes.clear();
        // Stops the test if a route is refused, since the case would otherwise measure the bare
        // host value.
        for (const auto& r : c.routes)
            ASSERT_GE (processor.addModRoute (r.source, index (c.target), r.depth), 0) << c.target;
        set (c.target, c.host);
        processor.updateModulation (32);

        EXPECT_NEAR (normalisedOf (c.target, effective (c.target)), c.expectedNormalised, 2.0e-5f) << c.target << " at " << c.host;
        // The offsets are working sums for one update. They must be back at 0 afterwards, or a
        // target would keep moving after its routes are gone.
        for (size_t j = 0; j < processor.modOffsets.size(); ++j)
            ASSERT_EQ (processor.modOffsets[j], 0.0f);
    }
}

TEST_F (GlobalModulationTest, IntegerAndSwitchTargetsTakeFractionalValues)
{
    // Voices (1..16) moved by half a step.
    set ("master_voices", 8.0f);
    set ("macro_1", 100.0f);
    // The range is 15 steps wide, so half a step is 0.5 / 15. Voice count 8 is 7 / 15 normalised;
    // adding the offset gives 0.5, or 8.5 voices, which must not be rounded to a whole number.
    processor.addModRoute (kv::SourceMacro1, index ("master_voices"), 0.5f / 15.0f);
    // The XY pad half-way flips the FAT switch half-way.
    set ("xy_x", 50.0f);
    processor.addModRoute (kv::SourceXyX, index ("filter_fat"), 1.0f);
    set ("filter_fat", 0.0f);
    processor.updateModulation (32);

    EXPECT_NEAR (effective ("master_voices"), 8.5f, 1.0e-4f);
    EXPECT_NEAR (effective ("filter_fat"), 0.5f, 1.0e-5f);
}

TEST_F (GlobalModulationTest, LfoRouteMovesTargetWithTheLfo)
{
    set ("filter_res", 50.0f);
    setLfo (0, "sync", 1.0f);
    setLfo (0, "rate", 6.0f);   // one beat
    setLfo (0, "shape", 2.0f);  // saw up
    processor.addModRoute (kv::SourceLfo1, index ("filter_res"), 0.4f);

    // Depth 0.4 of a 0..100 range is 40 at full saw, so beat 0.5 gives 50 + 20 = 70. The last
    // point stays below 1, where the saw falls back to 0.
    for (double ppq : { 0.0, 0.25, 0.5, 0.75, 0.99 })
    {
        processor.subBlockPpq = ppq;
        processor.updateModulation (32);
        EXPECT_NEAR (effective ("filter_res"), 50.0f + 40.0f * (float) ppq, 1.0e-3f) << ppq;
    }

    // A non-finite host value on a modulated target starts from the default.
    storeHost ("filter_res", notANumber);
    processor.subBlockPpq = 0.5;
    processor.updateModulation (32);
    const float defaultRes = processor.paramSpecs[(size_t) index ("filter_res")].defaultValue;
    // The route still applies on top of the default: 0.4 * 0.5 of the range is 20.
    EXPECT_NEAR (effective ("filter_res"), defaultRes + 20.0f, 1.0e-3f);
}

// The editor (and the preset loader, and the host's state thread) edit routes while the audio
// thread runs updateModulation and an editor timer reads the displayed values. Every field is its
// own atomic and the reader checks each one, so nothing may index out of range or come out of its
// range, and ThreadSanitizer must see no race.
TEST (ModulationConcurrency, RouteEditsDuringUpdatesNeverTear)
{
    BrimvolterAudioProcessor processor;
    processor.modRoutes.clear();
    processor.publishModRoutes();
    // Macro 1 and the pad are set away from 0 and LFO 1 runs free at 20 Hz, so routes from them
    // really move their targets.
    processor.setParameterValue ("macro_1", 100.0f);
    processor.setParameterValue ("xy_x", 70.0f);
    processor.setParameterValue (kv::lfoParamId (1, "sync"), 0.0f);
    processor.setParameterValue (kv::lfoParamId (1, "hz"), 20.0f);

    const int numParameters = (int) processor.paramSpecs.size();
    // Collected before the threads start and only read afterwards, so the list needs no lock.
    std::vector<int> targets;
    for (int t = 0; t < numParameters; ++t)
        if (processor.isModulatable (t) || processor.isXySwitchTarget (t))
            targets.push_back (t);

    std::atomic<bool> done { false };
    // The audio thread only counts failures; the counts are asserted once both threads have been
    // joined.
    std::atomic<int> updates { 0 }, badValues { 0 }, badSlots { 0 };

    std::thread audio ([&]
    {
        juce::ScopedNoDenormals noDenormals;
        while (! done.load())
        {
            // Touched by this thread alone while the test runs, so it needs no atomic.
            processor.subBlockPpq += 32.0 / 24000.0;
            processor.updateModulation (32);
            for (int j = 0; j < numParameters; ++j)
            {
                // Relaxed order is enough, since each value is judged by itself and not against
                // another.
                const float v = processor.effectiveValues[(size_t) j].load (std::memory_order_relaxed);
                const auto& range = processor.paramRanges[(size_t) j];
                // Allows for rounding in the conversion from normalised units. The fixed part
                // covers bounds at 0, where the relative part vanishes, and NaN needs its own test
                // because comparisons with it are false.
                if (! std::isfinite (v) || v < range.start - 1.0e-3f * std::abs (range.start) - 1.0e-4f
                    || v > range.end + 1.0e-3f * std::abs (range.end) + 1.0e-4f)
                    badValues.fetch_add (1);
            }
            for (const auto& slot : processor.routeSlots)
            {
                kv::ModRoute route;
                // A slot may be refused in the middle of an edit, but one that is accepted must
                // hold usable indexes.
                if (kv::readRouteSlot (slot, numParameters, route)
                    && (route.target >= numParameters || route.source >= kv::numModSources))
                    badSlots.fetch_add (1);
            }
            updates.fetch_add (1);
        }
    });

    std::thread display ([&]
    {
        float sink = 0.0f;
        while (! done.load())
        {
            for (int l = 0; l < kv::numLfos; ++l)
                sink += processor.lfoPhases[l].load (std::memory_order_relaxed);
            for (int s = 0; s < kv::numModSources; ++s)
                sink += processor.modSourceValues[s].load (std::memory_order_relaxed);
            for (int j = 0; j < numParameters; ++j)
                sink += processor.effectiveValues[(size_t) j].load (std::memory_order_relaxed);
            std::this_thread::yield();
        }
        // The sum grows for as long as the loop runs and may overflow to infinity, so only NaN is
        // ruled out.
        EXPECT_TRUE (std::isfinite (sink) || std::isinf (sink));
    });

    // The fixed seed repeats the same choices of edits on each run; how they interleave with the
    // audio thread still varies.
    std::mt19937 random (1234);
    for (int edit = 0; edit < 4000; ++edit)
    {
        const int source = (int) (random() % kv::numModSources);
        const int target = targets[random() % targets.size()];
        // Gives -1 to 1 in steps of 0.001. The cast to int comes before the subtraction, because
        // an unsigned remainder below 1000 would wrap around.
        const float depth = (float) ((int) (random() % 2001) - 1000) / 1000.0f;
        // Read again for each edit, since adding, removing and reloading all change the length.
        // With an empty list, index 0 is passed and the calls must cope with it.
        const int count = (int) processor.getModRoutes().size();
        switch (random() % 6)
        {
            case 0:
            case 1:  processor.addModRoute (source, target, depth); break;
            case 2:  processor.removeModRoute (count > 0 ? (int) (random() % (unsigned) count) : 0); break;
            case 3:  processor.setModRouteDepth (count > 0 ? (int) (random() % (unsigned) count) : 0, depth); break;
            case 4:  processor.loadModRoutesFromState(); break;
            // Changes a host value under the running update. Dividing by 999 lets the random
            // number reach both ends of the range.
            default: processor.hostValues[(size_t) target]->store (processor.paramRanges[(size_t) target].convertFrom0to1 ((float) (random() % 1000) / 999.0f));
                     break;
        }
    }

    // Let the audio side see the final list at least once more.
    const int seen = updates.load();
    // Waits for two updates because one may be under way already when the counter is read; the
    // second certainly starts after the last edit.
    while (updates.load() < seen + 2)
        std::this_thread::yield();
    // Set only after the wait, which would never end if the audio loop had stopped.
    done.store (true);
    audio.join();
    display.join();

    EXPECT_EQ (badValues.load(), 0);
    EXPECT_EQ (badSlots.load(), 0);
    EXPECT_GT (updates.load(), 2);
}

TEST_F (GlobalModulationTest, LfoFallbacksAreTheParameterDefaults)
{
    const std::pair<const char*, float> fallbacks[] = {
        { "shape", kv::lfoDefaultShape }, { "sync", kv::lfoDefaultSync },   { "rate", kv::lfoDefaultRate },
        { "hz", kv::lfoDefaultHz },       { "phase", kv::lfoDefaultPhase }, { "smooth", kv::lfoDefaultSmooth },
    };
    // Compared exactly and for each LFO, so a changed parameter default cannot drift away from the
    // constant the engine holds for it.
    for (int l = 0; l < kv::numLfos; ++l)
        for (const auto& [suffix, value] : fallbacks)
            EXPECT_EQ (processor.paramSpecs[(size_t) index (kv::lfoParamId (l, suffix))].defaultValue, value) << suffix;

    EXPECT_EQ (kv::numLfoRates, kv::lfoRateChoices.size());
}

// Through the audio callback: each sub-block's musical position comes from the host's, the mod
// wheel from the block's MIDI, and the routes apply before the sub-block renders.
TEST_F (GlobalModulationTest, AudioCallbackDrivesTheLfosFromTheHostPosition)
{
    setLfo (0, "sync", 1.0f);
    setLfo (0, "rate", 6.0f);   // one beat per cycle
    setLfo (0, "shape", 2.0f);  // saw up: value = phase
    set ("filter_res", 50.0f);
    processor.addModRoute (kv::SourceModWheel, index ("filter_res"), 0.5f);

    test::Renderer renderer (processor, 48000.0, 512);
    renderer.playHead.bpm = 120.0;
    renderer.playHead.ppq = 10.0;
    renderer.playHead.playing = true;

    // The last sub-block of a 512-sample block starts 480 samples in: 0.02 beats at 120 bpm.
    renderer.renderBlock (512);
    EXPECT_NEAR (lfoPhase (0), 0.02, 1.0e-5);

    renderer.playHead.jumpTo (33.5);
    // Scheduled at the next sample to be rendered, so the wheel is up from the start of the coming
    // block. Controller value 127 must become exactly 1.
    renderer.at (renderer.samplePosition, test::midi::controller (1, 1, 127));
    renderer.renderBlock (512);
    EXPECT_NEAR (lfoPhase (0), 0.52, 1.0e-5);
    EXPECT_NEAR (source (0), 0.52f, 1.0e-5f);
    EXPECT_EQ (source (kv::SourceModWheel), 1.0f);
    // 50 plus half of the 0..100 range lands exactly on the upper limit.
    EXPECT_NEAR (effective ("filter_res"), 100.0f, 1.0e-3f);

    // Stopped, the engine's own position runs on from where the host left it.
    renderer.playHead.playing = false;
    renderer.renderBlock (512);
    // The stopped block starts one block, 512 / 24000 beats, after 33.5, and its last sub-block
    // 0.02 beats later: about 33.5413.
    EXPECT_NEAR (lfoPhase (0), fraction (33.5 + 512.0 / 24000.0 + 480.0 / 24000.0), 1.0e-4);
}
