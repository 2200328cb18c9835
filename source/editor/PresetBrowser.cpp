// The preset browser of the main panel: the preset list, the preset menu, stepping through the
// presets, the save dialog with its replace question, and the favourites file.
#include "MainPanel.h"
#include "PresetBrowser.h"

#include "engine/processor/PluginProcessor.h"
#include "../parameters/DataFolder.h"
#include "../parameters/ParamTable.h"
#include "../parameters/PresetFiles.h"
#include "../parameters/StoredXml.h"

#include <algorithm>

namespace kv
{
namespace
{
constexpr const char* favouritesRootTag = "BRIMVOLTER_FAVORITES";
// Writing and reading share this tag and the attribute below; changing either would leave the
// favourites in existing files unread.
constexpr const char* favouriteTag = "FAVORITE";
constexpr const char* favouriteAttribute = "preset";
constexpr int maxPresetNameLength = 64; // what loading keeps of a preset's name

// The form in which a favourite is stored and looked up: category "Pads" and name "Glass" give
// "Pads/Glass".
juce::String makeKey (const juce::String& category, const juce::String& name) { return category + "/" + name; }

juce::String star() { return juce::String::charToString ((juce::juce_wchar) 0x2605); }
} // namespace

juce::File getFavouritesFile()
{
    const auto folder = getAppDataFolder();
    // The empty file is handed on as it is, because the callers compare with juce::File() to learn
    // that there is nowhere to read or write.
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Favorites.xml");
}

juce::String getPresetNameOfFile (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

bool comparePresetFiles (const juce::File& a, const juce::File& b)
{
    return getPresetNameOfFile (a).compareNatural (getPresetNameOfFile (b)) < 0;
}

void sortPresetFiles (juce::Array<juce::File>& files)
{
    // Names that compare equal ("Pad 1" and "pad 1" on a case-sensitive file system) keep one
    // order whatever order the folder lists them in.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    // Has to be the stable sort: it keeps the file name order from the line above wherever the
    // natural comparison finds two names equal.
    std::stable_sort (files.begin(), files.end(), comparePresetFiles);
}

juce::String makeReplaceQuestion (const juce::String& typedName, const juce::String& category)
{
    return "\"" + makePresetFileName (typedName) + "\" already exists in " + makePresetCategory (category) + ". Replace it?";
}

//==============================================================================
void MainPanel::refreshPresetList()
{
    // Cleared before the folder is checked, so a missing presets folder gives an empty list and
    // not a stale one. Menu ids and steps are indices into this list, so an index has its meaning
    // only until the next rebuild.
    presetList.clear();
    const auto presets = getPresetsFolder();
    if (presets == juce::File())
        return;

    // The list runs through the categories in their fixed order and is sorted within each one;
    // stepPreset follows this same order across category borders.
    for (const auto& category : presetCategories)
    {
        const auto folder = presets.getChildFile (category);
        if (! folder.isDirectory())
            continue;

        // The search does not descend into subfolders, so a preset counts only when it lies
        // directly in its category's folder.
        auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, juce::String ("*") + presetFileExtension);
        sortPresetFiles (files);
        for (const auto& file : files)
            presetList.push_back ({ file, category, getPresetNameOfFile (file) });
    }
}

void MainPanel::loadFavourites()
{
    // Emptied first, so that a missing or unreadable file means no favourites rather than the ones
    // from an earlier load.
    favourites.clear();
    const auto file = getFavouritesFile();
    if (file == juce::File() || ! file.existsAsFile())
        return;

    // A key that the file lists twice is taken once, and the next save writes it once.
    if (const auto xml = parseStoredXml (file))
        for (const auto* child : xml->getChildWithTagNameIterator (favouriteTag))
            favourites.addIfNotAlreadyThere (child->getStringAttribute (favouriteAttribute));
}

void MainPanel::saveFavourites()
{
    const auto file = getFavouritesFile();
    if (file == juce::File())
        return;

    juce::XmlElement root (favouritesRootTag);
    for (const auto& key : favourites)
        root.createNewChildElement (favouriteTag)->setAttribute (favouriteAttribute, key);

    // On a first save the data folder may not exist yet; for a folder that is already there the
    // call changes nothing.
    file.getParentDirectory().createDirectory();
    root.writeTo (file, {});
}

void MainPanel::toggleFavourite()
{
    // Without a category there is no key to store, so the star does nothing.
    const auto category = processor.getPresetCategory();
    if (category.isEmpty())
        return;

    // The save below rewrites the whole file, so the list is read again first; otherwise stars set
    // through another instance since the last load would be lost.
    loadFavourites();
    const auto key = makeKey (category, processor.getPresetName());
    if (favourites.contains (key))
        favourites.removeString (key);
    else
        favourites.add (key);

    saveFavourites();
    // The toggle changes neither the name nor the category, only the star, so the remembered key
    // is emptied before the label is updated.
    currentPresetKey.clear();
    updatePresetLabel();
}

//==============================================================================
juce::PopupMenu MainPanel::buildPresetMenu()
{
    // Both are read from disk for each menu, so presets and stars added elsewhere show up. The ids
    // handed out below index this fresh list.
    refreshPresetList();
    loadFavourites();

    const auto currentName = processor.getPresetName();
    const auto currentCategory = processor.getPresetCategory();
    const auto isCurrent = [&] (const PresetEntry& e) { return e.name == currentName && e.category == currentCategory; };

    juce::PopupMenu menu;
    menu.addItem (presetMenuIds::init, "Init (everything at its default)");
    menu.addSeparator();

    juce::PopupMenu favouritesMenu;
    // The loop goes over the presets on disk, not over the favourites, so a starred preset whose
    // file is gone stays in the favourites file but does not appear here.
    for (size_t i = 0; i < presetList.size(); ++i)
    {
        const auto& entry = presetList[i];
        // A favourite gets the same id as its entry in the category menu: the preset at index 7
        // has id 107 in both, and either choice loads the same file.
        if (isFavourite (entry.category, entry.name))
            favouritesMenu.addItem (presetMenuIds::firstPreset + (int) i, entry.name + "   (" + entry.category + ")",
                                    true, isCurrent (entry));
    }
    if (favouritesMenu.getNumItems() == 0)
        favouritesMenu.addItem (presetMenuIds::emptyFavourites, "Star a preset (the star in the name box) to add it here", false);
    menu.addSubMenu (star() + " FAVORITES", favouritesMenu);
    menu.addSeparator();

    // The tick on a category follows this state property, while the tick on a preset needs both
    // the processor's name and its category to match.
    const auto stateCategory = processor.getStateProperty ("presetCategory", juce::String()).toString();
    for (const auto& category : presetCategories)
    {
        juce::PopupMenu categoryMenu;
        for (size_t i = 0; i < presetList.size(); ++i)
        {
            const auto& entry = presetList[i];
            if (entry.category != category)
                continue;
            const auto text = isFavourite (entry.category, entry.name) ? star() + " " + entry.name : entry.name;
            categoryMenu.addItem (presetMenuIds::firstPreset + (int) i, text, true, isCurrent (entry));
        }
        // A category without presets stays in the menu as a disabled entry, so the menu keeps its
        // layout whatever is on disk.
        const bool hasItems = categoryMenu.getNumItems() > 0;
        menu.addSubMenu (category.toUpperCase(), categoryMenu, hasItems, nullptr, category == stateCategory);
    }
    return menu;
}

void MainPanel::showPresetMenu()
{
    // The menu is asynchronous and can still be open when the panel is deleted; the callback then
    // finds a null pointer and does nothing.
    juce::Component::SafePointer<MainPanel> safe (this);
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetBox),
                                     [safe] (int result) {
                                         if (safe != nullptr)
                                             safe->handlePresetMenuResult (result);
                                     });
}

void MainPanel::handlePresetMenuResult (int result)
{
    // The ids below firstPreset other than init fall through both branches, so a dismissed menu
    // (0) leaves the current preset alone.
    if (result == presetMenuIds::init)
    {
        processor.loadInitPreset();
        updatePresetLabel();
    }
    else if (result >= presetMenuIds::firstPreset)
    {
        loadPresetAt (result - presetMenuIds::firstPreset);
    }
}

void MainPanel::loadPresetAt (int index)
{
    // The list can be rebuilt between handing out an id and using it, so an index outside the
    // current list loads nothing.
    if (index < 0 || index >= (int) presetList.size())
        return;

    processor.loadPresetFile (presetList[(size_t) index].file);
    updatePresetLabel();
}

void MainPanel::stepPreset (int step)
{
    refreshPresetList();
    const int n = (int) presetList.size();
    if (n == 0)
        return;

    const auto currentName = processor.getPresetName();
    const auto currentCategory = processor.getPresetCategory();
    // Stays -1 when the current sound is not in the list, for instance because its file was
    // deleted.
    int current = -1;
    for (int i = 0; i < n; ++i)
        if (presetList[(size_t) i].name == currentName && presetList[(size_t) i].category == currentCategory)
            current = i;

    // Wraps at both ends: with 5 presets, a step of -1 from index 0 gives (5 + 0 - 1) % 5 = 4. The
    // second addition and remainder are for larger negative steps, where the first remainder is
    // negative: -7 from 0 gives -2, then 3. With no current preset, a step back starts at the last
    // one and a step forward at the first.
    int target;
    if (current >= 0)
        target = ((n + current + step) % n + n) % n;
    else
        target = step < 0 ? n - 1 : 0;

    processor.loadPresetFile (presetList[(size_t) target].file);
    updatePresetLabel();
}

//==============================================================================
void MainPanel::showSaveDialog()
{
    saveDialog = std::make_unique<juce::AlertWindow> ("Save preset", "Name it and pick a category. It's saved in your preset folder.",
                                                      juce::MessageBoxIconType::NoIcon, this);

    const auto currentName = processor.getPresetName();
    // "Init" is not offered as a suggestion; the name field is then empty.
    saveDialog->addTextEditor ("name", currentName == "Init" ? juce::String() : currentName, "Name");
    if (auto* editor = saveDialog->getTextEditor ("name"))
    {
        editor->setInputRestrictions (maxPresetNameLength);
        editor->setExplicitFocusOrder (1); // the field that takes the focus when the window gets it
    }

    saveDialog->addComboBox ("category", presetCategories, "Category");
    // A category that is not in the list has index -1, which jmax turns into 0, so the box opens
    // on the first category instead of with no selection.
    if (auto* combo = saveDialog->getComboBoxComponent ("category"))
        combo->setSelectedItemIndex (juce::jmax (0, presetCategories.indexOf (processor.getPresetCategory())),
                                     juce::dontSendNotification);

    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback belongs to this dialog only: a dialog replaced by a newer one calls it late
    // (with 0, when it is deleted), and must then leave the newer one alone.
    juce::Component::SafePointer<MainPanel> safe (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (saveDialog.get());
    // The closing false leaves deletion to saveDialog, which owns the window; with true it would
    // be deleted a second time.
    saveDialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe, dialog] (int result) {
                                     if (safe != nullptr && dialog != nullptr && dialog.getComponent() == safe->saveDialog.get())
                                         safe->saveFromDialog (result);
                                 }),
                                 false);

    // Typing goes straight into the name, replacing the suggestion.
    if (auto* editor = saveDialog->getTextEditor ("name"))
    {
        // Done after enterModalState, which makes the window visible: a component that is not
        // showing cannot take the keyboard focus.
        editor->grabKeyboardFocus();
        editor->selectAll();
    }
}

void MainPanel::saveFromDialog (int result)
{
    // Any other result is a cancel, and the method then only drops the dialog.
    if (result == 1 && saveDialog != nullptr)
    {
        const auto* editor = saveDialog->getTextEditor ("name");
        const auto* combo = saveDialog->getComboBoxComponent ("category");
        const auto name = editor != nullptr ? editor->getText() : juce::String();
        const auto category = combo != nullptr ? combo->getText() : juce::String ("Pads");

        // The very file the save writes (same name and category rules), so an existing preset is
        // never replaced without asking.
        const auto file = getPresetFile (name, category);
        if (! file.existsAsFile())
        {
            writePreset (name, category);
        }
        else
        {
            replaceDialog = std::make_unique<juce::AlertWindow> (
                "Replace preset?", makeReplaceQuestion (name, category), juce::MessageBoxIconType::QuestionIcon, this);
            replaceDialog->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
            replaceDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

            juce::Component::SafePointer<MainPanel> safe (this);
            juce::Component::SafePointer<juce::AlertWindow> dialog (replaceDialog.get());
            // The name and category are captured by value, because the save dialog they were read
            // from is deleted at the end of this method while the question is still open.
            replaceDialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe, dialog, name, category] (int answer) {
                                                if (safe == nullptr || dialog == nullptr || dialog.getComponent() != safe->replaceDialog.get())
                                                    return;
                                                // The question is removed before the write, so that
                                                // a failure message from writePreset does not appear
                                                // together with it.
                                                safe->replaceDialog.reset();
                                                if (answer == 1)
                                                    safe->writePreset (name, category);
                                            }),
                                            false);
        }
    }

    // Reached also when the question has just been opened, so cancelling the replacement ends the
    // save and does not lead back to the name field.
    saveDialog.reset();
}

void MainPanel::writePreset (const juce::String& name, const juce::String& category)
{
    // An empty file stands for a failed save. The list and the label are refreshed in both cases,
    // before the message is shown.
    const auto written = processor.savePreset (name, category);
    refreshPresetList();
    updatePresetLabel();

    if (written == juce::File())
        showMessage ("Save preset", "Couldn't save \"" + makePresetFileName (name) + "\". Check that your preset folder can be written to.");
}
} // namespace kv
