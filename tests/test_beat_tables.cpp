// The note-length tables of the tempo-synced effect choices, shared by the effect chain and the
// effect pictures.
#include "engine/effects/BeatTables.h"
#include "parameters/ParamTable.h"

#include <gtest/gtest.h>

#include <limits>

// A beat table is read by the parameter's choice number, so a choice added or moved on one side
// alone would pair a label with the wrong length.
TEST (BeatTables, OneEntryPerChoiceOfTheParameter)
{
    EXPECT_EQ (kv::numDelayTimes, kv::delayTimeChoices.size());
    EXPECT_EQ (kv::numStutterLengths, kv::stutterLengthChoices.size());
    EXPECT_EQ (kv::numStutterRepeats, kv::stutterHoldChoices.size());
    EXPECT_EQ (kv::numReverseLengths, kv::reverseLengthChoices.size());

    // The last repeat choice is "Free", which the stutter reads as a negative length.
    EXPECT_EQ (kv::stutterHoldChoices[kv::numStutterRepeats - 1], "Free");
    EXPECT_LT (kv::stutterRepeatBeats[kv::numStutterRepeats - 1], 0.0);
    EXPECT_EQ (kv::reverseLengthChoices[kv::numReverseLengths - 1], "1 Bar");
    // Lengths count quarter notes: a bar is 4.0, so the 1/64 checked below is 4 / 64 = 0.0625.
    EXPECT_DOUBLE_EQ (kv::reverseLengthBeats[kv::numReverseLengths - 1], 4.0);
    EXPECT_EQ (kv::stutterLengthChoices[0], "1/64");
    EXPECT_DOUBLE_EQ (kv::stutterLengthBeats[0], 0.0625);
}

TEST (BeatTables, ChoiceValuesRoundToTheNearestEntryAndStayInside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float choice; int index; };
    // Halves round up, not to even: 2.5 gives 3. Finite values past either end stop at the first
    // or last entry, but infinity gives 0 like NaN, not the last index 5.
    const Case cases[] = { { 0.0f, 0 }, { 0.49f, 0 }, { 0.5f, 1 }, { 2.5f, 3 }, { 4.4f, 4 },
                           { 5.0f, 5 }, { 17.0f, 5 }, { -0.4f, 0 }, { -3.0f, 0 },
                           { 1.0e30f, 5 }, { -1.0e30f, 0 }, { nan, 0 }, { inf, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (kv::beatTableIndex (c.choice, kv::numStutterRepeats), c.index) << c.choice;

    // 5.2 rounds to the last repeat entry, and 9.0 lies past the reverse table, so it reads that
    // table's last entry, 4.0.
    EXPECT_DOUBLE_EQ (kv::beatsForChoice (kv::stutterRepeatBeats, 5.2f), kv::stutterRepeatFree);
    EXPECT_DOUBLE_EQ (kv::beatsForChoice (kv::reverseLengthBeats, 9.0f), 4.0);
    EXPECT_DOUBLE_EQ (kv::beatsForChoice (kv::delayTimeBeats, 1.0f), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ (kv::beatsForChoice (kv::stutterLengthBeats, 2.0f), 0.25);
}
