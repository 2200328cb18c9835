#pragma once

#include "ParamSpec.h"
#include <utility>

namespace kv
{
// Host group (id, name) of a parameter record.
std::pair<juce::String, juce::String> getParamGroup (const ParamSpec& spec);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const std::vector<ParamSpec>& specs);
} // namespace kv
