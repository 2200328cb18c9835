/*
 * Builds one button per choice of a parameter and keeps the lit one in step with the parameter's
 * value. A click writes the choice index to the processor and updates the row at once; a change
 * from elsewhere sets changePending, which the timer picks up on the message thread. The buttons
 * do not toggle themselves, so the stored value alone decides what is lit.
 */
#include "Segments.h"

#include "engine/processor/PluginProcessor.h"
#include "ParameterSignature.h"

#include <cmath>

namespace kv
{
namespace
{
constexpr int checkIntervalMs = 33;
}

Segments::Segments (BrimvolterAudioProcessor& p, const juce::String& id, const juce::StringArray& labels, juce::Colour colour)
    : processor (&p), parameterId (id)
{
    const int index = p.getParameterIndex (id);
    const juce::StringArray choices = (index >= 0 && index < (int) p.paramSpecs.size()) ? p.paramSpecs[(size_t) index].choices
                                                                                         : juce::StringArray();

    for (int i = 0; i < choices.size(); ++i)
    {
        auto* button = new juce::TextButton (i < labels.size() ? labels[i] : choices[i]);
        button->setColour (juce::TextButton::buttonOnColourId, colour);
        button->setClickingTogglesState (false);
        button->onClick = [this, i] {
            processor->setParameterValue (parameterId, (float) i);
            updateButtons();
        };
        buttons.add (button);
        addAndMakeVisible (button);
    }

    if (index >= 0)
    {
        // Registered for a known id only; `listening` tells the destructor whether there is a
        // registration to undo.
        p.valueTreeState.addParameterListener (id, this);
        listening = true;
    }

    // onChange is still empty here, so an owner that depends on the starting value has to apply it
    // itself.
    updateButtons();
    startTimer (checkIntervalMs);
}

Segments::~Segments()
{
    // The timer and the listener, which both call into this object, end before the buttons are
    // deleted.
    stopTimer();
    if (listening)
        processor->valueTreeState.removeParameterListener (parameterId, this);
    buttons.clear();
}

juce::Rectangle<int> Segments::getButtonBounds (int width, int height, int numButtons, int index) noexcept
{
    width = juce::jmax (width, 0);
    height = juce::jmax (height, 0);
    const int column = width / juce::jmax (numButtons, 1);
    // 100 px and 3 buttons give columns of 33 px: button 2 gets x 67 and width 31, and the pixel
    // left over goes to no button.
    const int start = juce::jmin (column * juce::jmax (index, 0), width);
    const int available = juce::jmin (column, width - start);
    return { start + 1, 0, juce::jmax (available - 2, 0), height };
}

void Segments::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (getButtonBounds (getWidth(), getHeight(), buttons.size(), i));
}

void Segments::updateButtons()
{
    // Cleared before the value is read: a change that lands after the read marks it again.
    changePending.store (false, std::memory_order_relaxed);

    const float value = readParameterValue (*processor, parameterId, 0.0f);
    const int current = juce::roundToInt (value);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == current, juce::dontSendNotification);

    if (onChange)
        onChange();
}

void Segments::parameterChanged (const juce::String&, float)
{
    changePending.store (true, std::memory_order_relaxed);
}

void Segments::timerCallback()
{
    if (changePending.load (std::memory_order_relaxed))
        updateButtons();
}
} // namespace kv
