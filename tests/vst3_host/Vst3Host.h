/*
 * Finds the built bundle from a path fixed at compile time, scans it for plug-in types and creates
 * an instance of the first one. createInstance runs findDescription each time, so each instance
 * begins with a new scan. Both return a null pointer when the scan finds nothing, so a caller must
 * test the result before using it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built Brimvolter.vst3 through JUCE's VST3 hosting, as a host would.
struct Vst3Host
{
    // The bundle folder: <name>.vst3/Contents/<architecture>/<name>.so
    static juce::File modulePath()
    {
        // Three steps up from the binary: its architecture folder, then Contents, then the bundle
        // folder itself.
        return juce::File (BRIMVOLTER_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    static std::unique_ptr<juce::PluginDescription> findDescription()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, modulePath().getFullPathName());
        if (found.isEmpty())
            return {};
        return std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        auto description = findDescription();
        if (description == nullptr)
            return {};
        juce::VST3PluginFormat format;
        // The text is not passed on; a failed creation shows only as a null pointer.
        juce::String error;
        return format.createInstanceFromDescription (*description, rate, block, error);
    }
};
