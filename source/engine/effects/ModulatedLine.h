#pragma once

// What the chorus and the flanger share: one modulated, linearly interpolated delay line per
// channel, fed alike while bypassed, and the sine oscillator that moves the reads.
#include "FxSimd.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv::modulated
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The two delay lines (one per channel), their write position and the oscillator's phase, as the
// chorus and the flanger keep them.
struct LineState
{
    float sampleRate = 48000.0f;
    float lfoPhase = 0.0f;
    std::vector<float> lines[2];
    int writeIndex = 0;

    // Lines of `seconds` at the rate plus 8 samples, cleared. Allocates.
    void prepareLines (double newSampleRate, double seconds)
    {
        sampleRate = (float) newSampleRate;
        const auto length = (size_t) std::floor (newSampleRate * seconds) + 8;
        for (auto& line : lines)
            line.assign (length, 0.0f);
        clearLines();
    }

    // Silent lines, write position and phase 0.
    void clearLines() noexcept
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
        writeIndex = 0;
        lfoPhase = 0.0f;
    }

    // The input written into the lines (a mono input fills both), nothing read, the phase kept.
    void feedLines (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        const int length = (int) lines[0].size();
        const float* in0 = channels[0];
        const float* in1 = channels[std::min (numChannels - 1, 1)];
        for (int i = 0; i < numSamples; ++i)
        {
            lines[0][(size_t) writeIndex] = in0[i];
            lines[1][(size_t) writeIndex] = in1[i];
            if (++writeIndex >= length)
                writeIndex = 0;
        }
    }
};

// Reads a line `delay` samples behind the write position, interpolating linearly. The delay must
// lie in 0 .. length - 1 (the callers' clamped parameters keep it there).
inline float readLine (const float* line, int length, int writeIndex, float delay) noexcept
{
    float r = (float) writeIndex - delay;
    if (r < 0.0f)
        r += (float) length;
    const int i = (int) r;
    // i % length and (i + 1) % length without a division: i is within 0 .. length here (the
    // addition above can round up to length itself); anything else takes the general form.
    int i0, i1;
    if (i >= 0 && i < length)
    {
        i0 = i;
        i1 = i + 1 < length ? i + 1 : 0;
    }
    else if (i == length)
    {
        i0 = 0;
        i1 = 1 % length;
    }
    else
    {
        i0 = i % length;
        i1 = (i + 1) % length;
    }
    const float a = line[i0];
    const float b = line[i1];
    return a + (r - (float) i) * (b - a);
}

inline void advancePhase (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

constexpr int maxLfoBlock = 32;

// The oscillator of a block of up to maxLfoBlock samples, four at a time: lane values
// sin and cos of 2 pi (phase + 0.25 k) for channel k, then the phase advanced by the block.
// Returns the number of samples filled (the rest of a longer call goes round again).
inline int lfoBlock (float& phase, float increment, int numSamples, float (&sine)[2][maxLfoBlock],
                     float (&cosine)[2][maxLfoBlock]) noexcept
{
    const int n = std::min (numSamples, maxLfoBlock);
    alignas (16) float arguments[2][maxLfoBlock + 4] {}; // rows stay 16-byte aligned
    for (int i = 0; i < n; ++i)
    {
        arguments[0][i] = twoPi * phase;
        arguments[1][i] = twoPi * (phase + 0.25f);
        advancePhase (phase, increment);
    }
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < n; i += 4)
        {
            kv::fxsimd::V4 s, c;
            kv::fxsimd::sinCos (kv::fxsimd::V4::load (arguments[k] + i), s, c);
            alignas (16) float sv[4], cv[4];
            s.store (sv);
            c.store (cv);
            for (int j = 0; j < 4 && i + j < n; ++j)
            {
                sine[k][i + j] = sv[j];
                cosine[k][i + j] = cv[j];
            }
        }
    return n;
}
} // namespace kv::modulated
