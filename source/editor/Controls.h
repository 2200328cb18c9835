#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BrimvolterAudioProcessor;

namespace kv
{
//==============================================================================
// A captioned drop-down list bound to a choice parameter (choice k has item id k + 1).
class Menu : public juce::Component
{
public:
    Menu (BrimvolterAudioProcessor& processor, const juce::String& parameterId, const juce::String& caption);
    ~Menu() override;

    juce::ComboBox box;

    const juce::String& getCaption() const noexcept { return caption; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};

//==============================================================================
// A toggling text button bound to a boolean parameter; lit in its colour while on.
class Pill : public juce::TextButton
{
public:
    Pill (BrimvolterAudioProcessor& processor, const juce::String& parameterId, const juce::String& caption, juce::Colour colour);
    ~Pill() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pill)
};

//==============================================================================
// A round on/off switch bound to a boolean parameter; its face glows in its colour while on.
class PowerButton : public juce::ToggleButton
{
public:
    PowerButton (BrimvolterAudioProcessor& processor, const juce::String& parameterId, juce::Colour colour);
    ~PowerButton() override;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};

//==============================================================================
// The handle a modulation source is dragged from ("mod:<source>") onto a knob or fader. It needs
// a juce::DragAndDropContainer among its ancestors (the main panel).
class DragBadge : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    DragBadge (int source, const juce::String& name);
    ~DragBadge() override;

    int getSource() const noexcept { return source; }
    const juce::String& getText() const noexcept { return name; }
    // Changes the text shown (a renamed macro) and repaints when it differs.
    void setText (const juce::String& newName);

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    // The hover shade follows the pointer.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    juce::String name;
    int source = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragBadge)
};

//==============================================================================
// The open hand shown over everything that can be dragged (badges, knob captions). On Linux it is
// built from the framework's own dragging-hand picture, pixel by pixel: the framework decodes that
// picture with a read before the start of its buffer.
juce::MouseCursor getDragHandCursor();

//==============================================================================
// Drag descriptions travelling between editor components: "mod:" + a modulation source index, and
// "param:" + a parameter index, both in decimal.
juce::String makeSourceDragDescription (int source);
juce::String makeParameterDragDescription (int parameterIndex);

// The number after the prefix, read like atoi (leading white space, an optional sign, decimal
// digits up to the first other character, none giving 0) but saturating at the int range instead
// of wrapping; -1 when the description does not begin with the prefix (case matters). The range
// is not checked here: receivers pass the number to BrimvolterAudioProcessor::canModulate or check
// it against the parameter count.
int getSourceIndexFromDrag (const juce::var& description);
int getParameterIndexFromDrag (const juce::var& description);
} // namespace kv
