#include "PresetBuilder.h"

#include "engine/processor/PluginProcessor.h"
#include "parameters/EmbeddedResources.h"
#include "parameters/FactoryPresets.h"
#include "parameters/PresetFiles.h"
#include "parameters/TextCleaning.h"

#include <cmath>
#include <map>

namespace kv::presetgen
{
namespace
{
// The category order of the resource list.
const char* const resourceCategoryOrder[] = { "Arps", "Bass", "Chords", "Effects", "Leads", "Pads", "Sequences", "Textures" };
constexpr int presetsPerCategory = 20;

juce::Result fail (const Recipe& recipe, const juce::String& message)
{
    return juce::Result::fail (presetRelativePath (recipe) + ": " + message);
}

juce::String describe (const RecipeValue& v)
{
    return v.choiceText.isNotEmpty() ? "\"" + v.choiceText + "\"" : juce::String (v.number, 6);
}

// The plain value a recipe entry stands for, checked against the parameter without changing it.
juce::Result resolveValue (const BrimvolterAudioProcessor& processor, const RecipeValue& v, float& plain)
{
    const int index = processor.getParameterIndex (v.id);
    if (index < 0)
        return juce::Result::fail ("unknown parameter id " + v.id);

    const auto& spec = processor.paramSpecs[(size_t) index];
    if (v.choiceText.isNotEmpty())
    {
        if (spec.type != kv::ParamType::Choice)
            return juce::Result::fail (v.id + " is not a choice parameter but is given the text " + describe (v));
        const int choice = spec.choices.indexOf (v.choiceText);
        if (choice < 0)
            return juce::Result::fail (v.id + " has no choice " + describe (v));
        plain = (float) choice;
    }
    else
    {
        plain = v.number;
    }

    if (! std::isfinite (plain))
        return juce::Result::fail (v.id + " is given a value that is not finite");
    if (plain < spec.minValue || plain > spec.maxValue)
        return juce::Result::fail (v.id + " = " + describe (v) + " is outside " + juce::String (spec.minValue)
                                   + " .. " + juce::String (spec.maxValue));

    const auto& range = processor.paramRanges[(size_t) index];
    if (range.snapToLegalValue (plain) != plain)
        return juce::Result::fail (v.id + " = " + describe (v) + " is not one of its legal values (it would become "
                                   + juce::String (range.snapToLegalValue (plain), 6) + ")");
    return juce::Result::ok();
}
} // namespace

juce::String resourceNameOf (const juce::String& presetName)
{
    return presetName.replaceCharacter (' ', '_') + "_bvpreset";
}

juce::MemoryBlock writePresetBytes (BrimvolterAudioProcessor& processor, const juce::String& name, const juce::String& category)
{
    juce::MemoryBlock bytes;
    const auto xml = processor.createPresetXml (name, category);
    juce::MemoryOutputStream out (bytes, false);
    // The default text format: the one the processor's preset saving writes files with.
    xml->writeTo (out, juce::XmlElement::TextFormat());
    out.flush();
    return bytes;
}

juce::Result buildPreset (BrimvolterAudioProcessor& processor, const Recipe& recipe, BuiltPreset& result, bool checkSize)
{
    if (! recipe.problems.isEmpty())
        return fail (recipe, recipe.problems.joinIntoString ("; "));
    if (! kv::presetCategories.contains (recipe.category))
        return fail (recipe, "unknown category \"" + recipe.category + "\"");
    if (recipe.name.isEmpty() || kv::makePresetFileName (recipe.name) != recipe.name
        || kv::sanitiseText (recipe.name, 64) != recipe.name)
        return fail (recipe, "the name \"" + recipe.name + "\" is not usable as it stands as a file name");

    processor.loadInitPreset();

    // Values: each id once, inside its range, already one of its legal values.
    std::map<juce::String, float> intended;
    for (const auto& v : recipe.values)
    {
        float plain = 0.0f;
        const auto checked = resolveValue (processor, v, plain);
        if (checked.failed())
            return fail (recipe, checked.getErrorMessage());
        if (! intended.emplace (v.id, plain).second)
            return fail (recipe, "sets " + v.id + " twice");
        processor.setParameterValue (v.id, plain);
    }

    // What the parameters hold now is the value asked for, up to the float steps of the
    // normalised round trip.
    for (const auto& [id, plain] : intended)
    {
        const int index = processor.getParameterIndex (id);
        const auto& spec = processor.paramSpecs[(size_t) index];
        const float held = processor.getHostValuePointer (id)->load();
        const float tolerance = 1.0e-5f * (spec.maxValue - spec.minValue);
        if (! (std::abs (held - plain) <= tolerance))
            return fail (recipe, id + " holds " + juce::String (held, 8) + " after being set to " + juce::String (plain, 8));
    }

    // Values carried over exactly from an earlier file: the same float up to two steps of rounding.
    for (const auto& v : recipe.values)
    {
        if (! v.hasStored)
            continue;
        auto* hostValue = processor.getHostValuePointer (v.id);
        const float held = hostValue->load();
        const auto stored = (float) v.stored;
        if (! std::isfinite (stored) || std::abs ((double) stored - v.stored) > 1.0e-15 * std::abs (v.stored))
            return fail (recipe, v.id + ": the stored value " + juce::String (v.stored, 17) + " is not a float");
        const float lower = std::nextafter (std::nextafter (held, -INFINITY), -INFINITY);
        const float upper = std::nextafter (std::nextafter (held, INFINITY), INFINITY);
        if (stored < lower || stored > upper)
            return fail (recipe, v.id + ": the stored value " + juce::String (v.stored, 17)
                                     + " is more than two float steps from " + juce::String (held, 9));
        hostValue->store (stored);
    }

    // Routes: allowed pairs only, each pair once, at most the route limit, depths in -1..1.
    if ((int) recipe.routes.size() > kv::maxModRoutes)
        return fail (recipe, juce::String ((int) recipe.routes.size()) + " routes (at most "
                                 + juce::String (kv::maxModRoutes) + ")");
    for (const auto& r : recipe.routes)
    {
        const int target = processor.getParameterIndex (r.target);
        const auto pair = "route " + juce::String (r.source) + " -> " + r.target;
        if (target < 0)
            return fail (recipe, pair + ": unknown parameter id");
        if (! processor.canModulate (r.source, target))
            return fail (recipe, pair + ": this source may not modulate this parameter");
        if (processor.findModRoute (r.source, target) >= 0)
            return fail (recipe, pair + ": the pair is already routed");
        if (! std::isfinite (r.depth) || r.depth < -1.0f || r.depth > 1.0f)
            return fail (recipe, pair + ": depth " + juce::String (r.depth) + " is outside -1 .. 1");
        if (r.depth == 0.0f)
            return fail (recipe, pair + ": depth 0 does nothing");

        const int expectedIndex = (int) processor.getModRoutes().size();
        if (processor.addModRoute (r.source, target, r.depth) != expectedIndex)
            return fail (recipe, pair + ": refused by the route list");
    }

    // Macro names: stored exactly as given.
    for (int i = 0; i < (int) recipe.macroNames.size(); ++i)
    {
        const auto& macroName = recipe.macroNames[(size_t) i];
        if (macroName.isEmpty())
            continue;
        if (kv::sanitiseText (macroName, 24) != macroName)
            return fail (recipe, "macro name \"" + macroName + "\" would not be stored as it stands");
        processor.setMacroName (i, macroName);
    }

    result.name = recipe.name;
    result.category = recipe.category;
    result.relativePath = presetRelativePath (recipe);
    result.bytes = writePresetBytes (processor, recipe.name, recipe.category);
    result.hash = kv::hashPresetData (result.bytes.getData(), result.bytes.getSize());

    const auto size = result.bytes.getSize();
    if (checkSize && (size < minPresetFileSize || size > maxPresetFileSize))
        return fail (recipe, "the file has " + juce::String ((juce::int64) size) + " bytes, outside "
                                 + juce::String ((int) minPresetFileSize) + " .. " + juce::String ((int) maxPresetFileSize));
    return juce::Result::ok();
}

juce::Result buildPresets (BrimvolterAudioProcessor& processor, const std::vector<Recipe>& recipes,
                           std::vector<BuiltPreset>& results)
{
    results.clear();
    results.reserve (recipes.size());
    for (const auto& recipe : recipes)
    {
        BuiltPreset built;
        const auto r = buildPreset (processor, recipe, built);
        if (r.failed())
            return r;
        results.push_back (std::move (built));
    }
    processor.loadInitPreset();
    return juce::Result::ok();
}

juce::Result checkFactoryList (const std::vector<Recipe>& recipes)
{
    constexpr int numPresets = kv::numEmbeddedResources - 1;
    if ((int) recipes.size() != numPresets)
        return juce::Result::fail (juce::String ((int) recipes.size()) + " presets instead of " + juce::String (numPresets));

    for (int i = 0; i < numPresets; ++i)
    {
        const auto& recipe = recipes[(size_t) i];
        const juce::String expectedCategory = resourceCategoryOrder[i / presetsPerCategory];
        const juce::String expectedResource = kv::embeddedResourceNames[i + 1];
        if (recipe.category != expectedCategory)
            return fail (recipe, "listed at place " + juce::String (i + 1) + ", which belongs to category " + expectedCategory);
        if (resourceNameOf (recipe.name) != expectedResource)
            return fail (recipe, "listed at place " + juce::String (i + 1) + ", which belongs to the resource " + expectedResource);
    }
    return juce::Result::ok();
}

juce::Result checkEarlierRevisions (const std::vector<BuiltPreset>& current, const std::vector<BuiltPreset>& earlier)
{
    for (size_t i = 0; i < earlier.size(); ++i)
    {
        const auto& e = earlier[i];
        if (i > 0 && ! (earlier[i - 1].relativePath.compare (e.relativePath) < 0))
            return juce::Result::fail (e.relativePath + ": earlier revisions must be in strict path order");

        const BuiltPreset* now = nullptr;
        for (const auto& c : current)
            if (c.relativePath == e.relativePath)
                now = &c;
        if (now == nullptr)
            return juce::Result::fail (e.relativePath + ": an earlier revision of a preset that is not shipped");
        if (now->hash == e.hash)
            return juce::Result::fail (e.relativePath + ": the earlier revision equals the current version");
        if (e.category == "Effects")
            return juce::Result::fail (e.relativePath + ": Effects presets have no earlier revision");
    }
    return juce::Result::ok();
}

juce::String createHashTableSource (const std::vector<BuiltPreset>& earlier)
{
    juce::String s;
    s << "#include \"FactoryPresets.h\"\n"
         "\n"
         "namespace kv\n"
         "{\n"
         "// The first shipped revision of the factory presets that have since changed. These are the\n"
         "// project's own earlier outputs: the files tools/preset_generator builds from\n"
         "// tools/preset_generator/RecipesRevision1.cpp, hashed with hashPresetFile's rule. The installer\n"
         "// replaces a copy on disk that still equals one of these, and leaves every other file alone.\n"
         "// Generated by scripts/generate_presets.sh; do not edit by hand.\n"
         "const FactoryPresetHash factoryPresetHashes[numFactoryPresetHashes] = {\n";
    for (size_t i = 0; i < earlier.size(); ++i)
        s << "    { \"" << earlier[i].relativePath << "\", \"" << earlier[i].hash << "\" }"
          << (i + 1 < earlier.size() ? "," : "") << "\n";
    s << "};\n"
         "} // namespace kv\n";
    return s;
}
} // namespace kv::presetgen
