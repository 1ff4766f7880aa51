// The zone map editor's selection: which zones are selected, which one has
// the edit focus, and the arrow-key walk through the map. Selection is the
// editor's state: it never marks an instrument modified, suspends or
// rebuilds anything. The stores are made under the engine lock, which the
// audio thread holds for each block, because the zone-solo audition reads
// the selected flags while it dispatches notes.
#include "engine/core/Engine.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "VantrelUI/base/Preferences.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// A zone without a chosen loop gets its first playing loop (until_end or
// until_release); a chosen one stays even when that loop is off.
void ChooseZoneLoop(Zone& zone)
{
    if (zone.selectedLoopIdx >= 0)
        return;
    for (int16_t i = 0; i < Zone::LoopCount; ++i)
        if (zone.loops[i].mode > 2) {
            zone.selectedLoopIdx = i;
            return;
        }
}

int32_t Centre(int32_t low, int32_t high)
{
    return low + (high - low) / 2;
}

// The distance from reference r to zone k along one axis in the direction
// of the step, -1 when k lies not that way.
int32_t AxisDistance(int32_t step, int32_t lowR, int32_t highR, int32_t lowK, int32_t highK)
{
    if (step > 0)
        return lowK > lowR ? lowK - lowR : -1;
    if (step < 0)
        return highK < highR ? highR - highK : -1;
    return std::abs(Centre(lowR, highR) - Centre(lowK, highK));
}

} // namespace

void Engine::SelectAllZones(int32_t address)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    for (Zone* zone : instrument->zones)
        zone->selected = true;
    instrument->masterZoneIdx = instrument->zones.empty() ? -1 : 0;
}

void Engine::SelectSingleZone(int32_t address, int32_t z)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr)
        return;
    DeselectZones(address);
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    zone->selected = true;
    ChooseZoneLoop(*zone);
    instrument->masterZoneIdx = z;
    if (GetPreferences().mapEditAutoSelectGroups)
        instrument->SetActiveGroup(zone->groupIndex);
}

void Engine::ToggleZoneSelection(int32_t address, int32_t z)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    zone->selected = !zone->selected;
    int32_t count = instrument->GetZoneCount();
    if (!zone->selected) {
        // The focus passes to the next selected zone after this one,
        // wrapping to the start of the list.
        instrument->masterZoneIdx = -1;
        for (int32_t n = 1; n < count; ++n) {
            int32_t k = (z + n) % count;
            if (instrument->zones[k]->selected) {
                instrument->masterZoneIdx = k;
                break;
            }
        }
        return;
    }
    if (instrument->masterZoneIdx < 0)
        instrument->masterZoneIdx = z;
    ChooseZoneLoop(*zone);
    if (GetPreferences().mapEditAutoSelectGroups && instrument->masterZoneIdx >= 0)
        if (Zone* focus = instrument->GetZone(instrument->masterZoneIdx))
            instrument->SetActiveGroup(focus->groupIndex);
}

void Engine::MoveZoneSelection(int32_t address, bool extend, int32_t keyStep, int32_t velocityStep)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!HasInstrument(address))
        return;
    Instrument* instrument = rack.GetInstrument(address);
    int32_t count = instrument->GetZoneCount();
    if (instrument->masterZoneIdx < 0 || count == 0)
        return;

    // The selected zone furthest in the direction of the steps.
    int32_t reference = -1;
    int32_t greatestKey = -1, smallestKey = 128, greatestVelocity = 0, smallestVelocity = 128;
    for (int32_t i = 0; i < count; ++i) {
        const Zone& zone = *instrument->zones[i];
        if (!zone.selected)
            continue;
        if (keyStep > 0 && zone.highKey > greatestKey) {
            greatestKey = zone.highKey;
            reference = i;
        } else if (keyStep < 0 && zone.lowKey < smallestKey) {
            smallestKey = zone.lowKey;
            reference = i;
        }
        if (velocityStep > 0 && zone.highVelocity > greatestVelocity) {
            greatestVelocity = zone.highVelocity;
            reference = i;
        } else if (velocityStep < 0 && zone.lowVelocity < smallestVelocity) {
            smallestVelocity = zone.lowVelocity;
            reference = i;
        }
    }
    if (reference < 0)
        return;

    const Zone& r = *instrument->zones[reference];
    std::vector<int32_t> keyDistance(std::size_t(count), -1);
    std::vector<int32_t> velocityDistance(std::size_t(count), -1);
    for (int32_t k = 0; k < count; ++k) {
        if (k == reference)
            continue;
        const Zone& zone = *instrument->zones[k];
        keyDistance[k] = AxisDistance(keyStep, r.lowKey, r.highKey, zone.lowKey, zone.highKey);
        velocityDistance[k] =
            AxisDistance(velocityStep, r.lowVelocity, r.highVelocity, zone.lowVelocity, zone.highVelocity);
    }
    const std::vector<int32_t>& primary = velocityStep != 0 ? velocityDistance : keyDistance;
    const std::vector<int32_t>& secondary = velocityStep != 0 ? keyDistance : velocityDistance;
    int32_t nearest = 128;
    for (int32_t d : primary)
        if (d >= 0 && d < nearest)
            nearest = d;
    int32_t target = -1;
    for (int32_t k = 0; k < count; ++k) {
        if (primary[k] != nearest || secondary[k] < 0)
            continue;
        if (target < 0 || secondary[k] < secondary[target])
            target = k;
    }
    if (target < 0)
        return;
    if (!extend)
        SelectSingleZone(address, target);
    else if (!instrument->zones[target]->selected)
        ToggleZoneSelection(address, target);
}
