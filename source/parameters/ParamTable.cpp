/*
 * Holds the fixed tables behind the parameters and builds the list of parameter records from them.
 * createParamSpecs appends the records in a set order, and createParameterLayout opens a new host
 * group whenever the group changes along that order, so records of one group have to stay
 * adjacent. Choice values are positions in these lists, which makes the order of entries part of
 * what a saved value means. The lists are constructed during static initialisation, so a static
 * initialiser in another source file must not call createParamSpecs: they may not exist yet.
 */
#include "ParamTable.h"

namespace kv
{
const juce::StringArray oscModeChoices { "Wavetable", "Grain" };
const juce::StringArray wavetableChoices { "Basic", "PWM", "Harmonics", "Vocal", "Sync", "FM", "Reso", "Spectral" };
const juce::StringArray warpModeChoices { "Off", "Bend", "Sync", "Mirror", "Pulse", "FM" };
const juce::StringArray filterTypeChoices { "Low Cut 12", "Low Cut 24", "High Cut 12", "High Cut 24",
                                            "Band Pass", "Notch", "Peak", "Comb +", "Comb -" };
const juce::StringArray filterCharacterChoices { "Clean", "Ladder", "Acid", "Vintage" };
// Runs in parallel with fxDisplayNames, entry for entry: getParamGroup and createParamSpecs use
// one index for both. createParamSpecs also addresses the effects by fixed numbers from 0 to 8, so
// a new order here would give the Crush settings the id of another effect. An effect added at the
// end gets its on switch from the loop there, but its settings have to be written out.
const juce::StringArray fxIds { "crush", "drive", "chorus", "delay", "reverb", "stutter", "flanger", "reverse", "grain" };
const juce::StringArray fxDisplayNames { "CRUSH", "DRIVE", "CHORUS", "DELAY", "REVERB",
                                         "STUTTER", "FLANGER", "REVERSE", "GRAIN" };
const juce::StringArray lfoShapeChoices { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random", "Smooth Random" };
// Runs from slow to fast, so a larger index means a shorter time; syncRateChoices and
// delayTimeChoices start at the fast end instead.
const juce::StringArray lfoRateChoices { "8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/2T", "1/4",
                                         "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
const juce::StringArray voiceModeChoices { "Poly", "Mono", "Legato" };
const juce::StringArray glideModeChoices { "Always", "Legato" };
// Shared by the sequencer and the arpeggiator, so a change affects both rates. The entries are not
// strictly sorted by length: "1/16D" is 3/32 of a whole note and stands before "1/8T", which is
// 1/12. An entry added at the end also changes normalised values: host automation at 1.0 would
// move from "1 Bar" to the new entry.
const juce::StringArray syncRateChoices { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
                                          "1/8D", "1/4T", "1/4", "1/4D", "1/2", "1 Bar" };
const juce::StringArray seqDirectionChoices { "Forward", "Backward", "Ping Pong", "Random" };
const juce::StringArray keyChoices { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const juce::StringArray scaleChoices { "Chromatic", "Major", "Minor", "Dorian", "Mixolydian", "Maj Pent", "Min Pent", "Blues" };
const juce::StringArray arpModeChoices { "Up", "Down", "Up Down", "Down Up", "Up & Down", "As Played", "Random", "Chord" };
const juce::StringArray arpStepTypeChoices { "Note", "Rest", "Tie", "Chord" };
// installFactoryPresets skips a preset whose category attribute is not in this list, and uses the
// text as the name of the preset's folder. Renaming an entry therefore needs the same change in
// the presets that carry it.
const juce::StringArray presetCategories { "Bass", "Leads", "Chords", "Pads", "Arps", "Sequences", "Textures", "Effects" };

const juce::StringArray driveTypeChoices { "Soft", "Hard", "Fold", "Tube" };
// Matches syncRateChoices up to index 10, then has "1/2D" at 11 where the other list has "1 Bar".
// An index from one list must not be used with the other.
const juce::StringArray delayTimeChoices { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D",
                                           "1/4T", "1/4", "1/4D", "1/2", "1/2D", "1 Bar" };
const juce::StringArray reverbTypeChoices { "Room", "Hall", "Plate" };
const juce::StringArray stutterLengthChoices { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2" };
// The first five entries equal reverseLengthChoices; "Free" at index 5 exists only here, so code
// that turns an index into a note length needs a separate case for it.
const juce::StringArray stutterHoldChoices { "1/16", "1/8", "1/4", "1/2", "1 Bar", "Free" };
const juce::StringArray reverseLengthChoices { "1/16", "1/8", "1/4", "1/2", "1 Bar" };
const juce::StringArray grainModeChoices { "Forward", "Reverse", "Both", "Freeze" };

// The row number is the value of a step's chord parameter: createParamSpecs collects the names in
// this order, so "Note" in row 0 is the default and the 35 rows give the range 0 to 34. A row
// inserted in the middle shifts the meaning of saved values behind it. numChordTypes has to agree
// with the rows, since a larger bound would leave zero-filled rows that also end up among the
// choices.
const ChordType chordTypes[numChordTypes] = {
    { "Note", 0x1 },          { "Octave", 0x1001 },      { "5th", 0x81 },           { "Power", 0x1081 },
    { "Major", 0x91 },        { "Minor", 0x89 },         { "Sus2", 0x85 },          { "Sus4", 0xa1 },
    { "Dim", 0x49 },          { "Aug", 0x111 },          { "Maj 6", 0x291 },        { "Min 6", 0x289 },
    { "Maj 7", 0x891 },       { "Min 7", 0x489 },        { "Dom 7", 0x491 },        { "Dim 7", 0x249 },
    { "Min 7b5", 0x449 },     { "Maj 9", 0x4891 },       { "Min 9", 0x4489 },       { "Dom 9", 0x4491 },
    { "Add 9", 0x4091 },      { "Min Add 9", 0x4089 },   { "6/9", 0x4291 },         { "7 Sus4", 0x4a1 },
    { "Maj 7#11", 0x40891 },  { "Min 11", 0x24489 },     { "Dom 13", 0x204491 },    { "Maj 1st Inv", 0x1090 },
    { "Min 1st Inv", 0x1088 },{ "Maj 2nd Inv", 0x11080 },{ "Min 2nd Inv", 0x9080 }, { "4ths", 0x421 },
    { "Wide Maj", 0x10081 },  { "Wide Min", 0x8081 },    { "Oct + 5th", 0x81081 },
};

// Semitones above the key note, one row per entry of scaleChoices in the same order: index 1 is
// "Major" with 0, 2, 4, 5, 7, 9, 11. Rows differ in length, from 5 notes for the pentatonic scales
// to 12 for "Chromatic", so the code has to wrap at the size of the row and not at a fixed count.
// A scale added to one table must be added to the other at the same place.
const std::vector<std::vector<int>> scaleIntervals {
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
    { 0, 2, 4, 5, 7, 9, 11 },
    { 0, 2, 3, 5, 7, 8, 10 },
    { 0, 2, 3, 5, 7, 9, 10 },
    { 0, 2, 4, 5, 7, 9, 10 },
    { 0, 2, 4, 7, 9 },
    { 0, 3, 5, 7, 10 },
    { 0, 3, 5, 6, 7, 10 },
};

// Builds a new list on every call and returns it by value. Ids must be unique, because the value
// tree state finds parameters by id, and a changed id no longer matches saved state. A last
// argument of 0 to addFloatSpec asks for a linear range; a positive one names the value in the
// middle of the control's travel.
std::vector<ParamSpec> createParamSpecs()
{
    using U = ParamUnit;
    std::vector<ParamSpec> s;
    // Avoids moving the records while the vector grows. It sets no limit: with more records than
    // numParameters the vector still grows.
    s.reserve (numParameters);

    // Adds 19 records per oscillator, with ids that begin "osc1_", "osc2_" and so on. They form
    // one host group per oscillator because the loop finishes one before it starts the next.
    for (int o = 0; o < numOscillators; ++o)
    {
        const juce::String n = "Osc " + juce::String (o + 1);
        // Only the first oscillator starts switched on; the others have the same defaults but are
        // off.
        addBoolSpec (s, oscParamId (o, "on"), n + " On", o == 0);
        addChoiceSpec (s, oscParamId (o, "mode"), n + " Mode", oscModeChoices, 0);
        addChoiceSpec (s, oscParamId (o, "table"), n + " Table", wavetableChoices, 0);
        addFloatSpec (s, oscParamId (o, "pos"), n + " Position", 0, 100, 0, U::Percent, 0);
        addIntSpec (s, oscParamId (o, "oct"), n + " Octave", -3, 3, 0);
        addIntSpec (s, oscParamId (o, "semi"), n + " Semi", -12, 12, 0);
        addFloatSpec (s, oscParamId (o, "fine"), n + " Fine", -100, 100, 0, U::Cents, 0);
        addFloatSpec (s, oscParamId (o, "level"), n + " Level", 0, 100, 80, U::Percent, 0);
        addFloatSpec (s, oscParamId (o, "pan"), n + " Pan", -100, 100, 0, U::Pan, 0);
        addChoiceSpec (s, oscParamId (o, "warp_mode"), n + " Warp Mode", warpModeChoices, 0);
        addFloatSpec (s, oscParamId (o, "warp"), n + " Warp", 0, 100, 0, U::Percent, 0);
        addIntSpec (s, oscParamId (o, "unison"), n + " Unison", 1, 7, 1);
        addFloatSpec (s, oscParamId (o, "detune"), n + " Detune", 0, 100, 20, U::Percent, 0);
        addFloatSpec (s, oscParamId (o, "spread"), n + " Spread", 0, 100, 50, U::Percent, 0);
        addBoolSpec (s, oscParamId (o, "to_filter"), n + " To Filter", true);
        // Default and centre are the same, so the control starts in the middle. 80 lies at 75 /
        // 495 = 0.152 of the range, which gives a skew of about 0.367.
        addFloatSpec (s, oscParamId (o, "grain_size"), n + " Grain Size", 5, 500, 80, U::Milliseconds, 80);
        addFloatSpec (s, oscParamId (o, "grain_density"), n + " Grain Density", 1, 100, 20, U::PerSecond, 20);
        addFloatSpec (s, oscParamId (o, "grain_spray"), n + " Grain Spray", 0, 100, 20, U::Percent, 0);
        addFloatSpec (s, oscParamId (o, "grain_random"), n + " Grain Random", 0, 100, 0, U::Percent, 0);
    }

    addBoolSpec (s, "filter_on", "Filter On", true);
    // Index 2 is "High Cut 12". Together with the default cutoff at the top of its range, the
    // filter starts fully open although it is switched on.
    addChoiceSpec (s, "filter_type", "Filter Type", filterTypeChoices, 2);
    addChoiceSpec (s, "filter_character", "Filter Character", filterCharacterChoices, 0);
    // 1000 Hz lies at 980 / 19980 = 0.049 of the range, so a linear control would squeeze
    // everything below it into the first 5 % of its travel. The centre gives a skew of about 0.23
    // and half the travel to that part.
    addFloatSpec (s, "filter_cutoff", "Filter Cutoff", 20, 20000, 20000, U::Hertz, 1000);
    addFloatSpec (s, "filter_res", "Filter Resonance", 0, 100, 10, U::Percent, 0);
    addBoolSpec (s, "filter_drive_on", "Filter Drive On", false);
    addFloatSpec (s, "filter_drive", "Filter Drive", 0, 100, 30, U::Percent, 0);
    addBoolSpec (s, "filter_fat", "Filter FAT", false);
    addFloatSpec (s, "filter_key", "Filter Key Track", 0, 100, 0, U::Percent, 0);
    addFloatSpec (s, "filter_velocity", "Filter Velocity", 0, 100, 0, U::Percent, 0);
    addFloatSpec (s, "filter_env", "Filter Env Amount", -60, 60, 0, U::Semitones, 0);
    // The attack, decay and release times of the three envelopes share this range and centre. 300
    // ms lies at 299 / 4999 = 0.06, which gives a skew of about 0.246; the default attack of 5 ms
    // then sits at about 0.17 of the travel instead of below 0.001.
    addFloatSpec (s, "filter_attack", "Filter Attack", 1, 5000, 5, U::Milliseconds, 300);
    addFloatSpec (s, "filter_decay", "Filter Decay", 1, 5000, 300, U::Milliseconds, 300);
    addFloatSpec (s, "filter_sustain", "Filter Sustain", 0, 100, 50, U::Percent, 0);
    addFloatSpec (s, "filter_release", "Filter Release", 1, 5000, 300, U::Milliseconds, 300);
    addFloatSpec (s, "amp_attack", "Amp Attack", 1, 5000, 5, U::Milliseconds, 300);
    addFloatSpec (s, "amp_decay", "Amp Decay", 1, 5000, 300, U::Milliseconds, 300);
    addFloatSpec (s, "amp_sustain", "Amp Sustain", 0, 100, 100, U::Percent, 0);
    addFloatSpec (s, "amp_release", "Amp Release", 1, 5000, 300, U::Milliseconds, 300);
    addFloatSpec (s, "amp_velocity", "Amp Velocity", 0, 100, 50, U::Percent, 0);
    addFloatSpec (s, "master_volume", "Volume", -60, 6, 0, U::Decibels, -12);
    addFloatSpec (s, "master_glide", "Glide", 0, 2000, 0, U::Milliseconds, 200);
    addIntSpec (s, "master_voices", "Voices", 1, 16, 16);
    addChoiceSpec (s, "master_mode", "Voice Mode", voiceModeChoices, 0);
    addChoiceSpec (s, "master_glide_mode", "Glide Mode", glideModeChoices, 0);
    addIntSpec (s, "master_bend_range", "Pitch Bend Range", 0, 24, 2);
    addFloatSpec (s, "master_tune", "Master Tune", -100, 100, 0, U::Cents, 0);
    addIntSpec (s, "master_transpose", "Transpose", -24, 24, 0);
    addFloatSpec (s, "mod_env_attack", "Mod Env Attack", 1, 5000, 5, U::Milliseconds, 300);
    addFloatSpec (s, "mod_env_decay", "Mod Env Decay", 1, 5000, 400, U::Milliseconds, 300);
    addFloatSpec (s, "mod_env_sustain", "Mod Env Sustain", 0, 100, 0, U::Percent, 0);
    addFloatSpec (s, "mod_env_release", "Mod Env Release", 1, 5000, 300, U::Milliseconds, 300);
    addFloatSpec (s, "xy_x", "XY X", 0, 100, 0, U::Percent, 0);
    addFloatSpec (s, "xy_y", "XY Y", 0, 100, 0, U::Percent, 0);

    for (int m = 0; m < numMacros; ++m)
        addFloatSpec (s, macroParamId (m), "Macro " + juce::String (m + 1), 0, 100, 0, U::Percent, 0);

    for (int l = 0; l < numLfos; ++l)
    {
        const juce::String n = "LFO " + juce::String (l + 1);
        addChoiceSpec (s, lfoParamId (l, "shape"), n + " Shape", lfoShapeChoices, 0);
        addBoolSpec (s, lfoParamId (l, "sync"), n + " Sync", true);
        // Index 3 is "1 Bar". The speed in hertz is a separate record, so both settings keep their
        // own value when sync is switched.
        addChoiceSpec (s, lfoParamId (l, "rate"), n + " Rate", lfoRateChoices, 3);
        addFloatSpec (s, lfoParamId (l, "hz"), n + " Speed", 0.05f, 20, 1, U::Hertz, 1);
        addFloatSpec (s, lfoParamId (l, "phase"), n + " Phase", 0, 100, 0, U::Percent, 0);
        addFloatSpec (s, lfoParamId (l, "smooth"), n + " Smooth", 0, 100, 0, U::Percent, 0);
    }

    // Adds the on switches in one run, ahead of the effect settings. getParamGroup puts them into
    // the single group "fx_on"; placed among the settings they would split it into several groups
    // with the same id.
    for (int k = 0; k < fxIds.size(); ++k)
        addBoolSpec (s, fxParamId (k, "on"), fxDisplayNames[k] + " On", false);

    // From here on the first argument of fxParamId is a fixed position in fxIds, from 0 for crush
    // to 8 for grain. The settings of one effect stay together so that they form one host group.
    addFloatSpec (s, fxParamId (0, "bits"), "Crush Bits", 1, 16, 8, U::Bits, 0);
    // With 4000 Hz in the middle the skew is about 0.274, and the default of 11025 Hz sits at
    // about two thirds of the travel.
    addFloatSpec (s, fxParamId (0, "rate"), "Crush Rate", 200, 48000, 11025, U::Hertz, 4000);
    addFloatSpec (s, fxParamId (0, "mix"), "Crush Mix", 0, 100, 100, U::Percent, 0);
    addChoiceSpec (s, fxParamId (1, "type"), "Drive Type", driveTypeChoices, 0);
    addFloatSpec (s, fxParamId (1, "amount"), "Drive Amount", 0, 100, 40, U::Percent, 0);
    addFloatSpec (s, fxParamId (1, "tone"), "Drive Tone", 0, 100, 100, U::Percent, 0);
    addFloatSpec (s, fxParamId (1, "mix"), "Drive Mix", 0, 100, 100, U::Percent, 0);
    addFloatSpec (s, fxParamId (2, "rate"), "Chorus Rate", 0.05f, 5, 0.7f, U::Hertz, 0.7f);
    addFloatSpec (s, fxParamId (2, "depth"), "Chorus Depth", 0, 100, 40, U::Percent, 0);
    addFloatSpec (s, fxParamId (2, "mix"), "Chorus Mix", 0, 100, 50, U::Percent, 0);
    // Index 5 is "1/8".
    addChoiceSpec (s, fxParamId (3, "time"), "Delay Time", delayTimeChoices, 5);
    // Ends at 95, so the parameter cannot ask for full feedback; the flanger has the same limit
    // and the grain effect stops at 90.
    addFloatSpec (s, fxParamId (3, "feedback"), "Delay Feedback", 0, 95, 40, U::Percent, 0);
    addFloatSpec (s, fxParamId (3, "pingpong"), "Delay Ping Pong", 0, 100, 0, U::Percent, 0);
    addFloatSpec (s, fxParamId (3, "tone"), "Delay Tone", 0, 100, 70, U::Percent, 0);
    addFloatSpec (s, fxParamId (3, "mix"), "Delay Mix", 0, 100, 30, U::Percent, 0);
    addChoiceSpec (s, fxParamId (4, "type"), "Reverb Type", reverbTypeChoices, 1);
    addFloatSpec (s, fxParamId (4, "size"), "Reverb Size", 0, 100, 60, U::Percent, 0);
    addFloatSpec (s, fxParamId (4, "damping"), "Reverb Damping", 0, 100, 40, U::Percent, 0);
    addFloatSpec (s, fxParamId (4, "mix"), "Reverb Mix", 0, 100, 25, U::Percent, 0);
    addChoiceSpec (s, fxParamId (5, "length"), "Stutter Length", stutterLengthChoices, 2);
    // The id says hold while the displayed name says Repeat; saved state follows the id. Index 2
    // is "1/4" here but "1/16" in the length list above, so the two defaults differ despite the
    // equal number.
    addChoiceSpec (s, fxParamId (5, "hold"), "Stutter Repeat", stutterHoldChoices, 2);
    addFloatSpec (s, fxParamId (5, "decay"), "Stutter Decay", 0, 100, 0, U::Percent, 0);
    addFloatSpec (s, fxParamId (5, "pitch"), "Stutter Pitch", -12, 12, 0, U::Semitones, 0);
    addFloatSpec (s, fxParamId (5, "mix"), "Stutter Mix", 0, 100, 100, U::Percent, 0);
    addFloatSpec (s, fxParamId (6, "rate"), "Flanger Rate", 0.05f, 5, 0.3f, U::Hertz, 0.5f);
    addFloatSpec (s, fxParamId (6, "depth"), "Flanger Depth", 0, 100, 60, U::Percent, 0);
    addFloatSpec (s, fxParamId (6, "feedback"), "Flanger Feedback", 0, 95, 50, U::Percent, 0);
    addFloatSpec (s, fxParamId (6, "mix"), "Flanger Mix", 0, 100, 50, U::Percent, 0);
    addChoiceSpec (s, fxParamId (7, "length"), "Reverse Length", reverseLengthChoices, 1);
    addFloatSpec (s, fxParamId (7, "mix"), "Reverse Mix", 0, 100, 100, U::Percent, 0);
    addChoiceSpec (s, fxParamId (8, "mode"), "Grain Mode", grainModeChoices, 0);
    addFloatSpec (s, fxParamId (8, "size"), "Grain Size", 10, 500, 90, U::Milliseconds, 90);
    // The centre is 12 and not the default, so the control starts a little above the middle.
    addFloatSpec (s, fxParamId (8, "density"), "Grain Density", 1, 60, 16, U::PerSecond, 12);
    addFloatSpec (s, fxParamId (8, "pitch"), "Grain Pitch", -24, 24, 0, U::Semitones, 0);
    addFloatSpec (s, fxParamId (8, "spray"), "Grain Spray", 0, 100, 30, U::Percent, 0);
    addFloatSpec (s, fxParamId (8, "feedback"), "Grain Feedback", 0, 90, 0, U::Percent, 0);
    addFloatSpec (s, fxParamId (8, "mix"), "Grain Mix", 0, 100, 50, U::Percent, 0);

    addBoolSpec (s, "seq_on", "Sequencer On", false);
    // Index 2 is "1/16"; the arpeggiator's rate below starts at the same entry.
    addChoiceSpec (s, "seq_rate", "Sequencer Rate", syncRateChoices, 2);
    addIntSpec (s, "seq_length", "Sequencer Length", 1, 16, 16);
    addChoiceSpec (s, "seq_direction", "Sequencer Direction", seqDirectionChoices, 0);
    addFloatSpec (s, "seq_swing", "Sequencer Swing", 0, 100, 0, U::Percent, 0);
    addChoiceSpec (s, "seq_key", "Sequencer Key", keyChoices, 0);
    // Index 1 is "Major", which with key index 0 makes C major the default.
    addChoiceSpec (s, "seq_scale", "Sequencer Scale", scaleChoices, 1);
    addIntSpec (s, "seq_octave", "Sequencer Octave", -2, 2, 0);

    // Collected once before the loop, as addChoiceSpec wants a StringArray; every step's record
    // then gets its own copy.
    juce::StringArray chordNames;
    for (const auto& c : chordTypes)
        chordNames.add (c.name);

    for (int st = 0; st < numSteps; ++st)
    {
        const juce::String n = "Step " + juce::String (st + 1);
        // Switches on the first of every four steps, that is steps 1, 5, 9 and so on, because st
        // counts from 0.
        addBoolSpec (s, seqStepParamId (st, "on"), n + " On", st % 4 == 0);
        addIntSpec (s, seqStepParamId (st, "note"), n + " Note", -7, 14, 0);
        // A whole number from 1 to 127, unlike the arpeggiator's step velocity, which is a
        // percentage from 1 to 100. Neither reaches 0, so a step is silenced through its on switch
        // or its type.
        addIntSpec (s, seqStepParamId (st, "velocity"), n + " Velocity", 1, 127, 100);
        addFloatSpec (s, seqStepParamId (st, "gate"), n + " Gate", 5, 100, 80, U::Percent, 0);
        addChoiceSpec (s, seqStepParamId (st, "chord"), n + " Chord", chordNames, 0);
    }

    addBoolSpec (s, "arp_on", "Arp On", false);
    addChoiceSpec (s, "arp_mode", "Arp Mode", arpModeChoices, 0);
    addIntSpec (s, "arp_octaves", "Arp Octaves", 1, 4, 1);
    addChoiceSpec (s, "arp_rate", "Arp Rate", syncRateChoices, 2);
    addFloatSpec (s, "arp_gate", "Arp Gate", 5, 100, 80, U::Percent, 0);
    addFloatSpec (s, "arp_swing", "Arp Swing", 0, 100, 0, U::Percent, 0);
    addBoolSpec (s, "arp_latch", "Arp Latch", false);
    addIntSpec (s, "arp_length", "Arp Steps", 1, 16, 8);

    // A second loop and not part of the one above, so that the arp_ records follow the seq_
    // records in one block. The longer prefix "Arp Step" keeps the displayed names apart from the
    // sequencer's "Step".
    for (int st = 0; st < numSteps; ++st)
    {
        const juce::String n = "Arp Step " + juce::String (st + 1);
        addChoiceSpec (s, arpStepParamId (st, "type"), n + " Type", arpStepTypeChoices, 0);
        addFloatSpec (s, arpStepParamId (st, "velocity"), n + " Velocity", 1, 100, 100, U::Percent, 0);
        addIntSpec (s, arpStepParamId (st, "octave"), n + " Octave", -2, 2, 0);
        addFloatSpec (s, arpStepParamId (st, "length"), n + " Length", 5, 100, 100, U::Percent, 0);
    }

    addBoolSpec (s, "mpe_on", "MPE", false);
    // 48 semitones is the usual per-note bend range in MPE; the ordinary bend range is the
    // separate master_bend_range, which starts at 2.
    addIntSpec (s, "mpe_bend_range", "MPE Bend Range", 1, 96, 48);

    return s;
}
} // namespace kv
