#pragma once
// A plain model of the heap's rules: blocks in unit offsets per chunk, free
// blocks by size in the order they joined, the designated block, the chunk
// growth and release tests. It predicts where each allocation lands and the
// whole free-block picture, which the tests compare with the real heap.

#include "HeapWalker.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class HeapModel {
public:
    HeapModel(int32_t chunkBytes, bool fixed) : chunkBytes_(chunkBytes), fixed_(fixed) {}

    void AddChunk(int64_t bytes);
    // The predicted location, or nullopt for a null result.
    std::optional<heapwalk::Location> Allocate(int64_t n);
    void Free(heapwalk::Location at);

    int ChunkCount() const { return int(chunks_.size()); }
    // The picture the walker must see.
    heapwalk::Picture Expected() const;

private:
    struct Chunk {
        int id;
        uint32_t units;
        std::map<uint32_t, heapwalk::Block> blocks; // by offset
        uint32_t usedBlocks = 0;
    };
    // Model places are chunk ids, stable while other chunks come and go.
    struct Place {
        int chunk;
        uint32_t offset;
        bool operator==(const Place&) const = default;
    };

    Chunk& ChunkOf(int id);
    int IndexOf(int id) const;
    heapwalk::Block& BlockAt(Place at) { return ChunkOf(at.chunk).blocks.at(at.offset); }
    void InsertFree(Place at);
    void RemoveFree(Place at);
    uint32_t LargestFree();
    heapwalk::Location Locate(Place at) const { return {IndexOf(at.chunk), at.offset}; }

    int32_t chunkBytes_;
    bool fixed_;
    int nextId_ = 0;
    std::vector<Chunk> chunks_;
    std::map<uint32_t, std::vector<Place>> free_;
    std::optional<Place> designated_;
};
