// The editors' operations on the played range of a zone: its eight loops,
// with snapping to crossings and slices, its start and end, and the reload
// of streamed samples whose start, streaming settings or file changed.
//
// Voices read a zone's loops while they play and its start and end when
// they start, on the audio thread, which holds the engine lock for each
// render call: every edit here stores its fields as one group under that
// lock, so that no block sees a loop start without its length. What voices
// cannot follow while they play waits for the last call of a drag and runs
// with the engine suspended, the lock never held across a suspension.
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/parameters/ParameterRead.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/ScopeExit.h"
#include "gp/src/Screen/CursorScope.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

constexpr int32_t LoopTuneTag = 191;
// The shortest loop and the shortest played range, in frames.
constexpr int64_t MinimumFrames = 4;

int32_t Clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The zone an address and index name, when it has a sample.
Zone* ZoneWithSample(const InstrumentRack& rack, int32_t address, int32_t z)
{
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    return zone != nullptr && zone->sample != nullptr ? zone : nullptr;
}

// Its loop 0..7 as well; null when either is missing.
SampleLoop* LoopWithSample(const InstrumentRack& rack, int32_t address, int32_t z, int32_t loop, Zone*& zone)
{
    zone = ZoneWithSample(rack, address, z);
    return zone != nullptr ? zone->GetLoop(loop) : nullptr;
}

// One edit of a loop: the instrument is marked modified, then the edit's
// fields are stored as one group under the engine lock, with what follows
// from them: forVoices marks an edit of the loop's positions, which are
// moved onto positions a saved patch gives back, and raises the loop's mark
// when the sample is held in memory, whose voices take a loop's edits up
// while they play (streamed voices keep the loop they started with);
// onSlices fits the zone's playing loops to its slices.
template <typename Store>
void StoreLoopEdit(Engine& engine, int32_t address, Zone& zone, SampleLoop& loop, bool forVoices, bool onSlices,
                   Store store)
{
    engine.MarkModified(address);
    EngineLockGuard guard(engine.lock);
    store(loop);
    if (forVoices)
        zone.FitLoopToFileFrames(loop);
    if (forVoices && !zone.sample->streamed)
        loop.changed = 1;
    if (onSlices)
        zone.SnapLoopsToSlices();
}

bool HasSlices(const Zone& zone) { return zone.slices.markers.Exists(); }

// The group modes whose voices cannot play a loop backwards.
bool RefusesAlternation(int32_t mode)
{
    return mode == PlaybackToneMachine || mode == PlaybackTimeMachine || mode == PlaybackSliceMachine ||
           mode == PlaybackTimeMachine2;
}

// A zone whose streamed sample is to be loaded anew, with what it held.
struct ReloadEntry {
    Instrument* instrument;
    Group* group;
    Zone* zone;
    Sample* old;
    Path file;
    uint8_t isVolatile;
};

} // namespace

int32_t Engine::SnapLoopPoint(int32_t address, int32_t z, bool forward, int32_t position, int32_t reference)
{
    const Zone* zone = ZoneWithSample(rack, address, z);
    if (zone == nullptr)
        return position;
    const int32_t direction = forward ? 1 : -1;
    switch (zone->snapMode) {
    case 1: return zone->sample->FindCrossing(position, direction, forward, -1);
    case 2: return zone->sample->FindCrossing(position, direction, forward, reference);
    default: return position;
    }
}

int32_t Engine::SetZoneLoop(int32_t address, int32_t z, int32_t loop, const SampleLoop& record)
{
    // Edits here, a drag's every step among them, hold the load lock from
    // their start: a load on another thread (a script's, on the worker) may
    // free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = nullptr;
    SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return -1;
    StoreLoopEdit(*this, address, *zone, *target, true, true, [&](SampleLoop& l) {
        l = record;
        l.changed = 0;
    });
    return 0;
}

int32_t Engine::SetZoneLoopStart(int32_t address, int32_t z, int32_t loop, int32_t start, bool forward,
                                 bool inProgress)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = nullptr;
    SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return -1;
    start = std::max(start, 0);
    const int32_t snapped =
        SnapLoopPoint(address, z, forward, start, Clamp32(int64_t(target->loopStart) + target->loopLength));
    // Without a crossing in the search direction the point stays where the
    // user put it.
    if (snapped >= 0)
        start = snapped;
    const int64_t frames = zone->sample->frameCount;
    int64_t length = target->loopLength;
    if (start + length > frames) {
        if (start < frames) {
            length = frames - start;
        } else {
            // Moved back with its length, never before frame 0 nor past the
            // end.
            start = Clamp32(std::max<int64_t>(frames - length, 0));
            length = std::min<int64_t>(length, frames - start);
        }
    }
    StoreLoopEdit(*this, address, *zone, *target, true, !inProgress, [&](SampleLoop& l) {
        l.loopStart = start;
        l.loopLength = int32_t(length);
    });
    return 0;
}

int32_t Engine::SetZoneLoopLength(int32_t address, int32_t z, int32_t loop, int32_t length, bool forward,
                                  bool inProgress)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = nullptr;
    SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return -1;
    const int64_t start = target->loopStart;
    const int32_t end = Clamp32(start + length);
    const int32_t snapped = SnapLoopPoint(address, z, forward, end, target->loopStart);
    int64_t newLength = (snapped >= 0 ? snapped : end) - start;
    newLength = std::max(newLength, MinimumFrames);
    const int64_t frames = zone->sample->frameCount;
    if (start + newLength > frames)
        newLength = std::max<int64_t>(frames - start, 0);
    StoreLoopEdit(*this, address, *zone, *target, true, !inProgress,
                  [&](SampleLoop& l) { l.loopLength = Clamp32(newLength); });
    return 0;
}

int32_t Engine::SetZoneLoopMode(int32_t address, int32_t z, int32_t loop, uint8_t mode, bool alternating)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = nullptr;
    SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return -1;
    const Group* group = rack.GetInstrument(address)->GetGroup(zone->groupIndex);
    const int32_t playback = group != nullptr ? group->playbackMode.type : PlaybackSampler;
    if (RefusesAlternation(playback) || zone->sample->streamed)
        alternating = false;
    // The slice machine plays a zone's loops as slices, which it reads
    // only at the start of its voices.
    const bool sliced = playback == PlaybackSliceMachine;
    std::optional<SuspensionScope> suspended;
    if (sliced)
        suspended.emplace(*this, address / InstrumentRack::ProgramCount);
    StoreLoopEdit(*this, address, *zone, *target, false, true, [&](SampleLoop& l) {
        l.mode = mode;
        l.alternatingLoop = alternating;
    });
    return 0;
}

int32_t Engine::SetZoneLoopCount(int32_t address, int32_t z, int32_t loop, int32_t count)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = nullptr;
    SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return 0;
    StoreLoopEdit(*this, address, *zone, *target, false, true, [&](SampleLoop& l) { l.loopCount = count; });
    return 0;
}

int32_t Engine::SetZoneLoopCrossfade(int32_t address, int32_t z, int32_t loop, int32_t frames)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = nullptr;
    SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return 0;
    StoreLoopEdit(*this, address, *zone, *target, false, false,
                  [&](SampleLoop& l) { l.xfadeLength = std::clamp(frames, 0, std::max(l.loopStart, 0)); });
    return 0;
}

int32_t Engine::SetZoneLoopTuning(int32_t address, int32_t z, int32_t loop, float control)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = nullptr;
    SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return 0;
    const float tuning =
        float(FormatParameterValue(LoopTuneTag, ValueForm::Normalized, ValueForm::Native, control, nullptr, 0));
    StoreLoopEdit(*this, address, *zone, *target, false, false, [&](SampleLoop& l) { l.loopTuning = tuning; });
    return 0;
}

ParameterValue Engine::GetZoneLoopTuning(int32_t address, int32_t z, int32_t loop, ValueForm form)
{
    Zone* zone = nullptr;
    const SampleLoop* target = LoopWithSample(rack, address, z, loop, zone);
    if (target == nullptr)
        return ParameterValue::Float(0.5f);
    return ReadTableParameter(LoopTuneTag, form, target->loopTuning);
}

int32_t Engine::SetZoneSampleStart(int32_t address, int32_t z, int32_t start, bool inProgress)
{
    // Every step of a drag writes into the zone, which a load on another
    // thread (a script's, on the worker) may free meanwhile; the end of a
    // drag on a streamed zone reloads the file in every slot too.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneWithSample(rack, address, z);
    if (zone == nullptr)
        return 0;
    const int64_t frames = zone->sample->frameCount;
    int64_t shown = std::max(start, 0);
    if (shown + MinimumFrames > frames)
        shown = std::max<int64_t>(frames - MinimumFrames, 0);
    // Both on positions a saved patch gives back, within the same bounds.
    shown = zone->FileFramePosition(shown, 0, std::max<int64_t>(frames - MinimumFrames, 0));
    start = zone->FileFramePosition(std::max(start, 0), 0,
                                    std::max<int64_t>(frames + zone->sampleEnd - MinimumFrames, 0));
    MarkModified(address);
    const bool streamed = zone->sample->streamed != 0;
    if (streamed || HasSlices(*zone)) {
        {
            EngineLockGuard guard(lock);
            zone->playStart = int32_t(shown);
        }
        if (inProgress)
            return 0;
    }
    if (streamed) {
        // Every zone that streams the file takes it again, in every slot:
        // no voice may go on reading the sample object the reload lets go.
        CursorScope cursor(CursorWait);
        SuspensionScope suspended(*this);
        zone->SetSampleStart(start);
        ReloadStreamedSamples(zone->sample->filePath, -1);
        return 0;
    }
    if (HasSlices(*zone)) {
        SuspensionScope suspended(*this);
        zone->SetSampleStart(start);
        zone->AlignSlicesToSampleStart();
        zone->SnapLoopsToSlices();
        return 0;
    }
    EngineLockGuard guard(lock);
    zone->SetSampleStart(start);
    return 0;
}

int32_t Engine::SetZoneSampleEnd(int32_t address, int32_t z, int32_t endOffset, bool inProgress)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneWithSample(rack, address, z);
    if (zone == nullptr)
        return 0;
    MarkModified(address);
    {
        EngineLockGuard guard(lock);
        const int64_t frames = zone->sample->frameCount;
        const int64_t lowest = std::min<int64_t>(int64_t(zone->sampleStart) - frames + MinimumFrames, 0);
        zone->SetSampleEnd(zone->FileFramePosition(std::min(endOffset, 0), lowest, 0));
    }
    if (HasSlices(*zone) && !inProgress) {
        SuspensionScope suspended(*this);
        zone->AlignSlicesToSampleStart();
        zone->SnapLoopsToSlices();
    }
    return 0;
}

int32_t Engine::ReloadStreamedSamples(Path file, int32_t address)
{
    const bool wasBusy = busy.exchange(true);
    const OV::GP::ScopeExit putBack([&] { busy = wasBusy; });
    std::vector<ReloadEntry> entries;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* slot = rack.GetSlot(s);
        for (int16_t program : slot->usedPrograms) {
            const int32_t at = s * InstrumentRack::ProgramCount + program;
            Instrument* instrument = slot->GetInstrument(program);
            if (instrument == nullptr || (address >= 0 && at != address))
                continue;
            for (Zone* zone : instrument->zones) {
                Sample* old = zone->sample;
                Group* group = instrument->GetGroup(zone->groupIndex);
                if (old == nullptr || group == nullptr || !old->streamed || old->IsPurged())
                    continue;
                if (!file.IsEmpty() && !old->filePath.Equals(file))
                    continue;
                entries.push_back({instrument, group, zone, old, old->filePath, old->isVolatile});
            }
        }
    }
    // The old samples stay with their zones until the new ones are had, so
    // that a file that no longer loads leaves its zones as they were; the
    // pool hands them out no more, so the first zone loads the file anew
    // and the later ones share that load.
    for (const ReloadEntry& entry : entries)
        samplePool.Retire(entry.old);
    for (const ReloadEntry& entry : entries) {
        Zone& zone = *entry.zone;
        Sample* fresh = samplePool.Acquire(entry.file, StreamPreloadBytes(*entry.instrument, *entry.group),
                                           entry.group->channelCount, false,
                                           zone.FilePosition(zone.sampleStart));
        if (fresh == nullptr)
            continue;
        fresh->isVolatile = entry.isVolatile;
        {
            EngineLockGuard guard(lock);
            zone.sample = fresh;
            zone.FollowReloadedSample(entry.old->fileFramesPerStoredFrame);
        }
        ReleaseSample(entry.old, true);
        // Once the zone holds the new sample: an analysis that throws (its
        // memory) leaves no reference that nothing holds.
        PrepareSampleAnalyses(*entry.group, *fresh);
    }
    return 0;
}
