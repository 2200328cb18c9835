#include "BrowserLauncher.h"

#include "Release.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kv::updates
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // juce::URL::launchInDefaultBrowser and juce::File::startAsProcess would hand the target to
        // /bin/sh. Start xdg-open with an argument vector instead, and keep each launcher until it
        // has exited so it is reaped rather than left as a zombie.
        bool startOpener (const juce::String& target)
        {
            static juce::CriticalSection launchersLock;
            static auto& launchers = [] () -> std::vector<std::unique_ptr<juce::ChildProcess>>&
            {
                // Creating one process object first sets up the framework's leak counter for the
                // class before this list exists, so at exit the list (and any launcher still in it)
                // is destroyed before that counter checks for leaks.
                const juce::ChildProcess setUpLeakCounter;
                static std::vector<std::unique_ptr<juce::ChildProcess>> list;
                return list;
            }();

            const juce::ScopedLock sl (launchersLock);

            launchers.erase (std::remove_if (launchers.begin(), launchers.end(),
                                             [] (const auto& p) { return ! p->isRunning(); }),
                             launchers.end());

            auto launcher = std::make_unique<juce::ChildProcess>();

            if (! launcher->start (juce::StringArray { "xdg-open", target }, 0))
                return false;

            launchers.push_back (std::move (launcher));
            return true;
        }
    }
   #endif

    bool openInBrowser (const juce::String& address)
    {
        if (! isSafeWebAddress (address))
            return false;

       #if JUCE_LINUX || JUCE_BSD
        return startOpener (address);
       #else
        return juce::URL (address).launchInDefaultBrowser();
       #endif
    }

    bool openFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();

        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! folder.isDirectory())
            return false;

       #if JUCE_LINUX || JUCE_BSD
        return startOpener (path);
       #else
        return folder.startAsProcess();
       #endif
    }
}
