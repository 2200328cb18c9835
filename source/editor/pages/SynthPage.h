#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "PagePlaceholder.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
class SynthPage : public PagePlaceholder
{
public:
    SynthPage (BrimvolterAudioProcessor&, std::vector<Live*>&) : PagePlaceholder ("SYNTH") {}
};
} // namespace kv
