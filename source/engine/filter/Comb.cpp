// The comb types: a fractional delay line per channel with feedback (positive for type 7,
// negative for type 8).

#include "engine/filter/FilterKernels.h"

namespace kv::filter
{
// Reads each channel's line a fractional delay behind the shared write position, adds that value
// times the feedback to the input, writes the sum back and outputs it scaled. Delay and feedback
// glide linearly across the block, and the last frame lands on the targets.
void combBlock (FilterState& st, const float* x, float* y, int frames) noexcept
{
    const int length = (int) st.combLine[0].size();
    // Without two lines of equal length the input passes through unchanged.
    if (length == 0 || (int) st.combLine[1].size() != length)
    {
        std::copy (x, x + 2 * frames, y);
        return;
    }
    float* lineL = st.combLine[0].data();
    float* lineR = st.combLine[1].data();
    // Both channels always move together; their write positions are the same.
    int write = st.combWriteIndex[0];
    const float count = (float) frames;
    for (int j = 0; j < frames; ++j)
    {
        const float t = (float) (j + 1) / count;
        const float delay = st.delayPrevious + (st.delayTarget - st.delayPrevious) * t;
        const float feedback = st.feedbackPrevious + (st.feedbackTarget - st.feedbackPrevious) * t;
        // With write 1, delay 3.25 and length 100, p becomes 97.75: a quarter of sample 97 plus
        // three quarters of sample 98.
        float p = (float) write - delay;
        if (p < 0.0f)
            p += (float) length;
        int i = (int) p; // p >= 0
        const float frac = p - (float) i;
        // Adding length to a tiny negative p can round to length itself.
        if (i >= length)
            i -= length;
        const int next = i + 1 < length ? i + 1 : 0;
        // Output falls once feedback passes 0.8 in size: 0.9 gives 0.3, 0.98 gives 0.06.
        const float outScale = std::min ((1.0f - std::abs (feedback)) * 5.0f, 1.0f) * 0.6f;
        const float yl = (lineL[i] + (lineL[next] - lineL[i]) * frac) * feedback + x[2 * j];
        const float yr = (lineR[i] + (lineR[next] - lineR[i]) * frac) * feedback + x[2 * j + 1];
        lineL[write] = yl;
        lineR[write] = yr;
        write = write + 1 < length ? write + 1 : 0;
        y[2 * j] = outScale * yl;
        y[2 * j + 1] = outScale * yr;
    }
    st.combWriteIndex[0] = st.combWriteIndex[1] = write;
    st.combWritten = true;
}
} // namespace kv::filter
