#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace kv
{
// Draws every framework control the editor shows in the theme: dark recessed tracks, a brushed
// metal knob cap, metal thumbs and switches, amber accents, and the embedded typeface for every text
// (menus, alerts, tooltips, labels, buttons, combo boxes, slider text boxes).
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    // The metal gradient of knob caps, thumbs and switches, from the top-left to the bottom-right
    // point.
    static juce::ColourGradient makeMetalGradient (juce::Point<float> topLeft, juce::Point<float> bottomRight);

    // How many knob caps are cached (one per cap diameter drawn).
    size_t getNumCachedKnobCaps() const noexcept { return knobCaps.size(); }

    // Scrollbars
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Labels
    juce::Font getLabelFont (juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    // Tooltips and alert windows, so their text is in the embedded typeface whichever
    // look-and-feel is the default.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // The window's corner resizer
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

private:
    const juce::Image& getKnobCapImage (int diameter);

    std::map<int, juce::Image> knobCaps;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeel)
};

// While at least one of these exists, one look-and-feel shared by every editor of the process is
// the framework's default, so popup menus, alert windows, tooltips and fonts resolved through the
// default face use the theme and the embedded typeface too. Every editor holds one. When the last
// one goes, the default that was set before comes back and the fonts resolved meanwhile are
// forgotten. Message thread only.
class ScopedDefaultLookAndFeel
{
public:
    ScopedDefaultLookAndFeel();
    ~ScopedDefaultLookAndFeel();

    LookAndFeel& get() noexcept;

private:
    juce::SharedResourcePointer<LookAndFeel> shared;
    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};
} // namespace kv
