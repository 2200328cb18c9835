/*
 * Reads parameter values by id from the processor's hostValues atomics, either joined into one
 * text for change checks or as a single number. Both ways turn the id into an index and check it
 * against the array first, so an unknown id never reaches the load.
 */
#include "ParameterSignature.h"

#include "engine/processor/PluginProcessor.h"

#include <cmath>

namespace kv
{
namespace
{
void appendValue (juce::String& signature, const BrimvolterAudioProcessor& processor, const juce::String& id)
{
    const int index = processor.getParameterIndex (id);
    if (index >= 0 && index < (int) processor.hostValues.size())
        signature << juce::String ((double) processor.hostValues[(size_t) index]->load (std::memory_order_relaxed));
    // Added for an unknown id too, so later values keep their places: 1, unknown, 0.5 gives
    // "1,,0.5,".
    signature << ",";
}
} // namespace

juce::String makeParameterSignature (const BrimvolterAudioProcessor& processor, std::initializer_list<const char*> ids)
{
    juce::String signature;
    for (const char* id : ids)
        appendValue (signature, processor, juce::String (id));
    return signature;
}

juce::String makeParameterSignature (const BrimvolterAudioProcessor& processor, const juce::StringArray& ids)
{
    juce::String signature;
    for (const auto& id : ids)
        appendValue (signature, processor, id);
    return signature;
}

float readParameterValue (const BrimvolterAudioProcessor& processor, const juce::String& id, float fallback)
{
    const int index = processor.getParameterIndex (id);
    if (index < 0 || index >= (int) processor.hostValues.size())
        return fallback;
    const float value = processor.hostValues[(size_t) index]->load (std::memory_order_relaxed);
    // A NaN or infinity must not reach callers that round the result, as Segments does.
    return std::isfinite (value) ? value : fallback;
}
} // namespace kv
