#pragma once
// A list of fixed-size records kept back to back in one MemoryBlock, so that
// it can live on a MemoryHeap. Records are constructed when they come into
// existence, moved by plain byte copies and never destroyed one by one: a
// record type must allow both.
//
// Exact sizing (the state after construction): the block holds exactly the
// records, and an empty array has no block. Doubling: the block has room for
// a capacity that doubles when records are added and halves when the count
// falls to half of it, never below the minimum; an owner switches to it with
// SetDoubling while no block is allocated.

#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Common/ResultCode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

template <typename Record>
class RecordArray : public MemoryBlock {
public:
    RecordArray() : MemoryBlock(true) {}
    ~RecordArray() override
    {
        if (ownsMemory_)
            Clear();
    }

    // The block is sized only through the record operations.
    int Allocate(int32_t, bool) override { return ResultOk; }
    int Resize(int32_t, bool) override { return ResultOk; }

    // Answers false (and changes nothing) while a block is allocated or for a
    // minimum below 1.
    bool SetDoubling(int32_t minimumCapacity)
    {
        if (IsAllocated() || minimumCapacity < 1)
            return false;
        capacity_ = minimumCapacity_ = minimumCapacity;
        return true;
    }
    bool IsDoubling() const { return capacity_ != -1; }
    int32_t GetCapacity() const { return capacity_; }

    uint32_t GetCount() const { return IsDoubling() ? count_ : uint32_t(size_ / int32_t(sizeof(Record))); }

    // No range check: callers pass 0 … count − 1.
    Record* GetElement(uint32_t index) const
    {
        return reinterpret_cast<Record*>(static_cast<std::byte*>(data_) + std::size_t(index) * sizeof(Record));
    }

    // Allocates a block for n records and constructs them all. ResultOk,
    // ResultNoMemory, or ResultAlreadyAllocated when a block exists.
    int AllocateCount(uint32_t n)
    {
        int64_t records = n;
        if (IsDoubling())
            records = GrownCapacity(n);
        int result = AllocateRecords(records);
        if (result != ResultOk)
            return result;
        if (IsDoubling()) {
            capacity_ = int32_t(records);
            count_ = n;
        }
        Construct(0, n);
        return ResultOk;
    }

    // Removes one record, moving the later ones down.
    int RemoveAt(uint32_t index)
    {
        uint32_t count = GetCount();
        if (index + 1 < count)
            std::memmove(GetElement(index), GetElement(index + 1), std::size_t(count - index - 1) * sizeof(Record));
        if (!IsDoubling())
            return ResizeRecords(int64_t(count) - 1);
        count_ = count - 1;
        if (2 * int64_t(count_) <= capacity_ && capacity_ > minimumCapacity_)
            return ShrinkTo(count_);
        return ResultOk;
    }

    // Makes the count n, keeping the first min(old, n) records and
    // constructing the new ones. On failure the records stay as they were.
    int SetCount(uint32_t n)
    {
        uint32_t count = GetCount();
        if (n == count)
            return ResultOk;
        if (count == 0 && !IsAllocated())
            return AllocateCount(n);
        if (n == 0) {
            Clear();
            return ResultOk;
        }
        if (!IsDoubling()) {
            int result = ResizeRecords(n);
            if (result != ResultOk)
                return result;
        } else if (int64_t(n) > capacity_) {
            int64_t capacity = GrownCapacity(n);
            int result = ResizeRecords(capacity);
            if (result != ResultOk)
                return result;
            capacity_ = int32_t(capacity);
        } else if (2 * int64_t(n) <= capacity_ && capacity_ > minimumCapacity_) {
            int result = ShrinkTo(n);
            if (result != ResultOk)
                return result;
        }
        if (IsDoubling())
            count_ = n;
        if (n > count)
            Construct(count, n);
        return ResultOk;
    }

    // Removes all records and frees the block.
    void Clear()
    {
        if (!IsAllocated())
            return;
        if (IsDoubling()) {
            capacity_ = minimumCapacity_;
            count_ = 0;
        }
        Free();
    }

private:
    static constexpr int64_t RecordBytes = int64_t(sizeof(Record));

    int64_t GrownCapacity(uint32_t n) const
    {
        int64_t capacity = capacity_;
        while (capacity < int64_t(n))
            capacity *= 2;
        return capacity;
    }

    // Halves the capacity while the count fits twice and the minimum allows.
    int ShrinkTo(uint32_t count)
    {
        int64_t capacity = capacity_;
        while (2 * int64_t(count) <= capacity && capacity > minimumCapacity_)
            capacity /= 2;
        int result = ResizeRecords(capacity);
        if (result == ResultOk)
            capacity_ = int32_t(capacity);
        return result;
    }

    // Sizes beyond the 32-bit byte count of a block are refused.
    int AllocateRecords(int64_t records)
    {
        if (records * RecordBytes > INT32_MAX)
            return IsAllocated() ? ResultAlreadyAllocated : ResultNoMemory;
        return MemoryBlock::Allocate(int32_t(records * RecordBytes), true);
    }

    int ResizeRecords(int64_t records)
    {
        if (records * RecordBytes > INT32_MAX)
            return ResultNoMemory;
        return MemoryBlock::Resize(int32_t(records * RecordBytes), true);
    }

    void Construct(uint32_t from, uint32_t to)
    {
        for (uint32_t i = from; i < to; ++i)
            new (GetElement(i)) Record();
    }

    int32_t capacity_ = -1;
    uint32_t count_ = 0;
    int32_t minimumCapacity_ = 0;
};
