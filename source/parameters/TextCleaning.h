#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
// Cleans a short user-visible text (macro names, preset names and categories) that may come from a
// file or a host: control characters and DEL are dropped, the ends are trimmed and the text is cut
// to at most maxLength characters. Only the first 4 x maxLength characters are looked at, so a huge
// input costs little.
juce::String sanitiseText (const juce::String& text, int maxLength);
} // namespace kv
