#pragma once

// The built-in wavetable banks.
//
// The program carries no wavetable data: the eight banks are computed from formulas the first time
// anyone asks for them (kv::getWavetableBanks), kept for the life of the process and shared by every
// processor instance, every voice and the wavetable display.
//
// A kv::Wavetable is a sequence of single-cycle frames, each stored at 11 band-limited mip levels.
// Level L holds max(8192 >> L, 256) samples per frame and the harmonics 1..H with H = 1023 for level
// 0 and 1024 >> L above it, so every level is at least 8 times oversampled for its top harmonic and
// an oscillator whose increment is i cycles per sample plays level ceil(log2(i x 2048)) without any
// partial reaching half the sample rate. Frames are read with 4-point Catmull-Rom interpolation and
// crossfaded by a morph position.
//
// Readers never leave the table: a frame, level or morph index out of range is clamped, a phase
// outside 0..1 is wrapped and a non-finite phase or position counts as 0 (host automation can hand
// anything to the engine).

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kv
{
// Complex amplitudes of harmonics 1..1024, element h - 1 for harmonic h. The waveform they stand for
// is x(t) = sum over h of Re (c_h e^(2 pi i h t)), t = phase 0..1; (0, -1) at harmonic 1 is a sine
// starting upward.
using Spectrum = std::vector<std::complex<double>>;

// Single-cycle frames of 2048 time samples.
using Frame = std::vector<float>;

struct Wavetable
{
    static constexpr int numLevels = 11;
    static constexpr int numHarmonics = 1024;
    static constexpr int maxFrames = 256;
    static constexpr int generatedFrameSize = 2048;

    // Samples per frame at a mip level: 8192, 4096, 2048, 1024, 512, then 256 for levels 5..10.
    static constexpr int levelSize (int level) noexcept { return (8192 >> level) > 256 ? (8192 >> level) : 256; }
    // Highest harmonic stored at a level: 1023 for level 0, else 1024 >> level.
    static constexpr int levelHarmonicLimit (int level) noexcept { return level == 0 ? 1023 : (1024 >> level); }
    static constexpr int levelShift (int level) noexcept { return (13 - level) > 8 ? (13 - level) : 8; }
    // Floats per frame over all levels (17408).
    static constexpr int samplesPerFrame() noexcept
    {
        int total = 0;
        for (int level = 0; level < numLevels; ++level)
            total += levelSize (level);
        return total;
    }

    // The mip level for a phase increment of `increment` cycles per sample (already multiplied by
    // any bandwidth factor): clamp (ceil (log2 (max (increment, 1e-6) x 2048)), 0, 10), computed
    // exactly from the float's exponent.
    static inline int levelForIncrement (float increment) noexcept;

    juce::String name;
    int frameCount = 0;
    std::vector<float> samples;                 // level-major: all frames of level 0, then level 1, ...
    std::array<std::int64_t, numLevels> levelOffsets {};

    // The four interpolation taps y[i - 1] .. y[i + 2] for the three read positions whose taps wrap
    // around the end of a frame (i = 0, size - 2, size - 1), 12 floats per frame and level, so that
    // the oscillators can load the taps of any position with one contiguous read.
    std::vector<float> edgeTaps;
    static constexpr int edgeTapsPerFrame = 12;

    // Start of frame `frame` at `level`; both must be in range.
    const float* frameData (int frame, int level) const noexcept
    {
        return samples.data() + levelOffsets[(size_t) level] + (std::int64_t) frame * levelSize (level);
    }
    const float* edgeData (int frame, int level) const noexcept
    {
        return edgeTaps.data() + ((std::int64_t) level * frameCount + frame) * edgeTapsPerFrame;
    }

    // Catmull-Rom read of one frame at a phase (0..1; wrapped if outside, 0 if not finite).
    float sampleFrame (int frame, int level, float phase) const noexcept;
    // Linear crossfade between the two frames around position (0..1) x (frameCount - 1).
    float sampleMorph (float position, int level, float phase) const noexcept;

    void build (const juce::String& tableName, const std::vector<Spectrum>& spectra);
    void buildFromFrames (const juce::String& tableName, const std::vector<Frame>& frames);
};

// Inline: the oscillators choose a level per unison voice and chunk.
inline int Wavetable::levelForIncrement (float increment) noexcept
{
    // Written so that NaN lands on level 0 as well.
    if (! (increment > 1.0e-6f))
        increment = 1.0e-6f;
    const float x = increment * 2048.0f;
    if (! (x > 1.0f))
        return 0;
    if (! (x < 1024.0f))
        return numLevels - 1;
    // x = 1.mantissa x 2^exponent (normal, 1 < x < 1024): ceil (log2 x) is the exponent when the
    // mantissa is 0, else one more.
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const int exponent = (int) ((bits >> 23) & 0xffu) - 127;
    const int level = (bits & 0x007fffffu) == 0 ? exponent : exponent + 1;
    return juce::jlimit (0, numLevels - 1, level);
}

struct WavetableBankList
{
    juce::StringArray names;
    std::vector<std::unique_ptr<Wavetable>> tables;

    // Index below 0 gives the first table, above the last gives the last; nullptr only when empty.
    Wavetable* getTable (int index) const noexcept
    {
        if (tables.empty())
            return nullptr;
        return tables[(size_t) juce::jlimit (0, (int) tables.size() - 1, index)].get();
    }
    int size() const noexcept { return (int) tables.size(); }
};

// The process-wide banks, built on the first call (concurrent first callers wait for the one build)
// and destroyed at process exit.
WavetableBankList& getWavetableBanks();

// Fills a list with the eight factory banks; called through getWavetableBanks only.
void buildFactoryBanks (WavetableBankList& list);

// Bank building blocks.
void addSpectralBank (WavetableBankList& list, const juce::String& name, std::vector<Spectrum> spectra);
void addGeneratedBank (WavetableBankList& list, const juce::String& name, const std::vector<Frame>& frames);
std::vector<Spectrum> morphSpectra (const std::vector<Spectrum>& keys);
std::vector<Frame> sampleGenerator (const std::function<double (double phase, double morph)>& generator);

Spectrum sineSpectrum();
Spectrum triangleSpectrum();
Spectrum sawSpectrum();
Spectrum pulseSpectrum (double duty);
} // namespace kv
