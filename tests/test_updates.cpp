// Release cleaning, version comparison, the 24-hour rule and answer parsing.
#include <gtest/gtest.h>

#include "engine/processor/PluginProcessor.h"
#include "updates/BrowserLauncher.h"
#include "updates/Release.h"
#include "updates/UpdateChecker.h"

using kv::updates::Release;

namespace
{
    juce::String repeated (const juce::String& text, int count)
    {
        return juce::String::repeatedString (text, count);
    }

    // The prefix is 20 characters long, so 500 gives 480 letters after it. The length must be at
    // least 20, as the prefix is not shortened.
    juce::String httpsAddressOfLength (int length)
    {
        const juce::String prefix ("https://example.com/");
        return prefix + repeated ("a", length - prefix.length());
    }
}

TEST (UpdateVersions, CompareVersionsTable)
{
    // The expected value is exactly -1, 0 or 1, not just a number of the right sign.
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        { "1.2",      "1.2.0",   0 },
        { "1.10",     "1.9",     1 },
        { "1.0.1",    "1.0.2",  -1 },
        { "",         "0",       0 },
        { "",         "",        0 },
        { " 1.2 ",    "1.2",     0 },     // trimmed
        { "1..2",     "1.0.2",   0 },     // an empty token counts as 0
        { "2b",       "2",       0 },     // only leading digits count
        { "1.2b",     "1.3",    -1 },
        { "2.0",      "10.0",   -1 },     // numeric, not textual
        { "1.0.0.1",  "1.0",     1 },
        { "1.99999999999", "1.1",  1 },   // a huge token stays huge instead of wrapping round
        { "1.4294967297",  "1.2",  1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kv::updates::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which also covers the case where the second
        // version has more tokens than the first.
        EXPECT_EQ (kv::updates::compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// A version survives if, once trimmed, it has digits and dots alone, at least one dot and at most
// 20 characters. Anything else becomes empty rather than being repaired: 1.2.0a does not turn into
// 1.2.0.
TEST (UpdateVersions, SanitiseVersionTable)
{
    struct Case { juce::String input; juce::String expected; };
    const Case cases[] = {
        { "1.2.0",                   "1.2.0" },
        { "  1.2.0\n",               "1.2.0" },
        { "1.2.0a",                  "" },
        { "12",                      "" },      // no dot
        { "v1.2",                    "" },
        { "1.2-beta",                "" },
        { repeated ("1.", 10),       repeated ("1.", 10) },   // 20 characters
        { repeated ("1.", 10) + "1", "" },                    // 21 characters
        { "",                        "" },
    };

    for (const auto& c : cases)
    {
        // The other fields stay empty, so the outcome depends on the version alone.
        Release r;
        r.version = c.input;
        EXPECT_EQ (kv::updates::sanitiseRelease (r).version, c.expected) << c.input;
    }
}

// An address must use https in any letter case, stay within 500 characters and contain no spaces,
// control characters, quotes, angle brackets, backslashes, backticks, dollar signs or non-ASCII
// characters. Characters such as ; and | are kept, which is fine as long as the address is handed
// over as an argument and not through a shell.
TEST (UpdateVersions, SanitiseAddressTable)
{
    struct Case { juce::String input; bool kept; };
    const Case cases[] = {
        { "https://example.com/download/x.exe",     true },
        { "HTTPS://EXAMPLE.COM/x",                  true },    // scheme in capitals
        { "https://example.com/a?b=c&d=%20e#f;g|h", true },    // harmless for an argument vector
        { "http://example.com/x",                   false },   // unencrypted
        { "ftp://example.com/x",                    false },
        { "https://example.com/a b",                false },
        { "https://example.com/a\tb",               false },
        { "https://example.com/a\nb",               false },
        { "https://example.com/a\"b",               false },
        { "https://example.com/a'b",                false },
        { "https://example.com/<script>",           false },
        { "https://example.com/$(touch x)",         false },   // shell expansion
        { "https://example.com/`id`",               false },
        { "https://example.com/a\\b",               false },
        { juce::String (juce::CharPointer_UTF8 ("https://example.com/\xc3\xa9")), false },   // non-ASCII
        { juce::String ("https://example.com/") + juce::String::charToString (0x7f), false },
        { httpsAddressOfLength (500),               true },
        { httpsAddressOfLength (501),               false },
    };

    for (const auto& c : cases)
    {
        // The same input goes into the three address fields, so a rule applied to one but
        // forgotten for another shows up.
        Release r;
        r.page = c.input;
        r.mac = c.input;
        r.windows = c.input;
        const auto cleaned = kv::updates::sanitiseRelease (r);
        const auto expected = c.kept ? c.input.trim() : juce::String();

        EXPECT_EQ (cleaned.page, expected) << c.input;
        EXPECT_EQ (cleaned.mac, expected) << c.input;
        EXPECT_EQ (cleaned.windows, expected) << c.input;
        EXPECT_EQ (kv::updates::isSafeWebAddress (c.input), c.kept) << c.input;
    }
}

// One bad field must not discard the whole release: the version and page remain usable although
// both download addresses are dropped.
TEST (UpdateVersions, SanitiseCleansEachFieldOnItsOwn)
{
    // The members are filled in the order version, page, mac, windows. The mac address fails for
    // its scheme and the windows address for its space.
    Release r { " 2.0.0 ", "https://example.com/notes", "http://example.com/mac.dmg", "https://example.com/a b" };
    const auto cleaned = kv::updates::sanitiseRelease (r);

    EXPECT_EQ (cleaned.version, "2.0.0");
    EXPECT_EQ (cleaned.page, "https://example.com/notes");
    EXPECT_EQ (cleaned.mac, "");
    EXPECT_EQ (cleaned.windows, "");
}

// The stored time is text in milliseconds. Anything that cannot be read as a plausible past time
// makes a check due, so a damaged setting cannot switch checks off. A time in the future counts as
// due too; otherwise a clock once set too far ahead would block checks until that date.
TEST (UpdateVersions, IsCheckDueTable)
{
    // The rows are built around this value instead of the real clock, so the boundary can be hit
    // to the millisecond: 24 hours are 86400000 ms, and one millisecond less is not yet due.
    const juce::int64 now = 1700000000000;   // a fixed "now"

    struct Case { juce::String lastCheck; bool due; };
    const Case cases[] = {
        { "",                                   true },
        { "   ",                                true },
        { "17000000a0000",                      true },
        { "-5",                                 true },
        { "1.5",                                true },
        { "1234567890123456",                   true },    // 16 digits
        { "0",                                  true },
        { juce::String (now + 1),               true },    // in the future
        { juce::String (now - 86400000),        true },    // exactly 24 hours ago
        { juce::String (now - 86399999),        false },
        { juce::String (now),                   false },
        { " " + juce::String (now - 1000) + " ", false },  // trimmed
    };

    // The quotes in the message make blank and padded inputs visible.
    for (const auto& c : cases)
        EXPECT_EQ (kv::updates::isCheckDue (c.lastCheck, now), c.due) << "'" << c.lastCheck << "'";
}

// The first argument is the version in use, the second the one the user chose to skip. Being newer
// follows the numeric comparison, whereas skipping needs the same text: 1.2 equals 1.2.0 as a
// number but does not suppress it.
TEST (UpdateVersions, IsNewerThanHonoursTheSkippedVersion)
{
    const Release release { "1.2.0", {}, {}, {} };

    EXPECT_TRUE (release.isNewerThan ("1.0.1", ""));
    EXPECT_FALSE (release.isNewerThan ("1.0.1", "1.2.0"));
    EXPECT_TRUE (release.isNewerThan ("1.0.1", "1.2"));      // the skipped version is compared exactly
    EXPECT_FALSE (release.isNewerThan ("1.2", ""));          // same version
    EXPECT_FALSE (release.isNewerThan ("1.3.0", ""));
    EXPECT_FALSE (Release().isNewerThan ("1.0.1", ""));      // unknown version is never newer
}

// With the windows address empty the page is used, and with both empty the home page. The mac
// address is filled in throughout and must not be picked, even when it is the sole address in the
// release.
TEST (UpdateVersions, DownloadUrlFallsBackToPageThenHomePage)
{
    EXPECT_EQ ((Release { "1.2.0", "https://p", "https://m", "https://w" }).getDownloadUrl(), "https://w");
    EXPECT_EQ ((Release { "1.2.0", "https://p", "https://m", "" }).getDownloadUrl(), "https://p");
    EXPECT_EQ ((Release { "1.2.0", "", "https://m", "" }).getDownloadUrl(), kv::updates::homePageUrl);
}

// The host must be given with its scheme and without a trailing slash, since both addresses append
// a path that starts with one. The home page also has to pass the address rules, because it is the
// last fallback for a download.
TEST (UpdateVersions, ConfiguredAddressesComeFromTheWebHost)
{
    const juce::String host (BRIMVOLTER_WEB_HOST);
    EXPECT_EQ (juce::String (kv::updates::latestReleaseUrl), host + "/wp-json/qvt/v1/latest");
    EXPECT_EQ (juce::String (kv::updates::homePageUrl), host + "/");
    EXPECT_TRUE (kv::updates::isSafeWebAddress (kv::updates::homePageUrl));
}

//==============================================================================
namespace
{
    // The entry is inserted as raw JSON, so a row can supply a string or an array where an object
    // belongs. Extra members go in front of it and must bring their own trailing comma.
    juce::String answerWith (const juce::String& entry, const juce::String& extraMembers = {})
    {
        return "{" + extraMembers + "\"brimvolter\":" + entry + "}";
    }

    const juce::String goodEntry ("{\"version\":\"1.2.0\",\"page\":\"https://example.com/notes\","
                                  "\"mac\":\"https://example.com/x.dmg\",\"windows\":\"https://example.com/x.exe\"}");
}

TEST (UpdateAnswer, ParseReleaseTable)
{
    // Mirrors goodEntry field by field; a change to one needs the same change in the other.
    const Release full { "1.2.0", "https://example.com/notes", "https://example.com/x.dmg", "https://example.com/x.exe" };

    // An empty Release stands for an answer with nothing usable in it. The page row shows that
    // parsing also cleans: the version is kept while the http address is dropped.
    struct Case { juce::String json; Release expected; };
    const Case cases[] = {
        { answerWith (goodEntry),                                         full },
        { answerWith (goodEntry, "\"other\":{\"version\":\"9.9\"},"),      full },    // other members ignored
        { answerWith ("{\"version\":\"1.3\"}"),                           { "1.3", "", "", "" } },
        { answerWith ("{\"version\":1.5}"),                               { "1.5", "", "", "" } },   // number as text
        { answerWith ("{\"version\":\"1.2.0\",\"page\":\"http://x/\"}"),  { "1.2.0", "", "", "" } },
        { answerWith ("\"1.2.0\""),                                       {} },      // not an object
        { answerWith ("[1,2]"),                                           {} },
        { "{\"other\":" + goodEntry + "}",                                {} },      // product missing
        { "[" + answerWith (goodEntry) + "]",                             {} },      // root not an object
        { "<html>Not found</html>",                                       {} },
        { "",                                                             {} },
        { answerWith (goodEntry).dropLastCharacters (3),                  {} },      // cut short
    };

    for (const auto& c : cases)
    {
        // The four fields are compared separately, so leftovers from a rejected answer would be
        // noticed in any of them.
        const auto r = kv::updates::parseRelease (c.json, "brimvolter");
        EXPECT_EQ (r.version, c.expected.version) << c.json;
        EXPECT_EQ (r.page, c.expected.page) << c.json;
        EXPECT_EQ (r.mac, c.expected.mac) << c.json;
        EXPECT_EQ (r.windows, c.expected.windows) << c.json;
    }
}

TEST (UpdateAnswer, NestingDeeperThan32IsRefusedBeforeParsing)
{
    // The root object is level 1; 31 nested arrays beside the entry reach level 32.
    const auto nested = [] (int levels) { return "\"x\":" + repeated ("[", levels) + repeated ("]", levels) + ","; };

    EXPECT_EQ (kv::updates::parseRelease (answerWith (goodEntry, nested (31)), "brimvolter").version, "1.2.0");
    // One array more makes 33 levels, and the whole answer is refused although the product entry
    // after it is sound.
    EXPECT_EQ (kv::updates::parseRelease (answerWith (goodEntry, nested (32)), "brimvolter").version, "");

    // Brackets inside strings are text, not nesting.
    const auto bracketsInText = "\"note\":\"" + repeated ("[{", 100) + "\\\"" + "\",";
    // The note holds 200 opening brackets and ends in an escaped quote. A level count that took
    // that quote for the closing one would treat strings as structure from there on.
    EXPECT_EQ (kv::updates::parseRelease (answerWith (goodEntry, bracketsInText), "brimvolter").version, "1.2.0");

    // A body of nothing but brackets must not run the parser into the ground.
    EXPECT_EQ (kv::updates::parseRelease (repeated ("[", 65536), "brimvolter").version, "");
    // Here the nesting consists of objects and sits under the product's own key, not beside it.
    EXPECT_EQ (kv::updates::parseRelease ("{\"brimvolter\":" + repeated ("{\"a\":", 60000), "brimvolter").version, "");
}

// The return value is the evidence here: false means the address was turned down. The list covers
// an empty address, other schemes, shell substitution, a space and a quote.
TEST (UpdateBrowser, RefusesAddressesThatAreNotSafe)
{
    // None of these may reach a launcher; none of them starts a process.
    for (const auto* address : { "", "http://example.com/", "https://example.com/$(touch /tmp/x)",
                                 "https://example.com/`id`", "https://example.com/a b", "file:///etc/passwd",
                                 "https://example.com/\"; rm -rf ~" })
        EXPECT_FALSE (kv::updates::openInBrowser (address)) << address;
}

TEST (UpdateBrowser, PassesTheAddressToXdgOpenAsOneArgument)
{
   #if JUCE_LINUX
    // A stand-in xdg-open on PATH records its arguments, one per line.
    const auto folder = juce::File::createTempFile ("launcher");
    // createTempFile picks an unused name without creating anything, so the folder has to be made
    // here.
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("arguments.txt");
    const auto script = folder.getChildFile ("xdg-open");
    // The arguments are written to a .part file that is then renamed, so the record appears under
    // its final name only when complete and the polling below cannot read half of it. The line
    // ending is given explicitly because replaceWithText defaults to CR LF, which would spoil the
    // interpreter line.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                         + record.getFullPathName() + ".part\"\nmv \"" + record.getFullPathName()
                                         + ".part\" \"" + record.getFullPathName() + "\"\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // Characters a shell would act on but an argument vector passes through untouched.
    const juce::String address ("https://example.com/a;touch%20x&b=1|c(d)*e~f#g");
    const bool started = kv::updates::openInBrowser (address);
    // Restored before the assertion, which leaves the test on failure and would otherwise pass the
    // altered PATH on to later tests.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE (started);

    // The script may still be running when openInBrowser returns. This waits up to 500 times 10
    // ms, or 5 seconds, and stops as soon as the record exists.
    for (int i = 0; i < 500 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    juce::StringArray arguments;
    arguments.addLines (record.loadFileAsString());
    arguments.removeEmptyStrings();
    // A single matching entry shows that the address was neither split nor altered on its way to
    // the launcher.
    EXPECT_EQ (arguments, juce::StringArray (address));
    EXPECT_FALSE (folder.getChildFile ("x").exists());

    folder.deleteRecursively();
   #endif
}

TEST (UpdateShared, OneCheckerPerProcessEndsWithItsLastUser)
{
    // A weak pointer can tell whether the checker still exists without keeping it alive.
    std::weak_ptr<kv::updates::Checker> observer;

    {
        auto first = kv::updates::getSharedChecker();
        auto second = kv::updates::getSharedChecker();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first, second);
        EXPECT_FALSE (first->isThreadRunning());   // getting it does not start a check
        observer = first;
    }

    // Both users are gone at this point. Expiry shows that getSharedChecker holds no owning
    // reference of its own, and the call after it must still hand out a usable checker.
    EXPECT_TRUE (observer.expired());
    auto fresh = kv::updates::getSharedChecker();
    EXPECT_NE (fresh, nullptr);
}

TEST (UpdateShared, ProcessorsHoldTheSharedCheckerWithoutStartingACheck)
{
    std::weak_ptr<kv::updates::Checker> observer;

    {
        auto first = std::make_unique<BrimvolterAudioProcessor>();
        auto second = std::make_unique<BrimvolterAudioProcessor>();

        ASSERT_NE (first->updateChecker, nullptr);
        EXPECT_EQ (first->updateChecker, second->updateChecker);
        // The pointer returned here is a temporary that is released at the end of the statement,
        // so it does not affect the expiry checks below.
        EXPECT_EQ (first->updateChecker, kv::updates::getSharedChecker());
        EXPECT_FALSE (first->updateChecker->isThreadRunning());
        observer = first->updateChecker;

        // Destroying one processor must not end the checker under the other.
        first.reset();
        EXPECT_FALSE (observer.expired());   // still held by the second instance
    }

    // The second processor went with the scope and was the last owner. This holds only while
    // nothing else in the process keeps the shared checker, so a test that stored it globally
    // would break this one.
    EXPECT_TRUE (observer.expired());
}
