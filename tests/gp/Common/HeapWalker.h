#pragma once
// Reads a MemoryHeap's chunks as raw bytes in the allocator's block format
// and checks every invariant of it, reporting each broken one as a test
// failure. Independent of the allocator's own code on purpose.

#include "gp/src/Memory/MemoryHeap.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace heapwalk {

// A block by chunk index (chain order) and unit offset in the chunk's area.
struct Location {
    int chunk;
    uint32_t offset;
    bool operator==(const Location&) const = default;
    auto operator<=>(const Location&) const = default;
};

struct Block {
    uint32_t offset;
    uint32_t units;
    bool used;
    uint32_t requested; // used blocks only
    bool operator==(const Block&) const = default;
};

struct Picture {
    std::vector<std::vector<Block>> chunks;
    // Free blocks by size: the tree node first, then its list members from
    // the one that joined first to the one that joined last.
    std::map<uint32_t, std::vector<Location>> freeBySize;
    std::optional<Location> designated;
};

// Adds a test failure for every broken invariant.
Picture Walk(const MemoryHeap& heap);

// The block that holds a payload, or nullopt.
std::optional<Location> Locate(const MemoryHeap& heap, const void* payload);

} // namespace heapwalk
