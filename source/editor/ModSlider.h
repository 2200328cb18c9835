#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/modulation/ModRoute.h"
#include "Live.h"
#include "pages/CachedBackground.h"

#include <functional>
#include <memory>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
//==============================================================================
// The arithmetic of the modulation rings and bars, shared by drawing, hit-testing and dragging.

// Centre and outer radius R of a knob's rings, in the slider's own coordinates: the slider's
// bounds inset by 3 px, the largest circle that fits.
struct RingGeometry
{
    float centreX = 0.0f, centreY = 0.0f;
    float radius = 0.0f; // R
};
RingGeometry getRingGeometry (float sliderWidth, float sliderHeight) noexcept;

// Radius of the k-th ring of a control (k counts the control's routes in list order from 0).
float getRingRadius (float outerRadius, int ringIndex) noexcept;

// Whether a ring of that radius is big enough to be drawn.
bool isRingDrawn (float ringRadius) noexcept;

// Which of ringCount rings a press at `distance` from the centre picks: the ring whose radius is
// nearest (the first of equals), or -1 when the press lies inside the cap area
// (distance < (R - 9) x 0.82), beyond R + 4, or there are no rings.
int findNearestRing (float distance, float outerRadius, int ringCount) noexcept;

// Depth after a knob ring drag: dy whole pixels from the press, positive downwards; 150 px (600
// with the fine modifier) move the depth by one full unit. Always finite, within -1..+1.
float getKnobDragDepth (float startDepth, int dy, bool fine) noexcept;

// Depth after a fader bar drag: dx whole pixels from the press over a slider sliderWidth wide
// (max (sliderWidth - 12, 40) px per unit, four times that with the fine modifier). Always
// finite, within -1..+1.
float getFaderDragDepth (float startDepth, int dx, float sliderWidth, bool fine) noexcept;

// The depth read-out shown while a ring or bar is dragged, e.g. "LFO 1 +25%", "VELOCITY 0%".
juce::String formatDepthReadout (const juce::String& sourceDisplayName, float depth);

// The text a control compares on every refresh: "source:depth;" for each of its routes in list
// order, followed by round (effectiveValue x 1000) when there is at least one. Empty without
// routes.
juce::String makeRouteSignature (const std::vector<ModRoute>& routes, int parameterIndex, float effectiveValue);

// A proportion 0..1 of a value; non-finite input gives 0.
double clampProportion (double proportion) noexcept;

//==============================================================================
// A slider whose owner can take over gestures that start on a modulation handle (a ring or a
// bar) before the slider sees them. Positions handed to the hooks are in the slider's coordinates.
class ModSlider : public juce::Slider
{
public:
    ModSlider();
    ~ModSlider() override;

    std::function<void (const juce::MouseEvent&)> onPopupMenu;        // right (pop-up menu) click
    std::function<bool (const juce::MouseEvent&)> onHandleMouseDown;  // true: the press hit a handle
    std::function<bool (const juce::MouseEvent&)> isOverHandle;       // hover test
    std::function<void (const juce::MouseEvent&)> onHandleDrag;       // drag of a captured gesture
    std::function<void (const juce::MouseEvent&)> onHandleMouseUp;    // release of a captured gesture
    bool gestureCaptured = false;                                     // a handle gesture is in progress

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // A drag value that is not a number (a slider too narrow to have a track) keeps the current
    // value, so nothing but finite values reaches the bound parameter.
    double snapValue (double attemptedValue, DragMode) override;

    // A rotary or horizontal face is painted into an image once per value (and size, scale and
    // colour) and copied from there, so the repaints that only move a control's modulation rings
    // or bars at 30 frames a second do not draw the track, ticks, cap or thumb again.
    void paint (juce::Graphics&) override;
    CachedBackground face;

private:
    bool popupGesture = false; // a menu click: its drag and release are not the slider's either

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModSlider)
};

//==============================================================================
// A rotary control bound to one parameter, with one ring per modulation route, the modulated
// value's dot, ring dragging for the depth, "mod:" drops to add a route and a draggable caption
// ("param:<index>", for the XY pad).
class Knob : public juce::Component,
             public juce::DragAndDropTarget,
             public juce::SettableTooltipClient,
             public Live
{
public:
    Knob (BrimvolterAudioProcessor& processor, const juce::String& parameterId, const juce::String& caption, juce::Colour colour);
    ~Knob() override;

    ModSlider slider;
    // Whether there is a value row under the slider (read by resized; setShowValueText relays out).
    bool showValueText = true;
    void setShowValueText (bool shouldShow);

    // Called by the main panel's timer: repaints only when the routes or the modulated value changed.
    void refreshRoutes();
    void refresh() override { refreshRoutes(); }

    int getParameterIndex() const noexcept { return parameterIndex; }
    const juce::String& getCaption() const noexcept { return caption; }
    juce::Colour getColour() const noexcept { return colour; }
    // The route whose ring is being dragged (its index in the route list now), or -1.
    int getActiveRoute() const;
    const juce::String& getOverlayText() const noexcept { return overlayText; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    const juce::String& getRouteSignature() const noexcept { return routeSignature; }
    // The route (index in the processor's list) whose ring is nearest a point in slider
    // coordinates, or -1 (see findNearestRing).
    int findRouteAt (juce::Point<float> sliderPosition) const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void dragRouteDepth (const juce::MouseEvent&);
    int findRouteAt (juce::Point<float> sliderPosition, const std::vector<ModRoute>& routes) const;
    void paintRoutes (juce::Graphics&);
    float getEffectiveValue() const noexcept;
    void updateOwnRoutes();

    // The caption and value rows, painted into images and copied while only the rings move.
    CachedBackground captionRow, valueRow;

    int parameterIndex = -1;
    // The pressed ring's route, held as its source (the target is this control), so a list that
    // changes during the gesture never makes it edit another route.
    int activeSource = -1;
    float dragStartDepth = 0.0f;
    juce::String overlayText;
    BrimvolterAudioProcessor& processor;
    juce::String caption;
    juce::Colour colour;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool dropHighlight = false;
    juce::String routeSignature;
    // This control's own routes, copied from the processor only when its route list changed.
    std::vector<ModRoute> ownRoutes;
    std::uint64_t ownRoutesVersion = ~std::uint64_t (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

//==============================================================================
// A horizontal control bound to one parameter: caption on the left, value on the right, one bar
// per modulation route under the track, the modulated value's dot, bar dragging for the depth of
// the last route and "mod:" drops to add a route.
class Fader : public juce::Component,
              public juce::DragAndDropTarget,
              public Live
{
public:
    Fader (BrimvolterAudioProcessor& processor, const juce::String& parameterId, const juce::String& caption, juce::Colour colour);
    ~Fader() override;

    ModSlider slider;

    void refreshRoutes();
    void refresh() override { refreshRoutes(); }

    int getParameterIndex() const noexcept { return parameterIndex; }
    const juce::String& getCaption() const noexcept { return caption; }
    int getActiveRoute() const;
    const juce::String& getOverlayText() const noexcept { return overlayText; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    const juce::String& getRouteSignature() const noexcept { return routeSignature; }

    // Where, in the fader's coordinates, a proportion 0..1 of the range lies on the slider's
    // track: the same place the slider draws its thumb for that value.
    float getTrackX (double proportion) const;

    // The strip under the track where the route bars and dots lie: all that a route refresh
    // repaints.
    juce::Rectangle<int> getRouteStrip() const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void dragRouteDepth (const juce::MouseEvent&);
    int findRoute() const;
    int findRoute (const std::vector<ModRoute>& routes) const;
    bool hitsHandle (const juce::MouseEvent&) const;
    float getEffectiveValue() const noexcept;
    void updateOwnRoutes();

    BrimvolterAudioProcessor& processor;
    int parameterIndex = -1;
    juce::String caption;
    juce::String routeSignature;
    // This control's own routes, copied from the processor only when its route list changed.
    std::vector<ModRoute> ownRoutes;
    std::uint64_t ownRoutesVersion = ~std::uint64_t (0);
    juce::String overlayText;
    // The caption and value columns, painted into images and copied while only the bars move.
    CachedBackground captionRow, valueRow;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool dropHighlight = false;
    int activeSource = -1; // the dragged bar's route, held as its source
    float dragStartDepth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};
} // namespace kv
