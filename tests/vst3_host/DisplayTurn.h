#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Takes turns on the display with the editor tests, which show windows, move the real pointer and
// take screenshots: the same lock file per display as their harness, held while this lives. A host
// test that shows a window should hold one, or its window can cover theirs.
struct DisplayTurn
{
    DisplayTurn()
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", "none").replaceCharacters (":/", "__");
        fd = open (("/tmp/brimvolter-editor-tests-display" + display + ".lock").toRawUTF8(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0)
            flock (fd, LOCK_EX);
    }

    ~DisplayTurn()
    {
        if (fd >= 0)
        {
            flock (fd, LOCK_UN);
            close (fd);
        }
    }

    DisplayTurn (const DisplayTurn&) = delete;
    DisplayTurn& operator= (const DisplayTurn&) = delete;

private:
    int fd = -1;
};
