// Saving and restoring the processor's full state in the host's project.
#include "PluginProcessor.h"
#include "parameters/PresetFiles.h"
#include "parameters/StoredXml.h"
#include "parameters/TextCleaning.h"

#include <cmath>
#include <vector>

static constexpr const char* stateType = "KELVARIN";

void BrimvolterAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The routes go into the copy, not into the live tree, so a save on the host's thread never
    // changes what the message thread is editing; the route lock keeps the list steady meanwhile.
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    auto state = valueTreeState.copyState();
    if (! state.isValid())
        return;

    writeModRoutesTo (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// The editor's range of scales (window width / 1550).
constexpr double minUiScale = 0.6, maxUiScale = 1.25;

// The stored editor scale repaired: text that is not a finite number counts as missing; a number
// outside the editor's range is clamped into it, so the next save does not carry it on.
void repairUiScale (juce::ValueTree& tree)
{
    if (! tree.hasProperty ("uiScale"))
        return;

    const auto text = tree.getProperty ("uiScale").toString().trim();
    const double scale = text.getDoubleValue();
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE") || ! text.containsAnyOf ("0123456789")
        || ! std::isfinite (scale))
    {
        tree.removeProperty ("uiScale", nullptr);
        return;
    }

    const double clamped = juce::jlimit (minUiScale, maxUiScale, scale);
    if (clamped != scale)
        tree.setProperty ("uiScale", clamped, nullptr);
}
} // namespace

void BrimvolterAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Text too large or nested too deeply for any state is refused before it is parsed.
    const auto xml = kv::parseStoredXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // The parameter store binds each parameter to the last child of the tree that carries its
    // id, whatever the child's type. So exactly one entry per parameter is kept, the last PARAM
    // child with its id, and repaired below; earlier PARAM children with that id are dropped,
    // and a child of another type loses an id that names a parameter, so that no entry the
    // repair has not seen reaches a parameter.
    const int numChildren = tree.getNumChildren();
    std::vector<int> entryIndex (paramSpecs.size(), -1);
    std::vector<bool> keep ((size_t) numChildren, true);
    bool anyDropped = false;
    for (int c = 0; c < numChildren; ++c)
    {
        auto child = tree.getChild (c);
        const int index = getParameterIndex (child.getProperty ("id").toString());
        if (index < 0)
            continue;

        if (! child.hasType ("PARAM"))
        {
            child.removeProperty ("id", nullptr);
            continue;
        }

        auto& entry = entryIndex[(size_t) index];
        if (entry >= 0)
        {
            keep[(size_t) entry] = false;
            anyDropped = true;
        }
        entry = c;
    }

    std::vector<juce::ValueTree> entries (paramSpecs.size());
    for (size_t j = 0; j < paramSpecs.size(); ++j)
        if (entryIndex[j] >= 0)
            entries[j] = tree.getChild (entryIndex[j]);

    if (anyDropped)
    {
        std::vector<juce::ValueTree> kept;
        for (int c = 0; c < numChildren; ++c)
            if (keep[(size_t) c])
                kept.push_back (tree.getChild (c));
        tree.removeAllChildren (nullptr);
        for (auto& child : kept)
            tree.appendChild (child, nullptr);
    }

    for (size_t j = 0; j < paramSpecs.size(); ++j)
    {
        const auto& spec = paramSpecs[j];
        auto child = entries[j];
        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", spec.id, nullptr);
            child.setProperty ("value", (double) spec.defaultValue, nullptr);
            tree.appendChild (child, nullptr);
        }

        double value = spec.defaultValue;
        if (child.hasProperty ("value"))
            value = child.getProperty ("value").toString().getDoubleValue();

        value = std::isfinite (value) ? juce::jlimit ((double) spec.minValue, (double) spec.maxValue, value)
                                      : (double) spec.defaultValue;
        child.setProperty ("value", value, nullptr);
    }

    for (int i = 1; i <= kv::numMacros; ++i)
    {
        const juce::Identifier property ("macroName" + juce::String (i));
        if (tree.hasProperty (property))
            tree.setProperty (property, kv::sanitiseText (tree.getProperty (property).toString(), 24), nullptr);
    }

    for (auto* property : { "presetName", "presetCategory" })
        if (tree.hasProperty (property))
            tree.setProperty (property, kv::sanitiseText (tree.getProperty (property).toString(), 64), nullptr);

    repairUiScale (tree);

    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    valueTreeState.replaceState (tree);
    loadModRoutesFromState();
}

juce::String BrimvolterAudioProcessor::getPresetName() const
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    const auto& state = valueTreeState.state;
    return state.hasProperty ("presetName") ? state.getProperty ("presetName").toString() : juce::String ("Init");
}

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
    valueTreeState.state.setProperty (name, value, nullptr);
}
