#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
constexpr const char* presetRootTag = "BRIMVOLTER_PRESET";
constexpr const char* legacyPresetRootTag = "KELVARIN_PRESET";
constexpr const char* presetFileExtension = ".bvpreset";

// The "Presets" folder in the data folder (empty when there is no data folder).
juce::File getPresetsFolder();

// The name a preset is saved under: trimmed, made a legal file name, and "Untitled" when nothing
// is left. Everything that predicts a preset's file name uses this one rule.
juce::String makePresetFileName (const juce::String& presetName);

// A number read from a file as a 32-bit float; NaN when it is not finite or beyond the float range.
float toFiniteFloat (double value);

// The category folder a preset is saved in: the category when it is one of the eight, else "Pads".
juce::String makePresetCategory (const juce::String& category);

// The file a preset of this name and category is saved as (empty when there is no data folder).
// The save and the save dialog's existence test both use it, so they always agree.
juce::File getPresetFile (const juce::String& presetName, const juce::String& category);
} // namespace kv
