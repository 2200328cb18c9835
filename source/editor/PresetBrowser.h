#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
// "Favorites.xml" beside the "Presets" folder in the data folder; empty when there is no data folder.
juce::File getFavouritesFile();

// The name of a preset file: the file name without its extension.
juce::String getPresetNameOfFile (const juce::File&);

// The less-than of the preset list: the preset names in natural order (case-insensitive, runs of
// digits by their value, so "Pad 2" comes before "Pad 10").
bool comparePresetFiles (const juce::File& a, const juce::File& b);
void sortPresetFiles (juce::Array<juce::File>& files);

// The replace question's message for a preset that is saved under this name and category: the
// name and the category folder the save will use.
juce::String makeReplaceQuestion (const juce::String& typedName, const juce::String& category);

// Item ids of the preset menu.
namespace presetMenuIds
{
    constexpr int dismissed = 0;
    constexpr int init = 1;
    constexpr int emptyFavourites = 2;  // the disabled placeholder, never returned
    constexpr int firstPreset = 100;    // + the preset's index in the list
}

// Item ids of the main menu.
namespace mainMenuIds
{
    constexpr int website = 1;
    constexpr int showPresetFolder = 2;
    constexpr int restoreFactoryPresets = 3;
    constexpr int checkNow = 4;
    constexpr int automaticChecks = 5;
}
} // namespace kv
