// The voices' copies of a group's published DSP objects: one block of the
// engine's voice memory per voice, each copy matched to its group object by
// instance serial. Unchanged copies keep their running state (cloned into a
// new block and destroyed in place when the block is laid out anew); copies
// of replaced or withdrawn objects are dropped; every copy then takes over
// its group object's settings. A surround panner's copy takes its delay
// lines from the voice memory as well. Everything here runs under the
// engine lock.
#include "engine/model/Group.h"

#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "script/EventRecords.h"
#include "engine/core/VoiceCopyMoves.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "modulation/EnvelopeModulator.h"
#include "modulation/GlideModulator.h"
#include "modulation/Modulator.h"
#include "voice/SourceCursor.h"
#include "voice/Voice.h"

#include <algorithm>
#include <cstddef>

namespace {

int32_t RoundUp16(int32_t bytes) { return (bytes + 15) & ~15; }

int32_t PublishedSerial(const DspSlot& slot) { return slot.IsActive() ? slot.object->index : -1; }
int32_t CopySerial(const DspObject* copy) { return copy != nullptr ? copy->index : -1; }

// The copy a voice keeps for a slot: its old copy when the serials match,
// a fresh one from the published object, or none.
template <typename T>
T* PlaceCopy(const DspSlot& slot, T* old, std::byte*& p, bool& fresh)
{
    fresh = false;
    const int32_t g = PublishedSerial(slot);
    if (g < 0)
        return nullptr;
    T* copy;
    if (old != nullptr && CopySerial(old) == g) {
        copy = MoveCopy(old, p);
    } else {
        copy = static_cast<T*>(slot.object->CloneInto(p));
        fresh = true;
    }
    p += RoundUp16(slot.size);
    return copy;
}

} // namespace

void Group::SyncVoiceCopies(Voice& voice)
{
    auto* core = dynamic_cast<Engine*>(engine);
    if (core == nullptr || voice.group != this)
        return;
    MemoryHeap* heap = core->voiceModuleHeap.GetHeap();

    int32_t index[ModulatorObjectCount];
    std::fill(std::begin(index), std::end(index), -1);
    for (int32_t j = 0; j < voice.modulatorCount; ++j) {
        const int32_t s = voice.modulators[j]->slotIndex;
        if (s >= 0 && s < ModulatorObjectCount)
            index[s] = j;
    }
    auto oldCopy = [&](int32_t s) { return index[s] >= 0 ? voice.modulators[index[s]] : nullptr; };

    bool change = dspMemory != voice.moduleBlockBytes;
    for (int32_t s = 0; s < ModulatorObjectCount && !change; ++s)
        change = PublishedSerial(modulatorObjects[s]) != CopySerial(oldCopy(s));
    change = change || PublishedSerial(sourceObject) != CopySerial(voice.playCursor);
    for (int32_t i = 0; i < InsertSlotCount && !change; ++i)
        change = PublishedSerial(insertObjects[i]) != CopySerial(voice.insertModules[i]);

    // A note that asks to play without loops keeps them only while every
    // modulator copied fresh for it is an envelope on the volume, which
    // then runs once through.
    const bool noLoopsAsked = voice.note != nullptr && voice.note->HasFlag(NoteFlag5);
    bool loopsOff = false, freshSeen = false;
    // A fresh copy was cloned from its group object a moment ago and holds
    // its settings already, which starting it leaves alone: taking them over
    // again is only for copies that lived through a change of settings.
    bool freshModulator[ModulatorObjectCount] = {};
    bool freshSource = false;
    bool freshInsert[InsertSlotCount] = {};

    if (change) {
        Modulator* oldModulators[ModulatorObjectCount] = {};
        for (int32_t s = 0; s < ModulatorObjectCount; ++s)
            oldModulators[s] = oldCopy(s);
        SourceCursor* oldSource = voice.playCursor;
        DspModule* oldInserts[InsertSlotCount];
        std::copy(std::begin(voice.insertModules), std::end(voice.insertModules), oldInserts);
        void* oldBlock = voice.moduleBlock;
        voice.modulatorCount = 0;
        voice.playCursor = nullptr;
        std::fill(std::begin(voice.insertModules), std::end(voice.insertModules), nullptr);
        voice.moduleBlock = nullptr;
        voice.moduleBlockBytes = 0;

        void* block = dspMemory > 0 && heap != nullptr ? heap->Allocate(dspMemory) : nullptr;
        auto* p = static_cast<std::byte*>(block);
        for (int32_t s = 0; s < ModulatorObjectCount; ++s) {
            bool fresh = false;
            Modulator* old = oldModulators[s];
            Modulator* copy = block != nullptr ? PlaceCopy(modulatorObjects[s], old, p, fresh) : nullptr;
            // A copy that was not moved leaves its group object.
            if (old != nullptr && (copy == nullptr || fresh)) {
                Modulator& left = old->GetGroupObject();
                left.voiceCount = std::max(left.voiceCount - 1, 0);
            }
            if (copy == nullptr)
                continue;
            freshModulator[voice.modulatorCount] = fresh;
            voice.modulators[voice.modulatorCount++] = copy;
            if (!fresh)
                continue;
            ++copy->GetGroupObject().voiceCount;
            copy->StartVoice();
            if (noLoopsAsked) {
                freshSeen = true;
                auto* envelope = copy->signalKind == SignalEnvelope ? dynamic_cast<EnvelopeModulator*>(copy) : nullptr;
                if (envelope != nullptr)
                    envelope->SetOneShot(true);
                if (envelope == nullptr || !copy->GetGroupObject().targets.Holds(VolumeTargetTag))
                    loopsOff = true;
            }
            // The shared block of a free-running modulator is rendered for
            // the whole block from its start, and a voice that starts within
            // the block reads it from its own frame on: its first voice
            // brings the group object to the block's start, not to the
            // voice's, or every first voice would push the modulator ahead
            // by its offset.
            copy->SyncFreeRunningCopy(core->framePosition);
            if (copy->signalKind == SignalGlide)
                static_cast<GlideModulator*>(copy)->StartGlide(lastKey, voice.key);
        }
        if (block != nullptr) {
            voice.playCursor = PlaceCopy(sourceObject, oldSource, p, freshSource);
            if (freshSource)
                core->StartPlayCursor(voice);
            for (int32_t i = 0; i < InsertSlotCount; ++i) {
                bool& fresh = freshInsert[i];
                DspModule* copy = PlaceCopy(insertObjects[i], oldInserts[i], p, fresh);
                voice.insertModules[i] = copy;
                if (oldInserts[i] != nullptr && (copy == nullptr || fresh))
                    DiscardCopy(oldInserts[i]);
                if (!fresh)
                    continue;
                // A panner taking its settings also renumbers its speaker
                // placements: a fresh copy of one takes them all the same.
                if (SurroundPannerDsp* panner = AsPannerCopy(copy)) {
                    panner->RebindWorkBuffers(heap);
                    fresh = false;
                }
                copy->ClearState();
            }
            voice.moduleBlock = block;
            voice.moduleBlockBytes = dspMemory;
        } else {
            std::for_each(std::begin(oldInserts), std::end(oldInserts), DiscardCopy);
        }
        if (oldBlock != nullptr && heap != nullptr)
            heap->Free(oldBlock);
        if (block == nullptr)
            return;
    }

    for (int32_t j = 0; j < voice.modulatorCount; ++j) {
        Modulator* copy = voice.modulators[j];
        if (!freshModulator[j])
            copy->CopySettings(copy->GetGroupObject());
        copy->changed = true;
    }
    if (voice.playCursor != nullptr && sourceObject.object != nullptr) {
        if (!freshSource)
            voice.playCursor->CopySettings(*sourceObject.object);
        voice.playCursor->changed = true;
    }
    for (int32_t i = 0; i < InsertSlotCount; ++i)
        if (voice.insertModules[i] != nullptr && insertObjects[i].object != nullptr && !freshInsert[i])
            voice.insertModules[i]->CopySettings(*insertObjects[i].object);

    if (noLoopsAsked && (loopsOff || !freshSeen) && voice.currentLoop != Voice::NoLoop) {
        voice.currentLoop = Voice::NoLoop;
        voice.ApplyCurrentLoop();
    }
}

void Group::SyncAllVoiceCopies()
{
    auto* core = dynamic_cast<Engine*>(engine);
    if (core == nullptr)
        return;
    for (Voice* voice = core->voicePool.GetHead(); voice != nullptr; voice = voice->next)
        if (voice->group == this && !voice->preview)
            SyncVoiceCopies(*voice);
}

void Group::ReorderVoiceInsertCopies()
{
    auto* core = dynamic_cast<Engine*>(engine);
    if (core == nullptr)
        return;
    for (Voice* voice = core->voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        if (voice->group != this)
            continue;
        DspModule* saved[InsertSlotCount];
        std::copy(std::begin(voice->insertModules), std::end(voice->insertModules), saved);
        for (int32_t i = 0; i < InsertSlotCount; ++i)
            voice->insertModules[i] = saved[insertOrder[i]];
    }
}
