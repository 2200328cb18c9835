#include "NoteGeneratorFixture.h"

// At 120 beats per minute and 48 kHz a quarter note is 24000 samples and a 1/16 step 6000; the
// default gate 80 and step length 100 make each note 4800 samples long.
namespace
{
using test::off;
using test::on;
using Events = std::vector<test::NoteEvent>;
using Notes = std::vector<int>;

constexpr int arpChannel = 15;
constexpr int step = 6000;
constexpr int gate80 = 4800;

struct ArpeggiatorTest : test::NoteGeneratorFixture
{
    void SetUp() override
    {
        NoteGeneratorFixture::SetUp();
        set ("arp_on", 1.0f);
    }

    void chordDown (std::int64_t pos, std::initializer_list<int> notes, int velocity = 100)
    {
        for (int n : notes)
            keyDown (pos, n, velocity);
    }

    void chordUp (std::int64_t pos, std::initializer_list<int> notes)
    {
        for (int n : notes)
            keyUp (pos, n);
    }

    void setTypes (std::initializer_list<int> types)
    {
        int s = 0;
        for (int t : types)
            setArpStep (s++, "type", (float) t);
        set ("arp_length", (float) types.size());
    }

    // Ends whatever plays and lets one block pass, so the next case starts from an idle arpeggiator.
    void releaseAll()
    {
        for (int n = 0; n < 128; ++n)
            keyUp (position, n);
        runTo (position + blockSize);
        ASSERT_EQ (processor.arpNoteCount, 0);
    }
};
} // namespace

TEST_F (ArpeggiatorTest, StoppedClockPlaysTheHeldKeysAtTheRateUntilReleased)
{
    chordDown (0, { 60, 64, 67 });
    runTo (19968);
    chordUp (20000, { 60, 64, 67 });
    runTo (30000);

    const Events expected {
        on (0, arpChannel, 60, 100),        off (gate80, arpChannel, 60),
        on (step, arpChannel, 64, 100),     off (step + gate80, arpChannel, 64),
        on (2 * step, arpChannel, 67, 100), off (2 * step + gate80, arpChannel, 67),
        on (3 * step, arpChannel, 60, 100),
        off (19968, arpChannel, 60), // released: the notes end at the block start
        off (20000, 1, 60), off (20000, 1, 64), off (20000, 1, 67), // the keys' note-offs pass
    };
    EXPECT_EQ (events, expected);
    EXPECT_EQ (processor.currentArpStep.load(), -1);
    EXPECT_EQ (processor.arpStepCounter, 0);
    EXPECT_EQ (processor.arpOwnPpq, 0.0);
}

TEST_F (ArpeggiatorTest, ModesAndOctavesOrderThePattern)
{
    struct Case
    {
        const char* what;
        int mode, octaves;
        Notes notes; // the first twelve steps, keys pressed G4, C4, E4
    };
    const Case cases[] = {
        { "up, 1 octave", 0, 1, { 60, 64, 67, 60, 64, 67, 60, 64, 67, 60, 64, 67 } },
        { "up, 2 octaves", 0, 2, { 60, 64, 67, 72, 76, 79, 60, 64, 67, 72, 76, 79 } },
        { "up, 3 octaves", 0, 3, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 60, 64, 67 } },
        { "down, 2 octaves", 1, 2, { 79, 76, 72, 67, 64, 60, 79, 76, 72, 67, 64, 60 } },
        { "up down, ends once", 2, 2, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        { "up down, 1 octave", 2, 1, { 60, 64, 67, 64, 60, 64, 67, 64, 60, 64, 67, 64 } },
        { "down up", 3, 2, { 79, 76, 72, 67, 64, 60, 64, 67, 72, 76, 79, 76 } },
        { "up & down, ends twice", 4, 2, { 60, 64, 67, 72, 76, 79, 79, 76, 72, 67, 64, 60 } },
        { "as played", 5, 2, { 67, 60, 64, 79, 72, 76, 67, 60, 64, 79, 72, 76 } },
    };

    for (const auto& c : cases)
    {
        set ("arp_mode", (float) c.mode);
        set ("arp_octaves", (float) c.octaves);
        const auto start = position;
        chordDown (start, { 67, 60, 64 });
        runTo (start + 12 * step - 1);
        EXPECT_EQ (notesOn (start), c.notes) << c.what;
        releaseAll();
    }

    // Chord mode sounds every held note on each Note step, not spread over the octaves.
    set ("arp_mode", 7.0f);
    auto start = position;
    chordDown (start, { 67, 60, 64 });
    runTo (start + 2 * step - 1);
    EXPECT_EQ (notesOn (start), (Notes { 60, 64, 67, 60, 64, 67 }));
    for (const auto& e : onsOnly (start))
        EXPECT_TRUE (e.position == start || e.position == start + step);
    releaseAll();

    // Random picks from the expanded pattern.
    set ("arp_mode", 6.0f);
    start = position;
    chordDown (start, { 67, 60, 64 });
    runTo (start + 24 * step - 1);
    const auto played = notesOn (start);
    EXPECT_EQ (played.size(), 24u);
    for (int n : played)
        EXPECT_TRUE (n == 60 || n == 64 || n == 67 || n == 72 || n == 76 || n == 79) << n;
}

TEST_F (ArpeggiatorTest, TiesLengthenNotesAndRestsAndTiesKeepThePatternIndex)
{
    setTypes ({ 0, 2, 1, 0, 2, 2, 0, 1 }); // Note Tie Rest Note Tie Tie Note Rest
    chordDown (0, { 60, 64, 67 });
    runTo (8 * step + 1);
    const Events expected {
        on (0, arpChannel, 60, 100),        off (10800, arpChannel, 60), // (0.8 + 1 tie) steps
        on (3 * step, arpChannel, 64, 100), off (34800, arpChannel, 64), // (0.8 + 2 ties) steps
        on (6 * step, arpChannel, 67, 100), off (6 * step + gate80, arpChannel, 67),
        on (8 * step, arpChannel, 60, 100),
    };
    EXPECT_EQ (events, expected);
    releaseAll();

    // Gate 100: a tied note is held until the next step that is not a tie; at a Note step the
    // old note ends at the same sample before the new one starts.
    events.clear();
    set ("arp_gate", 100.0f);
    const auto s = position;
    chordDown (s, { 60, 64, 67 });
    runTo (s + 8 * step + 1);
    const Events held {
        on (s, arpChannel, 60, 100),
        off (s + 2 * step, arpChannel, 60), // the rest
        on (s + 3 * step, arpChannel, 64, 100),
        off (s + 6 * step, arpChannel, 64), on (s + 6 * step, arpChannel, 67, 100),
        off (s + 7 * step, arpChannel, 67), // the rest
        on (s + 8 * step, arpChannel, 60, 100),
    };
    EXPECT_EQ (eventsFrom (s), held);
}

TEST_F (ArpeggiatorTest, StepVelocityScalesTheKeyVelocity)
{
    struct Case
    {
        int keyVelocity, stepVelocity, expected;
    };
    const Case cases[] = { { 127, 100, 127 }, { 100, 50, 50 }, { 64, 100, 64 }, { 1, 1, 1 } };

    set ("arp_length", 1.0f);
    for (const auto& c : cases)
    {
        setArpStep (0, "velocity", (float) c.stepVelocity);
        const auto start = position;
        keyDown (start, 60, c.keyVelocity);
        runTo (start + blockSize);
        EXPECT_EQ (onsOnly (start), (Events { on (start, arpChannel, 60, c.expected) }))
            << c.keyVelocity << " x " << c.stepVelocity;
        releaseAll();
    }
}

TEST_F (ArpeggiatorTest, ChordStepsShiftByTheStepOctaveAndDoNotAdvanceThePattern)
{
    set ("arp_octaves", 2.0f);
    setTypes ({ 3, 0 }); // Chord, Note
    setArpStep (0, "octave", 1.0f);
    setArpStep (1, "octave", -1.0f);
    chordDown (0, { 65, 60, 64, 62 });
    runTo (2 * step + 1);
    // All four an octave up, then the pattern's first entry an octave down.
    EXPECT_EQ (notesOn (0, step), (Notes { 72, 74, 76, 77 }));
    EXPECT_EQ (notesOn (step), (Notes { 48, 72, 74, 76, 77 }));
}

TEST_F (ArpeggiatorTest, LatchKeepsTheNotesUntilANewSetBegins)
{
    set ("arp_latch", 1.0f);
    chordDown (0, { 60, 64, 67 });
    chordUp (1000, { 60, 64, 67 });
    runTo (29696);
    // Released, the latched notes play on, on the own clock.
    EXPECT_EQ (notesOn(), (Notes { 60, 64, 67, 60, 64 }));

    // The next key pressed while none is down starts a new set: D alone.
    keyDown (30000, 62);
    keyUp (31000, 62);
    runTo (39936);
    EXPECT_EQ (notesOn (29696), (Notes { 62, 62 }));
    EXPECT_EQ (processor.arpNoteCount, 1);

    // C, E, G, released, then C again: the set is C alone.
    chordDown (40000, { 60, 64, 67 });
    chordUp (41000, { 60, 64, 67 });
    keyDown (50000, 60);
    runTo (60001);
    EXPECT_EQ (processor.arpNoteCount, 1);
    EXPECT_EQ (processor.arpNotes[0].note, 60);
    EXPECT_EQ (notesOn (50000), (Notes { 60, 60 }));
    EXPECT_EQ (processor.arpKeysDown, 1);
}

TEST_F (ArpeggiatorTest, LatchedNotesDropWhenTheTransportStopsWithNoKeyDown)
{
    set ("arp_latch", 1.0f);
    playing = true;
    chordDown (0, { 60, 64, 67 });
    chordUp (1000, { 60, 64, 67 });
    runTo (24064);
    EXPECT_EQ (notesOn(), (Notes { 60, 64, 67, 60, 64 }));

    playing = false;
    runTo (48000);
    // The step at 24000 sounded; the stop ends it at the block start and nothing follows.
    EXPECT_EQ (eventsFrom (24064), (Events { off (24064, arpChannel, 64) }));
    EXPECT_EQ (processor.currentArpStep.load(), -1);
}

TEST_F (ArpeggiatorTest, StoppingWithAKeyDownHandsOverToTheOwnClock)
{
    playing = true;
    hostPpq = 10.0;
    chordDown (0, { 60, 64, 67 });
    runTo (10240);
    EXPECT_EQ (notesOn(), (Notes { 60, 64 }));

    playing = false;
    runTo (10240 + step + 1);
    // From the own clock's position (0): the pattern starts again at the stop block's start.
    const Events expected {
        off (10240, arpChannel, 64),
        on (10240, arpChannel, 60, 100), off (10240 + gate80, arpChannel, 60),
        on (10240 + step, arpChannel, 64, 100),
    };
    EXPECT_EQ (eventsFrom (10240), expected);
}

TEST_F (ArpeggiatorTest, HostGridAndTransportJumps)
{
    playing = true;
    hostPpq = 0.24; // the first block starts just before step 1
    blockSize = 500;
    chordDown (0, { 60, 64, 67 });
    runTo (18500);
    const Events grid {
        on (240, arpChannel, 60, 100),   off (240 + gate80, arpChannel, 60),
        on (6240, arpChannel, 64, 100),  off (6240 + gate80, arpChannel, 64),
        on (12240, arpChannel, 67, 100), off (12240 + gate80, arpChannel, 67),
        on (18240, arpChannel, 60, 100),
    };
    EXPECT_EQ (events, grid);
    EXPECT_EQ (processor.arpStepCounter, 4);

    // Two steps forward: the pattern continues (index 4 is E4) on the grid, 1.75 quarter notes.
    hostPpq += 0.5;
    runTo (25000);
    EXPECT_EQ (onsOnly (18500), (Events { on (24240, arpChannel, 64, 100) }));
    EXPECT_EQ (processor.currentArpStep.load(), 7);

    // Two bars forward: the pattern restarts from its first note.
    hostPpq += 8.0;
    auto jumpAt = position;
    runTo (jumpAt + step);
    ASSERT_FALSE (notesOn (jumpAt).empty());
    EXPECT_EQ (notesOn (jumpAt).front(), 60);
    EXPECT_EQ (processor.arpStepCounter, 1);

    // A loop back to 0 restarts it too, at the loop's first sample.
    runTo (position + step);
    hostPpq = 0.0;
    jumpAt = position;
    runTo (jumpAt + 500);
    EXPECT_EQ (onsOnly (jumpAt), (Events { on (jumpAt, arpChannel, 60, 100) }));
    EXPECT_EQ (processor.currentArpStep.load(), 0);
}

TEST_F (ArpeggiatorTest, NegativeHostPositionsReadOnlyTheirOwnSteps)
{
    setTypes ({ 0, 1, 1, 1 }); // one Note step in four
    playing = true;
    hostPpq = -2.0; // a count-in: steps -8 .. -1 before the bar
    chordDown (0, { 60, 64, 67 });
    for (int b = 0; b < 16 * 4; ++b)
    {
        runTo (position + step / 4);
        EXPECT_GE (processor.currentArpStep.load(), 0);
        EXPECT_LT (processor.currentArpStep.load(), 4);
    }
    runTo (16 * step + 1);

    Events expected;
    const int notes[] = { 60, 64, 67, 60, 64 };
    for (int k = 0; k < 5; ++k)
    {
        expected.push_back (on (k * 4 * step, arpChannel, notes[k], 100));
        if (k < 4)
            expected.push_back (off (k * 4 * step + gate80, arpChannel, notes[k]));
    }
    EXPECT_EQ (events, expected);
}

TEST_F (ArpeggiatorTest, HoldsAtMost32Notes)
{
    set ("arp_mode", 7.0f); // Chord: every held note sounds at once
    for (int n = 30; n <= 62; ++n)
        keyDown (0, n);
    runTo (2560);
    EXPECT_EQ (processor.arpNoteCount, 32);
    Notes first32;
    for (int n = 30; n < 62; ++n)
        first32.push_back (n);
    EXPECT_EQ (notesOn(), first32);

    for (int n = 30; n <= 62; ++n)
        keyUp (3000, n);
    runTo (3072);
    int passed = 0, ended = 0;
    for (const auto& e : eventsFrom (2560))
    {
        if (e.channel == 1 && e.position == 3000 && ! e.on)
            ++passed;
        if (e.channel == arpChannel && e.position == 2560 && ! e.on)
            ++ended;
    }
    EXPECT_EQ (passed, 33); // the 33rd key's note-off passes like the others
    EXPECT_EQ (ended, 32);
}

TEST_F (ArpeggiatorTest, KeysDownAreCountedAsASetOfNotes)
{
    // A key held before the arpeggiator was switched on: its release must not end the arpeggio.
    set ("arp_on", 0.0f);
    keyDown (0, 50);
    runTo (1024);
    EXPECT_EQ (events, (Events { on (0, 1, 50, 100) })); // off: it passes unchanged

    set ("arp_on", 1.0f);
    keyDown (1024, 60);
    keyUp (2048, 50);
    runTo (1024 + step + 1);
    EXPECT_EQ (notesOn (1024), (Notes { 60, 60 }));
    EXPECT_EQ (processor.arpKeysDown, 1);

    // A repeated note-on is still one key: one release ends the arpeggio.
    releaseAll();
    events.clear();
    const auto s = position;
    keyDown (s, 64);
    keyDown (s + 100, 64);
    keyUp (s + 1000, 64);
    runTo (s + 3 * step);
    EXPECT_EQ (processor.arpKeysDown, 0);
    EXPECT_EQ (processor.arpNoteCount, 0);
    EXPECT_EQ (onsOnly (s), (Events { on (s, arpChannel, 64, 100) }));
}

TEST_F (ArpeggiatorTest, ClearingTheKeyCountForgetsTheKeys)
{
    // Controllers 120 and 123 and the panic set the count to 0: a new latched set must then begin
    // with the next key, though the earlier key never sent its note-off.
    set ("arp_latch", 1.0f);
    keyDown (0, 60);
    runTo (1024);
    processor.arpKeysDown = 0; // as the audio callback does
    processor.arpNoteCount = 0;
    keyDown (1100, 64);
    keyUp (2000, 64);
    keyDown (3000, 67);
    runTo (3072);
    ASSERT_EQ (processor.arpNoteCount, 1);
    EXPECT_EQ (processor.arpNotes[0].note, 67);
    EXPECT_EQ (processor.arpKeysDown, 1);

    // The method does the same.
    processor.clearArpKeys();
    EXPECT_EQ (processor.arpKeysDown, 0);
    keyUp (3100, 67); // a note-off of a key no longer counted changes nothing
    keyDown (3200, 62);
    runTo (3584);
    ASSERT_EQ (processor.arpNoteCount, 1);
    EXPECT_EQ (processor.arpNotes[0].note, 62);
    EXPECT_EQ (processor.arpKeysDown, 1);
}

TEST_F (ArpeggiatorTest, ChannelAndSwitchingOff)
{
    set ("mpe_on", 1.0f);
    keyDown (0, 60);
    runTo (512);
    EXPECT_EQ (events, (Events { on (0, 1, 60, 100) }));

    // The sequencer switched on takes over: the arpeggiator ends its notes and forgets them.
    set ("seq_on", 1.0f);
    runTo (1024);
    EXPECT_EQ (eventsFrom (512), (Events { off (512, 1, 60) }));
    EXPECT_EQ (processor.arpNoteCount, 0);
    EXPECT_EQ (processor.arpKeysDown, 0);
    EXPECT_EQ (processor.currentArpStep.load(), -1);

    // Off, everything passes unchanged.
    set ("seq_on", 0.0f);
    set ("arp_on", 0.0f);
    keyDown (1100, 62);
    at (1200, test::midi::controller (1, 74, 10));
    runTo (1536);
    EXPECT_EQ (eventsFrom (1024), (Events { on (1100, 1, 62, 100) }));
    ASSERT_EQ (otherOut.size(), 1u);
    EXPECT_EQ (otherOut[0].first, 1200);
}

TEST_F (ArpeggiatorTest, RandomiserKeepsValuesInRangeAndTouchesOnlyItsLanes)
{
    const auto value = [this] (int s, const char* lane)
    { return processor.getHostValuePointer (kv::arpStepParamId (s, lane))->load(); };
    const auto fill = [this]
    {
        for (int s = 0; s < kv::numSteps; ++s)
        {
            setArpStep (s, "type", 2.0f);
            setArpStep (s, "velocity", 10.0f);
            setArpStep (s, "octave", -2.0f);
            setArpStep (s, "length", 5.0f);
        }
    };
    constexpr float eps = 1.0e-3f;

    for (int lanes : { 1, 2, 4, 8, 15, 15, 15, 15, 15, 15, 15, 15 })
    {
        fill();
        processor.randomiseArpSteps (lanes);
        for (int s = 0; s < kv::numSteps; ++s)
        {
            const bool accent = s % 4 == 0;
            const float t = value (s, "type"), v = value (s, "velocity"), o = value (s, "octave"), l = value (s, "length");
            if ((lanes & 1) != 0)
                EXPECT_TRUE ((t == 0.0f || t == 1.0f || t == 2.0f || t == 3.0f) && (s != 0 || t == 0.0f)) << t;
            else
                EXPECT_EQ (t, 2.0f);
            if ((lanes & 2) != 0)
                EXPECT_TRUE (accent ? (v >= 85.0f - eps && v <= 100.0f + eps) : (v >= 45.0f - eps && v <= 90.0f + eps)) << v;
            else
                EXPECT_EQ (v, 10.0f);
            if ((lanes & 4) != 0)
                EXPECT_TRUE (o == -1.0f || o == 0.0f || o == 1.0f || o == 2.0f) << o;
            else
                EXPECT_EQ (o, -2.0f);
            if ((lanes & 8) != 0)
                EXPECT_TRUE (l == 100.0f || (l >= 25.0f - eps && l <= 85.0f + eps)) << l;
            else
                EXPECT_EQ (l, 5.0f);
        }
    }
}
