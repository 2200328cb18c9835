#include "CaptureBuffer.h"

#include <cmath>

namespace kv
{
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

    if (filtered)
    {
        const double cutoffs[2] = { 0.2 * sampleRate, 0.1 * sampleRate };
        for (int l = 0; l < 2; ++l)
            for (int stage = 0; stage < 4; ++stage)
            {
                // Four biquads with these Q values make an 8th-order Butterworth low-pass.
                const auto q = 1.0 / (2.0 * std::cos ((2.0 * stage + 1.0) * juce::MathConstants<double>::pi / 16.0));
                auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, (float) cutoffs[l], (float) q);
                for (int c = 0; c < 2; ++c)
                {
                    auto& f = filters[l][c][stage];
                    f.coefficients = coefficients;
                    f.reset(); // sizes the state now, not on the first processed sample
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
    if (numChannels <= 0 || channels == nullptr)
        return;
    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : channels[0];
    for (int i = 0; i < numSamples; ++i)
        pushFrame (left[i], right[i]);
}

void CaptureBuffer::filterFrame (float left, float right, float (&out)[maxLevels][2]) noexcept
{
    out[0][0] = sanitise (left);
    out[0][1] = sanitise (right);
    for (int l = 1; l < levels; ++l)
        for (int c = 0; c < 2; ++c)
        {
            auto x = out[0][c]; // every level filters the raw input
            for (auto& f : filters[l - 1][c])
                x = f.processSample (x);
            out[l][c] = x;
        }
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
