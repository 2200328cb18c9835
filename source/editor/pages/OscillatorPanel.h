#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../Live.h"
#include "CachedBackground.h"
#include "../ModSlider.h"
#include "Segments.h"
#include "WavetableDisplay.h"

#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// One oscillator's card: switch, WT/GRAIN mode, table, filter routing, the wavetable display, the
// position, pitch and level, and either the wavetable controls or the grain controls by mode.
class OscillatorPanel : public juce::Component,
                        public OpaqueFace,
                        public Live
{
public:
    OscillatorPanel (BrimvolterAudioProcessor& processor, int oscillatorIndex, std::vector<Live*>& liveComponents);
    ~OscillatorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;
    // Shows the wavetable-only or the grain-only controls by the mode parameter.
    void updateModeControls();

    bool isShownOn() const noexcept { return shownOn; }

    BrimvolterAudioProcessor& processor;
    const int oscillatorIndex;
    bool shownOn = true;
    const juce::Colour colour;

    PowerButton power;
    Segments mode;
    Menu table;
    Pill toFilter;
    WavetableDisplay display;
    Fader position;
    Knob octave, semitone, fine, level, pan;
    Menu warpMode;
    Knob warpAmount, unison, detune, spread;
    Knob grainSize, grainDensity, grainSpray, grainRandom;

    // The card and its captions, painted into the cached background.
    CachedBackground background;

private:
    void paintContent (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscillatorPanel)
};
} // namespace kv
