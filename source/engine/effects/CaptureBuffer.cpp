/*
 * Keeps recent stereo input in a circular store, optionally with two low-passed copies, and reads
 * it back at fractional positions. Each recorded frame is sanitised, run through the filters when
 * there are any, stored at writeIndex, and then the index advances and wraps. The block,
 * copied-block and single-frame paths must leave the same ring contents and filter state, so the
 * filters run even while the ring is held. Every recording path first puts back a pending lead-in,
 * and lastBlock is invalidated whenever it stops describing the latest filtered push. prepare must
 * come first: until then length is 0, pushes do nothing and reads return 0.
 */
#include "CaptureBuffer.h"
#include "FxSimd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv
{
namespace
{
    using kv::fxsimd::V4;

    // The four-lane cascade with its state held in registers for the frames of one push.
    template <typename Cascades>
    struct CascadeRun
    {
        // Copies the filter state into locals for the lifetime of the object. Being a template
        // lets it take Cascades, a private type that this helper could not name itself.
        explicit CascadeRun (Cascades& c) noexcept : f (c)
        {
            for (int k = 0; k < 4; ++k)
            {
                s0[k] = V4::load (f.s0[k]);
                s1[k] = V4::load (f.s1[k]);
            }
        }

        // The state goes back only here, so the cascades hold stale values until the object leaves
        // scope.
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
                // s0 must be updated before s1, because it needs the s1 left by the previous
                // frame.
                s0[k] = V4::load (f.b1[k]) * x - V4::load (f.a1[k]) * y + s1[k];
                s1[k] = V4::load (f.b2[k]) * x - V4::load (f.a2[k]) * y;
                x = y;
            }
            return x;
        }

        // Coefficients are still read through this reference, so the cascades must outlive the
        // run.
        Cascades& f;
        V4 s0[4], s1[4];
    };
}

void CaptureBuffer::prepare (double seconds, double sampleRate, bool filtered, int leadInFrames)
{
    // The four extra frames leave room for four distinct interpolation taps even when seconds is
    // zero or negative. Two seconds at 48000 Hz gives 96004 frames.
    length = (int) std::ceil (juce::jmax (0.0, seconds) * sampleRate) + 4;
    levels = filtered ? 3 : 1;
    writeIndex = 0;

    for (auto& ring : raw)
        ring.assign ((size_t) length, 0.0f);
    // Swapping with an empty vector releases the memory of an earlier filtered setup, which
    // clear() would keep.
    if (filtered)
        filteredFrames.assign ((size_t) length * 4, 0.0f);
    else
        std::vector<float>().swap (filteredFrames);

    cascades = {};
    if (filtered)
    {
        // At 48000 Hz these are 9600 and 4800 Hz.
        const double cutoffs[2] = { 0.2 * sampleRate, 0.1 * sampleRate };
        for (int l = 0; l < 2; ++l)
            for (int stage = 0; stage < 4; ++stage)
            {
                // Four biquads with these Q values make an 8th-order Butterworth low-pass.
                const auto q = 1.0 / (2.0 * std::cos ((2.0 * stage + 1.0) * juce::MathConstants<double>::pi / 16.0));
                // q rises from about 0.51 at stage 0 to about 2.56 at stage 3, so the most
                // resonant section runs last.
                auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, (float) cutoffs[l], (float) q);
                const float* c = coefficients->getRawCoefficients(); // b0 b1 b2 a1 a2, normalised
                for (int ch = 0; ch < 2; ++ch)
                {
                    // This lane order must match the V4::set (l, r, l, r) calls and the layout of
                    // filteredFrames: level 2 right is 2 * 1 + 1 = lane 3.
                    const int lane = 2 * l + ch;
                    cascades.b0[stage][lane] = c[0];
                    cascades.b1[stage][lane] = c[1];
                    cascades.b2[stage][lane] = c[2];
                    cascades.a1[stage][lane] = c[3];
                    cascades.a2[stage][lane] = c[4];
                }
            }
    }
    lastBlock = {};

    leadInLength = juce::jmax (0, leadInFrames);
    leadInIndex = 0;
    heldFrames = 0;
    // A hold normally starts by copying the lead-in out of the ring, which cannot supply more
    // frames than it has. A longer lead-in therefore has to be recorded continuously.
    leadInAlways = leadInLength > length;
    if (leadInLength > 0)
        leadIn.assign ((size_t) leadInLength * 6, 0.0f);
    else
        std::vector<float>().swap (leadIn);
}

// The index must already be wrapped. Unaligned access is used because callers pass plain float
// arrays, and an unfiltered buffer ignores filteredIn.
void CaptureBuffer::writeFrame (int index, float left, float right, const float (&filteredIn)[4]) noexcept
{
    raw[0][(size_t) index] = left;
    raw[1][(size_t) index] = right;
    if (levels == 3)
        V4::loadu (filteredIn).storeu (filteredFrames.data() + 4 * (size_t) index);
}

void CaptureBuffer::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || channels == nullptr || numSamples <= 0 || length <= 0)
        return;
    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : channels[0];

    // This must come before any new frame is written, since the lead-in is placed relative to the
    // current writeIndex.
    if (heldFrames > 0)
        restoreLeadIn();

    float* rawL = raw[0].data();
    float* rawR = raw[1].data();
    if (levels < 3)
    {
        // Without filtered levels there is nothing for pushLike to reuse.
        lastBlock.valid = false;
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = rawL[writeIndex] = sanitise (left[i]);
            const float r = rawR[writeIndex] = sanitise (right[i]);
            if (leadInAlways)
            {
                const float none[4] {};
                writeLeadIn (l, r, none);
            }
            if (++writeIndex >= length)
                writeIndex = 0;
        }
        return;
    }

    // The same as one pushFrame per frame, with the filter state kept in registers meanwhile.
    std::memcpy (lastBlock.s0, cascades.s0, sizeof (lastBlock.s0));
    std::memcpy (lastBlock.s1, cascades.s1, sizeof (lastBlock.s1));
    lastBlock.start = writeIndex;
    lastBlock.count = numSamples;
    // A block longer than the ring overwrites its own beginning, so it could not be compared or
    // copied in full later.
    lastBlock.valid = numSamples <= length;

    float* levelFrames = filteredFrames.data();
    // The snapshot above has to be taken before this run, whose destructor replaces the state in
    // cascades at the end of the function.
    CascadeRun<Cascades> run (cascades);
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = sanitise (left[i]);
        const float r = sanitise (right[i]);
        const V4 y = run.process (V4::set (l, r, l, r));
        rawL[writeIndex] = l;
        rawR[writeIndex] = r;
        y.storeu (levelFrames + 4 * (size_t) writeIndex);
        if (leadInAlways)
        {
            alignas (16) float frame[4];
            y.store (frame);
            writeLeadIn (l, r, frame);
        }
        if (++writeIndex >= length)
            writeIndex = 0;
    }
}

// Decides whether filtering the block here would reproduce what the source has just stored. A
// buffer that writes its lead-in continuously is refused, because the copying path does not feed
// the lead-in.
bool CaptureBuffer::canCopyBlockOf (const CaptureBuffer& source, const float* left, const float* right,
                                    int numSamples) const noexcept
{
    if (levels != 3 || source.levels != 3 || ! source.lastBlock.valid || source.lastBlock.count != numSamples
        || leadInAlways)
        return false;

    // Same filters, in the same state as the source's before its block...
    const auto sameBits = [] (const void* a, const void* b, size_t bytes) { return std::memcmp (a, b, bytes) == 0; };
    // The comparison is bitwise, so a different sample rate, or state that differs only in the
    // sign of a zero, leads to ordinary filtering.
    if (! (sameBits (cascades.b0, source.cascades.b0, sizeof (cascades.b0))
           && sameBits (cascades.b1, source.cascades.b1, sizeof (cascades.b1))
           && sameBits (cascades.b2, source.cascades.b2, sizeof (cascades.b2))
           && sameBits (cascades.a1, source.cascades.a1, sizeof (cascades.a1))
           && sameBits (cascades.a2, source.cascades.a2, sizeof (cascades.a2))
           && sameBits (cascades.s0, source.lastBlock.s0, sizeof (cascades.s0))
           && sameBits (cascades.s1, source.lastBlock.s1, sizeof (cascades.s1))))
        return false;

    // ...and the same frames as it recorded: compared a stretch at a time, and only where a
    // stretch differs frame by frame (a non-finite input was recorded as silence).
    const float* srcL = source.raw[0].data();
    const float* srcR = source.raw[1].data();
    int j = source.lastBlock.start;
    for (int i = 0; i < numSamples;)
    {
        // Each stretch ends at the source's wrap point. With length 100, start 90 and 30 samples,
        // the stretches are 10 and 20 frames.
        const int run = std::min (numSamples - i, source.length - j);
        const size_t bytes = (size_t) run * sizeof (float);
        if (! (sameBits (left + i, srcL + j, bytes) && sameBits (right + i, srcR + j, bytes)))
            for (int k = 0; k < run; ++k)
            {
                const float l = sanitise (left[i + k]);
                const float r = sanitise (right[i + k]);
                if (! sameBits (&l, srcL + j + k, sizeof (float)) || ! sameBits (&r, srcR + j + k, sizeof (float)))
                    return false;
            }
        i += run;
        j += run;
        if (j >= source.length)
            j = 0;
    }
    return true;
}

void CaptureBuffer::pushLike (const CaptureBuffer& source, const float* const* channels, int numChannels,
                              int numSamples) noexcept
{
    if (numChannels <= 0 || channels == nullptr || numSamples <= 0 || length <= 0)
        return;
    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : channels[0];
    // The source must have pushed this block already. The check can precede restoreLeadIn because
    // putting the lead-in back does not alter the filter state.
    if (&source == this || ! canCopyBlockOf (source, left, right, numSamples))
    {
        push (channels, numChannels, numSamples);
        return;
    }

    if (heldFrames > 0)
        restoreLeadIn();

    // The filters would compute exactly what the source's did: take its frames and its state.
    std::memcpy (lastBlock.s0, cascades.s0, sizeof (lastBlock.s0));
    std::memcpy (lastBlock.s1, cascades.s1, sizeof (lastBlock.s1));
    // Recording the block here as well lets this buffer serve as the source for another one.
    lastBlock.start = writeIndex;
    lastBlock.count = numSamples;
    lastBlock.valid = numSamples <= length;

    // The source's level 0 holds the sanitised input, so everything comes from the source.
    for (int i = 0, j = source.lastBlock.start; i < numSamples;)
    {
        // The two rings may differ in length and position, so a run stops at whichever wraps
        // first. For 128 frames with 20 left in the source and 50 left here, in rings long enough
        // not to wrap again, the runs are 20, 30 and 78.
        const int run = std::min ({ numSamples - i, source.length - j, length - writeIndex });
        for (int c = 0; c < 2; ++c)
            std::memcpy (raw[c].data() + writeIndex, source.raw[c].data() + j, (size_t) run * sizeof (float));
        std::memcpy (filteredFrames.data() + 4 * (size_t) writeIndex, source.filteredFrames.data() + 4 * (size_t) j,
                     (size_t) run * 4 * sizeof (float));
        i += run;
        j += run;
        if (j >= source.length)
            j = 0;
        writeIndex += run;
        if (writeIndex >= length)
            writeIndex = 0;
    }
    // Taking the source's state after the block lets the next push continue as if the filters had
    // run here.
    std::memcpy (cascades.s0, source.cascades.s0, sizeof (cascades.s0));
    std::memcpy (cascades.s1, source.cascades.s1, sizeof (cascades.s1));
}

void CaptureBuffer::filterFrame (float left, float right, float (&filteredOut)[4]) noexcept
{
    if (levels < 3)
    {
        // Zeros give callers defined values to pass on to the lead-in, which has filtered slots
        // even in an unfiltered buffer.
        for (auto& v : filteredOut)
            v = 0.0f;
        return;
    }

    // Every level filters the raw input; each lane runs its own cascade.
    CascadeRun<Cascades> run (cascades);
    run.process (V4::set (left, right, left, right)).storeu (filteredOut);
}

// Needs a lead-in of at least one frame. After the write, leadInIndex points at the oldest frame,
// which is the next to be replaced.
void CaptureBuffer::writeLeadIn (float left, float right, const float (&filteredIn)[4]) noexcept
{
    float* frame = leadIn.data() + 6 * (size_t) leadInIndex;
    frame[0] = left;
    frame[1] = right;
    for (int k = 0; k < 4; ++k)
        frame[2 + k] = filteredIn[k];
    if (++leadInIndex >= leadInLength)
        leadInIndex = 0;
}

void CaptureBuffer::startLeadIn() noexcept
{
    // The ring's newest leadInLength frames, oldest first.
    int src = writeIndex - leadInLength;
    // With length 100, writeIndex 10 and a lead-in of 64, src goes from -54 to 46, and the copy
    // runs through 99 and on from 0 to 9.
    while (src < 0)
        src += length;
    for (int k = 0; k < leadInLength; ++k)
    {
        float* frame = leadIn.data() + 6 * (size_t) k;
        frame[0] = raw[0][(size_t) src];
        frame[1] = raw[1][(size_t) src];
        for (int v = 0; v < 4; ++v)
            frame[2 + v] = levels == 3 ? filteredFrames[4 * (size_t) src + (size_t) v] : 0.0f;
        if (++src >= length)
            src = 0;
    }
    // Slot 0 now holds the oldest frame, so the first held frame replaces it.
    leadInIndex = 0;
}

void CaptureBuffer::restoreLeadIn() noexcept
{
    // The lead-in ring holds the latest leadInLength frames, oldest at leadInIndex. They go just
    // behind the write position, where the frames recorded before the hold were.
    lastBlock.valid = false;
    // writeIndex itself does not move. With a lead-in of 64 and 10 held frames, the 64 places
    // behind it receive the 54 newest frames from before the hold, then the 10 held ones.
    int dst = writeIndex - leadInLength;
    while (dst < 0)
        dst += length;
    int src = leadInIndex;
    // Going oldest first matters when the lead-in is longer than the ring: later frames overwrite
    // earlier ones and the newest survive.
    for (int k = 0; k < leadInLength; ++k)
    {
        const float* frame = leadIn.data() + 6 * (size_t) src;
        const float values[4] = { frame[2], frame[3], frame[4], frame[5] };
        writeFrame (dst, frame[0], frame[1], values);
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
    // The filters advance past the end of the last block here, so their state no longer belongs to
    // it.
    lastBlock.valid = false;

    left = sanitise (left);
    right = sanitise (right);
    float frame[4];
    filterFrame (left, right, frame);
    if (leadInAlways)
        writeLeadIn (left, right, frame);
    writeFrame (writeIndex, left, right, frame);
    if (++writeIndex >= length)
        writeIndex = 0;
}

void CaptureBuffer::pushFrameUntil (float left, float right, int stopIndex) noexcept
{
    if (length <= 0)
        return;
    // Without a lead-in the ring cannot be held, and the frame is recorded even at stopIndex.
    // Passing a different stopIndex ends a hold, because pushFrame then restores the lead-in.
    if (writeIndex != stopIndex || leadInLength <= 0)
    {
        pushFrame (left, right);
        return;
    }

    lastBlock.valid = false;
    // Only the first held frame fills the lead-in from the ring. Repeating this later would
    // discard the frames held so far.
    if (heldFrames == 0 && ! leadInAlways)
        startLeadIn();
    left = sanitise (left);
    right = sanitise (right);
    float frame[4];
    filterFrame (left, right, frame);
    writeLeadIn (left, right, frame);
    // The cap keeps the count from overflowing in a long hold.
    if (heldFrames < leadInLength)
        ++heldFrames;
}

// A level or channel out of range gives 0 here, whereas read and readFrame clamp it.
float CaptureBuffer::getSample (int level, int channel, int index) const noexcept
{
    if (length <= 0 || level < 0 || level >= levels || channel < 0 || channel > 1)
        return 0.0f;
    // The remainder keeps the sign of the index: with length 100, -1 stays -1 and becomes 99
    // below.
    index %= length;
    if (index < 0)
        index += length;
    if (level == 0)
        return raw[channel][(size_t) index];
    return filteredFrames[4 * (size_t) index + 2 * (size_t) (level - 1) + (size_t) channel];
}

namespace
{
    // Passes through y0 at t = 0 and y1 at t = 1. It can overshoot its inputs: samples 0, 1, 1, 0
    // give 1.125 at t = 0.5.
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
    // Ring indices of the samples one before, at, one after and two after the position, all
    // already wrapped.
    int im1, i0, i1, i2;
    float t;
};

// Needs a finite position and a prepared ring. The taps wrap without regard to writeIndex, so a
// position within about two frames of it mixes the newest samples with the oldest.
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
    // p is not negative by now, so truncation rounds down. With length 100, position 99.25 gives
    // i0 = 99, t = 0.25 and the other taps 98, 0 and 1.
    taps.i0 = (int) p;
    taps.t = (float) (p - (double) taps.i0);
    // A tiny negative position such as -1e-20 becomes exactly length when length is added.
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
    // An infinite or NaN position has no valid conversion to an index, so it is turned away before
    // locate.
    if (length <= 0 || ! std::isfinite (position))
        return 0.0f;
    // An unfiltered buffer has only level 0, so a request for level 2 reads the plain input.
    level = juce::jlimit (0, levels - 1, level);
    channel = juce::jlimit (0, 1, channel);
    const auto k = locate (position);
    if (level == 0)
    {
        const float* d = raw[channel].data();
        return catmullRom (d[k.im1], d[k.i0], d[k.i1], d[k.i2], k.t);
    }
    // Points at the wanted lane of frame 0, from which the same lane of any frame is a multiple of
    // four floats away. Level 2 right starts at offset 3.
    const float* d = filteredFrames.data() + 2 * (level - 1) + channel;
    return catmullRom (d[4 * (size_t) k.im1], d[4 * (size_t) k.i0], d[4 * (size_t) k.i1], d[4 * (size_t) k.i2], k.t);
}

void CaptureBuffer::readFrame (int level, double position, float& left, float& right) const noexcept
{
    if (length <= 0 || ! std::isfinite (position))
    {
        left = right = 0.0f;
        return;
    }
    level = juce::jlimit (0, levels - 1, level);
    // Both channels share one set of taps and one fraction, which saves a second wrap and keeps
    // them aligned in time.
    const auto k = locate (position);
    if (level == 0)
    {
        const float* l = raw[0].data();
        const float* r = raw[1].data();
        left = catmullRom (l[k.im1], l[k.i0], l[k.i1], l[k.i2], k.t);
        right = catmullRom (r[k.im1], r[k.i0], r[k.i1], r[k.i2], k.t);
        return;
    }
    const float* l = filteredFrames.data() + 2 * (level - 1);
    // Left and right of a level are neighbours within a frame.
    const float* r = l + 1;
    const size_t m1 = 4 * (size_t) k.im1, i0 = 4 * (size_t) k.i0, i1 = 4 * (size_t) k.i1, i2 = 4 * (size_t) k.i2;
    left = catmullRom (l[m1], l[i0], l[i1], l[i2], k.t);
    right = catmullRom (r[m1], r[i0], r[i1], r[i2], k.t);
}
} // namespace kv
