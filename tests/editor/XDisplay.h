#pragma once

// The few Xlib calls the editor tests need, kept out of every other file: Xlib's headers define
// names (Font, Window, Display...) that clash with JUCE's.

namespace test::x11
{
// Installs an X error handler that reports and ignores errors. Without one, Xlib's default handler
// ends the process on the first harmless error (for example a BadAtom while a window is set up).
void installErrorHandler();

// True when a display can be opened (DISPLAY is set and the server answers).
bool hasDisplay();

// Waits until the display answers. A display number that a server which is still shutting down
// held a moment ago (xvfb-run -a on a busy machine) can refuse connections for a short while.
bool waitForDisplay (int milliseconds);

// True when an EWMH window manager runs on the display.
bool isWindowManagerRunning();

// Starts openbox on the display when no window manager runs there, and waits until it is up.
// Several test processes may start at once: a lock file per display makes only one of them start
// it. Returns whether a window manager runs afterwards.
bool ensureWindowManager();
} // namespace test::x11
