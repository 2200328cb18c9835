/*
 * Pins down the parameter table and the helpers around it: value text, ids, ranges, defaults,
 * chord and scale tables, and host groups. The text and range tests build small specs of their
 * own, while the table tests take the full list from createParamSpecs and pick records by index or
 * by id. Indexes, ids and counts are written as literals, so adding, moving or renaming a record
 * can fail several tests at once. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "parameters/ParamLayout.h"
#include "parameters/ParamSpec.h"
#include "parameters/ParamTable.h"

#include <set>

using namespace kv;

namespace
{
// Builds a one-record list and returns a copy of the record. The range is wide enough to hold
// every value in the format cases, so only the unit decides the text.
ParamSpec floatSpec (ParamUnit unit)
{
    std::vector<ParamSpec> v;
    addFloatSpec (v, "x", "X", -1000, 100000, 0, unit, 0);
    return v[0];
}

// The result refers into the caller's list, so that list must outlive it. A missing id throws,
// which fails the test instead of returning some other record.
const ParamSpec& specById (const std::vector<ParamSpec>& specs, const juce::String& id)
{
    for (auto& s : specs)
        if (s.id == id)
            return s;
    throw std::runtime_error ("no such id");
}
} // namespace

TEST (ParamFormat, FloatUnitsFollowTheTextRules)
{
    // Exact halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
    struct Case { ParamUnit unit; float value; const char* text; };
    // The form is picked from the raw value, before rounding: 999.6 Hz stays in Hz as "1000 Hz",
    // and 9.999 Hz keeps two decimals as "10.00 Hz". Pan picks its side the same way, so -0.5 is
    // already left though it rounds to "0 L", while -0.4 is still centre.
    const Case cases[] = {
        { ParamUnit::Percent, 80.0f, "80 %" },        { ParamUnit::Percent, 12.5f, "12 %" },
        { ParamUnit::Percent, 13.5f, "14 %" },        { ParamUnit::Hertz, 20000.0f, "20.00 kHz" },
        { ParamUnit::Hertz, 1.0f, "1.00 Hz" },        { ParamUnit::Hertz, 440.0f, "440 Hz" },
        { ParamUnit::Hertz, 999.6f, "1000 Hz" },      { ParamUnit::Hertz, 9.999f, "10.00 Hz" },
        { ParamUnit::Hertz, 10.0f, "10 Hz" },         { ParamUnit::Hertz, 1000.0f, "1.00 kHz" },
        { ParamUnit::Milliseconds, 2200.0f, "2.20 s" }, { ParamUnit::Milliseconds, 5.0f, "5 ms" },
        { ParamUnit::Milliseconds, 999.5f, "1000 ms" }, { ParamUnit::Milliseconds, 1000.0f, "1.00 s" },
        { ParamUnit::Decibels, -12.92f, "-12.9 dB" }, { ParamUnit::Semitones, 7.0f, "7.0 st" },
        { ParamUnit::Cents, -33.4f, "-33 ct" },       { ParamUnit::Pan, -0.4f, "C" },
        { ParamUnit::Pan, -0.5f, "0 L" },             { ParamUnit::Pan, 0.5f, "0 R" },
        { ParamUnit::Pan, -1.5f, "2 L" },             { ParamUnit::Pan, -30.0f, "30 L" },
        { ParamUnit::Pan, 100.0f, "100 R" },          { ParamUnit::Bits, 8.0f, "8.0 bit" },
        { ParamUnit::PerSecond, 20.0f, "20.0 /s" },   { ParamUnit::None, 0.126f, "0.13" },
        { ParamUnit::None, 3.0f, "3.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatParamValue (floatSpec (c.unit), c.value), juce::String (c.text))
            << "unit " << (int) c.unit << " value " << c.value;
}

TEST (ParamFormat, IntBoolAndChoiceIgnoreTheUnit)
{
    std::vector<ParamSpec> v;
    addIntSpec (v, "i", "I", -3, 3, 0);
    addBoolSpec (v, "b", "B", false);
    addChoiceSpec (v, "c", "C", { "A", "B", "C", "D" }, 1);
    addChoiceSpec (v, "e", "E", juce::StringArray(), 0);

    // The half goes to the even number here too, so 2.5 reads 2.
    EXPECT_EQ (formatParamValue (v[0], 2.5f), "2");
    EXPECT_EQ (formatParamValue (v[0], -2.6f), "-3");
    // The switch point is strictly above 0.5; exactly 0.5 is still off.
    EXPECT_EQ (formatParamValue (v[1], 0.5f), "Off");
    EXPECT_EQ (formatParamValue (v[1], 0.51f), "On");
    // A choice value is rounded to an index, 2.5 to 2, and then held inside the list, so -1 gives
    // the first entry and 99 the last.
    EXPECT_EQ (formatParamValue (v[2], 2.5f), "C");
    EXPECT_EQ (formatParamValue (v[2], -1.0f), "A");
    EXPECT_EQ (formatParamValue (v[2], 99.0f), "D");
    // With no choices there is no index to hold on to, and the text is empty.
    EXPECT_EQ (formatParamValue (v[3], 0.0f), "");
}

TEST (ParamIds, BuildersWriteOneBasedAndTwoDigitNumbers)
{
    // Callers pass zero-based numbers and the ids count from one. Only the step ids are padded to
    // two digits.
    EXPECT_EQ (oscParamId (0, "on"), "osc1_on");
    EXPECT_EQ (oscParamId (3, "grain_size"), "osc4_grain_size");
    EXPECT_EQ (lfoParamId (1, "rate"), "lfo2_rate");
    EXPECT_EQ (macroParamId (7), "macro_8");
    EXPECT_EQ (seqStepParamId (9, "gate"), "seq_step_10_gate");
    EXPECT_EQ (seqStepParamId (0, "on"), "seq_step_01_on");
    EXPECT_EQ (arpStepParamId (0, "type"), "arp_step_01_type");
    EXPECT_EQ (arpStepParamId (15, "length"), "arp_step_16_length");
    EXPECT_EQ (fxParamId (0, "bits"), "fx_crush_bits");
    // There are nine effects, 0 to 8. An index outside them, on either side, leaves the effect's
    // part of the id empty.
    EXPECT_EQ (fxParamId (9, "mix"), "fx__mix");
    EXPECT_EQ (fxParamId (-1, "mix"), "fx__mix");
}

TEST (ParamRange, SkewPutsTheCentreAtTheMiddleAndDiscreteTypesSnap)
{
    std::vector<ParamSpec> v;
    // The last argument is the value wanted at the middle of the control.
    addFloatSpec (v, "f", "F", 20, 20000, 20000, ParamUnit::Hertz, 1000);
    addIntSpec (v, "i", "I", -3, 3, 0);
    addFloatSpec (v, "m", "M", -60, 6, 0, ParamUnit::Decibels, -12);
    addChoiceSpec (v, "c", "C", juce::StringArray ("a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"), 5);

    const auto cutoff = makeParamRange (v[0]);
    EXPECT_NEAR (cutoff.convertTo0to1 (1000.0f), 0.5f, 1e-5f);
    // The skew follows from the centre: ln 0.5 / ln ((1000 - 20) / (20000 - 20)) is about 0.23.
    EXPECT_NEAR (cutoff.skew, 0.23f, 1e-3f);
    EXPECT_FALSE (cutoff.symmetricSkew);

    const auto octave = makeParamRange (v[1]);
    EXPECT_EQ (octave.interval, 1.0f);
    EXPECT_EQ (octave.snapToLegalValue (1.4f), 1.0f);

    // The centre of -12 given for this decibel range has no effect: it stays linear, so its middle
    // is (-60 + 6) / 2 = -27.
    const auto volume = makeParamRange (v[2]);
    EXPECT_EQ (volume.skew, 1.0f);
    EXPECT_NEAR (volume.convertTo0to1 (-27.0f), 0.5f, 1e-6f);

    // A choice takes its range from its list: 13 entries give 0 to 12.
    EXPECT_EQ (v[3].minValue, 0.0f);
    EXPECT_EQ (v[3].maxValue, 12.0f);
    EXPECT_EQ (v[3].defaultValue, 5.0f);
}

TEST (ParamTable, HasThe350RecordsWithUniqueIdsAndTheAnchorIndexes)
{
    const auto specs = createParamSpecs();
    ASSERT_EQ (specs.size(), 350u);

    std::set<juce::String> ids;
    for (const auto& s : specs)
    {
        // The insert reports false when the id is already in the set, which catches duplicates.
        EXPECT_TRUE (ids.insert (s.id).second) << s.id;
        EXPECT_EQ (s.versionHint, 1);
        EXPECT_LE (s.minValue, s.defaultValue) << s.id;
        EXPECT_GE (s.maxValue, s.defaultValue) << s.id;
        if (s.type == ParamType::Choice)
            EXPECT_EQ (s.maxValue, (float) (s.choices.size() - 1)) << s.id;
        else
            EXPECT_TRUE (s.choices.isEmpty()) << s.id;
    }

    // Mostly the first and last records of each block, so a block that grows or shrinks shifts a
    // later anchor. Each oscillator has 19 records, so the filter starts at 4 * 19 = 76; 16
    // sequencer steps of 5 records run from 196 to 275, and 16 arp steps of 4 from 284 to 347.
    const std::pair<int, const char*> anchors[] = {
        { 0, "osc1_on" },        { 18, "osc1_grain_random" }, { 75, "osc4_grain_random" },
        { 76, "filter_on" },     { 79, "filter_cutoff" },     { 96, "master_volume" },
        { 109, "xy_y" },         { 110, "macro_1" },          { 118, "lfo1_shape" },
        { 121, "lfo1_hz" },      { 142, "fx_crush_on" },      { 150, "fx_grain_on" },
        { 151, "fx_crush_bits" }, { 187, "fx_grain_mix" },    { 188, "seq_on" },
        { 196, "seq_step_01_on" }, { 275, "seq_step_16_chord" }, { 276, "arp_on" },
        { 284, "arp_step_01_type" }, { 347, "arp_step_16_length" }, { 348, "mpe_on" },
        { 349, "mpe_bend_range" },
    };
    for (const auto& [index, id] : anchors)
        EXPECT_EQ (specs[(size_t) index].id, juce::String (id)) << index;

    // Display names are separate from ids: lfo1_hz is shown as Speed, and step names drop the
    // leading zero.
    EXPECT_EQ (specs[121].name, "LFO 1 Speed");
    EXPECT_EQ (specs[142].name, "CRUSH On");
    EXPECT_EQ (specs[171].name, "Stutter Repeat");
    EXPECT_EQ (specs[196].name, "Step 1 On");
    EXPECT_EQ (specs[284].name, "Arp Step 1 Type");
}

TEST (ParamTable, DefaultsAndChoicesOtherPartsRelyOn)
{
    const auto specs = createParamSpecs();

    for (int o = 0; o < 4; ++o)
        EXPECT_EQ (specById (specs, oscParamId (o, "on")).defaultValue, o == 0 ? 1.0f : 0.0f);
    // Steps 1, 5, 9 and 13 start switched on.
    for (int st = 0; st < 16; ++st)
        EXPECT_EQ (specById (specs, seqStepParamId (st, "on")).defaultValue, st % 4 == 0 ? 1.0f : 0.0f);

    struct Choice { const char* id; int size; const char* defaultText; };
    const Choice choices[] = {
        { "fx_delay_time", 13, "1/8" },       { "seq_rate", 12, "1/16" },        { "arp_rate", 12, "1/16" },
        { "lfo1_rate", 13, "1 Bar" },         { "fx_stutter_hold", 6, "1/4" },   { "fx_stutter_length", 6, "1/16" },
        { "fx_reverse_length", 5, "1/8" },    { "fx_reverb_type", 3, "Hall" },   { "filter_type", 9, "High Cut 12" },
        { "seq_scale", 8, "Major" },          { "seq_step_07_chord", 35, "Note" }, { "osc2_table", 8, "Basic" },
    };
    for (const auto& c : choices)
    {
        const auto& s = specById (specs, c.id);
        EXPECT_EQ (s.choices.size(), c.size) << c.id;
        // The default is stored as an index, so comparing its text also catches a list that was
        // reordered without moving the default.
        EXPECT_EQ (s.choices[juce::roundToInt (s.defaultValue)], juce::String (c.defaultText)) << c.id;
    }

    EXPECT_EQ (specById (specs, "fx_delay_time").choices[11], "1/2D");
    EXPECT_EQ (specById (specs, "seq_step_01_chord").choices[27], "Maj 1st Inv");

    // The two step velocities differ in type and scale: the arp's is a float up to 100, the
    // sequencer's a whole number up to 127.
    const auto& arpVelocity = specById (specs, "arp_step_01_velocity");
    EXPECT_EQ (arpVelocity.type, ParamType::Float);
    EXPECT_EQ (arpVelocity.maxValue, 100.0f);
    const auto& seqVelocity = specById (specs, "seq_step_01_velocity");
    EXPECT_EQ (seqVelocity.type, ParamType::Int);
    EXPECT_EQ (seqVelocity.maxValue, 127.0f);
}

TEST (ParamTable, ChordAndScaleTables)
{
    ASSERT_EQ (std::size (chordTypes), 35u);
    EXPECT_STREQ (chordTypes[27].name, "Maj 1st Inv");
    // Bit n stands for n semitones above the root. 0x1090 has bits 4, 7 and 12: the third, the
    // fifth and the root moved up an octave, so bit 0 is clear.
    EXPECT_EQ (chordTypes[27].intervalMask, 0x1090u);
    EXPECT_EQ (chordTypes[27].intervalMask & 1u, 0u);
    // Masks can reach past one octave: this one holds 0, 4, 7, 10, 14 and 21.
    EXPECT_EQ (chordTypes[26].intervalMask, 0x204491u);
    EXPECT_STREQ (chordTypes[34].name, "Oct + 5th");

    // The intervals are found by the index of the scale choice, so both lists must keep the same
    // length and order.
    ASSERT_EQ (scaleIntervals.size(), (size_t) scaleChoices.size());
    EXPECT_EQ (scaleIntervals[3], (std::vector<int> { 0, 2, 3, 5, 7, 9, 10 }));
    EXPECT_EQ (scaleIntervals[0].size(), 12u);
    EXPECT_EQ (scaleIntervals[7], (std::vector<int> { 0, 3, 5, 6, 7, 10 }));
}

TEST (ParamLayout, GroupsRecordsIntoThe27HostGroups)
{
    const auto specs = createParamSpecs();
    // Each entry is an unbroken run of records in one group with its length. A group split in two
    // would show up as an extra run, so this checks order as well as membership.
    std::vector<std::pair<juce::String, int>> runs;
    for (const auto& s : specs)
    {
        const auto group = getParamGroup (s);
        if (runs.empty() || runs.back().first != group.first)
            runs.push_back ({ group.first, 0 });
        ++runs.back().second;
    }

    // Must stop the test on a mismatch, since the loop below indexes the 27 expected names by run
    // number.
    ASSERT_EQ (runs.size(), 27u);
    const char* expected[] = { "osc1", "osc2", "osc3", "osc4", "filter", "amp", "settings", "modenv", "xy",
                               "macros", "lfo1", "lfo2", "lfo3", "lfo4", "fx_on", "fx_crush", "fx_drive",
                               "fx_chorus", "fx_delay", "fx_reverb", "fx_stutter", "fx_flanger", "fx_reverse",
                               "fx_grain", "seq", "arp", "mpe" };
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ (runs[i].first, juce::String (expected[i]));

    // 8 general records plus 16 * 5 step records; the arp below has 8 + 16 * 4 = 72.
    EXPECT_EQ (runs[24].second, 88);
    EXPECT_EQ (runs[25].second, 72);
    // The effect switches sit together in fx_on, so the crush group begins with its first control
    // at index 151.
    EXPECT_EQ (getParamGroup (specs[151]).second, "Crush");
    EXPECT_EQ (getParamGroup (specs[91]).second, "Amp Envelope");

    // An id that matches no known group still gets one.
    ParamSpec unknown;
    unknown.id = "something_else";
    EXPECT_EQ (getParamGroup (unknown).first, "other");
}
