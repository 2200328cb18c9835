#pragma once

namespace test
{
// Checks that the editor's process-wide caches go with JUCE's shutdown; returns the exit code.
int runLifecycleCheck();
} // namespace test
