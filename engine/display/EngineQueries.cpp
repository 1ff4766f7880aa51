// What the rack views, the script built-ins and the modulation code ask of
// the engine: played voices, purge state, sample memory, groups by name and
// the slices of a sliced group. The audio thread changes what these read
// without a lock; a value one block old is good enough for every caller.
// The walks over the instruments of a slot or of the rack, which the rack
// views make on the editor's thread, hold the engine lock (the rack-wide
// sample memory one slot at a time): a load on another thread (the
// worker's, for a script) adds and frees instruments under it.

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/RackScope.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/Preferences.h"
#include "voice/SliceCursor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The zone whose slices a query reads, or null when it has none.
const Zone* SlicedZone(const Instrument* instrument, int32_t z)
{
    const Zone* zone = instrument != nullptr && z >= 0 ? instrument->GetZone(z) : nullptr;
    return zone != nullptr && zone->slices.markers.Exists() && zone->slices.markers.GetCount() > 0 ? zone
                                                                                                   : nullptr;
}

// The running slice source of a group in slice playback, or null.
const SliceCursor* RunningSliceSource(const Group& group)
{
    if (group.playbackMode.type != PlaybackSliceMachine || !group.sourceObject.IsActive())
        return nullptr;
    return dynamic_cast<const SliceCursor*>(group.sourceObject.object);
}

// The folders of the installed content libraries; the factory content
// (id 0) is not one of them.
std::vector<Path> InstalledLibraryFolders()
{
    std::vector<Path> libraries;
    for (const auto& library : GetContentLibraries().Entries()) {
        Path folder = GetContentFolder(int32_t(library->id));
        if (!folder.IsEmpty())
            libraries.push_back(std::move(folder));
    }
    return libraries;
}

bool IsInLibrary(const Sample& sample, const std::vector<Path>& libraries)
{
    for (const Path& folder : libraries)
        if (sample.filePath.MakeLibraryRelative(folder).GetKind() == PathKind::LibraryRelative)
            return true;
    return false;
}

int32_t Microseconds(double frames, float rate) { return int32_t(frames * 1000000.0 / double(rate) + 0.5); }

// Whether a sample played by a zone in the scope meets the test.
template <typename Test>
bool AnyZoneSample(InstrumentRack& rack, int32_t target, bool byAddress, const Test& test)
{
    bool found = false;
    ForEachInstrumentInScope(rack, target, byAddress, [&](InstrumentSlot&, Instrument& instrument) {
        for (const Zone* zone : instrument.zones)
            found = found || (zone->sample != nullptr && test(*zone->sample));
    });
    return found;
}

} // namespace

int32_t Engine::GetPlayedVoices(int32_t target, bool perAddress) const
{
    if (target < 0)
        return playedVoices;
    if (perAddress)
        return target < InstrumentRack::AddressLimit ? playedVoicesPerAddress[target] : 0;
    return target < InstrumentRack::SlotCount ? playedVoicesPerSlot[target] : 0;
}

uint64_t Engine::GetNonEmptySlots()
{
    uint64_t slots = 0;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* slot = rack.GetSlot(s);
        if (slot != nullptr && slot->state != SlotEmpty)
            slots |= uint64_t(1) << s;
    }
    return slots;
}

int32_t Engine::GetPurgeState(int32_t target, bool byAddress)
{
    if (target < 0)
        return 0;
    int32_t zones = 0;
    int32_t purged = 0;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    ForEachInstrumentInScope(rack, target, byAddress, [&](InstrumentSlot&, Instrument& instrument) {
        for (const Zone* zone : instrument.zones) {
            if (zone->sample == nullptr)
                continue;
            ++zones;
            purged += zone->sample->IsPurged() ? 1 : 0;
        }
    });
    if (zones == 0)
        return 0;
    return purged == 0 ? 1 : purged < zones ? 2 : 3;
}

// The header asks for the whole rack on every timer tick: each slot is
// walked under a hold of the engine lock of its own, so that a render call
// waits for one slot's walk at most, never for the rack's. The samples are
// told apart by address once the walk is done, so that a sample shared by
// several instruments, in one slot or in several, counts once.
double Engine::GetSampleMemorySize(int32_t target, bool byAddress)
{
    std::vector<std::pair<const Sample*, int64_t>> sizes;
    auto collect = [&](int32_t scope, bool scopeIsAddress) {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        ForEachInstrumentInScope(rack, scope, scopeIsAddress, [&](InstrumentSlot&, Instrument& instrument) {
            for (const Zone* zone : instrument.zones)
                if (zone->sample != nullptr)
                    sizes.emplace_back(zone->sample, zone->sample->GetDataSize(true, true));
        });
    };
    if (byAddress || target >= 0)
        collect(target, byAddress);
    else
        for (uint64_t occupied = rack.OccupiedSlots(); occupied != 0; occupied &= occupied - 1)
            collect(std::countr_zero(occupied), false);
    std::sort(sizes.begin(), sizes.end());
    double total = 0.0;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (i == 0 || sizes[i].first != sizes[i - 1].first)
            total += double(sizes[i].second);
    return total;
}

int32_t Engine::HasVolatileSamples(int32_t target, bool byAddress)
{
    bool found = false;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    ForEachInstrumentInScope(rack, target, byAddress, [&](InstrumentSlot&, Instrument& instrument) {
        found = found || instrument.HasVolatileSamples();
    });
    return found ? 1 : 0;
}

bool Engine::RequiresPatchOnlySave(int32_t target, bool byAddress)
{
    const std::vector<Path> libraries = InstalledLibraryFolders();
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    return AnyZoneSample(rack, target, byAddress,
                         [&](const Sample& sample) { return IsInLibrary(sample, libraries); });
}

bool Engine::HasVolatileSamplesOutsideLibraries(int32_t target, bool byAddress)
{
    const std::vector<Path> libraries = InstalledLibraryFolders();
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    return AnyZoneSample(rack, target, byAddress,
                         [&](const Sample& sample) { return sample.isVolatile && !IsInLibrary(sample, libraries); });
}

void Engine::ResetSampleUseMarkers(int32_t target, bool byAddress)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    ForEachInstrumentInScope(rack, target, byAddress, [](InstrumentSlot& slot, Instrument& instrument) {
        slot.activity = 0;
        for (Zone* zone : instrument.zones)
            if (zone->sample != nullptr)
                zone->sample->playedMark = 0;
    });
}

void Engine::RebuildGroupZoneMaps(int32_t address) { RebuildZoneMaps(address, false); }

int32_t Engine::FindReferenceZone(int32_t address, int32_t group) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || group < 0)
        return -1;
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        const Zone* zone = instrument->GetZone(z);
        if (zone->groupIndex == group && zone->isReferenceZone)
            return z;
    }
    return -1;
}

int32_t Engine::FindGroupByName(int32_t address, const char* text) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    for (int32_t g = 0; instrument != nullptr && text != nullptr && g < instrument->GetGroupCount(); ++g) {
        const char* name = instrument->GetGroup(g)->name.Text();
        if (std::strcmp(name != nullptr ? name : "", text) == 0)
            return g;
    }
    return -1;
}

void Engine::GetGroupName(int32_t address, int32_t group, char* text, std::size_t size) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || group < 0 || group >= instrument->GetGroupCount())
        CopyText(text, size, "<non-existing group>");
    else
        CopyText(text, size, instrument->GetGroup(group)->name.Text());
}

int32_t Engine::GetSliceCount(int32_t address, int32_t group, int32_t z) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || group < 0 || group >= instrument->GetGroupCount())
        return 0;
    const Zone* zone = SlicedZone(instrument, z >= 0 ? z : FindReferenceZone(address, group));
    return zone != nullptr ? zone->slices.markers.GetCount() - 1 : 0;
}

int32_t Engine::GetSliceStart(int32_t address, int32_t group, int32_t slice) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || group < 0 || group >= instrument->GetGroupCount())
        return 0;
    const Zone* zone = SlicedZone(instrument, FindReferenceZone(address, group));
    if (zone == nullptr || slice < 0 || slice >= zone->slices.markers.GetCount() ||
        RunningSliceSource(*instrument->GetGroup(group)) == nullptr)
        return 0;
    return Microseconds(double(zone->slices.markers.GetPosition(slice)), sampleRate);
}

int32_t Engine::GetSliceLength(int32_t address, int32_t group, int32_t slice) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || group < 0 || group >= instrument->GetGroupCount())
        return 0;
    const Zone* zone = SlicedZone(instrument, FindReferenceZone(address, group));
    const SliceCursor* source = RunningSliceSource(*instrument->GetGroup(group));
    if (zone == nullptr || source == nullptr || slice < 0 || slice >= zone->slices.markers.GetCount() - 1)
        return 0;
    const double factor = source->pendingRateRatio;
    const SliceList& list = zone->slices.markers;
    return Microseconds(double(list.GetPosition(slice + 1)) * factor - double(list.GetPosition(slice)) * factor,
                        sampleRate);
}

const SampleLoop* Engine::GetSliceLoop(int32_t address, int32_t group, int32_t loop) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || group < 0 || group >= instrument->GetGroupCount() || loop < 0 ||
        loop >= SliceSet::LoopCount)
        return nullptr;
    const Zone* zone = SlicedZone(instrument, FindReferenceZone(address, group));
    return zone != nullptr ? &zone->slices.loops[loop] : nullptr;
}

int32_t Engine::GetSliceLoopValue(int32_t address, int32_t group, int32_t loop, int32_t field) const
{
    // Without the sliced reference zone the answer is 0; an index outside
    // the slice loops 0..7 (the spare record 8 included) names no loop that
    // plays, as a switched-off loop does: a 0 would read as a loop at slice
    // 0 and make the slice sequencer repeat that slice.
    const bool sliceLoop = loop >= 0 && loop < Zone::LoopCount;
    const SampleLoop* found = GetSliceLoop(address, group, sliceLoop ? loop : 0);
    if (found == nullptr)
        return 0;
    if (!sliceLoop || (found->mode != SampleLoopUntilEnd && found->mode != SampleLoopUntilRelease))
        return -1;
    switch (field) {
    case SliceLoopStartField: return found->loopStart;
    case SliceLoopEndField: return int32_t(int64_t(found->loopStart) + found->loopLength);
    default: return found->loopCount;
    }
}
