#pragma once
// An ascending list of frame positions with one 32-bit value word each, in
// one 16-byte aligned block: word 0 the frame count of the audio the
// positions refer to, word 1 the entry count, then per entry a signed
// position and a value word, then one spare entry that no count includes (a
// lookup in an empty list reads it and stays inside the block). The list
// exists while its block is allocated. A zone's list keeps flags in the value
// word; a sample's analysis sets keep an RMS level or an onset strength there.
//
// Every read goes through the count the block can really hold, so a list
// whose header was written wrongly is never read past its end.

#include "gp/src/Memory/HeapChunk.h"

#include <cstdint>
#include <vector>

// Value-word flags of a zone's list.
enum SliceFlags : uint32_t {
    // Set and cleared by the user; slice detection keeps these slices.
    SliceKept = 1,
    // Inserted at the zone's sample start or end because no slice lay there.
    SliceBoundary = 2,
};

// How a lookup chooses among the two positions around the one searched.
enum SliceSearchMode : int32_t {
    SliceNearest = 0,
    SliceUpper = 1,
    SliceLower = 2,
};

class SliceList : public HeapChunk {
public:
    SliceList() : HeapChunk(true) {}

    bool Exists() const { return IsAllocated(); }
    // The frame count of the analysed audio; 0 without storage.
    int32_t GetFrameCount() const;
    // The entries the list holds: the stored count limited to what the block
    // has room for; 0 without storage.
    int32_t GetCount() const;
    // The position and the value word of entry k; 0 outside 0 .. count − 1.
    int32_t GetPosition(int32_t k) const;
    uint32_t GetValue(int32_t k) const;

    // New storage for n entries (and the spare), all zero, with the frame
    // count; the old storage is freed first. False, with no list left, when
    // n is negative or the block would be too large or the memory runs out.
    bool Reset(int32_t n, int32_t frameCount);
    // Set the position or the value word of entry k; an index outside
    // 0 .. count − 1 is ignored.
    void SetSlicePosition(int32_t k, int32_t position);
    void SetSliceFlags(int32_t k, uint32_t value);

    // The index of a position near p, walking one entry at a time from the
    // index h (limited to the list): equal to the position at h gives h;
    // otherwise the walk ends at the first entry past h on p's side, and the
    // pair it ends between decides by the mode (on a tie of SliceNearest,
    // the entry the walk reached). A list that does not exist gives p
    // itself, an empty one 0. Reads only; the voice kernels call it.
    int32_t FindSlice(int32_t p, int32_t h, int32_t mode) const;
    // The same choice from an estimate proportional to position / frame
    // count; -1 for a list without entries or frame count.
    int32_t FindMarker(int32_t position, int32_t mode) const;

    // Rebuilds the list with the position inserted (value 0) before the
    // first larger one, unless an entry holds it already (existed = true);
    // with dropBoundary every boundary slice is left out first. Answers the
    // index of the position afterwards, or -1 when it lies beyond every
    // entry kept (nothing is inserted then) or the list does not exist.
    int32_t InsertSlice(int32_t position, bool& existed, bool dropBoundary);
    // Merges the other ascending list into this one: a position in both
    // occurs once, with the other's value word when takeOtherValues is set.
    // A list that does not exist yet is created with frame count 0.
    void MergeSlices(const SliceList& other, bool takeOtherValues);

    struct Entry {
        int32_t position;
        uint32_t value;
    };

    // The entries and their count as GetCount gives it, for a caller that
    // searches many times in a row without going back to the block.
    struct View {
        const Entry* entries;
        int32_t count;

        // GetPosition and FindSlice of a list that exists.
        int32_t Position(int32_t k) const { return k >= 0 && k < count ? entries[k].position : 0; }
        int32_t Find(int32_t p, int32_t h, int32_t mode) const;
    };
    // The view of a list that exists.
    View GetView() const { return {Entries(), GetCount()}; }

private:
    static constexpr int32_t HeaderBytes = 8;

    // The list rebuilt from entries with the same frame count; on failure
    // the list stays as it was.
    bool Rebuild(const std::vector<Entry>& entries);

    int32_t* Header() const { return static_cast<int32_t*>(GetData()); }
    Entry* Entries() const;
};

inline int32_t SliceList::View::Find(int32_t p, int32_t h, int32_t mode) const
{
    const int32_t n = count;
    if (n == 0)
        return 0;
    if (h >= n)
        h = n - 1;
    if (h < 0)
        h = 0;
    const Entry* e = entries;
    if (p > e[h].position) {
        if (h + 1 < n) {
            ++h;
            while (h + 1 < n && p > e[h].position)
                ++h;
        }
        if (h == 0)
            return 0;
        int64_t below = int64_t(p) - e[h - 1].position;
        int64_t above = int64_t(e[h].position) - p;
        if (mode == SliceLower || (mode == SliceNearest && below < above))
            return h - 1;
        return h;
    }
    if (p == e[h].position)
        return h;
    if (h - 1 >= 0) {
        --h;
        while (h - 1 >= 0 && p < e[h].position)
            --h;
    }
    if (h + 1 >= n)
        return h;
    int64_t below = int64_t(p) - e[h].position;
    int64_t above = int64_t(e[h + 1].position) - p;
    if (mode == SliceUpper || (mode == SliceNearest && above < below))
        return h + 1;
    return h;
}
