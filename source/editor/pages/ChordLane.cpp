/*
 * Draws a row of per-step chord knobs with the playing step marked, and a button that looks like a
 * die. The lane's refresh compares the processor's current step and the sequence length with the
 * pair it last showed, stores the new pair and requests a repaint of what changed. Painting works
 * from that stored pair and never reads the processor, so refresh has to be called repeatedly for
 * the highlight to move. The die holds a single face number, which roll replaces and paintButton
 * turns into pips scaled to the button's current size.
 */
#include "ChordLane.h"

#include "engine/processor/PluginProcessor.h"
#include "../Theme.h"
#include "StepLane.h"

namespace kv
{
//==============================================================================
ChordLane::ChordLane (BrimvolterAudioProcessor& p)
    : processor (&p), lengthValue (p.getHostValuePointer ("seq_length"))
{
    for (int step = 0; step < steps::numColumns; ++step)
    {
        // The array owns the knob, while addAndMakeVisible just shows it. The position in the
        // array doubles as the step number, which getKnob, resized and refresh rely on, so knobs
        // must be added in step order.
        auto* knob = knobs.add (new Knob (p, kv::seqStepParamId (step, "chord"), {}, Theme::blue));
        // Angles run clockwise from the top: 225 degrees (lower left) to 495, which is 135 (lower
        // right), so the sweep is 270 degrees with the gap at the bottom.
        knob->slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        addAndMakeVisible (knob);
    }
}

ChordLane::~ChordLane()
{
    // Last to first, as they were stacked.
    while (! knobs.isEmpty())
        knobs.removeLast();
}

float ChordLane::knobAlpha (int step, int length) noexcept { return step < length ? 1.0f : 0.35f; }

void ChordLane::resized()
{
    const int w = getWidth(), h = getHeight();
    for (int i = 0; i < knobs.size(); ++i)
    {
        const auto cell = steps::cellBounds (i, w, h);
        // The knob reaches 6 px above the lane and ends 2 px above its bottom.
        knobs.getUnchecked (i)->setBounds (cell.getX(), -6, cell.getWidth(), juce::jmax (h - 4, 0) + 8);
    }
}

void ChordLane::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setColour (Theme::dimText);
    g.setFont (makeFont (11.0f));
    g.drawText ("CHORD", juce::Rectangle<int> (0, 0, 76, h), juce::Justification::centredLeft, true);

    for (int i = 0; i < steps::numColumns; ++i)
    {
        const auto cell = steps::cellBounds (i, w, h).toFloat();
        g.setColour (steps::cellShade (i, shownLength));
        g.fillRoundedRectangle (cell, 3.0f);

        if (i == shownStep)
        {
            // The cast selects the 8-bit overload of withAlpha rather than the 0..1 float one:
            // 0x14 is 20 of 255, about 8 %, and 0x99 is 60 %.
            g.setColour (Theme::white.withAlpha ((juce::uint8) 0x14));
            g.fillRoundedRectangle (cell, 3.0f);
            g.setColour (Theme::white.withAlpha ((juce::uint8) 0x99));
            // The half-pixel inset centres the 1 px stroke on a pixel row or column, which keeps
            // the straight edges sharp. The jmax calls keep the size from going negative in a very
            // small lane.
            g.drawRoundedRectangle (cell.getX() + 0.5f, 2.5f, juce::jmax (cell.getWidth() - 1.0f, 0.0f),
                                    juce::jmax ((float) h - 5.0f, 0.0f), 3.0f, 1.0f);
        }
    }
}

void ChordLane::refresh()
{
    const int step = processor->currentSeqStep.load();
    const int length = juce::roundToInt (lengthValue->load (std::memory_order_relaxed));
    if (step == shownStep && length == shownLength)
        return;

    // Both old values are needed after the members are overwritten: the previous step to clear its
    // highlight, the length to decide how much to repaint.
    const int previousStep = shownStep;
    const bool lengthChanged = length != shownLength;
    shownStep = step;
    shownLength = length;

    if (lengthChanged)
    {
        // Opacity is set just on a change of length. The initial shownLength of 16 therefore has
        // to match the knobs' initial full opacity, because a first refresh that finds 16 skips
        // this loop.
        for (int i = 0; i < knobs.size(); ++i)
            knobs.getUnchecked (i)->setAlpha (knobAlpha (i, length));
        repaint();
        return;
    }

    // The step differs here, so the old column loses its highlight and the new one gains it. The
    // range check skips values such as the initial -1, which stand for no column.
    for (const int i : { previousStep, step })
        if (i >= 0 && i < steps::numColumns)
            repaint (steps::columnBounds (i, getWidth(), getHeight()));
}

//==============================================================================
DiceButton::DiceButton (const juce::String& captionText, int initialFace)
    : juce::Button (captionText), caption (captionText), face (initialFace)
{
    random.setSeedRandomly();
}

DiceButton::~DiceButton() = default;

void DiceButton::roll()
{
    // nextInt (6) gives 0..5, hence the added 1. The same face can come up twice running.
    face = random.nextInt (6) + 1;
    repaint();
}

juce::Array<juce::Point<float>> DiceButton::getPipPositions (int pips)
{
    using P = juce::Point<float>;
    switch (pips)
    {
        case 1: return { P (0.5f, 0.5f) };
        case 2: return { P (0.0f, 0.0f), P (1.0f, 1.0f) };
        case 3: return { P (0.0f, 0.0f), P (0.5f, 0.5f), P (1.0f, 1.0f) };
        case 4: return { P (0.0f, 0.0f), P (1.0f, 0.0f), P (0.0f, 1.0f), P (1.0f, 1.0f) };
        case 5: return { P (0.0f, 0.0f), P (1.0f, 0.0f), P (0.5f, 0.5f), P (0.0f, 1.0f), P (1.0f, 1.0f) };
        default: return { P (0.0f, 0.0f), P (1.0f, 0.0f), P (0.0f, 0.5f), P (1.0f, 0.5f), P (0.0f, 1.0f), P (1.0f, 1.0f) };
    }
}

juce::Rectangle<float> DiceButton::getDieBounds (float width, float height, bool down) noexcept
{
    return { 1.0f, down ? 2.5f : 1.0f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f) };
}

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto die = getDieBounds ((float) getWidth(), (float) getHeight(), down);
    const float x = die.getX(), y = die.getY(), w = die.getWidth(), h = die.getHeight();

    juce::Path body;
    body.addRoundedRectangle (die, 0.18f * w);

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99), down ? 3 : 7, { 0, down ? 1 : 3 }).drawForPath (g, body);

    g.setGradientFill (juce::ColourGradient (juce::Colour (highlighted ? 0xff3a3a40 : 0xff303035), x, y,
                                             juce::Colour (0xff161618), x + w, y + h, false));
    g.fillPath (body);
    fillWithGrain (g, body, 0.7f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x38), x, y,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x80), x, y + h, false));
    g.strokePath (body, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (highlighted ? Theme::accent : Theme::dimText);
    g.setFont (makeFont (juce::jmin (0.15f * w, 10.0f)));
    g.drawText (caption, juce::Rectangle<int> (juce::roundToInt (x), juce::roundToInt (y) + 3, juce::roundToInt (w), 16),
                juce::Justification::centred, true);

    // The pip square's side follows the die's width alone, and the square is centred in the space
    // below the 16 px caption strip. With w = 50, s is 29, the square starts 10.5 px from the
    // die's left edge and a pip is about 6.1 px wide.
    const float s = 0.58f * w;
    const float px0 = x + 0.5f * w - 0.5f * s;
    const float py0 = y + 16.0f + 0.5f * (h - 16.0f) - 0.5f * s;
    const float d = 0.21f * s;

    for (const auto& pip : getPipPositions (face))
    {
        // Pip positions are centres, so half a diameter is taken off; pips at 0 or 1 overhang the
        // square by that half.
        const float left = px0 + pip.x * s - 0.5f * d;
        const float top = py0 + pip.y * s - 0.5f * d;
        // The dark ellipse is 1 px larger than the pip and its centre lies 0.8 px lower, which
        // leaves a shadow showing mostly beneath it. It must be filled before the pip.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.fillEllipse (left - 0.5f, top + 0.3f, juce::jmax (d + 1.0f, 0.0f), juce::jmax (d + 1.0f, 0.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, left, top, juce::Colour (0xffbdbdbd), left + d, top + d, false));
        g.fillEllipse (left, top, d, d);
    }
}
} // namespace kv
