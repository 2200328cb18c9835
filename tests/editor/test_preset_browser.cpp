// The preset browser of the main panel on a real processor and a temporary data folder: the list,
// the preset menu, stepping, favourites, saving through the real dialogs, the main menu's preset
// items.
#include "EditorFixture.h"

#include "editor/PresetBrowser.h"
#include "parameters/DataFolder.h"
#include "parameters/PresetFiles.h"
#include "parameters/StoredXml.h"
#include "updates/Release.h"

#include <gtest/gtest.h>

namespace
{
const juce::String star = juce::String::charToString ((juce::juce_wchar) 0x2605);

using Presets = std::vector<std::pair<juce::String, juce::String>>;

// An editor on a processor whose preset folder holds exactly the given presets (category, name),
// written by the processor's own save, with Init current and no favourites.
struct BrowserOnPresets
{
    explicit BrowserOnPresets (Presets presets,
                               test::EditorOnProcessor::Window window = test::EditorOnProcessor::Window::none)
        : e (window)
    {
        kv::getPresetsFolder().deleteRecursively();
        kv::getFavouritesFile().deleteFile();
        for (const auto& [category, name] : presets)
            EXPECT_TRUE (e.processor.savePreset (name, category).existsAsFile()) << name;
        e.processor.loadInitPreset();
        panel().loadFavourites();
        panel().refreshPresetList();
        e.stopRefreshTimer();
        panel().updatePresetLabel();
    }

    kv::MainPanel& panel() { return e.panel(); }

    juce::StringArray listed()
    {
        juce::StringArray keys;
        for (const auto& entry : panel().presetList)
            keys.add (entry.category + "/" + entry.name);
        return keys;
    }

    void current (const juce::String& category, const juce::String& name)
    {
        EXPECT_EQ (e.processor.getPresetCategory(), category);
        EXPECT_EQ (e.processor.getPresetName(), name);
    }

    test::EditorOnProcessor e;
};

juce::String menuText (kv::MainPanel& panel) { return test::describeMenu (test::flattenMenu (panel.buildPresetMenu())); }
} // namespace

TEST (PresetBrowser, ListsCategoriesInOrderAndNamesNaturally)
{
    BrowserOnPresets b ({ { "Effects", "Zap" }, { "Textures", "Pad 10" }, { "Textures", "pad 2" }, { "Textures", "pad 1" },
                          { "Textures", "Pad 1" }, { "Bass", "Sub" } });
    // Not presets: another extension, a folder, a hidden temporary file.
    const auto textures = kv::getPresetsFolder().getChildFile ("Textures");
    textures.getChildFile ("notes.txt").replaceWithText ("x");
    textures.getChildFile ("Folder.bvpreset").createDirectory();
    textures.getChildFile (".tmp.bvpreset").replaceWithText ("x");
    b.panel().refreshPresetList();

    EXPECT_EQ (b.listed().joinIntoString (","), "Bass/Sub,Textures/Pad 1,Textures/pad 1,Textures/pad 2,Textures/Pad 10,Effects/Zap");
    EXPECT_EQ (b.panel().presetList[1].file, textures.getChildFile ("Pad 1.bvpreset"));

    struct Case { const char* a; const char* b; bool less; };
    for (const auto& c : { Case { "Pad 2.bvpreset", "Pad 10.bvpreset", true }, Case { "pad 2.bvpreset", "Pad 1.bvpreset", false },
                           Case { "A.b.bvpreset", "A.bvpreset", false }, Case { "Same.bvpreset", "Same.bvpreset", false } })
        EXPECT_EQ (kv::comparePresetFiles (juce::File ("/p/" + juce::String (c.a)), juce::File ("/p/" + juce::String (c.b))), c.less)
            << c.a << " < " << c.b;
    EXPECT_EQ (kv::getPresetNameOfFile (juce::File ("/p/No Dot")), "No Dot");
}

TEST (PresetBrowser, MenuWithoutPresetsHasInitAnEmptyFavouritesListAndDisabledCategories)
{
    BrowserOnPresets b (Presets {});
    EXPECT_EQ (menuText (b.panel()),
               "Init (everything at its default) #1\n---\n" + star + " FAVORITES >\n"
               "  Star a preset (the star in the name box) to add it here #2 disabled\n---\n"
               "BASS disabled >\nLEADS disabled >\nCHORDS disabled >\nPADS disabled >\n"
               "ARPS disabled >\nSEQUENCES disabled >\nTEXTURES disabled >\nEFFECTS disabled >\n");
}

TEST (PresetBrowser, StarringThePresetWritesTheFileAndListsItUnderFavouritesWithTheSameId)
{
    BrowserOnPresets b ({ { "Bass", "Sub" }, { "Pads", "Air" }, { "Pads", "Glass Choir" } });
    auto& panel = b.panel();

    // After Init the star is off and does nothing.
    EXPECT_EQ (panel.presetBox.getButtonText(), "Init");
    EXPECT_FALSE (panel.starButton.isEnabled());
    panel.toggleFavourite();
    EXPECT_FALSE (kv::getFavouritesFile().exists());

    panel.handlePresetMenuResult (kv::presetMenuIds::firstPreset + 2);
    b.current ("Pads", "Glass Choir");
    EXPECT_EQ (panel.presetBox.getButtonText(), "PADS   Glass Choir");
    EXPECT_TRUE (panel.starButton.isEnabled());
    EXPECT_FALSE (panel.starButton.filled);

    panel.starButton.onClick();
    EXPECT_TRUE (panel.starButton.filled);
    const auto xml = kv::parseStoredXml (kv::getFavouritesFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "BRIMVOLTER_FAVORITES");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "FAVORITE");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("preset"), "Pads/Glass Choir");
    EXPECT_TRUE (kv::getFavouritesFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));

    EXPECT_EQ (menuText (panel),
               "Init (everything at its default) #1\n---\n" + star + " FAVORITES >\n"
               "  Glass Choir   (Pads) #102 ticked\n---\n"
               "BASS >\n  Sub #100\nLEADS disabled >\nCHORDS disabled >\nPADS ticked >\n  Air #101\n  " + star + " Glass Choir #102 ticked\n"
               "ARPS disabled >\nSEQUENCES disabled >\nTEXTURES disabled >\nEFFECTS disabled >\n");

    // Unstarring empties the file's list but keeps the file.
    panel.starButton.onClick();
    EXPECT_FALSE (panel.starButton.filled);
    const auto emptied = kv::parseStoredXml (kv::getFavouritesFile());
    ASSERT_NE (emptied, nullptr);
    EXPECT_EQ (emptied->getNumChildElements(), 0);
}

TEST (PresetBrowser, FavouritesFileIsReadFromAnyRootWithDuplicatesDroppedAndRereadBeforeEachToggle)
{
    BrowserOnPresets b ({ { "Leads", "Saw" }, { "Pads", "Air" } });
    auto& panel = b.panel();
    kv::getFavouritesFile().replaceWithText ("<?xml version=\"1.0\"?><OTHER><FAVORITE preset=\"Leads/Saw\"/><NOTE preset=\"Pads/Air\"/>"
                                             "<FAVORITE preset=\"Leads/Saw\"/><FAVORITE/><FAVORITE preset=\"pads/air\"/></OTHER>");
    panel.loadFavourites();
    EXPECT_EQ (panel.favourites.joinIntoString ("|"), "Leads/Saw||pads/air");
    EXPECT_FALSE (panel.isFavourite ("Pads", "Air")); // keys compare exactly

    panel.loadPresetAt (0);
    b.current ("Leads", "Saw");
    panel.updatePresetLabel();
    EXPECT_TRUE (panel.starButton.filled);

    // Another instance adds a favourite meanwhile: the toggle keeps it and removes both copies of
    // this one.
    kv::getFavouritesFile().replaceWithText ("<BRIMVOLTER_FAVORITES><FAVORITE preset=\"Leads/Saw\"/><FAVORITE preset=\"Leads/Saw\"/>"
                                             "<FAVORITE preset=\"Arps/New\"/></BRIMVOLTER_FAVORITES>");
    panel.toggleFavourite();
    EXPECT_FALSE (panel.starButton.filled);
    const auto xml = kv::parseStoredXml (kv::getFavouritesFile());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("preset"), "Arps/New");

    // A damaged file reads as no favourites.
    kv::getFavouritesFile().replaceWithText ("<BRIMVOLTER_FAVORITES><FAVORITE preset=");
    panel.loadFavourites();
    EXPECT_TRUE (panel.favourites.isEmpty());
}

TEST (PresetBrowser, SteppingWrapsAroundAndStartsFromTheEndsWhenTheCurrentPresetIsNotListed)
{
    BrowserOnPresets b ({ { "Bass", "A" }, { "Bass", "B" }, { "Effects", "Z" } });
    auto& panel = b.panel();

    panel.stepPreset (-1); // Init is not listed: previous gives the last
    b.current ("Effects", "Z");
    EXPECT_EQ (panel.presetBox.getButtonText(), "EFFECTS   Z");
    panel.stepPreset (1); // next from the last gives the first
    b.current ("Bass", "A");
    panel.stepPreset (-1); // previous from the first gives the last
    b.current ("Effects", "Z");
    panel.stepPreset (-1);
    b.current ("Bass", "B");

    b.e.processor.loadInitPreset();
    panel.stepPreset (1); // not listed: next gives the first
    b.current ("Bass", "A");

    // The current preset's file was deleted: stepping starts from the ends again.
    b.e.processor.savePreset ("Gone", "Leads");
    kv::getPresetFile ("Gone", "Leads").deleteFile();
    panel.stepPreset (-1);
    b.current ("Effects", "Z");

    // Nothing listed: nothing happens.
    kv::getPresetsFolder().deleteRecursively();
    panel.stepPreset (1);
    b.current ("Effects", "Z");
}

TEST (PresetBrowser, LoadingRefusesFilesThatAreNotPresetsAndIndexesOutsideTheList)
{
    BrowserOnPresets b (Presets { { "Arps", "Real" } });
    auto& panel = b.panel();
    const auto arps = kv::getPresetsFolder().getChildFile ("Arps");
    arps.getChildFile ("Broken.bvpreset").replaceWithText ("<BRIMVOLTER_PRESET name=");
    arps.getChildFile ("Other.bvpreset").replaceWithText ("<SOMETHING name=\"Other\" category=\"Arps\"/>");
    panel.refreshPresetList();
    ASSERT_EQ (b.listed().joinIntoString (","), "Arps/Broken,Arps/Other,Arps/Real");

    for (const int index : { 0, 1, -1, 3, 1000 })
    {
        panel.loadPresetAt (index);
        b.current ("", "Init");
    }
    panel.handlePresetMenuResult (kv::presetMenuIds::dismissed);
    panel.handlePresetMenuResult (kv::presetMenuIds::emptyFavourites);
    b.current ("", "Init");

    panel.handlePresetMenuResult (kv::presetMenuIds::firstPreset + 2);
    b.current ("Arps", "Real");
    panel.handlePresetMenuResult (kv::presetMenuIds::init);
    b.current ("", "Init");
    EXPECT_EQ (panel.presetBox.getButtonText(), "Init");
}

TEST (PresetBrowser, RestoringFactoryPresetsFromTheMainMenuRefillsTheList)
{
    BrowserOnPresets b (Presets {});
    ASSERT_TRUE (b.panel().presetList.empty());
    b.panel().handleMainMenu (kv::mainMenuIds::restoreFactoryPresets);
    EXPECT_EQ (b.panel().presetList.size(), 160u);
    for (const auto& entry : b.panel().presetList)
        EXPECT_TRUE (entry.file.existsAsFile());
}

TEST (PresetBrowser, MainMenuOpensThePresetFolderAndTheWebSiteWithArgumentVectors)
{
    BrowserOnPresets b (Presets {});
    test::clearRecordedOpens();

    b.panel().handleMainMenu (kv::mainMenuIds::showPresetFolder);
    ASSERT_TRUE (test::waitForRecordedOpens (1));
    EXPECT_TRUE (kv::getPresetsFolder().isDirectory()); // created when missing
    EXPECT_EQ (test::getRecordedOpens()[0], juce::StringArray { kv::getPresetsFolder().getFullPathName() });

    b.panel().handleMainMenu (kv::mainMenuIds::website);
    ASSERT_TRUE (test::waitForRecordedOpens (2));
    EXPECT_EQ (test::getRecordedOpens()[1], juce::StringArray { kv::updates::homePageUrl });
}

//==============================================================================
// The save dialog and the replace question, shown for real and answered with real X input.
namespace
{
bool isUp (const std::unique_ptr<juce::AlertWindow>& dialog) { return dialog != nullptr && dialog->isShowing(); }

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Clicks SAVE, waits for the dialog, types the name over the suggestion and picks the category.
void openSaveDialog (BrowserOnPresets& b, const juce::String& name, const juce::String& category)
{
    auto& panel = b.panel();
    // The window takes the focus back from a dialog just closed after a moment; the click on SAVE
    // would give it the focus anyway.
    for (int i = 0; i < 3 && ! b.e.window->focus(); ++i)
        test::pump (200);
    test::realClick (panel.saveButton);
    ASSERT_TRUE (test::pumpUntil ([&] { return isUp (panel.saveDialog); }));
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.saveDialog->getTextEditor ("name")->hasKeyboardFocus (false); }));
    test::realKey ("ctrl+a");
    test::realKey ("BackSpace");
    if (name.isNotEmpty())
        test::realType (name);
    test::pumpUntil ([&] { return panel.saveDialog->getTextEditor ("name")->getText() == name; }, 2000);
    ASSERT_EQ (panel.saveDialog->getTextEditor ("name")->getText(), name);
    panel.saveDialog->getComboBoxComponent ("category")->setText (category, juce::dontSendNotification);
}
} // namespace

TEST (PresetBrowserDialogs, SaveCancelAndReplaceThroughTheRealDialogs)
{
    BrowserOnPresets b ({ { "Pads", "Glass Choir" }, { "Pads", "Untitled" } }, test::EditorOnProcessor::Window::shown);
    auto& panel = b.panel();
    const auto pads = kv::getPresetsFolder().getChildFile ("Pads");

    // The dialog suggests nothing for Init and the first category; Escape cancels.
    ASSERT_TRUE (b.e.window->focus());
    test::realClick (panel.saveButton);
    ASSERT_TRUE (test::pumpUntil ([&] { return isUp (panel.saveDialog); }));
    EXPECT_EQ (panel.saveDialog->getTextEditor ("name")->getText(), "");
    EXPECT_EQ (panel.saveDialog->getComboBoxComponent ("category")->getText(), "Bass");
    test::realKey ("Escape");
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.saveDialog == nullptr; }));
    EXPECT_EQ (pads.getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_FALSE (kv::getPresetsFolder().getChildFile ("Bass").exists());

    // A new name: Return saves at once, the preset becomes current and is listed.
    openSaveDialog (b, "Night Drive", "Leads");
    test::captureScreen ("save-dialog", test::boundsOnScreen (*b.e.editor));
    test::realKey ("Return");
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.saveDialog == nullptr; }));
    const auto nightDrive = kv::getPresetFile ("Night Drive", "Leads");
    ASSERT_TRUE (nightDrive.existsAsFile());
    b.current ("Leads", "Night Drive");
    EXPECT_EQ (panel.presetBox.getButtonText(), "LEADS   Night Drive");
    EXPECT_TRUE (b.listed().contains ("Leads/Night Drive"));
    EXPECT_EQ (panel.replaceDialog, nullptr);

    // The same name again: the question comes; Cancel leaves the file as it was.
    const juce::String marker ("<BRIMVOLTER_PRESET name=\"Night Drive\" category=\"Leads\" version=\"1\"/>\r\n");
    nightDrive.replaceWithText (marker);
    openSaveDialog (b, "Night Drive", "Leads");
    test::realKey ("Return");
    ASSERT_TRUE (test::pumpUntil ([&] { return isUp (panel.replaceDialog); }));
    EXPECT_EQ (panel.saveDialog, nullptr);
    EXPECT_EQ (panel.replaceDialog->getName(), "Replace preset?");
    test::captureScreen ("replace-question", test::boundsOnScreen (*b.e.editor));
    auto* cancel = findButton (*panel.replaceDialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    test::realClick (*cancel);
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.replaceDialog == nullptr; }));
    EXPECT_EQ (nightDrive.loadFileAsString(), marker);

    // Replace overwrites it with the current state and loads nothing.
    b.e.processor.setParameterValue ("filter_res", 33.0f);
    openSaveDialog (b, "Night Drive", "Leads");
    test::realKey ("Return");
    ASSERT_TRUE (test::pumpUntil ([&] { return isUp (panel.replaceDialog); }));
    auto* replace = findButton (*panel.replaceDialog, "Replace");
    ASSERT_NE (replace, nullptr);
    test::realClick (*replace);
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.replaceDialog == nullptr; }));
    EXPECT_NE (nightDrive.loadFileAsString(), marker);
    const auto written = kv::parseStoredXml (nightDrive);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getChildByName ("PARAMS")->getChildByAttribute ("id", "filter_res")->getDoubleAttribute ("value"), 33.0);
    EXPECT_EQ (pads.getNumberOfChildFiles (juce::File::findFiles), 2);

    // The existence test predicts the saved file with the save's own rules: blank names are
    // saved as "Untitled", names are trimmed, so both existing files are asked about.
    for (const auto& [typed, expected] : { std::pair<juce::String, juce::String> { "   ", "Untitled" },
                                           std::pair<juce::String, juce::String> { "  Glass Choir ", "Glass Choir" } })
    {
        const auto before = pads.getChildFile (expected + ".bvpreset").loadFileAsString();
        openSaveDialog (b, typed, "Pads");
        test::realKey ("Return");
        ASSERT_TRUE (test::pumpUntil ([&] { return isUp (panel.replaceDialog); })) << typed;
        EXPECT_EQ (kv::makeReplaceQuestion (typed, "Pads"), "\"" + expected + "\" already exists in Pads. Replace it?");
        test::realKey ("Escape");
        ASSERT_TRUE (test::pumpUntil ([&] { return panel.replaceDialog == nullptr; }));
        EXPECT_EQ (pads.getChildFile (expected + ".bvpreset").loadFileAsString(), before);
    }
}

TEST (PresetBrowserDialogs, AStaleDialogsLateCallbackLeavesTheNewerDialogAlone)
{
    BrowserOnPresets b (Presets {}, test::EditorOnProcessor::Window::shown);
    auto& panel = b.panel();

    panel.showSaveDialog();
    juce::Component::SafePointer<juce::AlertWindow> first (panel.saveDialog.get());
    panel.showSaveDialog(); // replaces (deletes) the first, whose callback comes later with 0
    juce::Component::SafePointer<juce::AlertWindow> second (panel.saveDialog.get());
    test::pump (300);
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (panel.saveDialog.get(), second.getComponent());
    EXPECT_TRUE (second->isShowing());

    // The newer one still saves.
    second->getTextEditor ("name")->setText ("Kept");
    second->exitModalState (1);
    ASSERT_TRUE (test::pumpUntil ([&] { return panel.saveDialog == nullptr; }));
    EXPECT_TRUE (kv::getPresetFile ("Kept", "Bass").existsAsFile());

    // Closing the editor with the dialogs open: they go with it and their callbacks do nothing.
    panel.showSaveDialog();
    juce::Component::SafePointer<juce::AlertWindow> open (panel.saveDialog.get());
    b.e.close();
    EXPECT_EQ (open, nullptr);
    test::pump (300);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (PresetBrowserDialogs, TheOpenPresetMenuTakesARealClick)
{
    BrowserOnPresets b ({ { "Bass", "Sub" }, { "Pads", "Air" }, { "Pads", "Glass Choir" }, { "Leads", "Saw" } },
                        test::EditorOnProcessor::Window::shown);
    auto& panel = b.panel();
    panel.loadPresetAt (2);
    panel.toggleFavourite();
    panel.loadPresetAt (0);

    ASSERT_TRUE (b.e.window->focus());
    test::realClick (panel.presetBox, { 200.0f, 14.0f });
    ASSERT_TRUE (test::pumpUntil ([] { return ! test::findShownMenuWindows().empty(); }));
    // Open the PADS submenu with the keyboard: down to it, then right.
    for (int i = 0; i < 5; ++i)
        test::realKey ("Down");
    test::realKey ("Right");
    ASSERT_TRUE (test::pumpUntil ([] { return test::findShownMenuWindows().size() == 2; }));
    test::pump (200);
    auto menus = test::findShownMenuWindows();
    auto area = test::boundsOnScreen (panel.presetBox);
    for (auto* menu : menus)
        area = area.getUnion (test::boundsOnScreen (*menu));
    test::captureScreen ("preset-menu", area.expanded (24).getIntersection (test::boundsOnScreen (*b.e.editor)));

    // The submenu opens on its first item, Air; one down is Glass Choir, and Return loads it.
    test::realKey ("Down");
    test::realKey ("Return");
    ASSERT_TRUE (test::pumpUntil ([&] { return b.e.processor.getPresetName() == "Glass Choir"; }));
    b.current ("Pads", "Glass Choir");
    test::dismissMenus();
}
