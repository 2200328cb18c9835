/*
 * Lowers bit depth and sample rate in place: a phase accumulator decides when a frame is rounded
 * and held, and the held values are output until the next capture, across blocks too.
 */
#include "CrushFx.h"
#include "EffectSlot.h"

#include <algorithm>
#include <cmath>

namespace kv
{
void CrushFx::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    reset();
}

void CrushFx::reset() noexcept
{
    // Starting at 1 captures the first frame at once, even at rate 0, instead of playing the
    // zeroed values.
    holdPhase = 1.0f;
    held[0] = held[1] = 0.0f;
}

void CrushFx::process (float* const* channels, int numChannels, int numSamples, float bits, float rate) noexcept
{
    const int numCh = std::min (numChannels, 2);
    // 4 bits give 8 steps per unit, so 0.3 becomes round (2.4) / 8 = 0.25.
    const float levels = std::exp2 (clampParameter (bits, 1.0f, 16.0f) - 1.0f);
    // Capped at 1, so one subtraction per frame brings holdPhase back below 1.
    const float inc = std::min (clampParameter (rate, 0.0f, 1.0e6f) / sampleRate, 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        holdPhase += inc;
        if (holdPhase >= 1.0f)
        {
            holdPhase -= 1.0f;
            for (int c = 0; c < numCh; ++c)
                held[c] = std::round (levels * channels[c][i]) / levels;
        }

        for (int c = 0; c < numCh; ++c)
            channels[c][i] = held[c];
    }
}

void CrushFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "bits" }, { parameters, "rate" } };
    prepare (newSampleRate);
}

void CrushFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext&) noexcept
{
    process (channels, numChannels, numSamples, params.bits.get(), params.rate.get());
}
} // namespace kv
