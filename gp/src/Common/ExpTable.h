#pragma once
// Powers of two on a scale of 1/60 octave per step, for per-sample code that
// must turn logarithmic control values into gains and rates without calling
// the power function. Entry i holds 2^(i/60 - 20), so position 0 is 2^-20,
// 1200 is 1.0 and 2400 is 2^20, and the slope to the next entry for linear
// interpolation. The table is constant data, complete before any code runs.

#include <array>

struct ExpTableEntry {
    float value;
    float slope; // next value minus this one; 0 for the last entry
};

constexpr int ExpTableLast = 2400;

extern const std::array<ExpTableEntry, ExpTableLast + 1> ExpTable;

// 2^(position/60 - 20) by interpolation for a position of at least 0 (callers
// handle negative positions themselves); positions above 2400 count as 2400.
inline float ExpTableLookup(float position)
{
    if (!(position < float(ExpTableLast)))
        return ExpTable[ExpTableLast].value;
    int i = int(position);
    const ExpTableEntry& entry = ExpTable[i];
    return entry.value + (position - float(i)) * entry.slope;
}
