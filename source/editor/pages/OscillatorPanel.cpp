/*
 * Binds one oscillator's controls to its parameters and shows either the warp and unison controls
 * or the grain controls, by the mode parameter. Both sets exist and are placed all the time; only
 * their visibility changes. The live list holds the display and the panel separately, and the
 * panel's refresh copies the on state into shownOn, which picks the card's border when the
 * background is drawn.
 */
#include "OscillatorPanel.h"

#include "engine/processor/PluginProcessor.h"
#include "../Theme.h"
#include "ParameterSignature.h"
#include "SynthLayout.h"

namespace kv
{
// The parameter ids are built from the clamped index, so an index of 7 gives the controls of
// oscillator 3, titled OSC 4.
OscillatorPanel::OscillatorPanel (BrimvolterAudioProcessor& p, int index, std::vector<Live*>& liveComponents)
    : processor (p),
      oscillatorIndex (juce::jlimit (0, 3, index)),
      colour (getOscillatorColour (oscillatorIndex)),
      power (p, oscParamId (oscillatorIndex, "on"), colour),
      mode (p, oscParamId (oscillatorIndex, "mode"), { "WT", "GRAIN" }, colour),
      table (p, oscParamId (oscillatorIndex, "table"), {}),
      toFilter (p, oscParamId (oscillatorIndex, "to_filter"), "TO FILTER", Theme::blue),
      display (p, oscillatorIndex),
      position (p, oscParamId (oscillatorIndex, "pos"), "POS", colour),
      octave (p, oscParamId (oscillatorIndex, "oct"), "OCT", colour),
      semitone (p, oscParamId (oscillatorIndex, "semi"), "SEMI", colour),
      fine (p, oscParamId (oscillatorIndex, "fine"), "FINE", colour),
      level (p, oscParamId (oscillatorIndex, "level"), "LEVEL", colour),
      pan (p, oscParamId (oscillatorIndex, "pan"), "PAN", colour),
      warpMode (p, oscParamId (oscillatorIndex, "warp_mode"), "WARP"),
      warpAmount (p, oscParamId (oscillatorIndex, "warp"), "AMOUNT", colour),
      unison (p, oscParamId (oscillatorIndex, "unison"), "UNISON", colour),
      detune (p, oscParamId (oscillatorIndex, "detune"), "DETUNE", colour),
      spread (p, oscParamId (oscillatorIndex, "spread"), "SPREAD", colour),
      grainSize (p, oscParamId (oscillatorIndex, "grain_size"), "SIZE", colour),
      grainDensity (p, oscParamId (oscillatorIndex, "grain_density"), "DENSITY", colour),
      grainSpray (p, oscParamId (oscillatorIndex, "grain_spray"), "SPRAY", colour),
      grainRandom (p, oscParamId (oscillatorIndex, "grain_random"), "RANDOM", colour)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &power, &mode, &table, &toFilter, &display, &position, &octave, &semitone, &fine, &level, &pan, &warpMode,
             &warpAmount, &unison, &detune, &spread, &grainSize, &grainDensity, &grainSpray, &grainRandom })
        addAndMakeVisible (c);

    // Both go into the list, since the panel's refresh does not call the display's.
    liveComponents.push_back (&display);
    liveComponents.push_back (this);

    mode.onChange = [this] { updateModeControls(); };
    updateModeControls();
}

OscillatorPanel::~OscillatorPanel()
{
    // The callback captures this and reaches into other members, so it is cut off before they are
    // destroyed.
    mode.onChange = nullptr;
}

void OscillatorPanel::updateModeControls()
{
    // The two modes are told apart at 0.5: 0 is WT and 1 is GRAIN, in the order of the labels
    // given to the mode control.
    const bool grain = readParameterValue (processor, oscParamId (oscillatorIndex, "mode")) > 0.5f;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &warpMode, &warpAmount, &unison, &detune, &spread })
        c->setVisible (! grain);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &grainSize, &grainDensity, &grainSpray, &grainRandom })
        c->setVisible (grain);
}

void OscillatorPanel::resized()
{
    const auto layout = layoutOscillatorPanel (getWidth(), getHeight());
    power.setBounds (layout.power);
    mode.setBounds (layout.mode);
    table.setBounds (layout.table);
    toFilter.setBounds (layout.toFilter);
    display.setBounds (layout.display);
    position.setBounds (layout.position);
    // The order here must match the layout's rectangles: entry 0 is octave, entry 4 is pan.
    Knob* pitchAndLevel[] = { &octave, &semitone, &fine, &level, &pan };
    for (int i = 0; i < 5; ++i)
        pitchAndLevel[i]->setBounds (layout.pitchAndLevel[(size_t) i]);
    warpMode.setBounds (layout.warpMode);
    Knob* warp[] = { &warpAmount, &unison, &detune, &spread };
    Knob* grain[] = { &grainSize, &grainDensity, &grainSpray, &grainRandom };
    // Hidden controls get bounds too, so a mode switch needs no new layout. The warp mode menu has
    // no grain counterpart and is therefore placed on its own above.
    for (int i = 0; i < 4; ++i)
    {
        warp[i]->setBounds (layout.warp[(size_t) i]);
        grain[i]->setBounds (layout.grain[(size_t) i]);
    }
}

void OscillatorPanel::paint (juce::Graphics& g)
{
    // The on state is passed along because paintContent draws a different border for it; further
    // state drawn there would have to go into this number too.
    background.draw (g, *this, shownOn ? 1 : 0, [this] (juce::Graphics& cg) { paintContent (cg); });
}

void OscillatorPanel::paintContent (juce::Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), 8.0f, shownOn ? colour : juce::Colours::transparentBlack);
    g.setColour (colour);
    g.setFont (makeFont (14.0f));
    g.drawText ("OSC " + juce::String (oscillatorIndex + 1), juce::Rectangle<int> (36, 8, 60, 22), juce::Justification::centredLeft, true);
}

void OscillatorPanel::refresh()
{
    const bool on = readParameterValue (processor, oscParamId (oscillatorIndex, "on")) > 0.5f;
    // Repaints only on a change. The title keeps the oscillator's colour in both states, so of the
    // parts painted here only the border shows the switch.
    if (on != shownOn)
    {
        shownOn = on;
        repaint();
    }
}
} // namespace kv
