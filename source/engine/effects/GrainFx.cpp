/*
 * Plays overlapping windowed grains from a recording of the input. For each sample, processing
 * records the input, with feedback from the previous output if set (unless frozen), counts down to
 * the next grain, sums the active grains and writes the scaled result back in place. A grain's
 * state is kept twice, as its active flag and as a bit of activeMask, and the two must change
 * together. The overloads that take the parameter table or the context bind or read values and
 * pass them to the plain ones.
 */
#include "GrainFx.h"
#include "FastTanh.h"

#include <cmath>

namespace kv
{
namespace
{
    // Needed before the clamps: NaN compares false with both limits, so jlimit alone would let it
    // through.
    inline float finiteOr (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }

    // Index of the lowest set bit of a non-zero mask.
    inline int lowestBit (std::uint64_t mask) noexcept
    {
       #if defined(__GNUC__) || defined(__clang__)
        return __builtin_ctzll (mask);
       #else
        int i = 0;
        while ((mask & 1u) == 0)
        {
            mask >>= 1;
            ++i;
        }
        return i;
       #endif
    }

    // One bit per slot; maxGrains must stay below 64, since shifting by 64 is undefined.
    constexpr std::uint64_t allGrains = (std::uint64_t (1) << GrainFx::maxGrains) - 1;
}

GrainFx::GrainFx()
{
    prepare (48000.0);
}

void GrainFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    capture.prepare (captureSeconds, sampleRate, true);
    // Comes after the capture is sized, because the head position is worked out from its length
    // and write index.
    reset();
}

void GrainFx::headAtNewestFrame() noexcept
{
    const int length = capture.getLength();
    // The newest frame lies one before the write index; adding length first avoids a negative
    // remainder, so length 100 with index 0 gives 99.
    headPosition = length > 0 ? (capture.getWriteIndex() + length - 1) % length : 0;
}

void GrainFx::reset() noexcept
{
    for (auto& g : grains)
        g.active = false;
    activeMask = 0;
    seed = initialSeed;
    feedbackLeft = feedbackRight = 0.0f;
    // The first processed sample takes this to -1 and so starts a grain at once.
    nextGrainIn = 0.0;
    // A Freeze straight after a reset plays from the newest recorded audio.
    headAtNewestFrame();
}

void GrainFx::feed (const float* const* channels, int numChannels, int numSamples,
                    const CaptureBuffer* sameSignal) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (sameSignal != nullptr)
        capture.pushLike (*sameSignal, channels, numChannels, numSamples);
    else
        capture.push (channels, numChannels, numSamples);
}

std::uint32_t GrainFx::nextDraw() noexcept
{
    seed = (seed * 0x5deece66dULL + 11) & ((1ULL << 48) - 1);
    return (std::uint32_t) (seed >> 16);
}

int GrainFx::getNumActiveGrains() const noexcept
{
    int count = 0;
    for (auto& g : grains)
        count += g.active ? 1 : 0;
    return count;
}

void GrainFx::spawnGrain (int head, double length, double ratio, float spray, int mode) noexcept
{
    const std::uint64_t free = ~activeMask & allGrains;
    if (free == 0)
        return; // all 48 playing: this grain is skipped
    const int index = lowestBit (free); // the first inactive slot
    Grain* slot = &grains[index];
    activeMask |= std::uint64_t (1) << index;

    const bool reversed = mode == Reverse || (mode == Both && nextBool());
    // The span the grain reads behind the head: a frozen or reversed grain reads its whole span
    // from the past; a forward grain faster than real time starts far enough back not to overtake
    // the recording.
    const double lookBack = (reversed || mode == Freeze) ? length * ratio : juce::jmax ((ratio - 1.0) * length, 0.0);
    // With no spray, ratio 2 and length 4800, a forward grain starts 4800 + 64 = 4864 samples
    // back; it reads 9600 while the recording advances 4800, so it ends 64 behind the head.
    const double back = (double) nextUnit() * spray * 0.01 * 1.5 * sampleRate + lookBack + 64.0;

    auto& g = *slot;
    g.active = true;
    g.length = length;
    g.age = 0.0;
    g.speed = reversed ? -ratio : ratio;
    g.readPosition = reversed ? (double) head - (back - lookBack) : (double) head - back;
    g.windowCos = 1.0;
    g.windowSin = 0.0;
    // One full turn over the grain, so the raised-cosine window starts and ends near zero.
    const double step = juce::MathConstants<double>::twoPi / length;
    g.stepCos = std::cos (step);
    g.stepSin = std::sin (step);

    // Pan lies between -0.6 and 0.6, and the squared gains sum to about 2 throughout: 0.6 gives
    // about 0.63 left and 1.26 right.
    const float p = (2.0f * juce::jmin (nextUnit(), 0.9999999f) - 1.0f) * 0.6f;
    g.gainLeft = std::sqrt ((1.0f - p) * 0.5f) * 1.4142135f;
    g.gainRight = std::sqrt ((1.0f + p) * 0.5f) * 1.4142135f;
}

void GrainFx::process (float* const* channels, int numChannels, int n,
                       int mode, float sizeMs, float density, float pitch, float spray, float feedback) noexcept
{
    if (channels == nullptr || numChannels <= 0 || n <= 0 || capture.getLength() <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    mode = juce::jlimit (0, 3, mode);
    const double grainLength = juce::jlimit (64.0, juce::jmax (64.0, 0.6 * sampleRate),
                                             (double) finiteOr (sizeMs, 10.0) * 0.001 * sampleRate);
    const double ratio = std::pow (2.0, (double) juce::jlimit (-24.0f, 24.0f, finiteOr (pitch, 0.0f)) / 12.0);
    // At most one grain starts per sample, so densities beyond the sample rate change nothing.
    const double interval = sampleRate / juce::jlimit (0.5, sampleRate, (double) finiteOr (density, 0.5f));
    // Uncorrelated grains add up by the root of their number: 4800 samples every 2400 overlap
    // twice, giving a gain of 0.71. The floor of 1 keeps sparse grains from being boosted.
    const double overlap = juce::jmax (grainLength / interval, 1.0);
    const float norm = (float) (1.0 / std::sqrt (overlap));
    const float sprayAmount = juce::jlimit (0.0f, 100.0f, finiteOr (spray, 0.0f));
    // Feedback goes through tanh, so the recording stays bounded at any amount.
    const float f = juce::jlimit (0.0f, 0.9f, finiteOr (feedback, 0.0f) * 0.01f);
    const bool frozen = mode == Freeze;

    float* out[2] = { channels[0], numChannels > 1 ? channels[1] : nullptr };

    for (int i = 0; i < n; ++i)
    {
        const float inL = out[0][i];
        const float inR = out[1] != nullptr ? out[1][i] : inL;

        if (! frozen)
        {
            // Taken before the push, so it names the frame being written now; Freeze leaves it
            // where it was.
            headPosition = capture.getWriteIndex();
            if (f > 0.0f)
            {
                float feedL = f * feedbackLeft, feedR = f * feedbackRight;
                fastTanh2 (feedL, feedR);
                capture.pushFrame (inL + feedL, inR + feedR);
            }
            else
            {
                capture.pushFrame (inL, inR);
            }
        }

        nextGrainIn -= 1.0;
        if (nextGrainIn <= 0.0)
        {
            // Intervals jitter between 0.75 and 1.25 of the mean.
            nextGrainIn += (0.75 + 0.5 * (double) nextUnit()) * interval;
            spawnGrain (headPosition, grainLength, ratio, sprayAmount, mode);
        }

        float sumL = 0.0f, sumR = 0.0f;
        // The active grains in slot order.
        for (std::uint64_t pending = activeMask; pending != 0; pending &= pending - 1)
        {
            const int index = lowestBit (pending);
            auto& g = grains[index];
            const float w = (float) (0.5 - 0.5 * g.windowCos);
            // Faster grains read the low-passed copies, so they do not alias.
            const double speed = std::abs (g.speed);
            // The 0.01 margins keep a ratio that rounds just above 1 or 2 on the lower level.
            const int level = (capture.getNumLevels() == 1 || speed <= 1.01) ? 0 : (speed <= 2.01 ? 1 : 2);
            float sL, sR;
            capture.readFrame (level, g.readPosition, sL, sR);
            sumL += sL * w * g.gainLeft;
            sumR += sR * w * g.gainRight;

            g.readPosition += g.speed;
            g.age += 1.0;
            // Rotates the window angle by one step without a cosine call; c is held back because
            // the sine still needs the old windowCos.
            const double c = g.windowCos * g.stepCos - g.windowSin * g.stepSin;
            g.windowSin = g.windowSin * g.stepCos + g.windowCos * g.stepSin;
            g.windowCos = c;
            if (g.age >= g.length)
            {
                g.active = false;
                // The loop walks its own copy of the mask, so clearing the bit here skips no other
                // grain.
                activeMask &= ~(std::uint64_t (1) << index);
            }
        }

        const float outL = sumL * norm;
        const float outR = sumR * norm;
        feedbackLeft = outL;
        feedbackRight = outR;
        if (out[1] != nullptr)
        {
            out[0][i] = outL;
            out[1][i] = outR;
        }
        else
        {
            out[0][i] = (outL + outR) * 0.5f;
        }
    }
}

void GrainFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "mode" },  { parameters, "size" },  { parameters, "density" },
               { parameters, "pitch" }, { parameters, "spray" }, { parameters, "feedback" } };
    prepare (newSampleRate);
}

void GrainFx::feed (float* const* channels, int numChannels, int numSamples) noexcept
{
    feed (channels, numChannels, numSamples, sameSignalCapture);
}

void GrainFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext&) noexcept
{
    // Values are read once per call and hold for the whole block; grains already playing keep the
    // length, speed and pan they started with.
    process (channels, numChannels, numSamples, params.mode.nearest(), params.size.get(), params.density.get(),
             params.pitch.get(), params.spray.get(), params.feedback.get());
}
} // namespace kv
