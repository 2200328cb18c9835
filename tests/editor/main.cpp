// Entry point of the editor tests: a temporary data folder for this process (set before anything
// resolves it), an X error handler and a window manager on the test display, and JUCE's GUI
// initialised for the whole run.
#include "EditorHarness.h"
#include "LifecycleCheck.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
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
        setenv ("BRIMVOLTER_TEST_DATA_FOLDER", folder, 1);
        test::installOpenerStandIn();
    }

    // Update checks of editors opened by the tests go to a closed local port, never to the maker's
    // web site; the tests of the update flow point them at a server of their own.
    setenv ("BRIMVOLTER_UPDATE_URL", "http://127.0.0.1:1/wp-json/qvt/v1/latest", 0);

    // Run once before the editor tests (a ctest fixture), so none of them waits for it.
    if (argc == 2 && std::string (argv[1]) == "--start-window-manager")
    {
        if (folder != nullptr)
            juce::File (folder).deleteRecursively();
        if (std::getenv ("DISPLAY") == nullptr)
            return 0; // nothing to manage: window tests will report the missing display themselves
        test::x11::installErrorHandler();
        if (! test::x11::ensureWindowManager())
        {
            std::fprintf (stderr, "no window manager could be started on %s\n", std::getenv ("DISPLAY"));
            return 1;
        }
        // The first menus on a freshly started display tend to close at once; open them here,
        // until one stays, rather than in the first test.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        const bool settled = test::settleDisplay();
        test::releaseHarness();
        if (! settled)
            std::fprintf (stderr, "warning: menus on the display still close by themselves\n");
        return 0;
    }

    if (argc == 2 && std::string (argv[1]) == "--lifecycle-check")
    {
        const int result = test::runLifecycleCheck();
        if (folder != nullptr)
            juce::File (folder).deleteRecursively();
        return result;
    }

    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests (ctest's discovery) needs no display.
    const bool listing = ::testing::GTEST_FLAG (list_tests);
    if (! listing && test::x11::waitForDisplay (3000))
    {
        test::x11::installErrorHandler();
        if (! test::x11::ensureWindowManager())
            std::fprintf (stderr, "warning: no window manager on the display\n");
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
        test::releaseHarness();
    }

    if (folder != nullptr)
        juce::File (folder).deleteRecursively();

    return result;
}
