#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "../Live.h"
#include "CachedBackground.h"

#include <atomic>
#include <functional>
#include <optional>

class BrimvolterAudioProcessor;

namespace kv
{
// The pad works in an inner square with this margin on every side.
constexpr int xyPadMargin = 14;

// The pad position (x to the right, y upwards, both 0..1) under a mouse position in a pad of
// width x height, clamped to the edges; nothing while the pad has no inner square to map onto
// (width or height of 28 px or less), so no division by zero can reach the parameters.
std::optional<juce::Point<float>> getXyPadPosition (juce::Point<float> mouse, int width, int height) noexcept;

// Where a pad position (0..1 each, y upwards) is drawn in a pad of width x height.
juce::Point<float> getXyPadPoint (float x, float y, int width, int height) noexcept;

// The field on which the user drags the point that sets xy_x and xy_y (0..100 each). A drag is
// one host gesture per parameter. Dropping a knob's name ("param:<index>") on it opens a menu that
// assigns the parameter to the X or the Y axis.
class XyPad : public juce::Component,
              public OpaqueFace,
              public juce::DragAndDropTarget,
              public Live
{
public:
    explicit XyPad (BrimvolterAudioProcessor& processor);
    // A drag still in progress (the editor closed under the mouse) ends its gestures here.
    ~XyPad() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // Repaints when xy_x or xy_y moved by more than 0.01 since the last repaint it decided.
    void refresh() override;
    // Sets both parameters from a mouse position (inside the gesture mouseDown opened).
    void setFromMouse (juce::Point<float> position);

    // The assign menu for a dropped parameter: a header with its name, then "Assign to X" (id 1)
    // and "Assign to Y" (id 2), each enabled only while that axis does not move it yet.
    static juce::PopupMenu buildAssignMenu (BrimvolterAudioProcessor& processor, int parameterIndex);
    // Acts on the assign menu's result: 1 routes the X axis to the parameter, 2 the Y axis, any
    // other result (dismissed) does nothing.
    static void handleAssignResult (BrimvolterAudioProcessor& processor, int parameterIndex, int result);
    // The shown assign menu's callback. The menu can outlive the pad (and the processor, when the
    // editor closes): it holds a safe pointer and acts only on a chosen item while the pad exists.
    static std::function<void (int)> makeAssignMenuCallback (XyPad& pad, int parameterIndex);
    // Shows the assign menu for a parameter at a point of the screen (a drop opens it a moment
    // after the drop, once the drag image has faded).
    void showAssignMenu (int parameterIndex, juce::Point<int> screenPoint);
    static constexpr int assignMenuDelayMs = 150;

    bool isDropHovering() const noexcept { return dropHover; }
    bool isGestureOpen() const noexcept { return gestureOpen; }
    float getShownX() const noexcept { return shownX; }
    float getShownY() const noexcept { return shownY; }

private:
    static float readValue (const std::atomic<float>* value) noexcept;
    void beginGestures();
    void endGestures();

    BrimvolterAudioProcessor* processor;
    bool dropHover = false;
    float shownX = -1.0f;
    float shownY = -1.0f;
    bool gestureOpen = false;
    juce::RangedAudioParameter* xParameter = nullptr;
    juce::RangedAudioParameter* yParameter = nullptr;
    const std::atomic<float>* xValue = nullptr; // plain values, read without a gesture
    const std::atomic<float>* yValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XyPad)
};
} // namespace kv
