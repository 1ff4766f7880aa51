#pragma once
// The system calls of the memory layer in one table, so that tests can make
// the system refuse memory, locks or a larger locked-memory limit.

#include "platform/os/VirtualMemory.h"

#include <cstddef>
#include <cstdint>

struct SystemMemoryCalls {
    void* (*commit)(std::size_t bytes, bool resident);
    void (*release)(void* memory, std::size_t bytes);
    os::LockResult (*lock)(const void* memory, std::size_t bytes);
    void (*unlock)(const void* memory, std::size_t bytes);
    // Physical memory in bytes, 0 when unknown.
    uint64_t (*installedMemory)();
    // Asks for a working set of at least `minimum` and up to `maximum` bytes,
    // which here means being allowed to lock `maximum` bytes.
    bool (*setWorkingSet)(uint64_t minimum, uint64_t maximum);
};

const SystemMemoryCalls& SystemMemory();

// Null restores the system's own calls. Replace the table only while no
// other thread uses memory blocks.
void SetSystemMemoryCalls(const SystemMemoryCalls* calls);
