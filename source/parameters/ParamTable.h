/*
 * Declares the choice lists, chord and scale tables and counts that parameter code shares, plus
 * the builder of the parameter specs. The preset code takes its folder names and its number of
 * macro names from here.
 */
#pragma once

#include "ParamSpec.h"
#include <cstdint>

namespace kv
{
// These objects are built during static initialisation, so another source file's static
// initialisers must not read them: the order between files is not fixed.
extern const juce::StringArray oscModeChoices;
extern const juce::StringArray wavetableChoices;
extern const juce::StringArray warpModeChoices;
extern const juce::StringArray filterTypeChoices;
extern const juce::StringArray filterCharacterChoices;
extern const juce::StringArray fxIds;
extern const juce::StringArray fxDisplayNames;
extern const juce::StringArray lfoShapeChoices;
extern const juce::StringArray lfoRateChoices;
extern const juce::StringArray voiceModeChoices;
extern const juce::StringArray glideModeChoices;
extern const juce::StringArray syncRateChoices;
extern const juce::StringArray seqDirectionChoices;
extern const juce::StringArray keyChoices;
extern const juce::StringArray scaleChoices;
extern const juce::StringArray arpModeChoices;
extern const juce::StringArray arpStepTypeChoices;
extern const juce::StringArray presetCategories;

extern const juce::StringArray driveTypeChoices;
extern const juce::StringArray delayTimeChoices;
extern const juce::StringArray reverbTypeChoices;
extern const juce::StringArray stutterLengthChoices;
extern const juce::StringArray stutterHoldChoices;
extern const juce::StringArray reverseLengthChoices;
extern const juce::StringArray grainModeChoices;

struct ChordType
{
    const char* name;
    // A root with notes 4 and 7 semitones above it is 1 + 16 + 128 = 145.
    std::uint64_t intervalMask; // bit n: the note n semitones above the root sounds
};

constexpr int numChordTypes = 35;
extern const ChordType chordTypes[numChordTypes];

extern const std::vector<std::vector<int>> scaleIntervals;

constexpr int numParameters = 350;
constexpr int numOscillators = 4;
constexpr int numLfos = 4;
// Presets number their macro names from 1 to this count.
constexpr int numMacros = 8;
constexpr int numSteps = 16;
constexpr int numEffects = 9;

// Returns by value, so the caller owns the list.
std::vector<ParamSpec> createParamSpecs();
} // namespace kv
