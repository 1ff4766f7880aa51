// The voice module heap, sized for the voices the rack allows from the
// groups' voice-copy sizes; a starting voice takes its copies of its group's
// published objects, and an ending one leaves them.
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/VoiceCopyMoves.h"
#include "engine/core/VoiceModuleDemand.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "modulation/Modulator.h"
#include "voice/Voice.h"

#include <algorithm>
#include <cstddef>

namespace {

// The rack as the voice module heap's sizing reads it.
class RackDemand final : public VoiceModuleDemand {
public:
    RackDemand(const InstrumentRack& rack, int32_t poolSize) : rack_(rack), poolSize_(poolSize) {}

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
    int32_t GetGroupModuleMemory(int32_t address, int32_t g) const override
    {
        return rack_.GetInstrument(address)->GetGroup(g)->dspMemory;
    }
    int32_t GetInsertPannerMemory(int32_t address, int32_t g, int32_t insertSlot) const override
    {
        // A rebuild sizes voice memory for the objects it is about to
        // publish: every object a slot holds then goes into use with it, as
        // the voice-copy size already counts it.
        const DspSlot& slot = rack_.GetInstrument(address)->GetGroup(g)->insertObjects[insertSlot];
        if (!slot.HoldsObject() || !IsSurroundPannerClass(slot.object->classId))
            return -1;
        return static_cast<const SurroundPannerDsp*>(slot.object)->GetWorkMemorySize();
    }
    int32_t GetInstrumentVoiceLimit(int32_t address) const override
    {
        Instrument* instrument = rack_.GetInstrument(address);
        return instrument != nullptr ? instrument->voiceGroups[0].maxNumVoices : 0;
    }

    int32_t GetVoicePoolSize() const override { return poolSize_; }

private:
    const InstrumentRack& rack_;
    int32_t poolSize_;
};

} // namespace

void Engine::ResizeVoiceModuleHeap()
{
    voiceModuleHeap.Resize(RackDemand(rack, GetMaxVoiceCount()), lock, [this] { return voicePool.GetHead(); });
}

void Engine::SetUpVoiceModules(Voice& voice)
{
    voice.modulatorCount = 0;
    if (voice.group != nullptr)
        voice.group->SyncVoiceCopies(voice);
}

void Engine::ReleaseVoiceModules(Voice& voice)
{
    for (int32_t m = 0; m < voice.modulatorCount; ++m) {
        Modulator& original = voice.modulators[m]->GetGroupObject();
        if (original.voiceCount > 0 && --original.voiceCount == 0 && original.clearsReleasedFlag)
            original.SetReleased(false);
        voice.modulators[m] = nullptr;
    }
    voice.modulatorCount = 0;
    std::for_each(std::begin(voice.insertModules), std::end(voice.insertModules), DiscardCopy);
    std::fill(std::begin(voice.insertModules), std::end(voice.insertModules), nullptr);
    voice.playCursor = nullptr;
    if (voice.moduleBlock != nullptr && voiceModuleHeap.GetHeap() != nullptr)
        voiceModuleHeap.GetHeap()->Free(voice.moduleBlock);
    voice.moduleBlock = nullptr;
    voice.moduleBlockBytes = 0;
}
