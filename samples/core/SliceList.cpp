/*
 * Keeps slices in one flat block and bounds reads and single-entry writes by GetCount. InsertSlice
 * and MergeSlices instead collect the new list in a vector and pass it to Rebuild, which fills a
 * second block and takes it over. Lookups and merging rely on ascending positions but nothing here
 * sorts, so whoever sets positions must keep the order.
 */
#include "samples/core/SliceList.h"

#include "gp/src/Common/ResultCode.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int64_t EntryBytes = 8;
// The header and the spare entry.
constexpr int64_t FixedBytes = 16;

} // namespace

SliceList::Entry* SliceList::Entries() const
{
    return reinterpret_cast<Entry*>(static_cast<char*>(GetData()) + HeaderBytes);
}

int32_t SliceList::GetFrameCount() const
{
    if (!IsAllocated() || GetSize() < HeaderBytes)
        return 0;
    return Header()[0];
}

int32_t SliceList::GetCount() const
{
    if (!IsAllocated() || GetSize() < FixedBytes)
        return 0;
    int32_t stored = Header()[1];
    // A block of 40 bytes has room for (40 - 16) / 8 = 3 entries, so a stored count of 5 is
    // answered as 3.
    int64_t room = (int64_t(GetSize()) - FixedBytes) / EntryBytes;
    if (stored < 0)
        return 0;
    return stored > room ? int32_t(room) : stored;
}

int32_t SliceList::GetPosition(int32_t k) const
{
    return k >= 0 && k < GetCount() ? Entries()[k].position : 0;
}

uint32_t SliceList::GetValue(int32_t k) const { return k >= 0 && k < GetCount() ? Entries()[k].value : 0; }

bool SliceList::Reset(int32_t n, int32_t frameCount)
{
    Free();
    if (n < 0)
        return false;
    // In 64 bits so that a large n cannot wrap: 268,435,454 entries need 2,147,483,648 bytes, one
    // above INT32_MAX, and are refused.
    int64_t bytes = int64_t(n) * EntryBytes + FixedBytes;
    if (bytes > INT32_MAX || Allocate(int32_t(bytes), true) != ResultOk) {
        Free();
        return false;
    }
    Header()[0] = frameCount;
    Header()[1] = n;
    return true;
}

void SliceList::SetSlicePosition(int32_t k, int32_t position)
{
    if (k >= 0 && k < GetCount())
        Entries()[k].position = position;
}

void SliceList::SetSliceFlags(int32_t k, uint32_t value)
{
    if (k >= 0 && k < GetCount())
        Entries()[k].value = value;
}

int32_t SliceList::FindSlice(int32_t p, int32_t h, int32_t mode) const
{
    if (!IsAllocated())
        return p;
    return GetView().Find(p, h, mode);
}

int32_t SliceList::FindMarker(int32_t position, int32_t mode) const
{
    int32_t count = GetCount();
    uint32_t frames = uint32_t(GetFrameCount());
    if (count == 0 || frames == 0)
        return -1;
    // With 1000 frames and 10 entries, position 250 gives an estimate of 2.5, so the walk starts
    // at index 2.
    float t = float(position) * (1.0f / float(frames));
    float estimate = t * float(uint32_t(count));
    // A position outside 0 .. F − 1 still starts the walk inside the list.
    int32_t i = estimate >= 0.0f ? (estimate < float(count) ? int32_t(estimate) : count - 1) : 0;
    const Entry* e = Entries();
    if (e[i].position < position) {
        while (e[i].position < position && i + 1 < count)
            ++i;
        if (i >= 1) {
            int64_t lo = e[i - 1].position;
            int64_t hi = e[i].position;
            if (mode == SliceLower || (mode == SliceNearest && position - lo < hi - position))
                return i - 1;
        }
        return i;
    }
    // A walk up ends on the higher entry of the pair and a walk down on the lower, so a tie
    // depends on the starting side: between 100 and 200, position 150 gives 200 from below and 100
    // from above.
    if (e[i].position > position) {
        while (e[i].position > position && i >= 1)
            --i;
        if (i + 1 < count) {
            int64_t lo = e[i].position;
            int64_t hi = e[i + 1].position;
            if (mode == SliceUpper || (mode == SliceNearest && hi - position < position - lo))
                return i + 1;
        }
        return i;
    }
    return i;
}

bool SliceList::Rebuild(const std::vector<Entry>& entries)
{
    if (entries.size() > std::size_t(INT32_MAX))
        return false;
    // From the same heap, so that this list can take the memory over.
    SliceList rebuilt;
    if (heap_ != nullptr)
        rebuilt.SetHeap(heap_);
    if (!rebuilt.Reset(int32_t(entries.size()), GetFrameCount()))
        return false;
    Entry* target = rebuilt.Entries();
    for (const Entry& entry : entries)
        *target++ = entry;
    // Entry pointers and views taken before this must not be used afterwards.
    TakeOver(rebuilt);
    return true;
}

int32_t SliceList::InsertSlice(int32_t position, bool& existed, bool dropBoundary)
{
    existed = false;
    if (!IsAllocated())
        return -1;
    int32_t n = GetCount();
    std::vector<Entry> collected;
    collected.reserve(std::size_t(n) + 1);
    int32_t result = -1;
    const Entry* e = Entries();
    for (int32_t k = 0; k < n; ++k) {
        // A boundary slice at the position itself goes too, and is then inserted anew with value 0
        // if a larger entry follows.
        if (dropBoundary && (e[k].value & SliceBoundary))
            continue;
        if (e[k].position == position) {
            existed = true;
            result = int32_t(collected.size());
        }
        if (position < e[k].position && result < 0) {
            // The index counts the entries kept, not k: dropping a boundary slice at 0 from 0,
            // 100, 300 and inserting 200 gives 1.
            result = int32_t(collected.size());
            collected.push_back({position, 0});
        }
        collected.push_back(e[k]);
    }
    // Runs even when nothing was inserted, so boundary slices can be gone although the answer is
    // -1.
    if (!Rebuild(collected))
        return -1;
    return result;
}

void SliceList::MergeSlices(const SliceList& other, bool takeOtherValues)
{
    if (!other.IsAllocated())
        return;
    int32_t n = GetCount();
    int32_t m = other.GetCount();
    const Entry* own = IsAllocated() ? Entries() : nullptr;
    const Entry* theirs = other.Entries();
    std::vector<Entry> collected;
    collected.reserve(std::size_t(n) + std::size_t(m));
    int32_t j = 0;
    // Merging 50, 300, 400 into 100, 300 gives 50, 100, 300, 400. Without a block n is 0, so the
    // null own is not read.
    for (int32_t k = 0; k < n; ++k) {
        Entry entry = own[k];
        while (j < m && theirs[j].position < entry.position)
            collected.push_back(theirs[j++]);
        if (j < m && theirs[j].position == entry.position) {
            if (takeOtherValues)
                entry.value = theirs[j].value;
            ++j;
        }
        collected.push_back(entry);
    }
    while (j < m)
        collected.push_back(theirs[j++]);
    Rebuild(collected);
}
