/*
 * Turns loops measured in frames into loops counted in slices, walking the ascending markers once
 * per accepted loop.
 */
#include "samples/core/SliceSet.h"

#include <algorithm>

void SliceSet::BuildSliceLoops(std::span<const SampleLoop> sampleLoops)
{
    ResetLoops();
    int32_t n = markers.GetCount();
    size_t usable = std::min<size_t>(sampleLoops.size(), LoopCount - 1);
    for (size_t i = 0; i < usable; ++i) {
        const SampleLoop& source = sampleLoops[i];
        auto mode = int8_t(source.mode);
        if (mode != 1 && mode <= 2)
            continue;
        SampleLoop& target = loops[i];
        target.mode = source.mode;
        target.loopCount = source.loopCount;
        int64_t end = int64_t(source.loopStart) + source.loopLength;
        bool started = false;
        // With markers 0, 100, 200, 300 and a loop from 100 over 150 frames, end is 250: start
        // becomes 1, length 3 - 1 = 2. If no marker reaches end, loopLength keeps its default.
        for (int32_t j = 0; j < n; ++j) {
            int32_t p = markers.GetPosition(j);
            if (!started && p >= source.loopStart) {
                target.loopStart = j;
                started = true;
            }
            if (p >= end) {
                if (started)
                    target.loopLength = j - target.loopStart;
                break;
            }
        }
    }
}
