// The group editor's operations on the groups of one instrument: adding an
// empty group or a duplicate, removing groups (with their zones when the
// user agrees), the active group, the audition switches, voice groups and
// adding a zone for one sample file. Every change of the group or zone
// lists runs with the instrument's slot suspended; flags and records that
// the audio thread reads are stored under the engine lock.
#include "engine/core/Engine.h"

#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/VoiceGroup.h"
#include "engine/model/Zone.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"

#include <mutex>
#include <vector>

namespace {

constexpr const char* RemoveZonesQuestion =
    "The group(s) you are trying to remove contain(s) zones.\nReally remove group(s) and associated zone(s)?";
constexpr const char* DirectFromDiskRefusal =
    "You cannot add [Giga], [AKAI] or [SF2] samples\nto a group with direct from disc mode.\nPlease save and "
    "reload your patch first";

int32_t SlotOf(int32_t address)
{
    return address / InstrumentRack::ProgramCount;
}

} // namespace

int32_t Engine::AddGroup(int32_t address, int32_t source)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!HasInstrument(address))
        return -1;
    Instrument* instrument = MarkModified(address);
    int32_t slot = SlotOf(address);
    // A parameter write over the groups never meets the list growing, nor
    // a duplicate's records half copied before its rebuild.
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    SuspensionScope suspended(*this, slot);
    // A new group joins the edit set only when every group is in it.
    bool everySelected = true;
    for (const Group* group : instrument->groups)
        everySelected = everySelected && group->selectedForEdit != 0;
    int32_t added = instrument->AddGroup(source);
    if (added >= 0) {
        instrument->GetGroup(added)->selectedForEdit = everySelected ? 1 : 0;
        instrument->ResizeGroupTables();
        RebuildAutomationLookup(slot, true);
    }
    return added;
}

int32_t Engine::RemoveGroup(int32_t address, int32_t g)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!HasInstrument(address))
        return -1;
    Instrument* instrument = MarkModified(address);
    if (instrument->GetGroupCount() < 2)
        return -2;
    Group* group = instrument->GetGroup(g);
    if (group == nullptr)
        return -1;
    if (group->zoneCount != 0)
        return -3;
    int32_t slot = SlotOf(address);
    // No parameter write stores into the group, or rebuilds it, as it goes.
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    int32_t removed;
    {
        SuspensionScope suspended(*this, slot);
        // The scripts' group tables and the active-modules flag change with
        // the group list: a block of another slot never sees them apart.
        // The table swap takes the processing lock inside this one, in the
        // audio thread's order.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        removed = instrument->RemoveGroup(g);
        instrument->ResizeGroupTables();
        UpdateActiveModulesFlag();
    }
    if (removed == 0)
        return -1;
    if (g == instrument->activeGroupIdx) {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        instrument->activeGroupIdx = 0;
    }
    return 0;
}

void Engine::PurgeEmptyGroups(int32_t address)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    const Group* active = instrument->GetGroup(instrument->activeGroupIdx);
    std::vector<int32_t> empty;
    for (int32_t g = 0; g < instrument->GetGroupCount(); ++g)
        if (instrument->groups[g]->zoneCount == 0)
            empty.push_back(g);
    // One group always stays: the active one.
    if (int32_t(empty.size()) == instrument->GetGroupCount())
        std::erase(empty, instrument->activeGroupIdx);
    {
        SuspensionScope suspended(*this, SlotOf(address));
        for (auto g = empty.rbegin(); g != empty.rend(); ++g) {
            if (instrument->GetGroup(*g) == active)
                active = nullptr;
            RemoveGroup(address, *g);
        }
    }
    int32_t index = active != nullptr ? instrument->IndexOfGroup(active) : 0;
    SetActiveGroup(address, index >= 0 ? index : 0);
}

void Engine::RemoveSelectedGroups(int32_t address)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    const Group* active = instrument->GetGroup(instrument->activeGroupIdx);
    std::vector<int32_t> chosen;
    bool withZones = false;
    for (int32_t g = 0; g < instrument->GetGroupCount(); ++g)
        if (instrument->groups[g]->selectedInGroupEditor || g == instrument->activeGroupIdx)
            chosen.push_back(g);
    if (int32_t(chosen.size()) == instrument->GetGroupCount())
        std::erase(chosen, instrument->activeGroupIdx);
    for (int32_t g : chosen)
        withZones = withZones || instrument->groups[g]->zoneCount > 0;
    if (withZones &&
        ShowMessageBox(RemoveZonesQuestion, MessageButtonsOkCancel | MessageIconExclamation, 0) != 1)
        return;

    const int32_t slot = SlotOf(address);
    {
        SuspensionScope suspended(*this, slot);
        for (auto g = chosen.rbegin(); g != chosen.rend(); ++g) {
            if (instrument->GetGroup(*g) == active)
                active = nullptr;
            if (instrument->groups[*g]->zoneCount > 0) {
                for (int32_t m = instrument->GetZoneCount() - 1; m >= 0; --m) {
                    if (instrument->zones[m]->groupIndex != *g)
                        continue;
                    MarkModified(address);
                    {
                        SuspensionScope removing(*this, slot);
                        instrument->RemoveZone(m);
                        if (instrument->groups[*g]->zoneCount == 0)
                            SetGroupChannelCount(address, *g, 0, true, false);
                    }
                }
            }
            RemoveGroup(address, *g);
        }
        RebuildAutomationLookup(slot, true);
        RebuildZoneMaps(address, false);
    }
    int32_t index = active != nullptr ? instrument->IndexOfGroup(active) : 0;
    SetActiveGroup(address, index >= 0 ? index : 0);
}

int32_t Engine::SetActiveGroup(int32_t address, int32_t g)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return 0;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    instrument->SetActiveGroup(g);
    return 0;
}

bool Engine::SetGroupSolo(int32_t address, bool on)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (Instrument* instrument = rack.GetInstrument(address)) {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        instrument->playSelectedGroupsOnly = on;
    }
    return on;
}

bool Engine::SetZoneSolo(int32_t address, bool on)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (Instrument* instrument = rack.GetInstrument(address)) {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        instrument->playSelectedZonesOnly = on;
    }
    return on;
}

int32_t Engine::SetVoiceGroup(int32_t address, int32_t index, const VoiceGroup& record)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = rack.GetInstrument(address);
    VoiceGroup* target = instrument != nullptr ? instrument->GetVoiceGroup(index) : nullptr;
    if (target == nullptr)
        return -1;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    // The count of sounding voices belongs to the running group, not to the
    // settings.
    target->name = record.name;
    target->maxNumVoices = record.maxNumVoices;
    target->mode = record.mode;
    target->preferReleased = record.preferReleased;
    target->msFadeTime = record.msFadeTime;
    target->exclusionGroup = record.exclusionGroup;
    target->version = record.version;
    return 0;
}

int32_t Engine::AddSampleZone(int32_t address, Path location, int32_t g, bool rebuild)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!HasInstrument(address))
        return -1;
    Instrument* instrument = rack.GetInstrument(address);
    Group* group = instrument->GetGroup(g);
    if (group == nullptr)
        return -1;
    PathKind kind = location.GetKind();
    bool isFile = kind == PathKind::FileSystem || kind == PathKind::ThroughContainer;
    Path folder = isFile ? location.GetFolder() : Path();
    // Streamed groups play files from disk; converted objects have none.
    if (group->playbackMode.type == PlaybackStreaming && !isFile) {
        if (group->zoneCount > 0) {
            ShowMessageBox(DirectFromDiskRefusal, MessageButtonsOk | MessageIconStop, 0);
            return -1;
        }
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        group->playbackMode.type = PlaybackSampler;
    }
    int32_t zone;
    int32_t loaded;
    {
        // The zone may already be in the key map, so its sample is set and
        // analysed while no voice of the slot can start on it.
        SuspensionScope suspended(*this, SlotOf(address));
        zone = instrument->AddZone(g);
        if (zone < 0)
            return -1;
        if (rebuild)
            RebuildZoneMaps(address, false);
        loaded = LoadZoneSample(address, zone, location, folder, false, false, false);
    }
    if (loaded == ZoneSampleLoaded) {
        MarkModified(address);
        return zone;
    }
    {
        SuspensionScope suspended(*this);
        instrument->RemoveZone(zone);
    }
    // The key map must not keep the index of the zone that went.
    if (rebuild)
        RebuildZoneMaps(address, false);
    return -1;
}
