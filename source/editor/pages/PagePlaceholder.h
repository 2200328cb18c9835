#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Theme.h"

namespace kv
{
// A page that is not built yet: its caption, dimmed, in the middle of its area.
class PagePlaceholder : public juce::Component
{
public:
    explicit PagePlaceholder (const juce::String& caption) : text (caption)
    {
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override
    {
        drawCentredText (g, getLocalBounds(), text, Theme::dimText, 13.0f);
    }

private:
    juce::String text;
};
} // namespace kv
