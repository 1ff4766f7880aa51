// The analyses that the groups' playback modes read, run over the zones of
// one group: slices for mode 5, grains for modes 1 and 2, zone slices for
// mode 4, and the zero crossings that the offsets snap to.
#include "gp/src/Screen/CursorScope.h"
#include "engine/model/EngineServices.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <vector>

namespace {

bool PlaysGrains(const Group& group)
{
    return group.playbackMode.type == PlaybackToneMachine || group.playbackMode.type == PlaybackTimeMachine;
}

bool PlaysSlices(const Group& group) { return group.playbackMode.type == PlaybackTimeMachine2; }

// Calls test(sample) for the sample of every zone of group g that has one in
// memory (not purged), until a test answers false; answers whether all
// answered true.
template <typename Test>
bool AllGroupSamples(const std::vector<Zone*>& zones, int32_t g, Test test)
{
    for (Zone* zone : zones) {
        Sample* sample = zone->sample;
        if (zone->groupIndex == g && sample && !sample->IsPurged() && !test(*sample))
            return false;
    }
    return true;
}

} // namespace

void Instrument::PrepareGroupSlices(int32_t g, bool force)
{
    Group* group = GetGroup(g);
    if (!group || !PlaysSlices(*group))
        return;
    CursorScope wait(CursorWait);
    AllGroupSamples(zones, g, [&](Sample& sample) {
        if (!sample.slices.markers.Exists() || force)
            sample.RunSpectralAnalysis(group->playbackMode.analysisGrainSize);
        return true;
    });
}

void Instrument::PrepareGroupAnalysis(int32_t g)
{
    Group* group = GetGroup(g);
    if (!group || !PlaysGrains(*group))
        return;
    CursorScope wait(CursorWait);
    AllGroupSamples(zones, g, [](Sample& sample) {
        if (!sample.grains.markers.Exists())
            sample.RunGrainAnalysis();
        return true;
    });
}

int32_t Instrument::AreGroupSlicesReady(int32_t g) const
{
    const Group* group = GetGroup(g);
    return !group || !PlaysSlices(*group) ||
           AllGroupSamples(zones, g, [](const Sample& sample) { return sample.slices.markers.Exists(); });
}

int32_t Instrument::IsGroupAnalysisReady(int32_t g) const
{
    const Group* group = GetGroup(g);
    return !group || !PlaysGrains(*group) ||
           AllGroupSamples(zones, g, [](const Sample& sample) { return sample.grains.markers.Exists(); });
}

void Instrument::PrepareGroupOffsets()
{
    for (Zone* zone : zones) {
        Group* group = GetGroup(zone->groupIndex);
        if (!group)
            continue;
        group->PreparePlayPosOffset(group->playPosOffset.snapToZero != 0, zone->sample);
        group->PrepareLoopOffset(group->loopOffset.snapToZero != 0, zone->sample);
    }
}

int32_t Instrument::GetGroupPlaybackMode(int32_t g)
{
    Group* group = GetGroup(g);
    if (group == nullptr)
        return PlaybackSampler;
    if (group->playbackMode.type == PlaybackSliceMachine) {
        OV::GP::CriticalSection* lock = engine != nullptr ? &engine->GetEngineLock() : nullptr;
        if (lock != nullptr)
            lock->Enter();
        SnapGroupLoopsToSlices(g);
        if (lock != nullptr)
            lock->Leave();
    }
    return group->playbackMode.type;
}

void Instrument::SnapGroupLoopsToSlices(int32_t g)
{
    Group* group = GetGroup(g);
    if (!group || group->playbackMode.type != PlaybackSliceMachine)
        return;
    for (Zone* zone : zones)
        if (zone->groupIndex == g && zone->slices.markers.Exists())
            zone->SnapLoopsToSlices();
}
