#pragma once
// Allocations made through operator new in this executable so far.
long AllocationCount();
