// Editor test entry point: the per-user data folder in a temporary directory, an X error handler,
// a window manager on the virtual display, and JUCE's message manager for the whole run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "XDisplay.h"

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    char folderTemplate[] = "/tmp/brimvolter-editor-tests-XXXXXX";
    const char* folder = mkdtemp (folderTemplate);
    if (folder != nullptr)
    {
        const std::string home = std::string (folder) + "/home";
        const std::string config = std::string (folder) + "/config";
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    }

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        if (std::getenv ("DISPLAY") != nullptr && ! ::testing::GTEST_FLAG (list_tests))
        {
            test::xdisplay::installErrorHandler();
            test::xdisplay::ensureWindowManager();
        }
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (folder != nullptr)
        juce::File (folder).deleteRecursively();
    return result;
}
