// The modulation route list: which source may modulate which parameter, the editing operations,
// the copy in the state tree and the lock-free slots the audio thread reads. Everything here runs
// on the message thread (or the host's thread while it saves or restores the state); the audio
// thread never touches modRoutes.
#include "engine/processor/PluginProcessor.h"
#include "ModulationRoutes.h"
#include "parameters/TextCleaning.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier modulationType { kv::routeXml::modulation };
const juce::Identifier routeType { kv::routeXml::route };
const juce::Identifier sourceProperty { kv::routeXml::source };
const juce::Identifier targetProperty { kv::routeXml::target };
const juce::Identifier depthProperty { kv::routeXml::depth };

constexpr int maxMacroNameLength = 24;

bool isGlobalSource (int source) noexcept
{
    return (source >= 0 && source <= 11) || (source >= 16 && source <= 19);
}

// Macros and the controller-like sources get a depth that sweeps from where the target stands.
bool takesSweepDepth (int source) noexcept
{
    return (source >= kv::SourceMacro1 && source < kv::SourceMacro1 + kv::numMacros)
        || (source >= kv::SourceModWheel && source < kv::numModSources);
}

float finiteClampedDepth (double depth) noexcept
{
    if (! std::isfinite (depth))
        return 0.0f;
    // Clamp before narrowing, so a huge double cannot become an infinite float.
    return (float) juce::jlimit (-1.0, 1.0, depth);
}

// An integer from a stored property the way the framework converts it (leading number of a text),
// without the undefined cast of a double that does not fit an int.
int propertyToInt (const juce::var& value, int fallback)
{
    if (value.isVoid())
        return fallback;
    if (value.isDouble())
    {
        const double d = (double) value;
        if (! std::isfinite (d) || d <= (double) std::numeric_limits<int>::min()
            || d >= (double) std::numeric_limits<int>::max())
            return -1;
        return (int) d;
    }
    return (int) value;
}
} // namespace

//==============================================================================
std::vector<kv::ModRoute> BrimvolterAudioProcessor::getModRoutes() const
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    return modRoutes;
}

int BrimvolterAudioProcessor::findModRoute (int source, int target) const
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    for (size_t i = 0; i < modRoutes.size(); ++i)
        if (modRoutes[i].source == source && modRoutes[i].target == target)
            return (int) i;
    return -1;
}

int BrimvolterAudioProcessor::addModRoute (int source, int target, float depth)
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    if (! canModulate (source, target))
        return -1;

    const int existing = findModRoute (source, target);
    if (existing >= 0)
        return existing;

    if ((int) modRoutes.size() >= kv::maxModRoutes)
        return -1;

    modRoutes.push_back ({ source, target, finiteClampedDepth ((double) depth) });
    writeModRoutesToState();
    publishModRoutes();
    return (int) modRoutes.size() - 1;
}

void BrimvolterAudioProcessor::removeModRoute (int index)
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    if (index < 0 || index >= (int) modRoutes.size())
        return;

    modRoutes.erase (modRoutes.begin() + index);
    writeModRoutesToState();
    publishModRoutes();
}

void BrimvolterAudioProcessor::setModRouteDepth (int index, float depth)
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    if (index < 0 || index >= (int) modRoutes.size())
        return;

    modRoutes[(size_t) index].depth = finiteClampedDepth ((double) depth);
    writeModRoutesToState();
    publishModRoutes();
}

void BrimvolterAudioProcessor::restoreModRoute (int source, int target, double depth)
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    if (! canModulate (source, target) || (int) modRoutes.size() >= kv::maxModRoutes
        || findModRoute (source, target) >= 0)
        return;

    modRoutes.push_back ({ source, target, finiteClampedDepth (depth) });
}

//==============================================================================
bool BrimvolterAudioProcessor::isModulatable (int target) const
{
    if (target < 0 || target >= (int) paramSpecs.size())
        return false;

    const auto& spec = paramSpecs[(size_t) target];
    if (spec.type == kv::ParamType::Bool)
        return false;

    for (const char* prefix : { "macro_", "seq_step_", "arp_step_", "lfo", "xy_", "mpe_" })
        if (spec.id.startsWith (prefix))
            return false;

    if (spec.type == kv::ParamType::Float || spec.type == kv::ParamType::Int)
        return true;

    // Of the choices only the oscillators' wavetable (and position) selections can move.
    return spec.id.endsWith ("_pos") || spec.id.endsWith ("_table");
}

bool BrimvolterAudioProcessor::isXySwitchTarget (int target) const
{
    if (target < 0 || target >= (int) paramSpecs.size())
        return false;

    const auto& id = paramSpecs[(size_t) target].id;
    return id == "filter_fat" || id == "filter_drive_on";
}

bool BrimvolterAudioProcessor::canModulate (int source, int target) const
{
    if (source < 0 || source >= kv::numModSources)
        return false;

    // The XY pad may also flip the filter's two switches.
    if ((source == kv::SourceXyX || source == kv::SourceXyY) && isXySwitchTarget (target))
        return true;

    if (! isModulatable (target))
        return false;

    if (isGlobalSource (source))
        return true;

    // Per-voice sources reach only what a voice computes itself.
    const auto& id = paramSpecs[(size_t) target].id;
    return id.startsWith ("osc") || id.startsWith ("filter_") || id.startsWith ("amp_");
}

float BrimvolterAudioProcessor::getDefaultModDepth (int source, int target) const
{
    if (! takesSweepDepth (source) || target < 0 || target >= (int) paramSpecs.size())
        return 0.5f;

    const auto& range = paramRanges[(size_t) target];
    float host = hostValues[(size_t) target]->load (std::memory_order_relaxed);
    if (! std::isfinite (host))
        host = paramSpecs[(size_t) target].defaultValue;

    const float v = range.convertTo0to1 (juce::jlimit (range.start, range.end, host));
    return v < 0.98f ? 1.0f - v : -v;
}

//==============================================================================
void BrimvolterAudioProcessor::writeModRoutesToState()
{
    writeModRoutesTo (valueTreeState.state);
}

void BrimvolterAudioProcessor::writeModRoutesTo (juce::ValueTree& state) const
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);

    // Remove every stale list, not only the first: a restored state can carry more than one, and a
    // leftover would be the one the next load reads.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (modulationType))
            state.removeChild (i, nullptr);

    juce::ValueTree list (modulationType);
    for (const auto& route : modRoutes)
    {
        if (route.target < 0 || route.target >= (int) paramSpecs.size())
            continue;

        juce::ValueTree child (routeType);
        child.setProperty (sourceProperty, route.source, nullptr);
        child.setProperty (targetProperty, paramSpecs[(size_t) route.target].id, nullptr);
        child.setProperty (depthProperty, (double) route.depth, nullptr);
        list.appendChild (child, nullptr);
    }

    state.appendChild (list, nullptr);
}

void BrimvolterAudioProcessor::loadModRoutesFromState()
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    modRoutes.clear();

    const auto list = valueTreeState.state.getChildWithName (modulationType);
    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        const auto child = list.getChild (i);
        const double depth = (double) child.getProperty (depthProperty, 0.5);
        const int target = getParameterIndex (child.getProperty (targetProperty).toString());
        const int source = propertyToInt (child.getProperty (sourceProperty), 0);
        restoreModRoute (source, target, depth);
    }

    publishModRoutes();
}

void BrimvolterAudioProcessor::publishModRoutes()
{
    const std::lock_guard<std::recursive_mutex> lock (routeMutex);
    modRoutesVersion.fetch_add (1, std::memory_order_acq_rel);
    // Source and depth go in before the target: a reader that loads the target first and sees it
    // in use also sees the fields stored before it (readRouteSlot). Every field is its own atomic,
    // so no reading is ever torn, and the reader checks each field's range.
    const int count = juce::jmin ((int) modRoutes.size(), kv::maxModRoutes);
    for (int i = 0; i < kv::maxModRoutes; ++i)
    {
        auto& slot = routeSlots[i];
        if (i < count)
        {
            const auto& route = modRoutes[(size_t) i];
            slot.source.exchange (route.source);
            slot.depth.exchange (route.depth);
            slot.target.exchange (route.target);
        }
        else
        {
            slot.target.exchange (-1);
        }
    }
}

//==============================================================================
void BrimvolterAudioProcessor::setMacroName (int index, const juce::String& name)
{
    if (index < 0 || index >= kv::numMacros)
        return;

    setStateProperty ("macroName" + juce::String (index + 1), kv::sanitiseText (name, maxMacroNameLength));
}

juce::String BrimvolterAudioProcessor::getMacroName (int index) const
{
    const auto fallback = "MACRO " + juce::String (index + 1);
    if (index < 0 || index >= kv::numMacros)
        return fallback;

    const auto name = getStateProperty ("macroName" + juce::String (index + 1), {}).toString();
    return name.isEmpty() ? fallback : name;
}
