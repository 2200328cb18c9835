#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "CachedBackground.h"


class BrimvolterAudioProcessor;

namespace kv
{
// The picture inside an effect panel, drawn from the effect's parameter values alone. Its panel
// calls refresh on every timer tick (the display is not registered itself) and sets its alpha
// while the effect is off; it repaints only when a value it draws changed.
class FxDisplay : public juce::Component,
                  public OpaqueFace
{
public:
    FxDisplay (BrimvolterAudioProcessor& processor, int effectIndex);
    ~FxDisplay() override;

    void paint (juce::Graphics&) override;

    // Rebuilds the signature of the values drawn and repaints when it changed.
    void refresh();

    // The current plain value of this effect's parameter with the short name ("mix", "time"); 0
    // for a name the effect lacks.
    float getValue (const char* shortName) const;
    // The text of a choice parameter's value (the choice at the rounded value, clamped).
    juce::String getChoiceName (const char* shortName, float value) const;

    int getEffectIndex() const noexcept { return effectIndex; }
    const juce::String& getSignature() const noexcept { return signature; }
    // The signature of the values now in the parameter store.
    juce::String makeSignature() const;
    // How often refresh found a change and asked for a repaint.
    int getRefreshRepaints() const noexcept { return refreshRepaints; }

private:
    BrimvolterAudioProcessor* processor;
    int effectIndex;
    juce::String signature;
    // The ids of the effect's parameters among the signature's short names, in signature order.
    juce::StringArray signatureIds;
    int refreshRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxDisplay)
};
} // namespace kv
