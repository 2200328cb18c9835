/*
 * Shows eight macros side by side, each with a renamable label, a knob and a drag badge. The
 * processor holds the names: an edit goes through commitName into it and is read back, and a timer
 * copies outside changes into the labels through updateNames. Both paths set the label silently,
 * so a display update does not count as an edit.
 */
#include "MacroBar.h"

#include "engine/processor/PluginProcessor.h"
#include "../../parameters/ParamSpec.h"
#include "../ModMenus.h"
#include "../Theme.h"

namespace kv
{
namespace
{
// Macro 0 is modulation source 4 and macro 7 is source 11; the popup, the knob's colour and the
// badge must share this offset.
constexpr int firstMacroSource = 4;
}

MacroStrip::MacroStrip (BrimvolterAudioProcessor& p, int index)
    : processor (&p),
      macroIndex (index),
      knob (p, macroParamId (index), {}, getSourceColour (index + firstMacroSource)),
      badge (index + firstMacroSource, "DRAG")
{
    knob.slider.onPopupMenu = [this] (const juce::MouseEvent&) {
        showSourceTargetsMenu (*processor, macroIndex + firstMacroSource, *this);
    };
    knob.setTooltip ("Turn it; drag DRAG onto any knob; right-click for its targets and their depth");
    addAndMakeVisible (knob);

    nameLabel.setText (processor->getMacroName (macroIndex), juce::dontSendNotification);
    nameLabel.setFont (makeFont (11.0f));
    nameLabel.setJustificationType (juce::Justification::centred);
    // Editing starts on a double-click, and the last false makes a loss of focus keep the typed
    // text.
    nameLabel.setEditable (false, true, false);
    nameLabel.setTooltip ("Double-click to rename");
    nameLabel.onTextChange = [this] { commitName (nameLabel.getText()); };

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (badge);
}

MacroStrip::~MacroStrip() = default;

void MacroStrip::commitName (const juce::String& text)
{
    processor->setMacroName (macroIndex, text);
    nameLabel.setText (processor->getMacroName (macroIndex), juce::dontSendNotification);
}

void MacroStrip::updateName()
{
    // JUCE's setText closes an open editor and drops what was typed.
    if (nameLabel.isBeingEdited())
        return;

    const auto name = processor->getMacroName (macroIndex);
    if (name != nameLabel.getText())
        nameLabel.setText (name, juce::dontSendNotification);
}

// The knob ends where the badge begins: at 100 x 90 the label covers y 0 to 18, the knob 8 to 72
// and the badge 72 to 90. When height is short the label is served first, then the badge.
MacroStrip::Layout MacroStrip::getLayout (int width, int height) noexcept
{
    Layout l;
    const int lh = juce::jmin (height, 18);
    const int bh = juce::jmin (height - lh, 18);
    l.label = { 0, 0, width, lh };
    l.badge = { 14, height - bh, juce::jmax (width - 28, 0), bh };
    l.knob = { 0, lh - 10, width, juce::jmax (height - lh - bh + 10, 0) };
    return l;
}

void MacroStrip::resized()
{
    const auto l = getLayout (getWidth(), getHeight());
    nameLabel.setBounds (l.label);
    badge.setBounds (l.badge);
    knob.setBounds (l.knob);
}

//==============================================================================
MacroBar::MacroBar (BrimvolterAudioProcessor& processor)
{
    for (int i = 0; i < 8; ++i)
        addAndMakeVisible (strips.add (new MacroStrip (processor, i)));

    startTimer (nameCheckIntervalMs);
}

MacroBar::~MacroBar()
{
    stopTimer();
    for (int i = strips.size(); --i >= 0;)
        strips.remove (i);
}

juce::Rectangle<int> MacroBar::getStripBounds (int width, int height, int index) noexcept
{
    // Whole-pixel division by the eight strips: a width of 854 gives a step of 100, so strip 1
    // starts at 150 and is 88 wide. A remainder stays empty at the right.
    const int d = juce::jmax (width - 54, 0) / 8;
    return { 50 + index * d, 6, juce::jmax (d - 12, 0), juce::jmax (height - 12, 0) };
}

void MacroBar::resized()
{
    for (int i = 0; i < strips.size(); ++i)
        strips[i]->setBounds (getStripBounds (getWidth(), getHeight(), i));
}

void MacroBar::paint (juce::Graphics& g)
{
    background.draw (g, *this, 0, [this] (juce::Graphics& cg) { paintContent (cg); });
}

void MacroBar::paintContent (juce::Graphics& g)
{
    const int h = getHeight();
    paintCard (g, getLocalBounds().toFloat(), 8.0f, juce::Colours::transparentBlack);

    juce::Graphics::ScopedSaveState state (g);
    // The text box is centred on the turning point, so it turns in place and its 18 px height
    // becomes its width, about x 13 to 31, left of the first strip at 50.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 22.0f, (float) h * 0.5f));
    g.setColour (Theme::dimText);
    g.setFont (makeFont (11.0f));
    g.drawText ("MACROS", juce::Rectangle<int> (-40, h / 2 - 9, 124, 18), juce::Justification::centred, false);
}

void MacroBar::updateNames()
{
    for (auto* strip : strips)
        strip->updateName();
}

void MacroBar::timerCallback()
{
    // Visible up to a window of its own, without asking the window system whether that window is
    // minimised (a round trip to the X server ten times a second).
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return;
    // Visible flags alone do not show that the bar is in a window; without a peer it is not.
    if (getPeer() != nullptr)
        updateNames();
}
} // namespace kv
