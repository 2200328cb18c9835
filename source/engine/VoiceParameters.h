#pragma once

#include "EngineTypes.h"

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
} // namespace kv
