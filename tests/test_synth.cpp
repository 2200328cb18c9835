/*
 * Plays MIDI events into a synthesiser at exact sample positions and checks its internal state and
 * the sound it produces. Each scenario builds its own Engine, sets parameters by name, queues
 * events with renderer.at and then renders. Positions count from the engine's first sample, so a
 * second render continues the same timeline and can look at a later moment. The pairing switch is
 * the one setting here that outlives an engine, so the test that changes it also turns it back on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "EngineHelpers.h"

using test::Engine;
namespace midi = test::midi;

// Plays one key more than the voice limit, so the last key has to take over a sounding voice. With
// a limit of 4 the keys are 48 to 52, and 52 must be heard. No note-off is sent, so the held-key
// count is 5 while 4 voices sound.
TEST (Synth, PolyStealsOnlyAmongTheAllowedVoices)
{
    for (int allowed : { 1, 4, 16 })
    {
        Engine e;
        e.set ("master_voices", (float) allowed);
        int highestActive = -1;
        // Looks at the voices before each block of the run, because a voice outside the limit
        // could start and stop again before the final count. The highest index seen must stay
        // below the limit, so 3 at most for 4.
        e.renderer.beforeBlock = [&] (std::int64_t) {
            for (int v = 0; v < 16; ++v)
                if (e.voice (v).isVoiceActive())
                    highestActive = std::max (highestActive, v);
        };
        for (int k = 0; k <= allowed; ++k)
            e.renderer.at (k * 2400, midi::noteOn (1, 48 + k, 100));
        e.renderer.render ((allowed + 1) * 2400 + 512);

        EXPECT_EQ (test::activeVoiceCount (e.processor), allowed) << allowed;
        EXPECT_LT (highestActive, allowed) << allowed;
        EXPECT_NE (test::findVoice (e.processor, 48 + allowed), nullptr) << "the newest note sounds, " << allowed;
        EXPECT_EQ (e.processor.synth.expression.heldKeyCount.load(), allowed + 1);
    }
}

TEST (Synth, MonoAndLegatoReturnToTheHeldKeyWithItsOwnVelocity)
{
    // C held, E played over it with a soft velocity and released (note-off velocity 0).
    struct Case { float mode; float expectedLevelOverE; };
    // Full velocity peaks near 0.5 here, so the 50 % sustain gives 0.25. In mono that is scaled by
    // E's velocity, 0.25 * 40 / 127 = 0.079, well outside the 0.01 tolerance of the legato level.
    const Case cases[] = {
        { 1.0f, 0.25f * 40.0f / 127.0f }, // mono: E restarts the envelopes with its velocity
        { 2.0f, 0.25f },                   // legato: the envelopes and C's velocity carry on
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.set ("master_mode", c.mode);
        e.set ("amp_velocity", 100.0f);
        e.set ("amp_attack", 20.0f);
        e.set ("amp_decay", 20.0f);
        e.set ("amp_sustain", 50.0f);
        e.renderer.at (0, midi::noteOn (1, 60, 127));
        e.renderer.at (e.samples (0.3), midi::noteOn (1, 64, 40));
        e.renderer.at (e.samples (0.6), midi::noteOff (1, 64, 0));
        e.renderer.renderSeconds (0.55);

        auto& v = e.voice (0);
        EXPECT_EQ (v.getSoundingNote(), 64) << c.mode;
        EXPECT_EQ (test::activeVoiceCount (e.processor), 1) << c.mode;
        EXPECT_NEAR (test::peak (e.left(), e.samples (0.45), e.samples (0.55)), c.expectedLevelOverE, 0.01f) << c.mode;

        e.renderer.renderSeconds (1.0);
        EXPECT_EQ (v.getSoundingNote(), 60) << c.mode;
        // C has to come back with the velocity it was struck with, 127 / 127 = 1. E's 40 or the
        // note-off's 0 would show up here.
        EXPECT_FLOAT_EQ (v.getVelocity(), 1.0f) << c.mode;
        EXPECT_NEAR (test::peak (e.left(), e.samples (0.8), e.samples (1.5)), 0.25f, 0.01f) << c.mode;
        EXPECT_NEAR (test::dominantFrequency (e.left(), e.samples (0.8), 48000.0, 14), test::midiFrequency (60), 0.5) << c.mode;
    }
}

TEST (Synth, LegatoRestartsTheEnvelopesOnlyFromARelease)
{
    struct Case { const char* what; bool releaseFirst; bool expectRestart; };
    const Case cases[] = { { "second key while the first is held", false, false },
                           { "key pressed while the voice is releasing", true, true } };
    for (const auto& c : cases)
    {
        Engine e;
        e.set ("master_mode", 2.0f);
        e.set ("amp_attack", 20.0f);
        e.set ("amp_decay", 20.0f);
        e.set ("amp_sustain", 50.0f);
        e.set ("amp_release", 300.0f);
        e.renderer.at (0, midi::noteOn (1, 60, 127));
        if (c.releaseFirst)
            e.renderer.at (e.samples (0.3), midi::noteOff (1, 60));
        e.renderer.at (e.samples (0.35), midi::noteOn (1, 67, 127));
        e.renderer.renderSeconds (0.6);

        EXPECT_EQ (e.voice (0).getSoundingNote(), 67) << c.what;
        EXPECT_FALSE (e.voice (0).isReleased()) << c.what;
        // The window opens 10 ms after the second key, early enough to catch the peak of a
        // restarted attack near 0.5. A continuing envelope shows only its sustain level.
        const float after = test::peak (e.left(), e.samples (0.36), e.samples (0.4));
        if (c.expectRestart)
            EXPECT_GT (after, 0.45f) << c.what; // attack back up to full level
        else
            EXPECT_NEAR (after, 0.25f, 0.01f) << c.what; // stays at the sustain level
    }
}

// The key goes up at 0.2 s with the pedal down, and the pedal rises at 0.6 s. The first render
// stops at 0.5 s to see the postponed release, the second at 0.8 s to see its outcome.
TEST (Synth, MonoSustainHoldsTheLastKeyUntilThePedalRises)
{
    struct Case { const char* what; bool keyBeforePedalUp; };
    for (const auto& c : { Case { "pedal up releases", false }, Case { "a new key cancels the pending release", true } })
    {
        Engine e;
        e.set ("master_mode", 1.0f);
        auto& synth = e.processor.synth;
        e.renderer.at (0, midi::noteOn (1, 60, 127));
        e.renderer.at (e.samples (0.1), midi::controller (1, 64, 127));
        e.renderer.at (e.samples (0.2), midi::noteOff (1, 60));
        if (c.keyBeforePedalUp)
            e.renderer.at (e.samples (0.4), midi::noteOn (1, 62, 127));
        e.renderer.at (e.samples (0.6), midi::controller (1, 64, 0));
        e.renderer.renderSeconds (0.5);

        EXPECT_TRUE (e.voice (0).isVoiceActive()) << c.what;
        EXPECT_GT (test::peak (e.left(), e.samples (0.3), e.samples (0.4)), 0.45f) << c.what;
        // The flag means that only the pedal still holds the voice. The key struck at 0.4 s has to
        // clear it, or the pedal rising at 0.6 s would release a note whose key is down.
        EXPECT_EQ (synth.monoReleasePending, ! c.keyBeforePedalUp) << c.what;

        e.renderer.renderSeconds (0.3);
        if (c.keyBeforePedalUp)
        {
            EXPECT_EQ (e.voice (0).getSoundingNote(), 62) << c.what;
            EXPECT_GT (test::peak (e.left(), e.samples (0.7)), 0.45f) << c.what;
        }
        else
        {
            EXPECT_FALSE (e.voice (0).isVoiceActive()) << c.what;
            EXPECT_EQ (test::peak (e.left(), e.samples (0.66)), 0.0f) << c.what;
        }
        EXPECT_FALSE (synth.monoReleasePending) << c.what;
    }
}

// A 14-bit wheel rests at 8192, so 12288 is (12288 - 8192) / 8192 = +0.5 of the range and 4096 is
// -0.5. With MPE on, the bend of channel 1 and that of the note's own channel are added: 0.5 * 2 -
// 0.5 * 48 = -23 semitones.
TEST (Synth, BendRangesFollowTheSettingsAndRegisteredParameterZero)
{
    struct Wheel { int channel; int value; };
    struct Case
    {
        const char* what;
        bool mpe;
        float masterRange, mpeRange;
        // The LSB counts hundredths of a semitone, so { 12, 50 } is a range of 12.5 and half a
        // wheel gives 6.25. The range sent on channel 2 is expected to apply to a note on channel
        // 3 too.
        std::optional<std::pair<int, int>> rpnChannel1, rpnChannel2; // MSB, LSB
        int noteChannel;
        std::vector<Wheel> wheels;
        float expectedSemitones;
    };
    const Case cases[] = {
        { "global bend over master range", false, 2, 48, {}, {}, 1, { { 1, 12288 } }, 1.0f },
        { "without MPE any channel bends globally", false, 12, 48, {}, {}, 3, { { 3, 12288 } }, 6.0f },
        { "without MPE the channel-1 RPN is not used", false, 2, 48, std::pair { 7, 0 }, {}, 1, { { 1, 12288 } }, 1.0f },
        { "MPE: channel-1 RPN sets the global range", true, 2, 48, std::pair { 7, 0 }, {}, 2, { { 1, 12288 } }, 3.5f },
        { "MPE: 14-bit RPN 12.5", true, 2, 48, std::pair { 12, 50 }, {}, 2, { { 1, 12288 } }, 6.25f },
        { "MPE: member bend over mpe range", true, 2, 48, {}, {}, 3, { { 3, 12288 } }, 24.0f },
        { "MPE: member RPN sets the per-note range", true, 2, 48, {}, std::pair { 12, 0 }, 3, { { 3, 12288 } }, 6.0f },
        { "MPE: global and per-note bends add", true, 2, 48, {}, {}, 3, { { 1, 12288 }, { 3, 4096 } }, 1.0f - 24.0f },
        { "MPE: another channel's bend leaves the note", true, 2, 48, {}, {}, 4, { { 3, 12288 } }, 0.0f },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.set ("mpe_on", c.mpe ? 1.0f : 0.0f);
        e.set ("master_bend_range", c.masterRange);
        e.set ("mpe_bend_range", c.mpeRange);
        if (c.rpnChannel1)
            e.renderer.at (0, midi::bendRange (1, c.rpnChannel1->first, c.rpnChannel1->second));
        if (c.rpnChannel2)
            e.renderer.at (0, midi::bendRange (2, c.rpnChannel2->first, c.rpnChannel2->second));
        // The ranges arrive at sample 0, ahead of the note and the wheel, so the wheel is scaled
        // by the new range. Rendering on to 0.1 s lets the smoothed bend settle.
        e.renderer.at (10, midi::noteOn (c.noteChannel, 69, 127));
        for (const auto& w : c.wheels)
            e.renderer.at (100, midi::pitchBend (w.channel, w.value));
        e.renderer.renderSeconds (0.1);

        EXPECT_NEAR (e.voice (0).getSmoothedBend(), c.expectedSemitones, 1e-3f) << c.what;
    }

    // And the pitch itself: two semitones up.
    Engine e;
    e.renderer.at (0, midi::pitchBend (1, 16383));
    e.renderer.at (0, midi::noteOn (1, 69, 127));
    e.renderer.renderSeconds (1.0);
    EXPECT_NEAR (test::dominantFrequency (e.left(), e.samples (0.1), 48000.0), 440.0 * std::pow (2.0, 2.0 * 8191.0 / 8192.0 / 12.0), 0.3);
}

// Channel 3 gets bend and slide, channel 4 gets pressure, and each value must be zero on the other
// voice, so a leak in either direction shows. The top wheel value 16383 falls one step short of
// the full range: 48 * 8191 / 8192 = 47.994.
TEST (Synth, MpeMemberBendAndExpressionStayOnTheirChannel)
{
    Engine e;
    e.set ("mpe_on", 1.0f);
    e.renderer.at (0, midi::noteOn (3, 60, 100));
    e.renderer.at (0, midi::noteOn (4, 64, 100));
    e.renderer.at (100, midi::pitchBend (3, 16383));
    e.renderer.at (100, midi::controller (3, 74, 127));
    e.renderer.at (100, midi::channelPressure (4, 127));
    e.renderer.renderSeconds (0.1);

    auto& onThree = *test::findVoice (e.processor, 60);
    auto& onFour = *test::findVoice (e.processor, 64);
    EXPECT_NEAR (onThree.getSmoothedBend(), 48.0f * 8191.0f / 8192.0f, 1e-3f);
    EXPECT_EQ (onFour.getSmoothedBend(), 0.0f);
    EXPECT_EQ (onThree.getSlide(), 1.0f);
    EXPECT_EQ (onFour.getSlide(), 0.0f);
    EXPECT_EQ (onFour.getPressure(), 1.0f);
    EXPECT_EQ (onThree.getPressure(), 0.0f);
    const auto& x = e.processor.synth.expression;
    EXPECT_EQ (x.channelSlide[3].load(), 1.0f);
    EXPECT_EQ (x.channelPressure[4].load(), 1.0f);
    EXPECT_EQ (x.pitchBend.load(), 0.0f);

    // Channel 1 bends every voice.
    e.renderer.at (e.renderer.samplePosition, midi::pitchBend (1, 12288));
    e.renderer.renderSeconds (0.1);
    EXPECT_NEAR (onFour.getSmoothedBend(), 1.0f, 1e-3f);
    EXPECT_NEAR (onThree.getSmoothedBend(), 1.0f + 48.0f * 8191.0f / 8192.0f, 1e-3f);
}

TEST (Synth, SlideOnChannelFiveReachesItsVoices)
{
    Engine e;
    e.renderer.at (0, midi::noteOn (5, 60, 100));
    e.renderer.at (0, midi::noteOn (6, 62, 100));
    e.renderer.at (64, midi::controller (5, 74, 127));
    e.renderer.render (512);
    EXPECT_EQ (e.processor.synth.expression.channelSlide[5].load(), 1.0f);
    EXPECT_EQ (test::findVoice (e.processor, 60)->getSlide(), 1.0f);
    EXPECT_EQ (test::findVoice (e.processor, 62)->getSlide(), 0.0f);
}

// A note-off for a key that is not down must not be subtracted. The last row shows the effect: a
// count of -1 after the stray note-off would end at 0 with a key held, not at 1.
TEST (Synth, HeldKeyCountNeverGoesNegative)
{
    struct Case { std::vector<juce::MidiMessage> events; int expected; };
    const Case cases[] = {
        { { midi::noteOff (1, 60), midi::noteOff (1, 61), midi::noteOff (1, 62) }, 0 },
        { { midi::noteOn (1, 60, 100), midi::noteOff (1, 60), midi::noteOff (1, 60) }, 0 },
        { { midi::noteOn (1, 60, 100), midi::noteOn (1, 64, 100), midi::noteOff (1, 60) }, 1 },
        { { midi::noteOff (1, 60), midi::noteOn (1, 60, 100) }, 1 },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        Engine e;
        e.renderer.at (0, cases[i].events);
        e.renderer.render (512);
        EXPECT_EQ (e.processor.synth.expression.heldKeyCount.load(), cases[i].expected) << i;
    }
}

TEST (Synth, VoiceModeChangeReleasesEveryNoteAtTheNextBlock)
{
    Engine e;
    e.set ("master_mode", 1.0f);
    e.set ("amp_release", 300.0f);
    // A note that sounds before the very first block survives the first block's mode adoption.
    e.processor.synth.noteOn (1, 60, 1.0f);
    e.renderer.render (512);
    EXPECT_FALSE (e.voice (0).isReleased());

    e.set ("master_mode", 0.0f);
    e.renderer.render (512);
    EXPECT_TRUE (e.voice (0).isReleased());
    EXPECT_TRUE (e.voice (0).isVoiceActive()); // with its release
    EXPECT_EQ (e.processor.synth.expression.heldKeyCount.load(), 0);
    EXPECT_TRUE (e.processor.synth.heldNotes.empty());

    // Poly chord, then mono: all released together.
    e.renderer.renderSeconds (0.5);
    // The half second rendered before this lets the first note's release run out, so the three
    // active voices counted below are the chord alone.
    for (int n : { 60, 64, 67 })
        e.renderer.at (e.renderer.samplePosition, midi::noteOn (1, n, 100));
    e.renderer.render (512);
    EXPECT_EQ (test::activeVoiceCount (e.processor), 3);
    e.set ("master_mode", 1.0f);
    e.renderer.render (512);
    for (int v = 0; v < 3; ++v)
        EXPECT_TRUE (e.voice (v).isReleased()) << v;
    EXPECT_EQ (e.processor.lastVoiceMode, 1);
}

// Voices that sound render two at a time, their filters side by side: the output is the same,
// sample for sample, as voice after voice. Five notes (two pairs and one voice on its own), one
// released early so that a pair ends mid-way, the filter with FAT and DRIVE, block sizes that
// split chunks.
TEST (Synth, VoicePairsSoundAsVoicesOneByOne)
{
    // Renders the same notes with pairing on or off and returns both channels. The switch belongs
    // to the class, not to one engine, so it is set before the engine is built and turned on again
    // for whatever runs next.
    auto render = [] (bool pairs, int block)
    {
        kv::Synth::allowVoicePairs (pairs);
        Engine e (48000.0, block);
        e.set ("filter_on", 1.0f);
        e.set ("filter_type", 3.0f);
        e.set ("filter_fat", 1.0f);
        e.set ("filter_drive_on", 1.0f);
        e.set ("filter_cutoff", 900.0f);
        e.set ("filter_res", 40.0f);
        e.set ("amp_release", 30.0f);
        for (int v = 0; v < e.processor.synth.getNumVoices(); ++v)
            e.sines[v].toFilterBus = true;
        for (int k = 0; k < 5; ++k)
            e.renderer.at (100 + 37 * k, midi::noteOn (1, 48 + 5 * k, 90 + 5 * k));
        e.renderer.at (3000, midi::noteOff (1, 53));
        e.renderer.renderSeconds (0.25);
        kv::Synth::allowVoicePairs (true);
        return std::vector<std::vector<float>> { e.renderer.channel (0), e.renderer.channel (1) };
    };
    for (int block : { 512, 45 })
    {
        const auto paired = render (true, block);
        const auto single = render (false, block);
        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (paired[c].size(), single[c].size());
            size_t differing = 0;
            // memcmp compares bits, so unlike == it tells 0 from -0 and accepts identical NaNs.
            // Counting the differences lets one failure show how far the two renders diverge.
            for (size_t i = 0; i < paired[c].size(); ++i)
                differing += std::memcmp (&paired[c][i], &single[c][i], sizeof (float)) != 0;
            EXPECT_EQ (differing, 0u) << "block " << block << " channel " << c;
            // Two silent renders would match as well, so the paired one must be audible.
            EXPECT_GT (test::peak (paired[c]), 0.05f);
        }
    }
}
