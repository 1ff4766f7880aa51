/*
 * Builds, empties and tears down an instrument, edits its group list and answers questions that
 * span its groups, effects and automation. Zones, groups, effect records and scripts are held as
 * raw pointers and are deleted here. Zones name their group by index, so removing a group
 * renumbers them. The list grows under the engine lock, and most lookups go through GetGroup,
 * whose range check turns a bad index into null.
 */
#include "engine/model/Instrument.h"

#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineServices.h"
#include "engine/model/Group.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/CriticalSection.h"
#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int AutomationCapacity = 16;
constexpr int32_t NoHostParameterStart = 1000000000;
constexpr int MidiChannelCount = 64;

} // namespace

Instrument::Instrument()
{
    automation.SetHeap(ModelHeap);
    automation.SetDoubling(AutomationCapacity);
    for (AudioBuffer& buffer : mixBuffers)
        buffer.Reallocate(BlockFrames);
    ResetScriptSlots();
    Clear();
    lock.Create();
}

Instrument::~Instrument()
{
    // Only what it holds goes: the defaults Clear writes back allocate, and
    // memory running out in a destructor would end the process.
    ReleaseZonesAndGroups();
    lock.Destroy();
    DropKeyMap();
    for (DspSlot& slot : sendModules)
        slot.Reset();
    for (DspSlot& slot : insertModules)
        slot.Reset();
    for (EffectSlot*& slot : sendEffects)
        DeleteModelObjectAt(slot);
    for (EffectSlot*& slot : insertEffects)
        DeleteModelObjectAt(slot);
    for (Script*& script : scripts)
        DeleteModelObjectAt(script);
    automation.Clear();
}

// The sample belongs to the engine's bookkeeping and is handed back before the zone is destroyed,
// so the engine must still be alive when zones are released.
void Instrument::ReleaseZone(Zone* zone)
{
    if (zone->sample != nullptr && engine != nullptr)
        engine->ReleaseSample(zone->sample, true);
    zone->sample = nullptr;
    zone->slices.markers.Free();
    DeleteModelObject(zone);
}

// Pointer, length and first key are reset together so that none of them describes freed storage; a
// second call does nothing more.
void Instrument::DropKeyMap()
{
    if (keyMap != nullptr)
        ModelHeap->Free(keyMap);
    keyMap = nullptr;
    keyMapLength = 0;
    firstMappedKey = -1;
}

void Instrument::ResetScriptSlots()
{
    for (ScriptSlot& slot : scriptSlots)
        slot.Reset();
}

void Instrument::ReleaseZonesAndGroups()
{
    for (Zone* zone : zones)
        ReleaseZone(zone);
    zones.clear();
    // The key-map storage itself stays allocated here; DropKeyMap is what frees it.
    firstMappedKey = -1;
    for (Group* group : groups)
        DeleteModelObject(group);
    groups.clear();
    groupZoneIndex.clear();
}

void Instrument::Clear()
{
    ReleaseZonesAndGroups();

    libraryID = 0;
    loadingFlags = 0;
    useStdCC_7_10 = true;
    useStdCC_120_123 = true;
    cc7MaxVolume = -6;

    masterZoneIdx = -1;
    // The list is empty at this point, so index 0 resolves to null until a group is added.
    activeGroupIdx = 0;
    scriptIdxEdited = 0;
    ifxBeingEdited = false;
    sfxBeingEdited = false;
    idxIFXBeingEdited = 0;
    idxSFXBeingEdited = 0;
    routersOpenSource = false;
    routersOpenAmp = false;
    upDownMixOpenGroup = false;
    mapEditListMode = false;
    mapEditLocked = false;
    editorOpenMap = false;
    editorOpenSample = false;
    editorOpenGroup = false;
    editorOpenScript = false;
    editorOpenProp = false;
    ifxVisible = true;
    sfxVisible = true;
    modVisible = true;
    wallpaperFile.Clear();

    name = String();
    catIconIdx = 28;
    instrumentCredits = String();
    // Author and volume come from the user's preferences, so two cleared instruments can differ if
    // the preferences changed in between.
    instrumentAuthor = GetPreferences().defInstAuthor.Get();
    instrumentURL = String();
    instrumentCat1 = 0;
    instrumentCat2 = 0;
    instrumentCat3 = 0;
    dfdChannelPreloadSize = 61440;
    numBytesSamplesTotal = 0.0;
    midiChannel = 0;
    transpose = 0;
    fingerPrint = 0;
    modified = false;
    volume = GetPreferences().GetDefaultVolumeGain();
    pan = 0.0f;
    tune = 1.0f;
    output = -1;
    solo = false;
    mute = false;
    lowVelocity = 1;
    highVelocity = 127;
    lowKey = 0;
    highKey = 127;
    defaultKeyKeySwitch = -1;
    cc64Mode = 0;
    version = CurrentVersion;

    for (VoiceGroup& voiceGroup : voiceGroups)
        voiceGroup.SetDefaults();
    // Has to follow the loop, whose general defaults would otherwise overwrite the special ones of
    // the first voice group.
    voiceGroups[0].SetInstrumentDefaults();
    ResetScriptSlots();
}

// Automation objects keep their own copy of the address, in the instrument's list and in each
// group's, so all copies are rewritten together.
void Instrument::SetAddress(int32_t newAddress)
{
    for (uint32_t i = 0; i < automation.GetCount(); ++i)
        automation.GetElement(i)->instrumentAddress = newAddress;
    for (Group* group : groups)
        for (uint32_t i = 0; i < group->automation.GetCount(); ++i)
            group->automation.GetElement(i)->instrumentAddress = newAddress;
    // Stored before the loop because Bind is passed the member. Without an engine the scripts are
    // bound to a null host.
    address = newAddress;
    for (int i = 0; i < ScriptSlotCount; ++i)
        if (scripts[i] != nullptr)
            scripts[i]->Bind(engine != nullptr ? engine->GetScriptHost() : nullptr, address, i);
}

Group* Instrument::GetGroup(int32_t i) const
{
    return i >= 0 && i < GetGroupCount() ? groups[std::size_t(i)] : nullptr;
}

int32_t Instrument::IndexOfGroup(const Group* group) const
{
    if (group == nullptr)
        return -1;
    auto found = std::find(groups.begin(), groups.end(), group);
    return found == groups.end() ? -1 : int32_t(found - groups.begin());
}

Group* Instrument::AppendGroup()
{
    if (GetGroupCount() >= ListLimit)
        return nullptr;
    Group* group = NewModelObject<Group>();
    if (group == nullptr)
        return nullptr;
    // The engine is set before the group enters the list, so nobody walking the list meets a group
    // without it.
    group->SetEngine(engine);
    // The audio thread's reads and another thread's parameter reads walk
    // the list under the engine lock; it grows under it, and a growth that
    // runs out of memory gives the lock back and frees the group it made.
    std::optional<OV::GP::ScopedLock<OV::GP::CriticalSection>> guard;
    if (engine != nullptr)
        guard.emplace(engine->GetEngineLock());
    try {
        groups.push_back(group);
    } catch (...) {
        guard.reset();
        DeleteModelObject(group);
        throw;
    }
    return group;
}

// Both failure checks come before any change to the new group's content, and the source is checked
// before the append, so a refused call leaves the list as it was.
int32_t Instrument::AddGroup(int32_t source)
{
    if (source != -1 && GetGroup(source) == nullptr)
        return -1;
    Group* group = AppendGroup();
    if (group == nullptr)
        return -1;
    // The source index still holds after the append, because the new group goes to the end.
    if (source == -1)
        group->name = String("empty group");
    else
        group->CopyFrom(*groups[std::size_t(source)]);
    return GetGroupCount() - 1;
}

int32_t Instrument::RemoveGroup(int32_t i)
{
    Group* group = GetGroup(i);
    if (group == nullptr)
        return 0;
    DeleteModelObject(group);
    groups.erase(groups.begin() + i);
    // Later groups have moved down by one: after removing group 2, a zone of group 5 belongs to 4
    // and a zone of group 1 is untouched. The comparison includes i itself, which is why the group
    // must have been emptied beforehand.
    for (Zone* zone : zones)
        if (zone->groupIndex >= i)
            --zone->groupIndex;
    return 1;
}

// The list can still be empty afterwards if the heap had no room, so callers that need a group
// should check.
void Instrument::EnsureGroup()
{
    if (groups.empty())
        AppendGroup();
}

// Moves the edit selection along with the active group. The previous index is saved first because
// it decides which group leaves a multiple selection.
void Instrument::SetActiveGroup(int32_t g)
{
    Group* active = GetGroup(g);
    if (active == nullptr)
        return;
    int32_t previous = activeGroupIdx;
    activeGroupIdx = g;
    int32_t selected = 0;
    for (const Group* group : groups)
        selected += group->selectedForEdit ? 1 : 0;
    // A single selected group is replaced by the new active one, even if it was not the previous
    // active group.
    if (selected == 1) {
        for (Group* group : groups)
            group->selectedForEdit = group == active ? 1 : 0;
    } else if (selected < GetGroupCount() && !active->selectedForEdit) {
        // With several but not all groups selected, the old active group gives its place to the
        // new one: selection 0 and 1 with 1 active becomes 0 and 3 when group 3 is activated. With
        // none selected, the new one is simply selected. If all are selected, nothing changes.
        if (Group* old = GetGroup(previous))
            old->selectedForEdit = 0;
        active->selectedForEdit = 1;
    }
}

// Afterwards the active group of a non-empty list is also a selected one. An existing selection is
// respected by moving the active index to its first group; group 0 is selected only when there is
// no selection.
void Instrument::EnsureSelectedGroup()
{
    if (groups.empty())
        return;
    Group* active = GetGroup(activeGroupIdx);
    if (active != nullptr && active->selectedForEdit)
        return;
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
        if (groups[std::size_t(g)]->selectedForEdit) {
            activeGroupIdx = g;
            return;
        }
    }
    groups[0]->selectedForEdit = 1;
    activeGroupIdx = 0;
}

void Instrument::UpdateMidiChannelMask()
{
    midiChannelMask = 0;
    for (const Group* group : groups) {
        int32_t c = group->midiChannel;
        // Channel 0 listens to everything and sets all bits, which later groups can no longer
        // narrow.
        if (c == 0)
            midiChannelMask = ~uint64_t(0);
        else if (c >= 1 && c <= MidiChannelCount)
            midiChannelMask |= uint64_t(1) << (c - 1);
    }
}

bool Instrument::UsesTempoSync(bool skipGroups) const
{
    if (!skipGroups)
        for (const Group* group : groups)
            if (group->UsesTempoSync())
                return true;
    for (const EffectSlot* slot : insertEffects)
        if (slot != nullptr && slot->UsesTempoSync())
            return true;
    for (const EffectSlot* slot : sendEffects)
        if (slot != nullptr && slot->UsesTempoSync())
            return true;
    return false;
}

bool Instrument::HasActiveModules(bool countGroups) const
{
    // The arrays decay to pointers in this list and lose their length, hence the explicit
    // EffectSlotCount bound.
    for (const DspSlot* chain : {insertModules, sendModules})
        for (int32_t i = 0; i < EffectSlotCount; ++i)
            if (chain[i].IsActive())
                return true;
    if (countGroups)
        for (const Group* group : groups)
            if (group->HasActiveModules())
                return true;
    return false;
}

// One past the highest host parameter in use, so parameters 3 and 7 give 8, and 0 means there is
// none.
int32_t Instrument::GetHostParameterEnd() const
{
    int32_t end = 0;
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        const AutObj& a = *automation.GetElement(i);
        if (a.IsHostParameter())
            end = std::max(end, int32_t(a.adress) + 1);
    }
    for (const Group* group : groups)
        end = std::max(end, group->GetHostAutomationEnd());
    return end;
}

// With no host parameter the result is the large NoHostParameterStart, which lies above the 0 that
// GetHostParameterEnd gives in that case; compare the two before using them as a range.
int32_t Instrument::GetHostParameterStart() const
{
    int32_t start = NoHostParameterStart;
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        const AutObj& a = *automation.GetElement(i);
        if (a.IsHostParameter())
            start = std::min(start, int32_t(a.adress));
    }
    for (const Group* group : groups)
        start = std::min(start, group->GetHostAutomationStart());
    return start;
}

// The instrument's own entries and those of its groups receive the same offset, so both stay in
// one numbering.
void Instrument::ShiftHostParameters(int32_t offset)
{
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        AutObj& a = *automation.GetElement(i);
        if (a.IsHostParameter())
            a.ShiftHostParameter(offset);
    }
    for (Group* group : groups)
        group->ShiftHostAutomation(offset);
}

int32_t Instrument::GetVoiceChannelCount() const
{
    for (const DspSlot& slot : insertModules)
        if (slot.IsActive() && slot.object->classId == SurroundPannerClassId)
            return static_cast<const SurroundPannerDsp*>(slot.object)->sources.count;
    return channelCount;
}

// Null also when the slot is in range but holds no record.
EffectSlot* Instrument::GetInsertEffect(int32_t i) const
{
    return i >= 0 && i < EffectSlotCount ? insertEffects[i] : nullptr;
}

EffectSlot* Instrument::GetSendEffect(int32_t i) const
{
    return i >= 0 && i < EffectSlotCount ? sendEffects[i] : nullptr;
}

VoiceGroup* Instrument::GetVoiceGroup(int32_t i)
{
    return i >= 0 && i < VoiceGroupCount ? &voiceGroups[i] : nullptr;
}

ScriptSlot* Instrument::GetScriptSlot(int32_t i)
{
    return i >= 0 && i < ScriptSlotCount ? &scriptSlots[i] : nullptr;
}

Script* Instrument::GetScript(int32_t i) const
{
    return i >= 0 && i < ScriptSlotCount ? scripts[i] : nullptr;
}

void Instrument::CollectImpulseResponses(std::vector<ConvolutionSettings*>& list) const
{
    // The pointers refer to settings inside the effect slots, so they are valid only as long as
    // those slots exist, and writing through them changes the slot. Results are appended; the list
    // is not cleared.
    for (EffectSlot* const* chain : {insertEffects, sendEffects})
        for (int s = 0; s < EffectSlotCount; ++s)
            if (EffectSlot* slot = chain[s]; slot != nullptr && slot->effectType == EffectConvolution &&
                                             !slot->irc.irFile.IsEmpty())
                list.push_back(&slot->irc);
}

// Built on CollectImpulseResponses so that both lists have the same order and the same filter.
void Instrument::CollectImpulseResponsePaths(std::vector<Path*>& paths) const
{
    std::vector<ConvolutionSettings*> list;
    CollectImpulseResponses(list);
    for (ConvolutionSettings* settings : list)
        paths.push_back(&settings->irFile);
}
