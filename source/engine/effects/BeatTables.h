#pragma once

#include <cmath>
#include <cstddef>

// The note lengths behind the tempo-synced choices of the delay, the stutter and the reverse, in
// beats of a quarter note. The effect chain plays them and the effect pictures draw them, both
// through these tables and the same choice lookup, so a picture always shows what is heard.
namespace kv
{
// The delay's time choice: "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T",
// "1/4", "1/4D", "1/2", "1/2D", "1 Bar".
constexpr int numDelayTimes = 13;
inline constexpr double delayTimeBeats[numDelayTimes] = { 0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5, 0.75,
                                                          2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0 };

// The stutter's slice length: "1/64", "1/32", "1/16", "1/8", "1/4", "1/2".
constexpr int numStutterLengths = 6;
inline constexpr double stutterLengthBeats[numStutterLengths] = { 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0 };

// The stutter's repeat grid: "1/16", "1/8", "1/4", "1/2", "1 Bar", "Free" (free is -1: the slice
// loops until the effect is armed again).
constexpr int numStutterRepeats = 6;
constexpr double stutterRepeatFree = -1.0;
inline constexpr double stutterRepeatBeats[numStutterRepeats] = { 0.25, 0.5, 1.0, 2.0, 4.0, stutterRepeatFree };

// The reverse's slice length: "1/16", "1/8", "1/4", "1/2", "1 Bar".
constexpr int numReverseLengths = 5;
inline constexpr double reverseLengthBeats[numReverseLengths] = { 0.25, 0.5, 1.0, 2.0, 4.0 };

// A choice parameter's value as a table index: rounded to the nearest integer (halves away from
// zero), clamped to the table; a value that is not a number picks the first entry.
inline int beatTableIndex (float choice, int tableSize) noexcept
{
    if (tableSize <= 0)
        return 0;
    if (! std::isfinite (choice))
        return 0;
    const float limited = choice < -1.0e6f ? -1.0e6f : (choice > 1.0e6f ? 1.0e6f : choice);
    const long rounded = std::lround (limited);
    return rounded < 0 ? 0 : (rounded >= tableSize ? tableSize - 1 : (int) rounded);
}

template <std::size_t size>
inline double beatsForChoice (const double (&table)[size], float choice) noexcept
{
    return table[beatTableIndex (choice, (int) size)];
}
} // namespace kv
