#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Live.h"

class BrimvolterAudioProcessor;

namespace kv
{
// The stereo level meter with its clip lamp at the right end of the header. Each refresh takes
// the peaks the audio thread recorded since the last one; the shown levels fall by a fixed factor
// per refresh unless a new peak holds them up. The lamp shows the processor's clip flag, which only
// a click on the meter clears.
class OutputMeter : public juce::Component,
                    public Live
{
public:
    explicit OutputMeter (BrimvolterAudioProcessor&);
    ~OutputMeter() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void refresh() override;

    // One bar: its background and, for a level above -60 dB, the fill from the bottom.
    static void paintBar (juce::Graphics&, juce::Rectangle<float> area, float level);

    // The bar's arithmetic: the level in dB floored at -60 (a level that is not a number or not
    // above 0 counts as -60), the filled share of the bar (it spans -60 dB to +6 dB) and its colour.
    static float toDecibels (float level) noexcept;
    static float toFillFraction (float level) noexcept;
    static juce::Colour toBarColour (float level) noexcept;

    float getHeldLeft() const noexcept { return heldLeft; }
    float getHeldRight() const noexcept { return heldRight; }

    static constexpr float fallPerRefresh = 0.85f;
    static inline const juce::Colour lampLitColour { 0xffff4a3d };
    static inline const juce::Colour lampDarkColour { 0xff262626 };
    static inline const juce::Colour barBackgroundColour { 0xff1c1c1c };
    static inline const juce::Colour barHotColour { 0xffff4a3d };

private:
    // What the meter draws, so a refresh repaints only when a bar's height, a colour or the lamp
    // changed. Heights are kept in quarters of a logical pixel.
    struct Shown
    {
        int leftQuarters = 0, rightQuarters = 0;
        juce::uint32 leftColour = 0, rightColour = 0;
        bool clipped = false;
        bool operator== (const Shown& o) const noexcept
        {
            return leftQuarters == o.leftQuarters && rightQuarters == o.rightQuarters && leftColour == o.leftColour
                   && rightColour == o.rightColour && clipped == o.clipped;
        }
    };
    Shown computeShown (bool clipped) const noexcept;

    BrimvolterAudioProcessor& processor;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};
} // namespace kv
