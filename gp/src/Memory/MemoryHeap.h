#pragma once
// A chain of large chunks out of which variable-size blocks are cut by a
// best-fit allocator with 16-byte granularity. A growing heap adds a chunk
// when a request does not fit and gives a chunk back as soon as its last
// block is freed (keeping at least one); a fixed heap keeps the chunks it was
// given and answers null when a request does not fit.

#include "gp/src/Memory/BlockAllocator.h"
#include "gp/src/Common/CriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <map>

class HeapChunk;
class PendingMemoryMessages;

class MemoryHeap {
public:
    static constexpr int32_t DefaultChunkBytes = 1048576;
    // What a chunk spends beyond its blocks: the end marker, and the two
    // units a request must leave free in a fixed heap.
    static constexpr int64_t ChunkReserveBytes = 48;

    // What a block of n bytes takes from a chunk: its header, the payload
    // with the stored request size, rounded up to 16-byte units.
    static int64_t BlockBytes(int64_t n);

    MemoryHeap() = default;
    MemoryHeap(const MemoryHeap&) = delete;
    MemoryHeap& operator=(const MemoryHeap&) = delete;
    ~MemoryHeap();

    // Serialises every operation on this heap from now on. Heaps shared by
    // several threads call it once, before they are shared; it needs the
    // base library started. Throws PoolExhausted when no lock can be had.
    void CreateLock();

    // Set by the owner before use.
    void SetDefaultChunkSize(int32_t bytes) { defaultChunkSize_ = bytes; }
    int32_t GetDefaultChunkSize() const { return defaultChunkSize_; }
    void SetFixed(bool fixed) { fixed_ = fixed; }
    bool IsFixed() const { return fixed_; }

    // A 16-byte aligned payload of n bytes, or null (n <= 0, a fixed heap
    // without room, or no memory).
    void* Allocate(int32_t n);
    // Null is allowed. A pointer that is not a used block of this heap is
    // reported as corruption and left alone.
    void Free(void* payload);
    // Adds a chunk of that many bytes (0 or less: the default chunk size).
    void AddChunk(int32_t bytes);
    int64_t GetTotalSize() const;
    int64_t GetUsedSize() const;
    // Destroys every chunk, whatever blocks are still in use.
    void ReleaseChunks();

    // Inspection, for checks of the heap's state.
    int ChunkCount() const;
    const HeapChunk* GetChunk(int index) const;
    const BlockAllocator& Allocator() const { return allocator_; }

private:
    struct ChunkNode {
        HeapChunk* chunk;
        ChunkNode* next;
        // The link that points at this node: chunks_ or the previous
        // node's next.
        ChunkNode** link;
    };
    class Guard;

    void* AllocateLocked(int64_t n, PendingMemoryMessages& messages);
    void FreeLocked(void* payload, PendingMemoryMessages& messages);
    void AddChunkLocked(int64_t bytes, PendingMemoryMessages& messages);
    void ReleaseChunksLocked();
    ChunkNode** FindNode(const void* payload);
    void NoteCorruption(PendingMemoryMessages& messages);
    // Enters a new chunk's node in chunksByArea_; false when the map cannot
    // grow.
    bool IndexChunk(ChunkNode* node);

    ChunkNode* chunks_ = nullptr;
    // The last node's next (chunks_ while there is none): new chunks go to
    // the end of the list without a walk.
    ChunkNode** tail_ = &chunks_;
    // The chunks by the start of their area, so that the chunk of a block
    // is found without walking every chunk at each allocation and free.
    std::map<const std::byte*, ChunkNode*> chunksByArea_;
    BlockAllocator allocator_;
    bool fixed_ = false;
    int32_t defaultChunkSize_ = DefaultChunkBytes;
    mutable OV::GP::CriticalSection lock_;
};
