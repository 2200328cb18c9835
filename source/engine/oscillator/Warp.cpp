#include "engine/oscillator/Warp.h"

#include <algorithm>
#include <cmath>

namespace kv::detail
{
// Here, beside their one user in the kernels (the edge corrections), so that they inline there.
float LevelView::at (float position, float phase) const noexcept
{
    return (*this) (position, wrapUnit (phase));
}
float LevelView::slope (float position, float phase) const noexcept
{
    const float h = 0.5f / sizeF;
    return (at (position, phase + h) - at (position, phase - h)) / (2.0f * h);
}

namespace
{
inline float bendPower (float z, float e) noexcept
{
    return fastExp2 (std::max (e * fastLog2 (z), -126.0f));
}

// Adds a jump/kink correction t samples past the event (0 <= t < 1) to sample j and j + 1.
inline void addCorrection (const UnisonJob& job, int j, float jump, float kink, float t, float gL, float gR) noexcept
{
    const float t2 = t * t;
    const float r = 1.0f - t;
    const float current = kink * t2 * t * (1.0f / 6.0f) + 0.5f * jump * t2;
    const float next = 0.5f * jump * (2.0f * t - t2 - 1.0f) + kink * r * r * r * (1.0f / 6.0f);
    job.out[0][j] += current * gL;
    job.out[1][j] += current * gR;
    if (j + 1 < job.numSamples)
    {
        job.out[0][j + 1] += next * gL;
        job.out[1][j + 1] += next * gR;
    }
    else
    {
        job.carry[0] += next * gL;
        job.carry[1] += next * gR;
    }
}

// The jumps and kinks the warp puts between sample j (at `phase`) and sample j + 1.
} // namespace

void handleEvents (const UnisonJob& job, const LevelView& view, std::uint32_t phase, int j, float position,
                   float u, float gL, float gR) noexcept
{
    const std::uint32_t increment = job.increment;
    const float P = (float) increment * fixedToFloat;
    const std::uint32_t next = phase + increment;
    const bool wrapped = next < phase;

    switch (job.warpMode)
    {
        case 2: // Sync: a jump at the wrap
            if (wrapped)
            {
                const float r = 7.0f * u + 1.0f;
                const float e = wrapUnit (r);
                const float jump = view.at (position, 0.0f) - view.at (position, e);
                const float kink = r * P * (view.slope (position, 0.0f) - view.slope (position, e));
                addCorrection (job, j, jump, kink, (float) next / (float) increment, gL, gR);
            }
            break;

        case 3: // Mirror: a kink at the middle, a jump and a kink at the wrap
            if (! wrapped && phase < 0x80000000u && next >= 0x80000000u)
            {
                const float kink = view.slope (position, 0.5f + 0.5f * u) * (-4.0f * u) * P;
                addCorrection (job, j, 0.0f, kink, (float) (next - 0x80000000u) / (float) increment, gL, gR);
            }
            if (wrapped)
            {
                const float jump = view.at (position, 0.0f) - view.at (position, 1.0f - u);
                const float kink = (view.slope (position, 0.0f) * (1.0f + u)
                                    - view.slope (position, 1.0f - u) * (1.0f - 3.0f * u)) * P;
                addCorrection (job, j, jump, kink, (float) next / (float) increment, gL, gR);
            }
            break;

        case 4: // Pulse: a kink where the pulse ends and one at the wrap; both when they meet
        {
            // The end in fixed point, so that at q = 1 it coincides exactly with the wrap and the
            // two kinks cancel.
            const float q = 1.0f - 0.9f * u;
            const auto qFixed = (std::uint64_t) ((double) q * 4294967296.0);
            const auto reached = (std::uint64_t) phase + increment;
            if (phase < qFixed && reached >= qFixed)
            {
                const float kink = -view.slope (position, 1.0f) * P / q;
                addCorrection (job, j, 0.0f, kink, (float) (reached - qFixed) / (float) increment, gL, gR);
            }
            if (wrapped)
            {
                const float kink = view.slope (position, 0.0f) * P / q;
                addCorrection (job, j, 0.0f, kink, (float) next / (float) increment, gL, gR);
            }
            break;
        }

        default:
            break;
    }
}


float warpPhase (int mode, float s, float u) noexcept
{
    switch (mode)
    {
        case 1: // Bend
        {
            if (u == 0.0f)
                return s;
            const bool lower = s < 0.5f;
            const float z = lower ? 2.0f * s : 2.0f - 2.0f * s;
            const float y = 0.5f * bendPower (z, 6.0f * u + 1.0f);
            return lower ? y : 1.0f - y;
        }
        case 2: // Sync
        {
            const float x = (7.0f * u + 1.0f) * s;
            return x - (float) (int) x;
        }
        case 3: // Mirror
        {
            const float m = s < 0.5f ? 2.0f * s : 2.0f - 2.0f * s;
            return s + u * (m - s);
        }
        case 4: // Pulse
            return std::min (s / (1.0f - 0.9f * u), 1.0f);
        case 5: // FM
            return s + 0.25f * u * fastSin2Pi (s);
        default:
            return s;
    }
}
} // namespace kv::detail
