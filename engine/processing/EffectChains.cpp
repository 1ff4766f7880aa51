#include "engine/core/EffectChains.h"

#include "effects/convolution/Convolution.h"
#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "engine/processing/EffectObjectCreation.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t EmptyOutputClass = 0x40000;

DspModule* ModuleOf(DspSlot& slot) { return static_cast<DspModule*>(slot.object); }

void SetInUse(OV::GP::CriticalSection& lock, DspSlot& slot, bool inUse)
{
    lock.Enter();
    slot.inUse = inUse;
    lock.Leave();
}

} // namespace

int32_t WantedEffectClass(const EffectSlot* record, bool recordsAlwaysExist)
{
    if (record == nullptr || record->IsEmpty())
        return recordsAlwaysExist ? EmptyOutputClass : -1;
    return record->GetModuleClassId();
}

bool CreateChainObject(DspSlot& slot, int32_t classId)
{
    if (classId == EffectClassId(EffectConvolution)) {
        CreateDspObject<Convolution>(slot);
        return true;
    }
    return CreateEffectObject(slot, classId);
}

void TransferEffectSettings(EngineServices& engine, const EffectSlot& record, DspSlot& slot,
                            OV::GP::CriticalSection* lock, bool forceApply)
{
    record.ApplySettings(engine.GetEffectEngine(), &slot, lock, forceApply);
}

std::unique_lock<std::recursive_mutex> HoldChainRebuilds(EngineServices& engine)
{
    Engine* core = engine.GetEffectEngine();
    return core != nullptr ? std::unique_lock<std::recursive_mutex>(core->rebuildMutex)
                           : std::unique_lock<std::recursive_mutex>();
}

int32_t RebuildEffectChain(EngineServices& engine, EffectSlot* const* records, DspSlot* objects, int32_t count,
                           const EffectChainProfile& profile, bool forceApply)
{
    OV::GP::CriticalSection& lock = engine.GetEngineLock();
    // Pass 1: objects whose record asks for another class, or none, go.
    for (int32_t i = 0; i < count; ++i) {
        DspSlot& slot = objects[i];
        if (!slot.IsActive())
            continue;
        if (!profile.rebuildAll && WantedEffectClass(records[i], profile.recordsAlwaysExist) == slot.object->classId)
            continue;
        // Out of use and out of the slot under the lock; destroyed outside.
        DspSlot condemned;
        lock.Enter();
        slot.inUse = false;
        std::swap(condemned.object, slot.object);
        std::swap(condemned.size, slot.size);
        lock.Leave();
        condemned.Clear();
    }
    // Pass 2: the missing objects, set up completely before they are used.
    for (int32_t i = 0; i < count; ++i) {
        DspSlot& slot = objects[i];
        const EffectSlot* record = records[i];
        if (slot.IsActive() || record == nullptr || record->IsEmpty())
            continue;
        if (profile.sendChain && !IsSendEffectType(record->effectType))
            continue;
        // A slot without an object may still carry the flag; the audio
        // thread reads it under the lock.
        if (slot.inUse)
            SetInUse(lock, slot, false);
        const int32_t wanted = WantedEffectClass(record, profile.recordsAlwaysExist);
        if (!CreateChainObject(slot, wanted) || slot.object == nullptr)
            continue;
        DspModule& module = *ModuleOf(slot);
        if (profile.sendChain)
            module.EnableLock();
        module.AttachWorkMemory(engine.GetModuleWorkMemory());
        if (profile.sendChain || module.NeedsChannelBuffers()) {
            module.PrepareChannelBuffers(0, profile.channels);
            if (profile.sendChain)
                module.isSendEffect = true;
            if (engine.UsesSecondRenderPass())
                module.PrepareChannelBuffers(1, profile.channels);
        }
        module.classId = wanted;
        module.SetSampleRate(engine.GetSampleRate());
        TransferEffectSettings(engine, *record, slot, nullptr, forceApply);
        // The transfer may have put another object into the slot. Its state
        // is cleared after the settings, as a group's new objects are, so
        // that what a clear derives from them (a state-variable filter's
        // output gain) starts where they put it rather than at silence.
        DspModule& ready = *ModuleOf(slot);
        ready.ClearState();
        // Every chain gives the count the object will run with, so that
        // nothing is prepared per count on the audio thread.
        ready.SetUpChannelCount(profile.channels);
        if (!profile.sendChain) {
            ready.currentOutLevel = ready.outLevel;
            ready.currentOutLevelDry = ready.outLevelDry;
        }
        SetInUse(lock, slot, true);
    }
    // Pass 3: every record into its object, and the latency. An object
    // built before the engine's rate changed takes the new rate first, so
    // that its settings are made again for it.
    const float rate = engine.GetSampleRate();
    int32_t latency = 0;
    for (int32_t i = 0; i < count; ++i) {
        DspSlot& slot = objects[i];
        const EffectSlot* record = records[i];
        if (record == nullptr || record->IsEmpty() || !slot.IsActive())
            continue;
        if (slot.object->sampleRate != rate) {
            lock.Enter();
            slot.object->SetRate(rate);
            lock.Leave();
        }
        TransferEffectSettings(engine, *record, slot, &lock, forceApply);
        if (!slot.IsActive())
            continue;
        int32_t own = ModuleOf(slot)->GetLatency();
        latency = profile.sumLatency ? latency + own : std::max(latency, own);
    }
    return latency;
}

void ReorderEffectChain(EngineServices& engine, DspSlot* objects, const int16_t* order, int32_t count)
{
    constexpr int32_t MaxSlots = 8;
    if (count > MaxSlots)
        return;
    bool seen[MaxSlots] = {};
    for (int32_t i = 0; i < count; ++i) {
        if (order[i] < 0 || order[i] >= count || seen[order[i]])
            return;
        seen[order[i]] = true;
    }
    struct Held {
        DspObject* object;
        int32_t size;
        bool inUse;
    } held[MaxSlots];
    OV::GP::CriticalSection& lock = engine.GetEngineLock();
    lock.Enter();
    for (int32_t i = 0; i < count; ++i)
        held[i] = {objects[i].object, objects[i].size, objects[i].inUse};
    for (int32_t i = 0; i < count; ++i) {
        objects[i].object = held[order[i]].object;
        objects[i].size = held[order[i]].size;
        objects[i].inUse = held[order[i]].inUse;
    }
    lock.Leave();
}
