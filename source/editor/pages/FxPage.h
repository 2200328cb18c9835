#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "PagePlaceholder.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
class FxPage : public PagePlaceholder
{
public:
    FxPage (BrimvolterAudioProcessor&, std::vector<Live*>&) : PagePlaceholder ("FX") {}
};
} // namespace kv
