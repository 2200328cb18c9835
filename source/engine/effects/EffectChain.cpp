// The slot logic around the nine effects: on/off fades, the smoothed dry/wet mix, bypass with its
// buffer feeds, and the reset of an effect when its slot comes back from bypass.
#include "engine/processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxChainBlock = 32;
} // namespace

//==============================================================================
float BrimvolterAudioProcessor::getEffectParameter (int slot, const char* shortName) const noexcept
{
    if (slot < 0 || slot >= kv::numEffects || shortName == nullptr)
        return 0.0f;

    return kv::EffectParam (kv::EffectParameters (effectParams[slot], kv::maxEffectParams).find (shortName)).get();
}

void BrimvolterAudioProcessor::processEffectSlot (int slot, float* left, float* right, int numChannels,
                                                  int numSamples)
{
    if (slot < 0 || slot >= kv::numEffects || left == nullptr || numSamples <= 0)
        return;

    const int numCh = right != nullptr && right != left ? juce::jlimit (1, 2, numChannels) : 1;
    const int n = std::min (numSamples, maxChainBlock);
    float* channels[2] = { left, numCh > 1 ? right : left };
    auto& state = effectSlots[slot];
    kv::Effect& effect = *effectChain[slot];

    // 1-2. On/off fade, 10 ms for a full fade.
    const bool on = state.on.get() > 0.5f;
    const double step = (double) n / (effectSampleRate * 0.01);
    state.fade = on ? (float) std::min ((double) state.fade + step, 1.0)
                    : (float) std::max ((double) state.fade - step, 0.0);

    // 3. Wet target for this call.
    const float previous = state.wetTarget;
    const float target = juce::jlimit (0.0f, 1.0f, state.mix.get() * 0.01f) * state.fade;
    state.wetTarget = target;

    // 4. Off and silent: leave the signal untouched, only feed the effects that keep listening.
    if (! on && state.fade <= 0.0f && state.smoothedWet <= 1.0e-5f)
    {
        state.bypassed = true;
        state.smootherStarted = false;
        effect.feed (channels, numCh, n);
        return;
    }

    // 5. Back from bypass: start the effect afresh (the chorus and flanger keep their lines,
    //    which the bypass feed kept filled; the drive keeps what is in flight in its dry delay).
    if (state.bypassed)
    {
        state.bypassed = false;
        effect.resume();
    }

    // 6. Re-arm a slice-based effect whose wet level rises from zero.
    if (previous <= 1.0e-4f && target > 1.0e-4f)
        effect.arm();

    // 7. Per-sample wet: a linear ramp to the target, followed by a 1.5 ms one-pole.
    if (state.wetRate != effectSampleRate)
    {
        state.wetRate = effectSampleRate;
        state.wetCoefficient = (float) (1.0 - std::exp (-1.0 / (0.0015 * effectSampleRate)));
    }
    const float a = state.wetCoefficient;
    const kv::BlockDivider overN (n);
    float wet[maxChainBlock];
    const bool settled = state.smootherStarted && previous == target && state.smoothedWet == target;
    if (! settled) // settled: every ramp value is the target and the smoother stays on it (mixed below)
    {
        for (int i = 0; i < n; ++i)
        {
            const float ramp = previous + overN ((target - previous) * (float) (i + 1));
            if (! state.smootherStarted)
            {
                state.smootherStarted = true;
                state.smoothedWet = ramp;
            }
            else
            {
                const float before = state.smoothedWet;
                state.smoothedWet += (ramp - state.smoothedWet) * a;
                // Close to full scale a float one-pole stalls a few millionths short of its target
                // (the step rounds away); snap there too, so a full mix reaches exactly 1.
                if (state.smoothedWet == before)
                    state.smoothedWet = ramp;
            }
            if (std::abs (ramp - state.smoothedWet) < 1.0e-6f)
                state.smoothedWet = ramp;
            wet[i] = state.smoothedWet;
        }
    }

    // 8. Keep the input, run the effect in place.
    float* dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };
    for (int c = 0; c < numCh; ++c)
        std::copy (channels[c], channels[c] + n, dry[c]);

    const kv::EffectContext context { currentBpm, samplesPerBeat, subBlockPpq, dry };
    effect.process (channels, numCh, n, context);

    // 9. Mix.
    for (int c = 0; c < numCh; ++c)
    {
        float* out = channels[c];
        const float* d = dry[c];
        if (settled)
        {
            for (int i = 0; i < n; ++i)
                out[i] = d[i] + (out[i] - d[i]) * target;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                out[i] = d[i] + (out[i] - d[i]) * wet[i];
        }
    }
}

//==============================================================================
void BrimvolterAudioProcessor::prepareEffects (double sampleRate)
{
    effectSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;

    // With the slots between them bypassed, the grain records what the stutter just recorded.
    grainFx.feedAlongside (&stutterFx.getCapture());

    for (int s = 0; s < kv::numEffects; ++s)
    {
        const kv::EffectParameters parameters (effectParams[s], kv::maxEffectParams);
        effectChain[s]->prepare (effectSampleRate, parameters);
        effectSlots[s].bind (parameters);
        effectSlots[s].reset();
    }
}

void BrimvolterAudioProcessor::resetEffects()
{
    for (auto* effect : effectChain)
        effect->reset(); // the drive empties its dry delay: what is in flight may be what was broken
    for (auto& slot : effectSlots)
        slot.reset();
}
