/*
 * Saves the plugin's sound to preset files and restores it from them. Saving cleans the name and
 * category, builds the XML from parameter values, modulation routes and macro names, and records
 * the names in the state tree once the file is written. Loading runs the other way through
 * loadPresetXml, which replaces the whole sound: whatever a preset leaves out falls back to its
 * default or is removed. Route and state tree changes are made under routeMutex.
 */
#include "PresetFiles.h"
#include "DataFolder.h"
#include "ParamTable.h"
#include "StoredXml.h"
#include "TextCleaning.h"

#include "engine/processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace kv
{
juce::File getPresetsFolder()
{
    const auto folder = getAppDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Presets");
}

juce::String makePresetFileName (const juce::String& presetName)
{
    const auto legal = juce::File::createLegalFileName (presetName.trim()).trim();
    return legal.isEmpty() ? juce::String ("Untitled") : legal;
}

juce::String makePresetCategory (const juce::String& category)
{
    return presetCategories.contains (category) ? category : juce::String ("Pads");
}

juce::File getPresetFile (const juce::String& presetName, const juce::String& category)
{
    const auto presets = getPresetsFolder();
    if (presets == juce::File())
        return {};
    return presets.getChildFile (makePresetCategory (category))
                  .getChildFile (makePresetFileName (presetName) + presetFileExtension);
}

float toFiniteFloat (double value)
{
    // The range test must precede the cast, because converting a double that float cannot hold is
    // undefined. 1e39 therefore gives NaN, which loadPresetXml replaces with the default.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return std::numeric_limits<float>::quiet_NaN();
    return (float) value;
}
} // namespace kv

//==============================================================================
juce::File BrimvolterAudioProcessor::savePreset (const juce::String& name, const juce::String& category)
{
    const auto file = kv::getPresetFile (name, category);
    if (file == juce::File())
        return {};

    // The same cleaning as in getPresetFile, so the names inside the file match its path.
    const auto fileName = kv::makePresetFileName (name);
    const auto categoryName = kv::makePresetCategory (category);
    file.getParentDirectory().createDirectory();

    const auto xml = createPresetXml (fileName, categoryName);

    // The framework writes a temporary file beside the target and then moves it over the target,
    // so a failed write leaves any earlier file as it was.
    if (xml == nullptr || ! xml->writeTo (file, {}))
        return {};

    // Reached only after a successful write, so a failed save keeps the previous names. Locking
    // this late also keeps routeMutex free during the disk write.
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    valueTreeState.state.setProperty ("presetName", fileName, nullptr);
    valueTreeState.state.setProperty ("presetCategory", categoryName, nullptr);
    return file;
}

std::unique_ptr<juce::XmlElement> BrimvolterAudioProcessor::createPresetXml (const juce::String& presetName,
                                                                             const juce::String& categoryName)
{
    auto root = std::make_unique<juce::XmlElement> (kv::presetRootTag);
    root->setAttribute ("name", presetName);
    root->setAttribute ("category", categoryName);
    root->setAttribute ("version", "1");

    auto* params = root->createNewChildElement ("PARAMS");
    for (size_t j = 0; j < paramSpecs.size(); ++j)
    {
        auto* param = params->createNewChildElement ("PARAM");
        param->setAttribute ("id", paramSpecs[j].id);
        // hostValues and paramSpecs share one order, so index j must mean the same parameter in
        // both.
        param->setAttribute ("value", (double) hostValues[j]->load());
    }

    auto* modulation = root->createNewChildElement ("MODULATION");
    for (const auto& route : getModRoutes())
    {
        // The target indexes paramSpecs below, so a route outside it is left out of the file.
        if (route.target < 0 || route.target >= (int) paramSpecs.size())
            continue;
        auto* element = modulation->createNewChildElement ("ROUTE");
        element->setAttribute ("source", route.source);
        // Storing the id instead of the index keeps saved routes correct when paramSpecs is
        // reordered.
        element->setAttribute ("target", paramSpecs[(size_t) route.target].id);
        element->setAttribute ("depth", (double) route.depth);
    }

    auto* macros = root->createNewChildElement ("MACROS");
    for (int i = 1; i <= kv::numMacros; ++i)
    {
        const auto text = getStateProperty ("macroName" + juce::String (i), {}).toString();
        if (text.isNotEmpty())
            macros->setAttribute ("name" + juce::String (i), text);
    }

    return root;
}

// A wrong root tag returns false before anything has changed.
bool BrimvolterAudioProcessor::loadPresetXml (const juce::XmlElement& preset)
{
    if (! preset.hasTagName (kv::presetRootTag) && ! preset.hasTagName (kv::legacyPresetRootTag))
        return false;

    // Values as read; one that is not finite or beyond the 32-bit float range becomes NaN here and
    // the parameter's default below.
    std::unordered_map<juce::String, float> values;
    // A PARAM without a value counts as 0, not as the default, and of two with the same id the
    // later wins.
    if (auto* params = preset.getChildByName ("PARAMS"))
        for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = kv::toFiniteFloat (param->getDoubleAttribute ("value", 0.0));

    // Walking the specs rather than the file's entries resets parameters the preset lacks and
    // ignores ids that no spec has.
    for (const auto& spec : paramSpecs)
    {
        const auto found = values.find (spec.id);
        float v = found != values.end() ? found->second : spec.defaultValue;
        // Must come before jlimit, whose comparisons are all false for NaN and would let it
        // through.
        if (! std::isfinite (v))
            v = spec.defaultValue;
        v = juce::jlimit (spec.minValue, spec.maxValue, v);

        if (auto* parameter = valueTreeState.getParameter (spec.id))
        {
            // The host takes normalised values, so the plain one is snapped first and then
            // converted: in a linear 0..4 range with step 1, 2.6 becomes 3 and is sent as 0.75.
            const auto& range = parameter->getNormalisableRange();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (v)));
        }
    }

    {
        // Held from the clear to the publish, so no other holder of the mutex meets a half-filled
        // route list.
        const std::lock_guard<std::recursive_mutex> lock (routeMutex);
        modRoutes.clear();
        if (auto* modulation = preset.getChildByName ("MODULATION"))
        {
            for (auto* route : modulation->getChildWithTagNameIterator ("ROUTE"))
                restoreModRoute (route->getIntAttribute ("source", 0),
                                 getParameterIndex (route->getStringAttribute ("target")),
                                 route->getDoubleAttribute ("depth", 0.5));
        }
        // Also runs when the preset has no MODULATION element, so the previous routes leave the
        // state too.
        writeModRoutesToState();
        publishModRoutes();
    }

    // The names go into the live tree, which a host restore on another thread may replace.
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    auto& state = valueTreeState.state;
    auto* macros = preset.getChildByName ("MACROS");
    for (int i = 1; i <= kv::numMacros; ++i)
    {
        const juce::Identifier property ("macroName" + juce::String (i));
        const auto attribute = "name" + juce::String (i);
        // createPresetXml omits empty names, so a missing attribute must remove the property, or
        // the previous preset's macro name would remain.
        if (macros != nullptr && macros->hasAttribute (attribute))
            state.setProperty (property, kv::sanitiseText (macros->getStringAttribute (attribute), 24), nullptr);
        else
            state.removeProperty (property, nullptr);
    }

    // The name comes from the XML, not from the file name, so a renamed file still shows its
    // stored name.
    state.setProperty ("presetName", kv::sanitiseText (preset.getStringAttribute ("name", "Untitled"), 64), nullptr);
    state.setProperty ("presetCategory", kv::sanitiseText (preset.getStringAttribute ("category"), 64), nullptr);
    return true;
}

bool BrimvolterAudioProcessor::loadPresetFile (const juce::File& file)
{
    // A file too large or nested too deeply for any preset is refused before it is parsed.
    const auto xml = kv::parseStoredXml (file);
    // A null result short-circuits, leaving the current sound untouched.
    return xml != nullptr && loadPresetXml (*xml);
}

// An otherwise empty preset is enough: loadPresetXml then sets each parameter to its default,
// clears the routes and removes the macro names.
void BrimvolterAudioProcessor::loadInitPreset()
{
    juce::XmlElement init (kv::presetRootTag);
    init.setAttribute ("name", "Init");
    loadPresetXml (init);
}
