// The engine's active-voice list: freeing finished voices with their
// counters, releasing voices, and freeing note records nothing holds.
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "samples/core/Sample.h"

#include <atomic>

namespace {

void DecrementToZero(int32_t& count)
{
    if (count > 0)
        --count;
}

void DecrementToZero(int16_t& count)
{
    if (count > 0)
        --count;
}

// The rack slot (0..64) of an instrument address, or -1.
int32_t SlotOfAddress(int32_t address)
{
    return address >= 0 && address < InstrumentRack::OutputSectionAddressLimit ? address / InstrumentRack::ProgramCount
                                                                                : -1;
}

} // namespace

void Engine::FreeVoice(Voice& voice)
{
    // The streaming service must be done with the voice's rings before they
    // go back: with its flag down it starts on the voice no more, and one
    // busy with it now makes the voice wait for a later block.
    voice.dfd.serviceActive.store(0, std::memory_order_seq_cst);
    if (voice.streamingPending || voice.dfd.serviceBusy.load(std::memory_order_seq_cst)) {
        streamingRequest = true;
        return;
    }
    int32_t slotIndex = SlotOfAddress(voice.instrumentAddress);
    InstrumentSlot* endedSlot = voice.preview ? nullptr : rack.GetSlot(slotIndex);
    if (!voice.preview) {
        DecrementToZero(playedVoices);
        if (slotIndex >= 0 && slotIndex < InstrumentRack::SlotCount)
            DecrementToZero(playedVoicesPerSlot[slotIndex]);
        if (voice.instrumentAddress >= 0 && voice.instrumentAddress < InstrumentRack::AddressLimit)
            DecrementToZero(playedVoicesPerAddress[voice.instrumentAddress]);
        if (voice.group != nullptr && voice.group->activeVoiceCount > 0)
            std::atomic_ref<int32_t>(voice.group->activeVoiceCount)
                .store(voice.group->activeVoiceCount - 1, std::memory_order_relaxed);
        if (voice.outputOverride < 0 && voice.instrument != nullptr)
            DecrementToZero(voice.instrument->slotUseCount);
    }
    if (NoteRecord* note = voice.note) {
        DecrementToZero(note->voiceCount);
        if (!note->poolFree && note->HasFlag(NoteReleased))
            ReleaseNoteRecord(*note, true);
    }
    if (voice.sample != nullptr && !voice.sample->IsPurged() && voice.dfd.ringLength > 0)
        ReleaseStreamBuffers(voice, voice.sample->channelCount);
    voice.dfd.ringLength = 0;
    voice.state = VoicePlaying;
    voice.inUse = 0;
    voice.renderedEarly = 0;
    voice.keyHeld = 1;
    if (voice.sample != nullptr)
        samplePool.VoiceEnded(voice.sample);
    if (!voice.preview) {
        ReleaseVoiceModules(voice);
        if (voice.instrument != nullptr) {
            if (VoiceGroup* group = voice.instrument->GetVoiceGroup(voice.voiceGroup))
                DecrementToZero(group->voiceCount);
            DecrementToZero(voice.instrument->activeVoiceCount);
        }
    } else {
        previewState = 1;
    }
    voicePool.Release(&voice);
    if (voicePool.IsEmpty()) {
        noVoicesEvent.Set();
        streamBuffers.overflow = false;
    }
    // Last: a thread waiting for the slot to fall idle may change the
    // voice's sample and instrument as soon as this is done.
    if (endedSlot != nullptr)
        endedSlot->EndVoice();
}

void Engine::ReleaseNoteRecord(NoteRecord& note, bool afterRelease)
{
    if (note.poolFree || note.pendingUses > 0 || note.voiceCount > 0)
        return;
    bool free = afterRelease ? note.HasFlag(NoteReleased) : !note.HasFlag(NoteActive);
    if (free)
        notePool.Release(&note);
}

int32_t Engine::ReleaseActiveVoices(int32_t slot)
{
    int32_t released = 0;
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        if (slot >= 0 && SlotOfAddress(voice->instrumentAddress) != slot)
            continue;
        voice->Release(0, SuspendFadeMs, true);
        ++released;
    }
    return released;
}
