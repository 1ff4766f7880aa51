#include "tests/support/FailingAllocation.h"

#include <new>

namespace {

thread_local long countdown = -1;
thread_local bool failed = false;

void CountDown()
{
    if (countdown >= 0 && countdown-- == 0) {
        failed = true;
        throw std::bad_alloc();
    }
}

void* Checked(void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

void FailAllocationAfter(long n)
{
    countdown = n;
    if (n >= 0)
        failed = false;
}

bool AllocationFailed() { return failed; }

// The memory itself comes from the forms that are not replaced, so the
// delete operators (not replaced either) pair with them.
void* operator new(std::size_t n)
{
    CountDown();
    return Checked(::operator new(n, std::nothrow));
}

void* operator new[](std::size_t n)
{
    CountDown();
    return Checked(::operator new[](n, std::nothrow));
}
