#pragma once

// The virtual display's side of the window tests, kept apart from JUCE (Xlib's names clash with
// JUCE's).
namespace test::xdisplay
{
// Installs an X error handler that logs and carries on: JUCE sets one only inside a JUCE
// application, and without one the first failed X request ends the test program.
void installErrorHandler();
// Starts a window manager (openbox) on the display unless one runs already, and waits for it.
// It is left running: it ends with the display.
bool ensureWindowManager();
} // namespace test::xdisplay
