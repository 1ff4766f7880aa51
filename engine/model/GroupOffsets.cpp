// The group's play-position and loop offsets snap to the zero crossings of
// the zone samples.
#include "engine/model/Group.h"
#include "samples/core/Sample.h"

namespace {

void PrepareSnapToZero(uint8_t& snapToZero, bool enable, Sample* sample)
{
    if (!enable) {
        snapToZero = 0;
        return;
    }
    if (!sample)
        return;
    if (!sample->zeroCrossings.markers.Exists())
        sample->RunZeroCrossingAnalysis();
    snapToZero = sample->zeroCrossings.markers.Exists() ? 1 : 0;
}

} // namespace

void Group::PreparePlayPosOffset(bool enable, Sample* sample)
{
    PrepareSnapToZero(playPosOffset.snapToZero, enable, sample);
}

void Group::PrepareLoopOffset(bool enable, Sample* sample) { PrepareSnapToZero(loopOffset.snapToZero, enable, sample); }
