// The chorus and the flanger: two effects built on one modulated, linearly interpolated delay line.
#include "ChorusFx.h"
#include "FlangerFx.h"
#include "EffectSlot.h"
#include "FastTanh.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

void feedLines (std::vector<float>* lines, int& writeIndex, const float* const* channels, int numChannels,
                int numSamples) noexcept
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

// Reads a line `delay` samples behind the write position, interpolating linearly. The delay must
// lie in 0 .. length - 1 (the callers' clamped parameters keep it there).
inline float readLine (const float* line, int length, int writeIndex, float delay) noexcept
{
    float r = (float) writeIndex - delay;
    if (r < 0.0f)
        r += (float) length;
    const int i = (int) r;
    const float a = line[i % length];
    const float b = line[(i + 1) % length];
    return a + (r - (float) i) * (b - a);
}

inline void advancePhase (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}
} // namespace

//==============================================================================
ChorusFx::ChorusFx()
{
    prepare (48000.0);
}

void ChorusFx::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    const auto length = (size_t) std::floor (newSampleRate * 0.05) + 8;
    for (auto& line : lines)
        line.assign (length, 0.0f);
    reset();
}

void ChorusFx::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    lfoPhase = 0.0f;
}

void ChorusFx::feed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    feedLines (lines, writeIndex, channels, numChannels, numSamples);
}

void ChorusFx::process (float* const* channels, int numChannels, int numSamples, float depth, float rate) noexcept
{
    const int numCh = std::min (numChannels, 2);
    const int length = (int) lines[0].size();
    const float centre = 0.012f * sampleRate;
    const float swing = 0.006f * sampleRate * clampParameter (depth, 0.0f, 100.0f) * 0.01f;
    const float increment = std::min (clampParameter (rate, 0.0f, 1.0e6f) / sampleRate, 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int k = 0; k < numCh; ++k)
        {
            const float delay = centre + swing * std::sin (twoPi * (lfoPhase + 0.25f * (float) k));
            float* line = lines[k].data();
            const float out = readLine (line, length, writeIndex, delay);
            line[writeIndex] = channels[k][i];
            channels[k][i] = out;
        }
        if (++writeIndex >= length)
            writeIndex = 0;
        advancePhase (lfoPhase, increment);
    }
}

//==============================================================================
FlangerFx::FlangerFx()
{
    prepare (48000.0);
}

void FlangerFx::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    const auto length = (size_t) std::floor (newSampleRate * 0.02) + 8;
    for (auto& line : lines)
        line.assign (length, 0.0f);
    reset();
}

void FlangerFx::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    lfoPhase = 0.0f;
}

void FlangerFx::feed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    feedLines (lines, writeIndex, channels, numChannels, numSamples);
}

void FlangerFx::process (float* const* channels, int numChannels, int numSamples, float rate, float depth,
                         float feedback) noexcept
{
    const int numCh = std::min (numChannels, 2);
    const int length = (int) lines[0].size();
    const float minDelay = 0.0003f * sampleRate;
    const float range = (clampParameter (depth, 0.0f, 100.0f) * 0.0077f * 0.01f + 0.0003f) * sampleRate - minDelay;
    // tanh keeps the recirculated part below 1 whatever the feedback, so the loop cannot run away.
    const float fb = clampParameter (feedback, 0.0f, 95.0f) * 0.01f;
    const float increment = std::min (clampParameter (rate, 0.0f, 1.0e6f) / sampleRate, 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int k = 0; k < numCh; ++k)
        {
            const float sweep = 0.5f - 0.5f * std::cos (twoPi * (lfoPhase + 0.25f * (float) k));
            const float delay = minDelay + sweep * range;
            float* line = lines[k].data();
            const float g = readLine (line, length, writeIndex, delay);
            line[writeIndex] = channels[k][i] + fastTanh (fb * g);
            channels[k][i] = g;
        }
        if (++writeIndex >= length)
            writeIndex = 0;
        advancePhase (lfoPhase, increment);
    }
}
} // namespace kv
