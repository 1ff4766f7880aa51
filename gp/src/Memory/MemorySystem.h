#pragma once
// The memory start-up of the module: the installed-memory check, the
// decision whether memory may be locked in RAM, and the three process-wide
// heaps.

#include <cstdint>

class MemoryHeap;

// Engine model objects (instruments, groups, zones, modulators, scripts).
extern MemoryHeap* ModelHeap;
// Sample data and engine audio blocks.
extern MemoryHeap* SampleHeap;
// Records of the engine's sample pool.
extern MemoryHeap* SamplePoolHeap;

constexpr int32_t ModelHeapChunkBytes = 1048576;
constexpr int32_t SampleHeapChunkBytes = 2097152;
constexpr int32_t SamplePoolHeapChunkBytes = 131072;

// Runs once at module start-up, after the base library and before any
// engine exists. ResultOk: policy set and heaps created (each with a lock
// and one chunk); ResultRefusedByUser: the user chose not to go on with too
// little memory, and nothing was created.
int InitMemorySystem();
// Clears the message sink and releases and destroys the three heaps.
void ExitMemorySystem();

