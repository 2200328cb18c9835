#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "PagePlaceholder.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
class ArpPage : public PagePlaceholder
{
public:
    ArpPage (BrimvolterAudioProcessor&, std::vector<Live*>&) : PagePlaceholder ("ARP") {}
};

class SeqPage : public PagePlaceholder
{
public:
    SeqPage (BrimvolterAudioProcessor&, std::vector<Live*>&) : PagePlaceholder ("SEQ") {}
};
} // namespace kv
