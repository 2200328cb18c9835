/*
 * Shows the filter section as a card of controls with a response curve and an envelope picture.
 * The controls are bound to parameters by id, while the two graphs and the card itself are put on
 * the caller's live list to follow value changes through refresh. A refresh only compares and
 * requests a repaint; the drawing happens in paint, through a cached picture whose key holds the
 * values it depends on. The card's own painting covers just the background and captions, since the
 * child components draw the rest.
 */
#include "FilterPanel.h"

#include "engine/processor/PluginProcessor.h"
#include "../Theme.h"
#include "ParameterSignature.h"
#include "SynthGraphs.h"
#include "SynthLayout.h"

#include <cmath>

namespace kv
{
//==============================================================================
FilterGraph::FilterGraph (BrimvolterAudioProcessor& p) : processor (&p)
{
    // Clicks pass through to whatever lies behind, as the graph is display only.
    setInterceptsMouseClicks (false, false);
}

FilterGraph::~FilterGraph() = default;

juce::Path FilterGraph::makeCurve (int type, float cutoff, float resonance01, int width, int height)
{
    // One pixel is kept free on each side for the inset's edge, and the clamp stops a tiny
    // component from giving a negative size. The points are evenly spaced across W: at a width of
    // 322, W is 320, each of the 160 segments is 2 px wide, and point 80 lands at x = 161.
    const float W = (float) juce::jmax (width - 2, 0);
    const float H = (float) juce::jmax (height - 2, 0);
    constexpr int segments = 160;

    juce::Path curve;
    for (int i = 0; i <= segments; ++i)
    {
        // The frequency comes from the same index as the x position, so the two stay in step only
        // while both use the same segment count.
        const double f = filterCurveFrequency (i, segments);
        const double level = filterLevelDb (filterMagnitude (type, f, cutoff, resonance01));
        const juce::Point<float> point (W * (float) i / (float) segments + 1.0f, filterGraphY (level, H));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    return curve;
}

void FilterGraph::paint (juce::Graphics& g)
{
    // The cache compares this key alone, besides size and scale, so a parameter newly read in
    // paintPicture has to be added here too.
    CacheKey key;
    for (const char* id : { "filter_on", "filter_type", "filter_cutoff", "filter_res" })
        key.add (readParameterValue (*processor, id, 1000.0f));
    picture.draw (g, *this, key.value, [this] (juce::Graphics& pg) { paintPicture (pg); });
}

void FilterGraph::paintPicture (juce::Graphics& g)
{
    paintInset (g, getLocalBounds().toFloat(), 5.0f);

    const float W = (float) juce::jmax (getWidth() - 2, 0);
    const float H = (float) juce::jmax (getHeight() - 2, 0);
    const bool on = readParameterValue (*processor, "filter_on") > 0.5f;
    const int type = juce::roundToInt (readParameterValue (*processor, "filter_type"));
    const float cutoff = readParameterValue (*processor, "filter_cutoff", 1000.0f);
    // Percent to the 0..1 range makeCurve expects: 50 becomes 0.5.
    const float resonance = readParameterValue (*processor, "filter_res") * 0.01f;

    g.setColour (Theme::grid);
    // Doubling from 50 Hz gives nine lines, the last at 12800 Hz, because the next step of 25600
    // fails the test.
    if (H > 0.0f)
        for (double f = 50.0; f < 20000.0; f *= 2.0)
            g.drawVerticalLine ((int) filterGraphX (f, W), 1.0f, H + 1.0f);
    if (W > 0.0f)
        g.drawHorizontalLine ((int) (0.5f * H + 1.0f), 1.0f, W + 1.0f);

    const auto curve = makeCurve (type, cutoff, resonance, getWidth(), getHeight());
    // When the filter is off the curve keeps its shape and only loses its colour.
    const auto colour = on ? Theme::blue : Theme::dimText;

    // The curve runs left to right, so the fill continues from its last point to the bottom right
    // corner, then the bottom left, and closes up to the first point. The curve itself stays open
    // for the stroke.
    juce::Path fill (curve);
    fill.lineTo (W + 1.0f, H + 1.0f);
    fill.lineTo (1.0f, H + 1.0f);
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x59), 0.0f, 1.0f,
                                             colour.withAlpha ((juce::uint8) 0), 0.0f, H + 1.0f, false));
    g.fillPath (fill);

    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (Theme::grey);
    g.setFont (makeFont (10.0f));
    g.drawText (filterTypeChoices[type], juce::Rectangle<int> (8, 4, juce::jmax (getWidth() - 16, 0), juce::jmax (getHeight() - 8, 0)),
                juce::Justification::topLeft, true);
}

void FilterGraph::refresh()
{
    auto now = makeParameterSignature (*processor, { "filter_type", "filter_cutoff", "filter_res", "filter_on", "filter_character" });
    if (now != signature)
    {
        signature = std::move (now);
        repaint();
    }
}

//==============================================================================
FilterPanel::FilterPanel (BrimvolterAudioProcessor& p, std::vector<Live*>& liveComponents)
    : processor (&p),
      power (p, "filter_on", Theme::blue),
      type (p, "filter_type", {}),
      character (p, "filter_character", {}),
      graph (p),
      cutoff (p, "filter_cutoff", "CUTOFF", Theme::blue),
      resonance (p, "filter_res", "RES", Theme::blue),
      drive (p, "filter_drive", "DRIVE", Theme::blue),
      key (p, "filter_key", "KEY", Theme::blue),
      velocity (p, "filter_velocity", "VEL", Theme::blue),
      envelope (p, "filter_env", "ENV", Theme::blue),
      fat (p, "filter_fat", "FAT", Theme::accent),
      driveOn (p, "filter_drive_on", "DRIVE", Theme::accent),
      envelopeGraph (p, "filter", Theme::blue),
      attack (p, "filter_attack", "A", Theme::blue),
      decay (p, "filter_decay", "D", Theme::blue),
      sustain (p, "filter_sustain", "S", Theme::blue),
      release (p, "filter_release", "R", Theme::blue)
{
    // Parameter ids and labels count from 1, the colours from 0: pill 1 is bound to osc1_to_filter
    // and takes colour 0. The array owns the pills.
    for (int n = 1; n <= 4; ++n)
    {
        auto* pill = oscillatorPills.add (new Pill (p, "osc" + juce::String (n) + "_to_filter", juce::String (n), getOscillatorColour (n - 1)));
        addAndMakeVisible (pill);
    }

    for (juce::Component* c : std::initializer_list<juce::Component*> { &power, &type, &character, &graph, &cutoff, &resonance, &drive, &key,
                                                                        &velocity, &envelope, &fat, &driveOn, &envelopeGraph, &attack,
                                                                        &decay, &sustain, &release })
        addAndMakeVisible (c);

    // These are plain pointers to this panel and two of its members, so the list must not be used
    // once the panel is destroyed.
    liveComponents.push_back (&graph);
    liveComponents.push_back (&envelopeGraph);
    liveComponents.push_back (this);
}

FilterPanel::~FilterPanel() = default;

void FilterPanel::resized()
{
    // The layout is worked out in one place from the size alone. Its lists are indexed without a
    // check, so they must hold at least as many rectangles as there are controls in each loop:
    // four pills, five knobs and four envelope knobs.
    const auto layout = layoutFilterPanel (getWidth(), getHeight());
    power.setBounds (layout.power);
    type.setBounds (layout.type);
    character.setBounds (layout.character);
    for (int i = 0; i < oscillatorPills.size(); ++i)
        oscillatorPills[i]->setBounds (layout.oscillatorPills[(size_t) i]);
    graph.setBounds (layout.graph);
    cutoff.setBounds (layout.cutoff);
    // Cutoff is missing here because it has a rectangle of its own. The order of this array
    // decides which knob gets which place.
    Knob* knobs[] = { &resonance, &drive, &key, &velocity, &envelope };
    for (int i = 0; i < 5; ++i)
        knobs[i]->setBounds (layout.knobs[(size_t) i]);
    fat.setBounds (layout.fat);
    driveOn.setBounds (layout.drive);
    // The envelope header is painted text and not a component, so its rectangle is kept for
    // paintContent.
    envelopeHeader = layout.envelopeHeader;
    envelopeGraph.setBounds (layout.envelopeGraph);
    Knob* envelopeKnobs[] = { &attack, &decay, &sustain, &release };
    for (int i = 0; i < 4; ++i)
        envelopeKnobs[i]->setBounds (layout.envelopeKnobs[(size_t) i]);
}

void FilterPanel::paint (juce::Graphics& g)
{
    // The on state is the only value paintContent depends on besides the size, so 1 or 0 is enough
    // as the key.
    background.draw (g, *this, shownOn ? 1 : 0, [this] (juce::Graphics& cg) { paintContent (cg); });
}

void FilterPanel::paintContent (juce::Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), 8.0f, shownOn ? Theme::blue : juce::Colours::transparentBlack);

    g.setColour (Theme::blue);
    g.setFont (makeFont (14.0f));
    // These captions sit at fixed coordinates and must be moved by hand if layoutFilterPanel
    // shifts the controls beside them.
    g.drawText ("FILTER", juce::Rectangle<int> (36, 8, 80, 22), juce::Justification::centredLeft, true);

    g.setColour (Theme::dimText);
    g.setFont (makeFont (10.0f));
    g.drawText ("OSC", juce::Rectangle<int> (10, 34, 30, 20), juce::Justification::centredLeft, false);

    paintSectionHeader (g, envelopeHeader, "FILTER ENVELOPE", Theme::blue);
}

void FilterPanel::refresh()
{
    // The switch value is read as on above 0.5. Since shownOn starts as true, a filter that is off
    // at the start is noticed by the first refresh, which then repaints the card without its blue
    // accent.
    const bool on = readParameterValue (*processor, "filter_on") > 0.5f;
    if (on != shownOn)
    {
        shownOn = on;
        repaint();
    }
}
} // namespace kv
