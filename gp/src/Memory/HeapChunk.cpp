/*
 * Keeps a 16-byte aligned view, alignedData_ and alignedSize_, over the raw memory that
 * MemoryBlock holds in data_ and size_. Allocation asks the base for 16 spare bytes, unless the
 * memory counts as aligned already, and derives the view from the address it gets; a resize
 * derives it again. Freeing and detaching clear both pairs.
 */
#include "gp/src/Memory/HeapChunk.h"

#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr uintptr_t Alignment = 16;
} // namespace

void HeapChunk::Detach()
{
    MemoryBlock::Detach();
    alignedData_ = nullptr;
    alignedSize_ = 0;
}

void HeapChunk::SetHeap(MemoryHeap* heap)
{
    MemoryBlock::SetHeap(heap);
    alreadyAligned_ = true;
}

void HeapChunk::DeriveAlignedView()
{
    if (!data_) {
        alignedData_ = nullptr;
        alignedSize_ = 0;
        return;
    }
    uintptr_t raw = reinterpret_cast<uintptr_t>(data_);
    // A raw address ending in 8 advances by 16 - 8 = 8; the outer modulo turns the 16 of an
    // aligned address into 0.
    uintptr_t advance = alreadyAligned_ ? 0 : (Alignment - raw % Alignment) % Alignment;
    alignedData_ = static_cast<char*>(data_) + advance;
    alignedSize_ = size_ - int32_t(advance);
}

int HeapChunk::Allocate(int32_t size, bool zeroFill)
{
    if (IsAllocated())
        return ResultAlreadyAllocated;
    if (size < 0)
        return ResultNoMemory;
    // Summed in 64 bits, so that a size near INT32_MAX is refused below instead of overflowing.
    int64_t rawSize = alreadyAligned_ ? int64_t(size) : int64_t(size) + int64_t(Alignment);
    if (rawSize > INT32_MAX)
        return ResultNoMemory;
    int result = MemoryBlock::Allocate(int32_t(rawSize), zeroFill);
    if (result != ResultOk)
        return result;
    DeriveAlignedView();
    // The derived size still counts spare bytes: 100 asked is 116 raw, and an advance of 8 leaves
    // 108.
    alignedSize_ = size;
    return ResultOk;
}

int HeapChunk::Resize(int32_t newSize, bool zeroFill)
{
    int result = MemoryBlock::Resize(newSize, zeroFill);
    if (result == ResultOk)
        DeriveAlignedView();
    return result;
}

void HeapChunk::Free()
{
    alignedData_ = nullptr;
    alignedSize_ = 0;
    MemoryBlock::Free();
}

void HeapChunk::TakeOver(MemoryBlock& other)
{
    Free();
    data_ = other.GetRawData();
    size_ = other.GetRawSize();
    alignedData_ = other.GetData();
    alignedSize_ = other.GetSize();
    other.Detach();
}

void HeapChunk::CopyContents(const MemoryBlock& other)
{
    if (!IsAllocated() || !other.IsAllocated())
        return;
    std::memcpy(alignedData_, other.GetRawData(), std::size_t(std::min(alignedSize_, other.GetRawSize())));
}

void HeapChunk::CopyAlignedContents(const HeapChunk& other)
{
    if (!IsAllocated() || !other.IsAllocated())
        return;
    std::memcpy(alignedData_, other.alignedData_, std::size_t(std::min(alignedSize_, other.alignedSize_)));
}
