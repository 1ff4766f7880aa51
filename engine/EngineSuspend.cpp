// Nested suspension of the whole engine or of one rack slot around
// structural changes: the affected voices are released with a short fade,
// the caller waits until they have ended and the audio path has produced one
// faded block, and the engine (or slot) stays silent until the matching
// resume. Because the host may have stopped calling the audio callback, the
// first suspension checks with a 400 ms handshake that the audio thread is
// alive, and otherwise lets a substitute thread run the blocks.
#include "effects/DspObject.h"
#include "engine/Engine.h"
#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"

#include <chrono>
#include <thread>

namespace {

using EngineLock = OV::GP::ScopedLock<OV::GP::CriticalSection>;

// The substitute renders at about the pace of an audio thread rather than
// spinning, and leaves the render gate free between its blocks.
constexpr auto SubstitutePause = std::chrono::milliseconds(1);

} // namespace

void Engine::SubstituteThread::Run() { engine->RunSubstituteProcessing(index); }

bool Engine::StartSubstituteThread(int32_t index)
{
    std::lock_guard<std::mutex> guard(substituteMutex_);
    if (substituteRegistered_)
        return false;
    substituteThread_.index = index;
    if (!substituteThread_.handle.Start(&substituteThread_, OV::GP::ThreadPriority(0).value, 0, false))
        return false;
    substituteRegistered_ = true;
    return true;
}

void Engine::JoinSubstituteThread()
{
    std::lock_guard<std::mutex> guard(substituteMutex_);
    if (!substituteRegistered_)
        return;
    substituteThread_.handle.Wait();
    substituteThread_.handle.Close();
    substituteRegistered_ = false;
}

void Engine::RunSubstituteProcessing(int32_t index)
{
    float buffer[MaxBlockFrames];
    float* outputs[HostOutputCount];
    for (float*& output : outputs)
        output = buffer;
    InstrumentSlot* slot = index >= 0 ? rack.GetSlot(index) : nullptr;
    for (;;) {
        {
            std::lock_guard<std::mutex> gate(renderGate_);
            bool more = slot != nullptr ? slot->voiceCount > 0 : (!voicePool.IsEmpty() || suspendState != 2);
            if (!more)
                return;
            RenderBlock(outputs, MaxBlockFrames, true);
        }
        std::this_thread::sleep_for(SubstitutePause);
    }
}

void Engine::ResetEffectStates(int32_t slotIndex)
{
    int32_t first = slotIndex < 0 ? 0 : slotIndex;
    int32_t last = slotIndex < 0 ? InstrumentRack::SlotCount - 1 : slotIndex;
    for (int32_t s = first; s <= last; ++s) {
        InstrumentSlot* slot = rack.GetSlot(s);
        if (slot == nullptr)
            continue;
        for (int16_t program : slot->usedPrograms) {
            Instrument* instrument = slot->GetInstrument(program);
            if (instrument == nullptr)
                continue;
            for (DspSlot& module : instrument->insertModules)
                if (module.IsActive())
                    module.object->Reset();
            for (DspSlot& module : instrument->sendModules)
                if (module.IsActive())
                    module.object->Reset();
        }
    }
}

void Engine::Suspend()
{
    {
        EngineLock guard(lock);
        if (suspendCount >= 1) {
            ++suspendCount;
            return;
        }
    }
    handshakeEvent.WaitFor(0);
    acknowledgementSlot.store(&handshakeEvent);
    bool answered = handshakeEvent.WaitFor(HandshakeMs) == 1;
    acknowledgementSlot.store(nullptr);
    if (!answered)
        StartSubstituteThread(-1);

    suspendAckEvent.WaitFor(0);
    {
        EngineLock guard(lock);
        std::lock_guard<std::mutex> gate(renderGate_);
        ++suspendCount;
        ReleaseActiveVoices(-1);
        ClearScriptEventLists(-1);
    }
    noVoicesEvent.Wait();
    noVoicesEvent.Set();
    suspendState = 1;
    suspendAckEvent.Wait();
    suspendAckEvent.Set();
    if (!answered)
        JoinSubstituteThread();
    ResetEffectStates(-1);
}

void Engine::Resume()
{
    EngineLock guard(lock);
    if (suspendCount > 0)
        --suspendCount;
    if (suspendCount == 0)
        suspendState = 0;
}

InstrumentSlot* Engine::SuspendableSlot(int32_t slotIndex, bool allowExtra)
{
    int32_t limit = allowExtra ? InstrumentRack::OutputSectionSlot : InstrumentRack::SlotCount - 1;
    return slotIndex >= 0 && slotIndex <= limit ? rack.GetSlot(slotIndex) : nullptr;
}

void Engine::SuspendSlot(int32_t slotIndex, bool allowExtra)
{
    InstrumentSlot* slot = SuspendableSlot(slotIndex, allowExtra);
    if (slot == nullptr)
        return;
    int32_t released;
    {
        EngineLock guard(lock);
        if (slot->suspendCount >= 1) {
            ++slot->suspendCount;
            return;
        }
        std::lock_guard<std::mutex> gate(renderGate_);
        ++slot->suspendCount;
        released = ReleaseActiveVoices(slotIndex);
        ClearScriptEventLists(slotIndex);
    }
    // The audio thread cannot wait for its own blocks: a substitute renders
    // the fades while it waits here.
    bool substitute = released > 0 && IsAudioThread() && StartSubstituteThread(slotIndex);
    slot->WaitUntilIdle();
    if (substitute)
        JoinSubstituteThread();
    ResetEffectStates(slotIndex);
}

void Engine::ResumeSlot(int32_t slotIndex, bool allowExtra)
{
    InstrumentSlot* slot = SuspendableSlot(slotIndex, allowExtra);
    if (slot == nullptr)
        return;
    EngineLock guard(lock);
    if (slot->suspendCount > 0)
        --slot->suspendCount;
}

void Engine::ClearScriptEventLists(int32_t slot)
{
    // Voices keep no pointer to a record that is freed here and may be
    // taken again for another note.
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        int32_t address = voice->instrumentAddress;
        if (slot < 0 || (address >= 0 && address / InstrumentRack::ProgramCount == slot))
            voice->note = nullptr;
    }
    if (slot < 0) {
        notePool.ReleaseAll();
        releasePool.ReleaseAll();
        controllerPool.ReleaseAll();
        waitPool.ReleaseAll();
        uiEventPool.ReleaseAll();
        midiEventPool.ReleaseAll();
        return;
    }
    RemoveSlotRecords(slot);
}

void Engine::RemoveSlotRecords(int32_t slot)
{
    auto inSlot = [slot](int32_t address) { return address >= 0 && address / InstrumentRack::ProgramCount == slot; };
    releasePool.ForEach([&](ReleaseRecord* release) {
        if (release->note != nullptr && inSlot(release->note->address))
            releasePool.Release(release);
    });
    auto releaseInSlot = [&](auto& pool) {
        pool.ForEach([&](auto* record) {
            if (inSlot(record->address))
                pool.Release(record);
        });
    };
    releaseInSlot(notePool);
    releaseInSlot(controllerPool);
    releaseInSlot(uiEventPool);
    releaseInSlot(waitPool);
}
