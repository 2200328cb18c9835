#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

class BrimvolterAudioProcessor;

namespace kv
{
// The current plain values of a list of parameters as one text, each value followed by a comma
// ("1,0.5," for the values 1 and 0.5; empty for no ids). A display keeps the text of what it drew
// last and repaints only when a new one differs. An id that names no parameter adds a lone comma.
juce::String makeParameterSignature (const BrimvolterAudioProcessor& processor, std::initializer_list<const char*> ids);
juce::String makeParameterSignature (const BrimvolterAudioProcessor& processor, const juce::StringArray& ids);

// The current plain value of a parameter (its host value), or `fallback` for an id that names no
// parameter or a value that is not a finite number.
float readParameterValue (const BrimvolterAudioProcessor& processor, const juce::String& id, float fallback = 0.0f);
} // namespace kv
