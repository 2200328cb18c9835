/*
 * Draws and edits one value per step for the sequencer or the arpeggiator, with integer geometry
 * that painting and mouse handling share. The constructor resolves atomic pointers to the host
 * values once; reads go through them, and edits go through write to the processor. No mouse
 * handler repaints: an edit shows up when refresh finds that the live values differ from the
 * copies of what it last showed and marks those columns. paint reads the values live but takes the
 * highlighted step from refresh, so the highlight moves only after refresh has run.
 */
#include "StepLane.h"

#include <algorithm>
#include <iterator>

#include "engine/processor/PluginProcessor.h"
#include "../Theme.h"
#include "ParameterSignature.h"

namespace kv
{
namespace steps
{
int columnStart (int i, int width) noexcept
{
    // Multiplying before dividing spreads the leftover pixels over the lane. At width 890 the
    // first columns start at 84, 134, 184 and 235, so they are 50, 50 and 51 px wide.
    return labelWidth + (i * (width - labelWidth)) / numColumns;
}

int columnAt (int x, int width) noexcept
{
    // The jmax keeps the divisor at 1 or more when the lane is no wider than its caption. At width
    // 884 each column has 50 px, so x = 200 gives 116 * 16 / 800 = 2.
    return juce::jlimit (0, numColumns - 1, ((x - labelWidth) * numColumns) / juce::jmax (width - labelWidth, 1));
}

juce::Rectangle<int> columnBounds (int i, int width, int height) noexcept
{
    const int x0 = columnStart (i, width);
    // The width is taken from the next column's start, not from a fixed column size, so neighbours
    // meet without a gap or an overlap.
    return { x0, 0, juce::jmax (columnStart (i + 1, width) - x0, 0), juce::jmax (height, 0) };
}

juce::Rectangle<int> cellBounds (int i, int width, int height) noexcept
{
    const int x0 = columnStart (i, width);
    const int columnWidth = columnStart (i + 1, width) - x0;
    return { x0 + 2, 2, juce::jmax (columnWidth - 4, 0), juce::jmax (height - 4, 0) };
}

juce::Colour cellShade (int i, int length) noexcept
{
    if (i >= length)
        return juce::Colour (0xff09090a);
    return juce::Colour (i % 4 == 0 ? 0xff141416 : 0xff0e0e10);
}

float stepFade (int i, int length) noexcept
{
    return i < length ? 1.0f : 0.3f;
}

std::optional<float> valueFromHeight (int y, int height, float minValue, float maxValue) noexcept
{
    const int cellHeight = juce::jmax (height - 4, 0);
    if (cellHeight <= 0)
        return std::nullopt;
    // The 2 accounts for the cell starting 2 px below the lane's top. In a lane 44 high the cell
    // has 40 px: y = 2 gives 1, y = 22 gives 0.5 and y = 42 gives 0. The clamp lets a drag leave
    // the lane vertically and stay at the limit.
    const float f = juce::jlimit (0.0f, 1.0f, (float) (cellHeight - y + 2) / (float) cellHeight);
    return minValue + (maxValue - minValue) * f;
}

float wheelValue (const kv::ParamSpec& spec, float current, bool up) noexcept
{
    const float step = spec.type == ParamType::Float ? (spec.maxValue - spec.minValue) / 40.0f : 1.0f;
    return juce::jlimit (spec.minValue, spec.maxValue, current + (up ? step : -step));
}

int cycleStepType (float current, bool backwards) noexcept
{
    const int n = arpStepTypeChoices.size();
    // The second modulo brings a negative value into range, since % keeps the sign in C++. With
    // four choices, -1 becomes 3.
    const int v = ((juce::roundToInt (current) % n) + n) % n;
    // Going back adds n - 1 rather than subtracting 1, so the sum stays positive: of four choices,
    // 0 goes back to 3.
    return backwards ? (v + n - 1) % n : (v + 1) % n;
}

juce::String valueText (const kv::ParamSpec& spec, float value)
{
    const int rounded = juce::roundToInt (value);
    const bool plus = spec.type == ParamType::Int && value > 0.0f && spec.minValue < 0.0f;
    return (plus ? "+" : "") + juce::String (rounded);
}
} // namespace steps

//==============================================================================
StepLane::StepLane (BrimvolterAudioProcessor& p, const juce::String& labelText, const juce::String& suffix,
                    Kind laneKind, juce::Colour laneColour, bool arpLane)
    : processor (&p), label (labelText), idSuffix (suffix), kind (laneKind), colour (laneColour), arpeggiatorLane (arpLane)
{
    // A step's activity comes from a sibling parameter of the same step, whichever value this lane
    // edits. The two families name that parameter differently.
    const char* switchSuffix = arpeggiatorLane ? "type" : "on";
    const juce::String lengthId = arpeggiatorLane ? "arp_length" : "seq_length";

    for (int i = 0; i < steps::numColumns; ++i)
    {
        stepIds.add (stepParamId (i, idSuffix));
        values[i] = processor->getHostValuePointer (stepIds[i]);
        switches[i] = processor->getHostValuePointer (stepParamId (i, switchSuffix));
    }

    // What the lane draws: the values, and for bars also the switches that decide their colours.
    signatureIds = stepIds;
    if (kind == Kind::Value)
        for (int i = 0; i < steps::numColumns; ++i)
            signatureIds.add (stepParamId (i, switchSuffix));
    signatureIds.add (lengthId);

    // The first step's entry supplies the range for the whole lane, so the steps of one lane must
    // share one range. A negative index falls back to entry 0.
    const int index = processor->getParameterIndex (stepIds[0]);
    spec = &processor->paramSpecs[(size_t) juce::jmax (index, 0)];
    lengthValue = processor->getHostValuePointer (lengthId);
    currentStep = arpeggiatorLane ? &processor->currentArpStep : &processor->currentSeqStep;

    // paint fills only the cells, so the parent has to be drawn first to show through the gaps and
    // behind the caption.
    setOpaque (false);
}

StepLane::~StepLane() = default;

juce::String StepLane::stepParamId (int step, const juce::String& suffix) const
{
    return arpeggiatorLane ? kv::arpStepParamId (step, suffix.toRawUTF8()) : kv::seqStepParamId (step, suffix.toRawUTF8());
}

int StepLane::getColumnAt (int x) const noexcept { return steps::columnAt (x, getWidth()); }

juce::Rectangle<int> StepLane::getColumnBounds (int i) const noexcept { return steps::columnBounds (i, getWidth(), getHeight()); }

bool StepLane::isStepActive (int i) const noexcept
{
    const float v = switches[juce::jlimit (0, steps::numColumns - 1, i)]->load (std::memory_order_relaxed);
    // Type 1 is Rest, so the arpeggiator's Note, Tie and Chord steps all count as active.
    return arpeggiatorLane ? juce::roundToInt (v) != 1 : v > 0.5f;
}

int StepLane::getLength() const noexcept { return juce::roundToInt (lengthValue->load (std::memory_order_relaxed)); }

// Unlike write and isStepActive, this does not clamp its index: callers must pass 0 to 15, as
// getColumnAt does.
float StepLane::stepValue (int i) const noexcept { return values[i]->load (std::memory_order_relaxed); }

void StepLane::write (int step, float value)
{
    processor->setParameterValue (stepIds[juce::jlimit (0, steps::numColumns - 1, step)], value);
}

//==============================================================================
void StepLane::setValueFromHeight (const juce::MouseEvent& e)
{
    // Without this check a drag across the caption would change the first step, because columnAt
    // clamps those positions to column 0.
    if (e.x < steps::labelWidth)
        return;
    if (const auto value = steps::valueFromHeight (e.y, getHeight(), spec->minValue, spec->maxValue))
        write (getColumnAt (e.x), *value);
}

void StepLane::mouseDown (const juce::MouseEvent& e)
{
    // Every press starts afresh, so a drag never continues from an earlier press's state.
    dragColumn = -1;
    pressValue = 0.0f;
    pressY = e.y;
    pressIgnored = e.x < steps::labelWidth;
    if (pressIgnored)
        return;

    dragColumn = getColumnAt (e.x);
    // Read before the write below, because a Toggle drag derives the state it paints from the
    // value at the press, not from the value the press has just set.
    pressValue = stepValue (dragColumn);

    switch (kind)
    {
        case Kind::Toggle: write (dragColumn, pressValue > 0.5f ? 0.0f : 1.0f); break;
        case Kind::Value: setValueFromHeight (e); break;
        // A popup-menu click, such as the right button, steps backwards through the types.
        case Kind::Choice: write (dragColumn, (float) steps::cycleStepType (pressValue, e.mods.isPopupMenu())); break;
    }
}

void StepLane::mouseDrag (const juce::MouseEvent& e)
{
    if (pressIgnored)
        return;

    if (kind == Kind::Toggle)
    {
        // A Toggle drag writes once per column entered. Without the comparison with dragColumn,
        // every mouse movement inside one cell would write the same value again.
        const int c = getColumnAt (e.x);
        if (c == dragColumn || e.x < steps::labelWidth)
            return;
        dragColumn = c;
        // Every entered step gets the state the pressed step got at the press.
        write (c, pressValue > 0.5f ? 0.0f : 1.0f);
    }
    else if (kind == Kind::Value)
    {
        setValueFromHeight (e);
    }
}

void StepLane::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Sideways scrolling has no vertical movement: it is no step up or down.
    if (e.x < steps::labelWidth || kind == Kind::Toggle || wheel.deltaY == 0.0f)
        return;

    const int c = getColumnAt (e.x);
    const float current = stepValue (c);
    const bool up = wheel.deltaY > 0.0f;

    // Adding 3 is one step back modulo 4, so wheel down takes type 0 to 3. The extra 4 keeps the
    // sum positive for a negative value.
    if (kind == Kind::Choice)
        write (c, (float) ((juce::roundToInt (current) % 4 + 4 + (up ? 1 : 3)) % 4));
    else
        write (c, steps::wheelValue (*spec, current, up));
}

//==============================================================================
void StepLane::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int len = getLength();

    g.setColour (Theme::dimText);
    g.setFont (makeFont (11.0f));
    g.drawText (label, juce::Rectangle<int> (0, 0, 76, h), juce::Justification::centredLeft, true);

    const float minValue = spec->minValue, maxValue = spec->maxValue;
    const float span = maxValue - minValue;
    const auto clip = g.getClipBounds();

    for (int i = 0; i < steps::numColumns; ++i)
    {
        // Cells outside the clip are skipped, so moving the play highlight redraws only a few
        // columns.
        const auto cellInt = steps::cellBounds (i, w, h);
        // Reach 4 px left of the cell: a tie bar bridges the gap to the previous step.
        if (! clip.intersects (cellInt.withLeft (cellInt.getX() - 4)))
            continue;

        const auto cell = cellInt.toFloat();
        const float x = cell.getX(), cw = cell.getWidth(), ch = cell.getHeight();
        const bool active = isStepActive (i);
        const float v = stepValue (i);
        const float t = steps::stepFade (i, len);

        g.setColour (steps::cellShade (i, len));
        g.fillRoundedRectangle (cell, 3.0f);

        if (i == shownPlayStep)
        {
            // The cast picks the withAlpha overload that takes 0 to 255 instead of the float one.
            // The fill is about 8 percent opaque and the outline 60 percent.
            g.setColour (Theme::white.withAlpha ((juce::uint8) 0x14));
            g.fillRoundedRectangle (cell, 3.0f);
            g.setColour (Theme::white.withAlpha ((juce::uint8) 0x99));
            // The half-pixel inset centres the 1 px outline on whole pixels, inside the cell.
            g.drawRoundedRectangle (x + 0.5f, 2.5f, juce::jmax (cw - 1.0f, 0.0f), juce::jmax (ch - 1.0f, 0.0f), 3.0f, 1.0f);
        }

        if (kind == Kind::Toggle)
        {
            if (active)
            {
                g.setColour (colour.withAlpha (t));
                g.fillRoundedRectangle (x + 3.0f, 5.0f, juce::jmax (cw - 6.0f, 0.0f), juce::jmax (ch - 6.0f, 0.0f), 3.0f);
            }
            g.setColour (active ? Theme::dark : Theme::grey);
            g.setFont (makeFont (11.0f));
            g.drawText (juce::String (i + 1), cellInt, juce::Justification::centred, false);
        }
        else if (kind == Kind::Value)
        {
            // Bars are measured from the cell's bottom. For a range of -24 to 24 in a lane 44
            // high, bottom is 42 and the zero line z is 22. A value of 12 puts y at 12, so the bar
            // covers 12 to 22; a value of -12 puts y at 32, so it covers 22 to 32. If the range
            // has no negative part, z stays at the bottom.
            const float q = span > 0.0f ? (v - minValue) / span : 0.0f;
            const float bottom = ch + 2.0f;
            float z = bottom;
            if (minValue < 0.0f && span > 0.0f)
            {
                z = bottom - (-minValue / span) * ch;
                g.setColour (Theme::grid);
                g.drawHorizontalLine ((int) z, x, x + cw);
            }
            const float y = bottom - ch * q;
            const float top = juce::jmin (z, y);
            g.setColour ((active ? colour : Theme::grey).withAlpha (t));
            // The 2 px minimum keeps a bar visible when the value lies on the base line.
            g.fillRoundedRectangle (x + 3.0f, top, juce::jmax (cw - 6.0f, 0.0f), juce::jmax (std::abs (z - y), 2.0f), 2.0f);

            // The value sits at the cell's top: dark where a bar reaching into that band lies under
            // it, light above the bar, so a bar ending inside the band never hides half the text.
            const juce::Rectangle<int> textBox (cellInt.getX(), 2, cellInt.getWidth(), 14);
            const auto text = steps::valueText (*spec, v);
            const bool onBar = top < 16.0f && (active || ! arpeggiatorLane);
            // The text band runs from 2 to 16. A bar top at 10.6 splits it at 10: light text
            // above, dark below. A split of 16 leaves the dark band empty, and a split of 2 the
            // light one.
            const int split = onBar ? juce::jlimit (2, 16, (int) std::floor (top)) : 16;
            g.setFont (makeFont (10.0f));
            // Both passes draw the same text in the same box and differ only in clip and colour,
            // so the two parts line up into whole glyphs.
            for (const bool dark : { false, true })
            {
                const auto band = dark ? textBox.withTop (split) : textBox.withBottom (split);
                if (band.isEmpty())
                    continue;
                // The clip must be restored after each pass; otherwise the second band would be
                // intersected with the first and nothing of it would show.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (band);
                g.setColour ((dark ? Theme::dark : Theme::text).withAlpha (t));
                g.drawText (text, textBox, juce::Justification::centred, false);
            }
        }
        else
        {
            const int type = juce::roundToInt (v);
            const auto glyph = colour.withAlpha (t);
            const float a = (float) juce::jmax ((int) ch - 12, 0);
            const float bw = juce::jmax (cw - 8.0f, 0.0f);
            juce::Colour textColour = Theme::text;

            switch (type)
            {
                case 0:
                    g.setColour (glyph);
                    g.fillRoundedRectangle (x + 4.0f, 8.0f, bw, a, 3.0f);
                    textColour = Theme::dark;
                    break;
                case 1:
                    textColour = Theme::grey;
                    break;
                case 2:
                    g.setColour (glyph);
                    // Starts at the right edge of the previous cell, 4 px to the left, and is
                    // centred vertically: with a cell 40 high, a is 28 and the bar covers 19 to
                    // 25.
                    g.fillRoundedRectangle (x - 4.0f, 0.5f * a + 5.0f, cw + 2.0f, 6.0f, 2.0f);
                    break;
                case 3:
                {
                    g.setColour (Theme::blue.withAlpha (t));
                    // Three bars and two 3 px gaps fill the height a Note block takes: for a = 28
                    // each bar is about 7.3 px high and the last ends at 36.
                    const float bar = (a - 6.0f) / 3.0f;
                    for (int j = 0; j < 3; ++j)
                        g.fillRoundedRectangle (x + 4.0f, 8.0f + (float) j * (bar + 3.0f), bw, juce::jmax (bar, 0.0f), 2.0f);
                    break;
                }
                default: break;
            }

            const int chInt = cellInt.getHeight();
            // A Note's caption gets a taller box, which lifts the text onto the coloured block;
            // the other types keep theirs in the bottom 16 px.
            const int boxHeight = type == 0 ? juce::jmin (chInt, juce::roundToInt (0.5f * ch) + 6) : juce::jmin (chInt, 16);
            g.setColour (textColour);
            g.setFont (makeFont (9.5f));
            g.drawText (arpStepTypeChoices[type],
                        juce::Rectangle<int> (cellInt.getX(), cellInt.getBottom() - boxHeight, cellInt.getWidth(), boxHeight),
                        juce::Justification::centred, false);
        }
    }
}

//==============================================================================
void StepLane::refresh()
{
    // Compare the numbers first: the text is built only when something changed, and the values'
    // part of it is kept, so a step that only moves on costs no formatting.
    const int step = currentStep->load();
    const float length = lengthValue->load (std::memory_order_relaxed);
    float now[steps::numColumns], nowSwitches[steps::numColumns];
    // valuesText is empty until the first refresh, which forces that call to build the text
    // whatever the numbers are.
    bool valuesSame = valuesText.isNotEmpty() && length == shownLengthValue;
    for (int i = 0; i < steps::numColumns; ++i)
    {
        now[i] = stepValue (i);
        nowSwitches[i] = switches[i]->load (std::memory_order_relaxed);
        valuesSame = valuesSame && now[i] == shownValues[i] && (kind != Kind::Value || nowSwitches[i] == shownSwitches[i]);
    }
    if (valuesSame && step == shownPlayStep)
        return;

    if (! valuesSame)
        valuesText = makeParameterSignature (*processor, signatureIds);
    auto next = valuesText + juce::String (step);
    const bool textChanged = next != signature;
    signature = std::move (next);
    if (! textChanged)
    {
        // The numbers moved but their text did not, so nothing is repainted. Storing them lets the
        // next refresh leave at the early return instead of formatting again.
        std::copy (std::begin (now), std::end (now), std::begin (shownValues));
        std::copy (std::begin (nowSwitches), std::end (nowSwitches), std::begin (shownSwitches));
        shownLengthValue = length;
        return;
    }

    const int len = juce::roundToInt (length);
    const bool lengthChanged = len != shownLength;
    shownLength = len;
    shownLengthValue = length;

    for (int i = 0; i < steps::numColumns; ++i)
    {
        // True for just the step losing the highlight and the one gaining it: from 3 to 4, columns
        // 3 and 4. A step of -1 matches no column.
        const bool highlightChanged = (i == shownPlayStep) != (i == step);
        const bool columnChanged = now[i] != shownValues[i] || (kind == Kind::Value && nowSwitches[i] != shownSwitches[i]);
        // The area reaches 4 px further left so that a tie bar crossing into the previous column
        // is drawn or erased in full. A new length alters shades and fades across the lane, so the
        // full repaint below replaces these.
        if (! lengthChanged && (highlightChanged || columnChanged))
            repaint (getColumnBounds (i).withLeft (getColumnBounds (i).getX() - 4));
        shownValues[i] = now[i];
        shownSwitches[i] = nowSwitches[i];
    }
    // Set after the loop, which still needs the old step. repaint only marks an area, so the later
    // paint sees the new one.
    shownPlayStep = step;

    if (lengthChanged)
        repaint();
}
} // namespace kv
