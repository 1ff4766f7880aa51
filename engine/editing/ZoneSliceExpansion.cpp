// Slice Expand: one sliced zone becomes one new group per slice, each with
// one zone playing that slice of the shared sample on a key of its own,
// ready for the keyboard or the slice sequencer.
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

constexpr int32_t HighestKey = 127;
constexpr int16_t VolumeTarget = 2;
constexpr float LongestHoldMs = 15000.0f;
// The release tail needs at least this stretch.
constexpr float ShortestReleaseStretch = 0.01f;
// The alternating tail loop ends at the slice's end and spans a quarter of
// it, starting this fraction of the slice before the end.
constexpr double TailLoopLead = 0.25641025641025644;

void SetVolumeTarget(ModTarget* targets, int32_t& count)
{
    targets[0].target = VolumeTarget;
    targets[0].targetObjIdx = -1;
    targets[0].intensity = 1.0f;
    count = 1;
}

// An envelope that lets the slice through and fades it out by its end, and
// the velocity on the volume; false when the heap had no room for either.
bool GiveSliceEnvelope(Group& group, float sliceMs, float attackMs, float releaseMs, bool releaseTail,
                       float releaseStretch)
{
    IntMod* envelope = ProvideIntMod(group.intMods[0]);
    ExtMod* velocity = ProvideExtMod(group.extMods[0]);
    if (envelope == nullptr || velocity == nullptr)
        return false;
    envelope->kind = IntModEnvelope;
    envelope->envelope.type = 0;
    SetVolumeTarget(envelope->targets, envelope->targetCount);
    envelope->envelope.atkCurving = 0.0f;
    envelope->envelope.attack = attackMs;
    envelope->envelope.hold = std::clamp(sliceMs - (attackMs + releaseMs), 0.0f, LongestHoldMs);
    envelope->envelope.decay = releaseTail ? releaseMs + 2.0f * releaseStretch * sliceMs : releaseMs;
    envelope->envelope.sustain = 0.0f;
    envelope->envelope.release = releaseMs;
    envelope->bypass = 0;
    velocity->active = 1;
    velocity->source = ExtModSourceVelocity;
    SetVolumeTarget(velocity->targets, velocity->targetCount);
    return true;
}

} // namespace

void Engine::ExpandSlicesToGroups(int32_t address, int32_t z, int32_t baseKey, bool volumeEnvelopes, float attackMs,
                                  float releaseMs, bool sliceTrigger, bool internalOnly, float releaseStretch)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    const bool releaseTail = volumeEnvelopes && releaseStretch >= ShortestReleaseStretch;
    Instrument* instrument = rack.GetInstrument(address);
    Zone* source = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (source == nullptr || source->sample == nullptr || source->slices.markers.GetCount() == 0)
        return;
    const SliceList& list = source->slices.markers;
    Sample* sample = source->sample;
    const String sourceName = sample->filePath.GetFileNamePath().WithoutExtension().GetDisplayText();
    const int32_t count = list.GetCount();
    const int32_t n = count - 1;
    MarkModified(address);
    SuspensionScope suspended(*this);
    const Group* sourceGroup = instrument->GetGroup(source->groupIndex);
    int32_t key = baseKey;
    for (int32_t i = 0; i < n && key <= HighestKey; ++i) {
        const int32_t s0 = list.GetPosition(std::clamp(i, 0, count - 1));
        const int32_t s1 = list.GetPosition(std::clamp(i + 1, 0, count - 1));
        const int64_t length = int64_t(s1) - s0;
        const float sliceMs = float(double(length) / (double(sample->sampleRate) * 0.001));

        // At the instrument's limit of groups or zones the expansion ends.
        const int32_t g = instrument->AddGroup(-1);
        if (g < 0)
            break;
        Group* group = instrument->GetGroup(g);
        const int32_t newZone = instrument->AddZone(g);
        if (newZone < 0) {
            instrument->RemoveGroup(g);
            break;
        }
        Zone* zone = instrument->GetZone(newZone);
        zone->sample = samplePool.AddReference(sample);
        if (zone->sample == nullptr) {
            instrument->RemoveZone(newZone);
            instrument->RemoveGroup(g);
            continue;
        }
        if (sourceGroup != nullptr)
            group->channelCount = sourceGroup->channelCount;
        group->playbackMode.type = PlaybackSampler;
        char groupName[300];
        std::snprintf(groupName, sizeof groupName, "slice #%d (from: %s)", i,
                      sourceName.Text() != nullptr ? sourceName.Text() : "");
        group->name = String(groupName);
        if (sliceTrigger) {
            StartCriteria& criteria = group->startCriteria[0];
            criteria.mode = StartCriteriaSliceTrigger;
            criteria.sliceZoneIdx = z;
            criteria.sliceZoneSliceIdx = i;
            criteria.sequencerOnly = internalOnly ? 1 : 0;
        }
        if (volumeEnvelopes)
            GiveSliceEnvelope(*group, sliceMs, attackMs, releaseMs, releaseTail, releaseStretch);
        if (releaseTail) {
            SampleLoop& loop = zone->loops[0];
            loop.mode = SampleLoopUntilEnd;
            loop.alternatingLoop = true;
            loop.loopStart = int32_t(double(s1) - double(length) * TailLoopLead);
            loop.loopLength = int32_t(length / 4);
        }
        group->ResetOutputRouting();
        group->RebuildDspObjects(true);
        zone->SetSampleStart(s0);
        zone->SetSampleEnd(int32_t(int64_t(s1) - sample->frameCount));
        zone->lowKey = zone->highKey = zone->rootKey = int16_t(key);
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        ++key;
    }
    RebuildZoneMaps(address, false);
}
