// The key and velocity ranges, root key, fades, volume, pan and tune of
// zones as the zone map editor sets them, and the two lookups the editors
// make over the ranges. The audio thread reads these fields while it
// dispatches and renders notes, so each edit is one group of stores under
// the engine lock (never a bound without its fades); only the zone maps
// that note dispatch walks are rebuilt, with the slot suspended, after the
// lock is released.
#include "engine/core/Engine.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The two fades of one axis back inside its width: the first is held to
// 0..(width - second), the second then to 0..(width - first). Both stay at
// 0 or more and their sum never exceeds the width, whatever they held.
void ClampFadePair(int16_t& first, int16_t& second, int32_t width)
{
    first = int16_t(std::clamp<int32_t>(first, 0, std::max(0, width - second)));
    second = int16_t(std::clamp<int32_t>(second, 0, std::max(0, width - first)));
}

// A single fade: 0..(width - other), never below 0.
int16_t ClampFade(int32_t value, int32_t width, int32_t other)
{
    return int16_t(std::clamp(value, 0, std::max(0, width - other)));
}

} // namespace

int32_t Engine::SetZoneRangeValue(int32_t address, int32_t z, int32_t code, float real, bool rebuild)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr)
        return 0;
    // Every whole-number value fits 16 bits once held to its range; the
    // truncation saturates, so a value from a far drag cannot overflow.
    int32_t value = std::clamp(SaturatingTruncate(real), -32768, 32767);
    int32_t changed = 0;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        int32_t keyWidth = zone->highKey - zone->lowKey + 1;
        int32_t velocityWidth = zone->highVelocity - zone->lowVelocity + 1;
        switch (code) {
        case 0:
            changed = float(zone->lowKey) != real;
            zone->lowKey = int16_t(std::clamp<int32_t>(value, 0, std::max<int32_t>(0, zone->highKey)));
            break;
        case 1:
            changed = float(zone->highKey) != real;
            zone->highKey = int16_t(std::clamp<int32_t>(value, std::min<int32_t>(zone->lowKey, 127), 127));
            break;
        case 2:
            changed = float(zone->lowVelocity) != real;
            zone->lowVelocity = int16_t(std::clamp<int32_t>(value, 1, std::max<int32_t>(1, zone->highVelocity)));
            break;
        case 3:
            changed = float(zone->highVelocity) != real;
            zone->highVelocity =
                int16_t(std::clamp<int32_t>(value, std::min<int32_t>(zone->lowVelocity, 127), 127));
            break;
        case 4:
            zone->rootKey = int16_t(std::clamp(value, 0, 127));
            break;
        case 5:
            zone->fadeLowKey = ClampFade(value, keyWidth, zone->fadeHighKey);
            break;
        case 6:
            zone->fadeHighKey = ClampFade(value, keyWidth, zone->fadeLowKey);
            break;
        case 7:
            zone->fadeLowVelo = ClampFade(value, velocityWidth, zone->fadeHighVelo);
            break;
        case 8:
            zone->fadeHighVelo = ClampFade(value, velocityWidth, zone->fadeLowVelo);
            break;
        case 9:
            zone->zoneVolume = real;
            break;
        case 10:
            zone->zonePan = std::isnan(real) ? -1.0f : std::clamp(real, -1.0f, 1.0f);
            break;
        case 11:
            zone->zoneTune = real;
            break;
        default:
            break;
        }
        // The key pair is clamped low fade first, the velocity pair high
        // fade first.
        if (code == 0 || code == 1)
            ClampFadePair(zone->fadeLowKey, zone->fadeHighKey, zone->highKey - zone->lowKey + 1);
        if (code == 2 || code == 3)
            ClampFadePair(zone->fadeHighVelo, zone->fadeLowVelo, zone->highVelocity - zone->lowVelocity + 1);
    }
    if (rebuild && changed)
        RebuildZoneMaps(address, false);
    return changed;
}

void Engine::NudgeSelectedZones(int32_t address, bool resize, int32_t keyStep, int32_t velocityStep)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!HasInstrument(address))
        return;
    Instrument* instrument = rack.GetInstrument(address);
    bool changed = false;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        for (Zone* zone : instrument->zones) {
            if (!zone->selected)
                continue;
            if (keyStep > 0) {
                if (zone->highKey < 127) {
                    zone->highKey = int16_t(zone->highKey + keyStep);
                    if (!resize)
                        zone->lowKey = int16_t(zone->lowKey + keyStep);
                    changed = true;
                }
            } else if (keyStep < 0) {
                // A zone that cannot move or shrink to the left is left
                // alone entirely in this call.
                if (resize ? zone->highKey <= zone->lowKey : zone->lowKey <= 0)
                    continue;
                zone->highKey = int16_t(zone->highKey + keyStep);
                if (!resize)
                    zone->lowKey = int16_t(zone->lowKey + keyStep);
                changed = true;
            }
            if (velocityStep > 0) {
                if (zone->highVelocity < 127) {
                    zone->highVelocity = int16_t(zone->highVelocity + velocityStep);
                    if (!resize)
                        zone->lowVelocity = int16_t(zone->lowVelocity + velocityStep);
                    changed = true;
                }
            } else if (velocityStep < 0) {
                if (resize ? zone->highVelocity > zone->lowVelocity : zone->lowVelocity > 1) {
                    zone->highVelocity = int16_t(zone->highVelocity + velocityStep);
                    if (!resize)
                        zone->lowVelocity = int16_t(zone->lowVelocity + velocityStep);
                    changed = true;
                }
            }
        }
    }
    if (changed)
        RebuildZoneMaps(address, false);
}

void Engine::ClearZoneFades(int32_t address, int32_t z, bool velocity)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    if (velocity) {
        zone->fadeLowVelo = 0;
        zone->fadeHighVelo = 0;
    } else {
        zone->fadeLowKey = 0;
        zone->fadeHighKey = 0;
    }
}

void Engine::AutoCrossfadeZone(int32_t address, int32_t z, bool velocity, bool adjustOthers)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    instrument->AutoCrossfadeZone(z, velocity, adjustOthers);
}

int32_t Engine::FindSingleZoneOfGroup(int32_t address, int32_t g)
{
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return -1;
    int32_t found = -1;
    for (int32_t i = 0; i < instrument->GetZoneCount(); ++i) {
        if (instrument->zones[i]->groupIndex != g)
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

int32_t Engine::FindGroupAtKeyVelocity(int32_t address, int32_t key, int32_t velocity)
{
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return -1;
    int32_t k = uint8_t(key);
    int32_t v = uint8_t(velocity);
    for (const Zone* zone : instrument->zones)
        if (zone->lowVelocity <= v && v <= zone->highVelocity && zone->lowKey <= k && k <= zone->highKey)
            return zone->groupIndex;
    return -1;
}
