#pragma once

// The modulation sources, a route from a source to a parameter, the audio side's route slots and
// what the modulation stages read them through.

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace kv
{
// Modulation sources. 12-15, 20 and 21 have a value per voice; their global value is always 0.
enum ModSource : int
{
    SourceLfo1 = 0,
    SourceMacro1 = 4,
    SourceModEnv = 12,
    SourceVelocity = 13,
    SourceKey = 14,
    SourceRandom = 15,
    SourceModWheel = 16,
    SourceAftertouch = 17,
    SourceXyX = 18,
    SourceXyY = 19,
    SourcePressure = 20,
    SourceSlide = 21,
    numModSources = 22
};

constexpr int maxModRoutes = 48;

// The sources with a value per voice (modulation envelope, velocity, key, random, pressure, slide).
constexpr bool isPerVoiceSource (int source) noexcept
{
    return (source >= SourceModEnv && source <= SourceRandom) || source == SourcePressure || source == SourceSlide;
}

struct ModRoute
{
    int source = 0;
    int target = -1; // parameter index
    float depth = 0.0f; // -1..+1, normalised units of the target
};

// The audio side's copy of one route; target -1 marks an empty slot.
struct RouteSlot
{
    std::atomic<int> source { 0 };
    std::atomic<int> target { -1 };
    std::atomic<float> depth { 0.0f };
};

struct ModulationContext
{
    std::atomic<float>* effectiveValues = nullptr;
    const juce::NormalisableRange<float>* paramRanges = nullptr;
    RouteSlot* routeSlots = nullptr;
    int numSlots = 0;
    // The routes of the per-voice sources as the audio thread read the slots for the current
    // sub-block, in slot order (written on the audio thread before the voices render); null where
    // no one collects them, and the voices read the slots themselves.
    const ModRoute* voiceRoutes = nullptr;
    int numVoiceRoutes = 0;
};
} // namespace kv
