// What the first-generation reader does with each element the grammar
// hands over: banks, programs, groups and zones opened and closed, and each
// finished element applied to the current one by its level and kind.
//
// Indexes from the file are held to the records they name: a program
// outside the rack's slots, a loop, voice group or modulator outside its
// owner's records, and a preset aimed at a slot or channel that does not
// exist load nothing.
#include "formats/legacy/LegacyPatchLoader.h"

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyGroupModulators.h"
#include "formats/legacy/LegacyEffectEntries.h"
#include "engine/model/StreamingGroups.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

constexpr const char* NoGroupsMessage = "ERROR: the loaded instrument contains no groups!\ncreating default group";
// A file of another kind than the load asked for, refused before anything
// of the rack changes.
constexpr const char* MultiNotInstrumentMessage = "ERROR: this file holds a multi, not an instrument.\nNothing was loaded.";
constexpr const char* NotPresetMessage =
    "ERROR: this file holds an instrument or a multi, not a module preset.\nNothing was loaded.";
// Version words a module preset's elements are read at.
constexpr uint16_t PresetProgramVersion = 0x60;
constexpr uint16_t PresetGroupVersion = 0x80;
constexpr int32_t LastProgramSlot = InstrumentRack::SlotCount - 1;
constexpr int32_t OutputChannels = InstrumentRack::OutputCount;

} // namespace

Instrument* LegacyPatchLoader::CurrentInstrument() const
{
    if (currentAddress_ < 0 || currentAddress_ >= OutputSectionAddress)
        return nullptr;
    return engine_.rack.GetInstrument(currentAddress_);
}

Group* LegacyPatchLoader::CurrentGroup() const
{
    Instrument* instrument = CurrentInstrument();
    return instrument != nullptr && currentGroup_ >= 0 ? instrument->GetGroup(currentGroup_) : nullptr;
}

void LegacyPatchLoader::OpenBank()
{
    if (scanOnly_ || aborted_)
        return;
    // A multi replaces the rack only when a multi was asked for: read as an
    // instrument or a preset it would empty slots the user holds. A text
    // without a header names no kind and reads as it stands.
    if (presetAddress_ >= 0 || (!multiLoad_ && !plainText_)) {
        RefuseDocument(presetAddress_ >= 0 ? NotPresetMessage : MultiNotInstrumentMessage);
        return;
    }
    bankFlag_ = true;
    if (appendToRack_) {
        store_.PopString();
        store_.PopString();
        return;
    }
    engine_.rack.Reset();
    bankVersion_ = store_.PopVersion();
    engine_.rack.name = String(store_.PopString());
}

void LegacyPatchLoader::CloseBank()
{
    if (scanOnly_)
        return;
    bankFlag_ = false;
    bankVersion_ = 0;
    // The slots this load filled take their channel, solo and mute from
    // their program 0; an appended multi leaves the slots it found alone.
    InstrumentRack& rack = engine_.rack;
    for (int32_t address : createdAddresses_) {
        const int32_t s = address / InstrumentRack::ProgramCount;
        const Instrument* program = address % InstrumentRack::ProgramCount == 0 ? rack.GetInstrument(address) : nullptr;
        if (program == nullptr)
            continue;
        int32_t channel = program->midiChannel >= 0 ? program->midiChannel : s;
        rack.midiChannel[s] = int16_t(std::min<int32_t>(channel, 64));
        rack.slotFlags[s] = program->solo ? rack.slotFlags[s] | SlotSoloed : rack.slotFlags[s] & ~uint32_t(SlotSoloed);
        if (program->solo)
            rack.ClearOtherSolos(s);
        rack.UpdateMuteStates();
        rack.slotFlags[s] = program->mute ? rack.slotFlags[s] | SlotMuted : rack.slotFlags[s] & ~uint32_t(SlotMuted);
        rack.UpdateMuteStates();
    }
    rack.UpdateMuteStates();
}

void LegacyPatchLoader::OpenProgram()
{
    if (scanOnly_)
        return;
    currentAddress_ = -1;
    programVersion_ = store_.PopVersion();
    std::string name = store_.PopString();
    int32_t index = store_.PopInt();
    if (aborted_)
        return;
    if (presetAddress_ >= 0) {
        RefuseDocument(NotPresetMessage);
        return;
    }
    if (appendToRack_) {
        // An index below the first slot names none; moved by the offset it
        // would land on an instrument the rack already held.
        if (index < 0)
            return;
        index = int32_t(std::min<int64_t>(int64_t(index) + appendOffset_, INT32_MAX));
        if (index > LastProgramSlot) {
            SetAborted();
            noRoom_ = true;
            return;
        }
    }
    int32_t address = -1;
    if (targetAddress_ != -1 && !bankFlag_) {
        if (targetAddress_ >= 0 && targetAddress_ < OutputSectionAddress)
            address = targetAddress_;
    } else if (index >= 0 && index <= LastProgramSlot) {
        address = index * InstrumentRack::ProgramCount;
    }
    if (address < 0)
        return;
    engine_.rack.CreateInstrument(address, false);
    Instrument* instrument = engine_.rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    currentAddress_ = address;
    createdAddresses_.push_back(address);
    instrument->name = String(name.c_str());
}

void LegacyPatchLoader::CloseProgram()
{
    if (scanOnly_)
        return;
    if (aborted_ && currentAddress_ >= 0) {
        engine_.rack.RemoveInstrument(currentAddress_, false);
        currentAddress_ = -1;
    }
    if (Instrument* instrument = CurrentInstrument())
        FinishInstrument(*instrument);
    programVersion_ = 0;
    currentAddress_ = -1;
}

void LegacyPatchLoader::FinishInstrument(Instrument& instrument)
{
    if (instrument.groups.empty()) {
        Report(NoGroupsMessage);
        instrument.EnsureGroup();
    } else {
        instrument.ResolveLegacyGroupOutputs();
        instrument.ConvertLegacySendLevels();
        for (int32_t g = 0; g < instrument.GetGroupCount(); ++g) {
            Group* group = instrument.GetGroup(g);
            if (instrument.midiChannel >= 0)
                group->midiChannel = -1;
            group->PruneModulationTargets();
            group->ConvertLegacyExtModTargets();
            group->ConvertLegacyTargetIntensities();
            group->PruneAutomation();
            group->RebuildDspObjects(false);
            // Disk streaming plays neither reversed nor from places other
            // than files and containers: the zones, loaded streamed, load
            // again whole.
            if (group->playbackMode.type == PlaybackStreaming &&
                (group->reverse || HasSampleWithSpecialPath(instrument, g))) {
                group->playbackMode.type = PlaybackSampler;
                engine_.ReloadSamplesWithProgress(currentAddress_, g, false, true, false);
            }
        }
        instrument.UpdateMidiChannelMask();
    }
    instrument.EnsureSelectedGroup();
    instrument.ConvertLegacyLoFiRates();
    instrument.BindLegacyAutomationSlots();
    instrument.PruneAutomation();
    instrument.PrepareGroupOffsets();
    // The slot's output reshapes every instrument of the slot, which another
    // thread's chain rebuild (an insert edit, the worker's) reshapes too.
    std::lock_guard<std::recursive_mutex> rebuilding(engine_.rebuildMutex);
    if (InstrumentSlot* slot = engine_.rack.GetSlot(currentAddress_ / InstrumentRack::ProgramCount))
        slot->SetOutput(slot->currentOutput, true);
    instrument.RebuildInsertEffects(false);
    instrument.RebuildSendEffects(false);
}

void LegacyPatchLoader::OpenGroup()
{
    if (scanOnly_)
        return;
    currentGroup_ = -1;
    if (aborted_)
        return;
    groupVersion_ = store_.PopVersion();
    std::string name = store_.PopString();
    store_.PopString();
    Instrument* instrument = CurrentInstrument();
    if (instrument == nullptr)
        return;
    currentGroup_ = instrument->AddGroup(-1);
    if (Group* group = CurrentGroup())
        group->name = String(name.c_str());
}

void LegacyPatchLoader::CloseGroup()
{
    if (scanOnly_)
        return;
    Group* group = CurrentGroup();
    if (group != nullptr && !aborted_ && presetAddress_ < 0) {
        group->ConvertLegacyModulationTargets();
        group->ConvertLegacyAutomationTargets();
        group->ResolveLegacyXSync();
        group->FixLegacyStepModulatorTargets();
        group->ScaleLegacyLoFi();
        FixLegacyExtModTables(*group);
    }
    groupVersion_ = 0;
    currentGroup_ = -1;
}

void LegacyPatchLoader::OpenZone()
{
    if (scanOnly_)
        return;
    currentZone_ = -1;
    if (aborted_)
        return;
    zoneVersion_ = store_.PopVersion();
    int32_t groupIndex = store_.PopInt();
    store_.PopString();
    if (Instrument* instrument = CurrentInstrument())
        currentZone_ = instrument->AddZone(groupIndex);
}

void LegacyPatchLoader::CloseZone()
{
    if (scanOnly_)
        return;
    Instrument* instrument = CurrentInstrument();
    Zone* zone = instrument != nullptr && currentZone_ >= 0 ? instrument->GetZone(currentZone_) : nullptr;
    if (!aborted_ && reporter_ != nullptr && zone != nullptr && zone->sample != nullptr) {
        String text = zone->sample->filePath.GetFileNamePath().GetDisplayText();
        reporter_->SetStatusText(text.Text() != nullptr ? text.Text() : "");
    }
    zoneVersion_ = 0;
    currentZone_ = -1;
}

void LegacyPatchLoader::OpenModulePreset()
{
    if (scanOnly_ || aborted_)
        return;
    programVersion_ = PresetProgramVersion;
    groupVersion_ = PresetGroupVersion;
    presetVersion_ = store_.PopVersion();
    // A preset reaches an existing instrument (or group of it) or an output
    // channel; anything else leaves the preset's elements unapplied.
    bool reachable = false;
    if (presetAddress_ >= OutputSectionAddress)
        reachable = presetGroup_ < 0 && presetAddress_ - OutputSectionAddress < OutputChannels;
    else if (Instrument* instrument = presetAddress_ >= 0 ? engine_.rack.GetInstrument(presetAddress_) : nullptr)
        reachable = presetGroup_ < 0 || instrument->GetGroup(presetGroup_) != nullptr;
    currentAddress_ = reachable ? presetAddress_ : -1;
    currentGroup_ = reachable ? presetGroup_ : -1;
}

void LegacyPatchLoader::AddElement(int32_t level, int32_t kind, LegacyValueList* list)
{
    ApplyElement(level, kind, list);
    // A table waits for the external modulator around it, whose own list
    // the grammar still holds; after any other element nothing made before
    // is referred to again, and a table no modulator took is dropped.
    if (kind == LegacyKindModTable)
        return;
    parkedModTable_ = nullptr;
    store_.Release();
}

void LegacyPatchLoader::ApplyElement(int32_t level, int32_t kind, LegacyValueList* list)
{
    const LegacyEntry* entries = list != nullptr ? list->Entries() : nullptr;
    if (scanOnly_) {
        if (level == LegacyLevelZone && kind == LegacyKindSample)
            ScanZoneSample(entries);
        return;
    }
    if (aborted_)
        return;
    if (level != LegacyLevelBank && currentAddress_ == -1)
        return;
    if (level == LegacyLevelPreset)
        level = presetGroup_ >= 0 ? LegacyLevelGroup : LegacyLevelProgram;
    switch (level) {
    case LegacyLevelAutomation: ApplyAutomationObject(entries); break;
    case LegacyLevelBank:
        if (kind == LegacyKindParameters && !appendToRack_ && bankFlag_ && entries != nullptr)
            ReadLegacyEngineOptions(engine_.rack, entries, bankVersion_);
        break;
    case LegacyLevelZone: ApplyZoneElement(kind, entries); break;
    case LegacyLevelProgram: ApplyProgramElement(kind, entries); break;
    case LegacyLevelGroup: ApplyGroupElement(kind, list); break;
    default: break;
    }
}
