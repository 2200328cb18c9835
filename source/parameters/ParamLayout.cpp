/*
 * Turns the parameter records into the JUCE layout from which a value tree state is built.
 * createParameterLayout takes the records in order, makes a parameter from each with
 * createParameter and asks getParamGroup for its host group. A group is closed as soon as a record
 * names another one, so the records of one group must stand next to each other; otherwise two
 * groups with the same id arise.
 */
#include "ParamLayout.h"
#include "ParamTable.h"

namespace kv
{
std::pair<juce::String, juce::String> getParamGroup (const ParamSpec& spec)
{
    const auto& id = spec.id;

    for (int i = 1; i <= 4; ++i)
        if (id.startsWith ("osc" + juce::String (i) + "_"))
            return { "osc" + juce::String (i), "Oscillator " + juce::String (i) };

    for (int j = 1; j <= 4; ++j)
        if (id.startsWith ("lfo" + juce::String (j) + "_"))
            return { "lfo" + juce::String (j), "LFO " + juce::String (j) };

    if (id.startsWith ("fx_"))
    {
        // Tested before the effect loop because "fx_crush_on" also begins with "fx_crush_"; this
        // way the switches of the effects share one group.
        if (id.endsWith ("_on"))
            return { "fx_on", "Effects On" };

        for (int k = 0; k < fxIds.size(); ++k)
        {
            if (id.startsWith ("fx_" + fxIds[k] + "_"))
            {
                const auto& display = fxDisplayNames[k];
                // Keeps the first capital and lowers the rest, so "CRUSH" becomes "Crush".
                return { "fx_" + fxIds[k], display.substring (0, 1) + display.substring (1).toLowerCase() };
            }
        }
    }

    static const std::pair<const char*, std::pair<const char*, const char*>> prefixes[] = {
        { "filter_", { "filter", "Filter" } },   { "amp_", { "amp", "Amp Envelope" } },
        { "master_", { "settings", "Settings" } }, { "mod_env_", { "modenv", "Mod Envelope" } },
        { "xy_", { "xy", "XY Pad" } },            { "macro_", { "macros", "Macros" } },
        { "seq_", { "seq", "Sequencer" } },       { "arp_", { "arp", "Arpeggiator" } },
        { "mpe_", { "mpe", "MPE" } },
    };

    for (const auto& p : prefixes)
        if (id.startsWith (p.first))
            return { p.second.first, p.second.second };

    // Also reached by an fx_ id that names no entry of fxIds, since the prefix table has no row
    // for fx_.
    return { "other", "Other" };
}

static std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParamSpec& spec)
{
    const juce::ParameterID pid (spec.id, spec.versionHint);

    switch (spec.type)
    {
        case ParamType::Float:
        {
            // The lambda holds its own copy of the record, because the parameter can outlive the
            // vector that spec refers to.
            auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [copy = spec] (float value, int) { return formatParamValue (copy, value); });
            return std::make_unique<juce::AudioParameterFloat> (pid, spec.name, makeParamRange (spec),
                                                                spec.defaultValue, attributes);
        }
        case ParamType::Int:
            return std::make_unique<juce::AudioParameterInt> (pid, spec.name, juce::roundToInt (spec.minValue),
                                                              juce::roundToInt (spec.maxValue),
                                                              juce::roundToInt (spec.defaultValue));
        case ParamType::Bool:
            return std::make_unique<juce::AudioParameterBool> (pid, spec.name, spec.defaultValue > 0.5f);
        case ParamType::Choice:
            return std::make_unique<juce::AudioParameterChoice> (pid, spec.name, spec.choices,
                                                                 juce::roundToInt (spec.defaultValue));
    }

    jassertfalse;
    return {};
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const std::vector<ParamSpec>& specs)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorParameterGroup> current;

    for (const auto& spec : specs)
    {
        auto parameter = createParameter (spec);
        const auto [groupId, groupName] = getParamGroup (spec);

        if (current == nullptr || current->getID() != groupId)
        {
            if (current != nullptr)
                layout.add (std::move (current));
            current = std::make_unique<juce::AudioProcessorParameterGroup> (groupId, groupName, " | ");
        }

        current->addChild (std::move (parameter));
    }

    // The loop adds a group only when a later one starts, so the last group is still open here and
    // would be missing without this step. With no records, current is null and the layout stays
    // empty.
    if (current != nullptr)
        layout.add (std::move (current));

    return layout;
}
} // namespace kv
