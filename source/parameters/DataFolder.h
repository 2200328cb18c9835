#pragma once

#include <juce_core/juce_core.h>
#include <initializer_list>
#include <utility>

namespace kv
{
// The per-user data folder: the roaming configuration folder, then "Ostravel", then "Brimvolter".
// Resolved once per process and not created here. An empty juce::File when no configuration folder
// can be found; every writer then fails cleanly instead of writing under the file system's root.
juce::File getAppDataFolder();

// "Settings.xml" in the data folder (empty when there is no data folder).
juce::File getSettingsFile();

// Sets every pair in the settings file in one read-modify-write; a failed write leaves the old file.
void writeSettings (std::initializer_list<std::pair<const char*, juce::String>> pairs);

// The value stored for the key (also when empty), or the fallback.
juce::String readSetting (const juce::String& key, const juce::String& fallback);
} // namespace kv
