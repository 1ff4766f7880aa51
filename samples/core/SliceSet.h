#pragma once
// A list of slice positions with the rate it was analysed at, the slice
// indexes at a zone's sample start and end, the resolution of the last
// analysis and nine slice loops (whose start and length count slices). A
// zone holds one for its own slices; a Sample holds three for its analyses.

#include "samples/core/SampleLoop.h"
#include "samples/core/SliceList.h"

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

    // --- Analyses of a sample's channel segments (ChannelSegment16, 24 or
    // Float); the list holds frame positions of segment 0 ---

    // Slices by the onset detector over segment 0, or the sum of segments 0
    // and 1, at a resolution code (0 estimated from the audio, 1..4 256 ..
    // 2048 frames, others 512); each slice's value word holds its onset
    // strength as a float. Nothing when the code equals the last one and the
    // list exists, or when a segment is empty or not ready (the list stays).
    template <typename Segment>
    void AnalyseOnsets(const Segment& segment0, const Segment* segment1, int32_t resolutionCode);
    // Grain markers: a chain of segments each starting where the signal
    // best repeats the 5 ms before it (within the next 30 ms), each entry's
    // value word holding the float RMS level of its segment. The list is
    // freed first and stays empty without a ready segment or with a rate
    // below 200 Hz.
    template <typename Segment>
    void AnalyseGrains(const Segment* segment);
    // 0, every frame at or above 0.0 that follows one below it, and the
    // frame count. The list is freed first and stays empty without a ready
    // segment or when it cannot be allocated.
    template <typename Segment>
    void AnalyseZeroCrossings(const Segment* segment);

    SliceList markers;
    double rate;
    int32_t startSlice;
    int32_t endSlice;
    int32_t resolution;
    SampleLoop loops[LoopCount];
};
