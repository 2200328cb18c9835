#include "CaptureBuffer.h"
#include "FxSimd.h"

#include <cmath>

namespace kv
{
namespace
{
    using kv::fxsimd::V4;

    // The four-lane cascade with its state held in registers for the frames of one push.
    template <typename Cascades>
    struct CascadeRun
    {
        explicit CascadeRun (Cascades& c) noexcept : f (c)
        {
            for (int k = 0; k < 4; ++k)
            {
                s0[k] = V4::load (f.s0[k]);
                s1[k] = V4::load (f.s1[k]);
            }
        }

        ~CascadeRun()
        {
            for (int k = 0; k < 4; ++k)
            {
                s0[k].store (f.s0[k]);
                s1[k].store (f.s1[k]);
            }
        }

        // y = b0 x + s0; s0 = b1 x - a1 y + s1; s1 = b2 x - a2 y, stage after stage.
        V4 process (V4 x) noexcept
        {
            for (int k = 0; k < 4; ++k)
            {
                const V4 y = V4::load (f.b0[k]) * x + s0[k];
                s0[k] = V4::load (f.b1[k]) * x - V4::load (f.a1[k]) * y + s1[k];
                s1[k] = V4::load (f.b2[k]) * x - V4::load (f.a2[k]) * y;
                x = y;
            }
            return x;
        }

        Cascades& f;
        V4 s0[4], s1[4];
    };
}

void CaptureBuffer::prepare (double seconds, double sampleRate, bool filtered, int leadInFrames)
{
    length = (int) std::ceil (juce::jmax (0.0, seconds) * sampleRate) + 4;
    levels = filtered ? 3 : 1;
    writeIndex = 0;

    for (int l = 0; l < maxLevels; ++l)
        for (int c = 0; c < 2; ++c)
        {
            if (l < levels)
                data[l][c].assign ((size_t) length, 0.0f);
            else
                std::vector<float>().swap (data[l][c]);
        }

    cascades = {};
    if (filtered)
    {
        const double cutoffs[2] = { 0.2 * sampleRate, 0.1 * sampleRate };
        for (int l = 0; l < 2; ++l)
            for (int stage = 0; stage < 4; ++stage)
            {
                // Four biquads with these Q values make an 8th-order Butterworth low-pass.
                const auto q = 1.0 / (2.0 * std::cos ((2.0 * stage + 1.0) * juce::MathConstants<double>::pi / 16.0));
                auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, (float) cutoffs[l], (float) q);
                const float* c = coefficients->getRawCoefficients(); // b0 b1 b2 a1 a2, normalised
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int lane = 2 * l + ch;
                    cascades.b0[stage][lane] = c[0];
                    cascades.b1[stage][lane] = c[1];
                    cascades.b2[stage][lane] = c[2];
                    cascades.a1[stage][lane] = c[3];
                    cascades.a2[stage][lane] = c[4];
                }
            }
    }

    leadInLength = juce::jmax (0, leadInFrames);
    leadInIndex = 0;
    heldFrames = 0;
    for (int l = 0; l < maxLevels; ++l)
        for (int c = 0; c < 2; ++c)
        {
            if (l < levels && leadInLength > 0)
                leadIn[l][c].assign ((size_t) leadInLength, 0.0f);
            else
                std::vector<float>().swap (leadIn[l][c]);
        }
}

void CaptureBuffer::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || channels == nullptr || numSamples <= 0 || length <= 0)
        return;
    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : channels[0];

    if (heldFrames > 0)
        restoreLeadIn();

    // The same as one pushFrame per frame, with the filter state kept in registers meanwhile.
    float* raw[2] = { data[0][0].data(), data[0][1].data() };
    if (levels < 3)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            float frame[maxLevels][2];
            frame[0][0] = raw[0][writeIndex] = sanitise (left[i]);
            frame[0][1] = raw[1][writeIndex] = sanitise (right[i]);
            writeLeadIn (frame);
            if (++writeIndex >= length)
                writeIndex = 0;
        }
        return;
    }

    float* low1[2] = { data[1][0].data(), data[1][1].data() };
    float* low2[2] = { data[2][0].data(), data[2][1].data() };
    CascadeRun<Cascades> run (cascades);
    for (int i = 0; i < numSamples; ++i)
    {
        float frame[maxLevels][2];
        const float l = frame[0][0] = sanitise (left[i]);
        const float r = frame[0][1] = sanitise (right[i]);
        alignas (16) float y[4];
        run.process (V4::set (l, r, l, r)).store (y);
        frame[1][0] = y[0];
        frame[1][1] = y[1];
        frame[2][0] = y[2];
        frame[2][1] = y[3];
        writeLeadIn (frame);
        raw[0][writeIndex] = l;
        raw[1][writeIndex] = r;
        low1[0][writeIndex] = y[0];
        low1[1][writeIndex] = y[1];
        low2[0][writeIndex] = y[2];
        low2[1][writeIndex] = y[3];
        if (++writeIndex >= length)
            writeIndex = 0;
    }
}

void CaptureBuffer::filterFrame (float left, float right, float (&out)[maxLevels][2]) noexcept
{
    out[0][0] = sanitise (left);
    out[0][1] = sanitise (right);
    if (levels < 3)
        return;

    // Every level filters the raw input; each lane runs its own cascade.
    CascadeRun<Cascades> run (cascades);
    alignas (16) float y[4];
    run.process (V4::set (out[0][0], out[0][1], out[0][0], out[0][1])).store (y);
    out[1][0] = y[0];
    out[1][1] = y[1];
    out[2][0] = y[2];
    out[2][1] = y[3];
}

void CaptureBuffer::writeLeadIn (const float (&frame)[maxLevels][2]) noexcept
{
    if (leadInLength <= 0)
        return;
    for (int l = 0; l < levels; ++l)
        for (int c = 0; c < 2; ++c)
            leadIn[l][c][(size_t) leadInIndex] = frame[l][c];
    if (++leadInIndex >= leadInLength)
        leadInIndex = 0;
}

void CaptureBuffer::restoreLeadIn() noexcept
{
    // The lead-in ring holds the latest leadInLength frames, oldest at leadInIndex. They go just
    // behind the write position, where the frames recorded before the hold were.
    int dst = writeIndex - leadInLength;
    while (dst < 0)
        dst += length;
    int src = leadInIndex;
    for (int k = 0; k < leadInLength; ++k)
    {
        for (int l = 0; l < levels; ++l)
            for (int c = 0; c < 2; ++c)
                data[l][c][(size_t) dst] = leadIn[l][c][(size_t) src];
        if (++dst >= length)
            dst = 0;
        if (++src >= leadInLength)
            src = 0;
    }
    heldFrames = 0;
}

void CaptureBuffer::pushFrame (float left, float right) noexcept
{
    if (length <= 0)
        return;
    if (heldFrames > 0)
        restoreLeadIn();

    float frame[maxLevels][2];
    filterFrame (left, right, frame);
    writeLeadIn (frame);
    for (int l = 0; l < levels; ++l)
        for (int c = 0; c < 2; ++c)
            data[l][c][(size_t) writeIndex] = frame[l][c];
    if (++writeIndex >= length)
        writeIndex = 0;
}

void CaptureBuffer::pushFrameUntil (float left, float right, int stopIndex) noexcept
{
    if (length <= 0)
        return;
    if (writeIndex != stopIndex || leadInLength <= 0)
    {
        pushFrame (left, right);
        return;
    }

    float frame[maxLevels][2];
    filterFrame (left, right, frame);
    writeLeadIn (frame);
    if (heldFrames < leadInLength)
        ++heldFrames;
}

float CaptureBuffer::getSample (int level, int channel, int index) const noexcept
{
    if (length <= 0 || level < 0 || level >= levels || channel < 0 || channel > 1)
        return 0.0f;
    index %= length;
    if (index < 0)
        index += length;
    return data[level][channel][(size_t) index];
}

namespace
{
    inline float catmullRom (float ym1, float y0, float y1, float y2, float t) noexcept
    {
        return y0 + t * ((y1 - ym1) * 0.5f
                         + t * ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
                                + t * ((y2 - ym1) * 0.5f + (y0 - y1) * 1.5f)));
    }
}

// Wraps a position into [0, length) and finds the four samples around it and the fraction.
// Positions within one length of the ring are wrapped without a division.
struct CaptureBuffer::Taps
{
    int im1, i0, i1, i2;
    float t;
};

CaptureBuffer::Taps CaptureBuffer::locate (double p) const noexcept
{
    const double len = (double) length;
    if (p < 0.0 || p >= len)
    {
        if (p >= -len && p < 0.0)
            p += len;
        else if (p >= len && p < 2.0 * len)
            p -= len;
        else
        {
            p = std::fmod (p, len);
            if (p < 0.0)
                p += len;
        }
    }
    Taps taps;
    taps.i0 = (int) p;
    taps.t = (float) (p - (double) taps.i0);
    if (taps.i0 >= length) // p rounded up to the length itself
    {
        taps.i0 = 0;
        taps.t = 0.0f;
    }
    taps.im1 = taps.i0 == 0 ? length - 1 : taps.i0 - 1;
    taps.i1 = taps.i0 + 1 >= length ? taps.i0 + 1 - length : taps.i0 + 1;
    taps.i2 = taps.i0 + 2 >= length ? taps.i0 + 2 - length : taps.i0 + 2;
    return taps;
}

float CaptureBuffer::read (int level, int channel, double position) const noexcept
{
    if (length <= 0 || ! std::isfinite (position))
        return 0.0f;
    level = juce::jlimit (0, levels - 1, level);
    channel = juce::jlimit (0, 1, channel);
    const auto k = locate (position);
    const float* d = data[level][channel].data();
    return catmullRom (d[k.im1], d[k.i0], d[k.i1], d[k.i2], k.t);
}

void CaptureBuffer::readFrame (int level, double position, float& left, float& right) const noexcept
{
    if (length <= 0 || ! std::isfinite (position))
    {
        left = right = 0.0f;
        return;
    }
    level = juce::jlimit (0, levels - 1, level);
    const auto k = locate (position);
    const float* l = data[level][0].data();
    const float* r = data[level][1].data();
    left = catmullRom (l[k.im1], l[k.i0], l[k.i1], l[k.i2], k.t);
    right = catmullRom (r[k.im1], r[k.i0], r[k.i1], r[k.i2], k.t);
}
} // namespace kv
