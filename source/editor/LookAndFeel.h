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

// While at least one of these exists, one look-and-feel shared by every editor of the process is
// the framework's default, so popup menus, alert windows, tooltips and fonts resolved through the
// default face use the theme and the embedded typeface too. Every editor holds one.
class ScopedDefaultLookAndFeel
{
public:
    ScopedDefaultLookAndFeel();
    ~ScopedDefaultLookAndFeel();

    LookAndFeel& get() noexcept;

private:
    juce::SharedResourcePointer<LookAndFeel> shared;
    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};
} // namespace kv
