#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
constexpr int numEmbeddedResources = 161;

// "About_txt", then the 160 factory presets by category and, within a category, by name.
extern const char* const embeddedResourceNames[numEmbeddedResources];

// The bytes and size of a resource compiled into the program; a null pointer and size 0 for a null
// or empty name or one that names no resource.
const char* findEmbeddedResource (const char* resourceName, int& size);

// Hash of a resource name: h = h x 31 + signed byte, in wrapping 32-bit arithmetic.
juce::uint32 hashResourceName (const char* resourceName);
} // namespace kv
