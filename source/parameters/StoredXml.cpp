#include "StoredXml.h"

#include <cstring>

namespace kv
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

int hexDigit (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Well-formed UTF-8 only (no overlong forms, no surrogates, nothing past U+10FFFF). The framework's
// parser steps over a multi-byte character by its first byte alone, so in text that is not
// well-formed it would read other characters than the ones a byte-wise reading sees.
bool isWellFormedUtf8 (const unsigned char* p) noexcept
{
    while (*p != 0)
    {
        const unsigned c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        unsigned low = 0x80, high = 0xbf; // the range allowed for the second byte
        if (c >= 0xc2 && c <= 0xdf)      extra = 1;
        else if (c == 0xe0)              { extra = 2; low = 0xa0; }
        else if (c == 0xed)              { extra = 2; high = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef) extra = 2;
        else if (c == 0xf0)              { extra = 3; low = 0x90; }
        else if (c == 0xf4)              { extra = 3; high = 0x8f; }
        else if (c >= 0xf1 && c <= 0xf3) extra = 3;
        else                             return false;

        for (int i = 1; i <= extra; ++i)
        {
            const unsigned next = p[i];
            if (i == 1 ? (next < low || next > high) : (next & 0xc0) != 0x80)
                return false;
        }
        p += 1 + extra;
    }
    return true;
}

// A cursor over the UTF-8 text. Every syntax character is ASCII, and the bytes of a multi-byte
// character are all 0x80 or above, so a byte-wise reading sees the characters the parser sees.
struct Cursor
{
    const char* p;

    bool startsWith (const char* s) const noexcept { return std::strncmp (p, s, std::strlen (s)) == 0; }

    // Moves past the next occurrence of s (searched from the cursor, as the parser does).
    bool skipPast (const char* s) noexcept
    {
        const char* found = std::strstr (p, s);
        if (found == nullptr)
            return false;
        p = found + std::strlen (s);
        return true;
    }

    void skipSpace() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    bool readName() noexcept
    {
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        return true;
    }

    // At '&': a predefined or other simple named reference ("&amp;", "&nbsp;"), or a numeric one
    // ("&#9;", "&#x2665;") of a character other than 0 and at most U+10FFFF. These are the forms
    // the parser reads up to and including their ';' and no further.
    bool readReference() noexcept
    {
        ++p;
        if (*p != '#')
        {
            if (! readName() || *p != ';')
                return false;
            ++p;
            return true;
        }

        ++p;
        long long code = 0;
        int digits = 0;
        if (*p == 'x' || *p == 'X')
        {
            ++p;
            for (; hexDigit (*p) >= 0; ++p)
                if (++digits <= 8)
                    code = code * 16 + hexDigit (*p);
            if (digits > 8)
                return false;
        }
        else
        {
            for (; *p >= '0' && *p <= '9'; ++p)
                if (++digits <= 12)
                    code = code * 10 + (*p - '0');
            if (digits > 12)
                return false;
        }

        if (digits == 0 || *p != ';' || code == 0 || code > 0x10ffff)
            return false;
        ++p;
        return true;
    }

    // At '<': a comment or processing instruction is skipped whole. False when the cursor is at
    // neither; sets failed when one is unterminated.
    bool skipCommentOrInstruction (bool& failed) noexcept
    {
        if (startsWith ("<!--"))
        {
            p += 4;
            failed = ! skipPast ("-->");
            return true;
        }
        if (startsWith ("<?"))
        {
            p += 2;
            failed = ! skipPast ("?>");
            return true;
        }
        return false;
    }
};
} // namespace

int measurePlainXmlDepth (const juce::String& text, int maxDepth)
{
    const char* start = text.toRawUTF8();
    if (! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (start)))
        return -1;

    Cursor in { start };
    bool failed = false;

    // Before the document element: white space, the declaration, comments, instructions. A
    // document type declaration is refused here with everything else.
    for (;;)
    {
        in.skipSpace();
        if (! in.skipCommentOrInstruction (failed))
            break;
        if (failed)
            return -1;
    }

    if (*in.p != '<')
        return -1;

    int depth = 0, deepest = 0;
    for (;;)
    {
        // A start tag: the name straight after '<', then attributes with quoted values.
        ++in.p;
        if (! in.readName() || depth + 1 > maxDepth)
            return -1;
        deepest = juce::jmax (deepest, depth + 1);

        bool empty = false;
        for (;;)
        {
            in.skipSpace();
            if (in.p[0] == '/' && in.p[1] == '>')
            {
                in.p += 2;
                empty = true;
                break;
            }
            if (*in.p == '>')
            {
                ++in.p;
                break;
            }

            if (! in.readName())
                return -1;
            in.skipSpace();
            if (*in.p != '=')
                return -1;
            ++in.p;
            in.skipSpace();

            const char quote = *in.p;
            if (quote != '"' && quote != '\'')
                return -1;
            ++in.p;
            while (*in.p != quote)
            {
                if (*in.p == 0)
                    return -1;
                if (*in.p == '&')
                {
                    if (! in.readReference())
                        return -1;
                }
                else
                {
                    ++in.p;
                }
            }
            ++in.p;
        }

        if (! empty)
            ++depth;
        if (depth == 0)
            return deepest; // the document element was an empty tag

        // Content, up to the next start tag; end tags close elements until the document
        // element itself is closed.
        for (;;)
        {
            const char c = *in.p;
            if (c == 0)
                return -1;
            if (c == '&')
            {
                if (! in.readReference())
                    return -1;
                continue;
            }
            if (c != '<')
            {
                ++in.p;
                continue;
            }

            // A processing instruction inside an element is refused: one followed by text sends
            // the framework's parser round in an endless loop.
            if (in.startsWith ("<?"))
                return -1;
            if (in.skipCommentOrInstruction (failed))
            {
                if (failed)
                    return -1;
                continue;
            }
            if (in.startsWith ("<![CDATA["))
            {
                in.p += 9;
                if (! in.skipPast ("]]>"))
                    return -1;
                continue;
            }
            if (in.p[1] == '/')
            {
                in.p += 2;
                if (! in.readName())
                    return -1;
                in.skipSpace();
                if (*in.p != '>')
                    return -1;
                ++in.p;
                if (--depth == 0)
                    return deepest;
                continue;
            }
            break; // a start tag (anything else after '<' fails there)
        }
    }
}

std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxStoredXmlBytes || measurePlainXmlDepth (text) < 0)
        return {};
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxStoredXmlBytes)
        return {};
    return parseStoredXml (file.loadFileAsString());
}

std::unique_ptr<juce::XmlElement> parseStoredXmlFromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return {};

    const int textBytes = juce::jmin (sizeInBytes - 8, stringLength);
    if (textBytes > maxStoredXmlBytes)
        return {};
    return parseStoredXml (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, textBytes));
}
} // namespace kv
