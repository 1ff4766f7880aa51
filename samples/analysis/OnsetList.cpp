/*
 * Holds the onset entries in one block from the C allocator, with count_ entries in use out of
 * capacity_. Append lengthens the block when it is full, while Reserve and Assign refuse once a
 * block exists. Removing entries or clearing lowers the count and keeps the block. Questions about
 * an index out of range are answered with -1.
 */
#include "samples/analysis/OnsetList.h"

#include <cstdlib>
#include <cstring>

OnsetList::~OnsetList() { std::free(entries_); }

void OnsetList::Clear()
{
    if (entries_)
        std::memset(static_cast<void*>(entries_), 0, std::size_t(capacity_) * sizeof(OnsetEntry));
    count_ = 0;
}

void OnsetList::KeepLast(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n > count_)
        n = count_;
    // Source and target may overlap: keeping 3 of 5 entries moves 2 .. 4 down to 0 .. 2.
    if (n > 0)
        std::memmove(static_cast<void*>(entries_), entries_ + (count_ - n), std::size_t(n) * sizeof(OnsetEntry));
    count_ = n;
}

int32_t OnsetList::Reserve(int32_t capacity)
{
    if (entries_)
        return OnsetListAlreadyAllocated;
    if (capacity < 0)
        return OnsetListNoMemory;
    // At least one entry is requested, since calloc may answer null for none and that would pass
    // for a lack of memory.
    entries_ = static_cast<OnsetEntry*>(std::calloc(std::size_t(capacity > 0 ? capacity : 1), sizeof(OnsetEntry)));
    if (!entries_)
        return OnsetListNoMemory;
    capacity_ = capacity;
    return OnsetListOk;
}

int32_t OnsetList::GetEntries(const OnsetEntry*& entries) const
{
    entries = entries_;
    // This is the capacity, which is above the number of entries in use after RemoveLast, KeepLast
    // or Clear may have lowered it.
    return capacity_;
}

int32_t OnsetList::Assign(const OnsetEntry* entries, int32_t n)
{
    if (entries_)
        return OnsetListAlreadyAllocated;
    if (capacity_ != 0 && capacity_ != n)
        return OnsetListWrongCount;
    if (Reserve(n) != OnsetListOk)
        return OnsetListNoMemory;
    if (n > 0)
        std::memcpy(static_cast<void*>(entries_), entries, std::size_t(n) * sizeof(OnsetEntry));
    count_ = n;
    return OnsetListOk;
}

int32_t OnsetList::Append(int32_t position, int32_t value, float strength)
{
    if (count_ >= capacity_) {
        if (capacity_ == INT32_MAX)
            return OnsetListNoMemory;
        // The result goes to its own variable because a failed realloc leaves the old block valid,
        // and the list then stays as it was. A successful one may move the block, so pointers from
        // GetEntries do not outlast an Append.
        auto* grown = static_cast<OnsetEntry*>(std::realloc(entries_, (std::size_t(capacity_) + 1) * sizeof(OnsetEntry)));
        if (!grown)
            return OnsetListNoMemory;
        entries_ = grown;
        ++capacity_;
    }
    entries_[count_++] = {position, value, strength};
    return OnsetListOk;
}

void OnsetList::RemoveLast()
{
    if (count_ > 0)
        --count_;
}

int32_t OnsetList::GetLastPosition() const { return count_ > 0 ? entries_[count_ - 1].position : -1; }

int32_t OnsetList::GetPosition(int32_t i) const { return i >= 0 && i < count_ ? entries_[i].position : -1; }

int32_t OnsetList::GetDistanceToNext(int32_t i) const
{
    return i >= 0 && i < count_ - 1 ? entries_[i + 1].position - entries_[i].position : -1;
}

float OnsetList::GetStrength(int32_t i) const { return i >= 0 && i < count_ ? entries_[i].strength : -1.0f; }

int32_t OnsetList::FindNearestFrom(int32_t i, int32_t target) const
{
    if (i < 0)
        return -1;
    // Stops at the first entry that is no farther from the target than its successor. With
    // positions 0, 100, 200 and target 140 that is index 1; target 190 gives -1, as the last entry
    // has no successor to compare with.
    for (int32_t k = i; k < count_ - 1; ++k) {
        int64_t here = std::llabs(int64_t(entries_[k].position) - target);
        int64_t next = std::llabs(int64_t(entries_[k + 1].position) - target);
        if (here <= next)
            return k;
    }
    return -1;
}

int32_t OnsetList::FindNextBeyond(int32_t& i, int32_t distance) const
{
    if (i < 0 || i >= count_)
        return -1;
    // The sum is formed in 64 bits so that it cannot overflow. From position 0 with distance 100,
    // positions 100 and 250 give the gap 250, as 100 is not beyond the limit; i changes only when
    // an entry is found.
    int64_t limit = int64_t(entries_[i].position) + distance;
    for (int32_t j = i; j < count_; ++j)
        if (entries_[j].position > limit) {
            int32_t gap = entries_[j].position - entries_[i].position;
            i = j;
            return gap;
        }
    return -1;
}
