#pragma once

// Four-times oversampling of a stereo signal: two cascaded 2x half-band stages built from
// polyphase allpass filters, with the same filter designs, arithmetic and denormal snapping as
// juce::dsp::Oversampling<float> (2 channels, factor 2, filterHalfBandPolyphaseIIR, not maximum
// quality, no integer latency), so the samples come out the same. Both channels and both polyphase
// branches of a stage run together in one four-lane register.
//
// The oversampled signal is interleaved: frame j is (left, right) at floats 2j and 2j + 1.

#include "engine/simd/Float4.h"

namespace kv
{
class StereoOversampler4x
{
public:
    static constexpr int factor = 4;
    static constexpr int maxInput = 32;   // base-rate frames per call
    static constexpr int maxSections = 12; // allpass sections per branch

    // Designs the filters (allocates inside the design code: call it off the audio thread).
    void prepare();
    bool isPrepared() const noexcept { return prepared; }
    void reset() noexcept;

    // n <= 32 base-rate frames from left and right to 4n interleaved frames (8n floats, 16-byte
    // aligned) in out.
    void processUp (const float* left, const float* right, int n, float* out) noexcept;

    // A DC blocker on the base-rate output, y = (x - x1) + coefficient y1 on each channel, run on
    // the frames as processDown, processDownInterleaved and the pair version give them out. Off
    // until set; reset() clears its states.
    void setOutputDcBlocker (float coefficient) noexcept;

    // 4n interleaved frames (16-byte aligned) back to n base-rate frames in left and right.
    void processDown (const float* in, int n, float* left, float* right) noexcept;

    // The same into n interleaved (left, right) frames (2n floats).
    void processDownInterleaved (const float* in, int n, float* out) noexcept;

    // processUp and processDownInterleaved of two oversamplers of the same design at once (two
    // voices): the same samples as one call after the other, the two side by side in the blocks of
    // eight-lane values, so that each one's serial recursion fills the other's waits.
    static void processUpPair (StereoOversampler4x& a, const float* leftA, const float* rightA, float* outA,
                               StereoOversampler4x& b, const float* leftB, const float* rightB, float* outB, int n) noexcept;
    static void processDownInterleavedPair (StereoOversampler4x& a, const float* inA, float* outA,
                                            StereoOversampler4x& b, const float* inB, float* outB, int n) noexcept;

    // Lanes 0 and 1 set.
    static simd::F4 directLanes() noexcept { return simd::F4::lessThan (simd::F4::set (0.0f, 0.0f, 1.0f, 1.0f), simd::F4::set1 (0.5f)); }

private:
    // One 2x stage: branch 0 (direct) in lanes 0, 1, branch 1 (delayed) in lanes 2, 3.
    struct Stage
    {
        int pairs = 0;      // sections both branches have
        bool extra = false; // the direct branch has one section more
        alignas (16) float alpha[maxSections][4] {};
        alignas (16) float state[maxSections][4] {};
        alignas (16) float delay[4] {}; // down stages: the delayed branch's previous output

        void design (float transitionWidth, float stopbandDb);
        void reset() noexcept;
        void snap() noexcept;
        simd::F4 run (simd::F4 x) noexcept;
    };

    void designStages();

    Stage up1, up2, down2, down1;
    bool prepared = false;
    bool standardDesign = false; // the stages are those every prepared oversampler has
    bool dcBlocking = false;
    float dcCoefficient = 0.0f;
    alignas (16) float dcInput[4] {}, dcOutput[4] {}; // the blocker's last input and output (left, right)
};
} // namespace kv
