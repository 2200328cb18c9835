#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
// A factory preset as shipped by an earlier version: its path relative to the presets folder
// ("Arps/Accent Arp.bvpreset") and the hash of that version's file.
struct FactoryPresetHash
{
    const char* path;
    const char* hash;
};

constexpr int numFactoryPresetHashes = 95;
extern const FactoryPresetHash factoryPresetHashes[numFactoryPresetHashes];

// SHA-256 of the file's bytes with every CR removed, as 64 lower-case hex digits; empty when the
// file cannot be read.
juce::String hashPresetFile (const juce::File& file);

// True when an earlier shipped version with this relative path has the file's hash.
bool isUnmodifiedFactoryPreset (const juce::String& relativePath, const juce::File& file);

// Writes the factory presets that are missing and replaces unchanged copies of earlier versions;
// files the user changed, the current versions and presets without an earlier version stay.
void installFactoryPresets (const juce::File& presetsFolder);
} // namespace kv
