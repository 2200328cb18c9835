/*
 * Turns the update server's JSON answer into a checked Release and decides whether it is worth
 * offering. parseRelease measures the nesting, parses, picks out one product's object and passes
 * its texts through sanitiseRelease, which blanks any field that breaks the rules. Later steps
 * therefore treat an empty string as unknown. Version comparison and the daily schedule work on
 * plain text and numbers and keep no state.
 */
#include "Release.h"

#include <limits>

namespace kv::updates
{
    namespace
    {
        // The value of a version token: its leading digits, like String::getIntValue, but
        // saturating instead of wrapping so an absurdly long number can never compare as small.
        int versionTokenValue (const juce::String& token)
        {
            auto p = token.getCharPointer().findEndOfWhitespace();
            const bool negative = *p == '-';

            if (negative)
                ++p;

            juce::int64 value = 0;

            for (;;)
            {
                // The terminating null is not a digit, so it ends the loop as well and p is not
                // read past it.
                const auto c = p.getAndAdvance();

                if (c < '0' || c > '9')
                    break;

                // Clamping at each digit keeps value at 2147483647 or less, so the next
                // multiplication by 10 fits easily in 64 bits.
                value = juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value * 10 + (c - '0'));
            }

            return (int) (negative ? -value : value);
        }

        bool isAllowedAddressCharacter (juce::juce_wchar c)
        {
            if (c <= 0x20 || c >= 0x7f)   // control characters, space, DEL and anything non-ASCII
                return false;

            // These are printable characters that carry meaning in shells, quoted text or markup.
            switch (c)
            {
                case '"': case '\'': case '<': case '>': case '\\': case '`': case '$':
                    return false;
                default:
                    return true;
            }
        }
    }

    //==============================================================================
    juce::String getLatestReleaseUrl()
    {
        const auto overrideUrl = juce::SystemStats::getEnvironmentVariable (updateUrlEnvironmentVariable, {}).trim();
        return overrideUrl.isNotEmpty() ? overrideUrl : juce::String (latestReleaseUrl);
    }

    bool isSafeWebAddress (const juce::String& address)
    {
        if (address.length() > maxAddressLength || ! address.startsWithIgnoreCase ("https://"))
            return false;

        for (auto p = address.getCharPointer(); ! p.isEmpty();)
            if (! isAllowedAddressCharacter (p.getAndAdvance()))
                return false;

        return true;
    }

    Release sanitiseRelease (Release release)
    {
        release.version = release.version.trim();
        release.page    = release.page.trim();
        release.mac     = release.mac.trim();
        release.windows = release.windows.trim();

        // "12" has no dot and is emptied, as is "1.2b"; "1.2" is kept.
        if (release.version.length() > maxVersionLength
            || ! release.version.containsOnly ("0123456789.")
            || ! release.version.containsChar ('.'))
            release.version = {};

        // The list holds pointers, so emptying an address changes release itself. One bad address
        // does not affect the others.
        for (auto* address : { &release.page, &release.mac, &release.windows })
            if (! isSafeWebAddress (*address))
                *address = {};

        return release;
    }

    bool exceedsJsonNesting (const juce::String& json, int maxDepth)
    {
        int depth = 0;
        bool inString = false, escaped = false;

        for (auto p = json.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (inString)
            {
                // A character after a backslash is skipped, so an escaped quote does not end the
                // string and braces after it stay uncounted.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
            {
                inString = true;
            }
            else if (c == '{' || c == '[')
            {
                // With maxDepth 2, the third bracket of "[[[" returns true without reading the
                // rest.
                if (++depth > maxDepth)
                    return true;
            }
            else if (c == '}' || c == ']')
            {
                // Stopping at 0 keeps stray closing brackets from offsetting later openings:
                // "]][[[" still reaches depth 3.
                depth = juce::jmax (0, depth - 1);
            }
        }

        return false;
    }

    Release parseRelease (const juce::String& json, const juce::String& key)
    {
        if (exceedsJsonNesting (json, maxAnswerNesting))
            return {};

        const auto root = juce::JSON::parse (json);
        // Failed parsing or a root that is not an object leads to an empty entry. entry also holds
        // a reference that keeps the object alive while the raw pointer below is used.
        const auto entry = root.getDynamicObject() != nullptr ? root.getDynamicObject()->getProperty (key)
                                                               : juce::var();

        auto* object = entry.getDynamicObject();

        if (object == nullptr)
            return {};

        Release release;
        // A missing member reads as empty text, which sanitiseRelease leaves empty.
        release.version = object->getProperty ("version").toString();
        release.page    = object->getProperty ("page").toString();
        release.mac     = object->getProperty ("mac").toString();
        release.windows = object->getProperty ("windows").toString();
        return sanitiseRelease (release);
    }

    int compareVersions (const juce::String& a, const juce::String& b)
    {
        juce::StringArray tokensA, tokensB;
        tokensA.addTokens (a.trim(), ".", "");
        tokensB.addTokens (b.trim(), ".", "");

        const auto count = juce::jmax (tokensA.size(), tokensB.size());

        for (int i = 0; i < count; ++i)
        {
            // Indexing past the end of a StringArray gives an empty string, which counts as 0, so
            // "1.2" equals "1.2.0". Tokens compare as numbers, so "1.10" is above "1.9".
            const auto x = versionTokenValue (tokensA[i]);
            const auto y = versionTokenValue (tokensB[i]);

            if (x != y)
                return x < y ? -1 : 1;
        }

        return 0;
    }

    bool isCheckDue (const juce::String& lastCheckMs, juce::int64 nowMs)
    {
        const auto t = lastCheckMs.trim();

        // Fifteen digits always fit in 64 bits, so the conversion below cannot overflow.
        if (t.isEmpty() || t.length() > 15 || ! t.containsOnly ("0123456789"))
            return true;

        const auto v = t.getLargeIntValue();
        // A stored time ahead of nowMs, as after the clock was set back, counts as due instead of
        // blocking checks until then. A gap of exactly 86400000 ms, 24 hours, is already due.
        return v <= 0 || nowMs < v || nowMs - v > 86399999;
    }

    //==============================================================================
    bool Release::isNewerThan (const juce::String& currentVersion, const juce::String& skippedVersion) const
    {
        return version.isNotEmpty()
            && compareVersions (version, currentVersion) > 0
            && version != skippedVersion;
    }

    juce::String Release::getDownloadUrl() const
    {
        if (windows.isNotEmpty())
            return windows;

        if (page.isNotEmpty())
            return page;

        return homePageUrl;
    }
}
