#pragma once
// The trailer every record of a RecordPool carries: its free mark, its index
// in the pool, and its links in the pool's list of records in use.

#include <cstdint>

template <typename Record>
struct PoolTrailer {
    // Free, numbered, unlinked.
    void InitTrailer(int32_t index)
    {
        poolFree = 1;
        poolIndex = index;
        previous = nullptr;
        next = nullptr;
    }

    uint8_t poolFree = 1;
    int32_t poolIndex = 0;
    Record* previous = nullptr;
    Record* next = nullptr;
};
