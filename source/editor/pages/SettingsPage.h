#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../ModSlider.h"
#include "../Theme.h"
#include "Segments.h"

#include <array>
#include <functional>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// The SETTINGS page: four cards side by side (VOICES, GLIDE / PORTAMENTO, PITCH / MPE, PLUG-IN),
// each with its title, its controls and a short help text at the bottom. The controls follow
// their parameters through their attachments; the window-size buttons follow the editor's scale,
// checked on a timer of the page's own while the page is showing (the corner resizer can change
// the scale while the page is open).
class SettingsPage : public juce::Component,
                     private juce::Timer
{
public:
    SettingsPage (BrimvolterAudioProcessor& processor, std::function<void (float)> setScaleToUse,
                  std::function<float()> getScaleToUse);
    ~SettingsPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Card
    {
        juce::String title, help;
        juce::Rectangle<int> bounds;
    };

    // The window sizes offered, in percent, in button order.
    static constexpr std::array<int, 7> windowSizes { 60, 70, 80, 90, 100, 110, 125 };

    // Whether a scale counts as a window size: within 2.5 percent of it. A scale exactly half-way
    // between 2.5 and the next (0.775 for 80 %) counts, whatever float rounding made of it.
    static bool isWindowSize (double scale, int percent) noexcept;

    // Turns on the window button matching the current scale (none when the scale lies between
    // sizes or cannot be read), without notification.
    void updateWindowButtons();

    // Enables VOICES exactly while the voice mode is POLY.
    void updateVoicesEnablement();

    // What PANIC does: every note of every channel off in the keyboard state, and a request for the
    // audio callback to drop the block's notes and stop every voice.
    void panic();

    // Where every control sits on a page of the given width.
    struct Layout
    {
        std::array<juce::Rectangle<int>, 4> cards;
        juce::Rectangle<int> voiceMode, voices, glideMode, glideTime;
        juce::Rectangle<int> bendRange, tune, transpose, mpeSwitch, mpeBend;
        std::array<juce::Rectangle<int>, 7> windowButtons;
        juce::Rectangle<int> link, panic;
    };
    static Layout getLayout (int width) noexcept;

    // "BRIMVOLTER <version>  BY OSTRAVEL", the version being the build's own.
    static juce::String getVersionLine();
    // The maker's web host in capitals, the link button's caption.
    static juce::String getLinkCaption();

    static constexpr int scaleCheckIntervalMs = 100;

    BrimvolterAudioProcessor* processor = nullptr;
    std::function<void (float)> setScale;
    std::function<float()> getScale;
    Segments voiceMode;
    Segments glideMode;
    Knob voices;
    Knob glideTime;
    Knob bendRange;
    Knob tune;
    Knob transpose;
    Knob mpeBend;
    Pill mpeSwitch;
    juce::OwnedArray<juce::TextButton> windowButtons;
    juce::TextButton panicButton { "PANIC" };
    juce::TextButton linkButton;
    std::vector<Card> cards;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};
} // namespace kv
