#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace kv
{
enum class ParamType : int
{
    Float = 0,
    Int = 1,
    Bool = 2,
    Choice = 3
};

enum class ParamUnit : int
{
    None = 0,
    Percent = 1,
    Hertz = 2,
    Milliseconds = 3,
    Decibels = 4,
    Semitones = 5,
    Cents = 6,
    Pan = 7,
    Bits = 8,
    PerSecond = 9
};

// One automatable parameter. Values are plain (unnormalised) in the units the texts show.
struct ParamSpec
{
    juce::String id;
    juce::String name;
    ParamType type = ParamType::Float;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float skewCentre = 0.0f; // plain value at the middle of the normalised range; <= 0 is linear
    ParamUnit unit = ParamUnit::None;
    juce::StringArray choices;
    int versionHint = 1;
};

void addFloatSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name,
                   float minValue, float maxValue, float defaultValue, ParamUnit unit, float skewCentre);
void addIntSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name,
                 int minValue, int maxValue, int defaultValue);
void addBoolSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name, bool defaultOn);
void addChoiceSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name,
                    const juce::StringArray& choices, int defaultIndex);

juce::String oscParamId (int oscIndex, const char* suffix);
juce::String lfoParamId (int lfoIndex, const char* suffix);
juce::String macroParamId (int macroIndex);
juce::String seqStepParamId (int stepIndex, const char* suffix);
juce::String arpStepParamId (int stepIndex, const char* suffix);
juce::String fxParamId (int fxIndex, const char* suffix);

// Skew that puts `centre` at the middle of start..end, computed in single precision.
float skewForCentre (float start, float end, float centre);
juce::NormalisableRange<float> makeParamRange (const ParamSpec& spec);

juce::String formatParamValue (const ParamSpec& spec, float value);
} // namespace kv
