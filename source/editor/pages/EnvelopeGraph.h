#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "CachedBackground.h"

class BrimvolterAudioProcessor;

namespace kv
{
// An ADSR picture drawn from a parameter prefix's attack, decay, sustain and release ("amp",
// "filter" or "mod_env"); it repaints only when one of the four values changed.
class EnvelopeGraph : public juce::Component,
                      public OpaqueFace,
                      public Live
{
public:
    EnvelopeGraph (BrimvolterAudioProcessor& processor, const juce::String& prefix, juce::Colour colour);
    ~EnvelopeGraph() override;

    // Share of the width a segment of t milliseconds takes before rescaling (0.08 at 0 ms).
    static float timeToWidth (float milliseconds) noexcept;

    void paint (juce::Graphics&) override;
    void refresh() override;

    const juce::String& getPrefix() const noexcept { return prefix; }
    juce::Colour getColour() const noexcept { return colour; }

    // The picture, painted again only when a value it shows (or the size or scale) changed.
    CachedBackground picture;

private:
    void paintPicture (juce::Graphics&);

    BrimvolterAudioProcessor* processor = nullptr;
    juce::String prefix;
    juce::String signature;
    juce::Colour colour;
    juce::StringArray ids;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeGraph)
};
} // namespace kv
