// The first-generation elements applied by their level: an automation
// object, a zone's parameters, sample and loops, a program's parameters,
// effects and voice groups, and a group's parameters, modules and
// modulators. Each takes the texts its element pushed off the stack, last
// pushed first; the sample scan collects a zone's sample files.
#include "formats/legacy/LegacyPatchLoader.h"

#include "engine/model/AutObj.h"
#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/VoiceGroup.h"
#include "engine/model/Zone.h"
#include "formats/elements/PatchPaths.h"
#include "formats/legacy/LegacyGroupModulators.h"
#include "formats/legacy/LegacyEffectPlacement.h"
#include "formats/legacy/LegacyRecordEntries.h"
#include "gp/src/Common/CriticalSection.h"
#include "VantrelUI/base/Preferences.h"

#include <cstring>
#include <string>

namespace {

// Group effects up to this version belonged to the instrument's chain.
constexpr uint16_t GroupEffectVersion = 0x50;
// Step modulators on volume before this version ran with the other sign.
constexpr uint16_t StepSignVersion = 0x60;
// Compared with a modulator's target number in ApplyIntMod.
constexpr int16_t VolumeTarget = 2;

bool IsEffectKind(int32_t kind)
{
    // Covers the insert and the send kinds in one range, with Filter tested apart because it lies
    // outside it.
    return kind == LegacyKindFilter || (kind >= LegacyKindCompressor && kind <= LegacyKindReverb);
}

bool HasNamedTarget(const IntMod& mod)
{
    // Bounded by the array as well as by the stored count, so a count larger than the array cannot
    // run past its end. A target number of 0 means the entry is unused.
    for (int32_t i = 0; i < mod.targetCount && i < ModTargetCount; ++i)
        if (mod.targets[i].target != 0)
            return true;
    return false;
}

} // namespace

void LegacyPatchLoader::ApplyAutomationObject(const LegacyEntry* list)
{
    // The value is not used, but it was pushed with the element and must come off, or the next pop
    // would get it.
    uint16_t version = store_.PopVersion();
    (void)version;
    Instrument* instrument = CurrentInstrument();
    if (instrument == nullptr)
        return;
    Group* group = CurrentGroup();
    // The object belongs to the group being loaded, or to the instrument when there is none.
    AutObjArray& automation = group != nullptr ? group->automation : instrument->automation;
    // Held to the end of the method, so whoever takes this lock finds the array either without the
    // new object or with it fully filled.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine_.GetEngineLock());
    uint32_t n = automation.GetCount();
    // A result other than 0 means the array did not grow, and the object is dropped.
    if (automation.SetCount(n + 1) != 0)
        return;
    // Fetched after the growth; the old count is the index of the new last element.
    AutObj& object = *automation.GetElement(n);
    ReadLegacyXml(object, list, group != nullptr ? currentGroup_ : -1, currentAddress_);
    object.engine = &engine_;
}

void LegacyPatchLoader::ApplyZoneElement(int32_t kind, const LegacyEntry* list)
{
    Instrument* instrument = CurrentInstrument();
    // A negative current zone means there is none, as after a sample that failed to load; the
    // zone's later elements then change nothing.
    Zone* zone = instrument != nullptr && currentZone_ >= 0 ? instrument->GetZone(currentZone_) : nullptr;
    if (zone == nullptr)
        return;
    switch (kind) {
    case LegacyKindParameters:
        if (list != nullptr)
            ReadLegacyParameters(*zone, list, zoneVersion_);
        break;
    case LegacyKindSample: {
        if (list == nullptr)
            break;
        int32_t result =
            ReadLegacyZoneSample(engine_, currentAddress_, currentZone_, list, patchFolder_, byteOrder_ == 1);
        // Three outcomes: a stop aborts the load and leaves the zone, a loaded sample needs
        // nothing more, and any other result removes the zone.
        if (result == ZoneSampleStop) {
            SetAborted();
        } else if (result != ZoneSampleLoaded) {
            instrument->RemoveZone(currentZone_);
            // The removed zone's number must not be used again, so later elements have to find no
            // current zone.
            currentZone_ = -1;
        }
        break;
    }
    case LegacyKindLoop: {
        // The version was pushed after the index and so comes off first.
        uint16_t version = store_.PopVersion();
        int32_t index = store_.PopInt();
        // The index comes from the patch, so a loop the zone does not have is skipped.
        if (SampleLoop* loop = zone->GetLoop(index); loop != nullptr && list != nullptr)
            ReadLegacy(*loop, list, version);
        break;
    }
    default: break;
    }
}

void LegacyPatchLoader::ApplyProgramElement(int32_t kind, const LegacyEntry* list)
{
    Instrument* instrument = CurrentInstrument();
    // Parameters take nothing off the stack; they are read with the program version kept by the
    // loader.
    if (kind == LegacyKindParameters) {
        if (instrument != nullptr && list != nullptr)
            ReadLegacyParameters(engine_, *instrument, list, programVersion_);
        return;
    }
    if (IsEffectKind(kind)) {
        // The inner filter's version stands above the FXFilter's own.
        if (kind == LegacyKindFxFilter)
            store_.PopVersion();
        // Taken before the list is tested, so an element without entries still clears its version.
        uint16_t version = store_.PopVersion();
        if (list == nullptr)
            return;
        // Addresses from OutputSectionAddress on stand for output channels, and the distance from
        // it is the channel number. These effects are read with the program's version, an
        // instrument's with the element's own.
        if (currentAddress_ >= OutputSectionAddress)
            ReadLegacyOutputEffect(engine_.rack, list, kind, programVersion_, currentAddress_ - OutputSectionAddress,
                                   presetSlot_);
        else if (instrument != nullptr)
            ReadLegacyEffect(*instrument, list, kind, version, PresetSlot(), toInsertChain_);
        return;
    }
    if (kind == LegacyKindVoiceGroup) {
        // Taken off only to reach the index below it; the voice group is read with the program's
        // version.
        store_.PopVersion();
        int32_t index = store_.PopInt();
        VoiceGroup* voiceGroup = instrument != nullptr ? instrument->GetVoiceGroup(index) : nullptr;
        if (voiceGroup != nullptr && list != nullptr)
            ReadLegacy(*voiceGroup, list, programVersion_);
    }
}

void LegacyPatchLoader::ApplyGroupElement(int32_t kind, LegacyValueList* elementList)
{
    Group* group = CurrentGroup();
    if (group == nullptr)
        return;
    const LegacyEntry* list = elementList != nullptr ? elementList->Entries() : nullptr;
    const int32_t slot = PresetSlot();
    switch (kind) {
    case LegacyKindParameters:
        // The group's own version is not passed: every first-generation
        // group stored its pan as 0..1.
        if (list != nullptr)
            ReadLegacyParameters(*group, list, 0);
        break;
    case LegacyKindSendLevels:
    case LegacyKindPlayPosOffset:
    case LegacyKindLoopOffset:
    case LegacyKindFilter: {
        // Popped ahead of the list test, so the stack is the same whether or not the element had
        // entries.
        uint16_t version = store_.PopVersion();
        if (list != nullptr)
            ReadLegacyModule(*group, list, kind, version, slot);
        break;
    }
    case LegacyKindGrain: ApplyGrain(*group, list, store_.PopVersion()); break;
    case LegacyKindStartCriteria: {
        uint16_t version = store_.PopVersion();
        // Start criteria go by the index pushed with the element, not by the preset slot.
        int32_t index = store_.PopInt();
        if (list != nullptr)
            ReadLegacyModule(*group, list, kind, version, index);
        break;
    }
    case LegacyKindCompressor:
    case LegacyKindInverter:
    case LegacyKindLoFi:
    case LegacyKindShaper:
    case LegacyKindStereo:
    case LegacyKindDistortion: {
        uint16_t version = store_.PopVersion();
        if (list == nullptr)
            break;
        // An element of version 0x50 goes to the instrument's chain, one of 0x51 to the group's.
        // With no current instrument the older one is dropped.
        if (version <= GroupEffectVersion) {
            if (Instrument* instrument = CurrentInstrument())
                ReadLegacyEffect(*instrument, list, kind, version, slot, toInsertChain_);
        } else {
            ReadLegacyModule(*group, list, kind, version, slot);
        }
        break;
    }
    case LegacyKindFxFilter:
        // A group's FXFilter is not read; its two versions are taken.
        store_.PopVersion();
        store_.PopVersion();
        break;
    case LegacyKindIntMod: ApplyIntMod(*group, list); break;
    case LegacyKindExtMod:
    case LegacyKindStatMod: ApplyExtMod(*group, kind, list); break;
    case LegacyKindModTable: ApplyModTable(*group, elementList); break;
    default: break;
    }
}

void LegacyPatchLoader::ApplyGrain(Group& group, const LegacyEntry* list, uint16_t version)
{
    // Mode and grain size are noted before the read, since the steps at the end depend on what
    // changed.
    const int32_t before = group.playbackMode.type;
    const int32_t grainSizeBefore = group.playbackMode.analysisGrainSize;
    if (list != nullptr)
        ReadLegacyModule(group, list, LegacyKindGrain, version, 0);
    // A reference, so the changes of mode below land in the group itself.
    int32_t& mode = group.playbackMode.type;
    // Outside a preset load, a group in sampler mode can be switched to streaming by the alternate
    // magic or the user's preference. Groups in other modes and loads from a saved state keep what
    // they read.
    if (presetAddress_ < 0) {
        bool forced = alternateMagic_ || GetPreferences().importPreV2ForceDFD.load();
        if (forced && !fromState_ && mode == PlaybackSampler)
            mode = PlaybackStreaming;
    }
    // Without the streaming library the group plays from memory; decided
    // before a preset's samples load again, so they load for the mode kept.
    if (mode == PlaybackStreaming && !DfdBinding::Get().IsReady())
        mode = PlaybackSampler;
    // A preset changes a group that already has its samples, so its slices or analysis are brought
    // up to date here.
    if (presetAddress_ >= 0)
        if (Instrument* instrument = CurrentInstrument()) {
            // Slices already analysed stand unless the grain size changed.
            if (mode == PlaybackTimeMachine2)
                instrument->PrepareGroupSlices(currentGroup_, group.playbackMode.analysisGrainSize != grainSizeBefore);
            else
                instrument->PrepareGroupAnalysis(currentGroup_);
            // Samples load again only when the mode enters or leaves streaming; a change from
            // sampler to time machine keeps those in memory.
            if (mode != before && (before == PlaybackStreaming || mode == PlaybackStreaming))
                engine_.ReloadSamplesWithProgress(currentAddress_, currentGroup_, false, true, true);
        }
}

void LegacyPatchLoader::ApplyIntMod(Group& group, const LegacyEntry* list)
{
    // Five values come off in the reverse of their pushing: the kind's version, type, kind name,
    // element version and index. Changing this order would mix up the versions or read a string as
    // a number.
    uint16_t kindVersion = store_.PopVersion();
    std::string type = store_.PopString();
    std::string kindName = store_.PopString();
    uint16_t version = store_.PopVersion();
    int32_t index = store_.PopInt();
    // A preset's slot wins over the index stored in the element, which had to be popped all the
    // same.
    const int32_t target = PresetSlot() >= 0 ? PresetSlot() : index;
    if (target < 0 || target >= Group::IntModCount)
        return;
    // A preset aimed at a modulator replaces it but keeps its targets.
    bool keep = false;
    ModTarget kept[ModTargetCount];
    int32_t keptCount = 0;
    // Targets are worth keeping only on a modulator in use with at least one real target;
    // otherwise those of the preset stand.
    if (const IntMod* existing = PresetSlot() >= 0 ? group.GetIntMod(target) : nullptr;
        existing != nullptr && existing->kind != IntModFree && HasNamedTarget(*existing)) {
        keep = true;
        // Copied out now, because the read below fills this same modulator.
        std::copy(existing->targets, existing->targets + ModTargetCount, kept);
        keptCount = existing->targetCount;
    }
    if (list != nullptr)
        ReadLegacyIntModElement(group, target, list, kindName.c_str(), type.c_str(), version, kindVersion);
    // Looked up afresh after the read, so no pointer from before it is relied on.
    IntMod* mod = group.GetIntMod(target);
    if (mod == nullptr)
        return;
    if (keep) {
        std::copy(kept, kept + ModTargetCount, mod->targets);
        mod->targetCount = keptCount;
    }
    // Comes after the kept targets are back, so they decide, not the preset's. The steps turn only
    // if volume is the sole target: at kind version 0x5F a step of 0.25 becomes -0.25, at 0x60 it
    // stays.
    if (mod->kind == IntModStepModulator && kindVersion < StepSignVersion && mod->targetCount == 1 &&
        mod->targets[0].target == VolumeTarget)
        for (float& step : mod->arpegg.steps)
            step = -step;
}

void LegacyPatchLoader::ApplyExtMod(Group& group, int32_t kind, const LegacyEntry* list)
{
    uint16_t version = store_.PopVersion();
    int32_t index = store_.PopInt();
    // Only external modulators follow a preset's slot; a StatMod goes by its own index.
    const int32_t target = kind == LegacyKindExtMod && PresetSlot() >= 0 ? PresetSlot() : index;
    if (list != nullptr) {
        ReadLegacyExtModElement(group, target, list, version);
        // The table waited for this moment, when the modulator it belongs to and its index are
        // known.
        if (parkedModTable_ != nullptr)
            ReadLegacyModTableElement(group, target, parkedModTable_->Entries());
    }
    // Cleared even when the modulator had no entries, so its table cannot pass to the next one.
    parkedModTable_ = nullptr;
}

void LegacyPatchLoader::ApplyModTable(Group& group, LegacyValueList* list)
{
    uint16_t version = store_.PopVersion();
    // A preset names the slot, so the table can be read at once.
    if (presetAddress_ >= 0) {
        if (list != nullptr)
            ReadLegacyModTableElement(group, presetSlot_, list->Entries());
        return;
    }
    // In a patch the table arrives before its modulator, so only the pointer is kept; the list
    // must outlive this call until ApplyExtMod takes it.
    parkedModTable_ = list;
    parkedModTableVersion_ = version;
}

void LegacyPatchLoader::ScanZoneSample(const LegacyEntry* list)
{
    // Goes through the pairs without making zones or loading samples; it only gathers paths.
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        Path path;
        // Entries that are no sample path, or an empty one, are passed over.
        if (!ReadLegacySamplePath(name, value, byteOrder_ == 1, path) || path.IsEmpty())
            return;
        // Must come before the existence test, which needs the path resolved against the patch's
        // folder.
        ResolveAgainstBase(path, patchFolder_);
        // One test serves both scans: with scanMissing_ set it collects the files that do not
        // exist, otherwise those that do. Duplicates are kept.
        if (scanList_ != nullptr && SampleSourceExists(path) != scanMissing_)
            scanList_->push_back(path);
    });
}
