// Counts every allocation through the global operator new of this test
// executable, so tests can show that a piece of code allocates nothing, and
// fails the one a test chooses, so tests can run code out of memory
// part-way.
#include "tests/support/CountingAllocator.h"
#include "tests/support/FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
std::atomic<long> largest{0};
thread_local long threadAllocations = 0;
thread_local long countdown = -1;
thread_local bool failed = false;

void Count(std::size_t size)
{
    allocations.fetch_add(1);
    ++threadAllocations;
    long seen = largest.load();
    while (long(size) > seen && !largest.compare_exchange_weak(seen, long(size))) {
    }
}
void CountDown()
{
    if (countdown >= 0 && countdown-- == 0) {
        failed = true;
        throw std::bad_alloc();
    }
}
} // namespace

void FailAllocationAfter(long n)
{
    countdown = n;
    if (n >= 0)
        failed = false;
}

bool AllocationFailed() { return failed; }

long AllocationCount() { return allocations.load(); }
long ThreadAllocationCount() { return threadAllocations; }
long LargestAllocation() { return largest.load(); }
void ResetLargestAllocation() { largest.store(0); }

void* operator new(std::size_t size)
{
    CountDown();
    Count(size);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    Count(size);
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
