#pragma once
// A list of slice positions with the rate it was analysed at, the slice
// indexes at a zone's sample start and end, the resolution of the last
// analysis and nine slice loops (whose start and length count slices). A
// zone holds one; the analyses fill it.

#include "engine/SampleLoop.h"
#include "gp/src/Common/HeapChunk.h"

#include <cstdint>

struct SliceSet {
    static constexpr int LoopCount = 9;

    SliceSet() : markers(true) { SetDefaults(); }
    SliceSet(const SliceSet&) = delete;
    SliceSet& operator=(const SliceSet&) = delete;

    // No storage, rate 44100, no slices, no analysis, default loops.
    void SetDefaults()
    {
        markers.Free();
        rate = 44100.0;
        startSlice = -1;
        endSlice = -1;
        resolution = -1;
        for (SampleLoop& loop : loops)
            loop.SetDefaults();
    }

    // The slice list: a frame count, an entry count, then position and value
    // word per entry, in one 16-byte aligned block.
    HeapChunk markers;
    double rate;
    int32_t startSlice;
    int32_t endSlice;
    int32_t resolution;
    SampleLoop loops[LoopCount];
};
