#pragma once

#include <juce_core/juce_core.h>

// The maker's web site, supplied by the build (CMake cache variable BRIMVOLTER_WEB_HOST, scheme
// included). The fallback keeps a stand-alone compile of these files working.
#ifndef BRIMVOLTER_WEB_HOST
 #define BRIMVOLTER_WEB_HOST "https://www.ostravel.com"
#endif

namespace kv::updates
{
    /** Where the newest release is published, and the home page used when a release names no
        download. Both come from the configured web host. */
    inline constexpr const char* latestReleaseUrl = BRIMVOLTER_WEB_HOST "/wp-json/qvt/v1/latest";
    inline constexpr const char* homePageUrl      = BRIMVOLTER_WEB_HOST "/";

    /** Environment variable that, when set to a non-empty value, replaces the whole endpoint
        address (used to point the checker at a local server). */
    inline constexpr const char* updateUrlEnvironmentVariable = "BRIMVOLTER_UPDATE_URL";

    /** The member of the answer's root object that describes this product. */
    inline constexpr const char* productKey = "brimvolter";

    /** The deepest nesting of objects and arrays an answer may have; deeper answers are refused
        before they reach the (recursive) JSON parser. */
    inline constexpr int maxAnswerNesting = 32;

    /** The longest web address kept from an answer or from the settings file. */
    inline constexpr int maxAddressLength = 500;

    /** The longest version text kept. */
    inline constexpr int maxVersionLength = 20;

    //==============================================================================
    /** The newest published release. Empty strings mean "unknown". */
    struct Release
    {
        juce::String version;   // dotted number such as 1.2.0
        juce::String page;      // release-notes page
        juce::String mac;       // macOS download
        juce::String windows;   // Windows download

        /** True when this release has a version, it is above currentVersion, and it is not the
            version the user chose to skip (compared exactly). */
        bool isNewerThan (const juce::String& currentVersion, const juce::String& skippedVersion) const;

        /** The Windows download, else the release page, else the home page. */
        juce::String getDownloadUrl() const;
    };

    /** The endpoint actually asked: the environment override when set, else latestReleaseUrl. */
    juce::String getLatestReleaseUrl();

    /** True for an https address made only of printable ASCII, free of white space, quotes, angle
        brackets, backslashes, backticks and dollar signs, and at most maxAddressLength long. Such a
        text can be handed to a browser launcher or stored without further escaping. */
    bool isSafeWebAddress (const juce::String& address);

    /** Trims every field and empties those that break the rules: the version must be digits and
        dots with at least one dot, the addresses must pass isSafeWebAddress. */
    Release sanitiseRelease (Release release);

    /** True when the text nests objects or arrays deeper than maxDepth (strings are skipped). */
    bool exceedsJsonNesting (const juce::String& json, int maxDepth);

    /** Reads the member productKey of the answer's root object and sanitises it. An answer that is
        not JSON, nests too deeply, or lacks an object under productKey gives an empty release. */
    Release parseRelease (const juce::String& json, const juce::String& productKey);

    /** Compares dotted version numbers token by token (missing tokens count as 0, only a token's
        leading digits count): -1 when a < b, 0 when equal, +1 when a > b. */
    int compareVersions (const juce::String& a, const juce::String& b);

    /** True when the automatic check should run: the stored time of the last successful check
        (milliseconds since 1970, decimal) is missing, malformed, not positive, in the future, or at
        least 24 hours before nowMs. */
    bool isCheckDue (const juce::String& lastCheckMs, juce::int64 nowMs);
}
