#include "LookAndFeel.h"

#include "Theme.h"

namespace kv
{
LookAndFeel::LookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Theme::dark);
}

LookAndFeel::~LookAndFeel() = default;
} // namespace kv
