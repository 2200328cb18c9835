// The chorus and the flanger: two effects built on one modulated, linearly interpolated delay line.
#include "ChorusFx.h"
#include "FlangerFx.h"
#include "EffectSlot.h"
#include "FastTanh.h"
#include "FxSimd.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Lets a bypassed effect go on recording, so its reads find recent input when it is switched back
// on. A mono input goes into both lines, since the second index becomes min (0, 1) = 0. At least
// one channel is required.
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
    // The write position is the slot to be overwritten next, so delay 1 is the newest stored
    // sample. For length 100, write position 10 and delay 12.25, r is -2.25, wrapped to 97.75: the
    // result is three quarters of the way from line[97] to line[98].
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

// A single subtraction is enough to wrap because both process methods limit the increment to 1.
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
int lfoBlock (float& phase, float increment, int numSamples, float (&sine)[2][maxLfoBlock],
              float (&cosine)[2][maxLfoBlock]) noexcept
{
    const int n = std::min (numSamples, maxLfoBlock);
    alignas (16) float arguments[2][maxLfoBlock + 4] {}; // rows stay 16-byte aligned
    // Filled one sample at a time because each phase builds on the one before; only the sine and
    // cosine run four at a time.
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
            // The last group may be partial: with n = 5 the second group computes four lanes,
            // three of them from the zeroed padding, and only the first is copied. Entries from n
            // onwards are left unset, so callers must not read them.
            for (int j = 0; j < 4 && i + j < n; ++j)
            {
                sine[k][i + j] = sv[j];
                cosine[k][i + j] = cv[j];
            }
        }
    return n;
}
} // namespace

//==============================================================================
ChorusFx::ChorusFx()
{
    // Gives the lines a non-zero length from the start, which feed and process need for their
    // indexing.
    prepare (48000.0);
}

void ChorusFx::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    // 50 ms plus 8 samples, 2408 at 48 kHz. The longest delay process asks for is 18 ms, or 864
    // samples, well inside the range readLine accepts.
    const auto length = (size_t) std::floor (newSampleRate * 0.05) + 8;
    for (auto& line : lines)
        line.assign (length, 0.0f);
    // Needed although the lines are already silent: after a change to a lower rate the old write
    // position could lie past the end of the shorter lines.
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
    // The delay swings around 12 ms by up to 6 ms. At 48 kHz and depth 100 that is 576 plus or
    // minus 288 samples, at depth 50 plus or minus 144.
    const float centre = 0.012f * sampleRate;
    const float swing = 0.006f * sampleRate * clampParameter (depth, 0.0f, 100.0f) * 0.01f;
    // The rate in cycles per second becomes cycles per sample; the limit of 1 is what advancePhase
    // relies on.
    const float increment = std::min (clampParameter (rate, 0.0f, 1.0e6f) / sampleRate, 1.0f);

    float sine[2][maxLfoBlock], cosine[2][maxLfoBlock];
    for (int start = 0; start < numSamples;)
    {
        // A call of 70 samples runs as 32, 32 and 6; lfoPhase carries over, so the sweep has no
        // seam between blocks or calls.
        const int n = lfoBlock (lfoPhase, increment, numSamples - start, sine, cosine);
        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < numCh; ++k)
            {
                const float delay = centre + swing * sine[k][i];
                float* line = lines[k].data();
                const float out = readLine (line, length, writeIndex, delay);
                // The buffer is processed in place, so the input must be stored before the output
                // replaces it. The output is the delayed signal alone, with no dry part mixed in.
                line[writeIndex] = channels[k][start + i];
                channels[k][start + i] = out;
            }
            // Moved on only after both channels, which share one write position.
            if (++writeIndex >= length)
                writeIndex = 0;
        }
        start += n;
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
    // 20 ms plus 8 samples, 968 at 48 kHz, against a longest delay of 8 ms, or 384 samples.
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

// Stores the plain input without any feedback, and leaves the oscillator where it stopped.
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
    // The sweep above the 0.3 ms minimum. At 48 kHz depth 100 gives 369.6 samples, so delays run
    // from 14.4 to 384; at depth 0 the delay rests at the minimum.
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
                // Maps the cosine to 0..1. After a reset the first channel starts at the shortest
                // delay (cosine 1, sweep 0), while the second, a quarter cycle ahead, starts
                // halfway.
                const float sweep = 0.5f - 0.5f * cosine[k][i];
                const float delay = minDelay + sweep * range;
                g[k] = readLine (lines[k].data(), length, writeIndex, delay);
            }
            // This local array hides the parameter of the same name, whose clamped value is
            // already in fb. For mono the second lane stays unused.
            float feedback[2] = { fb * g[0], fb * g[1] };
            fastTanh2 (feedback[0], feedback[1]);
            for (int k = 0; k < numCh; ++k)
            {
                // The line stores input plus feedback, so each echo is delayed again on its next
                // pass. The channel is overwritten afterwards because its input is still needed
                // here.
                lines[k][(size_t) writeIndex] = channels[k][start + i] + feedback[k];
                channels[k][start + i] = g[k];
            }
            if (++writeIndex >= length)
                writeIndex = 0;
        }
        start += n;
    }
}

void ChorusFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params.depth = EffectParam (parameters.find ("depth"));
    params.rate = EffectParam (parameters.find ("rate"));
    prepare (newSampleRate);
}

void ChorusFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The cast selects the overload taking const samples; without it this method would call itself
    // without end.
    feed (static_cast<const float* const*> (channels), numChannels, numSamples);
}

void ChorusFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext&) noexcept
{
    // Parameters are read once per call, so depth and rate hold still for the whole buffer.
    process (channels, numChannels, numSamples, params.depth.get(), params.rate.get());
}

void FlangerFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params.rate = EffectParam (parameters.find ("rate"));
    params.depth = EffectParam (parameters.find ("depth"));
    params.feedback = EffectParam (parameters.find ("feedback"));
    prepare (newSampleRate);
}

void FlangerFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    feed (static_cast<const float* const*> (channels), numChannels, numSamples);
}

void FlangerFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext&) noexcept
{
    // The order is rate, depth, feedback, whereas the chorus takes depth before rate. All are
    // floats, so the compiler would not notice a swap.
    process (channels, numChannels, numSamples, params.rate.get(), params.depth.get(), params.feedback.get());
}
} // namespace kv
