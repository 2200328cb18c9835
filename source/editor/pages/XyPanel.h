#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "CachedBackground.h"
#include "XyAxis.h"
#include "XyPad.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// The right-hand column of the FX page: the XY pad and, under it, the X and Y axis sections.
class XyPanel : public juce::Component,
                public OpaqueFace
{
public:
    XyPanel (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~XyPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    XyPad& getPad() noexcept { return pad; }
    XyAxis& getXAxis() noexcept { return xAxis; }
    XyAxis& getYAxis() noexcept { return yAxis; }

private:
    XyPad pad;
    XyAxis xAxis;
    XyAxis yAxis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XyPanel)
};
} // namespace kv
