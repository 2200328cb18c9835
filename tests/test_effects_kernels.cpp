// The effects' vectorised building blocks against the framework pieces and library functions they
// stand in for: the drive's oversampler and the capture buffer's anti-alias cascades must give the
// framework's samples exactly; the vector tanh, sine and cosine must stay within float rounding.
#include "EffectRig.h"
#include "engine/effects/CaptureBuffer.h"
#include "engine/effects/DriveOversampler.h"
#include "engine/effects/FastTanh.h"
#include "engine/effects/FxSimd.h"
#include "engine/effects/ReverbFx.h"
#include "engine/simd/Dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using test::noise;

// Both oversamplers get the same blocks and keep their filter states from one block to the next,
// so a single differing sample would carry on into later ones. The comparison is exact, with no
// tolerance, after the way up and again after the way down.
TEST (EffectKernels, DriveOversamplerMatchesTheFrameworkSampleForSample)
{
    // Two channels and three doubling stages, so 2 to the power 3 = 8 times the rate. The two
    // flags ask for the steepest filters and for a latency that is a whole number of samples.
    juce::dsp::Oversampling<float> reference (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    reference.initProcessing (32);
    kv::DriveOversampler ours;
    ours.prepare();
    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

    const auto left = noise (4096, 1u, 0.9f);
    const auto right = noise (4096, 2u, 0.9f);
    std::mt19937 sizes (3u);
    size_t offset = 0;
    int blocks = 0;
    // Room for the longest block is required before its length is drawn, so no read passes the end
    // of the noise; up to 31 samples at the end stay unused.
    while (offset + 32 <= left.size())
    {
        // Block lengths 1..32, with a stretch of silence so the states meet the denormal guard.
        const int n = 1 + (int) (sizes() % 32);
        const bool silent = blocks > 40 && blocks < 70;
        float refL[32], refR[32], ourL[32], ourR[32];
        for (int i = 0; i < n; ++i)
        {
            // Each side gets its own copy because both write their result back into the arrays
            // they were given.
            refL[i] = ourL[i] = silent ? 0.0f : left[offset + (size_t) i];
            refR[i] = ourR[i] = silent ? 0.0f : right[offset + (size_t) i];
        }

        float* refChannels[2] = { refL, refR };
        juce::dsp::AudioBlock<float> refBlock (refChannels, 2, (size_t) n);
        auto up = reference.processSamplesUp (refBlock);
        // The framework keeps a separate run for each channel, while this buffer alternates them:
        // left at 2 * i, right at 2 * i + 1, so 16 * n floats in all.
        float* interleaved = ours.processUp (ourL, ourR, n);
        ASSERT_EQ ((int) up.getNumSamples(), 8 * n);
        for (int i = 0; i < 8 * n; ++i)
        {
            ASSERT_EQ (up.getSample (0, i), interleaved[2 * i]) << "block " << blocks << " sample " << i;
            ASSERT_EQ (up.getSample (1, i), interleaved[2 * i + 1]) << "block " << blocks << " sample " << i;
        }

        // The same curve on both sides, then back down.
        for (int i = 0; i < 8 * n; ++i)
        {
            // The curve is written into the oversamplers' own buffers. The calls down are handed
            // only the output arrays and take their input from there, so the shaping has to happen
            // in place and before them.
            up.setSample (0, i, std::tanh (3.0f * up.getSample (0, i)));
            up.setSample (1, i, std::tanh (3.0f * up.getSample (1, i)));
            interleaved[2 * i] = std::tanh (3.0f * interleaved[2 * i]);
            interleaved[2 * i + 1] = std::tanh (3.0f * interleaved[2 * i + 1]);
        }
        reference.processSamplesDown (refBlock);
        ours.processDown (ourL, ourR, n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (refL[i], ourL[i]) << "block " << blocks << " sample " << i;
            ASSERT_EQ (refR[i], ourR[i]) << "block " << blocks << " sample " << i;
        }

        offset += (size_t) n;
        ++blocks;
        // A reset in mid-signal must leave both with the same cleared state; anything left over in
        // one of them would show in the blocks that follow.
        if (blocks == 100)
        {
            reference.reset();
            ours.reset();
        }
    }
}

// Level 0 must hold the input itself, levels 1 and 2 the input after eighth-order low-passes at
// 0.2 and 0.1 of the sample rate, here 9600 and 4800 Hz.
TEST (EffectKernels, CaptureFilterLevelsMatchTheFrameworkCascade)
{
    const double rate = 48000.0;
    kv::CaptureBuffer capture;
    capture.prepare (0.1, rate, true, 64);

    juce::dsp::IIR::Filter<float> cascade[2][2][4]; // level, channel, stage
    for (int l = 0; l < 2; ++l)
        for (int stage = 0; stage < 4; ++stage)
        {
            // These are the Q values of an eighth-order Butterworth filter split into four
            // second-order stages: about 0.51, 0.60, 0.90 and 2.56 for stages 0 to 3.
            const auto q = 1.0 / (2.0 * std::cos ((2.0 * stage + 1.0) * juce::MathConstants<double>::pi / 16.0));
            auto c = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, (float) ((l == 0 ? 0.2 : 0.1) * rate), (float) q);
            for (int ch = 0; ch < 2; ++ch)
            {
                // The two channels share one set of coefficients, but each filter keeps its own
                // state, so the channels do not mix.
                cascade[l][ch][stage].coefficients = c;
                cascade[l][ch][stage].reset();
            }
        }

    const auto left = noise (3000, 4u, 1.0f);
    const auto right = noise (3000, 5u, 1.0f);
    for (size_t i = 0; i < left.size();)
    {
        // Alternate block pushes and single frames (the two ways the effects record).
        const int n = (i / 100) % 2 == 0 ? 1 : 25;
        const float* channels[2] = { left.data() + i, right.data() + i };
        // Taken before the push, since recording moves it on: frame k of this push is then found
        // at w + k.
        const int w = capture.getWriteIndex();
        if (n == 1)
            capture.pushFrame (left[i], right[i]);
        else
            capture.push (channels, 2, n);

        for (int k = 0; k < n; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = (ch == 0 ? left : right)[i + (size_t) k];
                EXPECT_EQ (capture.getSample (0, ch, w + k), x);
                for (int l = 0; l < 2; ++l)
                {
                    float y = x;
                    // Taken by reference so that each stage's state advances; on copies the
                    // cascade would start from rest at every sample.
                    for (auto& f : cascade[l][ch])
                        y = f.processSample (y);
                    ASSERT_EQ (capture.getSample (l + 1, ch, w + k), y) << "frame " << i + (size_t) k << " level " << l + 1;
                }
            }
        i += (size_t) n;
    }
}

TEST (EffectKernels, CaptureRecordingLikeAnotherMatchesItsOwnRecording)
{
    // Two captures of one signal: the second copies the first's filtered frames while both have
    // seen the same input, and must end up exactly where recording on its own would. Stretches
    // of different input (one capture fed something else), of silence (after which the filter
    // states meet again at zero) and of non-finite samples come in between.
    const double rate = 48000.0;
    kv::CaptureBuffer source, copying, reference;
    source.prepare (0.05, rate, true, 40); // a lead-in and a ring length of its own, like the stutter's
    copying.prepare (0.04, rate, true);
    // Prepared exactly like the copying capture, so write positions and ring contents can be
    // compared index by index.
    reference.prepare (0.04, rate, true);

    const auto left = noise (30000, 6u, 1.0f);
    const auto right = noise (30000, 7u, 1.0f);
    std::mt19937 sizes (8u);
    size_t offset = 0;
    for (int block = 0; offset + 32 <= left.size(); ++block)
    {
        const int n = 1 + (int) (sizes() % 32);
        float l[32], r[32], other[32];
        for (int i = 0; i < n; ++i)
        {
            const bool silent = block >= 300 && block < 900; // long enough for the states to reach 0
            l[i] = silent ? 0.0f : left[offset + (size_t) i];
            r[i] = silent ? 0.0f : right[offset + (size_t) i];
            other[i] = 0.5f * l[i];
        }
        // The remainder keeps the index inside short blocks: n = 2 gives 1, n = 3 gives 0. As NaN
        // never equals NaN, the comparisons below pass only if neither ring hands the NaN back.
        if (block == 40)
            l[3 % n] = std::numeric_limits<float>::quiet_NaN();
        // For these blocks the source hears the left channel at half level, so its frames are not
        // the ones the copying capture needs.
        const bool apart = block >= 100 && block < 200;
        const float* channels[2] = { l, r };
        const float* otherChannels[2] = { other, r };
        const int numChannels = block % 7 == 0 ? 1 : 2;

        source.push (apart ? otherChannels : channels, numChannels, n);
        // The extra frame also gives the source a filter history that the copying capture has not
        // seen.
        if (block % 11 == 5)
            source.pushFrame (0.25f, -0.25f); // the source records more: its last block is gone
        // The source has to record the block first, as its latest frames are what may be copied.
        // The real input is passed along too, for the blocks where they cannot be.
        copying.pushLike (source, channels, numChannels, n);
        reference.push (channels, numChannels, n);

        ASSERT_EQ (copying.getWriteIndex(), reference.getWriteIndex());
        for (int k = 1; k <= n; ++k)
            for (int level = 0; level < 3; ++level)
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (copying.getSample (level, ch, copying.getWriteIndex() - k),
                               reference.getSample (level, ch, reference.getWriteIndex() - k))
                        << "block " << block << " frame " << k << " level " << level;
        offset += (size_t) n;
    }
    // The loop above looked only at the newest frames; this goes over the whole ring, so a write
    // that damaged older frames shows as well.
    for (int i = 0; i < copying.getLength(); ++i)
        for (int level = 0; level < 3; ++level)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (copying.getSample (level, ch, i), reference.getSample (level, ch, i));
}

TEST (EffectKernels, ReverbGivesTheSameSamplesAtEveryWidth)
{
    const auto widths = kv::simd::available();
    if (widths.size() < 2)
        GTEST_SKIP() << "this processor runs one width only";

    // Every character, a moving size and damping, stereo and mono, calls of 1..64 samples, a
    // reset half way, at a rate with short rings and one whose rings need full-width indices.
    for (double rate : { 48000.0, 480000.0 })
        for (int numChannels : { 2, 1 })
        {
            std::vector<std::vector<float>> out[2]; // [channel][width]
            for (const auto width : widths)
            {
                // Named, so that it lives to the end of this pass: the reverb is made, prepared
                // and run while the width is forced.
                const kv::simd::ForcedWidth forced (width);
                kv::ReverbFx reverb;
                reverb.prepare (rate);
                auto left = noise (24000, 9u, 0.8f);
                auto right = noise (24000, 10u, 0.8f);
                // The same seed for every width gives the same call lengths, so a difference in
                // the output can come only from the width.
                std::mt19937 sizes (11u);
                juce::ScopedNoDenormals noDenormals;
                for (size_t offset = 0, call = 0; offset < left.size(); ++call)
                {
                    const int n = (int) std::min<size_t> (1 + sizes() % 64, left.size() - offset);
                    float* channels[2] = { left.data() + offset, right.data() + offset };
                    // The character changes every 90 calls and the last two values sweep 0 to 100
                    // at different speeds. Call 200, for example, has character 2 and the values
                    // 99 and 87.
                    reverb.process (channels, numChannels, n, (int) (call / 90) % 3, (float) (call % 101),
                                    (float) ((call * 7) % 101));
                    if (call == 500)
                        reverb.reset();
                    offset += (size_t) n;
                }
                out[0].push_back (left);
                out[1].push_back (right);
            }
            // Every width is held against the first, which makes them all equal to one another. In
            // mono only the left channel is compared.
            for (size_t w = 1; w < widths.size(); ++w)
                for (int c = 0; c < numChannels; ++c)
                    for (size_t i = 0; i < out[c][0].size(); ++i)
                        ASSERT_EQ (out[c][0][i], out[c][w][i]) << kv::simd::name (widths[w]) << ", " << rate
                                                               << " Hz, channel " << c << ", sample " << i;
        }
}

#if KV_SIMD_WIDE
namespace
{
// The vector tanh, sine and cosine of eight values at once, as the eight-lane kernels compute them.
KV_SIMD_TARGET_AVX2 void eightLaneFunctions (const float* x, float* tanh, float* sine, float* cosine)
{
    using V = kv::simd::F8;
    kv::fxsimd::fastTanh (V::loadu (x)).storeu (tanh);
    V s, c;
    kv::fxsimd::sinCos (V::loadu (x), s, c);
    s.storeu (sine);
    c.storeu (cosine);
}
} // namespace

TEST (EffectKernels, VectorTanhSineAndCosineAreTheSameAtEightLanes)
{
    // This has to come before the first call of eightLaneFunctions, as a processor without those
    // instructions would stop the program there.
    if (kv::simd::widest() == kv::simd::Width::sse2)
        GTEST_SKIP() << "no eight-lane instructions on this processor";
    std::mt19937 gen (5u);
    std::uniform_real_distribution<float> dist (-12.0f, 12.0f);
    for (int round = 0; round < 2000; ++round)
    {
        float x[8], tanh8[8], sin8[8], cos8[8];
        // Round 0 fills all eight lanes with NaN; later rounds draw ordinary values on both sides
        // of zero.
        for (auto& v : x)
            v = round == 0 ? std::numeric_limits<float>::quiet_NaN() : dist (gen);
        x[1] = round == 1 ? 9.0f : x[1];
        eightLaneFunctions (x, tanh8, sin8, cos8);
        for (int half = 0; half < 2; ++half)
        {
            using V = kv::simd::F4;
            float tanh4[4], sin4[4], cos4[4];
            kv::fxsimd::fastTanh (V::loadu (x + 4 * half)).storeu (tanh4);
            V s, c;
            kv::fxsimd::sinCos (V::loadu (x + 4 * half), s, c);
            s.storeu (sin4);
            c.storeu (cos4);
            for (int j = 0; j < 4; ++j)
            {
                // Lane j of the second half is lane 4 + j of the eight.
                const int l = 4 * half + j;
                // Bits are compared instead of values: NaN results can then match, and zeros of
                // opposite sign count as different.
                EXPECT_EQ (std::memcmp (&tanh4[j], &tanh8[l], 4), 0) << x[l];
                EXPECT_EQ (std::memcmp (&sin4[j], &sin8[l], 4), 0) << x[l];
                EXPECT_EQ (std::memcmp (&cos4[j], &cos8[l], 4), 0) << x[l];
            }
        }
    }
}
#endif

TEST (EffectKernels, VectorTanhSineAndCosineStayWithinFloatRounding)
{
    // Small and large magnitudes, both zeros and both infinities, with values just below, on and
    // just above 9 and just below and on 0.0005.
    const float specials[] = { 0.0f, -0.0f, 1.0e-30f, 0.0004999f, 0.0005f, -0.0005f, 8.999f, 9.0f, 9.0001f,
                               -9.5f, 1.0e30f, -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity() };
    for (float x : specials)
    {
        // The pair is worked on in place, and giving it opposite signs shows that neither lane
        // leaks into the other.
        float a = x, b = -x;
        kv::fastTanh2 (a, b);
        EXPECT_EQ (a, kv::fastTanh (x)) << x;
        EXPECT_EQ (b, kv::fastTanh (-x)) << x;
    }
    // A clamp made of minimum and maximum can turn a NaN into its bound; here it has to come out
    // as NaN.
    float nanA = std::numeric_limits<float>::quiet_NaN(), nanB = 0.5f;
    kv::fastTanh2 (nanA, nanB);
    EXPECT_TRUE (std::isnan (nanA));

    double worstTanh = 0.0, worstSin = 0.0, worstCos = 0.0;
    for (double x = -12.0; x < 12.0; x += 0.00037)
    {
        const float xf = (float) x;
        float a = xf, b = 0.0f;
        kv::fastTanh2 (a, b);
        // The library gets the rounded float, not x, so the rounding of x itself is not counted as
        // an error.
        worstTanh = std::max (worstTanh, std::abs ((double) a - std::tanh ((double) xf)));

        kv::fxsimd::V4 s, c;
        kv::fxsimd::sinCos (kv::fxsimd::V4::set1 (xf), s, c);
        float sv[4], cv[4];
        s.storeu (sv);
        c.storeu (cv);
        worstSin = std::max (worstSin, std::abs ((double) sv[0] - std::sin ((double) xf)));
        worstCos = std::max (worstCos, std::abs ((double) cv[0] - std::cos ((double) xf)));
    }
    // The limits are absolute. Floats just below 1 lie about 6.0e-8 apart, so tanh may be off by a
    // little over three such steps, sine and cosine by about two and a half.
    EXPECT_LT (worstTanh, 2.0e-7);
    EXPECT_LT (worstSin, 1.5e-7);
    EXPECT_LT (worstCos, 1.5e-7);
}
