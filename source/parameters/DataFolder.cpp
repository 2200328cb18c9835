/*
 * Finds the user's settings file and stores named strings in it as attributes of one XML root
 * element. Reading and writing both go through readSettingsElement, which parses the file afresh
 * on each call, so nothing is cached except the folder. An empty juce::File means there is no
 * folder and passes down through each step.
 */
#include "DataFolder.h"

#include <cstdlib>

namespace kv
{
static constexpr const char* settingsRootTag = "BRIMVOLTER_SETTINGS";

// The roaming configuration folder of the user: $XDG_CONFIG_HOME when it is set to an absolute
// path, else ~/.config. Empty when neither can be found.
static juce::File findRoamingConfigFolder()
{
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (xdg);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A home of "/" counts as none, which keeps ".config" from being created in the root.
    if (home == juce::File() || home.getFullPathName() == "/")
        return {};

    return home.getChildFile (".config");
}

juce::File getAppDataFolder()
{
    // Initialised on the first call only; a later change to the environment has no effect.
    static const juce::File folder = [] {
        const auto base = findRoamingConfigFolder();
        if (base == juce::File())
            return juce::File();
        return base.getChildFile ("Ostravel").getChildFile ("Brimvolter");
    }();
    return folder;
}

juce::File getSettingsFile()
{
    const auto folder = getAppDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Settings.xml");
}

// Null covers a missing file, one that doesn't parse and one with another root tag.
static std::unique_ptr<juce::XmlElement> readSettingsElement()
{
    const auto file = getSettingsFile();
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    auto xml = juce::parseXML (file);
    if (xml == nullptr || ! xml->hasTagName (settingsRootTag))
        return {};
    return xml;
}

void writeSettings (std::initializer_list<std::pair<const char*, juce::String>> pairs)
{
    const auto file = getSettingsFile();
    if (file == juce::File())
        return;

    auto xml = readSettingsElement();
    // Starting from an empty root means an unreadable file is replaced, while a readable one keeps
    // its other attributes.
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (settingsRootTag);

    for (const auto& [key, value] : pairs)
        xml->setAttribute (juce::Identifier (key), value);

    file.getParentDirectory().createDirectory();
    xml->writeTo (file, {});
}

juce::String readSetting (const juce::String& key, const juce::String& fallback)
{
    if (auto xml = readSettingsElement())
        if (xml->hasAttribute (key))
            return xml->getStringAttribute (key);
    return fallback;
}
} // namespace kv
