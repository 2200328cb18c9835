#include "FxDisplay.h"

#include "EffectPictures.h"
#include "../../engine/PluginProcessor.h"

#include <cstring>

namespace kv
{
namespace
{
// Every short name an effect parameter can have, in the order the signature lists them.
constexpr const char* signatureNames[] = { "on", "bits", "rate", "mix", "type", "amount", "tone", "depth",
                                           "time", "feedback", "pingpong", "size", "damping", "length",
                                           "hold", "decay", "pitch", "mode", "density", "spray" };

juce::String parameterId (int effectIndex, const char* shortName)
{
    if (effectIndex < 0 || effectIndex >= fxIds.size())
        return {};
    return fxParamId (effectIndex, shortName);
}
} // namespace

FxDisplay::FxDisplay (BrimvolterAudioProcessor& p, int index)
    : processor (&p), effectIndex (index)
{
    for (const char* name : signatureNames)
    {
        const auto id = parameterId (effectIndex, name);
        if (auto* value = id.isEmpty() ? nullptr : processor->valueTreeState.getRawParameterValue (id))
            values.emplace_back (name, value);
    }
}

FxDisplay::~FxDisplay() = default;

float FxDisplay::getValue (const char* shortName) const
{
    for (const auto& [name, value] : values)
        if (std::strcmp (name, shortName) == 0)
            return value->load (std::memory_order_relaxed);
    return 0.0f;
}

juce::String FxDisplay::getChoiceName (const char* shortName, float value) const
{
    const int index = processor->getParameterIndex (parameterId (effectIndex, shortName));
    if (index < 0 || index >= (int) processor->paramSpecs.size())
        return {};
    const auto& choices = processor->paramSpecs[(size_t) index].choices;
    if (choices.isEmpty())
        return {};
    const float v = std::isfinite (value) ? juce::jlimit (-1.0e6f, 1.0e6f, value) : 0.0f;
    return choices[juce::jlimit (0, choices.size() - 1, (int) std::lround (v))];
}

juce::String FxDisplay::makeSignature() const
{
    juce::String s;
    for (const auto& entry : values)
        s << juce::String (entry.second->load (std::memory_order_relaxed)) << ",";
    return s;
}

void FxDisplay::refresh()
{
    auto s = makeSignature();
    if (s != signature)
    {
        signature = std::move (s);
        repaint();
    }
}

void FxDisplay::paint (juce::Graphics& g)
{
    paintFxPicture (g, effectIndex, getWidth(), getHeight(),
                    [this] (const char* name) { return getValue (name); },
                    [this] (const char* name, float value) { return getChoiceName (name, value); });
}
} // namespace kv
