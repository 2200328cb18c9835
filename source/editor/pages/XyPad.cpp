/*
 * Maps mouse positions onto two percent parameters, draws the point they set, and turns a dropped
 * parameter into a modulation route. A press opens a gesture on both parameters, each drag step
 * writes through setFromMouse, and release or destruction closes the gesture. Painting reads the
 * values back from the processor's atomics, so a change from the host and one from the mouse reach
 * the screen the same way. A drop passes through a delayed call, an asynchronous menu and its
 * callback; the pad may be gone at either wait, so both lambdas hold a safe pointer.
 */
#include "XyPad.h"

#include "../Controls.h"
#include "../Theme.h"
#include "engine/processor/PluginProcessor.h"

#include <cmath>

namespace kv
{
namespace
{
constexpr float margin = (float) xyPadMargin;
const juce::Colour middleLineColour { 0xff262a33 };

// Percent to 0..1 for drawing: 25 gives 0.25 and 150 gives 1. The finite test comes first because
// clamping does not remove a NaN, which would otherwise end up in the drawing coordinates.
float unit (float percent) noexcept
{
    return std::isfinite (percent) ? juce::jlimit (0.0f, 1.0f, percent / 100.0f) : 0.0f;
}

void sendValue (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;
    // The host takes normalised values, so the plain value is snapped to the parameter's range
    // first and then converted; in a linear 0..100 range, 25 is sent as 0.25.
    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}
} // namespace

std::optional<juce::Point<float>> getXyPadPosition (juce::Point<float> mouse, int width, int height) noexcept
{
    const float pw = (float) juce::jmax (width - 2 * xyPadMargin, 0);
    const float ph = (float) juce::jmax (height - 2 * xyPadMargin, 0);
    if (pw <= 0.0f || ph <= 0.0f || ! std::isfinite (mouse.x) || ! std::isfinite (mouse.y))
        return std::nullopt;

    // In a pad 228 px wide the inner square is 200 px, so a mouse at x = 64 gives (64 - 14) / 200
    // = 0.25; one at x = 5 falls in the margin and clamps to 0.
    const float x = juce::jlimit (0.0f, 1.0f, (mouse.x - margin) / pw);
    // Measured up from the bottom edge of the inner square, since component coordinates grow
    // downwards: with a height of 228, a mouse at y = 64 gives (228 - 14 - 64) / 200 = 0.75.
    const float y = juce::jlimit (0.0f, 1.0f, ((float) height - margin - mouse.y) / ph);
    return juce::Point<float> (x, y);
}

juce::Point<float> getXyPadPoint (float x, float y, int width, int height) noexcept
{
    const float pw = (float) juce::jmax (width - 2 * xyPadMargin, 0);
    const float ph = (float) juce::jmax (height - 2 * xyPadMargin, 0);
    // The inverse of getXyPadPosition: 0.25 and 0.75 in a 228 x 228 pad lead back to (64, 64).
    // Nothing is clamped here, so callers pass 0..1; without an inner square the point falls on
    // (14, 14).
    return { margin + x * pw, margin + ph - y * ph };
}

//==============================================================================
XyPad::XyPad (BrimvolterAudioProcessor& p)
    : processor (&p),
      xParameter (p.valueTreeState.getParameter ("xy_x")),
      yParameter (p.valueTreeState.getParameter ("xy_y")),
      xValue (p.valueTreeState.getRawParameterValue ("xy_x")),
      yValue (p.valueTreeState.getRawParameterValue ("xy_y"))
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

XyPad::~XyPad()
{
    // A component deleted during a drag gets no mouseUp, and the host would be left with two open
    // gestures. After a normal release this does nothing.
    endGestures();
}

float XyPad::readValue (const std::atomic<float>* value) noexcept
{
    // Relaxed order is enough: the number is used by itself and no other data is read on the
    // strength of it.
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void XyPad::beginGestures()
{
    // Keeps begin and end calls paired: a second call while the gesture is open must not begin it
    // again.
    if (gestureOpen)
        return;
    gestureOpen = true;
    if (xParameter != nullptr)
        xParameter->beginChangeGesture();
    if (yParameter != nullptr)
        yParameter->beginChangeGesture();
}

void XyPad::endGestures()
{
    if (! gestureOpen)
        return;
    // Cleared before the host is told, so a listener that calls back into the pad cannot end the
    // gesture twice.
    gestureOpen = false;
    if (xParameter != nullptr)
        xParameter->endChangeGesture();
    if (yParameter != nullptr)
        yParameter->endChangeGesture();
}

void XyPad::mouseDown (const juce::MouseEvent& e)
{
    // A pad with no inner square does nothing at all: no value to set, so no gesture either.
    if (! getXyPadPosition (e.position, getWidth(), getHeight()))
        return;
    // Must come before the first value, so that the jump to the pressed point belongs to the same
    // gesture as the drag.
    beginGestures();
    setFromMouse (e.position);
}

void XyPad::mouseDrag (const juce::MouseEvent& e)
{
    // A press that mouseDown turned down opened no gesture, so its drag sets nothing even if the
    // pad grows meanwhile.
    if (gestureOpen)
        setFromMouse (e.position);
}

void XyPad::mouseUp (const juce::MouseEvent&)
{
    endGestures();
}

void XyPad::setFromMouse (juce::Point<float> position)
{
    const auto value = getXyPadPosition (position, getWidth(), getHeight());
    if (! value)
        return; // too small to map: never a NaN into the parameters

    sendValue (xParameter, 100.0f * value->x);
    sendValue (yParameter, 100.0f * value->y);
    // Lets the point follow the mouse at once instead of at the next periodic refresh.
    refresh();
}

void XyPad::refresh()
{
    const float x = readValue (xValue), y = readValue (yValue);
    // The comparison is with the values last accepted here, so slow drift adds up: steps of 0.004
    // trigger a repaint at the third, at 0.012. The initial -1 makes the first refresh repaint for
    // any value in 0..100.
    if (std::abs (x - shownX) > 0.01f || std::abs (y - shownY) > 0.01f)
    {
        shownX = x;
        shownY = y;
        repaint();
    }
}

//==============================================================================
void XyPad::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float pw = (float) juce::jmax (w - 2 * xyPadMargin, 0);
    const float ph = (float) juce::jmax (h - 2 * xyPadMargin, 0);
    const float x = unit (readValue (xValue)), y = unit (readValue (yValue));
    const auto point = getXyPadPoint (x, y, w, h);

    paintInset (g, getLocalBounds().toFloat(), 8.0f);

    for (int i = 1; i <= 7; ++i)
    {
        const float t = (float) i * 0.125f;
        // Seven lines cut the square into eighths; the fourth lies at 0.5 and gets the middle
        // colour.
        g.setColour (i == 4 ? middleLineColour : Theme::grid);
        if (ph > 0.0f)
            g.drawVerticalLine (juce::roundToInt (margin + t * pw), margin, margin + ph);
        if (pw > 0.0f)
            g.drawHorizontalLine (juce::roundToInt (margin + t * ph), margin, margin + pw);
    }

    const float bottom = margin + ph;
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x80));
    // The accent colour stands for X and blue for Y, in these guide lines as in the read-outs.
    g.drawLine (point.x, point.y, point.x, bottom, 1.5f);
    g.setColour (Theme::blue.withAlpha ((juce::uint8) 0x80));
    g.drawLine (margin, point.y, point.x, point.y, 1.5f);

    g.setGradientFill (juce::ColourGradient (Theme::accent.withAlpha ((juce::uint8) 0x1a), point.x, point.y,
                                             Theme::blue.withAlpha ((juce::uint8) 0x05), margin, bottom, false));
    g.fillRect (juce::Rectangle<float> (margin, point.y, point.x - margin, bottom - point.y));

    // Drawn from the largest to the smallest, so the discs overlap and the glow builds up to about
    // 42 % white at the centre.
    const float glowDiameters[] = { 38.0f, 32.0f, 26.0f, 20.0f };
    const float glowAlphas[] = { 0.05f, 0.10f, 0.15f, 0.20f };
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (Theme::white.withAlpha (glowAlphas[i]));
        const float d = glowDiameters[i];
        g.fillEllipse (point.x - d / 2.0f, point.y - d / 2.0f, d, d);
    }
    g.setColour (Theme::white);
    g.fillEllipse (point.x - 7.0f, point.y - 7.0f, 14.0f, 14.0f);
    g.setColour (Theme::accent);
    g.fillEllipse (point.x - 3.0f, point.y - 3.0f, 6.0f, 6.0f);

    const int ipw = juce::roundToInt (pw), iph = juce::roundToInt (ph);
    // The read-out boxes shrink with the pad: an inner width of 32 px gives a 32 px box instead of
    // 80.
    const int boxW = juce::jmin (ipw, 80), boxH = juce::jmin (iph, 18);
    g.setFont (makeFont (11.0f));
    g.setColour (Theme::accent);
    g.drawText ("X  " + juce::String (juce::roundToInt (100.0f * x)) + " %",
                juce::Rectangle<int> (xyPadMargin + ipw - boxW, xyPadMargin + iph - boxH, boxW, boxH),
                juce::Justification::centredRight, false);
    g.setColour (Theme::blue);
    g.drawText ("Y  " + juce::String (juce::roundToInt (100.0f * y)) + " %",
                juce::Rectangle<int> (20, xyPadMargin, boxW, boxH), juce::Justification::centredLeft, false);

    if (dropHover)
    {
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x26));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
        g.setColour (Theme::accent);
        // Inset by 1 px because the 2 px stroke is centred on the outline and would otherwise be
        // cut off at the bounds.
        g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), 8.0f, 2.0f);
        drawCentredText (g, getLocalBounds(), "DROP: X OR Y?", Theme::accent, 14.0f);
    }
}

//==============================================================================
bool XyPad::isInterestedInDragSource (const SourceDetails& details)
{
    // The X source decides for both axes; anything but "param:" gives -1, which nothing modulates.
    return processor->canModulate (SourceXyX, getParameterIndexFromDrag (details.description));
}

void XyPad::itemDragEnter (const SourceDetails&)
{
    dropHover = true;
    repaint();
}

void XyPad::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

juce::PopupMenu XyPad::buildAssignMenu (BrimvolterAudioProcessor& p, int parameterIndex)
{
    juce::PopupMenu menu;
    // An index outside the list gives an empty header instead of reading past the end of
    // paramSpecs.
    const bool known = parameterIndex >= 0 && parameterIndex < (int) p.paramSpecs.size();
    menu.addSectionHeader (known ? p.paramSpecs[(size_t) parameterIndex].name.toUpperCase() : juce::String());
    menu.addItem (1, "Assign to X (left - right)", p.findModRoute (SourceXyX, parameterIndex) < 0, false);
    menu.addItem (2, "Assign to Y (down - up)", p.findModRoute (SourceXyY, parameterIndex) < 0, false);
    return menu;
}

void XyPad::handleAssignResult (BrimvolterAudioProcessor& p, int parameterIndex, int result)
{
    if (result != 1 && result != 2)
        return;
    const int source = result == 1 ? SourceXyX : SourceXyY;
    p.addModRoute (source, parameterIndex, p.getDefaultModDepth (source, parameterIndex));
}

void XyPad::itemDropped (const SourceDetails& details)
{
    // A drop arrives without an itemDragExit, so the hover state has to be cleared here too.
    dropHover = false;
    repaint();
    const int index = getParameterIndexFromDrag (details.description);
    // Converted now, because the details are only borrowed for this call and the pad may move
    // before the menu opens.
    const auto screenPoint = localPointToGlobal (details.localPosition);

    // The drag image is still fading out on the desktop when the drop arrives; its window going
    // away moves the keyboard focus, and a menu shown before that would close at once. The menu
    // opens once the image is gone (its fade takes 120 ms), and only while the pad still exists.
    juce::Component::SafePointer<XyPad> safeThis (this);
    juce::Timer::callAfterDelay (assignMenuDelayMs, [safeThis, index, screenPoint]
    {
        if (auto* pad = safeThis.getComponent())
            pad->showAssignMenu (index, screenPoint);
    });
}

void XyPad::showAssignMenu (int parameterIndex, juce::Point<int> screenPoint)
{
    // The faded drag image leaves the area under the drop to be drawn again; a display without a
    // compositor does not always ask for it, so the column is redrawn here (once per drop).
    if (auto* column = getParentComponent())
        column->repaint();
    else
        repaint();

    const auto options = juce::PopupMenu::Options()
                             .withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 })
                             .withDeletionCheck (*this);
    buildAssignMenu (*processor, parameterIndex).showMenuAsync (options, makeAssignMenuCallback (*this, parameterIndex));
}

std::function<void (int)> XyPad::makeAssignMenuCallback (XyPad& pad, int parameterIndex)
{
    // Look at the result first, then whether the pad still exists, before touching anything.
    return [safePad = juce::Component::SafePointer<XyPad> (&pad), parameterIndex] (int result)
    {
        if (result != 1 && result != 2)
            return;
        // The processor is reached through the living pad and not captured by itself, so no
        // pointer to it outlasts the pad.
        if (auto* p = safePad.getComponent())
            handleAssignResult (*p->processor, parameterIndex, result);
    };
}
} // namespace kv
