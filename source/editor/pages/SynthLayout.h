#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kv
{
// Where the SYNTH page and its panels put their parts, as pure functions of a size, so the layouts
// can be checked at every size (zero and negative sizes give empty rectangles, never negative ones).
// All arithmetic is integer; divisions truncate.

struct SynthPageLayout
{
    std::array<juce::Rectangle<int>, 4> lfos;         // the LFO column, top to bottom
    std::array<juce::Rectangle<int>, 4> oscillators;  // 1 2 on top, 3 4 below
    juce::Rectangle<int> filter, amp, modulation;     // the right column, top to bottom
};
SynthPageLayout layoutSynthPage (int width, int height);

struct OscillatorPanelLayout
{
    juce::Rectangle<int> power, mode, table, toFilter;
    juce::Rectangle<int> display, position;
    std::array<juce::Rectangle<int>, 5> pitchAndLevel; // OCT, SEMI, FINE, LEVEL, PAN
    juce::Rectangle<int> warpMode;
    std::array<juce::Rectangle<int>, 4> warp;          // AMOUNT, UNISON, DETUNE, SPREAD
    std::array<juce::Rectangle<int>, 4> grain;         // SIZE, DENSITY, SPRAY, RANDOM
};
OscillatorPanelLayout layoutOscillatorPanel (int width, int height);

struct FilterPanelLayout
{
    juce::Rectangle<int> power, type, character;
    std::array<juce::Rectangle<int>, 4> oscillatorPills;
    juce::Rectangle<int> graph, cutoff;
    std::array<juce::Rectangle<int>, 5> knobs;         // RES, DRIVE, KEY, VEL, ENV
    juce::Rectangle<int> fat, drive;
    juce::Rectangle<int> envelopeHeader, envelopeGraph;
    std::array<juce::Rectangle<int>, 4> envelopeKnobs; // A, D, S, R
};
FilterPanelLayout layoutFilterPanel (int width, int height);

struct AmpPanelLayout
{
    juce::Rectangle<int> graph;
    std::array<juce::Rectangle<int>, 5> knobs;         // A, D, S, R, VEL
};
AmpPanelLayout layoutAmpPanel (int width, int height);

struct ModPanelLayout
{
    juce::Rectangle<int> envelopeHeader, dragHandle, targets, graph;
    std::array<juce::Rectangle<int>, 4> knobs;         // A, D, S, R
    juce::Rectangle<int> playingHeader;
    std::array<juce::Rectangle<int>, 7> playing;       // VELOCITY KEY RANDOM WHEEL / AFTERTOUCH PRESSURE SLIDE
};
ModPanelLayout layoutModPanel (int width, int height);

struct LfoPanelLayout
{
    juce::Rectangle<int> dragHandle, targets;
    juce::Rectangle<int> shape, sync, rate, speed, phase, smooth;
    juce::Rectangle<int> display;
};
LfoPanelLayout layoutLfoPanel (int width, int height);
} // namespace kv
