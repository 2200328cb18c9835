#pragma once

#include <juce_core/juce_core.h>

namespace kv::updates
{
    /** Opens a web address in the user's browser. Only addresses that pass isSafeWebAddress are
        opened; returns false for any other text or when no browser could be started. On Linux the
        address goes to xdg-open as a single argument, never through a shell. */
    bool openInBrowser (const juce::String& address);
}
