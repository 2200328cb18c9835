#include <gtest/gtest.h>

#include "EffectRig.h"
#include "HostHarness.h"

namespace
{
constexpr int delaySlot = 3;

struct DelayChain : ::testing::Test
{
    test::EffectRig rig;
    std::vector<float> left, right;

    void SetUp() override
    {
        rig.set (delaySlot, "on", 1.0f);
        rig.set (delaySlot, "mix", 100.0f);
        rig.set (delaySlot, "tone", 100.0f);
        rig.set (delaySlot, "pingpong", 0.0f);
    }

    void impulse (size_t length, float leftValue, float rightValue)
    {
        left.assign (length, 0.0f);
        right.assign (length, 0.0f);
        left[0] = leftValue;
        right[0] = rightValue;
    }

    void run (int numChannels = 2) { rig.run (left, right, delaySlot, delaySlot, [] (int) {}, numChannels); }
};
} // namespace

TEST (DelayTimes, TableAndSyncedLengths)
{
    const double expected[] = { 0.125, 1.0 / 6, 0.25, 0.375, 1.0 / 3, 0.5, 0.75, 2.0 / 3, 1, 1.5, 2, 3, 4 };
    for (int i = 0; i < kv::numDelayTimes; ++i)
        EXPECT_DOUBLE_EQ (kv::delayTimeBeats[i], expected[i]) << i;

    kv::DelayFx delay;
    delay.prepare (48000.0);
    EXPECT_FLOAT_EQ (delay.targetDelaySamples (120.0, 5), 12000.0f); // 1/8 at 120: a quarter second
    EXPECT_FLOAT_EQ (delay.targetDelaySamples (120.0, 8), 24000.0f);
    EXPECT_FLOAT_EQ (delay.targetDelaySamples (120.0, -4), 3000.0f);  // index clamped to 1/32
    EXPECT_FLOAT_EQ (delay.targetDelaySamples (120.0, 99), 96000.0f); // index clamped to 1 Bar
    // 1 Bar at 20 bpm is 12 s: held to what the 6.2 s lines can give.
    EXPECT_EQ (delay.lineLength, (int) std::ceil (48000.0 * 6.2) + 4);
    EXPECT_FLOAT_EQ (delay.targetDelaySamples (20.0, 12), (float) (delay.lineLength - 3));
    // A broken tempo must not divide by zero.
    for (double bpm : { 0.0, -5.0, std::nan (""), (double) INFINITY })
        EXPECT_TRUE (std::isfinite (delay.targetDelaySamples (bpm, 5))) << bpm;
}

TEST_F (DelayChain, ImpulseReturnsAtSyncedTimeWithFeedback)
{
    rig.set (delaySlot, "time", 5.0f); // 1/8
    rig.set (delaySlot, "feedback", 50.0f);
    impulse (48000, 1.0f, 1.0f);
    run();

    for (const auto* ch : { &left, &right })
    {
        EXPECT_FLOAT_EQ ((*ch)[12000], 1.0f);
        EXPECT_FLOAT_EQ ((*ch)[24000], 0.5f);
        EXPECT_FLOAT_EQ ((*ch)[36000], 0.25f);
        // Nothing else: the dry impulse is gone (mix 100) and echoes are single samples.
        EXPECT_EQ (test::peak (*ch, 1, 12000), 0.0f);
        EXPECT_EQ (test::peak (*ch, 12001, 24000), 0.0f);
        EXPECT_EQ (test::peak (*ch, 24001, 36000), 0.0f);
    }
}

TEST_F (DelayChain, EchoFollowsTheHostTempo)
{
    rig.processor->currentBpm = 90.0;
    rig.set (delaySlot, "time", 8.0f); // 1/4 at 90 bpm: 2/3 s
    rig.set (delaySlot, "feedback", 0.0f);
    impulse (40000, 1.0f, 1.0f);
    run();
    EXPECT_FLOAT_EQ (left[32000], 1.0f);
    EXPECT_EQ (test::peak (left, 32001), 0.0f);
}

TEST_F (DelayChain, ToneShapesOnlyTheFedBackSignal)
{
    rig.set (delaySlot, "time", 0.0f); // 1/32: 3000 samples
    rig.set (delaySlot, "feedback", 80.0f);
    rig.set (delaySlot, "tone", 0.0f);
    impulse (12000, 1.0f, 1.0f);
    run();
    EXPECT_FLOAT_EQ (left[3000], 1.0f); // first echo untouched
    // The second echo went through the 800 Hz low-pass: spread out and lower than 0.8.
    EXPECT_LT (test::peak (left, 5990, 6100), 0.8f * 0.5f);
    EXPECT_GT (test::rms (left, 5990, 6100), 0.0f);
}

TEST_F (DelayChain, PingPongAlternatesALeftOnlyInput)
{
    rig.set (delaySlot, "time", 5.0f);
    rig.set (delaySlot, "feedback", 50.0f);
    rig.set (delaySlot, "pingpong", 100.0f);
    impulse (60000, 1.0f, 0.0f);
    run();

    // Full ping-pong: the left line takes the mono sum, the right line only the left line's echo.
    EXPECT_FLOAT_EQ (left[12000], 0.5f);
    EXPECT_FLOAT_EQ (right[12000], 0.0f);
    EXPECT_FLOAT_EQ (left[24000], 0.0f);
    EXPECT_FLOAT_EQ (right[24000], 0.25f);
    EXPECT_FLOAT_EQ (left[36000], 0.125f);
    EXPECT_FLOAT_EQ (right[36000], 0.0f);
    EXPECT_FLOAT_EQ (left[48000], 0.0f);
    EXPECT_FLOAT_EQ (right[48000], 0.0625f);
}

TEST_F (DelayChain, MonoIgnoresPingPongAndLeavesOtherChannelsAlone)
{
    rig.set (delaySlot, "time", 5.0f);
    rig.set (delaySlot, "feedback", 50.0f);
    rig.set (delaySlot, "pingpong", 100.0f);
    impulse (30000, 1.0f, 0.0f);
    run (1);
    EXPECT_FLOAT_EQ (left[12000], 1.0f);
    EXPECT_FLOAT_EQ (left[24000], 0.5f);
    EXPECT_EQ (test::peak (right), 0.0f);
}

TEST_F (DelayChain, TimeChangeGlidesInsteadOfJumping)
{
    rig.set (delaySlot, "time", 5.0f);
    rig.set (delaySlot, "feedback", 0.0f);
    left = test::sine (96000, 200.0, 48000.0, 0.5f);
    right = left;
    const float sineStep = test::largestStep (left);
    rig.run (left, right, delaySlot, delaySlot, [this] (int offset) {
        if (offset == 48000)
            rig.set (delaySlot, "time", 8.0f); // 1/8 -> 1/4
    });
    // A jump of the read position would leave a step of up to the full swing (1.0).
    EXPECT_LT (test::largestStep (left, 48000), 6.0f * sineStep);
    EXPECT_LT (test::largestStep (left, 13000, 48000), 1.01f * sineStep);
    // ... and it settles on the new time: output = input 24000 samples earlier.
    const auto input = test::sine (96000, 200.0, 48000.0, 0.5f);
    for (size_t i = 90000; i < 96000; i += 997)
        EXPECT_NEAR (left[i], input[i - 24000], 1.0e-3f) << i;
}

TEST_F (DelayChain, FullFeedbackOnLoudInputStaysBounded)
{
    rig.set (delaySlot, "time", 0.0f);
    rig.set (delaySlot, "feedback", 95.0f);
    rig.set (delaySlot, "pingpong", 70.0f);
    left = test::noise (48000 * 4, 11u);
    right = test::noise (48000 * 4, 12u);
    run();
    ASSERT_TRUE (test::allFinite (left) && test::allFinite (right));
    // What is fed back is limited below 1.0 on top of a full-scale input; cubic reads overshoot a little.
    EXPECT_LT (test::peak (left), 2.6f);
    EXPECT_LT (test::peak (right), 2.6f);

    // Silence afterwards: the echo dies away instead of growing.
    left.assign (48000 * 6, 0.0f);
    right = left;
    run();
    EXPECT_LT (test::peak (left, left.size() - 48000), test::peak (left, 0, 48000));
}

TEST_F (DelayChain, EchoesDoNotResumeAfterBypass)
{
    rig.set (delaySlot, "time", 8.0f); // 1/4: 24000 samples
    rig.set (delaySlot, "feedback", 90.0f);
    impulse (96000, 1.0f, 1.0f);
    rig.run (left, right, delaySlot, delaySlot, [this] (int offset) {
        if (offset == 3200)
            rig.set (delaySlot, "on", 0.0f); // off long before the first echo
        if (offset == 9600)
        {
            EXPECT_TRUE (rig.processor->effectSlots[delaySlot].bypassed);
            rig.set (delaySlot, "on", 1.0f);
        }
    });
    EXPECT_EQ (test::peak (left, 9600), 0.0f);
    EXPECT_EQ (test::peak (right, 9600), 0.0f);
}
