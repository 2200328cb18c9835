#include "FactoryPresets.h"

namespace kv
{
// Filled by tools/preset_generator from the recipes of earlier shipped versions.
const FactoryPresetHash factoryPresetHashes[numFactoryPresetHashes] = {};
} // namespace kv
