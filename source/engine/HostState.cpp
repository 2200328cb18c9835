// Saving and restoring the processor's full state in the host's project.
#include "PluginProcessor.h"
#include "../parameters/PresetFiles.h"
#include "../parameters/TextCleaning.h"

#include <cmath>

// Root tag that a saved state must carry; setStateInformation ignores data whose root has another
// tag and keeps the current state.
static constexpr const char* stateType = "KELVARIN";

void BrimvolterAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The routes go into the copy, not into the live tree, so a save on the host's thread never
    // changes what the message thread is editing; the route lock keeps the list steady meanwhile.
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    auto state = valueTreeState.copyState();
    if (! state.isValid())
        return;

    // Must come before createXml, or the saved XML would lack the current routes.
    writeModRoutesTo (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BrimvolterAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // After this loop each parameter in paramSpecs has a PARAM child with a finite value within
    // its range. One missing from the saved tree is added with its default, so older or partial
    // data still loads.
    for (const auto& spec : paramSpecs)
    {
        auto child = tree.getChildWithProperty ("id", spec.id);
        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", spec.id, nullptr);
            child.setProperty ("value", (double) spec.defaultValue, nullptr);
            tree.appendChild (child, nullptr);
        }

        // A child without a value keeps the default. Text that is not a number parses as 0 and is
        // then clamped: with a range of 20 to 20000 it becomes 20.
        double value = spec.defaultValue;
        if (child.hasProperty ("value"))
            value = child.getProperty ("value").toString().getDoubleValue();

        // The finite test has to come first, because NaN fails both comparisons in jlimit and
        // would pass through unchanged.
        value = std::isfinite (value) ? juce::jlimit ((double) spec.minValue, (double) spec.maxValue, value)
                                      : (double) spec.defaultValue;
        child.setProperty ("value", value, nullptr);
    }

    // Names are numbered from 1 (macroName1 onwards); one that is absent stays absent.
    for (int i = 1; i <= kv::numMacros; ++i)
    {
        const juce::Identifier property ("macroName" + juce::String (i));
        if (tree.hasProperty (property))
            tree.setProperty (property, kv::sanitiseText (tree.getProperty (property).toString(), 24), nullptr);
    }

    for (auto* property : { "presetName", "presetCategory" })
        if (tree.hasProperty (property))
            tree.setProperty (property, kv::sanitiseText (tree.getProperty (property).toString(), 64), nullptr);

    // An editor scale that is not a finite number counts as missing.
    if (tree.hasProperty ("uiScale"))
    {
        const auto scaleText = tree.getProperty ("uiScale").toString().trim();
        const double scale = scaleText.getDoubleValue();
        if (scaleText.isEmpty() || ! std::isfinite (scale)
            || scaleText.containsIgnoreCase ("nan") || scaleText.containsIgnoreCase ("inf"))
            tree.removeProperty ("uiScale", nullptr);
    }

    // Taken only now, so parsing and cleaning do not hold up other users of the lock. The tree
    // swap and the route reload share one lock, so no other holder sees the new tree with the old
    // routes.
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    valueTreeState.replaceState (tree);
    loadModRoutesFromState();
}

// "Init" stands in only when the property is absent; a stored empty name comes back empty.
juce::String BrimvolterAudioProcessor::getPresetName() const
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    const auto& state = valueTreeState.state;
    return state.hasProperty ("presetName") ? state.getProperty ("presetName").toString() : juce::String ("Init");
}

// A missing category gives an empty string, since a void var converts to one.
juce::String BrimvolterAudioProcessor::getPresetCategory() const
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    return valueTreeState.state.getProperty ("presetCategory").toString();
}

juce::var BrimvolterAudioProcessor::getStateProperty (const juce::Identifier& name, const juce::var& fallback) const
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    return valueTreeState.state.getProperty (name, fallback);
}

void BrimvolterAudioProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    // The null undo manager keeps this change out of any undo history. Tree listeners run on the
    // calling thread with the lock held; as it is recursive, they can call the getters above.
    valueTreeState.state.setProperty (name, value, nullptr);
}
