#pragma once
// A Sample's data in one stored format: one channel segment per channel in
// an exactly sized record array on the audio heap. Unlike a plain record
// array it releases the memory of every segment it drops. The arrays change
// only while no voice renders the sample (the engine suspends first).

#include "gp/src/Memory/RecordArray.h"
#include "samples/core/ChannelSegment.h"

#include <cstdint>
#include <cstring>

class MemoryHeap;

template <typename Segment>
class SampleBufferSet {
public:
    SampleBufferSet() = default;
    SampleBufferSet(const SampleBufferSet&) = delete;
    SampleBufferSet& operator=(const SampleBufferSet&) = delete;
    ~SampleBufferSet() { Clear(); }

    // Where the segment records are kept; call it while the set is empty.
    void SetHeap(MemoryHeap* heap) { segments_.SetHeap(heap); }
    bool IsAllocated() const { return segments_.IsAllocated(); }

    uint32_t GetCount() const { return segments_.GetCount(); }
    // No range check: callers pass 0 … count − 1.
    Segment* GetElement(uint32_t i) const { return segments_.GetElement(i); }

    // n empty segments in a set without records; the result code of the
    // allocation (0 success, 2 when the set already holds records).
    int Create(uint32_t n) { return segments_.AllocateCount(n); }
    // Releases segment i and moves the later ones down.
    int RemoveAt(uint32_t i)
    {
        uint32_t count = GetCount();
        segments_.GetElement(i)->Release();
        // Segments move as plain bytes: nothing in them points to itself.
        if (i + 1 < count)
            std::memmove(static_cast<void*>(segments_.GetElement(i)), segments_.GetElement(i + 1),
                         size_t(count - i - 1) * sizeof(Segment));
        return segments_.SetCount(count - 1);
    }
    // Makes the count n: the segments past it are released first, new ones
    // are empty. On failure the set keeps its records, released or not.
    int SetCount(uint32_t n)
    {
        for (uint32_t i = n; i < GetCount(); ++i)
            segments_.GetElement(i)->Release();
        return segments_.SetCount(n);
    }
    // Releases every segment and frees the records.
    void Clear()
    {
        for (uint32_t i = 0; i < GetCount(); ++i)
            segments_.GetElement(i)->Release();
        segments_.Clear();
    }

private:
    RecordArray<Segment> segments_;
};

using SampleBufferSet16 = SampleBufferSet<ChannelSegment16>;
using SampleBufferSet24 = SampleBufferSet<ChannelSegment24>;
using SampleBufferSetFloat = SampleBufferSet<ChannelSegmentFloat>;
