#include "ReverbFx.h"
#include "FxSimd.h"
#include "EffectSlot.h"
#include "engine/simd/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
    // Indexed by the type number. The sixteen leading values are line times in milliseconds before
    // the size control scales them by 0.55 to 1.45, so a 12.1 ms line at full size becomes 17.5
    // ms, about 842 samples at 48 kHz. Longer times or a wider scale also need a larger line ring
    // in prepare().
    const ReverbType reverbTypes[3] = {
        // Room
        { { 12.1f, 13.3f, 14.9f, 16.1f, 17.9f, 19.3f, 21.1f, 22.9f, 25.1f, 27.1f, 29.3f, 31.9f, 34.7f, 37.1f, 40.3f, 43.7f },
          0.25f, 2.2f, 3.0f, 0.62f, 0.6f, 0.25f, 0.71f, 1.0f, 0.62f },
        // Hall
        { { 31.3f, 34.7f, 37.9f, 41.3f, 44.9f, 48.7f, 52.9f, 57.1f, 61.9f, 66.7f, 72.1f, 77.9f, 83.9f, 90.7f, 97.3f, 104.9f },
          0.9f, 11.0f, 16.0f, 0.7f, 1.0f, 0.55f, 0.37f, 1.0f, 0.6f },
        // Plate
        { { 7.3f, 8.9f, 10.3f, 11.9f, 13.7f, 15.1f, 16.9f, 18.7f, 20.3f, 22.1f, 24.7f, 26.9f, 29.3f, 31.7f, 34.3f, 37.1f },
          0.5f, 6.0f, 0.0f, 0.75f, 0.8f, 0.35f, 0.53f, 0.55f, 0.52f },
    };

    // Base times for the four allpasses in series. The type scales them, and the second side gets
    // a further factor of 1.037 so that the two sides do not repeat in step.
    constexpr float diffuserTimesMs[4] = { 4.771f, 3.595f, 12.73f, 9.307f };
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // jlimit lets a NaN through, because every comparison with it is false. One NaN reaching a
    // line length or a filter coefficient would circulate in the feedback rings until the next
    // reset, so parameters pass through here before they are clamped.
    inline float finiteOr (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }

    // One allpass of the input diffusion over a run of samples in place: for each x,
    // v = ring[write - delay]; t = x + g v; ring[write] = t; x = v - g t; write advances.
    void allpassRun (float* ring, int length, int write, int delay, float g, float* x, int count) noexcept
    {
        using kv::fxsimd::V4;
        const V4 gv = V4::set1 (g);
        // The delay must lie in 1 .. length - 1, so one addition brings the position back into the
        // ring. With length 964, write 10 and delay 229, r is -219 and becomes 745.
        int r = write - delay;
        if (r < 0)
            r += length;
        // Each pass ends at whichever comes first: the end of the input, of the write stretch or
        // of the read stretch. With length 964, write 950, r 721 and 32 samples, the first pass
        // does 14; write then wraps to 0, r is 735, and the second pass does the other 18.
        for (int i = 0; i < count;)
        {
            // A stretch where neither position wraps.
            const int run = std::min ({ count - i, length - write, length - r });
            float* const in = ring + r;
            float* const out = ring + write;
            float* const xs = x + i;
            int k = 0;
            // Four lanes load before any of them stores. With a delay of 2, lanes 2 and 3 would
            // need the values that lanes 0 and 1 are about to write, so delays under 4 go entirely
            // through the scalar loop.
            if (delay >= 4)
                for (; k + 4 <= run; k += 4)
                {
                    const V4 v = V4::loadu (in + k);
                    const V4 t = V4::loadu (xs + k) + gv * v;
                    t.storeu (out + k);
                    (v - gv * t).storeu (xs + k);
                }
            // Finishes the one to three samples left in the stretch, or the whole stretch when the
            // delay is short.
            for (; k < run; ++k)
            {
                const float v = in[k];
                const float t = xs[k] + g * v;
                out[k] = t;
                xs[k] = v - g * t;
            }
            i += run;
            write += run;
            r += run;
            if (write >= length)
                write = 0;
            if (r >= length)
                r = 0;
        }
    }
}

namespace
{
    using kv::fxsimd::V4;

    // One group of lines' read state (as many lines as the value type has lanes) for one run over
    // a chunk: the phasor, damping and high-pass states and the per-block values, in registers.
    template <typename V>
    struct LineGroup
    {
        KV_FX_INLINE LineGroup (float* const* lines, const ReverbLineState& state, int k) noexcept
            : sn (V::loadu (state.sine + k)), cs (V::loadu (state.cosine + k)), damp (V::loadu (state.damp + k)),
              high (V::loadu (state.high + k)), sc (V::loadu (state.stepCos + k)), ss (V::loadu (state.stepSin + k)),
              length (V::loadu (state.length + k)), gain (V::loadu (state.gain + k)), rings (lines + k)
        {
        }

        // One sample: rotate the phasor, read each line behind the write position, damp it.
        template <bool ShortRings>
        KV_FX_INLINE V step (V writeV, V one, V depth, V maxOffset, V capacity, V aDamp, V aHigh) noexcept
        {
            const V offset = V::min (length + (sn + one) * depth, maxOffset);
            const V nextSin = sn * sc + cs * ss;
            cs = cs * sc - sn * ss;
            sn = nextSin;

            const V value = kv::fxsimd::readTwiceGuardedRings<ShortRings> (rings, capacity, writeV - offset);
            damp = damp + (value - damp) * aDamp;
            high = high + (damp - high) * aHigh;
            return (damp - high) * gain;
        }

        KV_FX_INLINE void save (const ReverbLineState& state, int k) const noexcept
        {
            sn.storeu (state.sine + k);
            cs.storeu (state.cosine + k);
            damp.storeu (state.damp + k);
            high.storeu (state.high + k);
        }

        V sn, cs, damp, high;
        const V sc, ss, length, gain;
        const float* const* const rings;
    };

    // The modulated, damped line reads of a chunk: two groups of lines side by side (two
    // independent chains for the damping recursions) with their state in registers; rows of
    // sixteen line outputs per sample. Every lane computes the same at every width.
    template <typename V, bool ShortRings>
    KV_FX_INLINE void readLines (float (*o)[ReverbFx::numLines], int c, int write, int capacity, float* const* lines,
                                 const ReverbLineState& state) noexcept
    {
        const V one = V::set1 (1.0f);
        const V depth = V::set1 (state.depth);
        const V maxOffset = V::set1 (state.maxOffset);
        const V aDamp = V::set1 (state.aDamp);
        const V aHigh = V::set1 (state.aHigh);
        const V capacityV = V::set1 ((float) capacity);
        for (int k = 0; k < ReverbFx::numLines; k += 2 * V::width)
        {
            LineGroup<V> first (lines, state, k);
            LineGroup<V> second (lines, state, k + V::width);
            int w = write;
            V writeV = V::set1 ((float) w);
            for (int i = 0; i < c; ++i)
            {
                first.template step<ShortRings> (writeV, one, depth, maxOffset, capacityV, aDamp, aHigh).storeu (o[i] + k);
                second.template step<ShortRings> (writeV, one, depth, maxOffset, capacityV, aDamp, aHigh).storeu (o[i] + k + V::width);
                if (++w >= capacity)
                {
                    w = 0;
                    writeV = V::zero();
                }
                else
                {
                    writeV = writeV + one;
                }
            }
            first.save (state, k);
            second.save (state, k + V::width);
        }
    }

#if KV_SIMD_WIDE
    // Eight lines a group: both halves of the network at once.
    KV_SIMD_TARGET_AVX2 void readLinesAvx2 (float (*o)[ReverbFx::numLines], int c, int write, int capacity,
                                            float* const* lines, const ReverbLineState& state) noexcept
    {
        readLines<simd::F8, false> (o, c, write, capacity, lines, state);
    }
#endif

    // The line reads at the width the processor runs now (sixteen lines are two groups of eight at
    // most, so the sixteen-lane level runs the eight-lane form).
    void readLinesAtActiveWidth (float (*o)[ReverbFx::numLines], int c, int write, int capacity, float* const* lines,
                                 const ReverbLineState& state) noexcept
    {
#if KV_SIMD_WIDE
        if (simd::active() != simd::Width::sse2)
            return readLinesAvx2 (o, c, write, capacity, lines, state);
#endif
        if (capacity + 2 < 65535)
            readLines<V4, true> (o, c, write, capacity, lines, state);
        else
            readLines<V4, false> (o, c, write, capacity, lines, state);
    }
}

// Any number other than 1 or 2, negatives included, selects the first type. The reference points
// into a static table, so its address can serve as the identity that phasorStepsFor compares.
const ReverbType& getReverbType (int type) noexcept
{
    return (type == 1 || type == 2) ? reverbTypes[type] : reverbTypes[0];
}

// Gives the rings a size straight away, so process() has valid memory even before a caller
// supplies its own rate.
ReverbFx::ReverbFx()
{
    prepare (48000.0);
}

void ReverbFx::prepare (double newSampleRate)
{
    // The rate is a divisor in nearly every block value, so zero, negative, infinite and NaN rates
    // are replaced by 48 kHz.
    sampleRate = (float) (newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0);
    const double rate = (double) sampleRate;

    // Sized for the longest line at full size: 104.9 ms times 1.45 is 152.1 ms, just under the
    // 153.7 ms here. At 48 kHz that is 7301 samples in a ring of 7442, which leaves room for the
    // modulation.
    lineCapacity = (int) std::ceil (rate * 0.1537) + 64;
    for (auto& line : lines)
        line.assign ((size_t) lineCapacity + 2, 0.0f); // plus copies of samples 0 and 1 at the end

    preDelayCapacity = (int) std::ceil (rate * 0.06) + 4;
    for (auto& ring : preDelay)
        ring.assign ((size_t) preDelayCapacity, 0.0f);

    // All eight diffuser rings get the same length, which lets process() move them with a single
    // write index.
    diffuserLength = (int) std::ceil (rate * 0.02) + 4;
    for (auto& side : diffusers)
        for (auto& ring : side)
            ring.assign ((size_t) diffuserLength, 0.0f);

    phasorStepsFor = nullptr; // the steps depend on the rate
    clearMemos();             // and so do the remembered block values
    // Has to come after the resizing. Write positions and glided lengths left over from a larger
    // ring could point outside a smaller one.
    reset();
}

// Most of these values depend on the sample rate without having it in their key. The line gain,
// for instance, is keyed on length and decay alone, so an entry from the old rate would still
// match after a rate change.
void ReverbFx::clearMemos() noexcept
{
    for (auto& m : lineGainMemo)
        m = {};
    smoothingMemo = {};
    outputGainMemo = {};
    dampMemo = {};
    highPassMemo = {};
    balanceMemo = {};
}

// Clears what the audio has left behind and allocates nothing. Ring sizes, remembered block values
// and phasor steps stay, since they depend on the rate, the type or the parameters and not on the
// signal.
void ReverbFx::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& ring : preDelay)
        std::fill (ring.begin(), ring.end(), 0.0f);
    for (auto& side : diffusers)
        for (auto& ring : side)
            std::fill (ring.begin(), ring.end(), 0.0f);
    lineWrite = 0;
    preDelayWrite = 0;
    for (auto& side : diffuserWrite)
        for (auto& w : side)
            w = 0;

    for (int k = 0; k < numLines; ++k)
    {
        smoothedLength[k] = 0.0f;
        feedbackGain[k] = 0.0f;
        dampState[k] = 0.0f;
        highPassState[k] = 0.0f;
        // Phases spread over the circle so the lines do not move together.
        phasorSin[k] = std::sin ((float) k * 0.3927f);
        phasorCos[k] = std::cos ((float) k * 0.3927f);
    }

    smoothedPreDelay = 0.0f;
    smoothedDepth = 0.0f;
    smoothedOutputGain = 0.0f;
    // Makes the next block use a glide factor of 1, so the zeros set above are replaced by their
    // targets before anything reads them.
    started = false;

    for (int c = 0; c < 2; ++c)
    {
        dcInput[c] = 0.0f;
        dcOutput[c] = 0.0f;
        level[c] = 0.0f;
        balanceGain[c] = 1.0f;
    }
}

void ReverbFx::updatePhasorSteps (const ReverbType& t) noexcept
{
    for (int k = 0; k < numLines; ++k)
    {
        const double angle = (1.0 + 0.037 * k) * juce::MathConstants<double>::twoPi * t.modRateHz / sampleRate;
        stepCos[k] = (float) std::cos (angle);
        stepSin[k] = (float) std::sin (angle);
    }
    phasorStepsFor = &t;
}

void ReverbFx::process (float* const* channels, int numChannels, int n, int type, float size, float damping) noexcept
{
    if (channels == nullptr || numChannels <= 0 || n <= 0 || lineCapacity <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Block values, glided over about 60 ms (the first call after a reset jumps).
    const auto& T = getReverbType (type);
    const float s = juce::jlimit (0.0f, 1.0f, finiteOr (size, 0.0f) * 0.01f);
    const float h = started ? smoothingMemo.get ((float) n, 0.0f, [&] { return 1.0f - std::exp (-(float) n / (0.06f * sampleRate)); })
                            : 1.0f;

    const float decay = T.decayMin + (T.decayMax - T.decayMin) * s * s;
    const float lengthFactor = 0.55f + 0.9f * s;
    const float maxLength = (float) (lineCapacity - 40);
    for (int k = 0; k < numLines; ++k)
    {
        const float target = juce::jlimit (8.0f, maxLength, T.lineTimesMs[k] * 0.001f * lengthFactor * sampleRate);
        smoothedLength[k] += (target - smoothedLength[k]) * h;
        // Every line loses 60 dB over the decay time, whatever its length.
        feedbackGain[k] = lineGainMemo[k].get (smoothedLength[k], decay, [&]
                                               { return std::pow (10.0f, -3.0f * smoothedLength[k] / (decay * sampleRate)); });
    }

    const float preDelayTarget = juce::jlimit (0.0f, (float) (preDelayCapacity - 2), T.preDelayMs * 0.001f * (s + 0.5f) * sampleRate);
    smoothedPreDelay += (preDelayTarget - smoothedPreDelay) * h;
    const float decayGain = outputGainMemo.get (decay, 0.0f, [&] { return std::pow (decay, -0.22f); });
    smoothedOutputGain += (decayGain * T.outputGain - smoothedOutputGain) * h;
    started = true;
    smoothedDepth += (T.modDepthMs * 0.001f * sampleRate - smoothedDepth) * h;

    const float dampAmount = juce::jlimit (0.0f, 1.0f, finiteOr (damping, 0.0f) * 0.01f);
    const float aDamp = dampMemo.get (dampAmount, T.dampingCurve, [&]
    {
        const float cutoff = 18000.0f * std::pow (1.0f / 12.0f, dampAmount * T.dampingCurve);
        return 1.0f - std::exp (-twoPi * juce::jmin (cutoff, 0.45f * sampleRate) / sampleRate);
    });
    const float aHigh = highPassMemo.get (sampleRate, 0.0f, [&] { return 1.0f - std::exp (-twoPi * 70.0f / sampleRate); });
    const float dcPole = 1.0f - twoPi * 5.0f / sampleRate;

    if (phasorStepsFor != &T)
        updatePhasorSteps (T);

    int diffuserDelay[2][4];
    for (int j = 0; j < 2; ++j)
        for (int a = 0; a < 4; ++a)
        {
            const float ms = diffuserTimesMs[a] * T.diffusionScale * (j == 1 ? 1.037f : 1.0f);
            diffuserDelay[j][a] = juce::jlimit (1, diffuserLength - 1, (int) (ms * 0.001f * sampleRate));
        }
    const float g = T.diffusion;

    // The read offset stays inside the ring even at full modulation depth.
    const float maxOffset = (float) (lineCapacity - 3);
    const float depth = smoothedDepth;

    float* linePointers[numLines];
    for (int k = 0; k < numLines; ++k)
        linePointers[k] = lines[k].data();

    // The per-sample state lives in locals for the block (nothing the loop stores into the rings
    // can then be mistaken for it) and goes back at the end.
    alignas (16) float sinState[numLines], cosState[numLines], dampLocal[numLines], highLocal[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        sinState[k] = phasorSin[k];
        cosState[k] = phasorCos[k];
        dampLocal[k] = dampState[k];
        highLocal[k] = highPassState[k];
    }
    const ReverbLineState lineState { sinState, cosState, dampLocal, highLocal, stepCos, stepSin, smoothedLength,
                                      feedbackGain, depth, maxOffset, aDamp, aHigh };
    float* const pre[2] = { preDelay[0].data(), preDelay[1].data() };
    const int preCapacity = preDelayCapacity;
    const float preDelaySamples = smoothedPreDelay;
    int preWrite = preDelayWrite;
    float* const diffuser[2][4] = { { diffusers[0][0].data(), diffusers[0][1].data(), diffusers[0][2].data(), diffusers[0][3].data() },
                                    { diffusers[1][0].data(), diffusers[1][1].data(), diffusers[1][2].data(), diffusers[1][3].data() } };
    const int diffLength = diffuserLength;
    // The eight allpass rings share their length and all start at 0 on a reset, so their write
    // indices always move together: one index stands for all of them.
    int diffWrite = diffuserWrite[0][0];
    int write = lineWrite;
    const float outputGain = smoothedOutputGain;
    float dcIn[2] = { dcInput[0], dcInput[1] };
    float dcOut[2] = { dcOutput[0], dcOutput[1] };

    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : nullptr;
    const bool stereo = right != nullptr;
    double sumSquares[2] = { 0.0, 0.0 };

    // The block runs in chunks, each stage over the whole chunk before the next. Every line is read
    // at least its smoothed length behind the write position, so while a chunk is shorter than the
    // shortest line (less a margin for the interpolation) its reads only see frames written before
    // it, and reading all of them before writing any gives exactly the sample-by-sample result.
    float shortestLine = smoothedLength[0];
    for (int k = 1; k < numLines; ++k)
        shortestLine = std::min (shortestLine, smoothedLength[k]);
    const int chunkLimit = juce::jlimit (1, maxChunk, (int) shortestLine - 2);

    for (int start = 0; start < n;)
    {
        const int c = std::min (chunkLimit, n - start);
        float* const chunkLeft = left + start;
        float* const chunkRight = stereo ? right + start : chunkLeft;

        // 1. Pre-delay. Unless it is shorter than a sample (or nearly as long as the ring), no read
        // of a chunk reaches a frame the same chunk writes after it, so the chunk is written first
        // and read four samples at a time.
        alignas (16) float side[2][maxChunk];
        int frame = 0;
        // One frame read behind the write position (already written), then the write position moved on.
        const auto readPreDelay = [&] (int at)
        {
            float pos = (float) preWrite - preDelaySamples;
            if (pos < 0.0f)
                pos += (float) preCapacity;
            int i0 = (int) pos;
            const float frac = pos - (float) i0;
            if (i0 >= preCapacity)
                i0 -= preCapacity;
            const int i1 = i0 + 1 >= preCapacity ? 0 : i0 + 1;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float a = pre[ch][i0];
                side[ch][at] = a + (pre[ch][i1] - a) * frac;
            }
            if (++preWrite >= preCapacity)
                preWrite = 0;
        };
        if (preDelaySamples >= 1.0f && preDelaySamples < (float) (preCapacity - maxChunk - 2))
        {
            for (int k = 0, w = preWrite; k < c;)
            {
                const int run = std::min (c - k, preCapacity - w);
                std::copy (chunkLeft + k, chunkLeft + k + run, pre[0] + w);
                std::copy (chunkRight + k, chunkRight + k + run, pre[1] + w);
                k += run;
                w += run;
                if (w >= preCapacity)
                    w = 0;
            }
            const V4 capacity = V4::set1 ((float) preCapacity);
            const V4 delaySamples = V4::set1 (preDelaySamples);
            const V4 steps = V4::set (0.0f, 1.0f, 2.0f, 3.0f);
            for (; frame + 4 <= c && preWrite + 4 <= preCapacity; frame += 4)
            {
                // The same per lane as the sample-by-sample form below; lane values are built in
                // registers (loading a vector just stored lane by lane would stall).
                V4 pos = (V4::set1 ((float) preWrite) + steps) - delaySamples;
                pos = V4::select (V4::lessThan (pos, V4::zero()), pos + capacity, pos);
                alignas (16) float positions[4];
                pos.store (positions);
                int first[4], second[4], whole[4];
                for (int j = 0; j < 4; ++j)
                {
                    int i0 = (int) positions[j];
                    whole[j] = i0;
                    if (i0 >= preCapacity)
                        i0 -= preCapacity;
                    first[j] = i0;
                    second[j] = i0 + 1 >= preCapacity ? 0 : i0 + 1;
                }
                const V4 frac = pos - V4::set ((float) whole[0], (float) whole[1], (float) whole[2], (float) whole[3]);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float* ring = pre[ch];
                    const V4 a = V4::set (ring[first[0]], ring[first[1]], ring[first[2]], ring[first[3]]);
                    const V4 b = V4::set (ring[second[0]], ring[second[1]], ring[second[2]], ring[second[3]]);
                    (a + (b - a) * frac).storeu (side[ch] + frame);
                }
                preWrite += 4;
                if (preWrite >= preCapacity)
                    preWrite = 0;
            }
            for (; frame < c; ++frame)
                readPreDelay (frame);
        }
        for (; frame < c; ++frame)
        {
            pre[0][preWrite] = chunkLeft[frame];
            pre[1][preWrite] = chunkRight[frame];
            readPreDelay (frame);
        }

        // 2. Input diffusion: four allpasses per side, each over the whole chunk. An allpass alone
        // touches its ring, so running it sample after sample keeps its order; four samples go
        // at once where they neither wrap nor read what they write.
        for (int j = 0; j < 2; ++j)
            for (int a = 0; a < 4; ++a)
                allpassRun (diffuser[j][a], diffLength, diffWrite, diffuserDelay[j][a], g, side[j], c);
        diffWrite += c;
        if (diffWrite >= diffLength)
            diffWrite -= diffLength;

        // 3. Modulated, damped line reads.
        alignas (16) float o[maxChunk][numLines];
        readLinesAtActiveWidth (o, c, write, lineCapacity, linePointers, lineState);

        // 4-5. Householder feedback (each line gets its output minus 2/16 of the sum, plus the
        // input) and the output taps with alternating signs, four samples at a time.
        alignas (16) float tap[2][maxChunk];
        int i = 0;
        for (; i + 4 <= c; i += 4)
        {
            V4 line[numLines];
            for (int k = 0; k < numLines; k += 4)
            {
                line[k] = V4::load (o[i] + k);
                line[k + 1] = V4::load (o[i + 1] + k);
                line[k + 2] = V4::load (o[i + 2] + k);
                line[k + 3] = V4::load (o[i + 3] + k);
                V4::transpose (line[k], line[k + 1], line[k + 2], line[k + 3]);
            }
            V4 sum = V4::zero();
            for (int k = 0; k < numLines; ++k)
                sum = sum + line[k];
            const V4 m = sum * V4::set1 (0.125f);
            const V4 half = V4::set1 (0.5f);
            const V4 feedL = half * V4::loadu (side[0] + i);
            const V4 feedR = half * V4::loadu (side[1] + i);
            V4 in[numLines];
            for (int k = 0; k < numLines; k += 4)
            {
                in[k] = line[k] - m + feedL;
                in[k + 1] = line[k + 1] - m + feedR;
                in[k + 2] = line[k + 2] - m - feedL;
                in[k + 3] = line[k + 3] - m - feedR;
            }
            if (write + 4 <= lineCapacity)
            {
                for (int k = 0; k < numLines; ++k)
                    in[k].storeu (linePointers[k] + write);
                if (write <= 1)
                    for (int k = 0; k < numLines; ++k)
                    {
                        linePointers[k][lineCapacity] = linePointers[k][0];
                        linePointers[k][lineCapacity + 1] = linePointers[k][1];
                    }
                write += 4;
                if (write >= lineCapacity)
                    write = 0;
            }
            else
            {
                alignas (16) float lanes[4];
                for (int k = 0; k < numLines; ++k)
                {
                    in[k].store (lanes);
                    int w = write;
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        linePointers[k][w] = lanes[lane];
                        if (w <= 1)
                            linePointers[k][lineCapacity + w] = lanes[lane];
                        if (++w >= lineCapacity)
                            w = 0;
                    }
                }
                write += 4;
                if (write >= lineCapacity)
                    write -= lineCapacity;
            }

            (line[0] - line[2] + line[4] - line[6] + line[8] - line[10] + line[12] - line[14]).storeu (tap[0] + i);
            (line[1] - line[3] + line[5] - line[7] + line[9] - line[11] + line[13] - line[15]).storeu (tap[1] + i);
        }
        for (; i < c; ++i)
        {
            const float* oi = o[i];
            float sum = 0.0f;
            for (int k = 0; k < numLines; ++k)
                sum += oi[k];
            const float m = sum * 0.125f;
            const float feedL = 0.5f * side[0][i];
            const float feedR = 0.5f * side[1][i];
            for (int k = 0; k < numLines; k += 4)
            {
                linePointers[k][write] = oi[k] - m + feedL;
                linePointers[k + 1][write] = oi[k + 1] - m + feedR;
                linePointers[k + 2][write] = oi[k + 2] - m - feedL;
                linePointers[k + 3][write] = oi[k + 3] - m - feedR;
            }
            if (write <= 1)
                for (int k = 0; k < numLines; ++k)
                    linePointers[k][lineCapacity + write] = linePointers[k][write];
            if (++write >= lineCapacity)
                write = 0;

            tap[0][i] = oi[0] - oi[2] + oi[4] - oi[6] + oi[8] - oi[10] + oi[12] - oi[14];
            tap[1][i] = oi[1] - oi[3] + oi[5] - oi[7] + oi[9] - oi[11] + oi[13] - oi[15];
        }

        // 6-7. Gain, DC blocker and the fully wet output.
        for (int at = 0; at < c; ++at)
        {
            float y[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = tap[ch][at] * outputGain * 0.7071f;
                y[ch] = dcPole * dcOut[ch] + x - dcIn[ch];
                dcIn[ch] = x;
                dcOut[ch] = y[ch];
            }
            if (stereo)
            {
                chunkLeft[at] = y[0];
                chunkRight[at] = y[1];
                sumSquares[0] += (double) y[0] * y[0];
                sumSquares[1] += (double) y[1] * y[1];
            }
            else
            {
                chunkLeft[at] = (y[0] + y[1]) * 0.5f;
            }
        }
        start += c;
    }

    for (int k = 0; k < numLines; ++k)
    {
        phasorSin[k] = sinState[k];
        phasorCos[k] = cosState[k];
        dampState[k] = dampLocal[k];
        highPassState[k] = highLocal[k];
    }
    preDelayWrite = preWrite;
    for (auto& side : diffuserWrite)
        for (auto& w : side)
            w = diffWrite;
    lineWrite = write;
    for (int c = 0; c < 2; ++c)
    {
        dcInput[c] = dcIn[c];
        dcOutput[c] = dcOut[c];
    }

    // Balance: pull both sides towards their common level over about 400 ms.
    if (stereo)
    {
        const float coefficient = balanceMemo.get ((float) n, 0.0f, [&] { return 1.0f - std::exp (-(float) n / (0.4f * sampleRate)); });
        for (int c = 0; c < 2; ++c)
            level[c] += ((float) (sumSquares[c] / n) - level[c]) * coefficient;

        const float average = (level[0] + level[1]) * 0.5f;
        float* out[2] = { left, right };
        for (int c = 0; c < 2; ++c)
        {
            const float newGain = average > 1.0e-12f
                                      ? juce::jlimit (0.6f, 1.6f, std::sqrt (average / juce::jmax (level[c], 1.0e-12f)))
                                      : 1.0f;
            const float oldGain = balanceGain[c];
            const BlockDivider overN (n);
            for (int i = 0; i < n; ++i)
                out[c][i] *= oldGain + overN ((newGain - oldGain) * (float) (i + 1));
            balanceGain[c] = newGain;
        }
    }

    for (int k = 0; k < numLines; ++k)
    {
        const float norm = std::sqrt (phasorSin[k] * phasorSin[k] + phasorCos[k] * phasorCos[k]);
        if (norm > 0.0f)
        {
            phasorSin[k] /= norm;
            phasorCos[k] /= norm;
        }
    }
}

void ReverbFx::prepare (double newSampleRate, const EffectParameters& parameters)
{
    params = { { parameters, "type" }, { parameters, "size" }, { parameters, "damping" } };
    prepare (newSampleRate);
}

void ReverbFx::process (float* const* channels, int numChannels, int numSamples, const EffectContext&) noexcept
{
    process (channels, numChannels, numSamples, params.type.nearest(), params.size.get(), params.damping.get());
}
} // namespace kv
