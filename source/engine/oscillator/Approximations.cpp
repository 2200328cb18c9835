/*
 * Computes scalar log2, 2^x and sin (2 pi s) by reducing the argument and correcting the remainder
 * with shared polynomials, fitted once on first use.
 */
#include "engine/oscillator/Approximations.h"
#include "engine/oscillator/OscillatorKernel.h"

#include <cstdint>
#include <cstring>

namespace kv::detail
{
const Approximations& approximations() noexcept
{
    static const Approximations instance;
    return instance;
}

void prepareKernels()
{
    // Fits the coefficients now, so later kernel calls find them built.
    approximations();
}

float fastLog2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    // Needs x positive: a sign bit would land in the exponent. For 8 the field is 130, giving 3.
    const float exponent = (float) ((int) (bits >> 23) - 127);
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));
    const float m = mantissa - 1.0f;
    return exponent + (m + m * (1.0f - m) * approximations().log2Correction (m));
}

float fastExp2 (float x) noexcept
{
    x = std::min (std::max (x, -126.0f), 0.0f);
    float whole = (float) (int) x;
    // The cast truncates toward zero: -2.25 gives -2, so step to -3 and keep f = 0.75 within [0,
    // 1).
    if (whole > x)
        whole -= 1.0f;
    const float f = x - whole;
    const std::uint32_t scaleBits = (std::uint32_t) ((int) whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return (1.0f + f + f * (f - 1.0f) * approximations().exp2Correction (f)) * scale;
}

float fastSin2Pi (float s) noexcept
{
    const float x = s - 0.5f;
    // Folds onto the fitted quarter wave: s = 0.9 gives x = 0.4, reduced 0.1.
    const float reduced = std::abs (x) > 0.25f ? std::copysign (0.5f, x) - x : x;
    return -(reduced * approximations().sinQuarter (16.0f * reduced * reduced));
}
} // namespace kv::detail
