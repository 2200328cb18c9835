/*
 * Replaces up to two channels with a copy of themselves delayed by a sine-modulated time. The
 * overloads taking EffectParameters or EffectContext bind and fetch the parameter values, then
 * call the plain ones that do the work. The lines, the LFO phase and the write index, which both
 * channels share, carry over from block to block.
 */
#include "ChorusFx.h"
#include "EffectSlot.h"
#include "ModulatedLine.h"

#include <algorithm>
#include <cmath>

namespace kv
{
using namespace modulated;

ChorusFx::ChorusFx()
{
    prepare (48000.0);
}

void ChorusFx::prepare (double newSampleRate) { prepareLines (newSampleRate, 0.05); }

void ChorusFx::reset() noexcept { clearLines(); }

void ChorusFx::feed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    feedLines (channels, numChannels, numSamples);
}

void ChorusFx::process (float* const* channels, int numChannels, int numSamples, float depth, float rate) noexcept
{
    const int numCh = std::min (numChannels, 2);
    const int length = (int) lines[0].size();
    const float centre = 0.012f * sampleRate;
    // At 48 kHz and full depth the centre is 576 samples and the swing 288, so the delay runs from
    // 288 to 864.
    const float swing = 0.006f * sampleRate * clampParameter (depth, 0.0f, 100.0f) * 0.01f;
    const float increment = std::min (clampParameter (rate, 0.0f, 1.0e6f) / sampleRate, 1.0f);

    float sine[2][maxLfoBlock], cosine[2][maxLfoBlock];
    for (int start = 0; start < numSamples;)
    {
        const int n = lfoBlock (lfoPhase, increment, numSamples - start, sine, cosine);
        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < numCh; ++k)
            {
                const float delay = centre + swing * sine[k][i];
                float* line = lines[k].data();
                // The channel buffer is both input and output, so the input must reach the line
                // before out replaces it.
                const float out = readLine (line, length, writeIndex, delay);
                line[writeIndex] = channels[k][start + i];
                channels[k][start + i] = out;
            }
            if (++writeIndex >= length)
                writeIndex = 0;
        }
        start += n;
    }
}

void ChorusFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "depth" }, { parameters, "rate" } };
    prepare (newSampleRate);
}

void ChorusFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The cast selects the const overload; without it this method would call itself.
    feed (static_cast<const float* const*> (channels), numChannels, numSamples);
}

void ChorusFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext&) noexcept
{
    process (channels, numChannels, numSamples, params.depth.get(), params.rate.get());
}
} // namespace kv
