// The reverb, stutter, reverse and grain in their chain slots: the captures keep recording while
// a slot is bypassed, and switching on (or raising the mix from zero) starts a fresh slice there.
#include "EffectRig.h"
#include "HostHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr int reverbSlot = 4, stutterSlot = 5, reverseSlot = 7, grainSlot = 8;
constexpr double fade = 48000.0 * 0.005;

// The slot's wet level has settled on 1 this long after the switch (10 ms fade, 1.5 ms smoother).
constexpr size_t settled = 1500;
} // namespace

TEST (ReplayEffectsInChain, StutterSwitchedOnLoopsFromThatMomentIntoAudioRecordedWhileBypassed)
{
    test::EffectRig rig;
    rig.set (stutterSlot, "mix", 100.0f);
    rig.set (stutterSlot, "length", 2.0f); // 1/16 note: 6000 samples at 120 bpm
    rig.set (stutterSlot, "hold", 5.0f);   // Free
    const double slice = 6000.0;
    const size_t tOn = 48000, end = tOn + 4 * 6000;
    auto left = test::noise (end, 1), right = test::noise (end, 2);
    const auto input = left;

    rig.run (left, right, stutterSlot, stutterSlot, [&] (int offset) {
        rig.set (stutterSlot, "on", offset >= (int) tOn ? 1.0f : 0.0f);
    });

    EXPECT_EQ (test::maxAbsDifference (left, input, 0, tOn), 0.0f); // bypassed: untouched
    for (size_t t = tOn + (size_t) slice + settled; t < end; ++t)
    {
        const double pos = std::fmod ((double) (t - tOn), slice);
        float expected = input[tOn + (size_t) pos];
        if (pos > slice - fade)
        {
            const float f = (float) ((slice - pos) / fade);
            expected = input[(size_t) ((double) tOn + pos - slice)] * (1.0f - f) + expected * f;
        }
        ASSERT_NEAR (left[t], expected, 1.0e-5f) << "sample " << t - tOn;
    }
}

TEST (ReplayEffectsInChain, ReverseReArmsWhenItsMixRisesFromZero)
{
    test::EffectRig rig;
    rig.set (reverseSlot, "on", 1.0f);
    rig.set (reverseSlot, "length", 4.0f); // 1 bar: the grid never moves here (the rig holds the position)
    const size_t tUp = 32 * 940, end = tUp + 20000; // on a sub-block boundary
    auto left = test::noise (end, 3), right = test::noise (end, 4);
    const auto input = left;

    rig.run (left, right, reverseSlot, reverseSlot, [&] (int offset) {
        rig.set (reverseSlot, "mix", offset >= (int) tUp ? 100.0f : 0.0f);
    });
    // A fresh slice from the moment the mix came up: the audio before it, backwards.
    for (size_t t = tUp + settled; t < end; ++t)
        ASSERT_NEAR (left[t], input[2 * tUp - t], 1.0e-6f) << "sample " << t - tUp;
}

TEST (ReplayEffectsInChain, GrainFreezeSwitchedOnPlaysWhatCameInWhileBypassed)
{
    test::EffectRig rig;
    rig.set (grainSlot, "mode", 3.0f); // Freeze
    rig.set (grainSlot, "mix", 100.0f);
    const size_t tOn = 48000, end = tOn + 48000;
    auto left = test::sine (end, 440.0, 48000.0, 0.5f), right = left;
    std::fill (left.begin() + (long) tOn, left.end(), 0.0f);
    std::fill (right.begin() + (long) tOn, right.end(), 0.0f);

    rig.run (left, right, grainSlot, grainSlot, [&] (int offset) {
        rig.set (grainSlot, "on", offset >= (int) tOn ? 1.0f : 0.0f);
    });
    EXPECT_GT (test::rms (left, tOn + 4800), 0.1f);
    EXPECT_NEAR (test::dominantFrequency (left, tOn + 4800, 48000.0, 15), 440.0, 15.0);
}

TEST (ReplayEffectsInChain, ReverbTailRingsOnWhileTheSlotFadesOutThenPassesTheSignalUntouched)
{
    test::EffectRig rig;
    rig.set (reverbSlot, "on", 1.0f);
    rig.set (reverbSlot, "mix", 100.0f);
    const size_t tOff = 24000, end = 48000;
    std::vector<float> left (end, 0.0f), right (end, 0.0f);
    left[100] = right[100] = 1.0f;
    const auto input = left;
    rig.run (left, right, reverbSlot, reverbSlot, [&] (int offset) {
        rig.set (reverbSlot, "on", offset >= (int) tOff ? 0.0f : 1.0f);
    });
    EXPECT_GT (test::rms (left, 4800, tOff), 1.0e-3f); // the impulse's tail
    // Once faded out the slot is bypassed: the (silent) input passes bit for bit.
    EXPECT_EQ (test::maxAbsDifference (left, input, tOff + 2400, end), 0.0f);
    EXPECT_LT (test::largestStep (left, tOff - 100, tOff + 2400), 0.05f);
}
