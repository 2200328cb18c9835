#include "XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

extern char** environ;

namespace test::x11
{
namespace
{
int reportError (Display* display, XErrorEvent* event)
{
    // JUCE asks for atoms a window manager may not define (harmless, and frequent).
    if (event->error_code == BadAtom)
        return 0;
    char text[256] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text) - 1);
    std::fprintf (stderr, "X error ignored: %s (request %d.%d)\n", text, (int) event->request_code, (int) event->minor_code);
    return 0;
}

struct DisplayConnection
{
    DisplayConnection() : display (XOpenDisplay (nullptr)) {}
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Display* display;
};

bool readWindowProperty (Display* display, ::Window window, Atom property, ::Window& result)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto status = XGetWindowProperty (display, window, property, 0, 1, False, XA_WINDOW, &actualType,
                                            &actualFormat, &count, &remaining, &data);
    const bool found = status == Success && actualType == XA_WINDOW && actualFormat == 32 && count == 1 && data != nullptr;
    if (found)
        result = (::Window) *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return found;
}
} // namespace

void installErrorHandler() { XSetErrorHandler (reportError); }

bool hasDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;
    DisplayConnection connection;
    return connection.display != nullptr;
}

bool isWindowManagerRunning()
{
    DisplayConnection connection;
    auto* display = connection.display;
    if (display == nullptr)
        return false;

    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    ::Window child = 0;
    if (! readWindowProperty (display, DefaultRootWindow (display), check, child))
        return false;

    // A stale property left by a window manager that has gone names a window that no longer
    // carries the property itself.
    ::Window self = 0;
    return readWindowProperty (display, child, check, self) && self == child;
}

bool waitForDisplay (int milliseconds)
{
    for (int waited = 0;; waited += 50)
    {
        if (hasDisplay())
            return true;
        if (std::getenv ("DISPLAY") == nullptr || waited >= milliseconds)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

bool ensureWindowManager()
{
    if (! waitForDisplay (5000))
    {
        std::fprintf (stderr, "the display %s does not answer\n", std::getenv ("DISPLAY"));
        return false;
    }
    if (isWindowManagerRunning())
        return true;

    std::string display = std::getenv ("DISPLAY");
    for (auto& c : display)
        if (c == '/' || c == ':')
            c = '_';
    const auto lockPath = "/tmp/brimvolter-editor-tests-wm" + display + ".lock";
    const int lockFile = open (lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lockFile >= 0)
        flock (lockFile, LOCK_EX);

    bool running = isWindowManagerRunning();
    if (! running)
    {
        // A session of its own, so the window manager outlives this process and serves the
        // test processes after it; it ends with the display.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
        char program[] = "openbox";
        char option[] = "--sm-disable";
        char* arguments[] = { program, option, nullptr };
        // Its output goes nowhere: a child holding the test's output pipes open would keep
        // ctest waiting for the test long after it ended.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen (&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawnp (&pid, program, &files, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy (&files);
        posix_spawnattr_destroy (&attributes);

        if (spawned == 0)
        {
            // A loaded machine can take a while to start it.
            for (int i = 0; i < 400 && ! running; ++i)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                running = isWindowManagerRunning();
            }
            // It announces itself before it has settled: for a moment after, it still moves the
            // focus on its own (away from the first window a test shows).
            if (running)
                std::this_thread::sleep_for (std::chrono::milliseconds (2000));
        }
        else
        {
            std::fprintf (stderr, "could not start openbox: %s\n", std::strerror (spawned));
        }
    }

    if (lockFile >= 0)
    {
        flock (lockFile, LOCK_UN);
        close (lockFile);
    }
    return running;
}
} // namespace test::x11
