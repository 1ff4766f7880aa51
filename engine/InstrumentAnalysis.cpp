// The analyses that the groups' playback modes read, run over the zones of
// one group: slices for mode 5, grains for modes 1 and 2, zone slices for
// mode 4, and the zero crossings that the offsets snap to.
#include "engine/CursorScope.h"
#include "engine/Instrument.h"
#include "engine/Zone.h"
#include "formats/Group.h"
#include "samples/Sample.h"

namespace {

bool PlaysGrains(const Group& group)
{
    return group.playbackMode.type == PlaybackToneMachine || group.playbackMode.type == PlaybackTimeMachine;
}

bool PlaysSlices(const Group& group) { return group.playbackMode.type == PlaybackTimeMachine2; }

} // namespace

// The analysis belongs to the sample, not the zone: once a run has left markers, a second zone
// sharing that sample skips it, unless force is set. Without force, existing markers stay even if
// analysisGrainSize has changed since they were made.
void Instrument::PrepareGroupSlices(int32_t g, bool force)
{
    Group* group = GetGroup(g);
    if (!group || !PlaysSlices(*group))
        return;
    CursorScope wait(CursorWait);
    for (Zone* zone : zones) {
        Sample* sample = zone->sample;
        if (zone->groupIndex != g || !sample || sample->IsPurged())
            continue;
        if (!sample->slices.markers.Exists() || force)
            sample->RunSpectralAnalysis(group->playbackMode.analysisGrainSize);
    }
}

void Instrument::PrepareGroupAnalysis(int32_t g)
{
    Group* group = GetGroup(g);
    if (!group || !PlaysGrains(*group))
        return;
    CursorScope wait(CursorWait);
    for (Zone* zone : zones) {
        Sample* sample = zone->sample;
        if (zone->groupIndex != g || !sample || sample->IsPurged())
            continue;
        // Existing grain markers are kept. There is no force here, as the grain analysis takes no
        // setting from the group that could make them outdated.
        if (!sample->grains.markers.Exists())
            sample->RunGrainAnalysis();
    }
}

// Applies the same zone tests as PrepareGroupSlices, so a purged sample does not hold the answer
// at 0. A missing group, or one in another playback mode, counts as ready because it needs no
// slices.
int32_t Instrument::AreGroupSlicesReady(int32_t g) const
{
    const Group* group = GetGroup(g);
    if (!group || !PlaysSlices(*group))
        return 1;
    for (const Zone* zone : zones) {
        const Sample* sample = zone->sample;
        if (zone->groupIndex == g && sample && !sample->IsPurged() && !sample->slices.markers.Exists())
            return 0;
    }
    return 1;
}

int32_t Instrument::IsGroupAnalysisReady(int32_t g) const
{
    const Group* group = GetGroup(g);
    if (!group || !PlaysGrains(*group))
        return 1;
    for (const Zone* zone : zones) {
        const Sample* sample = zone->sample;
        if (zone->groupIndex == g && sample && !sample->IsPurged() && !sample->grains.markers.Exists())
            return 0;
    }
    return 1;
}

void Instrument::PrepareGroupOffsets()
{
    for (Zone* zone : zones) {
        Group* group = GetGroup(zone->groupIndex);
        if (!group)
            continue;
        // The flag is read again for every zone. Snapping stays on only when the sample has
        // crossings, so one sample without them switches it off for the whole group, and the zones
        // after it pass false.
        group->PreparePlayPosOffset(group->playPosOffset.snapToZero != 0, zone->sample);
        group->PrepareLoopOffset(group->loopOffset.snapToZero != 0, zone->sample);
    }
}

void Instrument::SnapGroupLoopsToSlices(int32_t g)
{
    Group* group = GetGroup(g);
    if (!group || group->playbackMode.type != PlaybackSliceMachine)
        return;
    // Tests the zone's own slices, not the sample's slices that mode 5 uses; zones without markers
    // keep their loops.
    for (Zone* zone : zones)
        if (zone->groupIndex == g && zone->slices.markers.Exists())
            zone->SnapLoopsToSlices();
}
