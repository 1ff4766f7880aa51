// The running modulators of groups and the voices' own copies of them and
// of the groups' insert modules. A group's envelopes are built from its
// internal modulator records; a starting voice copies every running object
// of its group into one block of the voice module heap, which the engine
// sizes for the voices the rack allows.
#include "effects/DspModule.h"
#include "effects/ModuleClassId.h"
#include "engine/DspObjectCreation.h"
#include "engine/Engine.h"
#include "engine/Group.h"
#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"
#include "engine/ModulatorRecords.h"
#include "engine/VoiceModuleDemand.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/MemoryHeap.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "voice/SourceCursor.h"

#include <algorithm>
#include <cstddef>

namespace {

// Rounds up to a multiple of 16: 40 gives 48, and 48 stays 48. Applied to each copy's size, it
// keeps the copies at 16-byte steps from the start of their block.
int32_t RoundUp16(int32_t bytes) { return (bytes + 15) & ~15; }

// Surround panners get no copy in a voice. The counting and the copying loops must both ask this,
// or the copies would not match the bytes allocated.
bool IsModule(const DspObject& object) { return ModuleKindOf(object.classId) != EffectSurroundPanner; }

// The rack as the voice module heap's sizing reads it.
class RackDemand final : public VoiceModuleDemand {
public:
    explicit RackDemand(const InstrumentRack& rack) : rack_(rack) {}

    int32_t GetSlotState(int32_t slot) const override { return rack_.GetSlot(slot)->state; }
    int32_t GetSlotVoiceLimit(int32_t slot) const override { return rack_.GetSlot(slot)->polyphony.maxNumVoices; }
    int32_t GetUsedProgramCount(int32_t slot) const override
    {
        return int32_t(rack_.GetSlot(slot)->usedPrograms.size());
    }
    int32_t GetUsedProgram(int32_t slot, int32_t i) const override
    {
        return rack_.GetSlot(slot)->usedPrograms[size_t(i)];
    }
    int32_t GetGroupCount(int32_t address) const override
    {
        const Instrument* instrument = rack_.GetInstrument(address);
        return instrument != nullptr ? instrument->GetGroupCount() : 0;
    }
    // Bytes one voice needs to copy group g's objects. The group must exist, as neither pointer is
    // checked. The 16 added to each size covers the at most 15 bytes of RoundUp16: a size of 40
    // counts as 56, while its rounded size is 48.
    int32_t GetGroupModuleMemory(int32_t address, int32_t g) const override
    {
        const Group* group = rack_.GetInstrument(address)->GetGroup(g);
        int32_t bytes = 0;
        for (const DspSlot& slot : group->modulatorObjects)
            if (slot.IsActive())
                bytes += slot.size + 16;
        for (const DspSlot& slot : group->insertObjects)
            if (slot.IsActive() && IsModule(*slot.object))
                bytes += slot.size + 16;
        if (group->sourceObject.IsActive())
            bytes += group->sourceObject.size + 16;
        return bytes;
    }
    int32_t GetInsertPannerMemory(int32_t, int32_t, int32_t) const override { return -1; }
    int32_t GetInstrumentVoiceLimit(int32_t address) const override
    {
        Instrument* instrument = rack_.GetInstrument(address);
        return instrument != nullptr ? instrument->voiceGroups[0].maxNumVoices : 0;
    }

private:
    const InstrumentRack& rack_;
};

// Applies the record's settings to a group's envelope of the record's shape.
void ApplyEnvelopeSettings(EnvelopeModulator& modulator, const EnvelopeParams& settings)
{
    // Any type other than AHDSR is taken for DBD. That holds because RebuildGroupModulators
    // creates an object for these two shapes only and skips the rest.
    if (settings.type == EnvelopeAhdsr) {
        auto& envelope = static_cast<AhdsrEnvelope&>(modulator);
        envelope.SetAttackCurve(settings.atkCurving);
        envelope.SetAttackTime(settings.attack);
        envelope.SetHoldTime(settings.hold);
        envelope.SetDecayTime(settings.decay);
        envelope.SetSustainLevel(settings.sustain);
        envelope.SetReleaseTime(settings.release);
    } else {
        auto& envelope = static_cast<DbdEnvelope&>(modulator);
        envelope.SetBreakLevel(settings.dbd_break);
        envelope.SetFirstDecayTime(settings.decay1);
        envelope.SetSecondDecayTime(settings.decay2);
    }
}

} // namespace

void Engine::ResizeVoiceModuleHeap()
{
    voiceModuleHeap.Resize(RackDemand(rack), lock, voicePool.GetHead());
}

// Releases the voices' copies, rebuilds each modulator slot from its record, then the source
// object, and sizes the heap last because the demand is read from the objects just built.
// RebuildGroupSource takes the engine lock again while it is held here, so the lock has to be
// re-entrant.
void Engine::RebuildGroupModulators(Group& group)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    // Sounding voices of the group play on without their copies of the
    // objects that go away.
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next)
        if (voice->group == &group)
            ReleaseVoiceModules(*voice);
    for (int32_t i = 0; i < Group::IntModCount; ++i) {
        DspSlot& slot = group.modulatorObjects[i];
        // Voices had to let go before this: ReleaseVoiceModules still counts down on the group
        // objects that are cleared here. Slots skipped below stay empty.
        slot.Clear();
        const IntMod* record = group.GetIntMod(i);
        if (record == nullptr || record->kind != IntModEnvelope || !record->IsUsed())
            continue;
        const int32_t shape = record->envelope.type;
        if (shape == EnvelopeAhdsr)
            CreateAhdsrEnvelope(slot);
        else if (shape == EnvelopeDbd)
            CreateDbdEnvelope(slot);
        auto* envelope = static_cast<EnvelopeModulator*>(slot.object);
        if (envelope == nullptr) {
            slot.Clear();
            continue;
        }
        envelope->classId = IntModClassId(IntModEnvelope, shape);
        envelope->index = NewDspObjectSerial();
        envelope->SetSampleRate(sampleRate);
        ApplyEnvelopeSettings(*envelope, record->envelope);
        envelope->slotIndex = i;
        envelope->bypass = record->bypass != 0;
        // Held to 0..ModTargetCount, so a record's count of -1 becomes 0. All entries are copied,
        // but only this many count.
        envelope->targets.count = std::clamp(record->targetCount, 0, ModTargetCount);
        std::copy(std::begin(record->targets), std::end(record->targets), envelope->targets.entries);
        envelope->SetSignalBuffers(GetModulationSignalArea());
        envelope->StartVoice();
        slot.inUse = true;
    }
    RebuildGroupSource(group);
    ResizeVoiceModuleHeap();
}

// Sums the rounded sizes, allocates one block and clones into it in the same order. The voice's
// earlier block must have gone through ReleaseVoiceModules, since moduleBlock is overwritten.
// Without a group, a heap or enough memory the voice gets no copies and its modulatorCount stays
// 0.
void Engine::SetUpVoiceModules(Voice& voice)
{
    voice.modulatorCount = 0;
    Group* group = voice.group;
    MemoryHeap* heap = voiceModuleHeap.GetHeap();
    if (group == nullptr || heap == nullptr)
        return;
    int32_t bytes = 0;
    for (const DspSlot& slot : group->modulatorObjects)
        if (slot.IsActive())
            bytes += RoundUp16(slot.object->GetObjectSize());
    for (const DspSlot& slot : group->insertObjects)
        if (slot.IsActive() && IsModule(*slot.object))
            bytes += RoundUp16(slot.object->GetObjectSize());
    if (group->sourceObject.IsActive())
        bytes += RoundUp16(group->sourceObject.object->GetObjectSize());
    auto* block = bytes > 0 ? static_cast<std::byte*>(heap->Allocate(bytes)) : nullptr;
    if (block == nullptr)
        return;
    // Keeps the start of the block for Free, because block itself moves on with the copies.
    voice.moduleBlock = block;
    voice.moduleBlockBytes = bytes;
    for (DspSlot& slot : group->modulatorObjects) {
        if (!slot.IsActive())
            continue;
        auto* original = static_cast<Modulator*>(slot.object);
        Modulator* copy = original->CloneInto(block);
        block += RoundUp16(original->GetObjectSize());
        // Counts the voices holding a copy; ReleaseVoiceModules counts it down again.
        ++original->voiceCount;
        copy->StartVoice();
        // A free-running modulator's copy plays on from its group object
        // instead of from the start.
        copy->SyncFreeRunningCopy(int32_t(uint32_t(framePosition) + uint32_t(voice.startDelay)));
        copy->changed = true;
        // Packed without gaps: active slots 0 and 3 become modulators 0 and 1.
        voice.modulators[voice.modulatorCount++] = copy;
    }
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i) {
        DspSlot& slot = group->insertObjects[i];
        if (!slot.IsActive() || !IsModule(*slot.object))
            continue;
        auto* original = static_cast<DspModule*>(slot.object);
        DspModule* copy = original->CloneInto(block);
        block += RoundUp16(original->GetObjectSize());
        copy->ClearState();
        // Inserts keep their slot number: with slots 0 and 2 active, entry 1 is not written.
        voice.insertModules[i] = copy;
    }
    if (group->sourceObject.IsActive()) {
        voice.playCursor = static_cast<SourceCursor*>(group->sourceObject.object->CloneInto(block));
        StartPlayCursor(voice);
    }
}

// Undoes SetUpVoiceModules. The group objects must still exist, as each modulator copy leads back
// to its original. A voice that holds no copies only has its fields cleared.
void Engine::ReleaseVoiceModules(Voice& voice)
{
    for (int32_t m = 0; m < voice.modulatorCount; ++m) {
        Modulator& original = voice.modulators[m]->GetGroupObject();
        // Going from 2 voices to 1 leaves the flag alone; the step from 1 to 0 clears it. The
        // first test keeps the count from dropping below zero.
        if (original.voiceCount > 0 && --original.voiceCount == 0 && original.clearsReleasedFlag)
            original.SetReleased(false);
        voice.modulators[m] = nullptr;
    }
    voice.modulatorCount = 0;
    std::fill(std::begin(voice.insertModules), std::end(voice.insertModules), nullptr);
    voice.playCursor = nullptr;
    // All copies share this one block, so the pointers into it are cleared first and one Free
    // returns them together.
    if (voice.moduleBlock != nullptr && voiceModuleHeap.GetHeap() != nullptr)
        voiceModuleHeap.GetHeap()->Free(voice.moduleBlock);
    voice.moduleBlock = nullptr;
    voice.moduleBlockBytes = 0;
}
