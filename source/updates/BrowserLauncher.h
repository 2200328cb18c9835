#pragma once

#include <juce_core/juce_core.h>

namespace kv::updates
{
    /** Opens a web address in the user's browser. Only addresses that pass isSafeWebAddress are
        opened; returns false for any other text or when no browser could be started. On Linux the
        address goes to xdg-open as a single argument, never through a shell. */
    bool openInBrowser (const juce::String& address);

    /** Opens a folder in the system's file browser. Only an existing folder given by an absolute
        path is opened; returns false otherwise or when no file browser could be started. On Linux
        the path goes to xdg-open as a single argument, never through a shell, so nothing in it
        (quotes, dollar signs, a leading dash) can change what is run. */
    bool openFolder (const juce::File& folder);
}
