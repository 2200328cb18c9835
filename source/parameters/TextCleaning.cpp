/*
 * Filters short texts character by character after limiting how much input is read.
 */
#include "TextCleaning.h"

namespace kv
{
juce::String sanitiseText (const juce::String& text, int maxLength)
{
    if (maxLength <= 0)
        return {};

    const auto head = text.substring (0, 4 * maxLength);

    juce::String kept;
    kept.preallocateBytes (head.getNumBytesAsUTF8());
    for (auto p = head.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 32 && c != 127)
            kept += c;
    }

    // Cutting can leave a space at the end: "ab cd" cut to 3 is "ab ".
    return kept.trim().substring (0, maxLength).trim();
}
} // namespace kv
