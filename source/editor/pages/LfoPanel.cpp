/*
 * Draws an LFO's card and, inside it, one cycle of its shape with a dot at the running position.
 * LfoDisplay copies phase, value and cycle from the processor's atomics in sampleRunningLfo, and
 * paint and getDotArea work from that copy. refresh chooses between repainting the whole display
 * and only the dot's surroundings, while paint separately decides whether the cached curve must be
 * rebuilt. LfoPanel binds the controls to the LFO's parameters, swaps rate and speed by SYNC and
 * keeps the TARGETS button in step with the routes.
 */
#include "LfoPanel.h"

#include "engine/modulation/Lfo.h"
#include "engine/processor/PluginProcessor.h"
#include "../ModMenus.h"
#include "../Theme.h"
#include "AmpModPanels.h"
#include "ParameterSignature.h"
#include "SynthGraphs.h"
#include "SynthLayout.h"

#include <cmath>

namespace kv
{
namespace
{
bool isRandomShape (int shape) noexcept { return shape == LfoRandom || shape == LfoSmoothRandom; }
} // namespace

//==============================================================================
LfoDisplay::LfoDisplay (BrimvolterAudioProcessor& p, int index) : processor (&p), lfoIndex (juce::jlimit (0, numLfos - 1, index))
{
    // The shape must stay first: paint and refresh read it as ids[0].
    ids = { lfoParamId (lfoIndex, "shape"), lfoParamId (lfoIndex, "phase"), lfoParamId (lfoIndex, "smooth") };
    setInterceptsMouseClicks (false, false);
}

LfoDisplay::~LfoDisplay() = default;

// Maps phase to x and value to y, with 1 at the top: in a 180 x 96 display W is 160 and H is 80,
// so phase 0.5 and value 0.25 land at (90, 68). Stepped shapes first go sideways at the old
// height, then up or down, which gives upright edges instead of slopes.
juce::Path LfoDisplay::makeCurve (int shape, std::int64_t cycle, int lfoIndex, int width, int height)
{
    const float W = (float) juce::jmax (width - 20, 0);
    const float H = (float) juce::jmax (height - 16, 0);
    auto x = [&] (double p) { return 10.0f + (float) p * W; };
    auto y = [&] (float v) { return H + 8.0f - v * H; };
    const bool stepped = shape == LfoSquare || shape == LfoRandom;

    juce::Path path;
    constexpr int segments = 160;
    float currentY = 0.0f;
    for (int i = 0; i <= segments; ++i)
    {
        const double p = (double) i / segments;
        const float py = y (lfoDisplayValue (shape, p, cycle, lfoIndex));
        if (i == 0)
            path.startNewSubPath (x (p), py);
        else if (stepped)
        {
            path.lineTo (x (p), currentY);
            path.lineTo (x (p), py);
        }
        else
            path.lineTo (x (p), py);
        currentY = py;
    }
    return path;
}

void LfoDisplay::sampleRunningLfo()
{
    float phase = processor->lfoPhases[lfoIndex].load (std::memory_order_relaxed);
    float value = processor->modSourceValues[lfoIndex].load (std::memory_order_relaxed);
    lastDrawnCycle = processor->lfoCycles[lfoIndex].load (std::memory_order_relaxed);
    // A phase that is not finite becomes 0 and others are held in 0 to 1, so the dot stays within
    // the curve's area.
    lastDrawnPhase = std::isfinite (phase) ? juce::jlimit (0.0f, 1.0f, phase) : 0.0f;
    shownValue = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    sampled = true;
}

// Uses the same centre as paint, so the two must change together. With W 160, H 80, phase 0.25 and
// value 0.5 the centre is (50, 48), and the 11 px square rounds out to x 44 to 56 and y 42 to 54,
// around a 7 px dot.
juce::Rectangle<int> LfoDisplay::getDotArea() const
{
    const float W = (float) juce::jmax (getWidth() - 20, 0);
    const float H = (float) juce::jmax (getHeight() - 16, 0);
    // The dot and its edge's smoothing, with a pixel to spare at every scale.
    return juce::Rectangle<float> (11.0f, 11.0f)
        .withCentre ({ 10.0f + lastDrawnPhase * W, H + 8.0f - shownValue * H })
        .getSmallestIntegerContainer();
}

void LfoDisplay::paint (juce::Graphics& g)
{
    // The first paint may come before any refresh, when lastDrawnPhase is still -1.
    if (! sampled)
        sampleRunningLfo();

    const int w = getWidth(), h = getHeight();
    const float W = (float) juce::jmax (w - 20, 0);
    const float H = (float) juce::jmax (h - 16, 0);
    const int shape = juce::roundToInt (readParameterValue (*processor, ids[0]));
    // Holding the cycle at 0 for the other shapes keeps the cached layer from being rebuilt
    // whenever a new cycle begins.
    const std::int64_t cycle = isRandomShape (shape) ? lastDrawnCycle : 0;

    auto nowStatic = makeParameterSignature (*processor, ids);
    if (nowStatic != staticSignature || cycle != staticCycle)
    {
        staticSignature = std::move (nowStatic);
        staticCycle = cycle;
        staticLayer.invalidate();
    }

    staticLayer.draw (g, *this, 0, [&] (juce::Graphics& sg) {
        paintInset (sg, getLocalBounds().toFloat(), 5.0f);

        sg.setColour (Theme::grid);
        if (W > 0.0f)
            sg.drawHorizontalLine ((int) (0.5f * H + 8.0f), 10.0f, W + 10.0f);
        if (H > 0.0f)
            for (int i = 1; i <= 3; ++i)
                sg.drawVerticalLine ((int) ((float) i * W / 4.0f + 10.0f), 8.0f, H + 8.0f);

        strokeGlow (sg, makeCurve (shape, lastDrawnCycle, lfoIndex, w, h), getSourceColour (lfoIndex), 1.8f);

        sg.setColour (Theme::grey);
        sg.setFont (makeFont (10.0f));
        sg.drawText (lfoShapeChoices[shape], juce::Rectangle<int> (8, 4, juce::jmax (w - 16, 0), juce::jmax (h - 8, 0)),
                     juce::Justification::topRight, true);
    });

    g.setColour (Theme::white);
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ 10.0f + lastDrawnPhase * W, H + 8.0f - shownValue * H }));
}

void LfoDisplay::refresh()
{
    auto now = makeParameterSignature (*processor, ids);
    const float q = processor->lfoPhases[lfoIndex].load (std::memory_order_relaxed);
    const std::int64_t cycle = processor->lfoCycles[lfoIndex].load (std::memory_order_relaxed);
    const int shape = juce::roundToInt (readParameterValue (*processor, ids[0]));

    // Written as a negated test so that a NaN phase, for which the comparison is false, counts as
    // moved. A step from 0.50 to 0.505 is ignored, one to 0.52 is not, and the wrap from 0.99 to
    // 0.01 counts as well.
    const bool moved = ! sampled || ! (std::abs (q - lastDrawnPhase) <= 0.01f);
    const bool newCycle = isRandomShape (shape) && cycle != lastDrawnCycle;
    if (now != signature || newCycle || ! sampled)
    {
        signature = std::move (now);
        sampleRunningLfo();
        repaint();
    }
    else if (moved)
    {
        // Only the dot moved: its old and new places, over the cached picture.
        const auto before = getDotArea();
        // The old area must be taken before this call, which overwrites the phase and value that
        // getDotArea reads.
        sampleRunningLfo();
        repaint (before.getUnion (getDotArea()));
    }
}

//==============================================================================
LfoPanel::LfoPanel (BrimvolterAudioProcessor& p, int index, std::vector<Live*>& liveComponents)
    : processor (&p),
      lfoIndex (juce::jlimit (0, numLfos - 1, index)),
      dragHandle (lfoIndex, "DRAG"),
      targetsButton ("TARGETS"),
      shape (p, lfoParamId (lfoIndex, "shape"), "SHAPE"),
      rate (p, lfoParamId (lfoIndex, "rate"), "RATE"),
      sync (p, lfoParamId (lfoIndex, "sync"), "SYNC", getSourceColour (lfoIndex)),
      speed (p, lfoParamId (lfoIndex, "hz"), "SPEED", getSourceColour (lfoIndex)),
      phase (p, lfoParamId (lfoIndex, "phase"), "PHASE", getSourceColour (lfoIndex)),
      smooth (p, lfoParamId (lfoIndex, "smooth"), "SMOOTH", getSourceColour (lfoIndex)),
      display (p, lfoIndex)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &dragHandle, &targetsButton, &shape, &rate, &sync, &speed, &phase, &smooth, &display })
        addAndMakeVisible (c);

    targetsButton.setColour (juce::TextButton::buttonOnColourId, getSourceColour (lfoIndex));
    targetsButton.setTooltip ("What this LFO modulates: set each depth or remove it");
    targetsButton.onClick = [this] { showSourceTargetsMenu (*processor, lfoIndex, *this); };

    liveComponents.push_back (&display);
    liveComponents.push_back (this);

    sync.onStateChange = [this] { updateRateControls(); };
    updateRateControls();
    refresh();
}

LfoPanel::~LfoPanel()
{
    // The callback uses speed, which is destroyed before sync because it is declared after it, so
    // it must not run during teardown.
    sync.onStateChange = nullptr;
}

// Both controls get their bounds in resized, so the switch needs no new layout.
void LfoPanel::updateRateControls()
{
    const bool synced = sync.getToggleState();
    rate.setVisible (synced);
    speed.setVisible (! synced);
}

void LfoPanel::resized()
{
    const auto layout = layoutLfoPanel (getWidth(), getHeight());
    dragHandle.setBounds (layout.dragHandle);
    targetsButton.setBounds (layout.targets);
    shape.setBounds (layout.shape);
    sync.setBounds (layout.sync);
    rate.setBounds (layout.rate);
    speed.setBounds (layout.speed);
    phase.setBounds (layout.phase);
    smooth.setBounds (layout.smooth);
    display.setBounds (layout.display);
}

void LfoPanel::paint (juce::Graphics& g)
{
    background.draw (g, *this, 0, [this] (juce::Graphics& cg) { paintContent (cg); });
}

// Draws only what follows from the index and the size, which fits the fixed 0 that paint hands to
// the cache.
void LfoPanel::paintContent (juce::Graphics& g)
{
    const auto colour = getSourceColour (lfoIndex);
    paintCard (g, getLocalBounds().toFloat(), 8.0f, colour);
    g.setColour (colour);
    g.setFont (makeFont (14.0f));
    g.drawText ("LFO " + juce::String (lfoIndex + 1), juce::Rectangle<int> (12, 8, 60, 22), juce::Justification::centredLeft, true);
}

void LfoPanel::refresh()
{
    const int n = countRoutesFrom (*processor, lfoIndex);
    // The count starts at -1, so the first call sets the text even when there are no routes.
    if (n == shownTargetCount)
        return;
    shownTargetCount = n;
    targetsButton.setButtonText (makeTargetsText (n));
    // With a notification JUCE would run onClick and open the targets menu.
    targetsButton.setToggleState (n > 0, juce::dontSendNotification);
}
} // namespace kv
