#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "LookAndFeel.h"
#include "MainPanel.h"

#include <memory>

class BrimvolterAudioProcessor;

// The plug-in editor and the standalone program's window content: the main panel, laid out at
// 1550 x 900 and scaled as a whole to the window, and a corner resizer on top. The scale (window
// width / 1550) is kept in the processor's state as uiScale, so it travels with the project.
class BrimvolterAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BrimvolterAudioProcessorEditor (BrimvolterAudioProcessor&);
    ~BrimvolterAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    kv::MainPanel& getMainPanel() noexcept { return mainPanel; }
    juce::ResizableCornerComponent* getCornerResizer() const noexcept { return cornerResizer.get(); }

    static constexpr int logicalWidth = kv::MainPanel::panelWidth;
    static constexpr int logicalHeight = kv::MainPanel::panelHeight;
    static constexpr float defaultScale = 0.8f, minimumScale = 0.6f, maximumScale = 1.25f;

    // The scale a stored uiScale value opens at: 0.8 when missing or not a number, else clamped.
    static float toOpeningScale (const juce::var& stored);
    // The window size the editor sets itself for a scale.
    static juce::Point<int> sizeForScale (float scale);

private:
    BrimvolterAudioProcessor& audioProcessor;
    kv::MainPanel mainPanel;
    juce::ComponentBoundsConstrainer constrainer;
    kv::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::ResizableCornerComponent> cornerResizer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrimvolterAudioProcessorEditor)
};
