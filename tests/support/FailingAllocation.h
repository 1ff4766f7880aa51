#pragma once
// Makes the n-th allocation through operator new from now on this thread
// fail with std::bad_alloc (and none after it); -1 fails none and keeps
// what AllocationFailed tells. The counting allocator's operator new does
// it (tests/support/CountingAllocator.cpp).

void FailAllocationAfter(long n);
// Whether the allocation chosen last was reached and failed.
bool AllocationFailed();
