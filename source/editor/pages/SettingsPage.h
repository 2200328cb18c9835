#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PagePlaceholder.h"

#include <functional>

class BrimvolterAudioProcessor;

namespace kv
{
class SettingsPage : public PagePlaceholder
{
public:
    SettingsPage (BrimvolterAudioProcessor&, std::function<void (float)> setScaleToUse, std::function<float()> getScaleToUse)
        : PagePlaceholder ("SETTINGS"), setScale (std::move (setScaleToUse)), getScale (std::move (getScaleToUse))
    {
    }

    std::function<void (float)> setScale;
    std::function<float()> getScale;
};
} // namespace kv
