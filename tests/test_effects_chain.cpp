/*
 * Plays sine pairs and seeded noise through the effect slots and compares the results sample by
 * sample, often for exact equality. A test builds an EffectRig, sets parameters on it, then lets
 * its run overwrite the signal with what a range of slots makes of it. The callback given to run
 * receives the sample offset, which lets a test flip a switch or change a value in mid-signal. The
 * table of effect settings feeds most of the loops, so a new entry there is picked up by several
 * tests at once. Comparisons with the raw input must allow for Drive's latency, which delays the
 * signal even while that slot is off.
 */
#include <gtest/gtest.h>

#include "EffectRig.h"
#include "HostHarness.h"

#include <functional>

namespace
{
constexpr int crushSlot = 0, driveSlot = 1, chorusSlot = 2, delaySlot = 3, flangerSlot = 6;
constexpr int lastSlot = 8;

// configure leaves "on" alone, so a configured effect stays silent until the test switches it on
// itself.
struct EffectSetting
{
    const char* name;
    int slot;
    std::function<void (test::EffectRig&)> configure;
};

// Each effect set to change the sound clearly, fully wet.
const EffectSetting effectSettings[] = {
    { "crush", crushSlot, [] (test::EffectRig& r) { r.set (crushSlot, "bits", 4.0f); r.set (crushSlot, "rate", 4000.0f); r.set (crushSlot, "mix", 100.0f); } },
    { "drive", driveSlot, [] (test::EffectRig& r) { r.set (driveSlot, "type", 1.0f); r.set (driveSlot, "amount", 70.0f); r.set (driveSlot, "tone", 60.0f); r.set (driveSlot, "mix", 100.0f); } },
    { "chorus", chorusSlot, [] (test::EffectRig& r) { r.set (chorusSlot, "depth", 100.0f); r.set (chorusSlot, "rate", 3.0f); r.set (chorusSlot, "mix", 100.0f); } },
    { "delay", delaySlot, [] (test::EffectRig& r) { r.set (delaySlot, "time", 0.0f); r.set (delaySlot, "feedback", 60.0f); r.set (delaySlot, "pingpong", 50.0f); r.set (delaySlot, "mix", 100.0f); } },
    { "flanger", flangerSlot, [] (test::EffectRig& r) { r.set (flangerSlot, "depth", 100.0f); r.set (flangerSlot, "rate", 2.0f); r.set (flangerSlot, "feedback", 80.0f); r.set (flangerSlot, "mix", 100.0f); } },
};

struct Stereo
{
    std::vector<float> left, right;
};

// The two channels differ in pitch and level, so swapped or mixed channels would fail the
// comparisons.
Stereo testSignal (size_t length, double rate = 48000.0)
{
    return { test::sine (length, 220.0, rate, 0.5f), test::sine (length, 330.0, rate, 0.4f, 1.0) };
}

// Renders the test signal through slots 0..8 with one effect configured; onAt / offAt are the
// sample offsets (multiples of 32) where its switch turns on / off (-1: never).
Stereo render (test::EffectRig& rig, const EffectSetting& e, size_t length, int onAt, int offAt)
{
    e.configure (rig);
    auto s = testSignal (length);
    // The offsets are compared for equality: a switch point that falls between two callbacks would
    // silently never happen. 9600 works because it is 300 x 32, and -1 never matches since offsets
    // start at 0.
    rig.run (s.left, s.right, 0, lastSlot, [&] (int offset) {
        if (offset == onAt)
            rig.set (e.slot, "on", 1.0f);
        if (offset == offAt)
            rig.set (e.slot, "on", 0.0f);
    });
    return s;
}
} // namespace

// The full id "fx_delay_feedback" and the pair of slot and short name must reach the same value.
// Lookups that find nothing return 0 instead of failing.
TEST (EffectChain, ParametersAreFoundByShortName)
{
    test::EffectRig rig;
    const auto& p = *rig.processor;
    EXPECT_STREQ (p.effectParams[delaySlot][0].name, "on");
    rig.set ("fx_delay_feedback", 33.0f);
    EXPECT_EQ (p.getEffectParameter (delaySlot, "feedback"), 33.0f);
    EXPECT_EQ (p.getEffectParameter (crushSlot, "feedback"), 0.0f); // a name the slot lacks
    EXPECT_EQ (p.getEffectParameter (delaySlot, ""), 0.0f);
    // "feed" is a prefix of "feedback", so names have to match in full.
    EXPECT_EQ (p.getEffectParameter (delaySlot, "feed"), 0.0f);
    EXPECT_EQ (p.getEffectParameter (-1, "on"), 0.0f);
    // Slot 9 is one past lastSlot, and -1 above is one before the first slot.
    EXPECT_EQ (p.getEffectParameter (9, "on"), 0.0f);
    rig.set ("fx_delay_feedback", std::nanf (""));
    // The value was 33 before, so NaN must read as 0 and not leave the old setting in place.
    EXPECT_EQ (p.getEffectParameter (delaySlot, "feedback"), 0.0f);
}

TEST (EffectChain, AllSlotsOffPassTheSignalBitForBitApartFromTheDriveLatency)
{
    test::EffectRig rig;
    const int latency = rig.processor->driveFx.getLatency();
    // With a latency of 0 the shifted comparison below would no longer show that the delay is kept
    // while Drive is off.
    ASSERT_GT (latency, 0);
    const auto input = testSignal (4800);
    auto s = input;
    rig.run (s.left, s.right, 0, lastSlot);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        // The first latency samples must be exact zeros; after them output sample latency equals
        // input sample 0, and so on.
        const float l = i >= (size_t) latency ? input.left[i - (size_t) latency] : 0.0f;
        const float r = i >= (size_t) latency ? input.right[i - (size_t) latency] : 0.0f;
        ASSERT_EQ (s.left[i], l) << i;
        ASSERT_EQ (s.right[i], r) << i;
    }
    for (const auto& slot : rig.processor->effectSlots)
        EXPECT_TRUE (slot.bypassed);
}

// Three renders of the same input are compared: effect never on, on from 9600, and on from 9600 to
// 28800. The never-on render serves as the dry reference instead of the input because it already
// contains Drive's latency, so the signals line up for every effect.
TEST (EffectChain, SwitchingOnAndOffFadesWithoutAStep)
{
    const size_t length = 48000;
    const int onAt = 9600, offAt = 28800;
    for (const auto& e : effectSettings)
    {
        // Separate rigs keep delay lines and fades of one render out of the next.
        test::EffectRig offRig, onRig, rig;
        const auto neverOn = render (offRig, e, length, -1, -1);
        const auto stayOn = render (onRig, e, length, onAt, -1);
        const auto toggled = render (rig, e, length, onAt, offAt);

        for (auto ch : { &Stereo::left, &Stereo::right })
        {
            const auto& a = neverOn.*ch;
            const auto& d = stayOn.*ch;
            const auto& c = toggled.*ch;
            EXPECT_EQ (test::maxAbsDifference (c, a, 0, onAt), 0.0f) << e.name;

            // The effect becomes audible over 10 ms: right at the switch the output stays on the
            // dry signal (a cut would jump straight to the full difference), and it moves away
            // gradually through the first sub-block.
            const float fullDifference = test::maxAbsDifference (d, a, onAt + 2400, offAt);
            ASSERT_GT (fullDifference, 0.05f) << e.name; // the setting is audible
            // The second 10 ms after the switch give the scale for the two limits below. A
            // straight 480-sample fade would have reached 4 / 480 = 0.8 % after 4 samples and 32 /
            // 480 = 6.7 % after 32, well under the 2 % and 20 % allowed, while a hard cut would
            // exceed both.
            const float laterOn = test::maxAbsDifference (c, a, onAt + 480, onAt + 960);
            EXPECT_LT (test::maxAbsDifference (c, a, onAt, onAt + 4), 0.02f * laterOn + 1.0e-6f) << e.name;
            EXPECT_LT (test::maxAbsDifference (c, a, onAt, onAt + 32), 0.2f * laterOn + 1.0e-6f) << e.name;

            // Switching off fades away from the running effect in the same way.
            EXPECT_EQ (test::maxAbsDifference (c, d, onAt, offAt), 0.0f) << e.name;
            const float laterOff = test::maxAbsDifference (c, d, offAt + 480, offAt + 960);
            // Without an audible difference here the relative limits below would prove nothing.
            ASSERT_GT (laterOff, 0.05f) << e.name;
            EXPECT_LT (test::maxAbsDifference (c, d, offAt, offAt + 4), 0.02f * laterOff + 1.0e-6f) << e.name;
            EXPECT_LT (test::maxAbsDifference (c, d, offAt, offAt + 32), 0.2f * laterOff + 1.0e-6f) << e.name;

            // Once faded out the slot is bypassed and passes the signal bit for bit.
            EXPECT_EQ (test::maxAbsDifference (c, a, offAt + 4800, length), 0.0f) << e.name;
        }
        EXPECT_TRUE (rig.processor->effectSlots[e.slot].bypassed) << e.name;
        EXPECT_EQ (rig.processor->effectSlots[e.slot].fade, 0.0f) << e.name;
    }
}

// Mix 0 must give the dry signal exactly, not just nearly. Running the one slot alone keeps
// Drive's latency out of the other effects' results.
TEST (EffectChain, OnWithMixZeroRunsButPassesTheInput)
{
    for (const auto& e : effectSettings)
    {
        test::EffectRig rig;
        e.configure (rig);
        rig.set (e.slot, "mix", 0.0f);
        rig.set (e.slot, "on", 1.0f);
        const int latency = e.slot == driveSlot ? rig.processor->driveFx.getLatency() : 0;
        const auto input = testSignal (9600);
        auto s = input;
        rig.run (s.left, s.right, e.slot, e.slot);
        // This shows that the match below comes from a running effect and not from the bypass
        // path.
        EXPECT_FALSE (rig.processor->effectSlots[e.slot].bypassed) << e.name;
        for (size_t i = (size_t) latency; i < s.left.size(); ++i)
            ASSERT_EQ (s.left[i], input.left[i - (size_t) latency]) << e.name << " " << i;
    }
}

// processEffectSlot is called directly with a channel count of 1, and the second buffer is filled
// with a marker value that any write would change.
TEST (EffectChain, MonoProcessesOnlyChannelZero)
{
    for (const auto& e : effectSettings)
    {
        test::EffectRig rig;
        e.configure (rig);
        rig.set (e.slot, "on", 1.0f);
        auto left = test::sine (9600, 220.0, 48000.0, 0.5f);
        const auto before = left;
        std::vector<float> other (32, 123.0f);
        juce::ScopedNoDenormals noDenormals;
        // left advances by 32 samples per call while other is passed from its start each time,
        // which is why 32 elements are enough for it.
        for (size_t offset = 0; offset < left.size(); offset += 32)
            rig.processor->processEffectSlot (e.slot, left.data() + offset, other.data(), 1, 32);
        for (float v : other)
            ASSERT_EQ (v, 123.0f) << e.name;
        EXPECT_TRUE (test::allFinite (left)) << e.name;
        // The comparison starts at 4800, well after the switch-on fade, so that it measures the
        // running effect.
        EXPECT_GT (test::maxAbsDifference (left, before, 4800, 9600), 0.01f) << e.name;
    }
}

TEST (EffectChain, StaysFiniteAndBoundedUnderNoiseAndParameterJumps)
{
    struct Range { const char* id; float low, high; };
    const Range ranges[] = {
        { "fx_crush_bits", 1, 16 },       { "fx_crush_rate", 200, 48000 }, { "fx_crush_mix", 0, 100 },
        { "fx_drive_type", 0, 3 },        { "fx_drive_amount", 0, 100 },  { "fx_drive_tone", 0, 100 },
        { "fx_drive_mix", 0, 100 },       { "fx_chorus_rate", 0.05f, 5 }, { "fx_chorus_depth", 0, 100 },
        { "fx_chorus_mix", 0, 100 },      { "fx_delay_time", 0, 12 },     { "fx_delay_feedback", 0, 95 },
        { "fx_delay_pingpong", 0, 100 },  { "fx_delay_tone", 0, 100 },    { "fx_delay_mix", 0, 100 },
        { "fx_flanger_rate", 0.05f, 5 },  { "fx_flanger_depth", 0, 100 }, { "fx_flanger_feedback", 0, 95 },
        { "fx_flanger_mix", 0, 100 },
    };
    const float garbage[] = { std::nanf (""), INFINITY, -INFINITY, 1.0e30f, -1.0e30f };

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int alone = -1; alone < 5; ++alone) // each effect alone, then all five together
        {
            test::EffectRig rig (rate);
            // With alone = -1 the first condition holds for each entry and all five are switched
            // on; 0 to 4 match just the entry at that index by its address.
            for (const auto& e : effectSettings)
                if (alone < 0 || &e == &effectSettings[alone])
                    rig.set (e.slot, "on", 1.0f);

            // The fixed seed repeats the same draws for each combination, so a failure can be
            // reproduced.
            std::mt19937 gen (7u);
            const size_t length = (size_t) (rate * 0.75);
            auto left = test::noise (length, 1u), right = test::noise (length, 2u);
            rig.run (left, right, 0, lastSlot, [&] (int offset) {
                // The last third of the run feeds garbage: at 48 kHz the length is 36000 samples
                // and garbage starts after offset 24000.
                const bool broken = offset > (int) (length * 2 / 3);
                for (const auto& r : ranges)
                {
                    // Each parameter takes one draw per sub-block whether it jumps or not. A draw
                    // of 8 passes the quarter test, then 8 / 4 = 2 is even and picks low, or 8 % 5
                    // = 3 picks 1.0e30 in the garbage phase; 12 picks high or -INFINITY.
                    const auto pick = gen();
                    if (pick % 4 != 0)
                        continue; // jump a quarter of the parameters per sub-block
                    const float v = broken ? garbage[pick % 5] : ((pick / 4) % 2 == 0 ? r.low : r.high);
                    rig.set (r.id, v);
                }
            });
            const auto what = "rate " + std::to_string (rate) + " effect " + std::to_string (alone);
            ASSERT_TRUE (test::allFinite (left) && test::allFinite (right)) << what;
            EXPECT_LT (test::peak (left), 8.0f) << what;
            EXPECT_LT (test::peak (right), 8.0f) << what;
        }
    }
}

TEST (EffectChain, PrepareAtANewRateAndResetLeaveNoStaleState)
{
    test::EffectRig rig (48000.0);
    for (const auto& e : effectSettings)
    {
        e.configure (rig);
        rig.set (e.slot, "on", 1.0f);
    }
    rig.set (driveSlot, "type", 0.0f); // Soft maps silence to exact silence

    auto loud = test::noise (48000, 3u), loud2 = test::noise (48000, 4u);
    rig.run (loud, loud2, 0, lastSlot);

    // Sends one second of zeros at 96 kHz through the slots and demands exact zeros back, so any
    // leftover echo or filter tail shows up.
    auto checkSilence = [&] (const char* when) {
        std::vector<float> l (96000, 0.0f), r (96000, 0.0f);
        rig.run (l, r, 0, lastSlot);
        EXPECT_EQ (test::peak (l), 0.0f) << when;
        EXPECT_EQ (test::peak (r), 0.0f) << when;
    };

    rig.processor->prepareEffects (96000.0);
    for (const auto& slot : rig.processor->effectSlots)
    {
        // The switches are still on, yet the slots must start bypassed and fade in again.
        EXPECT_TRUE (slot.bypassed);
        EXPECT_EQ (slot.fade, 0.0f);
        EXPECT_EQ (slot.wetTarget, 0.0f);
    }
    EXPECT_EQ (rig.processor->delayFx.lineLength, (int) std::ceil (96000.0 * 6.2) + 4);
    // 50 ms plus 8 samples, 4808 at 96 kHz; the flanger line below holds 20 ms plus 8, which is
    // 1928.
    EXPECT_EQ (rig.processor->chorusFx.lines[0].size(), (size_t) 96000 * 5 / 100 + 8);
    EXPECT_EQ (rig.processor->flangerFx.lines[1].size(), (size_t) 96000 * 2 / 100 + 8);
    checkSilence ("after prepare");

    // The echo now comes at the new rate's synced time: 1/32 at 120 bpm = 6000 samples at 96 kHz.
    for (int s : { crushSlot, driveSlot, chorusSlot, flangerSlot })
        rig.set (s, "on", 0.0f);
    // No feedback, no ping-pong and a fully open tone leave a single unaltered echo to measure.
    rig.set (delaySlot, "feedback", 0.0f);
    rig.set (delaySlot, "pingpong", 0.0f);
    rig.set (delaySlot, "tone", 100.0f);
    rig.processor->prepareEffects (96000.0);
    std::vector<float> l (12000, 0.0f), r (12000, 0.0f);
    // A quarter note at 120 bpm lasts 0.5 s or 48000 samples, and a 1/32 note is an eighth of it.
    // A time left over from 48 kHz would put the echo at 3000. The echo must have full height
    // although the slot is only starting to fade in when the impulse arrives, so the fade must not
    // scale what enters the delay line.
    l[0] = r[0] = 1.0f;
    rig.run (l, r, delaySlot, delaySlot);
    EXPECT_FLOAT_EQ (l[6000], 1.0f);

    // After a reset every slot is bypassed and faded out, and the effects hold nothing.
    for (const auto& e : effectSettings)
    {
        e.configure (rig);
        rig.set (e.slot, "on", 1.0f);
    }
    // configure has just set the type back to 1, so this has to follow the loop.
    rig.set (driveSlot, "type", 0.0f);
    auto more = test::noise (96000, 5u), more2 = test::noise (96000, 6u);
    rig.run (more, more2, 0, lastSlot);
    rig.processor->resetEffects();
    for (const auto& slot : rig.processor->effectSlots)
    {
        EXPECT_TRUE (slot.bypassed);
        EXPECT_EQ (slot.fade, 0.0f);
        EXPECT_EQ (slot.smoothedWet, 0.0f);
    }
    // Looks into the line itself, since a bypassed slot could hide old samples from a listening
    // test.
    for (float v : rig.processor->chorusFx.lines[0])
        ASSERT_EQ (v, 0.0f);
    checkSilence ("after reset");
}
