// The knob and the fader: a parameter's slider with its modulation routes drawn as rings or bars,
// their depths dragged on those handles, routes added by dropping a source's badge, and the
// knob's caption dragged onto the XY pad.
#include "ModSlider.h"

#include "engine/processor/PluginProcessor.h"
#include "Controls.h"
#include "ModMenus.h"
#include "Theme.h"

#include <cmath>
#include <utility>

namespace kv
{
namespace
{
// A knob's or fader's own routes, copied again only when the processor's route list changed.
void collectRoutesOf (BrimvolterAudioProcessor& processor, int parameterIndex, std::uint64_t& version,
                      std::vector<ModRoute>& routes)
{
    // The version is read before the list is copied. A change landing between the two leaves an
    // older version with a newer copy, so the next call merely copies again; read the other way
    // round, that change could be missed.
    const auto current = processor.getModRoutesVersion();
    if (current == version)
        return;
    version = current;
    routes.clear();
    for (const auto& route : processor.getModRoutes())
        if (route.target == parameterIndex)
            routes.push_back (route);
}

// A "mod:" source dropped on a control: the route at the source's default depth.
void addDroppedRoute (BrimvolterAudioProcessor& processor, const juce::var& description, int parameterIndex)
{
    const int source = getSourceIndexFromDrag (description);
    processor.addModRoute (source, parameterIndex, processor.getDefaultModDepth (source, parameterIndex));
}
} // namespace

//==============================================================================
RingGeometry getRingGeometry (float sliderWidth, float sliderHeight) noexcept
{
    // Leaves a margin of 3 px on every side and centres the rings in the rest: a 60 x 48 slider
    // gives the centre (30, 24) and the radius 21. Sides under 6 px count as 0 here, so the radius
    // is never negative.
    const float iw = juce::jmax (sliderWidth - 6.0f, 0.0f);
    const float ih = juce::jmax (sliderHeight - 6.0f, 0.0f);
    return { 3.0f + iw / 2.0f, 3.0f + ih / 2.0f, juce::jmin (iw, ih) / 2.0f };
}

float getRingRadius (float outerRadius, int ringIndex) noexcept
{
    // Ring 0 is the outermost and each further ring lies 4 px inside the last. An outer radius of
    // 21 gives 19, 15, 11, 7 and 3, of which isRingDrawn refuses the last.
    return outerRadius - 2.0f - 4.0f * (float) ringIndex;
}

bool isRingDrawn (float ringRadius) noexcept
{
    return ringRadius > 4.0f;
}

int findNearestRing (float distance, float outerRadius, int ringCount) noexcept
{
    // Only a band around the rings counts as a hit, which leaves the middle of the knob to
    // ordinary value drags. For a radius of 21 the band runs from (21 - 9) x 0.82 = 9.84 to 25.
    // The negated >= also turns away a NaN distance.
    if (ringCount <= 0 || ! (distance >= (outerRadius - 9.0f) * 0.82f) || distance > outerRadius + 4.0f)
        return -1;

    int best = -1;
    float bestDistance = 1.0e9f;
    for (int k = 0; k < ringCount; ++k)
    {
        const float off = std::abs (getRingRadius (outerRadius, k) - distance);
        // The strict comparison gives a tie to the outer ring: a distance of 17, halfway between
        // 19 and 15, picks ring 0.
        if (off < bestDistance)
        {
            bestDistance = off;
            best = k;
        }
    }
    return best;
}

namespace
{
// The limit is applied in double before narrowing to float, and a depth that is not finite becomes
// 0, so the drag functions always return a value from -1 to 1.
float clampDepth (double depth) noexcept
{
    return std::isfinite (depth) ? (float) juce::jlimit (-1.0, 1.0, depth) : 0.0f;
}

double finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? (double) value : 0.0;
}
} // namespace

// Screen y grows downwards, so dragging up has a negative dy and raises the depth. From 0.2, 45 px
// up gives 0.2 + 45 / 150 = 0.5; a fine drag over the same distance gives 0.2 + 45 / 600 = 0.275.
float getKnobDragDepth (float startDepth, int dy, bool fine) noexcept
{
    const double pixelsPerUnit = fine ? 600.0 : 150.0;
    return clampDepth (finiteOrZero (startDepth) - (double) dy / pixelsPerUnit);
}

float getFaderDragDepth (float startDepth, int dx, float sliderWidth, bool fine) noexcept
{
    // The divisor is at least 40 px, so a fader too narrow to show a track still gives a depth.
    const double width = std::isfinite (sliderWidth) ? (double) sliderWidth : 0.0;
    // A 212 px slider needs 200 px for a whole unit of depth, so 50 px to the right adds 0.25, or
    // 0.0625 in a fine drag.
    const double pixelsPerUnit = juce::jmax (width - 12.0, 40.0) * (fine ? 4.0 : 1.0);
    return clampDepth (finiteOrZero (startDepth) + (double) dx / pixelsPerUnit);
}

juce::String formatDepthReadout (const juce::String& sourceDisplayName, float depth)
{
    // The sign is chosen from the rounded number, so a depth of 0.004 reads "0%" without a plus,
    // while 0.25 reads "+25%".
    const long percent = std::lround (finiteOrZero (depth) * 100.0);
    return sourceDisplayName + " " + (percent > 0 ? "+" : "") + juce::String ((int) percent) + "%";
}

juce::String makeRouteSignature (const std::vector<ModRoute>& routes, int parameterIndex, float effectiveValue)
{
    juce::String signature;
    for (const auto& route : routes)
        if (route.target == parameterIndex)
            signature << route.source << ":" << juce::String (route.depth) << ";";

    // Without routes the signature stays empty whatever the value does, so an unmodulated control
    // is not repainted on its account.
    if (signature.isNotEmpty())
    {
        const double scaled = (double) effectiveValue * 1000.0;
        // llround is only defined for results that fit its type, so the range is checked first.
        // Rounding to thousandths keeps smaller movements of the value from causing repaints.
        if (std::isfinite (scaled) && std::abs (scaled) < 9.0e15)
            signature << juce::String ((juce::int64) std::llround (scaled));
        else
            signature << "-"; // not a number: still a stable signature
    }
    return signature;
}

// A proportion that is not finite counts as the start of the range, so the drawing code never gets
// a NaN coordinate from it.
double clampProportion (double proportion) noexcept
{
    return std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 0.0;
}

//==============================================================================
ModSlider::ModSlider() = default;
ModSlider::~ModSlider() = default;

void ModSlider::mouseMove (const juce::MouseEvent& e)
{
    // The callbacks are optional: with none set, the control behaves like a plain slider.
    const bool over = isOverHandle != nullptr && isOverHandle (e);
    setMouseCursor (over ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    juce::Slider::mouseMove (e);
}

// Decides who owns the gesture: first the popup menu, then a modulation handle, then the slider
// itself. In the first two cases the base class never sees the press, so the flags set here make
// mouseDrag and mouseUp withhold the rest of the gesture from it too.
void ModSlider::mouseDown (const juce::MouseEvent& e)
{
    popupGesture = false;
    if (e.mods.isPopupMenu() && onPopupMenu != nullptr)
    {
        popupGesture = true;
        onPopupMenu (e);
        return;
    }

    // The handler's return value is the decision: false means no handle was hit and the press goes
    // on to the slider as a value drag.
    if (onHandleMouseDown != nullptr && onHandleMouseDown (e))
    {
        gestureCaptured = true;
        return;
    }

    juce::Slider::mouseDown (e);
}

void ModSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (gestureCaptured)
    {
        if (onHandleDrag != nullptr)
            onHandleDrag (e);
        return;
    }
    if (popupGesture)
        return;
    juce::Slider::mouseDrag (e);
}

void ModSlider::mouseUp (const juce::MouseEvent& e)
{
    if (gestureCaptured)
    {
        // Cleared before the callback and even when none is set, so the next press starts without
        // a captured gesture.
        gestureCaptured = false;
        if (onHandleMouseUp != nullptr)
            onHandleMouseUp (e);
        return;
    }
    // Reads and clears the flag in one step; the release that ends a popup press must not reach a
    // slider that was never pressed.
    if (std::exchange (popupGesture, false))
        return;
    juce::Slider::mouseUp (e);
}

void ModSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isOverHandle != nullptr && isOverHandle (e))
        return; // a double-click on a ring or bar does not reset the parameter
    juce::Slider::mouseDoubleClick (e);
}

// The slider passes values from user gestures through here before taking them. One that is not
// finite is replaced by the current value, so it cannot reach the parameter.
double ModSlider::snapValue (double attemptedValue, DragMode)
{
    return std::isfinite (attemptedValue) ? attemptedValue : getValue();
}

void ModSlider::paint (juce::Graphics& g)
{
    const auto style = getSliderStyle();
    // Only the rotary and the horizontal style go through the cached face; the key below is put
    // together for those two.
    if (! isRotary() && style != juce::Slider::LinearHorizontal)
    {
        juce::Slider::paint (g);
        return;
    }

    const auto rotary = getRotaryParameters();
    // The key has to cover everything the slider's picture depends on: position, range, angles,
    // colours, enabled and hover state and the look-and-feel in use. A property that newly affects
    // the drawing must be added, or an outdated picture could stay on screen.
    CacheKey key;
    key.add ((int) style)
        .add (valueToProportionOfLength (getValue()))
        .add (getPositionOfValue (getValue()))
        .add (findColour (juce::Slider::trackColourId))
        .add (getMinimum())
        .add (getMaximum())
        .add (rotary.startAngleRadians)
        .add (rotary.endAngleRadians)
        .add (isEnabled())
        .add (isMouseOverOrDragging())
        .add (findColour (juce::Slider::rotarySliderFillColourId))
        .add ((std::uint64_t) reinterpret_cast<std::uintptr_t> (&getLookAndFeel()));
    // The call is qualified on purpose: a plain paint (fg) would come back into this method and
    // recurse.
    face.draw (g, *this, key.value, [this] (juce::Graphics& fg) { juce::Slider::paint (fg); });
}

//==============================================================================
namespace
{
// Returns null for an index outside the list, and callers then leave out the default value or the
// value text. The pointer refers into paramSpecs and is meant for immediate use.
const ParamSpec* findSpec (const BrimvolterAudioProcessor& processor, int index) noexcept
{
    if (index < 0 || index >= (int) processor.paramSpecs.size())
        return nullptr;
    return &processor.paramSpecs[(size_t) index];
}

float readEffectiveValue (const BrimvolterAudioProcessor& processor, int index) noexcept
{
    if (index < 0 || index >= (int) processor.effectiveValues.size())
        return 0.0f;
    // Written by the audio thread; a stale value only moves a dot.
    return processor.effectiveValues[(size_t) index].load (std::memory_order_relaxed);
}

// Shared set-up of the knob's and the fader's slider.
void bindSlider (ModSlider& slider, BrimvolterAudioProcessor& processor, const juce::String& parameterId, int parameterIndex,
                 std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment)
{
    // The slider's own text box is switched off because the knob and the fader draw the value
    // themselves.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A double-click returns to the parameter's default; the modifier argument makes a single
    // click with Alt do the same.
    if (const auto* spec = findSpec (processor, parameterIndex))
        slider.setDoubleClickReturnValue (true, (double) spec->defaultValue, juce::ModifierKeys::altModifier);

    // An id the state does not know leaves the slider unbound: it then edits nothing.
    if (processor.valueTreeState.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.valueTreeState, parameterId, slider);
}

juce::String formatSliderValue (const BrimvolterAudioProcessor& processor, int parameterIndex, double value)
{
    if (const auto* spec = findSpec (processor, parameterIndex))
        return formatParamValue (*spec, (float) value);
    return {};
}

void paintDropHighlight (juce::Graphics& g, int w, int h)
{
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 6.0f);
    g.setColour (Theme::accent);
    // The outline is inset by half a pixel to stay inside the component, and the jmax keeps its
    // size from going negative in an empty one.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 6.0f, 1.5f);
}

// Angle 0 points straight up and angles grow clockwise, as in the rotary parameters and
// addCentredArc, so dots and arc ends meet. A quarter turn gives (cx + radius, cy).
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle) noexcept
{
    return { cx + std::sin (angle) * radius, cy - std::cos (angle) * radius };
}
} // namespace

//==============================================================================
Knob::Knob (BrimvolterAudioProcessor& p, const juce::String& parameterId, const juce::String& captionText, juce::Colour c)
    : parameterIndex (p.getParameterIndex (parameterId)), processor (p), caption (captionText), colour (c)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setPopupDisplayEnabled (false, false, nullptr, 2000);

    // The value text belongs to the knob, not to the slider, so a new value has to repaint the
    // knob as well.
    slider.onValueChange = [this] { repaint(); };
    // The event comes from the slider, so its position is in slider coordinates, which is what
    // findRouteAt expects.
    slider.isOverHandle = [this] (const juce::MouseEvent& e) { return findRouteAt (e.position) >= 0; };
    slider.onHandleMouseDown = [this] (const juce::MouseEvent& e)
    {
        // The hit test and the lookups below use the same copy, so the index cannot refer to a
        // list that has changed in between.
        const auto routes = processor.getModRoutes();
        const int index = findRouteAt (e.position, routes);
        if (index < 0)
            return false;
        // The source is remembered instead of the index, because the route's place in the list may
        // shift during the drag. With the parameter it identifies the route.
        activeSource = routes[(size_t) index].source;
        // Each drag step is worked out from this depth and the whole distance since the press, so
        // clamping at an end does not add up over the gesture.
        dragStartDepth = routes[(size_t) index].depth;
        repaint(); // the pressed ring glows
        return true;
    };
    slider.onHandleDrag = [this] (const juce::MouseEvent& e) { dragRouteDepth (e); };
    slider.onHandleMouseUp = [this] (const juce::MouseEvent&)
    {
        activeSource = -1;
        overlayText.clear();
        repaint();
    };
    slider.onPopupMenu = [this] (const juce::MouseEvent&) { showParameterModMenu (processor, parameterIndex, *this); };

    addAndMakeVisible (slider);
    bindSlider (slider, processor, parameterId, parameterIndex, attachment);

    // The same conditions guard mouseDrag, so the hand cursor and the tooltip appear only where
    // the caption can really be dragged.
    if (processor.isModulatable (parameterIndex) && caption.isNotEmpty())
    {
        setMouseCursor (getDragHandCursor());
        setTooltip ("Drag the name onto the XY pad");
    }
}

Knob::~Knob() = default;

void Knob::setShowValueText (bool shouldShow)
{
    if (showValueText == shouldShow)
        return;
    showValueText = shouldShow;
    // The slider's height depends on the value row, and the knob's own size has not changed, so
    // the layout has to be run by hand.
    resized();
    repaint();
}

// Gives -1 both when no ring is being dragged and when the dragged route has left the list.
int Knob::getActiveRoute() const
{
    return activeSource < 0 ? -1 : processor.findModRoute (activeSource, parameterIndex);
}

float Knob::getEffectiveValue() const noexcept
{
    return readEffectiveValue (processor, parameterIndex);
}

int Knob::findRouteAt (juce::Point<float> position) const
{
    return findRouteAt (position, processor.getModRoutes());
}

int Knob::findRouteAt (juce::Point<float> position, const std::vector<ModRoute>& routes) const
{
    const auto geometry = getRingGeometry ((float) slider.getWidth(), (float) slider.getHeight());
    const float d = position.getDistanceFrom ({ geometry.centreX, geometry.centreY });

    // Maps ring numbers to indices in the full route list. With targets 5, 3, 5 and parameter 5 it
    // holds 0 and 2, so a hit on ring 1 returns 2. paintRoutes counts rings in the same order,
    // which is why the ring under the pointer is the one edited.
    std::vector<int> mine;
    for (size_t i = 0; i < routes.size(); ++i)
        if (routes[i].target == parameterIndex)
            mine.push_back ((int) i);

    const int k = findNearestRing (d, geometry.radius, (int) mine.size());
    return k < 0 ? -1 : mine[(size_t) k];
}

void Knob::dragRouteDepth (const juce::MouseEvent& e)
{
    // The route is found again by its pair: if it went meanwhile, the drag edits nothing.
    const int index = getActiveRoute();
    if (index < 0)
        return;

    const float depth = getKnobDragDepth (dragStartDepth, e.getDistanceFromDragStartY(), e.mods.isShiftDown());
    processor.setModRouteDepth (index, depth);
    overlayText = formatDepthReadout (getSourceDisplayName (processor, activeSource), depth);
    repaint();
}

void Knob::resized()
{
    // The caption gets its height first, then the value row, and the slider what is left. At 60 x
    // 70 with a value row the slider is 46 px tall; at a height of 18 the rows take 12 and 6 and
    // it gets none.
    const int w = getWidth(), h = getHeight();
    const int c = juce::jmin (h, 12);
    const int v = showValueText ? juce::jmin (h - c, 12) : 0;
    slider.setBounds (0, c, w, juce::jmax (h - c - v, 0));
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> captionArea (0, 0, w, juce::jmin (h, 12));
    captionRow.draw (g, *this, captionArea, CacheKey().add (caption).value,
                     [&] (juce::Graphics& cg) { drawCentredText (cg, captionArea, caption, Theme::dimText, 10.0f); });

    // Without a value row the read-out lies over the bottom of the slider: paintOverChildren.
    if (showValueText)
    {
        const juce::Rectangle<int> valueArea (0, h - juce::jmin (h, 12), w, juce::jmin (h, 12));
        const bool overlay = overlayText.isNotEmpty();
        const auto text = overlay ? overlayText : formatSliderValue (processor, parameterIndex, slider.getValue());
        // The overlay flag is part of the key because it changes the colour and size of the text,
        // not just its wording.
        valueRow.draw (g, *this, valueArea, CacheKey().add (text).add (overlay).value, [&] (juce::Graphics& vg)
                       { drawCentredText (vg, valueArea, text, overlay ? Theme::accent : Theme::text, overlay ? 9.5f : 10.0f); });
    }

    if (dropHighlight)
        paintDropHighlight (g, w, h);
}

void Knob::paintOverChildren (juce::Graphics& g)
{
    // The rings lie on top of the slider. Drawn in paint they would be covered, since children
    // paint after their parent.
    paintRoutes (g);

    if (overlayText.isEmpty() || showValueText)
        return;

    // On a dark plate, so the arc's ends under it do not cross the text.
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> plateRow (0, h - juce::jmin (h, 12), w, juce::jmin (h, 12));
    const float textWidth = juce::jmin ((float) w, makeFont (9.5f).getStringWidthFloat (overlayText) + 6.0f);
    g.setColour (Theme::dark.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (plateRow.toFloat().withSizeKeepingCentre (textWidth, (float) plateRow.getHeight()), 3.0f);
    drawCentredText (g, plateRow, overlayText, Theme::accent, 9.5f);
}

void Knob::paintRoutes (juce::Graphics& g)
{
    const auto routes = processor.getModRoutes();
    bool any = false;
    for (const auto& route : routes)
        any = any || route.target == parameterIndex;
    // An unmodulated knob gets no rings and no dot for the modulated value either.
    if (! any)
        return;

    const auto geometry = getRingGeometry ((float) slider.getWidth(), (float) slider.getHeight());
    // The geometry is relative to the slider while this painting is relative to the knob, so the
    // slider's origin is added.
    const float cx = (float) slider.getX() + geometry.centreX;
    const float cy = (float) slider.getY() + geometry.centreY;
    const float R = geometry.radius;
    const auto rotary = slider.getRotaryParameters();
    const auto angleOf = [&rotary] (double proportion)
    { return (float) (rotary.startAngleRadians + proportion * (rotary.endAngleRadians - rotary.startAngleRadians)); };

    const double base = clampProportion (slider.valueToProportionOfLength (slider.getValue()));
    const juce::PathStrokeType::JointStyle joints = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle ends = juce::PathStrokeType::rounded;

    int k = 0;
    for (const auto& route : routes)
    {
        if (route.target != parameterIndex)
            continue;

        // The counter moves on even when the ring turns out too small to draw, so the numbering
        // stays in step with findRouteAt.
        const float r = getRingRadius (R, k++);
        if (! isRingDrawn (r))
            continue;

        // The arc stops at the end of the range: a base of 0.7 with a depth of 0.5 ends at 1.0,
        // not 1.2.
        const double t = clampProportion (base + finiteOrZero (route.depth));
        const auto c = getSourceColour (route.source);
        const bool active = route.source == activeSource;

        // A depth too small to see gets no arc, but its dot is still drawn, so the route remains
        // visible.
        if (std::abs (t - base) > 0.002)
        {
            juce::Path arc;
            // The arc is always laid from the smaller angle to the larger, so a negative depth
            // draws back from the base without special handling.
            arc.addCentredArc (cx, cy, r, r, 0.0f, angleOf (juce::jmin (t, base)), angleOf (juce::jmax (t, base)), true);
            if (active)
            {
                // The wide translucent stroke goes down first and the thin opaque one over it,
                // which makes the dragged ring glow.
                g.setColour (c.withAlpha ((juce::uint8) 0x4c));
                g.strokePath (arc, juce::PathStrokeType (6.0f, joints, ends));
                g.setColour (c.withAlpha ((juce::uint8) 0xff));
            }
            else
            {
                g.setColour (c.withAlpha ((juce::uint8) 0xe6));
            }
            g.strokePath (arc, juce::PathStrokeType (2.6f, joints, ends));
        }

        const float dot = active ? 6.0f : 4.0f;
        const auto end = pointOnCircle (cx, cy, r, angleOf (t));
        g.setColour (c);
        g.fillEllipse (end.x - dot / 2.0f, end.y - dot / 2.0f, dot, dot);
    }

    // The modulated value goes through the slider's own mapping, so a skewed range puts this dot
    // on the same scale as the base. It sits at R - 2, the radius of ring 0, and is drawn last so
    // that no ring hides it.
    const double p = clampProportion (slider.valueToProportionOfLength ((double) getEffectiveValue()));
    const auto at = pointOnCircle (cx, cy, R - 2.0f, angleOf (p));
    const juce::Rectangle<float> dot (at.x - 3.0f, at.y - 3.0f, 6.0f, 6.0f);
    g.setColour (Theme::white);
    g.fillEllipse (dot);
    g.setColour (Theme::dark);
    g.drawEllipse (dot, 1.0f);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    // Only presses on the caption row (the knob itself, outside the slider) start a caption drag.
    if (juce::roundToInt (e.getMouseDownPosition().y) > 14 || caption.isEmpty() || ! processor.isModulatable (parameterIndex))
        return;
    // A few pixels of movement are needed, so a plain click on the caption does not start a drag.
    if (e.getDistanceFromDragStart() <= 3)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // mouseDrag keeps arriving while a drag is under way; without the second test each of those
    // events would try to start another.
    if (container == nullptr || container->isDragAndDropActive())
        return;

    const auto font = makeFont (11.0f);
    const int tw = juce::roundToInt (font.getStringWidthFloat (caption));
    // Allows 10 px on each side of the text and starts out transparent, so the corners outside the
    // rounded plate stay clear.
    juce::Image image (juce::Image::ARGB, tw + 20, 20, true);
    {
        juce::Graphics g (image);
        g.setColour (Theme::accent);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) image.getWidth(), (float) image.getHeight(), 10.0f);
        g.setColour (Theme::dark);
        g.setFont (font);
        g.drawText (caption, image.getBounds(), juce::Justification::centred, false);
    }

    // The description carries the parameter index to the drop target. The last argument lets the
    // drag leave this window for the program's other ones.
    container->startDragging (makeParameterDragDescription (parameterIndex), this, juce::ScaledImage (image, 1.0), true);
}

bool Knob::isInterestedInDragSource (const SourceDetails& details)
{
    // Routes the processor would not allow are turned away here, before any highlight is shown or
    // a drop delivered.
    return processor.canModulate (getSourceIndexFromDrag (details.description), parameterIndex);
}

void Knob::itemDragEnter (const SourceDetails&)
{
    dropHighlight = true;
    repaint();
}

void Knob::itemDragExit (const SourceDetails&)
{
    dropHighlight = false;
    repaint();
}

void Knob::itemDropped (const SourceDetails& details)
{
    // A drop ends the hover too, so the highlight is cleared here without relying on itemDragExit.
    dropHighlight = false;
    addDroppedRoute (processor, details.description, parameterIndex);
    repaint();
}

void Knob::updateOwnRoutes() { collectRoutesOf (processor, parameterIndex, ownRoutesVersion, ownRoutes); }

void Knob::refreshRoutes()
{
    updateOwnRoutes();
    auto signature = makeRouteSignature (ownRoutes, parameterIndex, getEffectiveValue());
    // Cheap enough to call repeatedly: as long as neither the routes nor the rounded value
    // changed, nothing is repainted.
    if (signature == routeSignature)
        return;
    routeSignature = std::move (signature);
    // The rings and the modulated value's dot lie within the slider: the caption and value rows
    // around it stay as they are.
    repaint (slider.getBounds());
}

//==============================================================================
Fader::Fader (BrimvolterAudioProcessor& p, const juce::String& parameterId, const juce::String& captionText, juce::Colour colour)
    : processor (p), parameterIndex (p.getParameterIndex (parameterId)), caption (captionText)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setColour (juce::Slider::trackColourId, colour);

    slider.onValueChange = [this] { repaint(); };
    slider.isOverHandle = [this] (const juce::MouseEvent& e) { return hitsHandle (e); };
    slider.onHandleMouseDown = [this] (const juce::MouseEvent& e)
    {
        if (! hitsHandle (e))
            return false;
        const auto routes = processor.getModRoutes();
        const int index = findRoute (routes);
        // hitsHandle looked at its own copy of the list, so the route is checked again in the copy
        // that is used below.
        if (index < 0)
            return false;
        activeSource = routes[(size_t) index].source;
        dragStartDepth = routes[(size_t) index].depth;
        return true;
    };
    slider.onHandleDrag = [this] (const juce::MouseEvent& e) { dragRouteDepth (e); };
    slider.onHandleMouseUp = [this] (const juce::MouseEvent&)
    {
        activeSource = -1;
        overlayText.clear();
        repaint();
    };
    slider.onPopupMenu = [this] (const juce::MouseEvent&) { showParameterModMenu (processor, parameterIndex, *this); };

    addAndMakeVisible (slider);
    bindSlider (slider, processor, parameterId, parameterIndex, attachment);
}

Fader::~Fader() = default;

int Fader::getActiveRoute() const
{
    return activeSource < 0 ? -1 : processor.findModRoute (activeSource, parameterIndex);
}

float Fader::getEffectiveValue() const noexcept
{
    return readEffectiveValue (processor, parameterIndex);
}

int Fader::findRoute() const
{
    return findRoute (processor.getModRoutes());
}

// Searches from the end. The bars of several routes share one strip and later ones are painted
// over earlier ones, so the last match is the one on top, and that is the one a drag edits. An
// empty list gives -1.
int Fader::findRoute (const std::vector<ModRoute>& routes) const
{
    for (int i = (int) routes.size(); --i >= 0;)
        if (routes[(size_t) i].target == parameterIndex)
            return i;
    return -1;
}

bool Fader::hitsHandle (const juce::MouseEvent& e) const
{
    // The handle zone is the lower part of the slider: at a height of 20 it starts below y = 13.
    // Without a route there is no handle, and the whole height stays with the slider.
    return e.position.y > (float) slider.getHeight() / 2.0f + 3.0f && findRoute() >= 0;
}

float Fader::getTrackX (double proportion) const
{
    // The framework's linear slider insets its track; its own positions put the thumb, so every
    // mark beside the thumb goes through them too.
    const double start = (double) slider.getPositionOfValue (slider.getMinimum());
    const double end = (double) slider.getPositionOfValue (slider.getMaximum());
    return (float) ((double) slider.getX() + start + clampProportion (proportion) * (end - start));
}

void Fader::dragRouteDepth (const juce::MouseEvent& e)
{
    // A route removed during the drag gives -1, and the rest of the gesture then changes nothing.
    const int index = getActiveRoute();
    if (index < 0)
        return;

    const float depth = getFaderDragDepth (dragStartDepth, e.getDistanceFromDragStartX(), (float) slider.getWidth(), e.mods.isShiftDown());
    processor.setModRouteDepth (index, depth);
    overlayText = formatDepthReadout (getSourceDisplayName (processor, activeSource), depth);
    repaint();
}

void Fader::resized()
{
    const int w = getWidth(), h = getHeight();
    // The 44 px on the left hold the 40 px caption and a gap, the 52 px on the right the 48 px
    // value column and a gap, so these numbers must change together with those in paint. A 200 px
    // fader leaves the slider 104 px.
    slider.setBounds (44, 0, juce::jmax (juce::jmax (w - 44, 0) - 52, 0), h);
}

void Fader::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    const int cw = juce::jmin (w, 40);
    const juce::Rectangle<int> captionArea (0, 0, cw, h);
    captionRow.draw (g, *this, captionArea, CacheKey().add (caption).value, [&] (juce::Graphics& cg)
                     {
                         cg.setFont (makeFont (10.0f));
                         cg.setColour (Theme::dimText);
                         cg.drawText (caption, captionArea, juce::Justification::centredLeft, true);
                     });

    // The depth read-out is wider than the value column and reaches over the track: it is drawn
    // over the slider (paintOverChildren).
    if (overlayText.isEmpty())
    {
        // In a narrow fader the value column shrinks to what the caption leaves: 30 px at a width
        // of 70, and nothing at 40 or less.
        const int vw = juce::jmax (0, juce::jmin (w - cw, 48));
        const juce::Rectangle<int> valueArea (w - vw, 0, vw, h);
        const auto text = formatSliderValue (processor, parameterIndex, slider.getValue());
        valueRow.draw (g, *this, valueArea, CacheKey().add (text).value, [&] (juce::Graphics& vg)
                       {
                           vg.setFont (makeFont (10.0f));
                           vg.setColour (Theme::text);
                           vg.drawText (text, valueArea, juce::Justification::centredRight, true);
                       });
    }

    const auto routes = processor.getModRoutes();
    const float bottom = (float) slider.getBottom();
    const double base = clampProportion (slider.valueToProportionOfLength (slider.getValue()));
    const float baseX = getTrackX (base);
    bool any = false;
    for (const auto& route : routes)
    {
        if (route.target != parameterIndex)
            continue;
        any = true;
        // Each bar starts from the base value, not from the end of the previous bar, so every
        // route shows its own depth.
        const double f = clampProportion (base + finiteOrZero (route.depth));
        const float endX = getTrackX (f);
        g.setColour (getSourceColour (route.source).withAlpha ((juce::uint8) 0xe6));
        // A negative depth puts the end left of the base, hence the minimum for the left edge and
        // the absolute width. At depth 0 only the end dot below is left.
        g.fillRoundedRectangle (juce::jmin (endX, baseX), bottom - 5.5f, std::abs (endX - baseX), 3.5f, 1.5f);
        g.fillEllipse (endX - 2.5f, bottom - 3.75f - 2.5f, 5.0f, 5.0f);
    }

    if (any)
    {
        // Drawn after the loop so that it lies over the bars; this dot is where all modulation
        // together has moved the value.
        const float x = getTrackX (clampProportion (slider.valueToProportionOfLength ((double) getEffectiveValue())));
        g.setColour (Theme::white);
        g.fillEllipse (x - 2.5f, bottom - 4.0f - 2.5f, 5.0f, 5.0f);
    }

    if (dropHighlight)
        paintDropHighlight (g, w, h);
}

void Fader::paintOverChildren (juce::Graphics& g)
{
    if (overlayText.isEmpty())
        return;

    const int w = getWidth(), h = getHeight();
    const auto font = makeFont (10.0f);
    // The read-out may take up to 120 px but never reaches into the caption: a 200 px fader gives
    // it x 80 to 200.
    const int vw = juce::jmax (0, juce::jmin (w - juce::jmin (w, 40), 120));
    const juce::Rectangle<int> area (w - vw, 0, vw, h);

    // On a dark plate, so the part that lies over the track stays legible.
    const float textWidth = juce::jmin ((float) vw, font.getStringWidthFloat (overlayText));
    // The plate is fitted to the text and then cut to the read-out's area, so a long source name
    // cannot push it over the caption.
    const auto plate = juce::Rectangle<float> ((float) w - textWidth - 5.0f, (float) h / 2.0f - 7.0f, textWidth + 5.0f, 14.0f)
                           .getIntersection (area.toFloat());
    g.setColour (Theme::dark.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (plate, 3.0f);

    g.setFont (font);
    g.setColour (Theme::accent);
    g.drawText (overlayText, area, juce::Justification::centredRight, true);
}

bool Fader::isInterestedInDragSource (const SourceDetails& details)
{
    return processor.canModulate (getSourceIndexFromDrag (details.description), parameterIndex);
}

void Fader::itemDragEnter (const SourceDetails&)
{
    dropHighlight = true;
    repaint();
}

void Fader::itemDragExit (const SourceDetails&)
{
    dropHighlight = false;
    repaint();
}

void Fader::itemDropped (const SourceDetails& details)
{
    dropHighlight = false;
    addDroppedRoute (processor, details.description, parameterIndex);
    repaint();
}

void Fader::updateOwnRoutes() { collectRoutesOf (processor, parameterIndex, ownRoutesVersion, ownRoutes); }

void Fader::refreshRoutes()
{
    updateOwnRoutes();
    auto signature = makeRouteSignature (ownRoutes, parameterIndex, getEffectiveValue());
    // While the routes and the rounded value stay as they were, the fader causes no repaint.
    if (signature == routeSignature)
        return;
    routeSignature = std::move (signature);
    repaint (getRouteStrip());
}

// Has to enclose all that paint draws for the routes, or remains of old marks would stay on
// screen. The highest mark, the value's dot, reaches 6.5 px above the slider's bottom, within the
// 8 px taken here. A slider at x 44, 104 px wide, gives a strip from x 40 to 152.
juce::Rectangle<int> Fader::getRouteStrip() const
{
    // The bars, their end dots and the modulated value's dot, under the track and a dot's
    // radius beyond its ends.
    return juce::Rectangle<int> (slider.getX() - 4, slider.getBottom() - 8, slider.getWidth() + 8, 8).getIntersection (getLocalBounds());
}
} // namespace kv
