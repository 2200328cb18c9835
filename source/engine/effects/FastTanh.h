#pragma once

#include <cmath>

namespace kv
{
// tanh through one exp: within about 1e-7 of the exact value over the whole line (the library's
// float tanh is itself within 6e-8), at a quarter of the cost. The effects call it several times
// per sample, at eight times the sample rate in the drive.
inline float fastTanh (float x) noexcept
{
    const float ax = std::abs (x);
    if (ax < 0.0005f)
        return x; // tanh x = x - x^3/3: below 5e-4 the difference is under 5e-11
    if (! (ax <= 9.0f))
        return ax > 9.0f ? std::copysign (1.0f, x) : x; // beyond 9 tanh rounds to 1; NaN stays NaN
    const float e = std::exp (2.0f * ax);
    return std::copysign (1.0f - 2.0f / (e + 1.0f), x);
}
} // namespace kv
