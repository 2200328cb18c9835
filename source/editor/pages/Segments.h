#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class BrimvolterAudioProcessor;

namespace kv
{
// A row of text buttons for a choice parameter, one per choice, the current one lit.
//
// Hosts may deliver parameter changes on the audio thread, so the listener only marks the change
// with an atomic flag; the buttons follow on the message thread, at the component's own 33 ms
// check or at once after a click. Nothing is allocated, posted or locked by the listener itself.
class Segments : public juce::Component,
                 public juce::AudioProcessorValueTreeState::Listener,
                 private juce::Timer
{
public:
    // The labels name the buttons in choice order; choices beyond the labels show their own names.
    Segments (BrimvolterAudioProcessor& processor, const juce::String& parameterId,
              const juce::StringArray& labels, juce::Colour colour);
    ~Segments() override;

    // Called after every button update (a click, automation, a preset, a host restore).
    std::function<void()> onChange;

    void resized() override;

    // Lights the button of the parameter's current value (rounded to the nearest choice), then
    // calls onChange. Message thread only.
    void updateButtons();

    // The parameter store's listener, on any thread: marks the change for the message thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // True while a change seen by the listener has not been shown yet.
    bool isUpdatePending() const noexcept { return changePending.load (std::memory_order_relaxed); }

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }
    const juce::String& getParameterId() const noexcept { return parameterId; }

    // Button i of n in a row of the given size: equal columns of width / max (n, 1), each inset by
    // 1 px left and right, the full height; never wider than what is left of the row.
    static juce::Rectangle<int> getButtonBounds (int width, int height, int numButtons, int index) noexcept;

private:
    void timerCallback() override;

    BrimvolterAudioProcessor* processor = nullptr;
    juce::String parameterId;
    juce::OwnedArray<juce::TextButton> buttons;
    std::atomic<bool> changePending { false };
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segments)
};
} // namespace kv
