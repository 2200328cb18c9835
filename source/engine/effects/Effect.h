#pragma once

#include <atomic>
#include <cmath>

namespace kv
{
// One named pointer to an effect parameter's effective value.
struct EffectParamRef
{
    char name[16] {};
    const std::atomic<float>* value = nullptr;
};

constexpr int maxEffectParams = 10;

// A slot's parameter table as an effect binds it: the short names after "fx_<effect>_" and the
// effective value each reads. Searched only while binding, never on the audio thread.
class EffectParameters
{
public:
    EffectParameters() = default;
    EffectParameters (const EffectParamRef* tableEntries, int tableSize) noexcept
        : entries (tableEntries), size (tableEntries != nullptr && tableSize > 0 ? tableSize : 0) {}

    // The value a short name reads, or nullptr when the table lacks it.
    const std::atomic<float>* find (const char* shortName) const noexcept;

private:
    const EffectParamRef* entries = nullptr;
    int size = 0;
};

// The number nearest a choice parameter's value (halves away from zero); a value that is not a
// number gives 0.
inline int nearestInt (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    return (int) std::lround (value < -1.0e6f ? -1.0e6f : (1.0e6f < value ? 1.0e6f : value));
}

// One parameter of an effect, bound once when the effect is prepared. Reads the current
// effective value; a name the table lacked reads 0, and so does a value that is not finite, so a
// broken value never reaches a feedback path.
class EffectParam
{
public:
    EffectParam() = default;
    explicit EffectParam (const std::atomic<float>* boundValue) noexcept : value (boundValue) {}
    // The table's value of that short name.
    EffectParam (const EffectParameters& table, const char* shortName) noexcept : value (table.find (shortName)) {}

    float get() const noexcept
    {
        if (value == nullptr)
            return 0.0f;
        const float v = value->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : 0.0f;
    }
    int nearest() const noexcept { return nearestInt (get()); }

private:
    const std::atomic<float>* value = nullptr;
};

// What an effect reads besides its input and its parameters, for one call.
struct EffectContext
{
    double tempo = 120.0;            // beats per minute
    double samplesPerBeat = 24000.0; // at the effect's sample rate
    double ppq = 0.0;                // transport position of the block's first sample, in beats
    // The chain's copy of the block's input, which it mixes back with the output: an effect whose
    // output lags its input (the drive) delays this copy alike. One pointer per channel.
    float* const* dry = nullptr;
};

// What every effect of the chain does. The chain calls one of these per slot and block (never
// per sample): the effects' inner loops are their own.
class Effect
{
public:
    virtual ~Effect() = default;

    // Sizes the buffers for the rate (allocates), binds the parameters and resets.
    virtual void prepare (double sampleRate, const EffectParameters& parameters) = 0;
    // A clean start: nothing of the earlier signal sounds afterwards (the capture buffers of the
    // replaying effects keep their recordings, which is what they are for).
    virtual void reset() noexcept = 0;
    // The slot comes back from bypass: a fresh start of what bypass did not keep running (by
    // default everything).
    virtual void resume() noexcept { reset(); }
    // While the slot is bypassed: what must keep listening (a delay line, a capture) hears the
    // input; an effect with latency delays the channels in place by it, so the slot delays alike on
    // and off. By default nothing.
    virtual void feed (float* const* channels, int numChannels, int numSamples) noexcept
    {
        (void) channels;
        (void) numChannels;
        (void) numSamples;
    }
    // The effect's wet level rose from nothing: a slice-based effect starts a fresh slice.
    virtual void arm() noexcept {}
    // In place, fully wet (the chain mixes afterwards). At most 32 samples.
    virtual void process (float* const* channels, int numChannels, int numSamples,
                          const EffectContext& context) noexcept = 0;
};
} // namespace kv
