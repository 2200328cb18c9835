/*
 * Delays up to two channels in place by a swept time, feeding each delayed sample back through
 * tanh into its line. The overloads that take the parameter table or the context only bind or
 * fetch values and pass them to the plain ones, which do the work. Processing and the bypass feed
 * share the same lines, and only processing moves the sweep forward itself.
 */
#include "FlangerFx.h"
#include "EffectSlot.h"
#include "FastTanh.h"
#include "ModulatedLine.h"

#include <algorithm>
#include <cmath>

namespace kv
{
using namespace modulated;

FlangerFx::FlangerFx()
{
    prepare (48000.0);
}

void FlangerFx::prepare (double newSampleRate) { prepareLines (newSampleRate, 0.02); }

void FlangerFx::reset() noexcept { clearLines(); }

void FlangerFx::feed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    feedLines (channels, numChannels, numSamples);
}

void FlangerFx::process (float* const* channels, int numChannels, int numSamples, float rate, float depth,
                         float feedback) noexcept
{
    const int numCh = std::min (numChannels, 2);
    const int length = (int) lines[0].size();
    const float minDelay = 0.0003f * sampleRate;
    // The sweep's width in samples: at 48 kHz, depth 100 gives 369.6 on top of the 14.4 minimum,
    // so 384 samples or 8 ms; depth 0 leaves a fixed 0.3 ms.
    const float range = (clampParameter (depth, 0.0f, 100.0f) * 0.0077f * 0.01f + 0.0003f) * sampleRate - minDelay;
    // tanh keeps the recirculated part below 1 whatever the feedback, so the loop cannot run away.
    const float fb = clampParameter (feedback, 0.0f, 95.0f) * 0.01f;
    const float increment = std::min (clampParameter (rate, 0.0f, 1.0e6f) / sampleRate, 1.0f);

    float sine[2][maxLfoBlock], cosine[2][maxLfoBlock];
    for (int start = 0; start < numSamples;)
    {
        const int n = lfoBlock (lfoPhase, increment, numSamples - start, sine, cosine);
        for (int i = 0; i < n; ++i)
        {
            // Both channels read first; their feedback goes through one two-lane tanh.
            float g[2] = { 0.0f, 0.0f };
            for (int k = 0; k < numCh; ++k)
            {
                const float sweep = 0.5f - 0.5f * cosine[k][i];
                const float delay = minDelay + sweep * range;
                g[k] = readLine (lines[k].data(), length, writeIndex, delay);
            }
            float fedBack[2] = { fb * g[0], fb * g[1] };
            fastTanh2 (fedBack[0], fedBack[1]);
            for (int k = 0; k < numCh; ++k)
            {
                // The input must go into the line before the next statement overwrites it, because
                // the channels are processed in place.
                lines[k][(size_t) writeIndex] = channels[k][start + i] + fedBack[k];
                channels[k][start + i] = g[k];
            }
            // Both lines share this index, so it moves once per frame, after both are written.
            if (++writeIndex >= length)
                writeIndex = 0;
        }
        start += n;
    }
}

void FlangerFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "rate" }, { parameters, "depth" }, { parameters, "feedback" } };
    prepare (newSampleRate);
}

void FlangerFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The cast selects the const overload; without it this method would call itself without end.
    feed (static_cast<const float* const*> (channels), numChannels, numSamples);
}

void FlangerFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext&) noexcept
{
    process (channels, numChannels, numSamples, params.rate.get(), params.depth.get(), params.feedback.get());
}
} // namespace kv
