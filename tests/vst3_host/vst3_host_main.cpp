#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "XDisplay.h"

#include <cstdlib>
#include <string>

// Hosts the module with the per-user data folder pointed at a temporary directory.
int main (int argc, char** argv)
{
    char folderTemplate[] = "/tmp/brimvolter-host-tests-XXXXXX";
    const char* folder = mkdtemp (folderTemplate);
    if (folder != nullptr)
    {
        const std::string home = std::string (folder) + "/home";
        const std::string config = std::string (folder) + "/config";
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    // An editor's automatic update check goes to a closed local port, never to the maker's site.
    setenv ("BRIMVOLTER_UPDATE_URL", "http://127.0.0.1:1/wp-json/qvt/v1/latest", 0);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        // The editor test opens windows: an X error handler of our own and a window manager for
        // the embedded view.
        if (std::getenv ("DISPLAY") != nullptr && ! ::testing::GTEST_FLAG (list_tests))
        {
            test::x11::installErrorHandler();
            test::x11::ensureWindowManager();
        }
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (folder != nullptr)
        juce::File (folder).deleteRecursively();

    return result;
}
