#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../Live.h"
#include "../ModSlider.h"
#include "ChordLane.h"
#include "StepLane.h"

#include <atomic>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
//==============================================================================
// The arithmetic of the two pages' layouts (w, h: the page size; integers, divisions truncate).
namespace seqarp
{
// The header card's height.
int headerHeight (int pageHeight) noexcept;
// The gap between the header card and the lanes card.
int cardGap (int pageHeight) noexcept;
// The header's controls, left to right from x 10: each a width and the gap before it. Widths and
// gaps are cut to what is left of the inner width.
struct RowItem
{
    int gapBefore;
    int width;
};
std::vector<int> layoutRow (const std::vector<RowItem>& items, int pageWidth);
// The five dice, 88 x 88 at y 12, 8 px apart, ending 14 px before the page's right edge.
juce::Rectangle<int> diceBounds (int index, int pageWidth) noexcept;
// The lanes from top to bottom: base heights with gaps between them; the lane at `stretchIndex`
// takes the slack (which may be negative) and every lane is cut to what is left.
std::vector<juce::Rectangle<int>> layoutLanes (const std::vector<int>& baseHeights, int stretchIndex, int gap,
                                               int pageWidth, int pageHeight);

// The hints in the header. The arpeggiator page warns when the sequencer has the keys.
extern const char* const seqHint;
extern const char* const arpHint;
extern const char* const arpWarning;
const juce::Colour warningColour { 0xffff7a5c };
} // namespace seqarp

//==============================================================================
// The SEQ page: the sequencer's switch and settings, a row of dice, and its lanes: STEP, NOTE,
// the chord knobs, VELOCITY and GATE. Its header's accent follows seq_on within one refresh.
class SeqPage : public juce::Component,
                public Live
{
public:
    SeqPage (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~SeqPage() override;

    PowerButton& getPowerButton() noexcept { return powerButton; }
    Menu& getMenu (int index) noexcept;       // RATE, DIRECTION, KEY, SCALE
    Knob& getKnob (int index) noexcept;       // STEPS, SWING, OCTAVE
    const juce::OwnedArray<DiceButton>& getDice() const noexcept { return dice; }
    const juce::OwnedArray<StepLane>& getLanes() const noexcept { return lanes; }
    ChordLane& getChordLane() noexcept { return chordLane; }
    bool isShownOn() const noexcept { return shownOn; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

private:
    BrimvolterAudioProcessor* processor;
    PowerButton powerButton;
    Menu rateMenu, directionMenu, keyMenu, scaleMenu;
    Knob lengthKnob, swingKnob, octaveKnob;
    juce::OwnedArray<DiceButton> dice;
    juce::OwnedArray<StepLane> lanes;
    ChordLane chordLane;
    bool shownOn = false;
    std::atomic<float>* seqOnValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPage)
};

//==============================================================================
// The ARP page: the arpeggiator's switch and settings, LATCH, a row of dice, and its lanes: STEP
// (the step types), VELOCITY, OCTAVE and LENGTH. It warns while the sequencer is on too.
class ArpPage : public juce::Component,
                public Live
{
public:
    ArpPage (BrimvolterAudioProcessor& processor, std::vector<Live*>& liveComponents);
    ~ArpPage() override;

    PowerButton& getPowerButton() noexcept { return powerButton; }
    Menu& getMenu (int index) noexcept;       // MODE, RATE
    Knob& getKnob (int index) noexcept;       // OCTAVES, GATE, SWING, STEPS
    Pill& getLatchPill() noexcept { return latchPill; }
    const juce::OwnedArray<DiceButton>& getDice() const noexcept { return dice; }
    const juce::OwnedArray<StepLane>& getLanes() const noexcept { return lanes; }
    bool isShownArpOn() const noexcept { return shownArpOn; }
    bool isShownSeqOn() const noexcept { return shownSeqOn; }
    // Whether the header shows the warning that the sequencer has the keys.
    bool isWarningShown() const noexcept { return shownArpOn && shownSeqOn; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

private:
    BrimvolterAudioProcessor* processor;
    PowerButton powerButton;
    Menu modeMenu, rateMenu;
    Knob octavesKnob, gateKnob, swingKnob, lengthKnob;
    Pill latchPill;
    juce::OwnedArray<DiceButton> dice;
    juce::OwnedArray<StepLane> lanes;
    bool shownArpOn = false;
    bool shownSeqOn = false;
    std::atomic<float>* arpOnValue = nullptr;
    std::atomic<float>* seqOnValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArpPage)
};
} // namespace kv
