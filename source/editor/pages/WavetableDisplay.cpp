/*
 * Draws an oscillator's wavetable as stacked curves and lets the mouse set the position parameter.
 * refresh asks for a repaint when the signature of the watched parameters changes, and paint makes
 * a key from the same parameters and hands it to the cached picture along with paintPicture. The
 * mouse methods write only to the parameter, so a drag reaches the picture by the same route as a
 * change from the host. The id list ties these steps together and is read by index.
 */
#include "WavetableDisplay.h"

#include "engine/processor/PluginProcessor.h"
#include "engine/oscillator/Wavetable.h"
#include "../Theme.h"
#include "ParameterSignature.h"
#include "SynthGraphs.h"

namespace kv
{
WavetableDisplay::WavetableDisplay (BrimvolterAudioProcessor& p, int index)
    : processor (&p), oscillatorIndex (juce::jlimit (0, 3, index))
{
    // Other methods rely on this order: 0 table, 1 position, 2 warp mode, 3 warp amount, 4 mode, 5
    // on. A new suffix belongs at the end.
    for (const char* suffix : { "table", "pos", "warp_mode", "warp", "mode", "on" })
        ids.add (oscParamId (oscillatorIndex, suffix));
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

WavetableDisplay::~WavetableDisplay()
{
    // Ends a gesture that is still open if the display is destroyed in mid-drag, so the begin does
    // not stay unmatched.
    endGesture();
}

const Wavetable* WavetableDisplay::getTable() const
{
    auto& banks = getWavetableBanks();
    const int count = (int) banks.tables.size();
    if (count == 0)
        return nullptr;
    // The value is rounded and clamped, so one beyond the bank picks the last table. The empty
    // case has to return first, as the upper limit would be -1.
    const int index = juce::jlimit (0, count - 1, juce::roundToInt (readParameterValue (*processor, ids[0])));
    return banks.tables[(size_t) index].get();
}

juce::Path WavetableDisplay::buildFramePath (const Wavetable& table, int layer, int warpMode, float warpAmount, int width, int height)
{
    // From front to back the layers shift right by 30 % of W and up by 48 % of H, leaving 70 % of
    // W for each curve. With W = 300 a curve is 210 wide and the back one runs from 104 to 314,
    // the inner right edge.
    const float W = (float) juce::jmax (width - 28, 0);
    const float H = (float) juce::jmax (height - 20, 0);
    const float dx = 0.3f * W / 21.0f;
    const float dy = 0.48f * H / 21.0f;
    // The front baseline leaves room for a sample of -1 plus 4 px: H = 100 puts it at 86, and -1
    // is drawn at 106, above the inner bottom at 110.
    const float y0 = H + 10.0f - 0.2f * H - 4.0f;

    const float xk = 14.0f + (float) layer * dx;
    const float yk = y0 - (float) layer * dy;
    const float position = (float) layer / 21.0f;

    juce::Path path;
    for (int i = 0; i < pointsPerLayer; ++i)
    {
        const float g = (float) i / (float) (pointsPerLayer - 1);
        // The last point has g = 1, so the phase passed on is held just under 1 to stay inside the
        // cycle. Its x uses the plain g, so the curve still spans the full width.
        const float phase = warpDisplayPhase (warpMode, juce::jmin (g, 0.99999f), warpAmount);
        const float v = table.sampleMorph (position, 0, phase);
        const juce::Point<float> point (g * 0.7f * W + xk, yk - v * 0.2f * H);
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

void WavetableDisplay::paint (juce::Graphics& g)
{
    CacheKey key;
    // The table's address is part of the key, so a different table object changes it even when the
    // parameter values match.
    key.add ((std::uint64_t) reinterpret_cast<std::uintptr_t> (getTable()));
    for (const auto& id : ids)
        key.add (readParameterValue (*processor, id));
    picture.draw (g, *this, key.value, [this] (juce::Graphics& pg) { paintPicture (pg); });
}

void WavetableDisplay::paintPicture (juce::Graphics& g)
{
    paintInset (g, getLocalBounds().toFloat(), 5.0f);

    const auto* table = getTable();
    if (table == nullptr)
        return;

    const bool on = readParameterValue (*processor, ids[5]) > 0.5f;
    const float position = readParameterValue (*processor, ids[1]) * 0.01f;
    const int warpMode = juce::roundToInt (readParameterValue (*processor, ids[2]));
    const float warpAmount = readParameterValue (*processor, ids[3]) / 100.0f;
    const bool grain = readParameterValue (*processor, ids[4]) > 0.5f;
    const auto colour = getOscillatorColour (oscillatorIndex);
    const int current = wavetableCurrentLayer (position);

    // Layers are stroked back to front so nearer ones cover farther ones; the current one is left
    // for last, on top of them all.
    for (int k = numLayers - 1; k >= 0; --k)
    {
        if (k == current)
            continue;
        // When on, opacity falls from 0.70 at the front to 0.25 at the back; when off it is 0.12
        // throughout.
        const float depth = (float) k / 21.0f;
        const auto layerColour = Theme::indigo.interpolatedWith (Theme::blue, 0.5f - 0.5f * depth)
                                     .withAlpha (on ? (1.0f - depth) * 0.45f + 0.25f : 0.12f);
        g.setColour (layerColour);
        g.strokePath (buildFramePath (*table, k, warpMode, warpAmount, getWidth(), getHeight()),
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const auto highlighted = buildFramePath (*table, current, warpMode, warpAmount, getWidth(), getHeight());
    const auto highlightColour = on ? colour : Theme::dimText;
    // The wide translucent stroke goes first, so the thin line sits on it with a glow around it.
    g.setColour (highlightColour.withAlpha ((juce::uint8) 0x59));
    g.strokePath (highlighted, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (highlightColour);
    g.strokePath (highlighted, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const juce::Rectangle<int> captionArea (8, 4, juce::jmax (getWidth() - 16, 0), juce::jmax (getHeight() - 8, 0));
    g.setFont (makeFont (10.0f));
    g.setColour (Theme::grey);
    g.drawText (table->name + "  " + juce::String (table->frameCount) + " FRAMES", captionArea, juce::Justification::topRight, true);
    if (grain)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xCC));
        g.drawText ("GRAIN", captionArea, juce::Justification::topLeft, true);
    }
}

void WavetableDisplay::refresh()
{
    auto now = makeParameterSignature (*processor, ids);
    if (now != signature)
    {
        signature = std::move (now);
        repaint();
    }
}

void WavetableDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // The flag keeps a second button pressed during a drag from beginning another gesture. A popup
    // click returns earlier and leaves it unset, so mouseDrag ignores that press.
    if (auto* parameter = processor->valueTreeState.getParameter (ids[1]); parameter != nullptr && ! gestureOpen)
    {
        parameter->beginChangeGesture();
        gestureOpen = true;
    }
    setPositionFrom (e);
}

void WavetableDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (gestureOpen)
        setPositionFrom (e);
}

void WavetableDisplay::mouseUp (const juce::MouseEvent&)
{
    endGesture();
}

void WavetableDisplay::setPositionFrom (const juce::MouseEvent& e)
{
    auto* parameter = processor->valueTreeState.getParameter (ids[1]);
    const auto position = wavetablePositionAt (e.position.x, getWidth());
    if (parameter == nullptr || ! position.has_value())
        return;
    const float normalised = parameter->convertTo0to1 (*position);
    // Unchanged values are not sent, so moving the mouse without changing the position does not
    // notify the host.
    if (std::isfinite (normalised) && normalised != parameter->getValue())
        parameter->setValueNotifyingHost (normalised);
}

void WavetableDisplay::endGesture()
{
    if (! gestureOpen)
        return;
    // Cleared before the host is told, so a nested call finds the gesture already closed.
    gestureOpen = false;
    if (auto* parameter = processor->valueTreeState.getParameter (ids[1]))
        parameter->endChangeGesture();
}
} // namespace kv
