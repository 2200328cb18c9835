// The slot logic around the nine effects: on/off fades, the smoothed dry/wet mix, bypass with its
// buffer feeds, and the reset of an effect when its slot comes back from bypass.
#include "../PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
enum Slot
{
    crushSlot = 0,
    driveSlot = 1,
    chorusSlot = 2,
    delaySlot = 3,
    reverbSlot = 4,
    stutterSlot = 5,
    flangerSlot = 6,
    reverseSlot = 7,
    grainSlot = 8
};

constexpr int maxChainBlock = 32;

int nearestInt (float value) noexcept
{
    return std::isfinite (value) ? (int) std::lround (juce::jlimit (-1.0e6f, 1.0e6f, value)) : 0;
}

// While a slot is bypassed, the effects that need recent input (or a fixed latency) still see it.
void feedBypassedEffect (BrimvolterAudioProcessor& p, int slot, float* const* channels, int numChannels, int n)
{
    switch (slot)
    {
        case driveSlot:   p.driveFx.delayDry (channels, numChannels, n); break;
        case chorusSlot:  p.chorusFx.feed (channels, numChannels, n); break;
        case flangerSlot: p.flangerFx.feed (channels, numChannels, n); break;
        case stutterSlot: // capture buffer feed: not built yet
        case reverseSlot: // capture buffer feed: not built yet
        case grainSlot:   // capture buffer feed: not built yet
        case crushSlot:
        case delaySlot:
        case reverbSlot:
        default:          break;
    }
}

// A slot leaving bypass starts its effect from a clean state (the chorus and flanger keep their
// lines, which the bypass feed kept filled).
void resetEffectOnResume (BrimvolterAudioProcessor& p, int slot)
{
    switch (slot)
    {
        case crushSlot:   p.crushFx.reset(); break;
        case driveSlot:   p.driveFx.reset(); break;
        case delaySlot:   p.delayFx.reset(); break;
        case reverbSlot:  // reverb state: not built yet
        case stutterSlot: // stutter playback: not built yet
        case reverseSlot: // reverse playback: not built yet
        case grainSlot:   // grain state: not built yet
        case chorusSlot:
        case flangerSlot:
        default:          break;
    }
}

// Stutter and reverse start a fresh slice when their wet level rises from (almost) nothing.
void rearmEffect (BrimvolterAudioProcessor&, int slot)
{
    switch (slot)
    {
        case stutterSlot: // set the stutter's two arm flags: not built yet
        case reverseSlot: // set the reverse's two arm flags: not built yet
        default:          break;
    }
}

// Runs a slot's effect in place, fully wet; the chain mixes afterwards. dry holds the slot's input
// (the drive replaces it with its latency-delayed copy).
void runEffect (BrimvolterAudioProcessor& p, int slot, float* const* channels, int numChannels, int n,
                float* const* dry)
{
    auto param = [&p, slot] (const char* name) { return p.getEffectParameter (slot, name); };

    switch (slot)
    {
        case crushSlot:
            p.crushFx.process (channels, numChannels, n, param ("bits"), param ("rate"));
            break;
        case driveSlot:
            p.driveFx.process (channels, numChannels, n, nearestInt (param ("type")), param ("amount"),
                               param ("tone"), dry);
            break;
        case chorusSlot:
            p.chorusFx.process (channels, numChannels, n, param ("depth"), param ("rate"));
            break;
        case delaySlot:
            p.delayFx.process (channels, numChannels, n, p.currentBpm, nearestInt (param ("time")),
                               param ("feedback"), param ("pingpong"), param ("tone"));
            break;
        case flangerSlot:
            p.flangerFx.process (channels, numChannels, n, param ("rate"), param ("depth"), param ("feedback"));
            break;
        case reverbSlot:  // reverb: not built yet, passes its input through
        case stutterSlot: // stutter: not built yet, passes its input through
        case reverseSlot: // reverse: not built yet, passes its input through
        case grainSlot:   // grain: not built yet, passes its input through
        default:
            break;
    }
}
} // namespace

//==============================================================================
float BrimvolterAudioProcessor::getEffectParameter (int slot, const char* shortName) const noexcept
{
    if (slot < 0 || slot >= kv::numEffects || shortName == nullptr)
        return 0.0f;

    for (const auto& entry : effectParams[slot])
    {
        if (entry.value != nullptr && std::strcmp (entry.name, shortName) == 0)
        {
            const float v = kv::readValue (entry.value);
            return std::isfinite (v) ? v : 0.0f; // a broken value must not reach a feedback path
        }
    }
    return 0.0f;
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

    // 1-2. On/off fade, 10 ms for a full fade.
    const bool on = getEffectParameter (slot, "on") > 0.5f;
    const double step = (double) n / (effectSampleRate * 0.01);
    state.fade = on ? (float) std::min ((double) state.fade + step, 1.0)
                    : (float) std::max ((double) state.fade - step, 0.0);

    // 3. Wet target for this call.
    const float previous = state.wetTarget;
    const float target = juce::jlimit (0.0f, 1.0f, getEffectParameter (slot, "mix") * 0.01f) * state.fade;
    state.wetTarget = target;

    // 4. Off and silent: leave the signal untouched, only feed the effects that keep listening.
    if (! on && state.fade <= 0.0f && state.smoothedWet <= 1.0e-5f)
    {
        state.bypassed = true;
        state.smootherStarted = false;
        feedBypassedEffect (*this, slot, channels, numCh, n);
        return;
    }

    // 5. Back from bypass: start the effect afresh.
    if (state.bypassed)
    {
        state.bypassed = false;
        resetEffectOnResume (*this, slot);
    }

    // 6. Re-arm a slice-based effect whose wet level rises from zero.
    if (previous <= 1.0e-4f && target > 1.0e-4f)
        rearmEffect (*this, slot);

    // 7. Per-sample wet: a linear ramp to the target, followed by a 1.5 ms one-pole.
    const float a = (float) (1.0 - std::exp (-1.0 / (0.0015 * effectSampleRate)));
    float wet[maxChainBlock];
    for (int i = 0; i < n; ++i)
    {
        const float ramp = previous + (target - previous) * (float) (i + 1) / (float) n;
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

    // 8. Keep the input, run the effect in place.
    float* dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };
    for (int c = 0; c < numCh; ++c)
        std::copy (channels[c], channels[c] + n, dry[c]);

    runEffect (*this, slot, channels, numCh, n, dry);

    // 9. Mix.
    for (int c = 0; c < numCh; ++c)
    {
        float* out = channels[c];
        const float* d = dry[c];
        for (int i = 0; i < n; ++i)
            out[i] = d[i] + (out[i] - d[i]) * wet[i];
    }
}

//==============================================================================
void BrimvolterAudioProcessor::prepareEffects (double sampleRate)
{
    effectSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;

    crushFx.prepare (effectSampleRate);
    driveFx.prepare (effectSampleRate);
    chorusFx.prepare (effectSampleRate);
    delayFx.prepare (effectSampleRate);
    // reverb, stutter: prepared here once built
    flangerFx.prepare (effectSampleRate);
    // reverse, grain: prepared here once built

    for (auto& slot : effectSlots)
        slot.reset();
}

void BrimvolterAudioProcessor::resetEffects()
{
    crushFx.reset();
    driveFx.reset();
    driveFx.clearDryDelay(); // what is in flight may be the very samples that were not finite
    chorusFx.reset();
    delayFx.reset();
    // reverb, stutter: reset here once built
    flangerFx.reset();
    // reverse, grain: reset here once built

    for (auto& slot : effectSlots)
        slot.reset();
}
