#pragma once
// The free-block bookkeeping of a MemoryHeap: best fit over blocks of 16-byte
// units with boundary tags, immediate merging of free neighbours, and an AVL
// tree of free blocks keyed by size with a LIFO list per size.
//
// Block format (sizes in 16-byte units; a region is a run of blocks followed
// by a one-unit end marker):
//   header +0   word 0: size of the physically preceding block (0: first block)
//   header +4   word 1: size of this block, header included (end marker: 0)
//               Bit 31 of both words is a flag; sizes are the low 31 bits.
//   header +8, +16, +24: the three link words of a free block, each a pointer
//               to a payload or null
//   payload = header + 16, always 16-byte aligned
// A used block has both flags clear and its requested byte count in its last
// 4 bytes. A tree node keeps its balance in the flags (both: balanced; word 1
// only: left taller; word 0 only: right taller) and links to its left child,
// right child and the first of its same-size list. A list member has both
// flags set and links to its own payload (the mark of a member), the previous
// element (the tree node for the first member) and the next one. The
// designated block, the last block freed or split off, is in neither tree nor
// list until the next allocation; its flags mean nothing. No two free blocks
// are neighbours, and the smallest block is 2 units.

#include <cstddef>
#include <cstdint>

class BlockAllocator {
public:
    static constexpr uint32_t UnitBytes = 16;

    // Makes `units` units at `start` (16-byte aligned) one free block and its
    // end marker. A region needs at least 3 units.
    void AddRegion(std::byte* start, uint32_t units);
    // A block with room for `payloadUnits` units; null when no free block is
    // large enough.
    std::byte* Allocate(uint32_t payloadUnits);
    // Frees the block of a payload. False (and nothing freed) when the block
    // is not a used block: the corruption is then recorded.
    bool Free(std::byte* payload);
    // Payload units of the largest free block; 0 when none.
    uint32_t GetLargestFree();
    // Takes the region whose end the last Free reached out of the allocator;
    // that free must have left the whole region, `units` long, one block.
    // False (and the corruption recorded) otherwise.
    bool ReleaseRegion(uint32_t units);
    // Forgets every region.
    void Reset();
    // Answers whether a broken block was met since the last call.
    bool TakeCorruption();

    // Units of the region whose end marker the last Free reached (0: none).
    uint32_t EndReachedUnits() const { return endReachedUnits_; }
    std::byte* Root() const { return root_; }
    std::byte* Designated() const { return designated_; }

private:
    static constexpr int MaxDepth = 64;

    std::byte* RootSlot() { return reinterpret_cast<std::byte*>(&root_); }
    bool CheckBoundary(const std::byte* header);
    void Insert(std::byte* header);
    void Remove(std::byte* header);
    void DeleteBySize(uint32_t size);
    void ReplaceNodeByListHead(std::byte* node);
    std::byte* FindSlotOf(std::byte* node);
    void RecordEndReached(const std::byte* header, std::byte* marker);

    std::byte* root_ = nullptr;       // payload of the root node
    std::byte* designated_ = nullptr; // header of the designated block
    uint32_t endReachedUnits_ = 0;
    std::byte* endReachedMarker_ = nullptr; // payload position of that end marker
    bool corruption_ = false;
};
