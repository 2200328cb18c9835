#pragma once

// Counts heap allocations made by the current thread while a scope is open, to show that audio
// code allocates nothing. It replaces malloc and its relatives for the whole test program (they
// pass straight through to the C library), so it sees operator new and juce::HeapBlock alike.
// Under a sanitizer, which brings its own allocator, counting is unavailable.

namespace test
{
bool allocationCountingAvailable();

class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    long count() const; // heap calls (allocations and frees) by this thread since the scope opened

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;
};
} // namespace test
