#pragma once

#include "ModRoute.h"

namespace kv
{
// Reads one published route slot on the audio side. The editing side writes a slot's source and
// depth before its target, so the target is read first (acquire): once a reader sees a slot's new
// target it also sees the source and depth stored before it. A slot that changes meaning may still
// give one reading that mixes an old and a new route; every field is checked here, so such a
// reading can never index out of range. Returns false for an empty slot or one whose fields are
// unusable.
inline bool readRouteSlot (const RouteSlot& slot, int parameterCount, ModRoute& route) noexcept
{
    const int target = slot.target.load (std::memory_order_acquire);
    if (target < 0 || target >= parameterCount)
        return false;

    const int source = slot.source.load (std::memory_order_relaxed);
    if (source < 0 || source >= numModSources)
        return false;

    const float depth = slot.depth.load (std::memory_order_relaxed);
    if (! (depth >= -1.0f && depth <= 1.0f)) // also refuses NaN
        return false;

    route = { source, target, depth };
    return true;
}

// Names of the route list's elements and attributes, in the state tree and in preset files.
namespace routeXml
{
inline constexpr const char* modulation = "MODULATION";
inline constexpr const char* route = "ROUTE";
inline constexpr const char* source = "source";
inline constexpr const char* target = "target";
inline constexpr const char* depth = "depth";
} // namespace routeXml
} // namespace kv
