#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PagePlaceholder.h"

class BrimvolterAudioProcessor;

namespace kv
{
class MacroBar : public PagePlaceholder
{
public:
    explicit MacroBar (BrimvolterAudioProcessor&) : PagePlaceholder ("MACROS") {}
};
} // namespace kv
