#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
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

// One named pointer to an effect parameter's effective value.
struct EffectParamRef
{
    char name[16] {};
    const std::atomic<float>* value = nullptr;
};

constexpr int maxEffectParams = 10;

struct SeqStepRefs
{
    const std::atomic<float>* on = nullptr;
    const std::atomic<float>* note = nullptr;
    const std::atomic<float>* velocity = nullptr;
    const std::atomic<float>* gate = nullptr;
    const std::atomic<float>* chord = nullptr;
};

struct ArpStepRefs
{
    const std::atomic<float>* type = nullptr;
    const std::atomic<float>* velocity = nullptr;
    const std::atomic<float>* octave = nullptr;
    const std::atomic<float>* length = nullptr;
};

struct SeqSettingRefs
{
    const std::atomic<float>* rate = nullptr;      // host
    const std::atomic<float>* length = nullptr;    // effective
    const std::atomic<float>* direction = nullptr; // host
    const std::atomic<float>* swing = nullptr;     // effective
    const std::atomic<float>* key = nullptr;       // host
    const std::atomic<float>* scale = nullptr;     // host
    const std::atomic<float>* octave = nullptr;    // effective
};

struct ArpSettingRefs
{
    const std::atomic<float>* on = nullptr;      // host
    const std::atomic<float>* mode = nullptr;    // host
    const std::atomic<float>* octaves = nullptr; // effective
    const std::atomic<float>* rate = nullptr;    // host
    const std::atomic<float>* gate = nullptr;    // effective
    const std::atomic<float>* swing = nullptr;   // effective
    const std::atomic<float>* latch = nullptr;   // host
    const std::atomic<float>* length = nullptr;  // effective
};

struct LfoParamRefs
{
    const std::atomic<float>* shape = nullptr;
    const std::atomic<float>* sync = nullptr;
    const std::atomic<float>* rate = nullptr;
    const std::atomic<float>* hz = nullptr;
    const std::atomic<float>* phase = nullptr;
    const std::atomic<float>* smooth = nullptr;
};

struct ArpNote
{
    int note = 0;
    float velocity = 0.8f; // MIDI velocity / 127
    int order = 0;         // arrival number
};

inline float readValue (const std::atomic<float>* v) noexcept
{
    return v->load (std::memory_order_relaxed);
}
} // namespace kv
