#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Controls.h"
#include "../Live.h"
#include "../ModSlider.h"
#include "CachedBackground.h"
#include "FxDisplay.h"

#include <utility>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// Where everything of an effect panel of width x height goes. menuCaptionWidths holds, for each
// menu in table order, the width its caption needs (used when the panel has exactly one menu).
struct FxPanelLayout
{
    juce::Rectangle<int> powerButton;
    juce::Rectangle<int> display;
    juce::Rectangle<int> controlRow;
    std::vector<juce::Rectangle<int>> menus;
    std::vector<juce::Rectangle<int>> captions;
    std::vector<juce::Rectangle<int>> knobs;
};
FxPanelLayout layoutFxPanel (int width, int height, int numKnobs, const std::vector<int>& menuCaptionWidths);

// The width a menu caption takes in the panel's caption font, plus 2 px of air.
int getFxMenuCaptionWidth (const juce::String& caption);

// One card of the FX page: the effect's number and name, its power button, its picture and one
// control per parameter (a menu for a choice, a knob for anything else). Its refresh dims the
// picture and the knobs while the effect is off and lets the picture follow its values.
class FxPanel : public juce::Component,
                public OpaqueFace,
                public Live
{
public:
    static constexpr int numEffects = 9;
    static constexpr float offDisplayAlpha = 0.4f;
    static constexpr float offKnobAlpha = 0.55f;

    // (parameter suffix, caption) for each control of each effect, in panel order.
    using ControlList = std::vector<std::pair<const char*, const char*>>;
    static const std::vector<ControlList>& controlTable();

    FxPanel (BrimvolterAudioProcessor& processor, int effectIndex, std::vector<Live*>& liveComponents);
    ~FxPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

    int getEffectIndex() const noexcept { return effectIndex; }
    bool getShownOnState() const noexcept { return shownOn; }
    PowerButton& getPowerButton() noexcept { return powerButton; }
    FxDisplay& getDisplay() noexcept { return display; }
    const juce::OwnedArray<Knob>& getKnobs() const noexcept { return knobs; }
    const juce::OwnedArray<Menu>& getMenus() const noexcept { return menus; }
    const juce::StringArray& getMenuCaptions() const noexcept { return menuCaptions; }
    const std::vector<juce::Rectangle<int>>& getCaptionAreas() const noexcept { return captionAreas; }
    // How often refresh found the on switch changed and repainted the panel.
    int getRefreshRepaints() const noexcept { return refreshRepaints; }

private:
    BrimvolterAudioProcessor* processor;
    int effectIndex;
    bool shownOn = false;
    bool firstRefreshPending = true;
    PowerButton powerButton;
    FxDisplay display;
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<Menu> menus;
    juce::StringArray menuCaptions;
    std::vector<juce::Rectangle<int>> captionAreas;
    const std::atomic<float>* onValue = nullptr;
    int refreshRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPanel)
};
} // namespace kv
