// Group::RebuildDspObjects: a group's running modulators, source module and
// inserts brought in line with its records. Condemned objects leave the audio
// path under the engine lock, targets on parameters that went are pruned, and
// objects are destroyed and created outside the lock; settings and
// publication then run in one lock section, with every allocation made
// before it.
#include "engine/model/Group.h"

#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/processing/DspObjectCreation.h"
#include "engine/processing/EffectObjectCreation.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/modules/ModulatorRecords.h"
#include "gp/src/Common/CriticalSection.h"
#include "modulation/ExternalModulator.h"
#include "modulation/Modulator.h"
#include "voice/SliceCursor.h"
#include "voice/SourceCursor.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr int32_t Internal = Group::IntModCount;
constexpr int32_t External = Group::ExtModCount;

bool IsIntModActive(const IntMod* record)
{
    return record != nullptr && record->kind != IntModFree && HasTarget(record->targets, record->targetCount);
}

bool IsExtModActive(const ExtMod* record) { return record != nullptr && record->IsUsed(); }

int32_t ClassOf(const DspSlot& slot) { return slot.object != nullptr ? slot.object->classId : -1; }

bool IsSourceMode(int32_t mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5; }

int32_t WantedSourceClass(const PlaybackMode& mode)
{
    return IsSourceMode(mode.type) ? SourceCursorClassId(mode.type, mode.dcFilter != 0) : -1;
}

int32_t WantedInsertClass(const EffectSlot* record) { return EffectSlot::ClassIdOf(record); }

// A group chain runs the effect types up to Send Levels; a record of another
// type keeps its slot empty.
bool IsGroupInsertType(int32_t type) { return type >= EffectCompressor && type <= EffectSendLevels; }

// Internal modulator creation by kind and subtype; nothing for a class that
// does not exist.
void CreateInternal(DspSlot& slot, int32_t kind, int32_t subtype)
{
    switch (kind) {
    case IntModLfo: {
        static void (*const lfos[])(DspSlot&) = {CreateLfoSineModulator,     CreateLfoRectangleModulator,
                                                 CreateLfoTriangleModulator, CreateLfoSawtoothModulator,
                                                 CreateLfoRandomModulator,   CreateLfoMultiModulator};
        if (subtype >= 0 && subtype < 6)
            lfos[subtype](slot);
        break;
    }
    case IntModEnvelope:
        if (subtype == EnvelopeAhdsr)
            CreateAhdsrEnvelope(slot);
        else if (subtype == EnvelopeFlexible)
            CreateFlexEnvelope(slot);
        else if (subtype == EnvelopeDbd)
            CreateDbdEnvelope(slot);
        break;
    case IntModStepModulator:
        if (subtype == 0)
            CreateStepModulator(slot);
        break;
    case IntModEnvelopeFollower:
        if (subtype == 0)
            CreateEnvelopeFollower(slot);
        break;
    case IntModGlide:
        if (subtype >= 0 && subtype <= 0xff)
            CreateGlideModulator(slot);
        break;
    default:
        break;
    }
}

void CreateSource(DspSlot& slot, int32_t mode)
{
    if (mode == PlaybackToneMachine)
        CreateToneMachineSource(slot);
    else if (mode == PlaybackSliceMachine)
        CreateDspObject<SliceCursor>(slot);
    else if (mode == PlaybackTimeMachine)
        CreateDspObject<TimeMachineSource>(slot);
    else if (mode == PlaybackTimeMachine2)
        CreateDspObject<TimeMachine2Cursor>(slot);
}

// A value that is not a number counts as 0; others are truncated toward
// zero and saturated.
int32_t SaturatingIndex(double x, int32_t low, int32_t high)
{
    if (!(x == x))
        return low;
    return int32_t(std::clamp(std::trunc(x), double(low), double(high)));
}

// The initial value of a MIDI-controller source: v percent, or the table
// point at v·0.01·127 when there is a table; nothing for v below 0.
template <typename Write>
void ApplyInitialValue(int16_t v, const float* table, Write write)
{
    if (v < 0)
        return;
    const float fraction = float(v) * 0.01f;
    if (table == nullptr) {
        write(fraction);
        return;
    }
    write(table[SaturatingIndex(double(v) * double(0.01f) * 127.0, 0, 127)]);
}

// A modulator of an envelope, LFO or step signal whose record is not
// retriggered runs free of its voices.
bool RunsFree(const Modulator& object, const IntMod& record)
{
    return object.signalKind >= SignalEnvelope && object.signalKind <= SignalStep && record.retrigger == 0;
}

void CopyTargets(Modulator& object, const ModTarget* targets, int32_t count)
{
    std::copy_n(targets, ModTargetCount, object.targets.entries);
    object.targets.count = std::clamp(count, 0, ModTargetCount);
}

// What every modulator the rebuild creates is given before its settings:
// a serial, the engine's signal area, its targets, class, rate and slot.
void StartNewModulator(Modulator& object, Engine& core, const ModTarget* targets, int32_t count, int32_t classId,
                       int32_t slotIndex)
{
    object.index = core.NewDspObjectSerial();
    object.SetSignalBuffers(core.GetModulationSignalArea());
    CopyTargets(object, targets, count);
    object.classId = classId;
    object.SetSampleRate(core.sampleRate);
    object.slotIndex = slotIndex;
}

ModulationTargetList ListOf(const ModTarget* targets, int32_t count)
{
    ModulationTargetList list{};
    std::copy_n(targets, ModTargetCount, list.entries);
    list.count = std::clamp(count, 0, ModTargetCount);
    return list;
}

// A new panner runs nowhere yet: given its record's shape first, its settings
// take their buffers without the suspension a running panner's new shape
// needs.
void ShapeNewPanner(SurroundPannerDsp& panner, const SurroundPannerParams& p)
{
    panner.speakers.count = std::clamp(p.numSpk, 0, SurroundSpeakerCount);
    panner.sources.count = std::clamp(p.numSrc, 0, SurroundSpeakerCount);
    panner.useSpeakerDelays = p.useSpeakerDelays;
    panner.useDopplerEffect = p.useDopplerEffect;
}

bool IsPermutation(const int16_t* order)
{
    uint32_t seen = 0;
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i) {
        if (order[i] < 0 || order[i] >= Group::InsertSlotCount)
            return false;
        seen |= 1u << order[i];
    }
    return seen == 0xffu;
}

} // namespace

void Group::UpdateDspMemorySize(bool resize)
{
    const int32_t bytes = ComputeDspMemorySize();
    auto* core = dynamic_cast<Engine*>(engine);
    if (core == nullptr) {
        dspMemory = bytes;
        return;
    }
    {
        // Voice starts read the size to lay out their copies.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(core->lock);
        dspMemory = bytes;
    }
    if (resize)
        core->ResizeVoiceModuleHeap();
}

void Group::RebuildDspObjects(bool resizeVoiceMemory)
{
    auto* core = dynamic_cast<Engine*>(engine);
    if (core == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> rebuilding(core->rebuildMutex);
    OV::GP::CriticalSection& lock = core->lock;

    // Step A: a pending reorder of the inserts is all this call does.
    if (reorderRequest != 0) {
        reorderRequest = 0;
        if (!IsPermutation(insertOrder))
            return;
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        DspSlot saved[InsertSlotCount];
        for (int32_t i = 0; i < InsertSlotCount; ++i) {
            std::swap(saved[i].object, insertObjects[i].object);
            std::swap(saved[i].size, insertObjects[i].size);
            std::swap(saved[i].inUse, insertObjects[i].inUse);
        }
        for (int32_t i = 0; i < InsertSlotCount; ++i) {
            DspSlot& from = saved[insertOrder[i]];
            std::swap(insertObjects[i].object, from.object);
            std::swap(insertObjects[i].size, from.size);
            std::swap(insertObjects[i].inUse, from.inUse);
        }
        ReorderVoiceInsertCopies();
        for (int32_t i = 0; i < Internal; ++i)
            if (modulatorObjects[i].IsActive() && IsIntModActive(intMods[i]))
                CopyTargets(*static_cast<Modulator*>(modulatorObjects[i].object), intMods[i]->targets,
                            intMods[i]->targetCount);
        for (int32_t i = 0; i < External; ++i)
            if (modulatorObjects[Internal + i].IsActive() && IsExtModActive(extMods[i]))
                CopyTargets(*static_cast<Modulator*>(modulatorObjects[Internal + i].object), extMods[i]->targets,
                            extMods[i]->targetCount);
        return;
    }

    auto wantedInternal = [this](int32_t i) {
        return IsIntModActive(intMods[i]) ? intMods[i]->GetModuleClassId() : -1;
    };
    auto wantedExternal = [this](int32_t i) {
        if (IsStaticExternalModulation(i) || !IsExtModActive(extMods[i]))
            return -1;
        return extMods[i]->GetModuleClassId();
    };

    // Step B: does any slot hold another class than its record wants?
    bool differs = ClassOf(sourceObject) != WantedSourceClass(playbackMode);
    for (int32_t i = 0; i < Internal && !differs; ++i)
        differs = ClassOf(modulatorObjects[i]) != wantedInternal(i);
    for (int32_t i = 0; i < External && !differs; ++i)
        differs = ClassOf(modulatorObjects[Internal + i]) != wantedExternal(i);
    for (int32_t i = 0; i < InsertSlotCount && !differs; ++i)
        differs = ClassOf(insertObjects[i]) != WantedInsertClass(insertFx[i]);

    // Taking a slot out of use drops the voices' copies of its object.
    auto condemn = [&](DspSlot& slot) {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        slot.inUse = false;
        SyncAllVoiceCopies();
    };

    bool created = false;
    if (differs) {
        // Step C: condemn and prune until a pass prunes nothing. The record
        // edits of the pruning run under the lock, apart from voice starts.
        for (bool pruned = true; pruned;) {
            pruned = false;
            for (int32_t i = 0; i < Internal && !pruned; ++i) {
                DspSlot& slot = modulatorObjects[i];
                const int32_t wanted = wantedInternal(i);
                if (!slot.HoldsObject() || slot.object->classId == wanted)
                    continue;
                condemn(slot);
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                pruned = PruneModulatorTargets(i, wanted);
            }
            if (pruned)
                continue;
            for (int32_t i = 0; i < External; ++i) {
                DspSlot& slot = modulatorObjects[Internal + i];
                if (!IsExtModActive(extMods[i])) {
                    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                    modulationState[i].Reset();
                }
                if (!slot.IsActive() || slot.object->classId == wantedExternal(i))
                    continue;
                condemn(slot);
                if (IsExtModActive(extMods[i]))
                    extMods[i]->modTableValid = 0;
            }
            if (sourceObject.IsActive() && sourceObject.object->classId != WantedSourceClass(playbackMode)) {
                condemn(sourceObject);
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                pruned = PruneSourceTargets();
                if (pruned)
                    continue;
            }
            for (int32_t i = 0; i < InsertSlotCount && !pruned; ++i) {
                DspSlot& slot = insertObjects[i];
                const int32_t wanted = WantedInsertClass(insertFx[i]);
                if (!slot.IsActive() || slot.object->classId == wanted)
                    continue;
                condemn(slot);
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                pruned = PruneInsertTargets(i, wanted);
            }
        }

        // Step D: destroy what is out of use, outside the lock.
        for (DspSlot& slot : modulatorObjects)
            if (slot.HoldsObject() && !slot.inUse)
                slot.Clear();
        if (sourceObject.HoldsObject() && !sourceObject.inUse)
            sourceObject.Clear();
        for (DspSlot& slot : insertObjects)
            if (slot.HoldsObject() && !slot.inUse)
                slot.Clear();

        // Step E: create and set up the missing objects.
        for (int32_t i = 0; i < Internal; ++i) {
            DspSlot& slot = modulatorObjects[i];
            const IntMod* record = intMods[i];
            if (!IsIntModActive(record) || slot.IsActive())
                continue;
            const int32_t classId = record->GetModuleClassId();
            CreateInternal(slot, record->kind, record->GetSubtype());
            auto* object = static_cast<Modulator*>(slot.object);
            if (object == nullptr) {
                slot.Clear();
                continue;
            }
            StartNewModulator(*object, *core, record->targets, record->targetCount, classId, i);
            object->unipolarOffset = record->legacyVolumeEnvBehaviour != 0;
        }
        for (int32_t i = 0; i < External; ++i) {
            DspSlot& slot = modulatorObjects[Internal + i];
            const ExtMod* record = extMods[i];
            if (!IsExtModActive(record))
                continue;
            // A static source's record is filled by the settings step.
            if (IsStaticExternalModulation(i) || slot.IsActive())
                continue;
            CreateExternalModulator(slot);
            auto* object = static_cast<ExternalModulator*>(slot.object);
            if (object == nullptr) {
                slot.Clear();
                continue;
            }
            StartNewModulator(*object, *core, record->targets, record->targetCount, wantedExternal(i), Internal + i);
        }
        if (!sourceObject.IsActive() && IsSourceMode(playbackMode.type)) {
            CreateSource(sourceObject, playbackMode.type);
            if (auto* source = static_cast<SourceCursor*>(sourceObject.object)) {
                source->index = core->NewDspObjectSerial();
                source->SetScratchBuffers(core->sourceScratch);
                source->SetScratchMemory(core->GetModuleWorkMemory());
                source->SetSampleRate(core->sampleRate);
                source->classId = WantedSourceClass(playbackMode);
            } else {
                sourceObject.Clear();
            }
        }
        for (int32_t i = 0; i < InsertSlotCount; ++i) {
            DspSlot& slot = insertObjects[i];
            const int32_t classId = WantedInsertClass(insertFx[i]);
            if (classId < 0 || slot.IsActive() || !IsGroupInsertType(insertFx[i]->effectType) ||
                !CreateEffectObject(slot, classId))
                continue;
            auto* module = static_cast<DspModule*>(slot.object);
            if (module == nullptr) {
                slot.Clear();
                continue;
            }
            module->index = core->NewDspObjectSerial();
            module->AttachWorkMemory(core->GetModuleWorkMemory());
            module->classId = classId;
            module->SetSampleRate(core->sampleRate);
        }
        created = true;
    }

    // Allocations the settings need, made before the lock: the shared blocks
    // of free-running modulators, the tables of the external objects and of
    // the static records.
    for (int32_t i = 0; i < Internal; ++i) {
        auto* object = static_cast<Modulator*>(modulatorObjects[i].object);
        if (object != nullptr && IsIntModActive(intMods[i]) && RunsFree(*object, *intMods[i]))
            object->EnableSharedBlock(true);
    }
    for (int32_t i = 0; i < External; ++i) {
        const ExtMod* record = extMods[i];
        if (!IsExtModActive(record) || record->useModTable == 0)
            continue;
        if (IsStaticExternalModulation(i) && modulationState[i].table == nullptr)
            modulationState[i].table = std::make_unique<float[]>(StaticModulation::TablePointCount);
        // Running or not, the object only takes its memory here; the points
        // follow with the settings.
        if (auto* object = static_cast<ExternalModulator*>(modulatorObjects[Internal + i].object))
            object->ReserveTable();
    }
    // Inserts that no voice runs yet take their settings outside the lock,
    // where a panner takes its buffers. A running panner whose shape changes
    // is set with the engine suspended, which must not begin under the lock:
    // the suspension waits for blocks that need it.
    bool settled[InsertSlotCount] = {};
    for (int32_t i = 0; i < InsertSlotCount; ++i) {
        DspSlot& slot = insertObjects[i];
        const EffectSlot* record = insertFx[i];
        if (WantedInsertClass(record) < 0 || !slot.HoldsObject())
            continue;
        auto* panner = dynamic_cast<SurroundPannerDsp*>(slot.object);
        // The panner's buffers count in the voice copies' size.
        created = created || panner != nullptr;
        if (slot.inUse) {
            // Its levels follow under the lock with the other running inserts.
            if (panner != nullptr && PannerShapeDiffers(*panner, record->surroundPanner))
                record->ApplySettings(core, &slot, nullptr, false);
            continue;
        }
        if (panner != nullptr)
            ShapeNewPanner(*panner, record->surroundPanner);
        ApplyInsertSettings(i);
        settled[i] = true;
    }
    if (created)
        UpdateDspMemorySize(resizeVoiceMemory);

    // Steps F and H: settings and publication in one lock section, so no
    // voice start reads an object or record while it changes.
    PublishSettings(settled);
    // Only free-running modulators keep a shared block.
    for (int32_t i = 0; i < Internal; ++i)
        if (auto* object = static_cast<Modulator*>(modulatorObjects[i].object); object != nullptr && !object->freeRunning)
            object->EnableSharedBlock(false);
}

void Group::ApplyInsertSettings(int32_t i)
{
    DspSlot& slot = insertObjects[i];
    insertFx[i]->ApplySettings(static_cast<Engine*>(engine), &slot, nullptr, false);
    // A rebuilt chain starts at its levels, without a ramp.
    auto& module = static_cast<DspModule&>(*slot.object);
    module.currentOutLevel = module.outLevel;
    module.currentOutLevelDry = module.outLevelDry;
    if (!slot.inUse)
        module.ClearState();
}

void Group::PublishSettings(const bool (&settledInserts)[InsertSlotCount])
{
    auto* core = static_cast<Engine*>(engine);
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(core->lock);
    bool targetsChanged[ModulatorObjectCount] = {};
    for (int32_t i = 0; i < Internal; ++i) {
        DspSlot& slot = modulatorObjects[i];
        IntMod* record = intMods[i];
        auto* object = static_cast<Modulator*>(slot.object);
        if (object == nullptr || !IsIntModActive(record))
            continue;
        switch (record->kind) {
        case IntModLfo: ApplyLfoSettings(*record, *object); break;
        case IntModEnvelope: ApplyEnvelopeSettings(*record, *object); break;
        case IntModStepModulator: ApplyStepSettings(*record, *object); break;
        case IntModEnvelopeFollower: ApplyFollowerSettings(*record, *object); break;
        case IntModGlide: ApplyGlideSettings(*record, *object); break;
        default: break;
        }
        if (!slot.inUse)
            object->StartVoice();
        targetsChanged[i] =
            !ModulationTargetList::Equals(object->targets, ListOf(record->targets, record->targetCount), true);
        object->freeRunning = RunsFree(*object, *record);
    }
    for (int32_t i = 0; i < External; ++i) {
        StaticModulation& state = modulationState[i];
        state.Reset();
        ExtMod* record = extMods[i];
        if (!IsExtModActive(record))
            continue;
        const bool bipolar = record->source == ExtModSourcePitchBend || record->source == ExtModSourceKeyPos;
        if (record->useModTable != 0 && record->modTableValid == 0) {
            record->ResetModTable(bipolar);
            record->modTableValid = 1;
        }
        auto* object = static_cast<ExternalModulator*>(modulatorObjects[Internal + i].object);
        if (IsStaticExternalModulation(i)) {
            state.source = record->source;
            state.ccNumber = record->ccNumber;
            state.targetTag = record->targets[0].target;
            state.targetObjIdx = record->targets[0].targetObjIdx;
            state.intensity = record->targets[0].intensity;
            if (record->useModTable != 0 && state.table != nullptr)
                std::copy_n(record->modTable, ExtMod::TablePointCount, state.table.get());
            else if (record->useModTable == 0)
                state.table.reset();
            if (record->source == ExtModSourceMidiCC)
                ApplyInitialValue(record->initialValue, state.table.get(), [&state](float v) {
                    state.value = v;
                    state.changed = 1;
                });
        } else if (object != nullptr) {
            ApplyExternalSettings(*record, *object);
            object->SetTable(record->useModTable != 0 ? record->modTable : nullptr);
            if (record->source == ExtModSourceMidiCC && !modulatorObjects[Internal + i].inUse)
                ApplyInitialValue(record->initialValue, object->GetTable(), [object](float v) {
                    object->target = v;
                    object->targetWritten = 1;
                });
            targetsChanged[Internal + i] =
                !ModulationTargetList::Equals(object->targets, ListOf(record->targets, record->targetCount), true);
        }
    }
    if (sourceObject.HoldsObject())
        ApplySourceSettings(playbackMode, *sourceObject.object);
    for (int32_t i = 0; i < InsertSlotCount; ++i)
        if (!settledInserts[i] && WantedInsertClass(insertFx[i]) >= 0 && insertObjects[i].HoldsObject())
            ApplyInsertSettings(i);

    // Step H: target lists, shared blocks, in-use flags, then the voices.
    for (int32_t i = 0; i < ModulatorObjectCount; ++i) {
        auto* object = static_cast<Modulator*>(modulatorObjects[i].object);
        const bool active = i < Internal ? IsIntModActive(intMods[i]) : IsExtModActive(extMods[i - Internal]);
        if (object == nullptr || !active)
            continue;
        const ModTarget* targets = i < Internal ? intMods[i]->targets : extMods[i - Internal]->targets;
        const int32_t count = i < Internal ? intMods[i]->targetCount : extMods[i - Internal]->targetCount;
        if (targetsChanged[i])
            CopyTargets(*object, targets, count);
        if (i < Internal)
            object->BindSharedBlock(object->freeRunning);
    }
    for (DspSlot& slot : modulatorObjects)
        slot.inUse = slot.HoldsObject();
    sourceObject.inUse = sourceObject.HoldsObject();
    for (DspSlot& slot : insertObjects)
        slot.inUse = slot.HoldsObject();
    SyncAllVoiceCopies();
}
