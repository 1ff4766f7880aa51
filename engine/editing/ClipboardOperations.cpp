// Zone and group copy and paste as the zone and group editors call them:
// a copy reads the model without suspension, each zone and group under the
// engine lock, since a starting voice moves its zone's start for a moment
// on the audio thread; a paste keeps the
// instrument's slot suspended from its first new zone or group until the
// zone maps are rebuilt, so the audio thread never plays a zone or group
// half pasted. A block with nothing to paste leaves the slot, and the
// notes it plays, alone.
#include "engine/core/Engine.h"

#include "engine/editing/ClipboardContents.h"
#include "engine/editing/ClipboardTransfers.h"
#include "engine/core/DfdBinding.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"

#include <mutex>
#include <string_view>

namespace {

int32_t SlotOf(int32_t address) { return address / InstrumentRack::ProgramCount; }

Path SampleLocation(const ZoneClipRecord& record)
{
    Path path;
    path.SetFromStoredText(std::string_view(record.location), false);
    return path;
}

} // namespace

void Engine::CopySelectedZones(int32_t address)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    ClipboardContents contents;
    for (const Zone* zone : instrument->zones)
        if (zone->selected && zone->sample != nullptr) {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
            contents.AddZoneRecord(*zone, -1);
        }
    ZoneClipboard::Copy(contents);
}

void Engine::PasteZones(int32_t address, int32_t g)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    ClipboardContents contents;
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || !ZoneClipboard::Paste(contents) || contents.zoneRecords.empty())
        return;
    SuspensionScope suspended(*this, SlotOf(address));
    for (size_t i = 0; i < contents.zoneRecords.size(); ++i) {
        const int32_t z = AddSampleZone(address, SampleLocation(*contents.zoneRecords[i]), g, false);
        if (z < 0)
            continue;
        Zone& zone = *instrument->GetZone(z);
        contents.ApplyZoneRecord(int32_t(i), zone);
        zone.playStart = zone.sampleStart;
    }
    RebuildZoneMaps(address, false);
}

void Engine::CopySelectedGroups(int32_t address)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    const Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    ClipboardContents contents;
    for (int32_t i = 0; i < instrument->GetGroupCount(); ++i) {
        const Group& group = *instrument->GetGroup(i);
        if (group.selectedInGroupEditor == 0 && i != instrument->activeGroupIdx)
            continue;
        int32_t k;
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
            k = contents.AddGroupImage(group);
        }
        for (const Zone* zone : instrument->zones)
            if (zone->groupIndex == i && zone->sample != nullptr) {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                contents.AddZoneRecord(*zone, k);
            }
    }
    GroupClipboard::Copy(contents);
}

void Engine::PasteGroups(int32_t address, bool withZones)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    ClipboardContents contents;
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr || !GroupClipboard::Paste(contents) || contents.groupImages.empty())
        return;
    const int32_t slot = SlotOf(address);
    SuspensionScope suspended(*this, slot);
    for (size_t k = 0; k < contents.groupImages.size(); ++k) {
        const int32_t g = AddGroup(address, -1);
        if (g < 0)
            continue;
        Group& group = *instrument->GetGroup(g);
        {
            // No parameter write reaches the group while its records change.
            std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
            contents.ApplyGroupImage(int32_t(k), group);
            if (group.playbackMode.type == PlaybackStreaming && !DfdBinding::Get().IsReady())
                group.playbackMode.type = PlaybackSampler;
        }
        if (withZones) {
            for (size_t j = 0; j < contents.zoneRecords.size(); ++j) {
                const ZoneClipRecord& record = *contents.zoneRecords[j];
                if (record.groupImageIndex != int32_t(k))
                    continue;
                const int32_t z = AddSampleZone(address, SampleLocation(record), g, false);
                if (z >= 0)
                    contents.ApplyZoneRecord(int32_t(j), *instrument->GetZone(z));
            }
        }
        std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
            for (IntMod* mod : group.intMods)
                if (mod != nullptr && mod->IsUsed())
                    mod->UpdateName();
            group.ResetChannelRouting();
        }
        group.RebuildDspObjects(true);
    }
    RebuildAutomationLookup(slot, true);
    RebuildZoneMaps(address, false);
}
