#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "../ModSlider.h"

class BrimvolterAudioProcessor;

namespace kv
{
//==============================================================================
// Sixteen knobs under the sequencer's NOTE lane, one per step, each choosing the chord that step
// plays. Its columns line up with the step lanes'; the playing step is highlighted and the knobs
// of steps beyond the sequence length are dimmed.
class ChordLane : public juce::Component,
                  public Live
{
public:
    explicit ChordLane (BrimvolterAudioProcessor& processor);
    ~ChordLane() override;

    Knob& getKnob (int step) noexcept { return *knobs.getUnchecked (step); }
    int getNumKnobs() const noexcept { return knobs.size(); }
    int getShownStep() const noexcept { return shownStep; }
    int getShownLength() const noexcept { return shownLength; }

    // The knobs' opacity: full within the sequence length, dimmed beyond it.
    static float knobAlpha (int step, int length) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Repaints the columns whose highlight changed (all of them when the length changed).
    void refresh() override;

private:
    BrimvolterAudioProcessor* processor;
    juce::OwnedArray<Knob> knobs;
    int shownStep = -1;
    int shownLength = 16;
    std::atomic<float>* lengthValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLane)
};

//==============================================================================
// A button drawn as a die, with its caption on top and one to six pips. The pages roll it after
// each click, once its lanes are randomised; the face is decoration only.
class DiceButton : public juce::Button
{
public:
    DiceButton (const juce::String& caption, int initialFace);
    ~DiceButton() override;

    const juce::String& getCaption() const noexcept { return caption; }
    int getFace() const noexcept { return face; }
    // A new random face, 1..6, then a repaint.
    void roll();

    // The pips of a face as (u, v) positions in the pip square (0..1 each); any face outside 1..5
    // shows six.
    static juce::Array<juce::Point<float>> getPipPositions (int face);
    // The die's rectangle inside a button of that size: it sinks by 1.5 px while pressed.
    static juce::Rectangle<float> getDieBounds (float width, float height, bool down) noexcept;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::String caption;
    int face = 1;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
};
} // namespace kv
