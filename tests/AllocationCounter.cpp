#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
 #define BV_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define BV_COUNT_ALLOCATIONS 0
 #endif
#endif
#if ! defined(BV_COUNT_ALLOCATIONS) && defined(__GLIBC__)
 // __GLIBC__ comes from the C library's headers, so this test must stay below the includes.
 #define BV_COUNT_ALLOCATIONS 1
#endif
#ifndef BV_COUNT_ALLOCATIONS
 #define BV_COUNT_ALLOCATIONS 0
#endif

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
pthread_t countingThread {};

// Runs inside malloc itself, so nothing here may allocate, or it would recurse.
inline void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), countingThread))
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        // BRIMVOLTER_TRAP_ON_HEAP=1 stops at the first counted call, for a debugger's backtrace.
        if (getenv ("BRIMVOLTER_TRAP_ON_HEAP") != nullptr)
            __builtin_trap();
    }
}
} // namespace

#if BV_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // With 8-byte pointers, 4 is too small and 24 is no power of two (24 & 23 = 16), so both are
    // refused.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void free (void* p)
{
    if (p != nullptr)
        noteAllocation(); // freeing on the audio thread can take the allocator's locks too
    __libc_free (p);
}
}
#endif

namespace test
{
// Counting needs the program's own malloc to be the one called: a tool that brings its own
// allocator (Valgrind replaces malloc in the program too) leaves the count at zero. So the first
// call checks that one allocation is seen.
bool allocationCountingAvailable()
{
    static const bool available = []
    {
        if (BV_COUNT_ALLOCATIONS == 0)
            return false;
        void* (*const volatile allocate) (std::size_t) = std::malloc;
        AllocationScope scope;
        void* p = allocate (16);
        const bool seen = scope.count() > 0;
        std::free (p);
        return seen;
    }();
    return available;
}

AllocationScope::AllocationScope()
{
    // Thread and zeroed counter are set before the flag that makes the wrappers use them.
    countingThread = pthread_self();
    allocations.store (0);
    counting.store (true);
}

AllocationScope::~AllocationScope() { counting.store (false); }

long AllocationScope::count() const { return allocations.load(); }
} // namespace test
