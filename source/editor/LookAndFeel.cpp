/*
 * Draws the editor's buttons, sliders, menus, scroll bars and tooltips in one dark metallic style
 * through JUCE's look-and-feel callbacks. The constructor sets the theme's default colours; most
 * drawing methods then ask the widget itself for its accent, so a colour set on one knob or button
 * wins over the theme. Switches, slider thumbs and knob caps share one metal gradient, and the
 * costly knob caps are rendered once per diameter and kept. ScopedDefaultLookAndFeel makes the
 * style JUCE's default while at least one holder exists and puts the earlier default back after
 * the last; its count is unguarded and belongs to the message thread.
 */
#include "LookAndFeel.h"

#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
// Colour::withAlpha has a byte overload (0 to 255) and a float overload (0 to 1), and a plain int
// would be ambiguous between them. 0x66 is 102 of 255, an opacity of 40 percent.
constexpr juce::uint8 alphaByte (int a) { return (juce::uint8) a; }

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Angles are in radians, clockwise from the top, as in Path::addCentredArc, so pointers and ticks
// line up with the arcs. Angle 0 gives (cx, cy - radius) and a quarter turn gives (cx + radius,
// cy).
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float width)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    g.strokePath (line, roundStroke (width));
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // Text that asks for the default sans-serif face gets the editor's shared typeface while this
    // look-and-feel is in use.
    setDefaultSansSerifTypeface (getSharedTypeface());

    // These are fallbacks: Component::findColour looks for a colour set on the component before it
    // asks the look-and-feel.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1a1a1c));
    setColour (juce::PopupMenu::textColourId, Theme::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Theme::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::dark);
    setColour (juce::PopupMenu::headerTextColourId, Theme::dimText);
    setColour (juce::ComboBox::textColourId, Theme::text);
    setColour (juce::ComboBox::arrowColourId, Theme::accent);
    setColour (juce::Label::textColourId, Theme::text);
    setColour (juce::TextEditor::backgroundColourId, Theme::well);
    setColour (juce::TextEditor::textColourId, Theme::text);
    setColour (juce::TextEditor::highlightColourId, Theme::accent.withAlpha (alphaByte (0x66)));
    setColour (juce::TextEditor::outlineColourId, Theme::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent);
    setColour (juce::ScrollBar::thumbColourId, Theme::grey);
    setColour (juce::TooltipWindow::backgroundColourId, Theme::panel);
    setColour (juce::TooltipWindow::textColourId, Theme::text);
    setColour (juce::TooltipWindow::outlineColourId, Theme::outline);
    setColour (juce::AlertWindow::backgroundColourId, Theme::panel);
    setColour (juce::AlertWindow::textColourId, Theme::text);
    setColour (juce::AlertWindow::outlineColourId, Theme::outline);
}

LookAndFeel::~LookAndFeel() = default;

// Light falls off to dark at 55 percent of the way, returns as a second highlight at 80 percent
// and ends dark, which reads as polished metal. The stops are fractions of the distance between
// the two points, so callers pass opposite corners of the shape and the look scales with it.
juce::ColourGradient LookAndFeel::makeMetalGradient (juce::Point<float> topLeft, juce::Point<float> bottomRight)
{
    juce::ColourGradient metal (juce::Colour (0xffe8e8ec), topLeft, juce::Colour (0xff2a2a30), bottomRight, false);
    metal.addColour (0.35, juce::Colour (0xff9a9aa3));
    metal.addColour (0.55, juce::Colour (0xff4d4d55));
    metal.addColour (0.8, juce::Colour (0xffa5a5ae));
    return metal;
}

//==============================================================================
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                                 int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // One pixel is left free on each side, and a bar under 2 pixels gives an empty track instead
    // of a negative size.
    const float tw = (float) std::max (width - 2, 0), th = (float) std::max (height - 2, 0);
    const juce::Rectangle<float> track ((float) x + 1.0f, (float) y + 1.0f, tw, th);
    g.setColour (juce::Colour (0xff09090b));
    g.fillRoundedRectangle (track, tw / 2.0f);
    g.setColour (juce::Colours::white.withAlpha (alphaByte (0x0f)));
    g.drawRoundedRectangle (track, tw / 2.0f, 1.0f);

    // Without a thumb only the track is drawn.
    if (thumbSize <= 0)
        return;

    // In a vertical bar 12 wide the track covers x + 1 to x + 11 and the thumb x + 3 to x + 9.
    // Along the bar the thumb gives up 2 pixels at each end, so a thumb of 24 is drawn 20 long.
    const auto thumb = vertical
                           ? juce::Rectangle<float> ((float) x + 3.0f, (float) thumbStart + 2.0f, std::max (tw - 4.0f, 0.0f),
                                                     (float) std::max (thumbSize - 4, 0))
                           : juce::Rectangle<float> ((float) thumbStart + 2.0f, (float) y + 3.0f,
                                                     (float) std::max (thumbSize - 4, 0), std::max (th - 4.0f, 0.0f));
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    // The thumb grows more opaque with attention: 60 percent at rest, 85 percent under the
    // pointer, and the colour's own alpha while pressed.
    if (! isMouseDown)
        colour = colour.withAlpha (alphaByte (isMouseOver ? 0xd9 : 0x99));
    g.setColour (colour);
    g.fillRoundedRectangle (thumb, std::min (thumb.getWidth(), thumb.getHeight()) / 2.0f);
}

// Keeps the thumb large enough to grab in a long list; drawScrollbar trims 4 pixels of it.
int LookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&) { return 24; }

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const juce::Rectangle<float> b (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    // Low buttons become fully rounded instead of getting a corner larger than half their height:
    // 9 pixels high gives 4, 24 pixels high gives 6.
    const float corner = std::min (6.0f, (h - 1.0f) / 2.0f);
    // Needed in both states: it fills a lit button and tints the outline of an unlit one under the
    // pointer.
    const auto on = button.findColour (juce::TextButton::buttonOnColourId);
    const float top = 0.5f, bottom = std::max (h - 1.0f, 0.0f) + 0.5f;

    juce::Colour from, to, outline;
    if (button.getToggleState())
    {
        // A lit button darkens while it is held, so the press shows before the state changes on
        // release.
        from = down ? on.darker (0.25f) : on.brighter (0.08f);
        to = down ? on.darker (0.3f) : on.darker (0.12f);
        outline = juce::Colours::black.withAlpha (alphaByte (0x59));
    }
    else
    {
        from = juce::Colour (highlighted || down ? 0xff2a2a2e : 0xff232327);
        to = juce::Colour (0xff141416);
        outline = highlighted ? on.withAlpha (alphaByte (0x99)) : juce::Colours::white.withAlpha (alphaByte (0x1a));
    }

    // Both points share the same x, so the gradient runs straight from top to bottom.
    g.setGradientFill (juce::ColourGradient (from, 0.5f, top, to, 0.5f, bottom, false));
    g.fillRoundedRectangle (b, corner);
    g.setColour (outline);
    g.drawRoundedRectangle (b, corner, 1.0f);
}

// JUCE measures a button's text with this font while drawButtonText computes its own, so the two
// formulas must stay equal. The size is 60 percent of the height up to 12: 15 pixels high gives 9,
// and 20 or more gives 12.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return makeFont (std::min ((float) buttonHeight * 0.6f, 12.0f));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    g.setFont (makeFont (std::min ((float) h * 0.6f, 12.0f)));
    // The toggle state is tested first, so a lit button keeps its dark text even while disabled.
    g.setColour (button.getToggleState() ? Theme::dark : (button.isEnabled() ? Theme::text : Theme::grey));
    g.drawText (button.getButtonText(), juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred, false);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    // The largest circle that fits with one pixel free around it. A 20 by 20 switch gives a
    // diameter of 18 at (1, 1).
    const float d = std::min (w, h) - 2.0f;
    const float x0 = w / 2.0f - d / 2.0f, y0 = h / 2.0f - d / 2.0f;
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const bool on = button.getToggleState();

    g.setColour (juce::Colours::black.withAlpha (alphaByte (0x80)));
    g.fillEllipse (x0, y0 + 1.0f, d, d);

    // The layers go from back to front: shadow, metal ring, dark rim, glow, face and gloss. Each
    // covers the middle of the one before, so the order matters.
    g.setGradientFill (makeMetalGradient ({ x0, y0 }, { x0 + d, y0 + d }));
    g.fillEllipse (x0, y0, d, d);

    // The face takes the middle 60 percent of the ring. With d at 18 it is 10.8 across and starts
    // 3.6 inside.
    const float inset = 0.2f * d, ix = x0 + inset, iy = y0 + inset, t = std::max (0.6f * d, 0.0f);
    g.setColour (juce::Colour (0xff0a0a0c));
    const float rim = std::max (t + 1.2f, 0.0f);
    g.fillEllipse (ix - 0.6f, iy - 0.6f, rim, rim);

    if (on)
    {
        // The halo reaches 2.5 pixels beyond the face on every side.
        const float glow = std::max (t + 5.0f, 0.0f);
        g.setColour (tick.withAlpha (alphaByte (0x59)));
        g.fillEllipse (ix - 2.5f, iy - 2.5f, glow, glow);
        // Radial, with its bright centre one pixel up and left of the middle. It stays set as the
        // fill for the face below; the other branch leaves a flat colour for the same call.
        g.setGradientFill (juce::ColourGradient (tick.brighter (0.6f), ix + t / 2.0f - 1.0f, iy + t / 2.0f - 1.0f,
                                                 tick.darker (0.2f), ix + t, iy + t, true));
    }
    else
    {
        g.setColour (juce::Colour (highlighted ? 0xff2c2c30 : 0xff1c1c20));
    }
    g.fillEllipse (ix, iy, t, t);

    // A small flat ellipse in the upper left of the face, drawn last as a reflection and fainter
    // while off.
    g.setColour (juce::Colours::white.withAlpha (on ? 0.6f : 0.15f));
    g.fillEllipse (ix + 0.21f * t, iy + 0.2f * t, 0.28f * t, 0.2f * t);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The same value the constructor gives PopupMenu::backgroundColourId; the two have to be
    // changed together.
    g.fillAll (juce::Colour (0xff1a1a1c));
    g.setColour (Theme::outline);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont() { return makeFont (13.0f); }

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text sits at the bottom of the upper 80 percent of the row: in a row 20 high it gets 16
    // pixels, leaving 4 above the first item. It keeps 12 pixels free on the left and 4 on the
    // right.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float w = (float) std::max (width - 1, 0), h = (float) std::max (height - 1, 0);
    paintInset (g, { 0.5f, 0.5f, w, h }, 4.0f);

    // The arrow is placed from the right edge and the button area JUCE passes in is ignored. In a
    // box 100 by 20 the centre is (89.5, 10), so the triangle spans x 85.5 to 93.5.
    const float cx = w + 0.5f - 10.0f, cy = h / 2.0f + 0.5f;
    juce::Path chevron;
    chevron.addTriangle (cx - 4.0f, cy - 2.0f, cx + 4.0f, cy - 2.0f, cx, cy + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (chevron);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return makeFont (std::min ((float) box.getHeight() * 0.6f, 12.0f));
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Keeps 6 pixels free on the left and 18 on the right for the arrow. In a box 100 wide the
    // text ends at x 82, before the triangle's left corner at 85.5.
    label.setBounds (6, 0, box.getWidth() - 24, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

// Only the height of the label's own font survives; face and style come from makeFont. Setting a
// size on a label therefore works, while setting another typeface has no effect.
juce::Font LookAndFeel::getLabelFont (juce::Label& label) { return makeFont (label.getFont().getHeight()); }

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position, float, float,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The position argument is already a pixel coordinate along the slider, not a proportion, so
    // it is compared directly with the edges and with getPositionOfValue.
    const auto c = slider.findColour (juce::Slider::trackColourId);
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const bool hasNegative = slider.getMinimum() < 0.0;
    const bool straddlesZero = hasNegative && slider.getMaximum() > 0.0;

    if (style == juce::Slider::LinearBar)
    {
        g.setColour (Theme::well);
        g.fillRoundedRectangle (fx, fy, fw, fh, 3.0f);
        // The bar fills between zero and the value. With zero at pixel 50 and the value at 30 it
        // covers 30 to 50; a range without negative values fills from the left edge.
        const float zero = hasNegative ? (float) slider.getPositionOfValue (0.0) : fx;
        const float left = std::min (position, zero), right = std::max (position, zero);
        g.setColour (c);
        g.fillRoundedRectangle (left, fy, right - left, fh, 3.0f);
        g.setColour (Theme::outline);
        g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, std::max (fw - 1.0f, 0.0f), std::max (fh - 1.0f, 0.0f), 3.0f, 1.0f);
        return;
    }

    if (style == juce::Slider::LinearHorizontal)
    {
        // Top of a strip 4 pixels high, centred in the slider; its middle is t + 2. In a height of
        // 20 it covers 8 to 12, and the dark groove shows one pixel above and below it.
        const float t = fy + fh / 2.0f - 2.0f;
        g.setColour (juce::Colour (0xff09090b));
        g.fillRoundedRectangle (fx, t - 1.0f, std::max (fw, 0.0f), 6.0f, 3.0f);

        g.setColour (c);
        if (straddlesZero)
        {
            // The fill grows from zero towards the value in either direction, and a thin tick
            // keeps zero visible.
            const float z = (float) slider.getPositionOfValue (0.0);
            g.fillRoundedRectangle (std::min (z, position), t, std::abs (position - z), 4.0f, 2.0f);
            g.setColour (juce::Colours::white.withAlpha (alphaByte (0x59)));
            g.fillRect (z - 0.5f, t - 4.0f, 1.0f, 12.0f);
        }
        else
        {
            g.fillRoundedRectangle (fx, t, std::max (position - fx, 0.0f), 4.0f, 2.0f);
        }

        // The thumb's shadow is one pixel wider all round and shifted half a pixel right and 1.5
        // down, so it shows mostly below. It has to be drawn before the thumb.
        g.setColour (juce::Colours::black.withAlpha (alphaByte (0x80)));
        g.fillEllipse (position + 0.5f - 7.0f, t + 3.5f - 7.0f, 14.0f, 14.0f);
        const juce::Rectangle<float> thumb (position - 6.0f, t + 2.0f - 6.0f, 12.0f, 12.0f);
        g.setGradientFill (makeMetalGradient (thumb.getTopLeft(), thumb.getBottomRight()));
        g.fillEllipse (thumb);
        g.setColour (c);
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ position, t + 2.0f }));
        return;
    }

    // Vertical
    const float t = fx + fw / 2.0f - 2.0f;
    // Any style other than the two handled above ends up here and is drawn as a vertical fader.
    g.setColour (juce::Colour (0xff09090b));
    g.fillRoundedRectangle (t, fy, 4.0f, fh, 2.0f);
    g.setColour (c);
    // Pixel positions grow downwards, so the fill runs from the thumb to the bottom edge. With the
    // top at 0, a height of 100 and the thumb at 30, it is 70 high.
    g.fillRoundedRectangle (t, position, 4.0f, std::max (fy + fh - position, 0.0f), 2.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ t + 2.0f, position }));
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion, float start,
                                    float end, juce::Slider& slider)
{
    // A margin of 3 pixels leaves room for the widest stroke. A 60 by 60 area gives radius 27 and
    // track 25, and the 5 pixel glow on the track reaches 27.5 of the 30 available.
    const float iw = (float) std::max (width - 6, 0), ih = (float) std::max (height - 6, 0);
    const float cx = (float) x + 3.0f + iw / 2.0f, cy = (float) y + 3.0f + ih / 2.0f;
    const float radius = std::min (iw, ih) / 2.0f;
    const float track = radius - 2.0f;
    const float span = end - start;
    // The pointer's angle: proportion runs from 0 at start to 1 at end.
    const float a = start + proportion * span;
    const auto c = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const bool enabled = slider.isEnabled();

    juce::Path trackArc;
    trackArc.addCentredArc (cx, cy, track, track, 0.0f, start, end, true);
    g.setColour (juce::Colour (0xff09090b));
    g.strokePath (trackArc, roundStroke (3.0f));

    // A range across zero fills from zero's angle (linear in the range, whatever the skew).
    const double minimum = slider.getMinimum(), maximum = slider.getMaximum();
    // Without a zero inside the range the arc starts at the minimum. A range of -12 to 36 puts z a
    // quarter of the way along the span.
    float z = start;
    if (minimum < 0.0 && maximum > 0.0)
        z = start + span * (float) ((0.0 - minimum) / (maximum - minimum));

    // Rounded stroke ends would turn an arc of almost no length into a visible dot, so a value at
    // its origin draws none.
    if (std::abs (a - z) > 0.01f)
    {
        juce::Path valueArc;
        // The value may lie on either side of zero, so the two angles are sorted. The same path is
        // stroked twice, wide and faint for the glow and then narrow for the line.
        valueArc.addCentredArc (cx, cy, track, track, 0.0f, std::min (a, z), std::max (a, z), true);
        g.setColour (c.withAlpha (enabled ? 0.18f : 0.08f));
        g.strokePath (valueArc, roundStroke (5.0f));
        g.setColour (enabled ? c : c.withAlpha (alphaByte (0x66)));
        g.strokePath (valueArc, roundStroke (2.0f));
    }

    // The cap's radius, 7 pixels inside the track and never below 4. With track 25 it is 18.
    const float rc = std::max (track - 7.0f, 4.0f);

    // Only knobs with a shorter side above 38 pixels have ticks. There are eleven, the first,
    // middle and last being longer. With rc at 18 they run from 20 to at most 22.5, inside the
    // track's inner edge at 23.5.
    if (radius > 16.0f)
    {
        for (int i = 0; i <= 10; ++i)
        {
            const float angle = start + ((float) i / 10.0f) * span;
            const bool major = i == 0 || i == 5 || i == 10;
            g.setColour (juce::Colours::white.withAlpha (major ? 0.45f : 0.2f));
            strokeLine (g, pointOnCircle (cx, cy, rc + 2.0f, angle), pointOnCircle (cx, cy, rc + (major ? 4.5f : 3.5f), angle),
                        major ? 1.1f : 0.8f);
        }
    }

    // A circle 1.5 pixels larger in radius than the cap, its centre 1 right and 3 down, so the cap
    // seems lit from above.
    g.setColour (juce::Colours::black.withAlpha (alphaByte (0x59)));
    const float shadow = std::max (2.0f * rc + 3.0f, 0.0f);
    g.fillEllipse (cx - rc - 0.5f, cy - rc + 1.5f, shadow, shadow);

    if (const int diameter = juce::roundToInt (2.0f * rc); diameter > 7)
    {
        g.setOpacity (1.0f); // images are drawn at the current colour's opacity
        // The image is looked up by the rounded diameter and drawn at the exact one, so knobs of
        // 35.6 and 36.2 pixels share the picture for 36.
        g.drawImage (getKnobCapImage (diameter), juce::Rectangle<float> (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc));
    }

    // The brushed face covers about 0.82 of the cap's radius and the pointer runs from 30 to 92
    // percent of that. With rc at 18 it goes from about 4.4 to 13.6 pixels off the centre.
    const auto inner = pointOnCircle (cx, cy, 0.3f * 0.82f * rc, a);
    const auto outer = pointOnCircle (cx, cy, 0.92f * 0.82f * rc, a);
    // The dark stroke is twice as wide as the light one above it, leaving an edge of 0.8 pixels on
    // each side that keeps the pointer readable over bright metal.
    g.setColour (juce::Colours::black.withAlpha (alphaByte (0xbf)));
    strokeLine (g, inner, outer, 3.2f);
    g.setColour (enabled ? juce::Colour (0xfff5f3ee) : Theme::dimText);
    strokeLine (g, inner, outer, 1.6f);
}

// The picture depends on the diameter alone: slider colour, value and enabled state are drawn
// outside it, which is what lets knobs share one. Anything added here that varies by slider would
// also have to become part of the key. Entries are never dropped in this code, so each new
// diameter adds an image.
const juce::Image& LookAndFeel::getKnobCapImage (int d)
{
    if (const auto found = knobCaps.find (d); found != knobCaps.end())
        return found->second;

    // Rendered at three times the size so the cap stays sharp on scaled displays: a diameter of 36
    // gives 108 by 108 pixels. The transform below lets the drawing code keep working in knob
    // pixels.
    const int pixels = juce::roundToInt (3.0f * (float) d);
    juce::Image image (juce::Image::ARGB, pixels, pixels, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (3.0f));

        const float df = (float) d;
        // The circle is inset by half a pixel on each side, which puts its centre c at half the
        // diameter. For 36, e is 35 and c is 18.
        const float e = std::max (df - 1.0f, 0.0f);
        const float c = e / 2.0f + 0.5f;

        g.setGradientFill (makeMetalGradient ({ 0.5f, 0.5f }, { e + 0.5f, e + 0.5f }));
        g.fillEllipse (0.5f, 0.5f, e, e);

        // A dark line on the edge and a thinner light one just inside it give the metal ring a
        // bevel.
        g.setColour (juce::Colours::black.withAlpha (alphaByte (0x8c)));
        const float ring1 = std::max (e - 0.6f, 0.0f);
        g.drawEllipse (0.8f, 0.8f, ring1, ring1, 0.7f);
        g.setColour (juce::Colours::white.withAlpha (alphaByte (0x80)));
        const float ring2 = std::max (e - 2.4f, 0.0f);
        g.drawEllipse (1.7f, 1.7f, ring2, ring2, 0.4f);

        // The ring takes 9 percent of the diameter on each side. For 36, k is 3.24 and discA
        // 28.52; the near-black disc is drawn one pixel larger and remains visible as a groove
        // around the face.
        const float k = 0.09f * df, o = 0.5f + k, discA = std::max (e - 2.0f * k, 0.0f);
        g.setColour (juce::Colour (0xff050506));
        const float disc = std::max (discA + 1.0f, 0.0f);
        g.fillEllipse (o - 0.5f, o - 0.5f, disc, disc);

        // Brushed face: 144 wedges whose brightness follows three light sources around the cap.
        const float face = std::max (discA - 1.4f, 0.0f);
        const juce::Rectangle<float> faceArea (o + 0.7f, o + 0.7f, face, face);
        constexpr int wedges = 144;
        constexpr float pi = juce::MathConstants<float>::pi;
        const float step = 2.0f * pi / (float) wedges;
        const juce::Colour darkMetal (0xff0b0b0e), lightMetal (0xffb9b9c4);
        for (int i = 0; i < wedges; ++i)
        {
            const float alpha = (float) i * step;
            // The middle of the wedge, turned by an eighth of a circle. The three terms therefore
            // peak at the upper left, the lower right and the upper right.
            const float j = alpha + pi / (float) wedges + pi / 4.0f;
            // Higher powers give narrower highlights. Clamping the cosine at zero first keeps each
            // term on its own side, since an even power would otherwise light the opposite side as
            // well. At the upper left only the first term counts and the level is 0.05 + 0.62 =
            // 0.67.
            const float level = 0.05f + 0.62f * std::pow (std::max (std::cos (j), 0.0f), 9.0f)
                                + 0.28f * std::pow (std::max (std::cos (j - pi), 0.0f), 14.0f)
                                + 0.1f * std::pow (std::max (std::cos (j - pi / 2.0f), 0.0f), 30.0f);
            juce::Path wedge;
            // Each wedge reaches 0.01 radians into the next, otherwise antialiasing would leave
            // fine seams between them.
            wedge.addPieSegment (faceArea, alpha, alpha + step + 0.01f, 0.0f);
            g.setColour (darkMetal.interpolatedWith (lightMetal, juce::jlimit (0.0f, 1.0f, level)));
            g.fillPath (wedge);
        }

        // A soft white spot fading outwards covers the point where all the wedges meet.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alphaByte (0x66)), c - 0.5f, c - 0.5f,
                                                 juce::Colours::white.withAlpha (alphaByte (0)), c + 0.06f * df, c + 0.06f * df, true));
        g.fillEllipse (juce::Rectangle<float> (0.12f * df, 0.12f * df).withCentre ({ c, c }));

        g.setColour (juce::Colours::black.withAlpha (alphaByte (0x73)));
        // The line is 1.2 wide and its path lies 0.6 inside the face, so its outer edge meets the
        // face's edge and darkens the ends of the wedges.
        const float rim = std::max (face - 1.2f, 0.0f);
        g.drawEllipse (o + 1.3f, o + 1.3f, rim, rim, 1.2f);
    }

    // Returns the stored image, so the next call with this diameter ends at the lookup above.
    return knobCaps.emplace (d, std::move (image)).first->second;
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the label and the slider takes ownership of it; only its appearance
    // changes here. getLabelFont later reads the height of 10 back from the font set on it.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeFont (10.0f));
    label->setColour (juce::Label::textColourId, Theme::dimText);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    return label;
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&) { return makeFont (13.0f); }

//==============================================================================
namespace
{
// Measuring and drawing both go through this function, so the lines break at the same places in
// the window that was sized for them. Lines are at most 400 wide and balanced in length.
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, makeFont (13.0f), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}
} // namespace

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText, Theme::text);
    // Adds 8 pixels on the left and right and 5 above and below. The text colour passed for
    // measuring does not affect the size.
    const int w = (int) (layout.getWidth() + 16.0f), h = (int) (layout.getHeight() + 10.0f);
    // The tip opens towards the middle of the area, away from the nearer edge. With the centre at
    // 960, a pointer at 1500 and a width of 100, it starts at 1388 and ends 12 pixels before the
    // pointer. The final constraint catches tips that still stick out.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The half-pixel inset keeps the one-pixel outline inside the window.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

juce::Font LookAndFeel::getAlertWindowTitleFont() { return makeFont (17.0f); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return makeFont (14.0f); }
juce::Font LookAndFeel::getAlertWindowFont() { return makeFont (13.0f); }

//==============================================================================
void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    g.setColour (isMouseOver ? Theme::accent : Theme::grey);
    const float fw = (float) w, fh = (float) h;
    for (int i = 1; i <= 3; ++i)
    {
        // Three parallel diagonals, each 3 pixels longer per side than the last. In a 16 by 16
        // corner the longest goes from (5, 14) to (14, 5).
        const float s = 3.0f * (float) i;
        g.drawLine (fw - s - 2.0f, fh - 2.0f, fw - 2.0f, fh - s - 2.0f, 1.2f);
    }
}

//==============================================================================
namespace
{
// Shared by all holders in the process. With two editors open the count is 2, and closing one
// leaves the style installed for the other.
int defaultHolders = 0;
// Weak, because the earlier default belongs to someone else and may be deleted while ours is
// installed.
juce::WeakReference<juce::LookAndFeel> defaultBefore;
} // namespace

ScopedDefaultLookAndFeel::ScopedDefaultLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (defaultHolders++ == 0)
    {
        // Has to be read before the next line replaces it. Later holders skip this, or they would
        // record our own look-and-feel as the earlier one.
        defaultBefore = &juce::LookAndFeel::getDefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (&shared.get());
        // Fonts resolved through the old default face are cached: forget them.
        juce::Typeface::clearTypefaceCache();
    }
}

ScopedDefaultLookAndFeel::~ScopedDefaultLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (--defaultHolders == 0)
    {
        // Before the shared look-and-feel can go with the last holder.
        auto* before = defaultBefore.get();
        // If the earlier default has been deleted, or was already this one, null makes JUCE return
        // to its built-in default rather than keep a pointer to an object about to go.
        juce::LookAndFeel::setDefaultLookAndFeel (before != &shared.get() ? before : nullptr);
        defaultBefore = nullptr;
        // Typefaces found through our default are cached as well, so they are dropped once the
        // earlier default is back.
        juce::Typeface::clearTypefaceCache();
    }
}

LookAndFeel& ScopedDefaultLookAndFeel::get() noexcept { return *shared; }
} // namespace kv
