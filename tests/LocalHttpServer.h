/*
 * The constructor has the socket listening before it starts the worker thread, so a test can use
 * getUrl() at once. The worker stores the request head, counts the request, runs the handler and
 * then closes the connection itself, so a handler must return without closing the socket. Handlers
 * build their answers from respond() or sendAll(), and can delay them with pause() or hold them
 * with waitForRelease() until the test thread calls releaseAnswer(). Destruction joins the worker,
 * so a handler with a loop of its own has to watch shouldStop().
 */
#pragma once

// A small HTTP server on a free port of 127.0.0.1 for the tests of the update check: each accepted
// connection reads the request head and hands the socket to the test's handler, one connection at
// a time, on a thread of its own.

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace test
{
//==============================================================================
/** A one-connection-at-a-time HTTP server on a free port of 127.0.0.1. Each accepted
    connection reads the request head and hands the socket to the handler. */
class LocalHttpServer
{
public:
    using Handler = std::function<void (LocalHttpServer&, int socket)>;

    explicit LocalHttpServer (Handler h) : handler (std::move (h))
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname() below reads back which one it
        // was.
        address.sin_port = 0;
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 8);

        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);

        // Started last, when every member is initialised and the socket is listening, because
        // serve() uses them immediately.
        thread = std::thread ([this] { serve(); });
    }

    ~LocalHttpServer()
    {
        // Set before releaseAnswer(), whose lock and notify then wake a handler blocked in
        // waitForRelease(); otherwise join() could wait forever. The listener is closed only after
        // the worker has stopped polling it.
        stopping = true;
        releaseAnswer();
        thread.join();
        ::close (listener);
    }

    juce::String getUrl (const juce::String& path = "/wp-json/qvt/v1/latest") const
    {
        return "http://127.0.0.1:" + juce::String (port) + path;
    }

    bool shouldStop() const { return stopping.load(); }

    /** Sleeps in small steps; false when the server is stopping. */
    bool pause (int ms) const
    {
        // The wait is rounded up to whole 5 ms steps: 12 ms sleeps three times, at least 15 ms.
        for (int waited = 0; waited < ms; waited += 5)
        {
            if (stopping)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return ! stopping;
    }

    static bool sendAll (int socket, const std::string& data)
    {
        size_t sent = 0;

        while (sent < data.size())
        {
            // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a SIGPIPE that would end the test
            // program.
            const auto n = ::send (socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

            if (n <= 0)
                return false;

            sent += (size_t) n;
        }

        return true;
    }

    static void respond (int socket, int status, const std::string& body)
    {
        const std::string reason = status == 200 ? "OK" : (status == 404 ? "Not Found" : "Error");
        sendAll (socket, "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\n"
                         "Content-Type: application/json\r\n"
                         "Content-Length: " + std::to_string (body.size()) + "\r\n"
                         "Connection: close\r\n\r\n" + body);
    }

    /** Blocks the handler until releaseAnswer() or the server stops. */
    void waitForRelease()
    {
        std::unique_lock<std::mutex> l (mutex);
        gate.wait (l, [this] { return answerReleased || stopping; });
    }

    void releaseAnswer()
    {
        {
            std::lock_guard<std::mutex> l (mutex);
            // Stays true once set, so later waitForRelease() calls return at once.
            answerReleased = true;
        }
        gate.notify_all();
    }

    int getRequestCount() const { return requestCount.load(); }

    std::string getLastRequest() const
    {
        std::lock_guard<std::mutex> l (mutex);
        return lastRequest;
    }

private:
    void serve()
    {
        while (! stopping)
        {
            pollfd p { listener, POLLIN, 0 };

            // The 20 ms timeout lets the loop notice `stopping`; a bare accept() would block until
            // a client came.
            if (::poll (&p, 1, 20) <= 0)
                continue;

            const int connection = ::accept (listener, nullptr, nullptr);

            if (connection < 0)
                continue;

            const auto head = readHead (connection);

            {
                std::lock_guard<std::mutex> l (mutex);
                lastRequest = head;
            }

            // Counted after the head is stored, so a test that sees the new count can already read
            // that request.
            ++requestCount;
            handler (*this, connection);
            ::shutdown (connection, SHUT_RDWR);
            ::close (connection);
        }
    }

    std::string readHead (int connection) const
    {
        std::string head;
        char buffer[1024];

        // Searches all the text so far, since the blank line may be split between two reads. The
        // result can include the start of a body, or be incomplete if the client closes early or
        // the server stops.
        while (head.find ("\r\n\r\n") == std::string::npos && ! stopping)
        {
            pollfd p { connection, POLLIN, 0 };

            if (::poll (&p, 1, 20) <= 0)
                continue;

            const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

            if (n <= 0)
                break;

            head.append (buffer, (size_t) n);
        }

        return head;
    }

    Handler handler;
    int listener = -1;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stopping { false };
    std::atomic<int> requestCount { 0 };
    // Guards `answerReleased` and `lastRequest`; mutable so that the const getLastRequest() can
    // lock it.
    mutable std::mutex mutex;
    std::condition_variable gate;
    bool answerReleased = false;
    std::string lastRequest;
};
} // namespace test
