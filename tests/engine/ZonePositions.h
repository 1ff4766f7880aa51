#pragma once
// A zone's start, loop 0 and slices, placed in the frames of its sample's
// data and read back in its file's frames, as a save writes them: the tests
// of loads and reloads that convert a sample compare the two.
#include "engine/model/Zone.h"

#include <cstdint>
#include <vector>

// Loop 0 runs until the end; the three slices lie sliceStep apart from the
// start. False when the slices could not be made.
[[nodiscard]] inline bool PlacePositions(Zone& zone, int32_t start, int32_t loopStart, int32_t loopLength,
                                         int32_t sliceStep)
{
    zone.SetSampleStart(start);
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopStart = loopStart;
    zone.loops[0].loopLength = loopLength;
    if (!zone.slices.markers.Reset(3, zone.sample->frameCount))
        return false;
    for (int32_t k = 0; k < 3; ++k)
        zone.slices.markers.SetSlicePosition(k, start + sliceStep * k);
    return true;
}

inline std::vector<int32_t> PositionsInFile(const Zone& zone)
{
    std::vector<int32_t> positions{zone.FilePosition(zone.sampleStart), zone.FilePosition(zone.loops[0].loopStart),
                                   zone.FilePosition(zone.loops[0].loopLength)};
    for (int32_t k = 0; k < zone.slices.markers.GetCount(); ++k)
        positions.push_back(zone.FilePosition(zone.slices.markers.GetPosition(k)));
    return positions;
}
