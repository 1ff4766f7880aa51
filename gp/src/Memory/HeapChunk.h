#pragma once
// A memory block whose usable area is 16-byte aligned: the chunks of a
// MemoryHeap, and aligned buffers wherever the program needs them.

#include "gp/src/Memory/MemoryBlock.h"

class HeapChunk : public MemoryBlock {
public:
    explicit HeapChunk(bool ownsMemory = true) : MemoryBlock(ownsMemory) {}

    void Detach() override;
    bool IsAllocated() const override { return alignedData_ != nullptr; }
    // Heap payloads are aligned already, so no room for aligning is added.
    void SetHeap(MemoryHeap* heap) override;
    void* GetData() const override { return alignedData_; }
    int32_t GetSize() const override { return alignedSize_; }
    int Allocate(int32_t size, bool zeroFill) override;
    int Resize(int32_t newSize, bool zeroFill) override;
    void Free() override;
    void TakeOver(MemoryBlock& other) override;
    // Copies from the other's raw data into the aligned area.
    void CopyContents(const MemoryBlock& other) override;
    virtual void CopyAlignedContents(const HeapChunk& other);

    // Blocks of the owning heap now allocated inside this chunk, and the sum
    // of their requested byte counts; only the heap changes them.
    uint32_t BlockCount() const { return blockCount_; }
    uint32_t UsedBytes() const { return usedBytes_; }

private:
    friend class MemoryHeap;
    void DeriveAlignedView();

    bool alreadyAligned_ = false;
    int32_t alignedSize_ = 0;
    void* alignedData_ = nullptr;
    uint32_t blockCount_ = 0;
    uint32_t usedBytes_ = 0;
};
