#pragma once
// Allocations made through operator new in this executable so far.
long AllocationCount();
// Those of the calling thread alone.
long ThreadAllocationCount();
// The largest single request through operator new since the last reset.
long LargestAllocation();
void ResetLargestAllocation();
