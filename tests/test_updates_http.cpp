// The update checker against a real HTTP server on 127.0.0.1, started by the test.
#include <gtest/gtest.h>

#include "updates/UpdateChecker.h"

#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The shared code library is built without modal loops, so MessageManager::runDispatchLoopUntil
// is not in it. This is the single-step dispatcher that loop is made of (JUCE's Linux message
// queue); the tests pump the message thread with it.
namespace juce
{
    // Passing true makes it return false at once when the queue is empty, which pumpUntil needs to
    // keep an eye on its time limit.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using kv::updates::Checker;
using kv::updates::Release;
using test::LocalHttpServer;

namespace
{
    /** Points the checker at another endpoint for the lifetime of the object. */
    struct ScopedUpdateUrl
    {
        explicit ScopedUpdateUrl (const juce::String& url)
        {
            setenv (kv::updates::updateUrlEnvironmentVariable, url.toRawUTF8(), 1);
        }

        ~ScopedUpdateUrl()
        {
            // Removes the variable and does not bring back a value it had before, so two of these
            // objects must not be nested.
            unsetenv (kv::updates::updateUrlEnvironmentVariable);
        }
    };

    struct Result
    {
        bool ok = false;
        Release latest;
    };

    /** Runs the message loop until the condition holds or the time is up. */
    bool pumpUntil (std::function<bool()> condition, int timeoutMs = 10000)
    {
        // The checker's results arrive through the message loop, so a test that only slept would
        // not see them. The condition is tested before the time, and messages are handled one by
        // one so that it is tested again after each.
        JUCE_ASSERT_MESSAGE_THREAD
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    void pumpFor (int ms)
    {
        // Here the passing of time is the condition itself. The limit given to pumpUntil is a
        // second longer, so the wait ends through the condition and not as a time-out. It is used
        // to give an unwanted extra callback the chance to show up.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        pumpUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, ms + 1000);
    }

    const std::string goodAnswer =
        "{\"brimvolter\":{\"version\":\"1.2.0\",\"page\":\"https://example.com/notes\","
        "\"mac\":\"https://example.com/x.dmg\",\"windows\":\"https://example.com/x.exe\"}}";

    /** One check against a server answering through the handler; the checker's limits can be
        shortened for the slow cases. */
    Result checkOnce (LocalHttpServer::Handler handler, int connectionTimeoutMs = Checker::defaultConnectionTimeoutMs,
                      int deadlineMs = Checker::defaultRequestDeadlineMs)
    {
        // The order of these objects matters, as they are destroyed in reverse. The checker goes
        // first, while the results its callback writes to, the address and the server still exist.
        // The server goes last and cuts short a handler that is still pausing.
        LocalHttpServer server (std::move (handler));
        ScopedUpdateUrl url (server.getUrl());

        std::vector<Result> results;
        Checker checker;
        checker.setRequestLimits (connectionTimeoutMs, deadlineMs);
        checker.check ([&] (bool ok, const Release& latest) { results.push_back ({ ok, latest }); });

        EXPECT_TRUE (pumpUntil ([&] { return ! results.empty(); }));
        // Keeps pumping after the first result, so that a callback delivered twice is caught by
        // the size check.
        pumpFor (50);
        EXPECT_EQ (results.size(), 1u);
        return results.empty() ? Result() : results.front();
    }
}

//==============================================================================
TEST (UpdateChecker, SendsAGetOfTheConfiguredPathAskingForJson)
{
    LocalHttpServer server ([] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 200, goodAnswer); });
    ScopedUpdateUrl url (server.getUrl());

    std::vector<Result> results;
    Checker checker;
    checker.check ([&] (bool ok, const Release& latest) { results.push_back ({ ok, latest }); });
    ASSERT_TRUE (pumpUntil ([&] { return ! results.empty(); }));

    const juce::String request (server.getLastRequest());
    EXPECT_TRUE (request.startsWith ("GET /wp-json/qvt/v1/latest HTTP/1.")) << request;

    juce::StringArray lines;
    lines.addLines (request);
    bool acceptsJson = false;

    // Header names are case-insensitive in HTTP, so the name is compared that way, but the value
    // has to match exactly.
    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Accept"))
            acceptsJson = line.fromFirstOccurrenceOf (":", false, false).trim() == "application/json";

    EXPECT_TRUE (acceptsJson) << request;

    ASSERT_EQ (results.size(), 1u);
    EXPECT_TRUE (results[0].ok);
    EXPECT_EQ (results[0].latest.version, "1.2.0");
    EXPECT_EQ (results[0].latest.page, "https://example.com/notes");
    EXPECT_EQ (results[0].latest.mac, "https://example.com/x.dmg");
    EXPECT_EQ (results[0].latest.windows, "https://example.com/x.exe");
}

TEST (UpdateChecker, ChecksQueuedDuringARequestShareItInOrder)
{
    LocalHttpServer server ([] (LocalHttpServer& self, int s)
    {
        self.waitForRelease();
        LocalHttpServer::respond (s, 200, goodAnswer);
    });
    ScopedUpdateUrl url (server.getUrl());

    std::vector<std::pair<int, Result>> results;
    Checker checker;

    checker.check ([&] (bool ok, const Release& latest) { results.push_back ({ 1, { ok, latest } }); });
    // The second check must be made while the first request is in flight. Waiting for the server
    // to count it, with the answer held back, guarantees that without relying on timing.
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    checker.check ([&] (bool ok, const Release& latest) { results.push_back ({ 2, { ok, latest } }); });

    pumpFor (50);
    EXPECT_TRUE (results.empty());
    server.releaseAnswer();

    ASSERT_TRUE (pumpUntil ([&] { return results.size() == 2; }));
    // The extra time would let a second request reach the server, which the count below would
    // show.
    pumpFor (100);

    EXPECT_EQ (server.getRequestCount(), 1);
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[0].first, 1);
    EXPECT_EQ (results[1].first, 2);

    for (const auto& r : results)
    {
        EXPECT_TRUE (r.second.ok);
        EXPECT_EQ (r.second.latest.version, "1.2.0");
        EXPECT_EQ (r.second.latest.windows, "https://example.com/x.exe");
    }
}

TEST (UpdateChecker, ACheckAfterTheResultStartsANewRequest)
{
    LocalHttpServer server ([] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 200, goodAnswer); });
    ScopedUpdateUrl url (server.getUrl());

    int completed = 0;
    Checker checker;

    // The second check is queued from inside the first completion, while the first run may still
    // be winding down: it must get a request of its own rather than wait for nothing.
    checker.check ([&] (bool, const Release&)
    {
        ++completed;
        checker.check ([&] (bool ok, const Release&) { completed += ok ? 10 : 100; });
    });

    // The first callback adds 1, and the nested one 10 on success or 100 on failure. Only both
    // succeeding gives 11; a failed second check gives 101 and runs into the time-out.
    ASSERT_TRUE (pumpUntil ([&] { return completed == 11; }));
    EXPECT_EQ (server.getRequestCount(), 2);
}

TEST (UpdateChecker, FailedRequestsGiveNoRelease)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Handler handler;
        // Whether the request itself succeeded, not whether it brought a release. A complete 200
        // answer with unusable content is ok with an empty release, so a caller has to look at the
        // version too. A bad status, an empty, cut-off or oversized body is not ok.
        bool ok;
    };

    const Case cases[] = {
        { "not found",   [] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 404, goodAnswer); }, false },
        { "server error",[] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 500, goodAnswer); }, false },
        { "empty body",  [] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 200, ""); },         false },
        { "closed early",[] (LocalHttpServer&, int s)
          {
              // Promises more than it sends: a truncated answer is a failure, not a release.
              LocalHttpServer::sendAll (s, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + goodAnswer);
          }, false },
        { "not json",    [] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 200, "<html>hello</html>"); }, true },
        { "no product",  [] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 200, "{\"other\":{\"version\":\"9.0\"}}"); }, true },
        { "too deep",    [] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 200, std::string (40000, '[')); }, true },
        { "too large",   [] (LocalHttpServer&, int s)
          {
              // Pads a good answer with spaces to 65537 bytes, one over the limit. Trailing spaces
              // are valid JSON, so the size alone is the reason for failure.
              LocalHttpServer::respond (s, 200, goodAnswer + std::string (64 * 1024 + 1 - goodAnswer.size(), ' '));
          }, false },
    };

    for (const auto& c : cases)
    {
        const auto result = checkOnce (c.handler);
        EXPECT_EQ (result.ok, c.ok) << c.name;
        EXPECT_TRUE (result.latest.version.isEmpty()) << c.name;
        EXPECT_TRUE (result.latest.page.isEmpty()) << c.name;
        EXPECT_TRUE (result.latest.windows.isEmpty()) << c.name;
    }
}

// The counterpart of the too large row: 65536 bytes in all still pass, so the limit is inclusive.
TEST (UpdateChecker, AnAnswerOfExactlyTheLimitIsAccepted)
{
    const auto result = checkOnce ([] (LocalHttpServer&, int s)
    {
        LocalHttpServer::respond (s, 200, goodAnswer + std::string (64 * 1024 - goodAnswer.size(), ' '));
    });

    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.latest.version, "1.2.0");
}

TEST (UpdateChecker, ARefusedConnectionFails)
{
    // A socket bound to a port but not listening: connections are refused, and no other program
    // can take the port while the test runs.
    const int bound = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (bound, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    socklen_t length = sizeof (address);
    ::getsockname (bound, reinterpret_cast<sockaddr*> (&address), &length);

    ScopedUpdateUrl url ("http://127.0.0.1:" + juce::String (ntohs (address.sin_port)) + "/wp-json/qvt/v1/latest");

    std::vector<Result> results;
    Checker checker;
    checker.check ([&] (bool ok, const Release& latest) { results.push_back ({ ok, latest }); });
    // The outcome is kept in a variable so that the socket is closed before the ASSERT can leave
    // the test.
    const bool answered = pumpUntil ([&] { return ! results.empty(); });
    ::close (bound);
    ASSERT_TRUE (answered);

    EXPECT_FALSE (results[0].ok);
    EXPECT_TRUE (results[0].latest.version.isEmpty());
}

// The stall limit is cut to 1000 ms and the deadline left at its default. The handler would pause
// for 60 s, but destroying the server ends it early.
TEST (UpdateChecker, AServerThatNeverAnswersTimesOut)
{
    // Accepts the request, then sends nothing: the stall limit (the connection time-out) ends it.
    const auto result = checkOnce ([] (LocalHttpServer& self, int) { self.pause (60000); }, 1000);

    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.latest.version.isEmpty());
}

TEST (UpdateChecker, AServerThatTricklesForeverHitsTheDeadline)
{
    // Fast enough never to count as stalled, but the body never ends: the overall deadline ends
    // the request, well before the 64 KiB limit would.
    const auto result = checkOnce ([] (LocalHttpServer& self, int s)
    {
        if (! LocalHttpServer::sendAll (s, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"brimvolter\":{\"version\":\"1.2.0\"},\"x\":\""))
            return;

        // Sends 16 bytes every 20 ms, about 400 bytes by the 500 ms deadline; 64 KiB would take
        // over 80 s. The head carries no Content-Length, so the body has no announced end. The
        // loop stops when sending fails or the server stops.
        while (self.pause (20) && LocalHttpServer::sendAll (s, std::string (16, 'a')))
        {}
    }, Checker::defaultConnectionTimeoutMs, 500);

    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.latest.version.isEmpty());
}

TEST (UpdateChecker, DestroyingTheCheckerDuringAStallIsPromptAndSilent)
{
    LocalHttpServer server ([] (LocalHttpServer& self, int) { self.pause (60000); });
    ScopedUpdateUrl url (server.getUrl());

    bool called = false;
    auto checker = std::make_unique<Checker>();
    checker->check ([&] (bool, const Release&) { called = true; });
    // Makes sure the request has reached the server, so the destructor has to break off a running
    // transfer and not one that has yet to begin.
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    pumpFor (100);

    // With the product limits the transfer would only give up after the stall limit of 5 s.
    const auto started = juce::Time::getMillisecondCounter();
    checker.reset();
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    // The bound is half the 5 s stall limit, so it holds only if destruction interrupts the
    // transfer and does not wait for it to give up.
    EXPECT_LT (elapsed, 2500u);
    pumpFor (200);
    EXPECT_FALSE (called);
}

// Covers the gap between the end of the worker thread and the delivery of its result. The thread
// has finished but the message loop has not run, so the result is still queued when the checker is
// destroyed. Pumping afterwards gives it the chance to arrive, and the callback must stay silent.
TEST (UpdateChecker, DestroyingTheCheckerBeforeItsResultIsDeliveredDropsTheCallback)
{
    LocalHttpServer server ([] (LocalHttpServer&, int s) { LocalHttpServer::respond (s, 200, goodAnswer); });
    ScopedUpdateUrl url (server.getUrl());

    bool called = false;
    auto checker = std::make_unique<Checker>();
    checker->check ([&] (bool, const Release&) { called = true; });

    // Let the request finish without running the message loop, so its result is still pending.
    ASSERT_TRUE (checker->waitForThreadToExit (10000));
    checker.reset();

    pumpFor (200);
    EXPECT_FALSE (called);
}
