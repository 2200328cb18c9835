#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace kv
{
// A stereo ring of recent input that the replaying effects (stutter, reverse, grain) read from.
// Level 0 holds the input as it came; a filtered buffer adds level 1 (low-passed at a fifth of the
// sample rate) and level 2 (a tenth), so that a reader going two or four times faster than real
// time does not alias.
//
// A buffer prepared with a lead-in keeps its latest frames aside as well. A reader that must not
// see its material overwritten can then hold the ring (pushFrameUntil): the frames still run
// through the filters and into the lead-in, and the next ordinary push first puts the lead-in back
// in front of the write position, so a slice started there has an unbroken past to crossfade into.
class CaptureBuffer
{
public:
    static constexpr int maxLevels = 3;

    // Sizes and zero-fills every level and channel (ceil (seconds x rate) + 4 frames), builds the
    // anti-alias cascades and sets the write position to 0. Allocates: call before processing.
    void prepare (double seconds, double sampleRate, bool filtered, int leadInFrames = 0);

    // Appends a block: channel 0 is the left side, channel 1 the right (channel 0 again when mono).
    void push (const float* const* channels, int numChannels, int numSamples) noexcept;

    // The same as push. When `source` has just recorded the same frames with its filters in the
    // same state as these (two buffers listening to one signal), its filtered frames are copied
    // instead of computed again: the result is the same, bit for bit.
    void pushLike (const CaptureBuffer& source, const float* const* channels, int numChannels, int numSamples) noexcept;

    // Appends one frame. Non-finite samples are recorded as silence, so one bad sample cannot keep
    // replaying for seconds after the engine has recovered.
    void pushFrame (float left, float right) noexcept;

    // Appends one frame unless the write position has reached stopIndex; there the ring is held
    // (the frame goes only through the filters and into the lead-in). Needs a lead-in.
    void pushFrameUntil (float left, float right, int stopIndex) noexcept;

    // 4-point Catmull-Rom read at a fractional ring position (any position, wrapped).
    float read (int level, int channel, double position) const noexcept;
    // Both channels at one position.
    void readFrame (int level, double position, float& left, float& right) const noexcept;

    int getLength() const noexcept { return length; }
    int getNumLevels() const noexcept { return levels; }
    int getWriteIndex() const noexcept { return writeIndex; }
    int getLeadInLength() const noexcept { return leadInLength; }
    bool isHolding() const noexcept { return heldFrames > 0; }

    // The stored sample at a ring index (wrapped), for tests and displays.
    float getSample (int level, int channel, int index) const noexcept;

private:
    struct Taps;
    Taps locate (double position) const noexcept;
    // The filtered levels of one frame: level 1 left, level 1 right, level 2 left, level 2 right.
    void filterFrame (float left, float right, float (&filteredOut)[4]) noexcept;
    void writeFrame (int index, float left, float right, const float (&filteredIn)[4]) noexcept;
    void writeLeadIn (float left, float right, const float (&filteredIn)[4]) noexcept;
    void startLeadIn() noexcept;
    void restoreLeadIn() noexcept;
    bool canCopyBlockOf (const CaptureBuffer& source, const float* left, const float* right, int numSamples) const noexcept;

    static float sanitise (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    int length = 0;
    int levels = 1;
    int writeIndex = 0;
    std::vector<float> raw[2];  // level 0, per channel
    std::vector<float> filteredFrames; // levels 1 and 2, four values per frame in the order above

    // The anti-alias cascades of both filtered levels and both channels run side by side, one lane
    // each (level 1 left, level 1 right, level 2 left, level 2 right): four transposed direct
    // form II biquads in series per lane, [stage][lane].
    struct alignas (16) Cascades
    {
        float b0[4][4], b1[4][4], b2[4][4], a1[4][4], a2[4][4];
        float s0[4][4], s1[4][4];
    };
    Cascades cascades {};

    // The last block push: where it started, its length and the filter state before it, so that
    // a buffer fed the same signal can take its filtered frames (pushLike).
    struct alignas (16) LastBlock
    {
        float s0[4][4], s1[4][4];
        int start = 0, count = 0;
        bool valid = false;
    };
    LastBlock lastBlock {};

    // While the ring records normally its newest frames are the lead-in, so the lead-in ring is
    // only filled (from the ring) when a hold begins, and written while the hold lasts; a lead-in
    // longer than the ring itself is written all the time instead.
    int leadInLength = 0;
    int leadInIndex = 0;
    int heldFrames = 0;
    bool leadInAlways = false;
    std::vector<float> leadIn; // six values per frame: level 0 left, right, then the four filtered
};
} // namespace kv
