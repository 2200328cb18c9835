#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
// Draws every framework control the editor shows in the theme.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;
};
} // namespace kv
