// The editors' operations on the sample behind a zone: replacing it by
// another file (also stepping through the audio files of its folder),
// writing it as a WAV file, removing its DC offset, taking the file's loops
// over and moving loop ends; and the preview player's requests.
//
// Voices read a zone's loops while they play, on the audio thread, which
// holds the engine lock for each render call: each zone's loops are stored
// under that lock, one zone at a time. What rewrites sample data or swaps a
// zone's sample runs with the slot or the engine suspended, the lock never
// held across a suspension. The preview fields are shared with the audio
// thread, which starts a requested preview (state 3) and reports its end
// (state 1): this side writes the fields under the engine lock, the state 3
// last, and gives a sample back only once the state is 1.
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"

#include "engine/editing/AudioFileNeighbours.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

// Bytes per channel a previewed file keeps in memory when it is streamed.
constexpr int32_t PreviewPreloadBytes = 61440;
constexpr int32_t MinimumLoopFrames = 4;

int32_t SlotOf(int32_t address) { return address / InstrumentRack::ProgramCount; }

bool InScope(const Zone& zone, int32_t scope) { return scope >= 0 || zone.selected; }

// In scope, or the one zone asked for when there is one.
bool Reached(const Zone& zone, int32_t index, int32_t scope, int32_t onlyZone)
{
    return onlyZone >= 0 ? index == onlyZone : InScope(zone, scope);
}

// What a failed replacement gives back to the zone.
struct ZonePositions {
    explicit ZonePositions(const Zone& zone)
        : playStart(zone.playStart), sampleStart(zone.sampleStart), sampleEnd(zone.sampleEnd)
    {
        std::copy(std::begin(zone.loops), std::end(zone.loops), loops);
    }
    void Restore(Zone& zone) const
    {
        zone.playStart = playStart;
        zone.sampleStart = sampleStart;
        zone.sampleEnd = sampleEnd;
        std::copy(std::begin(loops), std::end(loops), zone.loops);
    }

    int32_t playStart, sampleStart, sampleEnd;
    SampleLoop loops[Zone::LoopCount + 1];
};

// The channel count of the zone's group, which a load gives a group that
// has none, and the routing the new count resets: a replacement that throws
// after that gives both back.
struct GroupChannels {
    explicit GroupChannels(const Group& group) : count(group.channelCount), routing(group.outputRouting) {}
    void Restore(Group& group) const
    {
        if (group.channelCount == count)
            return;
        group.channelCount = count;
        group.outputRouting = routing;
    }

    int32_t count;
    OutputRoutingMatrices routing;
};

} // namespace

int32_t Engine::ReplaceZoneSample(int32_t address, int32_t z, const Path& path, bool keepOldPath, bool keepZoneLoops)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr)
        return -1;
    const Path folder = path.GetFolder();
    Sample* old = zone->sample;
    const Path oldPath = old != nullptr ? old->filePath : Path();
    Sample* fresh = nullptr;
    {
        // Given back on every way out: a load that throws must not leave
        // the slot silent.
        SuspensionScope suspended(*this, SlotOf(address));
        // Taken under the lock: a note starting on the audio thread raises
        // the zone's start for the moment its voice is prepared.
        const ZonePositions before = [&] {
            EngineLockGuard guard(lock);
            return ZonePositions(*zone);
        }();
        Group* group = instrument->GetGroup(zone->groupIndex);
        std::optional<GroupChannels> channels;
        if (group != nullptr)
            channels.emplace(*group);
        zone->sample = nullptr;
        // The loader takes positions as frames of the file: those of the old
        // sample go back to its file's frames first.
        if (old != nullptr) {
            zone->ScaleLoopPositions(old->fileFramesPerStoredFrame, true);
            zone->ScaleSamplePositions(old->fileFramesPerStoredFrame, true);
        }
        // A load that fails, or throws, leaves the zone with the sample and
        // the positions it had, and its group with its channels.
        const auto restore = [&] {
            before.Restore(*zone);
            zone->sample = old;
            if (channels) {
                EngineLockGuard guard(lock);
                channels->Restore(*group);
            }
        };
        int32_t loaded = 0;
        try {
            loaded = LoadZoneSample(address, z, path, folder, false, true, false);
        } catch (...) {
            // The load may have given the zone its new sample before it
            // threw: that reference goes back to the pool.
            if (zone->sample != nullptr)
                ReleaseSample(zone->sample, true);
            restore();
            throw;
        }
        if (loaded != ZoneSampleLoaded) {
            restore();
            return -1;
        }
        fresh = zone->sample;
        if (old != nullptr)
            ReleaseSample(old, true);
        if (!keepZoneLoops)
            std::copy(fresh->fileLoops, fresh->fileLoops + Sample::FileLoopCount, zone->loops);
        if (keepOldPath && !oldPath.IsEmpty()) {
            fresh->filePath = oldPath;
            samplePool.FileChanged(fresh);
        }
    }
    fresh->ResetWaveformOverview();
    return 0;
}

void Engine::StepZoneSample(int32_t address, int32_t z, bool forward)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr || zone->sample == nullptr)
        return;
    const Path current = zone->sample->filePath;
    if (!IsSteppablePath(current))
        return;
    const Path next = NeighbourAudioFile(current, forward);
    if (!next.IsEmpty() && !next.Equals(current))
        ReplaceZoneSample(address, z, next, false, false);
}

int32_t Engine::WriteZoneSampleWav(int32_t address, int32_t z, const Path& target, int32_t bytesPerSample,
                                   const SampleLoop* loops, bool updatePath)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr || zone->sample == nullptr)
        return -1;
    const int32_t result = zone->sample->WriteWav(target, bytesPerSample * 8, loops, updatePath);
    if (updatePath)
        samplePool.FileChanged(zone->sample);
    return result;
}

void Engine::RemoveZoneDcOffset(int32_t address, int32_t scope, int32_t onlyZone)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    instrument->ClearSampleProcessMarks();
    SuspensionScope suspended(*this);
    for (int32_t z = 0; z < int32_t(instrument->zones.size()); ++z) {
        Zone* zone = instrument->zones[size_t(z)];
        Sample* sample = zone->sample;
        if (!Reached(*zone, z, scope, onlyZone) || sample == nullptr || sample->visitMark != 0)
            continue;
        sample->RemoveDcOffset();
        samplePool.FileChanged(sample);
        sample->visitMark = 1;
    }
}

void Engine::ApplySampleFileLoops(int32_t address, int32_t scope, int32_t onlyZone)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    instrument->ClearSampleProcessMarks();
    for (int32_t z = 0; z < int32_t(instrument->zones.size()); ++z) {
        Zone* zone = instrument->zones[size_t(z)];
        Sample* sample = zone->sample;
        if (!Reached(*zone, z, scope, onlyZone) || sample == nullptr || sample->visitMark != 0)
            continue;
        MarkModified(address);
        {
            EngineLockGuard guard(lock);
            for (int32_t j = 0; j < Zone::LoopCount; ++j) {
                zone->loops[j] = sample->fileLoops[j];
                zone->FitLoopToFileFrames(zone->loops[j]);
                zone->loops[j].changed = sample->streamed ? 0 : 1;
            }
            zone->SnapLoopsToSlices();
        }
        sample->visitMark = 1;
    }
}

void Engine::MoveZoneLoopEnds(int32_t address, int32_t scope, int32_t step)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    for (int32_t z = 0; z < int32_t(instrument->zones.size()); ++z) {
        Zone* zone = instrument->zones[size_t(z)];
        const Sample* sample = zone->sample;
        if (!InScope(*zone, scope) || sample == nullptr)
            continue;
        // The snapped ends are found first: the search reads only the
        // sample, and the stores then go in as one group.
        int32_t lengths[Zone::LoopCount];
        for (int32_t j = 0; j < Zone::LoopCount; ++j) {
            const int64_t start = zone->loops[j].loopStart;
            const int64_t position =
                std::clamp<int64_t>(start + zone->loops[j].loopLength + step, INT32_MIN, INT32_MAX);
            int64_t end = SnapLoopPoint(address, z, step > 0, int32_t(position), int32_t(start));
            // Without a crossing in the step's direction the end moves by
            // the step itself, as a dragged end stays where it was put.
            if (end < 0)
                end = position;
            int64_t length = std::max<int64_t>(end - start, MinimumLoopFrames);
            if (start + length > sample->frameCount)
                length = int64_t(sample->frameCount) - start;
            lengths[j] = int32_t(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
        }
        MarkModified(address);
        EngineLockGuard guard(lock);
        for (int32_t j = 0; j < Zone::LoopCount; ++j) {
            zone->loops[j].loopLength = lengths[j];
            zone->FitLoopToFileFrames(zone->loops[j]);
            if (!sample->streamed)
                zone->loops[j].changed = 1;
        }
        zone->SnapLoopsToSlices();
    }
}

int32_t Engine::SearchZoneLoop(int32_t address, int32_t z, bool flagA, bool flagB, int32_t loop, int32_t range)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    const Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    return zone != nullptr ? zone->FindLoopEnd(flagA, flagB, loop, range) : -1;
}

int32_t Engine::RebuildZoneOverview(int32_t address, int32_t z)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr || zone->sample == nullptr)
        return -1;
    zone->sample->RebuildWaveformOverview();
    return 0;
}

bool Engine::CanStartPreview()
{
    EngineLockGuard guard(lock);
    return previewState == 0 || previewState == 1;
}

void Engine::EndPreview()
{
    Sample* owned = nullptr;
    {
        EngineLockGuard guard(lock);
        if (previewState != 1)
            return;
        if (preview.sample != nullptr && preview.sample->preview != 0) {
            owned = preview.sample;
            owned->preview = 0;
        }
        preview.sample = nullptr;
        previewState = 0;
    }
    if (owned != nullptr)
        ReleaseSample(owned, true);
}

void Engine::PreviewZoneSample(int32_t address, int32_t z, int32_t loop)
{
    if (!CanStartPreview())
        return;
    EndPreview();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr || zone->sample == nullptr)
        return;
    const SampleLoop* chosen = zone->GetLoop(loop);
    Sample* sample = zone->sample;
    if (sample->streamed) {
        // The copy's preload covers where the preview begins to loop, or,
        // without a loop, where it begins to play.
        const int32_t preloadStart = chosen != nullptr ? chosen->loopStart : zone->sampleStart;
        sample = samplePool.Acquire(sample->filePath, sample->preloadBytes, sample->channelCount, false,
                                    zone->FilePosition(preloadStart));
        if (sample == nullptr)
            return;
        sample->preview = 1;
    }
    EngineLockGuard guard(lock);
    // The preview plays a copy of the zone's loops: the zone may be removed,
    // and its loops freed, while the preview still plays.
    for (int32_t i = 0; i <= Zone::LoopCount; ++i) {
        if (chosen != nullptr)
            previewLoops[i] = zone->loops[i];
        else
            previewLoops[i].SetDefaults();
    }
    preview.loops = chosen != nullptr ? previewLoops : nullptr;
    preview.firstLoop = chosen != nullptr ? loop : 0;
    preview.start = zone->sampleStart;
    preview.endOffset = zone->sampleEnd;
    preview.sample = sample;
    previewState = 3;
}

void Engine::PreviewFile(const Path& path)
{
    if (!CanStartPreview())
        return;
    EndPreview();
    const int32_t preload = IsSteppablePath(path) ? PreviewPreloadBytes : 0;
    Sample* sample = samplePool.Acquire(path, preload, 0, false, 0);
    EngineLockGuard guard(lock);
    for (SampleLoop& unused : previewLoops)
        unused.SetDefaults();
    preview.loops = nullptr;
    preview.start = 0;
    preview.endOffset = 0;
    preview.sample = sample;
    if (sample == nullptr)
        return;
    sample->preview = 1;
    previewState = 3;
}

void Engine::LetPreviewGoOf(const Sample* sample)
{
    EngineLockGuard guard(lock);
    if (sample == nullptr || preview.sample != sample || sample->preview != 0)
        return;
    // A sample that another zone still holds stays.
    const int32_t slot = sample->poolIndex;
    const bool pooled = slot >= 0 && slot < samplePool.GetCapacity() && samplePool.GetSample(slot) == sample;
    if (pooled && samplePool.GetReferenceCount(slot) > 1)
        return;
    preview.sample = nullptr;
    if (previewState == 3)
        previewState = 0;
    else if (previewState == 2)
        previewState = 4;
}
