/*
 * Looks up a parameter by linear search; entries without a value pointer are skipped and the first
 * match wins.
 */
#include "Effect.h"


#include <cstring>

namespace kv
{
const std::atomic<float>* EffectParameters::find (const char* shortName) const noexcept
{
    if (shortName == nullptr)
        return nullptr;
    for (int i = 0; i < size; ++i)
        if (entries[i].value != nullptr && std::strcmp (entries[i].name, shortName) == 0)
            return entries[i].value;
    return nullptr;
}
} // namespace kv
