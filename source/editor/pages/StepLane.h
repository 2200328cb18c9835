#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "../../parameters/ParamSpec.h"
#include "../../parameters/ParamTable.h"

#include <atomic>
#include <optional>

class BrimvolterAudioProcessor;

namespace kv
{
//==============================================================================
// The arithmetic shared by the step lanes and the chord lane (w, h: the lane's size; integer
// arithmetic, divisions truncate). The left 84 px hold the lane's caption; the 16 columns share
// the rest, and each cell sits 2 px inside its column.
namespace steps
{
constexpr int labelWidth = 84;
constexpr int numColumns = kv::numSteps;

// Left edge of column i (0..16; 16 gives the right end of the last column).
int columnStart (int i, int width) noexcept;
// The column under x, 0..15 (presses in the caption area give 0, beyond the right edge 15).
int columnAt (int x, int width) noexcept;
// Column i's rectangle over the lane's full height.
juce::Rectangle<int> columnBounds (int i, int width, int height) noexcept;
// Column i's cell: 2 px inside the column on every side, never negative.
juce::Rectangle<int> cellBounds (int i, int width, int height) noexcept;

// The cell fill: the first step of each group of four is lighter, steps at or beyond the
// pattern's length are darkest.
juce::Colour cellShade (int i, int length) noexcept;
// Opacity of a step's glyph: faded beyond the pattern's length.
float stepFade (int i, int length) noexcept;

// The value a press at y sets in a lane h high: the top of the cell area gives the maximum, the
// bottom the minimum. Empty when the lane has no cell area (h of 4 or less).
std::optional<float> valueFromHeight (int y, int height, float minValue, float maxValue) noexcept;
// One mouse-wheel notch on a number: 1 for whole-number parameters, a fortieth of the range for
// continuous ones; up raises, down lowers, clamped to the range.
float wheelValue (const kv::ParamSpec& spec, float current, bool up) noexcept;
// The next (or, backwards, the previous) of the arpeggiator's step types: Note, Rest, Tie, Chord.
int cycleStepType (float current, bool backwards) noexcept;

// The text printed on a value bar: the rounded value, with a "+" for positive whole numbers of a
// parameter that can go negative.
juce::String valueText (const kv::ParamSpec& spec, float value);
} // namespace steps

//==============================================================================
// The 16-column editor of one per-step parameter of the sequencer or the arpeggiator: a caption at
// the left and one cell per step, showing the values, the pattern length and the step that plays
// now. Click, drag and wheel edit the values; every write is one complete change gesture.
class StepLane : public juce::Component,
                 public Live
{
public:
    enum class Kind
    {
        Toggle, // an on/off switch per step (the sequencer's STEP lane)
        Value,  // a number per step, drawn as a bar
        Choice  // the arpeggiator's step type, cycled Note, Rest, Tie, Chord
    };

    StepLane (BrimvolterAudioProcessor& processor, const juce::String& label, const juce::String& idSuffix,
              Kind kind, juce::Colour colour, bool arpeggiatorLane);
    ~StepLane() override;

    // The id of a step's parameter in this lane's family ("seq_step_01_on", "arp_step_16_type").
    juce::String stepParamId (int step, const juce::String& suffix) const;

    int getColumnAt (int x) const noexcept;
    juce::Rectangle<int> getColumnBounds (int i) const noexcept;
    // Whether step i sounds: judged by the step's switch (the sequencer's "on", the arpeggiator's
    // type not being Rest), not by this lane's own parameter.
    bool isStepActive (int i) const noexcept;
    // The Value kind's edit: sets the step under the mouse from the mouse's height.
    void setValueFromHeight (const juce::MouseEvent&);

    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getIdSuffix() const noexcept { return idSuffix; }
    Kind getKind() const noexcept { return kind; }
    juce::Colour getColour() const noexcept { return colour; }
    bool isArpeggiatorLane() const noexcept { return arpeggiatorLane; }
    // The playing step at the last repaint from refresh, -1 when none.
    int getShownPlayStep() const noexcept { return shownPlayStep; }
    const juce::String& getSignature() const noexcept { return signature; }
    // The pattern length now (seq_length or arp_length, rounded).
    int getLength() const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    // Repaints the columns whose values, switches or highlight changed (all of them when the
    // length changed), and nothing when the signature is unchanged.
    void refresh() override;

private:
    float stepValue (int i) const noexcept;
    void write (int step, float value);

    BrimvolterAudioProcessor* processor;
    juce::String label;
    juce::String idSuffix;
    Kind kind;
    juce::Colour colour;
    bool arpeggiatorLane;
    int dragColumn = -1;
    int shownPlayStep = -1;
    int pressY = 0;
    float pressValue = 0.0f;
    // Set when the last press was ignored (in the caption area): the drag that follows it writes
    // nothing.
    bool pressIgnored = true;
    juce::String signature;
    juce::String valuesText; // the signature without the playing step

    // Resolved once: the 16 step ids, their host values, the steps' switches and the length.
    juce::StringArray stepIds;
    juce::StringArray signatureIds;
    const kv::ParamSpec* spec = nullptr;
    std::atomic<float>* values[steps::numColumns] {};
    std::atomic<float>* switches[steps::numColumns] {};
    std::atomic<float>* lengthValue = nullptr;
    const std::atomic<int>* currentStep = nullptr;
    // What each column showed at the last refresh, to repaint only the columns that changed.
    float shownValues[steps::numColumns] {};
    float shownSwitches[steps::numColumns] {};
    float shownLengthValue = -1.0f;
    int shownLength = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepLane)
};
} // namespace kv
