#pragma once

// The inner loops of the wavetable and grain oscillators: one unison voice over one chunk (n
// samples at the base rate, or 2n at twice the rate for the warp modes), with the per-sample
// interpolation of position, warp amount and pan gains, the phase warps and the edge corrections;
// and one grain over a run of samples. Internal to the oscillator section (VoiceOscillators.cpp);
// tests reach it through kv::VoiceOscillators and kv::simd::force.
//
// Two implementations of the unison voice compute the same thing: a plain per-sample loop (the
// reference, Unison.cpp) and a vector loop that renders a group of consecutive samples at once,
// written once over the SIMD value types and run at the width kv::simd::active() names (four
// samples with SSE2, eight with AVX2; unwarped voices and grains on premixed frames sixteen with
// AVX-512). Every width does the same operations in the same order, so only the order of adding
// edge corrections differs. Events (jumps and kinks of the warped wave) are rare, so the vector
// loop finds them with a mask and hands each to the same scalar code the reference uses (Warp.cpp).

#include "engine/oscillator/Wavetable.h"

#include <algorithm>
#include <cstdint>

namespace kv::detail
{
// One table at one mip level.
struct LevelView
{
    const float* base = nullptr; // frame 0 of the level
    const float* edges = nullptr; // the wrapping taps of frame 0 of the level (Wavetable::edgeTaps)
    int size = 256, mask = 255;
    float sizeF = 256.0f;
    int frameCount = 1;
    float lastFrame = 0.0f;      // frameCount - 1

    LevelView() = default;
    LevelView (const Wavetable& table, int level) noexcept
        : base (table.frameData (0, level)),
          edges (table.edgeData (0, level)),
          size (Wavetable::levelSize (level)),
          mask (size - 1),
          sizeF ((float) size),
          frameCount (table.frameCount),
          lastFrame ((float) (table.frameCount - 1))
    {
    }

    static float cubic (float y0, float y1, float y2, float y3, float f) noexcept;

    // Wavetable::sampleMorph (to float rounding) for a sanitised position (0..1) and phase (0..1;
    // 1 wraps to 0).
    float operator() (float position, float phase) const noexcept;
    // The same at any phase (wrapped into 0..1), and the slope per cycle over +-half a table sample.
    float at (float position, float phase) const noexcept;
    float slope (float position, float phase) const noexcept;
};

// Inline: the grain oscillator calls it per grain and sample.
inline float LevelView::cubic (float y0, float y1, float y2, float y3, float f) noexcept
{
    return ((((y1 - y2) * 1.5f + (y3 - y0) * 0.5f) * f + (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3)) * f
            + (y2 - y0) * 0.5f) * f + y1;
}

inline float LevelView::operator() (float position, float phase) const noexcept
{
    const float x = sizeF * phase;
    const int i = (int) x;
    const float f = x - (float) i;
    const int i0 = (i - 1) & mask, i1 = i & mask, i2 = (i + 1) & mask, i3 = (i + 2) & mask;
    if (frameCount <= 1)
        return cubic (base[i0], base[i1], base[i2], base[i3], f);

    // The crossfade is linear, so it can be applied to the taps before the (linear) interpolation:
    // one interpolation instead of two.
    const float m = lastFrame * position;
    const int k = std::max (0, std::min ((int) m, frameCount - 2));
    const float mix = m - (float) k;
    const float* a = base + (std::ptrdiff_t) k * size;
    const float* b = a + size;
    return cubic (a[i0] + (b[i0] - a[i0]) * mix, a[i1] + (b[i1] - a[i1]) * mix,
                  a[i2] + (b[i2] - a[i2]) * mix, a[i3] + (b[i3] - a[i3]) * mix, f);
}

// Which frames of a view the unison voices of a chunk read: the same for all of them, so worked out
// once per chunk (chooseFrames) and handed to the kernels through UnisonJob::frames. `kind` is the
// kernels' own code for the way of reading.
struct FrameChoice
{
    int kind;
    int frame;
    float mix;
};

FrameChoice chooseFrames (const LevelView& view, float positionStart, float positionEnd, int numSamples) noexcept;

struct UnisonVoice;

// The fields have no initial values (a job is made per oscillator and chunk, and clearing it first
// would cost more than filling it): whoever makes one sets every field.
struct UnisonJob
{
    const LevelView* view;
    int warpMode;                             // 0 when rendering at the base rate
    int numSamples;                           // n, or 2n at twice the rate
    std::uint32_t increment;                  // per rendered sample, 0.32 fixed point, below 2^31
    float positionStart, positionEnd;
    float warpStart, warpEnd;
    float gainStart[2], gainEnd[2];
    float* out[2];                            // rendered samples are added
    float* carry;                             // two values: correction due in the sample after the block
    // The view's one frame has its wrapped neighbours stored around it (base[-1] = base[size - 1],
    // base[size] = base[0], base[size + 1] = base[1]): every four taps can be read contiguously.
    bool paddedFrame;
    // chooseFrames (*view, positionStart, positionEnd, numSamples), or nullptr: the kernel works it out.
    const FrameChoice* frames;
    // out holds zeros over numSamples: a kernel that sums all voices of a group at once may write
    // the sum instead of adding it (the same values, without reading rows that were just cleared
    // with narrower stores).
    bool outCleared;

    // Sets the fields that differ between unison voices to those of voice.
    void take (const UnisonVoice& voice) noexcept;
};

// Both add the unison voice into job.out and advance the phase by numSamples x increment.
void renderUnisonReference (const UnisonJob& job, std::uint32_t& phase) noexcept;
void renderUnisonVector (const UnisonJob& job, std::uint32_t& phase) noexcept;

// What differs between the unison voices of one oscillator's chunk.
struct UnisonVoice
{
    const LevelView* view;
    const FrameChoice* frames;                // as UnisonJob::frames (never nullptr here)
    bool paddedFrame;
    std::uint32_t increment;
    float gainStart[2], gainEnd[2];
    std::uint32_t* phase;
};

inline void UnisonJob::take (const UnisonVoice& voice) noexcept
{
    view = voice.view;
    frames = voice.frames;
    paddedFrame = voice.paddedFrame;
    increment = voice.increment;
    for (int c = 0; c < 2; ++c)
    {
        gainStart[c] = voice.gainStart[c];
        gainEnd[c] = voice.gainEnd[c];
    }
}

// renderUnisonVector for each of voices[0..count) in order, with the fields they share taken from
// shared (its per-voice fields are not read): one call per oscillator and chunk instead of one per
// unison voice.
void renderUnisonVoices (const UnisonJob& shared, const UnisonVoice* voices, int count) noexcept;

// Warped phase of one sample (the functions both loops use; Bend and FM through the approximations
// below).
float warpPhase (int mode, float s, float u) noexcept;

// Approximations of the per-sample transcendental functions of the warps, exact to a few parts in
// 10^7: 2^x for x in [-126, 0], log2 of a positive float, sin (2 pi x) for x in [0, 1).
float fastExp2 (float x) noexcept;
float fastLog2 (float x) noexcept;
float fastSin2Pi (float x) noexcept;

// Builds the approximation tables (once per process; call before rendering starts).
void prepareKernels();

// One grain of the grain oscillator over a run of samples in which it neither starts nor ends: a
// fixed morph position and mip level, the Hann window over its life, fixed pan gains.
struct GrainRun
{
    const LevelView* view = nullptr;
    float position = 0.0f;                    // morph position 0..1
    float increment = 0.0f;                   // cycles per sample, below 0.5
    int age = 0;                              // samples played before the run
    float windowRate = 0.0f;                  // window cycles per sample (1 / grain length)
    float windowTurn[2] {};                   // cos and sin of 2 pi x 4 x windowRate
    int numSamples = 0;                       // 1..32
    float gainLeft = 0.0f, gainRight = 0.0f;
    float* out[2] {};                         // rendered samples are added
    // The grain's frame written by premixGrainFrame for this view and position, or nullptr: the
    // run reads the view's frames and crossfades their taps itself.
    const float* premixedFrame = nullptr;
};

// Adds the run into out and advances the phase (0..1) by numSamples increments, keeping its
// fractional part.
void renderGrain (const GrainRun& run, float& phase) noexcept;
// renderGrain for count runs at once (*phases[i] is the phase of runs[i]): what a chunk's grains
// need decided once for all of them.
void renderGrainRuns (const GrainRun* runs, float* const* phases, int count) noexcept;

// The frame a grain at a fixed morph position reads, crossfaded once: into destination[0, size)
// exactly as renderGrain crossfades the taps of the view's two frames (a copy of the one frame
// when the position is on a frame), with its wrapped neighbours stored around it
// (destination[-1] = [size - 1], destination[size] = [0], destination[size + 1] = [1]) so that
// every four taps are one contiguous read. A run reading it gives the samples of a run reading
// the view, bit for bit, with one read per tap instead of two.
void premixGrainFrame (const LevelView& view, float position, float* destination) noexcept;
} // namespace kv::detail
