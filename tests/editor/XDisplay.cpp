#include "XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace test::xdisplay
{
namespace
{
int logError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error ignored: %s (request %d)\n", text, (int) event->request_code);
    return 0;
}

bool windowManagerRuns (Display* display)
{
    const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &remaining, &data)
                           == Success
                       && type == XA_WINDOW && count == 1;
    if (data != nullptr)
        XFree (data);
    return found;
}
} // namespace

void installErrorHandler() { XSetErrorHandler (logError); }

bool ensureWindowManager()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    bool running = windowManagerRuns (display);
    if (! running)
    {
        if (fork() == 0)
        {
            setsid();
            const int null = open ("/dev/null", O_RDWR);
            dup2 (null, 0);
            dup2 (null, 1);
            dup2 (null, 2);
            execlp ("openbox", "openbox", (char*) nullptr);
            _exit (127);
        }
        for (int i = 0; i < 100 && ! running; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            running = windowManagerRuns (display);
        }
    }
    XCloseDisplay (display);
    return running;
}
} // namespace test::xdisplay
