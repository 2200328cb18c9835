#pragma once

// The one place that asks the processor which vector instructions it has, and the width the
// kernels use now. Each kernel with wider forms reads active() (once per block or call) and runs
// the form of that width; tests and tools force a narrower one to compare the forms.

#include <atomic>
#include <vector>

namespace kv::simd
{
// The lane count of a float vector at each level.
enum class Width { sse2 = 4, avx2 = 8, avx512 = 16 };

// What this processor runs (its features asked once, ever; AVX-512 needs every feature the
// sixteen-lane kernels are compiled for).
Width widest() noexcept;
// The width kernels use now: the narrower of widest() and the forced one. One relaxed atomic load.
inline Width active() noexcept;
// Tests and tools only (call while nothing renders): kernels use at most this width from now on
// (clamped to widest()); force (widest()) undoes it.
void force (Width) noexcept;
// Every width this processor runs, narrowest first.
std::vector<Width> available();
// "SSE2", "AVX2", "AVX-512"
const char* name (Width) noexcept;

namespace detail
{
// The lane count active() returns; zero until first asked (constant-initialised, so reads during
// other files' static initialisation are safe).
extern std::atomic<int> activeLanes;
Width firstActive() noexcept;
} // namespace detail

inline Width active() noexcept
{
    const int lanes = detail::activeLanes.load (std::memory_order_relaxed);
    return lanes != 0 ? (Width) lanes : detail::firstActive();
}

// Forces a width for a scope and restores the one before (for tests).
class ForcedWidth
{
public:
    explicit ForcedWidth (Width w) noexcept : previous (active()) { force (w); }
    ~ForcedWidth() { force (previous); }
    ForcedWidth (const ForcedWidth&) = delete;
    ForcedWidth& operator= (const ForcedWidth&) = delete;

private:
    Width previous;
};
} // namespace kv::simd
