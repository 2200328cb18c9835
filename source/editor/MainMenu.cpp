// The main menu of the main panel (the gear) and the editor's side of the update check: when a
// check starts, what its completion does, and the notice shown from the stored answer.
#include "MainPanel.h"
#include "PresetBrowser.h"

#include "engine/processor/PluginProcessor.h"
#include "../parameters/DataFolder.h"
#include "../parameters/FactoryPresets.h"
#include "../parameters/PresetFiles.h"
#include "../updates/BrowserLauncher.h"
#include "../updates/UpdateChecker.h"

namespace kv
{
namespace
{
constexpr int autoCheckDelayMs = 3000;

bool automaticChecksOn() { return readSetting ("autoUpdateCheck", "1") != "0"; }

juce::String nowMillisText() { return juce::String (juce::Time::currentTimeMillis()); }

// Runs its function once, after the delay it was started with.
struct OneShotTimer : juce::Timer
{
    explicit OneShotTimer (std::function<void()> f) : function (std::move (f)) {}

    void timerCallback() override
    {
        stopTimer();
        if (function)
            function();
    }

    std::function<void()> function;
};
} // namespace

juce::PopupMenu MainPanel::buildMainMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("BRIMVOLTER " + juce::String (programVersion));
    menu.addItem (mainMenuIds::website, "Ostravel website");
    menu.addItem (mainMenuIds::showPresetFolder, "Show preset folder");
    menu.addItem (mainMenuIds::restoreFactoryPresets, "Restore missing factory presets");
    menu.addSectionHeader ("UPDATES");
    menu.addItem (mainMenuIds::checkNow, "Check for updates now");
    menu.addItem (mainMenuIds::automaticChecks, "Check for updates automatically", true, automaticChecksOn());
    return menu;
}

void MainPanel::showMainMenu()
{
    juce::Component::SafePointer<MainPanel> safe (this);
    buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                   [safe] (int id) {
                                       if (safe != nullptr)
                                           safe->handleMainMenu (id);
                                   });
}

void MainPanel::handleMainMenu (int id)
{
    switch (id)
    {
        case mainMenuIds::website:
            updates::openInBrowser (updates::homePageUrl);
            break;

        case mainMenuIds::showPresetFolder:
            // No data folder: there is nothing to create or show (never a folder at the root).
            if (const auto presets = getPresetsFolder(); presets != juce::File())
            {
                presets.createDirectory();
                if (presets.isDirectory())
                    updates::openFolder (presets);
            }
            break;

        case mainMenuIds::restoreFactoryPresets:
            if (const auto presets = getPresetsFolder(); presets != juce::File())
                installFactoryPresets (presets);
            refreshPresetList();
            break;

        case mainMenuIds::checkNow:
            startUpdateCheck (true);
            break;

        case mainMenuIds::automaticChecks:
            writeSettings ({ { "autoUpdateCheck", automaticChecksOn() ? "0" : "1" } });
            break;

        default:
            break;
    }
}

//==============================================================================
void MainPanel::startUpdateCheck (bool manual)
{
    if (processor.updateChecker == nullptr)
        return;

    juce::Component::SafePointer<MainPanel> safe (this);
    processor.updateChecker->check ([safe, manual] (bool ok, const updates::Release& release) {
        updateCheckFinished (safe, manual, ok, release);
    });
}

void MainPanel::updateCheckFinished (juce::Component::SafePointer<MainPanel> panel, bool manual,
                                     bool ok, const updates::Release& release)
{
    // An answer without a version is not a release (a sign-in page of a captive portal, a
    // server error page sent with status 200): it counts as a failed check, so it neither
    // replaces the stored release nor postpones the next automatic check.
    const bool gotRelease = ok && release.version.isNotEmpty();

    if (gotRelease)
        writeSettings ({ { "lastUpdateCheck", nowMillisText() },
                         { "latestVersion", release.version },
                         { "latestPage", release.page },
                         { "latestMac", release.mac },
                         { "latestWindows", release.windows } });

    if (panel == nullptr)
        return;

    const auto skipped = manual ? juce::String() : readSetting ("skippedVersion", {});
    if (gotRelease && release.isNewerThan (programVersion, skipped))
    {
        panel->updateNotice.show (release);
        return;
    }

    if (! manual)
        return;

    const auto host = getMakerHostName();
    if (gotRelease)
        panel->showMessage ("Brimvolter updates", "Brimvolter " + juce::String (programVersion) + " is the latest version.");
    else if (ok)
        panel->showMessage ("Brimvolter updates", "The answer from " + host + " wasn't release information. "
                                                  "If this network needs you to sign in first, sign in and try again.");
    else
        panel->showMessage ("Brimvolter updates", "Couldn't reach " + host + ". Check your internet connection and try again.");
}

void MainPanel::scheduleAutoUpdateCheck()
{
    if (readSetting ("autoUpdateCheck", "1") == "0")
        return;
    if (! updates::isCheckDue (readSetting ("lastUpdateCheck", {}), juce::Time::currentTimeMillis()))
        return;

    // The framework's callAfterDelay would leave its timer behind when the editor closes first (and
    // leak it when the plug-in is unloaded meanwhile); this one goes with the panel.
    juce::Component::SafePointer<MainPanel> safe (this);
    autoCheckTimer = std::make_unique<OneShotTimer> ([safe] {
        if (safe != nullptr)
            safe->startUpdateCheck (false);
    });
    autoCheckTimer->startTimer (autoCheckDelayMs);
}

void MainPanel::showStoredUpdate()
{
    const auto release = updates::sanitiseRelease ({ readSetting ("latestVersion", {}), readSetting ("latestPage", {}),
                                                     readSetting ("latestMac", {}), readSetting ("latestWindows", {}) });
    const auto skipped = readSetting ("skippedVersion", {});
    if (release.version.isNotEmpty() && updates::compareVersions (release.version, programVersion) > 0
        && release.version != skipped)
        updateNotice.show (release);
}

void MainPanel::showMessage (const juce::String& title, const juce::String& message)
{
    messageBox = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this);
    messageBox->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<MainPanel> safe (this);
    juce::Component::SafePointer<juce::AlertWindow> box (messageBox.get());
    messageBox->enterModalState (true, juce::ModalCallbackFunction::create ([safe, box] (int) {
                                     if (safe != nullptr && box != nullptr && box.getComponent() == safe->messageBox.get())
                                         safe->messageBox.reset();
                                 }),
                                 false);
}
} // namespace kv
