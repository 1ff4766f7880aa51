// The editors' operations on a zone's slices: detection, single boundaries
// added, removed and flagged, the slices discarded, the questions the group
// editor asks about sliced zones, and the export of the slice timing.
//
// Voices of a zone read its slice list through the zone on the audio
// thread, which holds the engine lock for each render call. A list that
// changes shape is therefore built aside, swapped in under that lock, and
// the storage it replaces is freed only after the lock is given back; flag
// changes in place are stored under the lock too.
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/ScopeExit.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

Zone* ZoneOf(const InstrumentRack& rack, int32_t address, int32_t z)
{
    Instrument* instrument = rack.GetInstrument(address);
    return instrument != nullptr ? instrument->GetZone(z) : nullptr;
}

bool HasSlices(const Zone& zone) { return zone.slices.markers.GetCount() > 0; }

bool IsSlicedWithSample(const Zone* zone) { return zone != nullptr && zone->sample != nullptr && HasSlices(*zone); }

// A copy of the list in storage of the same heap; false when it could not
// be made.
bool CopyAside(const SliceList& list, SliceList& copy)
{
    if (list.GetHeap() != nullptr)
        copy.SetHeap(list.GetHeap());
    const int32_t n = list.GetCount();
    if (!copy.Reset(n, list.GetFrameCount()))
        return false;
    for (int32_t k = 0; k < n; ++k) {
        copy.SetSlicePosition(k, list.GetPosition(k));
        copy.SetSliceFlags(k, list.GetValue(k));
    }
    return true;
}

} // namespace

void Engine::SwapZoneSlices(Zone& zone, SliceList& fresh)
{
    SliceList old;
    if (zone.slices.markers.GetHeap() != nullptr)
        old.SetHeap(zone.slices.markers.GetHeap());
    {
        EngineLockGuard guard(lock);
        old.TakeOver(zone.slices.markers);
        zone.slices.markers.TakeOver(fresh);
        zone.AlignSlicesToSampleStart();
        zone.SnapLoopsToSlices();
    }
}

void Engine::ClearZoneSlices(int32_t address, int32_t z)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneOf(rack, address, z);
    if (zone == nullptr)
        return;
    SliceList old;
    if (zone->slices.markers.GetHeap() != nullptr)
        old.SetHeap(zone->slices.markers.GetHeap());
    MarkModified(address);
    EngineLockGuard guard(lock);
    old.TakeOver(zone->slices.markers);
    zone->slices.startSlice = -1;
    zone->slices.endSlice = -1;
    zone->slices.ResetLoops();
}

int32_t Engine::DetectZoneSlices(int32_t address, int32_t z, float sensitivity, bool inProgress)
{
    // Every step of a drag detects into the zone, which a load on another
    // thread (a script's, on the worker) may free between two steps. The
    // drag's suspension of the slot, held from one step to the next, is a
    // count no thread waits to fall, so a step may wait here for a load
    // while the slot stays suspended.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneOf(rack, address, z);
    const bool detect = zone != nullptr && zone->sample != nullptr;
    // The suspension belongs to the drag: its final call ends it, in the
    // slot the drag began in, whatever zone that call names.
    if (detect && sliceDetectionSlot < 0) {
        sliceDetectionSlot = address / InstrumentRack::ProgramCount;
        SuspendSlot(sliceDetectionSlot, false);
    }
    // The final call ends the drag's suspension on every way out: a
    // detection that throws must not leave the slot silent.
    const OV::GP::ScopeExit ending([&] {
        if (!inProgress && sliceDetectionSlot >= 0) {
            ResumeSlot(sliceDetectionSlot, false);
            sliceDetectionSlot = -1;
        }
    });
    if (detect) {
        MarkModified(address);
        zone->DetectSlices(sensitivity);
    }
    return detect ? 1 : 0;
}

int32_t Engine::SliceZoneIfUnsliced(int32_t address, int32_t z, float sensitivity)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneOf(rack, address, z);
    if (zone == nullptr || zone->sample == nullptr || HasSlices(*zone))
        return 0;
    // The detection replaces the list's storage: the zone's voices are
    // held while it runs.
    SuspensionScope suspended(*this, address / 128);
    MarkModified(address);
    zone->DetectSlices(sensitivity);
    return 1;
}

int32_t Engine::GetZoneSliceCount(int32_t address, int32_t z)
{
    const Zone* zone = ZoneOf(rack, address, z);
    return IsSlicedWithSample(zone) ? zone->slices.markers.GetCount() : 0;
}

void Engine::AddZoneSlice(int32_t address, int32_t z, int32_t position)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneOf(rack, address, z);
    if (!IsSlicedWithSample(zone))
        return;
    SliceList fresh;
    if (!CopyAside(zone->slices.markers, fresh))
        return;
    bool existed = false;
    if (fresh.InsertSlice(position, existed, false) < 0)
        return;
    MarkModified(address);
    SwapZoneSlices(*zone, fresh);
}

void Engine::RemoveZoneSlice(int32_t address, int32_t z, int32_t index)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneOf(rack, address, z);
    if (!IsSlicedWithSample(zone))
        return;
    const SliceList& list = zone->slices.markers;
    const int32_t n = list.GetCount();
    if (index < 0 || index >= n)
        return;
    const int32_t position = list.GetPosition(index);
    if ((list.GetValue(index) & SliceBoundary) != 0 || position == 0 || position == zone->sample->frameCount)
        return;
    SliceList fresh;
    if (list.GetHeap() != nullptr)
        fresh.SetHeap(list.GetHeap());
    if (!fresh.Reset(n - 1, list.GetFrameCount()))
        return;
    for (int32_t k = 0, j = 0; k < n; ++k) {
        if (k == index)
            continue;
        fresh.SetSlicePosition(j, list.GetPosition(k));
        fresh.SetSliceFlags(j, list.GetValue(k));
        ++j;
    }
    MarkModified(address);
    SwapZoneSlices(*zone, fresh);
}

void Engine::ToggleZoneSliceFlag(int32_t address, int32_t z, int32_t index)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Zone* zone = ZoneOf(rack, address, z);
    if (zone == nullptr || index < 0 || index >= zone->slices.markers.GetCount())
        return;
    MarkModified(address);
    EngineLockGuard guard(lock);
    SliceList& list = zone->slices.markers;
    list.SetSliceFlags(index, list.GetValue(index) ^ SliceKept);
}

double Engine::ExportZoneSlicesAsMidi(int32_t address, int32_t z, const Path& file, const String& trackName,
                                      int32_t baseKey, int32_t numerator, int32_t denominator, float gapMs,
                                      double tempo)
{
    const Zone* zone = ZoneOf(rack, address, z);
    if (zone == nullptr || !HasSlices(*zone))
        return 0.0;
    return zone->ExportSlicesAsMidi(file, trackName, baseKey, numerator, denominator, gapMs, tempo);
}

int32_t Engine::ListSlicedZones(int32_t address, std::vector<int32_t>& zones)
{
    zones.clear();
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return 0;
    for (int32_t i = 0; i < instrument->GetZoneCount(); ++i)
        if (HasSlices(*instrument->GetZone(i)))
            zones.push_back(i);
    return int32_t(zones.size());
}

int32_t Engine::GetGroupSliceState(int32_t address, int32_t group, int32_t excludedZone)
{
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return 0;
    bool belongs = false;
    for (int32_t i = 0; i < instrument->GetZoneCount(); ++i) {
        const Zone* zone = instrument->GetZone(i);
        if (zone->groupIndex != group)
            continue;
        belongs = true;
        if (i != excludedZone && !HasSlices(*zone))
            return 2;
    }
    return belongs ? 1 : 0;
}
