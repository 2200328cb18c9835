#pragma once

#include "engine/EngineMath.h"
#include "engine/modulation/ModRoute.h"

namespace kv
{
// The value pointers the synthesiser and every voice read. All point at effective values except
// the last two (mpe_on, mpe_bend_range), which point at host values.
struct VoiceParameters
{
    static constexpr int numOscParams = 19;
    static constexpr int count = 109;

    enum OscOffset
    {
        oscOn, oscMode, oscTable, oscPos, oscOct, oscSemi, oscFine, oscLevel, oscPan, oscWarpMode,
        oscWarp, oscUnison, oscDetune, oscSpread, oscToFilter, oscGrainSize, oscGrainDensity,
        oscGrainSpray, oscGrainRandom
    };

    enum Index
    {
        filterOn = 4 * numOscParams, filterType, filterCutoff, filterRes, filterCharacter, filterDriveOn,
        filterDrive, filterFat, filterKey, filterVelocity, filterEnv, filterAttack, filterDecay,
        filterSustain, filterRelease,
        ampAttack, ampDecay, ampSustain, ampRelease, ampVelocity,
        masterGlide, masterGlideMode, masterBendRange, masterTune, masterTranspose, masterVoices, masterMode,
        modEnvAttack, modEnvDecay, modEnvSustain, modEnvRelease,
        mpeOn, mpeBendRange
    };

    static constexpr int osc (int oscIndex, OscOffset offset) noexcept { return oscIndex * numOscParams + offset; }

    // Parameter ids in pointer order.
    static juce::StringArray getParameterIds();

    const std::atomic<float>* get (int index) const noexcept { return values[(size_t) index]; }
    float read (int index) const noexcept { return values[(size_t) index]->load (std::memory_order_relaxed); }

    std::array<const std::atomic<float>*, count> values {};
};

static_assert (VoiceParameters::mpeBendRange == VoiceParameters::count - 1);

// A cheap, non-owning callable that returns the value behind one of the kv::VoiceParameters
// pointers as the voice sees it (with its per-voice modulation applied). The oscillators and the
// filter read every parameter through it. A default-constructed reader reads the values as they
// stand; `of` binds any callable, which must outlive the reader.
struct ParameterReader
{
    using Function = float (*) (const void* context, const std::atomic<float>* value) noexcept;

    // Reads count values at once (one call for a section's whole parameter list).
    using ManyFunction = void (*) (const void* context, const std::atomic<float>* const* values, float* out,
                                   int count) noexcept;

    const void* context = nullptr;
    Function function = nullptr;
    ManyFunction many = nullptr;

    float operator() (const std::atomic<float>* value) const noexcept
    {
        return function != nullptr ? function (context, value) : readValue (value);
    }

    void operator() (const std::atomic<float>* const* values, float* out, int count) const noexcept
    {
        if (many != nullptr)
            many (context, values, out, count);
        else
            for (int i = 0; i < count; ++i)
                out[i] = (*this) (values[i]);
    }

    template <typename Callable>
    static ParameterReader of (const Callable& callable) noexcept
    {
        return { &callable, [] (const void* c, const std::atomic<float>* v) noexcept -> float
                 { return (*static_cast<const Callable*> (c)) (v); } };
    }
};
} // namespace kv
