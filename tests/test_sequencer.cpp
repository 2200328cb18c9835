#include "NoteGeneratorFixture.h"

// At 120 beats per minute and 48 kHz a quarter note is 24000 samples and a 1/16 step 6000.
namespace
{
using test::off;
using test::on;
using Events = std::vector<test::NoteEvent>;

constexpr int seqChannel = 16;
constexpr int step = 6000;
constexpr int gate80 = 4800;

struct SequencerTest : test::NoteGeneratorFixture
{
    void SetUp() override
    {
        NoteGeneratorFixture::SetUp();
        set ("seq_on", 1.0f);
    }

    void allStepsOn()
    {
        for (int s = 0; s < kv::numSteps; ++s)
            setSeqStep (s, "on", 1.0f);
    }

    // Chromatic scale with degree = step index: the note played names the step (root + index).
    void stepsNameThemselves()
    {
        allStepsOn();
        set ("seq_scale", 0.0f);
        for (int s = 0; s < kv::numSteps; ++s)
            setSeqStep (s, "note", (float) s);
    }
};
} // namespace

TEST_F (SequencerTest, StoppedClockStartsAtTheKeyAndEndsWhenTheKeysAreReleased)
{
    allStepsOn();

    runTo (2048);
    EXPECT_TRUE (events.empty());
    EXPECT_EQ (processor.currentSeqStep.load(), -1);

    // The key arrives mid-block; the own clock starts the pattern at that block's first sample.
    keyDown (2048 + 100, 48);
    runTo (14848);
    EXPECT_EQ (processor.currentSeqStep.load(), 2);
    keyUp (15000, 48);
    runTo (19968);

    const Events expected {
        on (2048, seqChannel, 48, 100),        off (2048 + gate80, seqChannel, 48),
        on (2048 + step, seqChannel, 48, 100), off (2048 + step + gate80, seqChannel, 48),
        on (2048 + 2 * step, seqChannel, 48, 100),
        off (14848, seqChannel, 48), // released: the notes end at the block start
        off (15000, 1, 48),          // the key's own note-off passes; its note-on never did
    };
    EXPECT_EQ (events, expected);
    EXPECT_EQ (processor.currentSeqStep.load(), -1);
    EXPECT_EQ (processor.seqOwnPpq, 0.0);

    // The next key starts again from the first step at once.
    keyDown (20000, 50);
    runTo (20480);
    EXPECT_EQ (eventsFrom (19968), (Events { on (19968, seqChannel, 50, 100) }));
    EXPECT_EQ (processor.currentSeqStep.load(), 0);
}

TEST_F (SequencerTest, DefaultPatternRootsOnTheLowestHeldKey)
{
    keyDown (0, 55);
    keyDown (0, 48);
    keyDown (0, 52);
    runTo (2 * 24000);
    // Default steps: every fourth step on, degree 0, velocity 100, gate 80.
    const Events expected {
        on (0, seqChannel, 48, 100),     off (gate80, seqChannel, 48),
        on (24000, seqChannel, 48, 100), off (24000 + gate80, seqChannel, 48),
    };
    EXPECT_EQ (events, expected);
}

TEST_F (SequencerTest, PlayingHostPlacesStepsOnItsGridWithRoot60)
{
    stepsNameThemselves();
    playing = true;
    hostPpq = 0.24; // the first block starts just before step 1
    blockSize = 1000;
    runTo (30000);

    Events expected;
    for (int v = 1; v <= 5; ++v)
    {
        const int start = v * step - 5760; // (v x 0.25 - 0.24) quarter notes
        expected.push_back (on (start, seqChannel, 60 + v, 100));
        expected.push_back (off (start + gate80, seqChannel, 60 + v));
    }
    EXPECT_EQ (events, expected);
    EXPECT_EQ (processor.currentSeqStep.load(), 5);
}

TEST_F (SequencerTest, TransportJumpsRestartOrContinueTheSteps)
{
    stepsNameThemselves();
    for (int s = 0; s < kv::numSteps; ++s)
        setSeqStep (s, "gate", 100.0f); // held to the next step start, so a restart shows as an early note-off
    playing = true;
    blockSize = 500;

    runTo (24500); // step 4 (note 64) started at 24000
    EXPECT_EQ (processor.currentSeqStep.load(), 4);

    // Loop back to 0: the sounding note ends at the block start and the pattern restarts there.
    hostPpq = 0.0;
    runTo (25000);
    EXPECT_EQ (eventsFrom (24500), (Events { off (24500, seqChannel, 64), on (24500, seqChannel, 60, 100) }));

    // A jump two steps forward continues: the held note lasts to the next grid step.
    runTo (26000); // host at 1500 samples = 0.0625 quarter notes
    hostPpq += 0.5;
    runTo (30000);
    // Next step after 0.5625 quarter notes is step 3 at 0.75: 4500 samples after the jump.
    runTo (31000);
    EXPECT_EQ (eventsFrom (26000), (Events { off (30500, seqChannel, 60), on (30500, seqChannel, 63, 100) }));

    // A jump of two bars restarts: the note ends at the jump block's start.
    hostPpq += 8.0;
    const auto jumpAt = position;
    runTo (jumpAt + 500);
    const Events jumped = eventsFrom (jumpAt);
    ASSERT_FALSE (jumped.empty());
    EXPECT_EQ (jumped.front(), off (jumpAt, seqChannel, 63));
}

TEST_F (SequencerTest, StoppingTheTransportHandsOverToTheOwnClock)
{
    stepsNameThemselves();
    playing = true;
    hostPpq = 10.0;
    keyDown (0, 48);
    runTo (10240);
    // Host steps 40, 41 at 0 and 6000: steps 8 and 9 of the pattern on root 48.
    EXPECT_EQ (notesOn(), (std::vector<int> { 56, 57 }));

    playing = false;
    runTo (10240 + 2 * step + 1);
    // The own clock takes over from its own position (0): step 1 at the stop block's start.
    const Events expected {
        off (10240, seqChannel, 57),
        on (10240, seqChannel, 48, 100),        off (10240 + gate80, seqChannel, 48),
        on (10240 + step, seqChannel, 49, 100), off (10240 + step + gate80, seqChannel, 49),
        on (10240 + 2 * step, seqChannel, 50, 100),
    };
    EXPECT_EQ (eventsFrom (10240), expected);
}

TEST_F (SequencerTest, PitchFollowsScaleDegreeKeyOctaveAndChord)
{
    struct Case
    {
        const char* what;
        int scale, degree, key, octave, chord, root;
        std::vector<int> notes;
    };
    const Case cases[] = {
        { "major root", 1, 0, 0, 0, 0, 48, { 48 } },
        { "major degree -1 is a semitone below", 1, -1, 0, 0, 0, 48, { 47 } },
        { "major degree 7 is the octave", 1, 7, 0, 0, 0, 48, { 60 } },
        { "major third in D, octave up", 1, 2, 2, 1, 0, 48, { 66 } },
        { "minor pentatonic degree 5", 6, 5, 0, 0, 0, 48, { 60 } },
        { "minor pentatonic degree -7", 6, -7, 0, 0, 0, 48, { 31 } },
        { "chromatic degree 14", 0, 14, 0, 0, 0, 48, { 62 } },
        { "blues degree 3", 7, 3, 0, 0, 0, 48, { 54 } },
        { "octave -2 and key B", 1, 0, 11, -2, 0, 60, { 47 } },
        { "major chord", 1, 0, 0, 0, 4, 60, { 60, 64, 67 } },
        { "major first inversion", 1, 0, 0, 0, 27, 60, { 64, 67, 72 } },
        { "minor second inversion", 1, 0, 0, 0, 30, 60, { 67, 72, 75 } },
        { "Dom 13 on 120 keeps the notes up to 127", 1, 0, 0, 0, 26, 120, { 120, 124, 127 } },
        { "notes below 0 are dropped", 1, -1, 0, -2, 0, 10, {} },
    };

    set ("seq_length", 1.0f);
    for (const auto& c : cases)
    {
        set ("seq_scale", (float) c.scale);
        setSeqStep (0, "note", (float) c.degree);
        set ("seq_key", (float) c.key);
        set ("seq_octave", (float) c.octave);
        setSeqStep (0, "chord", (float) c.chord);

        const auto start = position;
        keyDown (start, c.root);
        runTo (start + 512);
        EXPECT_EQ (notesOn (start), c.notes) << c.what;
        for (const auto& e : eventsFrom (start))
            EXPECT_EQ (e.position, start) << c.what;
        keyUp (position, c.root);
        runTo (position + 512);
    }
}

TEST_F (SequencerTest, DirectionsStayInsideTheStepsAtNegativeHostPositions)
{
    // A host in pre-roll plays steps -8 .. -1 before step 0; every index must stay within the length.
    struct Case
    {
        const char* what;
        int direction, length;
        std::vector<int> steps; // for step numbers -8 .. 7
    };
    const Case cases[] = {
        { "forward", 0, 5, { 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2 } },
        { "backward", 1, 5, { 2, 1, 0, 4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4, 3, 2 } },
        { "ping pong", 2, 5, { 0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1 } },
        { "ping pong of one step", 2, 1, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };

    stepsNameThemselves();
    playing = true;
    for (const auto& c : cases)
    {
        set ("seq_direction", (float) c.direction);
        set ("seq_length", (float) c.length);
        hostPpq = -2.0; // the jump back from the last case restarts the count
        const auto start = position;
        runTo (start + 16 * step);

        std::vector<int> steps;
        for (int n : notesOn (start))
            steps.push_back (n - 60);
        EXPECT_EQ (steps, c.steps) << c.what;
    }

    set ("seq_direction", 3.0f);
    set ("seq_length", 7.0f);
    hostPpq = -3.0;
    const auto start = position;
    for (int b = 0; b < 24; ++b)
    {
        runTo (position + step);
        EXPECT_GE (processor.currentSeqStep.load(), 0);
        EXPECT_LT (processor.currentSeqStep.load(), 7);
    }
    for (int n : notesOn (start))
        EXPECT_TRUE (n >= 60 && n < 67) << n;
}

TEST_F (SequencerTest, PreRollNotesEndAtTheirGate)
{
    // Gate ends before the bar are real positions, not the "held to the next step" mark.
    stepsNameThemselves();
    playing = true;
    hostPpq = -1.0; // steps -4 .. -1 are steps 12 .. 15 of the pattern
    runTo (2 * step + 1);
    const Events expected {
        on (0, seqChannel, 72, 100),    off (gate80, seqChannel, 72),
        on (step, seqChannel, 73, 100), off (step + gate80, seqChannel, 73),
        on (2 * step, seqChannel, 74, 100),
    };
    EXPECT_EQ (events, expected);
}

TEST_F (SequencerTest, SwingDelaysOddStepsAndCarriesThemIntoTheNextBlock)
{
    allStepsOn();
    set ("seq_swing", 100.0f); // odd steps a third of a step (2000 samples) late
    blockSize = 7000;          // step 1 at 8000 falls after the first block
    keyDown (0, 60);
    runTo (28000 + 7000);

    const Events expected {
        on (0, seqChannel, 60, 100),     off (4800, seqChannel, 60),
        on (8000, seqChannel, 60, 100),  off (12000, seqChannel, 60), // the swung gate ends at the next start
        on (12000, seqChannel, 60, 100), off (16800, seqChannel, 60),
        on (20000, seqChannel, 60, 100), off (24000, seqChannel, 60),
        on (24000, seqChannel, 60, 100), off (28800, seqChannel, 60),
        on (32000, seqChannel, 60, 100),
    };
    EXPECT_EQ (events, expected);
}

TEST_F (SequencerTest, FullGateHoldsEachNoteToTheNextStepAndARestEndsIt)
{
    stepsNameThemselves();
    for (int s = 0; s < kv::numSteps; ++s)
        setSeqStep (s, "gate", 100.0f);
    setSeqStep (3, "on", 0.0f);
    keyDown (0, 60);
    runTo (4 * step + 1);

    const Events expected {
        on (0, seqChannel, 60, 100),
        off (step, seqChannel, 60),     on (step, seqChannel, 61, 100), // off first, at the same sample
        off (2 * step, seqChannel, 61), on (2 * step, seqChannel, 62, 100),
        off (3 * step, seqChannel, 62), // the rest ends it
        on (4 * step, seqChannel, 64, 100),
    };
    EXPECT_EQ (events, expected);
}

TEST_F (SequencerTest, ChannelVelocityAndSwitchingOff)
{
    setSeqStep (0, "velocity", 127.0f);
    set ("mpe_on", 1.0f);
    keyDown (0, 60);
    runTo (512);
    EXPECT_EQ (events, (Events { on (0, 1, 60, 127) }));

    // Off: the notes end at the block start, the keys are forgotten, MIDI passes unchanged.
    set ("seq_on", 0.0f);
    keyDown (1000, 62);
    runTo (1024);
    EXPECT_EQ (eventsFrom (512), (Events { off (512, 1, 60), on (1000, 1, 62, 100) }));
    EXPECT_TRUE (processor.seqHeldKeys.empty());
    EXPECT_EQ (processor.currentSeqStep.load(), -1);

    // Other events pass through the intake at their positions.
    set ("seq_on", 1.0f);
    at (1100, test::midi::controller (1, 1, 64));
    runTo (1536);
    ASSERT_EQ (otherOut.size(), 1u);
    EXPECT_EQ (otherOut[0].first, 1100);
    EXPECT_TRUE (otherOut[0].second.isControllerOfType (1));
}

TEST_F (SequencerTest, RandomiserKeepsValuesInRangeAndTouchesOnlyItsLanes)
{
    const auto value = [this] (int s, const char* lane)
    { return processor.getHostValuePointer (kv::seqStepParamId (s, lane))->load(); };
    const auto fill = [this]
    {
        for (int s = 0; s < kv::numSteps; ++s)
        {
            setSeqStep (s, "on", 0.0f);
            setSeqStep (s, "note", 3.0f);
            setSeqStep (s, "velocity", 5.0f);
            setSeqStep (s, "gate", 50.0f);
            setSeqStep (s, "chord", 9.0f);
        }
    };

    for (int lanes : { 1, 2, 4, 8, 15, 15, 15, 15, 15, 15, 15, 15 })
    {
        fill();
        processor.randomiseSeqSteps (lanes);
        for (int s = 0; s < kv::numSteps; ++s)
        {
            const bool accent = s % 4 == 0;
            const float o = value (s, "on"), n = value (s, "note"), v = value (s, "velocity"), g = value (s, "gate");
            if ((lanes & 1) != 0)
            {
                EXPECT_TRUE (o == 0.0f || o == 1.0f) << o;
                EXPECT_TRUE (s != 0 || o == 1.0f);
            }
            else
                EXPECT_EQ (o, 0.0f);
            if ((lanes & 2) != 0)
                EXPECT_TRUE (n >= -7.0f && n <= 14.0f && n == std::round (n) && (s != 0 || n == 0.0f)) << n;
            else
                EXPECT_EQ (n, 3.0f);
            if ((lanes & 4) != 0)
                EXPECT_TRUE (accent ? (v >= 96.0f && v <= 127.0f) : (v >= 60.0f && v <= 109.0f)) << v;
            else
                EXPECT_EQ (v, 5.0f);
            if ((lanes & 8) != 0)
                EXPECT_TRUE (g == 100.0f || (g >= 19.999f && g <= 80.001f)) << g;
            else
                EXPECT_EQ (g, 50.0f);
            EXPECT_EQ (value (s, "chord"), 9.0f);
        }
    }
}
