/*
 * Builds parameter records and their ids, and derives a value range and a display text from a
 * record. The add functions append to the caller's vector and store bounds and default as float
 * whatever the type, so one struct serves the four types. makeParamRange and formatParamValue
 * branch on the type first and look at the skew centre or the unit only for Float records. The id
 * functions take zero-based indices and write one-based numbers.
 */
#include "ParamSpec.h"
#include "ParamTable.h"

#include <cmath>

namespace kv
{
void addFloatSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name,
                   float minValue, float maxValue, float defaultValue, ParamUnit unit, float skewCentre)
{
    ParamSpec s;
    s.id = std::move (id);
    s.name = std::move (name);
    s.type = ParamType::Float;
    s.minValue = minValue;
    s.maxValue = maxValue;
    s.defaultValue = defaultValue;
    s.unit = unit;
    s.skewCentre = skewCentre;
    specs.push_back (std::move (s));
}

void addIntSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name,
                 int minValue, int maxValue, int defaultValue)
{
    ParamSpec s;
    s.id = std::move (id);
    s.name = std::move (name);
    s.type = ParamType::Int;
    s.minValue = (float) minValue;
    s.maxValue = (float) maxValue;
    s.defaultValue = (float) defaultValue;
    specs.push_back (std::move (s));
}

void addBoolSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name, bool defaultOn)
{
    ParamSpec s;
    s.id = std::move (id);
    s.name = std::move (name);
    s.type = ParamType::Bool;
    s.minValue = 0.0f;
    s.maxValue = 1.0f;
    s.defaultValue = defaultOn ? 1.0f : 0.0f;
    specs.push_back (std::move (s));
}

// The plain value is an index into choices, so nine entries give the range 0 to 8. defaultIndex
// must lie in that range, as it is stored as given.
void addChoiceSpec (std::vector<ParamSpec>& specs, juce::String id, juce::String name,
                    const juce::StringArray& choices, int defaultIndex)
{
    ParamSpec s;
    s.id = std::move (id);
    s.name = std::move (name);
    s.type = ParamType::Choice;
    s.minValue = 0.0f;
    s.maxValue = (float) (choices.size() - 1);
    s.defaultValue = (float) defaultIndex;
    s.choices = choices;
    specs.push_back (std::move (s));
}

// Pads with a zero so that step ids sort in step order as text: the callers turn index 0 into "01"
// and index 15 into "16".
static juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}

juce::String oscParamId (int oscIndex, const char* suffix)
{
    return "osc" + juce::String (oscIndex + 1) + "_" + suffix;
}

juce::String lfoParamId (int lfoIndex, const char* suffix)
{
    return "lfo" + juce::String (lfoIndex + 1) + "_" + suffix;
}

juce::String macroParamId (int macroIndex)
{
    return "macro_" + juce::String (macroIndex + 1);
}

juce::String seqStepParamId (int stepIndex, const char* suffix)
{
    return "seq_step_" + twoDigits (stepIndex + 1) + "_" + suffix;
}

juce::String arpStepParamId (int stepIndex, const char* suffix)
{
    return "arp_step_" + twoDigits (stepIndex + 1) + "_" + suffix;
}

// An index outside fxIds gives an empty middle part, as in "fx__on".
juce::String fxParamId (int fxIndex, const char* suffix)
{
    const juce::String middle = (fxIndex >= 0 && fxIndex < fxIds.size()) ? fxIds[fxIndex] : juce::String();
    return "fx_" + middle + "_" + suffix;
}

float skewForCentre (float start, float end, float centre)
{
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

juce::NormalisableRange<float> makeParamRange (const ParamSpec& spec)
{
    juce::NormalisableRange<float> range (spec.minValue, spec.maxValue, 0.0f, 1.0f, false);

    // The discrete types move in whole steps and keep skew 1, so their positions are evenly
    // spaced.
    if (spec.type == ParamType::Int || spec.type == ParamType::Bool || spec.type == ParamType::Choice)
        range.interval = 1.0f;
    else if (spec.skewCentre > 0.0f)
        range.skew = skewForCentre (spec.minValue, spec.maxValue, spec.skewCentre);

    return range;
}

static juce::String withDecimals (float value, int decimals)
{
    return juce::String ((double) value, decimals);
}

juce::String formatParamValue (const ParamSpec& spec, float x)
{
    switch (spec.type)
    {
        case ParamType::Int:
            return juce::String (juce::roundToInt (x));

        case ParamType::Bool:
            return x > 0.5f ? "On" : "Off";

        case ParamType::Choice:
        {
            if (spec.choices.isEmpty())
                return {};
            // Clamped after rounding, so with three choices a value of 7 shows the last one.
            const int i = juce::jlimit (0, spec.choices.size() - 1, juce::roundToInt (x));
            return spec.choices[i];
        }

        case ParamType::Float:
            break;
    }

    // Only Float records get here; the other types have returned above, whatever their unit says.
    switch (spec.unit)
    {
        case ParamUnit::Percent:
            return juce::String (juce::roundToInt (x)) + " %";

        case ParamUnit::Hertz:
            // The limit is tested before rounding: 1000 reads "1.00 kHz", but 999.7 reads "1000
            // Hz".
            if (x >= 1000.0f)
                return withDecimals (x / 1000.0f, 2) + " kHz";
            if (x < 10.0f)
                return withDecimals (x, 2) + " Hz";
            return juce::String (juce::roundToInt (x)) + " Hz";

        case ParamUnit::Milliseconds:
            if (x >= 1000.0f)
                return withDecimals (x / 1000.0f, 2) + " s";
            return juce::String (juce::roundToInt (x)) + " ms";

        case ParamUnit::Decibels:  return withDecimals (x, 1) + " dB";
        case ParamUnit::Semitones: return withDecimals (x, 1) + " st";
        case ParamUnit::Cents:     return juce::String (juce::roundToInt (x)) + " ct";

        case ParamUnit::Pan:
            // The letter replaces the sign, so -30 reads "30 L" and 30 reads "30 R".
            if (std::abs (x) < 0.5f)
                return "C";
            if (x < 0.0f)
                return juce::String (juce::roundToInt (-x)) + " L";
            return juce::String (juce::roundToInt (x)) + " R";

        case ParamUnit::Bits:      return withDecimals (x, 1) + " bit";
        case ParamUnit::PerSecond: return withDecimals (x, 1) + " /s";
        case ParamUnit::None:      break;
    }

    return withDecimals (x, 2);
}
} // namespace kv
