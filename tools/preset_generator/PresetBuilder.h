#pragma once

// Builds preset files from recipes through a processor: Init, then the recipe's values through the
// parameters, its routes through addModRoute and its macro names through setMacroName, then the
// same XML builder and text format the processor's own preset saving uses. Every mistake in a
// recipe is an error with a message; nothing is clamped or skipped quietly.

#include "PresetRecipe.h"

class BrimvolterAudioProcessor;

namespace kv::presetgen
{
struct BuiltPreset
{
    juce::String name, category, relativePath;
    juce::MemoryBlock bytes; // the file exactly as written
    juce::String hash;       // kv::hashPresetData of the bytes
};

// The sizes a complete factory preset file falls in.
constexpr size_t minPresetFileSize = 16849, maxPresetFileSize = 17932;

// The text the preset writer produces for the processor's current state.
juce::MemoryBlock writePresetBytes (BrimvolterAudioProcessor& processor, const juce::String& name, const juce::String& category);

// Builds one preset on the processor (its state is replaced). Fails on any mistake in the recipe
// and, unless checkSize is false, on a file outside the factory size range.
juce::Result buildPreset (BrimvolterAudioProcessor& processor, const Recipe& recipe, BuiltPreset& result,
                          bool checkSize = true);

// Builds a list of presets in order; stops at the first failure, whose message names the preset.
juce::Result buildPresets (BrimvolterAudioProcessor& processor, const std::vector<Recipe>& recipes,
                           std::vector<BuiltPreset>& results);

// The current list must be exactly the factory list: 160 presets, 20 per category, whose resource
// names and order are those the program looks up.
juce::Result checkFactoryList (const std::vector<Recipe>& recipes);

// The earlier revisions: distinct paths in path order, each naming a current preset, none equal
// to the current version.
juce::Result checkEarlierRevisions (const std::vector<BuiltPreset>& current, const std::vector<BuiltPreset>& earlier);

// The source file of the earlier-version hash table.
juce::String createHashTableSource (const std::vector<BuiltPreset>& earlier);

// Resource name of a preset: spaces become "_", then "_bvpreset".
juce::String resourceNameOf (const juce::String& presetName);
} // namespace kv::presetgen
