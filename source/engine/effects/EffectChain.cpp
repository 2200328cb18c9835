// The slot logic around the nine effects: on/off fades, the smoothed dry/wet mix, bypass with its
// buffer feeds, and the reset of an effect when its slot comes back from bypass.
#include "../PluginProcessor.h"
#include "BeatTables.h"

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

#if defined(__GNUC__) || defined(__clang__)
 #define KV_CHAIN_COLD __attribute__ ((noinline, cold))
#else
 #define KV_CHAIN_COLD
#endif

// The first lookup of a name by a slot: the table search, remembered in the slot's cache (kept out
// of line, so the cached lookup stays a small leaf).
KV_CHAIN_COLD const std::atomic<float>* findAndRemember (BrimvolterAudioProcessor& p, int slot, const char* name) noexcept
{
    auto& cache = p.effectSlots[slot].params;
    const std::atomic<float>* value = nullptr;
    for (const auto& entry : p.effectParams[slot])
        if (entry.value != nullptr && std::strcmp (entry.name, name) == 0)
        {
            value = entry.value;
            break;
        }
    if (cache.count < kv::EffectParamCache::capacity)
    {
        cache.names[cache.count] = name;
        cache.values[cache.count] = value;
        ++cache.count;
    }
    return value;
}

// A slot's parameter by short name, as getEffectParameter reads it, found through the slot's cache.
float slotParameter (BrimvolterAudioProcessor& p, int slot, const char* name) noexcept
{
    const auto& cache = p.effectSlots[slot].params;
    int i = 0;
    while (i < cache.count && cache.names[i] != name)
        ++i;
    const std::atomic<float>* value = i < cache.count ? cache.values[i] : findAndRemember (p, slot, name);
    if (value == nullptr)
        return 0.0f;
    const float v = kv::readValue (value);
    return std::isfinite (v) ? v : 0.0f; // a broken value must not reach a feedback path
}

// While a slot is bypassed, the effects that need recent input (or a fixed latency) still see it.
void feedBypassedEffect (BrimvolterAudioProcessor& p, int slot, float* const* channels, int numChannels, int n)
{
    switch (slot)
    {
        case driveSlot:   p.driveFx.delayDry (channels, numChannels, n); break;
        case chorusSlot:  p.chorusFx.feed (channels, numChannels, n); break;
        case flangerSlot: p.flangerFx.feed (channels, numChannels, n); break;
        case stutterSlot: p.stutterFx.feed (channels, numChannels, n); break;
        case reverseSlot: p.reverseFx.feed (channels, numChannels, n); break;
        // With the slots between them bypassed, the grain records what the stutter just did.
        case grainSlot:   p.grainFx.feed (channels, numChannels, n, &p.stutterFx.getCapture()); break;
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
        case reverbSlot:  p.reverbFx.reset(); break;
        case stutterSlot: p.stutterFx.reset(); break; // players idle, counters 0, arm flags cleared
        case reverseSlot: p.reverseFx.reset(); break;
        case grainSlot:   p.grainFx.reset(); break;   // the capture keeps its recording
        case chorusSlot:
        case flangerSlot:
        default:          break;
    }
}

// Stutter and reverse start a fresh slice when their wet level rises from (almost) nothing.
void rearmEffect (BrimvolterAudioProcessor& p, int slot)
{
    switch (slot)
    {
        case stutterSlot: p.stutterFx.arm(); break;
        case reverseSlot: p.reverseFx.arm(); break;
        default:          break;
    }
}

// Runs a slot's effect in place, fully wet; the chain mixes afterwards. dry holds the slot's input
// (the drive replaces it with its latency-delayed copy).
void runEffect (BrimvolterAudioProcessor& p, int slot, float* const* channels, int numChannels, int n,
                float* const* dry)
{
    auto param = [&p, slot] (const char* name) { return slotParameter (p, slot, name); };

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
        case reverbSlot:
            p.reverbFx.process (channels, numChannels, n, nearestInt (param ("type")), param ("size"), param ("damping"));
            break;
        case stutterSlot:
            p.stutterFx.process (channels, numChannels, n, p.samplesPerBeat, p.subBlockPpq,
                                 kv::beatsForChoice (kv::stutterLengthBeats, param ("length")),
                                 kv::beatsForChoice (kv::stutterRepeatBeats, param ("hold")), param ("decay"), param ("pitch"));
            break;
        case reverseSlot:
            p.reverseFx.process (channels, numChannels, n, p.samplesPerBeat, p.subBlockPpq,
                                 kv::beatsForChoice (kv::reverseLengthBeats, param ("length")));
            break;
        case grainSlot:
            p.grainFx.process (channels, numChannels, n, nearestInt (param ("mode")), param ("size"), param ("density"),
                               param ("pitch"), param ("spray"), param ("feedback"));
            break;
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
    const bool on = slotParameter (*this, slot, "on") > 0.5f;
    const double step = (double) n / (effectSampleRate * 0.01);
    state.fade = on ? (float) std::min ((double) state.fade + step, 1.0)
                    : (float) std::max ((double) state.fade - step, 0.0);

    // 3. Wet target for this call.
    const float previous = state.wetTarget;
    const float target = juce::jlimit (0.0f, 1.0f, slotParameter (*this, slot, "mix") * 0.01f) * state.fade;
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

    runEffect (*this, slot, channels, numCh, n, dry);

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

    crushFx.prepare (effectSampleRate);
    driveFx.prepare (effectSampleRate);
    chorusFx.prepare (effectSampleRate);
    delayFx.prepare (effectSampleRate);
    reverbFx.prepare (effectSampleRate);
    stutterFx.prepare (effectSampleRate); // 4.5 s capture with its anti-alias filters
    flangerFx.prepare (effectSampleRate);
    reverseFx.prepare (effectSampleRate); // 7 s capture
    grainFx.prepare (effectSampleRate);   // 4 s capture with its anti-alias filters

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
    reverbFx.reset();
    stutterFx.reset(); // playback only: the captures keep their recordings
    flangerFx.reset();
    reverseFx.reset();
    grainFx.reset();

    for (auto& slot : effectSlots)
        slot.reset();
}
