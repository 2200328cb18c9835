// The editor's side of the update check against a local HTTP server: the automatic check 3 s after
// the first opening, the stored notice on reopening, skipping a version, the manual check and its
// messages; the main menu's update items; the update notice bar.
#include "EditorFixture.h"

#include "../LocalHttpServer.h"

#include "editor/PresetBrowser.h"
#include "editor/Theme.h"
#include "editor/UpdateNotice.h"
#include "parameters/DataFolder.h"
#include "updates/Release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using test::LocalHttpServer;

namespace
{
// Puts the version into the JSON as it is, without escaping, so it mustn't contain quotes or
// backslashes. The three addresses are fixed, and the tests below compare the stored settings with
// them.
std::string releaseAnswer (const std::string& version)
{
    return "{\"brimvolter\":{\"version\":\"" + version + "\",\"page\":\"https://example.com/notes\","
           "\"mac\":\"https://example.com/x.dmg\",\"windows\":\"https://example.com/x.exe\"}}";
}

// A server that gives every request the same answer, with the checker pointed at it.
struct ReleaseServer
{
    // The handler keeps a pointer to this object, so the object has to stay where it was built;
    // the case table below makes it with make_unique for a stable address.
    explicit ReleaseServer (std::string answerBody, int status = 200, std::string contentType = "application/json")
        : server ([this, body = std::move (answerBody), status, contentType] (LocalHttpServer&, int s) {
              double none = 0.0;
              // Only the first request finds 0 and stores its time; later ones leave it alone. A
              // failed exchange overwrites the expected value, which is why it's a fresh local for
              // each request.
              firstRequestMs.compare_exchange_strong (none, juce::Time::getMillisecondCounterHiRes());
              LocalHttpServer::sendAll (s, "HTTP/1.1 " + std::to_string (status) + " X\r\nContent-Type: " + contentType
                                               + "\r\nContent-Length: " + std::to_string (body.size())
                                               + "\r\nConnection: close\r\n\r\n" + body);
          })
    {
        // The variable keeps its value after the server is gone, and the server made last wins. A
        // test that may send a request therefore has to set its own address before the request
        // goes out.
        setenv (kv::updates::updateUrlEnvironmentVariable, server.getUrl().toRawUTF8(), 1);
    }

    int requests() const { return server.getRequestCount(); }

    // Declared before the server, so it's built first and destroyed last: the server's handler
    // writes to it for as long as the server lives.
    std::atomic<double> firstRequestMs { 0.0 }; // when the first request came (0 until then)
    LocalHttpServer server;
};

// An address on 127.0.0.1 where nothing listens: connecting is refused at once.
juce::String refusedUrl()
{
    // Binding to port 0 lets the system choose a free port, and getsockname then tells which one.
    // The socket never listens and is closed again, so nothing answers there.
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (s);
    // The port comes back in network byte order and has to be turned round before it's printed.
    return "http://127.0.0.1:" + juce::String (ntohs (address.sin_port)) + "/wp-json/qvt/v1/latest";
}

// Without text the settings file is removed, so every read gives its fallback. Otherwise the text
// becomes the whole file, with whatever root element it names. Call it before opening an editor,
// which reads the settings as it opens.
void resetSettings (const juce::String& text = {})
{
    if (text.isEmpty())
        kv::getSettingsFile().deleteFile();
    else
    {
        // The folder may not exist yet on a clean machine, and writing the file would then fail.
        kv::getSettingsFile().getParentDirectory().createDirectory();
        kv::getSettingsFile().replaceWithText (text);
    }
}

// The fallback can't be mistaken for a stored value, so a test can tell an absent setting from an
// empty one.
juce::String setting (const char* key) { return kv::readSetting (key, "<missing>"); }

// The text the alert gives assistive technology: its title, ". ", its message.
juce::String messageOf (juce::AlertWindow& box)
{
    // Takes the first label among the window's children. If there is none, the result is empty and
    // the comparison with the expected message fails.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return {};
}
} // namespace

// One long sequence in which each step builds on the settings and the request count left by the
// one before: 1 request after the first opening, still 1 after reopening, 2 after the automatic
// check is made due again, 3 after the manual one. Steps can't be moved or removed alone.
TEST (UpdateFlow, FirstOpeningChecksAfterThreeSecondsReopeningShowsTheStoredNoticeAtOnce)
{
    resetSettings();
    ReleaseServer server (releaseAnswer ("1.2.0"));
    // Off screen at first: waiting for the display and the window manager could take up the 3 s.
    const double openedMs = juce::Time::getMillisecondCounterHiRes();
    test::EditorOnProcessor e (test::EditorOnProcessor::Window::none);
    // This reference belongs to the first editor. After a reopen the notice is fetched again
    // through e.panel().
    auto& notice = e.panel().updateNotice;
    EXPECT_FALSE (notice.isVisible());

    ASSERT_TRUE (test::pumpUntil ([&] { return e.panel().updateNotice.isVisible(); }, 10000));
    EXPECT_EQ (server.requests(), 1);
    // Measured at the server, so it's the time the request arrived. The lower limit gives the 3 s
    // timer 10 ms of slack, the upper one allows for a slow machine.
    EXPECT_GE (server.firstRequestMs.load() - openedMs, 2990.0);
    EXPECT_LE (server.firstRequestMs.load() - openedMs, 8000.0);
    e.where = test::EditorOnProcessor::Window::shown;
    // The window comes only now that the timed part is over; the screen captures and clicks below
    // need it.
    e.window = std::make_unique<test::ShownWindow> (*e.editor, juce::Point<int> { 0, 0 });
    EXPECT_EQ (notice.release.version, "1.2.0");
    EXPECT_EQ (notice.getTitle(), "BRIMVOLTER 1.2.0 IS AVAILABLE");

    // The stamp is in milliseconds since 1970 and has to be within 10 s of the present.
    const auto stamped = setting ("lastUpdateCheck").getLargeIntValue();
    EXPECT_LE (std::abs (juce::Time::currentTimeMillis() - stamped), 10000);
    EXPECT_EQ (setting ("latestVersion"), "1.2.0");
    EXPECT_EQ (setting ("latestPage"), "https://example.com/notes");
    EXPECT_EQ (setting ("latestMac"), "https://example.com/x.dmg");
    EXPECT_EQ (setting ("latestWindows"), "https://example.com/x.exe");

    test::pump (100);
    test::captureComponent (notice, "update-notice", 6);
    const auto editorArea = test::boundsOnScreen (*e.editor);
    // Crops the screen to the top 96 units of the panel at whatever scale the editor is shown: at
    // 1.5 times the panel's width that is 144 pixels.
    test::captureScreen ("update-notice-header",
                         editorArea.withHeight (juce::roundToInt (editorArea.getWidth() * 96.0 / kv::MainPanel::panelWidth)));

    // WHAT'S NEW opens the page; DOWNLOAD stays lit and, on this system, opens the page too (the
    // release's download is the Windows installer).
    test::clearRecordedOpens();
    ASSERT_TRUE (e.window->focus());
    test::realClick (notice.whatsNewButton);
    // One click here and two on DOWNLOAD make the three opens waited for below, each with the
    // release page as its only argument.
    test::realClick (notice.downloadButton);
    test::realClick (notice.downloadButton);
    ASSERT_TRUE (test::waitForRecordedOpens (3));
    for (const auto& opened : test::getRecordedOpens())
        EXPECT_EQ (opened, juce::StringArray { "https://example.com/notes" });
    EXPECT_TRUE (notice.downloadButton.getToggleState());
    EXPECT_TRUE (notice.isVisible());

    // Reopened within 24 hours: the stored release is shown at once and nothing is asked.
    e.reopen();
    EXPECT_TRUE (e.panel().updateNotice.isVisible());
    EXPECT_EQ (e.panel().updateNotice.release.version, "1.2.0");
    // Longer than the 3 s delay, so a check that had been scheduled by mistake would have reached
    // the server before the count is read.
    test::pump (3500);
    EXPECT_EQ (server.requests(), 1);

    // Closing the notice skips 1.2.0: the next opening shows nothing.
    ASSERT_TRUE (e.window->focus());
    test::realClick (e.panel().updateNotice.closeButton);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! e.panel().updateNotice.isVisible(); }));
    EXPECT_EQ (setting ("skippedVersion"), "1.2.0");
    e.reopen();
    EXPECT_FALSE (e.panel().updateNotice.isVisible());

    // An automatic check that finds the skipped version again shows nothing...
    kv::writeSettings ({ { "lastUpdateCheck", "" } });
    // The line above blanks the time of the last check, which makes a new one due, so this opening
    // leads to request 2.
    e.reopen();
    ASSERT_TRUE (test::pumpUntil ([&] { return server.requests() == 2; }, 5000));
    // The server counts a request before its answer has been handled. This pause gives the editor
    // time to handle it, or the checks below could pass too early.
    test::pump (300);
    EXPECT_FALSE (e.panel().updateNotice.isVisible());
    EXPECT_EQ (e.panel().messageBox, nullptr);

    // ... but the check the user asks for does.
    e.panel().handleMainMenu (kv::mainMenuIds::checkNow);
    // The skipped version is still stored at this point; it silences the automatic check but not
    // one the user asks for.
    ASSERT_TRUE (test::pumpUntil ([&] { return e.panel().updateNotice.isVisible(); }, 5000));
    EXPECT_EQ (server.requests(), 3);
    EXPECT_EQ (e.panel().messageBox, nullptr);
}

TEST (UpdateFlow, ClosingTheEditorWithinThreeSecondsMakesNoRequest)
{
    resetSettings();
    ReleaseServer server (releaseAnswer ("1.2.0"));
    test::EditorOnProcessor e (test::EditorOnProcessor::Window::none);
    // Closes well inside the 3 s delay. The second wait then takes the total to 4.5 s, past the
    // moment the check would have started.
    test::pump (1000);
    e.close();
    test::pump (3500);
    EXPECT_EQ (server.requests(), 0);
    // No stamp either, so a short visit doesn't use up the check and the next opening can still
    // make it.
    EXPECT_EQ (setting ("lastUpdateCheck"), "<missing>");
}

TEST (UpdateFlow, ACompletionAfterTheEditorClosedStillStoresTheAnswer)
{
    // With automatic checks off, the manual one below is the only request that can arrive.
    resetSettings ("<BRIMVOLTER_SETTINGS autoUpdateCheck=\"0\"/>");
    // Holds the answer back until the test releases it, which keeps the request under way while
    // the editor closes.
    LocalHttpServer server ([] (LocalHttpServer& self, int s) {
        self.waitForRelease();
        LocalHttpServer::respond (s, 200, releaseAnswer ("1.3.0"));
    });
    setenv (kv::updates::updateUrlEnvironmentVariable, server.getUrl().toRawUTF8(), 1);

    test::EditorOnProcessor e (test::EditorOnProcessor::Window::none);
    e.panel().handleMainMenu (kv::mainMenuIds::checkNow);
    // The request has to reach the server before the editor closes; otherwise the test would only
    // show a check that never started.
    ASSERT_TRUE (test::pumpUntil ([&] { return server.getRequestCount() == 1; }));
    e.close();
    server.releaseAnswer();
    // The answer arrives some time after the release, with no editor left to watch, so the
    // settings are polled instead.
    ASSERT_TRUE (test::pumpUntil ([] { return setting ("latestVersion") == "1.3.0"; }, 5000));
    EXPECT_NE (setting ("lastUpdateCheck"), "<missing>");
}

TEST (UpdateFlow, ManualChecksTellEachOutcomeInItsOwnMessage)
{
    // The old values are easy to recognise: a check time of 5 and version 1.0.0 still there
    // afterwards prove that nothing was written.
    const juce::String before ("<BRIMVOLTER_SETTINGS autoUpdateCheck=\"0\" lastUpdateCheck=\"5\" latestVersion=\"1.0.0\"/>");
    const auto host = kv::getMakerHostName();
    ASSERT_TRUE (host.isNotEmpty());

    struct Case
    {
        const char* what;
        // A function rather than a ready server, because each server sets the same environment
        // variable when built. Built all at once, every case would talk to the last one.
        std::function<std::unique_ptr<ReleaseServer>()> serve;
        juce::String message;
        bool stored;
    };
    // The last case is well-formed JSON, but 1.2.0-beta isn't accepted as a version, so it ends in
    // the same message as the HTML page. The refused port returns no server at all and only sets
    // the address.
    const std::vector<Case> cases {
        { "refused port", [] { setenv (kv::updates::updateUrlEnvironmentVariable, refusedUrl().toRawUTF8(), 1); return nullptr; },
          "Couldn't reach " + host + ". Check your internet connection and try again.", false },
        { "up to date", [] { return std::make_unique<ReleaseServer> (releaseAnswer ("1.0.1")); },
          "Brimvolter 1.0.1 is the latest version.", true },
        { "a sign-in page", [] { return std::make_unique<ReleaseServer> ("<html><body>Sign in to the network</body></html>", 200, "text/html"); },
          "The answer from " + host + " wasn't release information. If this network needs you to sign in first, sign in and try again.", false },
        { "a release without a version", [] { return std::make_unique<ReleaseServer> (releaseAnswer ("1.2.0-beta")); },
          "The answer from " + host + " wasn't release information. If this network needs you to sign in first, sign in and try again.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetSettings (before);
        // Kept until the end of the round and declared before the editor, so the editor is
        // destroyed first and the server is there for the whole check.
        const auto server = c.serve();
        test::EditorOnProcessor e;
        e.panel().handleMainMenu (kv::mainMenuIds::checkNow);
        ASSERT_TRUE (test::pumpUntil ([&] { return e.panel().messageBox != nullptr && e.panel().messageBox->isShowing(); }, 8000));
        EXPECT_EQ (e.panel().messageBox->getName(), "Brimvolter updates");
        EXPECT_EQ (messageOf (*e.panel().messageBox), "Brimvolter updates. " + c.message);
        EXPECT_FALSE (e.panel().updateNotice.isVisible());
        if (c.stored)
        {
            // The running version is stored and the time stamped although no notice is shown: a
            // valid answer counts as a completed check.
            EXPECT_EQ (setting ("latestVersion"), "1.0.1");
            EXPECT_NE (setting ("lastUpdateCheck"), "5");
        }
        else
        {
            // A failed check stores nothing: the next opening checks again.
            EXPECT_EQ (setting ("latestVersion"), "1.0.0");
            EXPECT_EQ (setting ("lastUpdateCheck"), "5");
        }
        if (juce::String (c.what) == "a sign-in page")
            test::captureScreen ("update-message", test::boundsOnScreen (*e.editor));

        // OK closes it.
        ASSERT_TRUE (e.panel().messageBox->isCurrentlyModal());
        // Ends the dialog as its OK button would, with result 1. The box goes away a little later,
        // through the message loop, so the next line waits for that.
        e.panel().messageBox->exitModalState (1);
        ASSERT_TRUE (test::pumpUntil ([&] { return e.panel().messageBox == nullptr; }));
    }
}

TEST (UpdateFlow, MainMenuShowsTheVersionAndSwitchesAutomaticChecks)
{
    resetSettings ("<BRIMVOLTER_SETTINGS autoUpdateCheck=\"0\"/>");
    test::EditorOnProcessor e (test::EditorOnProcessor::Window::none);
    auto& panel = e.panel();
    // Builds the menu afresh on each call, so the tick shows the setting as stored at that moment.
    const auto menu = [&] { return test::describeMenu (test::flattenMenu (panel.buildMainMenu())); };
    // Has no line break at the end, so that the tick can be appended to the last row.
    const juce::String rows ("[header] BRIMVOLTER 1.0.1\nOstravel website #1\nShow preset folder #2\nRestore missing factory presets #3\n"
                             "[header] UPDATES\nCheck for updates now #4\nCheck for updates automatically #5");
    EXPECT_EQ (menu(), rows + "\n");

    panel.handleMainMenu (kv::mainMenuIds::automaticChecks);
    EXPECT_EQ (setting ("autoUpdateCheck"), "1");
    EXPECT_EQ (menu(), rows + " ticked\n");

    // Anything but "0" counts as on.
    kv::writeSettings ({ { "autoUpdateCheck", "false" } });
    EXPECT_EQ (menu(), rows + " ticked\n");
    // The stored "false" counts as on, so switching turns it off and writes "0".
    panel.handleMainMenu (kv::mainMenuIds::automaticChecks);
    EXPECT_EQ (setting ("autoUpdateCheck"), "0");
    // 0 is the result of a menu closed without a choice, and 99 belongs to no row. Neither may
    // change the setting.
    panel.handleMainMenu (0);
    panel.handleMainMenu (99);
    EXPECT_EQ (setting ("autoUpdateCheck"), "0");
}

TEST (UpdateFlow, AutomaticChecksAreScheduledOnlyWhenOnAndDue)
{
    // One server serves all the cases, so each round compares the count with its value at the
    // start.
    ReleaseServer server (releaseAnswer ("1.2.0"));
    const auto now = juce::String (juce::Time::currentTimeMillis());
    struct Case { juce::String settings; int requests; };
    // A check time in the future counts as due. Otherwise a clock that was once wrong and then
    // corrected could hold off checks for years.
    for (const auto& c : { Case { "<BRIMVOLTER_SETTINGS autoUpdateCheck=\"0\"/>", 0 },
                           Case { "<BRIMVOLTER_SETTINGS lastUpdateCheck=\"" + now + "\"/>", 0 },
                           Case { "<BRIMVOLTER_SETTINGS lastUpdateCheck=\"99999999999999\"/>", 1 }, // in the future
                           Case { "<OTHER autoUpdateCheck=\"0\"/>", 1 } })                          // another root: all fallbacks
    {
        SCOPED_TRACE (c.settings);
        resetSettings (c.settings);
        const int before = server.requests();
        test::EditorOnProcessor e (test::EditorOnProcessor::Window::none);
        // Longer than the 3 s delay. This wait alone decides the cases that expect no request; the
        // others get up to 3 s more for it to arrive.
        test::pump (3600);
        if (c.requests > 0)
            test::pumpUntil ([&] { return server.requests() > before; }, 3000);
        EXPECT_EQ (server.requests() - before, c.requests);
    }
}

TEST (UpdateFlow, StoredReleaseShowsOnlyWhenNewerValidAndNotSkipped)
{
    // Automatic checks are off in every case, and the address refuses connections, so what shows
    // can come only from the stored settings.
    setenv (kv::updates::updateUrlEnvironmentVariable, refusedUrl().toRawUTF8(), 1);
    struct Case { const char* version; const char* skipped; bool shown; };
    // The skipped version hides only itself: 1.3.0 shows although 1.2.0 was skipped. 1.0.1 is the
    // running version and so isn't newer, 1.2.0b isn't a valid version, and the spaces around the
    // last one are trimmed.
    for (const auto& c : { Case { "1.2.0", "", true }, Case { "1.2.0", "1.2.0", false }, Case { "1.3.0", "1.2.0", true },
                           Case { "1.0.1", "", false }, Case { "1.2.0b", "", false }, Case { "  1.2.0 ", "", true } })
    {
        SCOPED_TRACE (c.version);
        // The page has a plain http address, which is dropped on reading, so the shown release
        // ends up with an empty page.
        resetSettings ("<BRIMVOLTER_SETTINGS autoUpdateCheck=\"0\" latestVersion=\"" + juce::String (c.version)
                       + "\" latestPage=\"http://plain.example.com/\" skippedVersion=\"" + c.skipped + "\"/>");
        test::EditorOnProcessor e (test::EditorOnProcessor::Window::none);
        // Checked right after opening, without running the message loop: a stored release has to
        // show at once.
        EXPECT_EQ (e.panel().updateNotice.isVisible(), c.shown);
        if (c.shown)
        {
            EXPECT_EQ (e.panel().updateNotice.release.page, ""); // cleaned again when read back
        }
    }
}

//==============================================================================
TEST (UpdateNotice, ButtonsFromTheRightShrinkingFromTheLeft)
{
    kv::UpdateNotice notice;
    EXPECT_FALSE (notice.isVisible());
    EXPECT_TRUE (notice.downloadButton.getToggleState());
    EXPECT_EQ (notice.closeButton.getButtonText(), juce::String::charToString ((juce::juce_wchar) 0x00d7));
    EXPECT_EQ (notice.closeButton.getTooltip(), "Skip this version");
    EXPECT_EQ (notice.whatsNewButton.getTooltip(), "What's new, on " + kv::getMakerHostName());

    // Margins are 3 at the sides and 2 above and below, with gaps of 4. At width 1000 the close
    // button ends at 997 and starts at 972, DOWNLOAD ends at 968 and WHAT'S NEW at 872. At 150,
    // WHAT'S NEW would need 100 but only 3 to 22 is left, so it gets 19. Sizes stop at 0 and never
    // go negative, as the 4 by 3 case shows.
    struct Case { int w, h; juce::Rectangle<int> close, download, whatsNew; };
    for (const auto& c : { Case { 1000, 23, { 972, 2, 25, 19 }, { 876, 2, 92, 19 }, { 772, 2, 100, 19 } },
                           Case { 150, 23, { 122, 2, 25, 19 }, { 26, 2, 92, 19 }, { 3, 2, 19, 19 } },
                           Case { 20, 23, { 3, 2, 14, 19 }, { 3, 2, 0, 19 }, { 3, 2, 0, 19 } },
                           Case { 4, 3, { 3, 2, 0, 0 }, { 3, 2, 0, 0 }, { 3, 2, 0, 0 } } })
    {
        notice.setSize (c.w, c.h);
        EXPECT_EQ (notice.closeButton.getBounds(), c.close) << c.w;
        EXPECT_EQ (notice.downloadButton.getBounds(), c.download) << c.w;
        EXPECT_EQ (notice.whatsNewButton.getBounds(), c.whatsNew) << c.w;
    }

    notice.setSize (1000, 23);
    notice.show ({ "1.2.0", "https://example.com/notes", {}, {} });
    EXPECT_TRUE (notice.isVisible());
    const int textWidth = juce::roundToInt (kv::makeFont (11.5f).getStringWidthFloat ("BRIMVOLTER 1.2.0 IS AVAILABLE"));
    // The title takes its text width plus 16 when there is room.
    EXPECT_EQ (notice.getTitleWidth(), textWidth + 16);
    notice.setSize (150, 23);
    EXPECT_EQ (notice.getTitleWidth(), 0); // no room left of the buttons

    // The close button hides the bar and hands over the version; without a handler it only hides.
    juce::String skipped;
    notice.onSkip = [&] (const juce::String& v) { skipped = v; };
    // Calls the handler directly, so the notice needs no window or mouse.
    notice.closeButton.onClick();
    EXPECT_FALSE (notice.isVisible());
    EXPECT_EQ (skipped, "1.2.0");
    // Calling an empty std::function throws, so the notice has to check for a handler first.
    // Showing it again also proves that a closed notice can come back.
    notice.onSkip = nullptr;
    notice.show ({ "1.3.0", {}, {}, {} });
    notice.closeButton.onClick();
    EXPECT_FALSE (notice.isVisible());
}

TEST (UpdateNotice, DownloadOpensTheReleasePageHereOrTheHomePage)
{
    // The release page wins over both installers on this system. Without a page the home page is
    // used, even though a Windows installer is given.
    EXPECT_EQ (kv::getDownloadAddressForThisComputer ({ "1.2.0", "https://e.com/p", "https://e.com/m", "https://e.com/w" }), "https://e.com/p");
    EXPECT_EQ (kv::getDownloadAddressForThisComputer ({ "1.2.0", {}, {}, "https://e.com/w" }), kv::updates::homePageUrl);

    kv::UpdateNotice notice;
    notice.show ({ "1.2.0", {}, {}, {} });
    test::clearRecordedOpens();
    // With no page in the release, both buttons have to fall back to the home page instead of
    // opening an empty address.
    notice.whatsNewButton.onClick();
    notice.downloadButton.onClick();
    // The opens are recorded with a delay, so wait for both before reading the list by index.
    ASSERT_TRUE (test::waitForRecordedOpens (2));
    EXPECT_EQ (test::getRecordedOpens()[0], juce::StringArray { kv::updates::homePageUrl });
    EXPECT_EQ (test::getRecordedOpens()[1], juce::StringArray { kv::updates::homePageUrl });
    EXPECT_TRUE (notice.downloadButton.getToggleState());
}
