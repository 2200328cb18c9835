#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../ModSlider.h"
#include "../Theme.h"
#include "CachedBackground.h"

class BrimvolterAudioProcessor;

namespace kv
{
// One macro: its knob, its editable name above it and the DRAG badge of its modulation source
// below it. A right-click on the knob lists the targets of the macro's source, not the knob's own
// modulation (a macro cannot be modulated).
class MacroStrip : public juce::Component
{
public:
    MacroStrip (BrimvolterAudioProcessor& processor, int macroIndex);
    ~MacroStrip() override;

    void resized() override;

    // Shows the stored name unless the user is editing it (a preset load or a host restore can
    // rename a macro while the editor is open). Message thread only.
    void updateName();

    // The name as the user finished editing it: stored (cleaned) and shown as stored.
    void commitName (const juce::String& text);

    int getMacroIndex() const noexcept { return macroIndex; }

    // The strip's children in a strip of the given size: label at the top, badge at the bottom,
    // the knob between them overlapping the label by 10 px.
    struct Layout
    {
        juce::Rectangle<int> label, knob, badge;
    };
    static Layout getLayout (int width, int height) noexcept;

    BrimvolterAudioProcessor* processor = nullptr;
    int macroIndex = 0;
    Knob knob;
    juce::Label nameLabel;
    DragBadge badge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroStrip)
};

//==============================================================================
// The strip of the eight macros under every page, with its caption "MACROS" reading upwards.
// The knobs follow their parameters through their attachments; the names are checked on a timer
// of the bar's own (on the message thread) while the bar is showing.
class MacroBar : public juce::Component,
                 public OpaqueFace,
                 private juce::Timer
{
public:
    explicit MacroBar (BrimvolterAudioProcessor& processor);
    ~MacroBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Brings every strip's label up to date with the stored names (what the timer runs).
    void updateNames();

    // Strip i (0-7) in a bar of the given size.
    static juce::Rectangle<int> getStripBounds (int width, int height, int index) noexcept;

    static constexpr int nameCheckIntervalMs = 100;

    juce::OwnedArray<MacroStrip> strips;

    // The card and its caption, painted into the cached background.
    CachedBackground background;

private:
    void timerCallback() override;
    void paintContent (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroBar)
};
} // namespace kv
