/*
 * Connects one effect's parameters to the picture painter. Short names are turned into full
 * parameter ids with the effect index, and the painter gets two callbacks that read values and
 * choice texts through them. A signature over the ids that exist for this effect decides when a
 * repaint is requested.
 */
#include "FxDisplay.h"

#include "EffectPictures.h"
#include "ParameterSignature.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>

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
    // An index outside the effect list gives an empty id, which callers treat as no parameter.
    if (effectIndex < 0 || effectIndex >= fxIds.size())
        return {};
    return fxParamId (effectIndex, shortName);
}
} // namespace

FxDisplay::FxDisplay (BrimvolterAudioProcessor& p, int index)
    : processor (&p), effectIndex (index)
{
    // Names this effect lacks are dropped once here, so later signatures cover existing parameters
    // only.
    for (const char* name : signatureNames)
    {
        const auto id = parameterId (effectIndex, name);
        if (id.isNotEmpty() && processor->getParameterIndex (id) >= 0)
            signatureIds.add (id);
    }
}

FxDisplay::~FxDisplay() = default;

float FxDisplay::getValue (const char* shortName) const
{
    const auto id = parameterId (effectIndex, shortName);
    return id.isEmpty() ? 0.0f : readParameterValue (*processor, id);
}

juce::String FxDisplay::getChoiceName (const char* shortName, float value) const
{
    const int index = processor->getParameterIndex (parameterId (effectIndex, shortName));
    if (index < 0 || index >= (int) processor->paramSpecs.size())
        return {};
    const auto& choices = processor->paramSpecs[(size_t) index].choices;
    if (choices.isEmpty())
        return {};
    // The value is made finite and bounded before rounding, as converting NaN or a huge number to
    // an integer has no dependable result. With three choices, 1.6 gives index 2, 7 also gives 2,
    // and -3 or NaN gives 0.
    const float v = std::isfinite (value) ? juce::jlimit (-1.0e6f, 1.0e6f, value) : 0.0f;
    return choices[juce::jlimit (0, choices.size() - 1, (int) std::lround (v))];
}

juce::String FxDisplay::makeSignature() const
{
    return makeParameterSignature (*processor, signatureIds);
}

void FxDisplay::refresh()
{
    auto s = makeSignature();
    if (s != signature)
    {
        signature = std::move (s);
        ++refreshRepaints;
        repaint();
    }
}

void FxDisplay::paint (juce::Graphics& g)
{
    // Values are read at paint time and not taken from the signature.
    paintFxPicture (g, effectIndex, getWidth(), getHeight(),
                    [this] (const char* name) { return getValue (name); },
                    [this] (const char* name, float value) { return getChoiceName (name, value); });
}
} // namespace kv
