/*
 * Manages an array of records in a raw memory block, building and destroying the objects by hand.
 * Create, Remove and SetCount change the count; where a block holding records has to change size,
 * Reallocate moves them into a new one before the old is freed. Slots below count_ hold live
 * objects and those beyond are raw memory, a rule that each change of the count has to keep.
 */
#include "VantrelUI/browser/FolderItemArray.h"

#include "gp/src/Common/ResultCode.h"

#include <limits>
#include <new>
#include <utility>

namespace {

constexpr int32_t RecordSize = int32_t(sizeof(BrowserListEntry));
// Limiting counts to this keeps room * RecordSize within int32_t.
constexpr int32_t MostRecords = std::numeric_limits<int32_t>::max() / RecordSize;

} // namespace

FolderItemArray::FolderItemArray() : managed_(false), minimum_(0), capacity_(0) {}

// A minimum below 1 is raised to 1, because doubling from 0 would never reach the wanted size.
FolderItemArray::FolderItemArray(int32_t minimumCapacity)
    : managed_(true), minimum_(minimumCapacity > 0 ? minimumCapacity : 1), capacity_(minimum_)
{
}

BrowserListEntry* FolderItemArray::GetItem(int32_t index) const
{
    if (index < 0 || index >= count_)
        return nullptr;
    return GetData() + index;
}

int32_t FolderItemArray::GrownCapacity(int32_t n) const
{
    // Doubles until n fits: from 16, a request for 100 gives 32, 64, then 128. Past half of
    // MostRecords it jumps to that limit, where doubling could overflow.
    int32_t capacity = capacity_ > 0 ? capacity_ : minimum_;
    while (capacity < n)
        capacity = capacity > MostRecords / 2 ? MostRecords : capacity * 2;
    return capacity;
}

int32_t FolderItemArray::ShrunkCapacity(int32_t n) const
{
    // Halving stops where the records would no longer fit.
    int32_t capacity = capacity_;
    // With minimum 16 and capacity 64, 10 records give 32 and then 16, while 20 records stop at
    // 32.
    while (capacity >= 2 * n && capacity / 2 >= minimum_ && capacity > minimum_)
        capacity /= 2;
    return capacity;
}

void FolderItemArray::ConstructRecords(int32_t from, int32_t to)
{
    BrowserListEntry* records = GetData();
    for (int32_t i = from; i < to; ++i)
        new (records + i) BrowserListEntry{};
}

void FolderItemArray::DestroyRecords(int32_t from, int32_t to)
{
    BrowserListEntry* records = GetData();
    for (int32_t i = from; i < to; ++i)
        records[i].~BrowserListEntry();
}

int FolderItemArray::Reallocate(int32_t room, int32_t kept, int32_t constructed)
{
    MemoryBlock fresh;
    if (room > 0) {
        if (fresh.Allocate(room * RecordSize, true) != ResultOk)
            return ResultNoMemory;
        auto* target = static_cast<BrowserListEntry*>(fresh.GetData());
        BrowserListEntry* source = GetData();
        for (int32_t i = 0; i < kept; ++i) {
            // Move assignment needs a live object to assign to, so an empty record is built in the
            // raw slot first.
            new (target + i) BrowserListEntry{};
            target[i] = std::move(source[i]);
        }
    }
    // Has to come before TakeOver, because DestroyRecords finds the old records through block_.
    // The moved-from ones still need their destructors.
    DestroyRecords(0, constructed);
    block_.TakeOver(fresh);
    return ResultOk;
}

int FolderItemArray::Create(int32_t n)
{
    if (count_ > 0)
        return ResultAlreadyAllocated;
    if (n < 0 || n > MostRecords)
        return ResultNoMemory;
    // Room kept after the last record went holds nothing to keep.
    block_.Free();
    int32_t room = managed_ ? GrownCapacity(n) : n;
    if (room > 0 && block_.Allocate(room * RecordSize, true) != ResultOk)
        return ResultNoMemory;
    if (managed_)
        capacity_ = room;
    count_ = n;
    ConstructRecords(0, n);
    return ResultOk;
}

void FolderItemArray::Remove(int32_t index)
{
    if (index < 0 || index >= count_)
        return;
    BrowserListEntry* records = GetData();
    for (int32_t i = index; i + 1 < count_; ++i)
        records[i] = std::move(records[i + 1]);
    records[count_ - 1].~BrowserListEntry();
    count_ -= 1;
    int32_t room = managed_ ? ShrunkCapacity(count_) : count_;
    // A failed move to a smaller block keeps the larger one.
    if ((!managed_ || room != capacity_) && Reallocate(room, count_, count_) == ResultOk && managed_)
        capacity_ = room;
}

int FolderItemArray::SetCount(int32_t n)
{
    if (n == count_)
        return ResultOk;
    if (count_ == 0)
        return Create(n);
    if (n == 0) {
        Clear();
        return ResultOk;
    }
    if (n < 0 || n > MostRecords)
        return ResultNoMemory;
    int32_t room = !managed_ ? n : n > count_ ? GrownCapacity(n) : ShrunkCapacity(n);
    int32_t kept = n < count_ ? n : count_;
    if (!managed_ || room != capacity_) {
        if (Reallocate(room, kept, count_) != ResultOk)
            return ResultNoMemory;
        if (managed_)
            capacity_ = room;
    } else {
        // Growing from 3 to 5 in room for 8 destroys nothing here, and records 3 and 4 are built
        // below; shrinking destroys the tail and builds none.
        DestroyRecords(kept, count_);
    }
    count_ = n;
    ConstructRecords(kept, n);
    return ResultOk;
}

void FolderItemArray::Clear()
{
    DestroyRecords(0, count_);
    count_ = 0;
    capacity_ = minimum_;
    block_.Free();
}
