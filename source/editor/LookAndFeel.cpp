#include "LookAndFeel.h"

#include "Theme.h"

namespace kv
{
LookAndFeel::LookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Theme::dark);
}

LookAndFeel::~LookAndFeel() = default;

// Placeholder: the shared instance is only kept alive here.
ScopedDefaultLookAndFeel::ScopedDefaultLookAndFeel() = default;
ScopedDefaultLookAndFeel::~ScopedDefaultLookAndFeel() = default;
LookAndFeel& ScopedDefaultLookAndFeel::get() noexcept { return *shared; }
} // namespace kv
