/*
 * Checks the settings file by writing keys, reading them back and, in several tests, parsing the
 * XML on disk. A write merges its pairs into the stored attributes, so the tests look at tag,
 * count and order as well as values. All of them use one path, which is why the fixture deletes
 * the file before and after each test: a leftover key would hide the fallback.
 */
#include <gtest/gtest.h>

#include "parameters/DataFolder.h"

#include <thread>
#include <unistd.h>

namespace
{
// Every test starts with no settings file in the temporary data folder.
struct SettingsTest : ::testing::Test
{
    juce::File file = kv::getSettingsFile();
    void SetUp() override { file.deleteFile(); }
    void TearDown() override { file.deleteFile(); }
};
} // namespace

TEST (DataFolder, LivesUnderTheConfigFolderAndNeverChanges)
{
    const auto folder = kv::getAppDataFolder();
    // XDG_CONFIG_HOME has to be set for this comparison, as the expected folder is built from it.
    const juce::File config (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    EXPECT_EQ (folder, config.getChildFile ("Ostravel").getChildFile ("Brimvolter"));
    EXPECT_EQ (kv::getSettingsFile(), folder.getChildFile ("Settings.xml"));

    juce::File seenOnOtherThread;
    // Joining before the comparison makes the other thread's result visible here without a race.
    std::thread ([&] { seenOnOtherThread = kv::getAppDataFolder(); }).join();
    EXPECT_EQ (seenOnOtherThread, folder);
}

TEST_F (SettingsTest, MissingFileGivesTheFallbackAndAWriteCreatesTheFile)
{
    EXPECT_EQ (kv::readSetting ("autoUpdateCheck", "1"), "1");
    // The stored value differs from the fallback, so reading "0" proves that it came from the
    // file.
    kv::writeSettings ({ { "autoUpdateCheck", "0" } });
    EXPECT_EQ (kv::readSetting ("autoUpdateCheck", "1"), "0");
    kv::writeSettings ({ { "autoUpdateCheck", "1" } });
    EXPECT_EQ (kv::readSetting ("autoUpdateCheck", "1"), "1");

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "BRIMVOLTER_SETTINGS");
    // Two writes of the same key leave one attribute: the second replaced the first.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));
}

TEST_F (SettingsTest, WritingOneKeyKeepsTheOthersInPlace)
{
    kv::writeSettings ({ { "autoUpdateCheck", "1" }, { "lastUpdateCheck", "1700000000000" },
                         { "latestVersion", "1.2.0" }, { "latestPage", "p" }, { "latestMac", "m" },
                         { "latestWindows", "w" } });
    kv::writeSettings ({ { "skippedVersion", "1.2.0" } });
    // An existing key is updated in its place, so latestVersion stays third, while the new
    // skippedVersion goes to the end.
    kv::writeSettings ({ { "latestVersion", "1.3.0" } });

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    const char* order[] = { "autoUpdateCheck", "lastUpdateCheck", "latestVersion", "latestPage",
                            "latestMac", "latestWindows", "skippedVersion" };
    ASSERT_EQ (xml->getNumAttributes(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (xml->getAttributeName (i), juce::String (order[i]));
    EXPECT_EQ (kv::readSetting ("latestVersion", {}), "1.3.0");
    EXPECT_EQ (kv::readSetting ("lastUpdateCheck", {}), "1700000000000");
}

TEST_F (SettingsTest, ForeignOrBrokenFilesReadAsEmptyAndAreReplacedOnWrite)
{
    for (const char* content : { "<OTHER autoUpdateCheck=\"0\"/>", "not xml at all", "" })
    {
        // The data folder may not exist yet when this test runs first or alone.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        EXPECT_EQ (kv::readSetting ("autoUpdateCheck", "fallback"), "fallback") << content;

        kv::writeSettings ({ { "skippedVersion", "2.0" } });
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "BRIMVOLTER_SETTINGS");
        // A count of 1 shows that the write dropped the foreign root's attribute instead of
        // merging it.
        EXPECT_EQ (xml->getNumAttributes(), 1) << content;
    }
}

TEST_F (SettingsTest, AnEmptyValueIsNotTheFallback)
{
    kv::writeSettings ({ { "skippedVersion", "" } });
    // The fallback stands for a missing key only; a key stored as empty text counts as present.
    EXPECT_EQ (kv::readSetting ("skippedVersion", "fallback"), "");
}

TEST_F (SettingsTest, AFailedWriteLeavesTheOldFile)
{
    if (getuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";

    kv::writeSettings ({ { "latestVersion", "1.0" } });
    const auto folder = file.getParentDirectory();
    // Only the folder becomes read-only, not the file in it, so the old value survives only if the
    // write does not overwrite the file in place.
    folder.setReadOnly (true);
    kv::writeSettings ({ { "latestVersion", "9.9" } });
    // Restored before the check, because deleting the file in TearDown needs a writable folder.
    folder.setReadOnly (false);
    EXPECT_EQ (kv::readSetting ("latestVersion", {}), "1.0");
}
