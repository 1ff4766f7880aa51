#pragma once
// A list of slice positions with the rate it was analysed at, the slice
// indexes at a zone's sample start and end, the resolution of the last
// analysis and nine slice loops (whose start and length count slices). A
// zone holds one for its own slices; a Sample holds three for its analyses.

#include "engine/SampleLoop.h"
#include "samples/SliceList.h"

#include <cstdint>
#include <span>

struct SliceSet {
    static constexpr int LoopCount = 9;

    SliceSet() { SetDefaults(); }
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
        ResetLoops();
    }
    // What an analysis starts from: no storage, no start or end slice, the
    // loops at their defaults.
    void Restart()
    {
        Discard();
        ResetLoops();
    }
    // What purging the audio leaves: no storage and no start or end slice;
    // the rate, the resolution and the loops stay.
    void Discard()
    {
        markers.Free();
        startSlice = -1;
        endSlice = -1;
    }
    void ResetLoops()
    {
        for (SampleLoop& loop : loops)
            loop.SetDefaults();
    }
    // Replaces the nine slice loops with those derived from the first eight
    // of a zone's loops: for a loop of mode 1 or above 2 its mode and count,
    // the first slice at or after its start as start, and the slices up to
    // the first at or after its end as length; the others stay default.
    void BuildSliceLoops(std::span<const SampleLoop> sampleLoops);

    SliceList markers;
    double rate;
    int32_t startSlice;
    int32_t endSlice;
    int32_t resolution;
    SampleLoop loops[LoopCount];
};
