/*
 * Picks the vector width from the processor's features and keeps the current choice in
 * activeLanes, which active() reads. Zero there means undecided: the first active() call then goes
 * through firstActive(), unless force() has filled it earlier. Both store no more than widest().
 */
#include "engine/simd/Dispatch.h"

namespace kv::simd
{
namespace
{
Width askProcessor() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    __builtin_cpu_init(); // this may run before the runtime library's own initialisation
    // Widest first, as the first match returns; other compilers and processors fall through to the
    // four-lane level.
    if (__builtin_cpu_supports ("avx512f"))
        return Width::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return Width::avx2;
#endif
    return Width::sse2;
}

Width clampToWidest (Width w) noexcept
{
    return (int) w < (int) widest() ? w : widest();
}
} // namespace

Width widest() noexcept
{
    static const Width width = askProcessor();
    return width;
}

std::atomic<int> detail::activeLanes { 0 };

Width detail::firstActive() noexcept
{
    const Width w = widest();
    // A failed exchange writes the value already stored into unset, which is then returned.
    int unset = 0;
    // A width forced meanwhile stays.
    return activeLanes.compare_exchange_strong (unset, (int) w, std::memory_order_relaxed) ? w : (Width) unset;
}

void force (Width w) noexcept
{
    detail::activeLanes.store ((int) clampToWidest (w), std::memory_order_relaxed);
}

std::vector<Width> available()
{
    std::vector<Width> widths;
    for (const Width w : { Width::sse2, Width::avx2, Width::avx512 })
        if ((int) w <= (int) widest())
            widths.push_back (w);
    return widths;
}

const char* name (Width w) noexcept
{
    switch (w)
    {
        case Width::sse2: return "SSE2";
        case Width::avx2: return "AVX2";
        case Width::avx512: return "AVX-512";
    }
    return "?";
}
} // namespace kv::simd
