#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Live.h"
#include "LookAndFeel.h"
#include "ModSlider.h"
#include "OutputMeter.h"
#include "PresetBrowser.h"
#include "UpdateNotice.h"
#include "pages/CachedBackground.h"
#include "pages/FxPage.h"
#include "pages/MacroBar.h"
#include "pages/SeqArpPages.h"
#include "pages/SettingsPage.h"
#include "pages/SynthPage.h"

#include <functional>
#include <memory>
#include <vector>

class BrimvolterAudioProcessor;

namespace kv
{
// The favourite star inside the preset box: filled when the current preset is a favourite.
class StarButton : public juce::Button
{
public:
    StarButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The star drawn in a button of the given size (outline or filled alike).
    static juce::Path makeStarPath (juce::Rectangle<float> bounds);

    bool filled = false;
};

// A preset file found in the preset folder.
struct PresetEntry
{
    juce::File file;
    juce::String category;
    juce::String name;
};

// Draws "BRIMV*LTER" letter by letter, capitals exactly capHeight tall with their tops at y, the
// '*' as a ring holding the logo; returns the x after the last letter.
float drawWordmark (juce::Graphics&, const juce::Image& logo, float x, float y, float capHeight);
// The height at which the font's capitals are capHeight tall ('H' measures a capital; a face
// without one is taken to have capitals 0.7 of its height).
float getWordmarkFontHeight (const juce::Font&, float capHeight);
// The outline of one character of the font, baseline at y 0, laid out from x 0.
juce::Path getGlyphPath (const juce::Font&, juce::juce_wchar character);
// The logo made to show on the dark header: dark ink becomes white, colours stay, white paper
// becomes transparent.
juce::Image makeRecolouredLogo (const juce::Image&);
// Refreshes the modulation displays of every knob and fader inside the component, skipping
// everything that is not visible.
void refreshModulatedControls (juce::Component&);
// A vertical gradient between two close colours as solid bands, one per colour the 8-bit
// channels can show between them: the picture of a gradient fill at the cost of a solid one.
struct GradientBand
{
    float top = 0.0f, bottom = 0.0f;
    juce::Colour colour;
};
std::vector<GradientBand> makeVerticalGradientBands (float height, juce::Colour top, juce::Colour bottom);
void paintVerticalGradient (juce::Graphics&, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom);
// True when the component and every one of its parents have their visible flag set.
bool isVisibleUpTheHierarchy (const juce::Component&) noexcept;

// The whole content of the editor, laid out at 1550 x 900: the header with the wordmark, the page
// tabs, the preset row, the volume knob, the output meter and the menu button; the update notice;
// the five pages, one visible at a time; the macro bar. Its 33 ms timer refreshes what is visible.
class MainPanel : public juce::Component,
                  public juce::DragAndDropContainer,
                  public juce::Timer
{
public:
    explicit MainPanel (BrimvolterAudioProcessor&);
    ~MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Makes page index (0 SYNTH, 1 ARP, 2 FX, 3 SEQ, 4 SETTINGS) the only visible one.
    void showPage (int index);
    int getCurrentPage() const noexcept { return currentPage; }
    juce::Component* getPage (int index) const noexcept;

    // Preset browser and favourites.
    void refreshPresetList();
    void updatePresetLabel();
    void loadFavourites();
    void saveFavourites();
    bool isFavourite (const juce::String& category, const juce::String& name) const;
    void toggleFavourite();
    void showPresetMenu();
    void stepPreset (int step);
    void showSaveDialog();
    // The preset menu as it is shown (rebuilds the list and rereads the favourites first).
    juce::PopupMenu buildPresetMenu();
    void handlePresetMenuResult (int result);
    void loadPresetAt (int index);
    // The save dialog's result: 1 Save, 0 Cancel.
    void saveFromDialog (int result);
    void writePreset (const juce::String& name, const juce::String& category);

    // Main menu and the update check.
    void showMainMenu();
    juce::PopupMenu buildMainMenu() const;
    void handleMainMenu (int id);
    void startUpdateCheck (bool manual);
    // The completion of a check: stores a successful answer even when the panel is gone, then shows
    // the notice or, for a check the user asked for, the result.
    static void updateCheckFinished (juce::Component::SafePointer<MainPanel> panel, bool manual,
                                     bool ok, const updates::Release& release);
    void showStoredUpdate();
    void scheduleAutoUpdateCheck();
    // Shows a message box (title, message, OK) owned by the panel, replacing an earlier one.
    void showMessage (const juce::String& title, const juce::String& message);

    static constexpr int panelWidth = 1550, panelHeight = 900, headerHeight = 64;
    static constexpr int numPages = 5;

    // Set by the editor: resizes the window to a scale.
    std::function<void (float)> onScaleChange;

private:
    // Keeps the themed look-and-feel the framework's default while the panel exists, so popup
    // menus, alert windows and default fonts use it too.
    ScopedDefaultLookAndFeel defaultLookAndFeel;

public:
    juce::StringArray favourites;
    StarButton starButton;
    std::vector<PresetEntry> presetList;
    juce::String currentPresetKey;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    // The "Replace preset?" question and the update check's message: owned here, so they close
    // with the editor instead of outliving it.
    std::unique_ptr<juce::AlertWindow> replaceDialog, messageBox;
    BrimvolterAudioProcessor& processor;
    LookAndFeel lookAndFeel;
    std::vector<Live*> liveComponents;
    juce::Image logo;
    juce::OwnedArray<juce::TextButton> tabButtons;
    juce::TextButton previousButton, nextButton, presetBox, saveButton, menuButton;
    Knob volumeKnob;
    OutputMeter outputMeter;
    std::unique_ptr<SynthPage> synthPage;
    std::unique_ptr<ArpPage> arpPage;
    std::unique_ptr<FxPage> fxPage;
    std::unique_ptr<SeqPage> seqPage;
    std::unique_ptr<SettingsPage> settingsPage;
    std::unique_ptr<MacroBar> macroBar;
    UpdateNotice updateNotice;
    juce::TooltipWindow tooltipWindow;

    // The panel's own painting (background, wordmark, caption, header line), kept as an image.
    CachedBackground background;

private:
    void paintBackground (juce::Graphics&);

    int currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
} // namespace kv
