/*
 * Maps a flat entry index onto segments that double in size, so an entry's address stays fixed
 * while more are appended. Append and ReplaceAll are the writing side and publish through the
 * release store of the count. Text and Value load the count first and look an entry up with At
 * only below it. A segment, once stored, stays until the destructor, which is why readers need no
 * lock.
 */
#include "script/ScriptMenuEntries.h"

#include <bit>
#include <new>

namespace {

// Segment k starts at 16 * (2^k - 1).
int SegmentOf(int32_t i, int32_t first, int32_t* offset)
{
    // With first = 16, index 50 gives slot 50 / 16 + 1 = 4, bit width 3 and so segment 2, at
    // offset 50 - 16 * 3 = 2.
    const uint32_t slot = uint32_t(i) / uint32_t(first) + 1;
    const int k = std::bit_width(slot) - 1;
    *offset = i - first * ((int32_t(1) << k) - 1);
    return k;
}

} // namespace

ScriptMenuEntries::~ScriptMenuEntries()
{
    for (std::atomic<Entry*>& segment : segments)
        delete[] segment.load(std::memory_order_relaxed);
}

ScriptMenuEntries::Entry* ScriptMenuEntries::At(int32_t i) const
{
    if (i < 0)
        return nullptr;
    int32_t offset;
    const int k = SegmentOf(i, FirstSegment, &offset);
    if (k >= SegmentCount)
        return nullptr;
    Entry* segment = segments[k].load(std::memory_order_acquire);
    return segment != nullptr ? &segment[offset] : nullptr;
}

std::size_t ScriptMenuEntries::GrowthForAppend() const
{
    const int32_t n = count.load(std::memory_order_relaxed);
    if (n >= EntryLimit)
        return 0;
    int32_t offset;
    const int k = SegmentOf(n, FirstSegment, &offset);
    if (segments[k].load(std::memory_order_relaxed) != nullptr)
        return 0;
    return (std::size_t(FirstSegment) << k) * (sizeof(Entry) + ScriptControlText::ReservedBytes);
}

bool ScriptMenuEntries::Append(const char* text, int32_t value)
{
    const int32_t n = count.load(std::memory_order_relaxed);
    if (n >= EntryLimit)
        return false;
    int32_t offset;
    const int k = SegmentOf(n, FirstSegment, &offset);
    if (segments[k].load(std::memory_order_relaxed) == nullptr) {
        // Each entry's text brings its own room, so a segment's entries
        // allocate as they are made.
        Entry* segment;
        try {
            segment = new Entry[std::size_t(FirstSegment) << k];
        } catch (const std::bad_alloc&) {
            return false;
        }
        segments[k].store(segment, std::memory_order_release);
    }
    Entry& entry = segments[k].load(std::memory_order_relaxed)[offset];
    // The count has not moved yet, so a failed text leaves the entry unseen, and the next Append
    // reuses the slot and the segment already made.
    if (!entry.text.Assign(text))
        return false;
    entry.value.store(value, std::memory_order_relaxed);
    count.store(n + 1, std::memory_order_release);
    return true;
}

bool ScriptMenuEntries::ReplaceAll(const char* text, int32_t value)
{
    if (count.load(std::memory_order_relaxed) == 0)
        return Append(text, value);
    // The later segments are kept, and later appends write over their entries.
    count.store(1, std::memory_order_release);
    Entry& first = *At(0);
    first.value.store(value, std::memory_order_relaxed);
    return first.text.Assign(text);
}

String ScriptMenuEntries::Text(int32_t i) const
{
    const Entry* entry = i < Count() ? At(i) : nullptr;
    return entry != nullptr ? entry->text.Copy() : String();
}

int32_t ScriptMenuEntries::Value(int32_t i) const
{
    const Entry* entry = i < Count() ? At(i) : nullptr;
    return entry != nullptr ? entry->value.load(std::memory_order_relaxed) : 0;
}
