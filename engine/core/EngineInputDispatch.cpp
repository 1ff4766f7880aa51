// Multi-level dispatch of queued input events: the multi scripts' MIDI
// callback, then one record per listening rack slot.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int32_t ChannelTargets = Engine::MidiChannelCount;
constexpr int32_t ReleaseVelocityOfZeroVelocityNote = 100;
constexpr int32_t VolumeController = 7;
constexpr int32_t PanController = 10;

bool ListensOnChannel(int16_t slotChannel, const Instrument& instrument, int32_t channel)
{
    if (slotChannel == 0 || slotChannel == channel + 1)
        return true;
    return channel >= 0 && channel < Engine::MidiChannelCount && ((instrument.midiChannelMask >> channel) & 1u);
}

} // namespace

int32_t Engine::LatencyDelay(const Instrument& instrument) const
{
    int64_t frames = int64_t(maxInstrumentLatency) - instrument.insertLatency - instrument.sendLatency;
    return int32_t(std::clamp<int64_t>(frames * 1024, INT32_MIN, INT32_MAX));
}

template <typename Visit>
void Engine::ForEachListeningSlot(int32_t target, Visit visit)
{
    if (target >= ChannelTargets) {
        // Any instrument address, the output section's included.
        int32_t address = target - ChannelTargets;
        if (address < 0 || address >= InstrumentRack::OutputSectionAddressLimit)
            return;
        int32_t s = address / InstrumentRack::ProgramCount;
        InstrumentSlot* slot = rack.GetSlot(s);
        Instrument* instrument = rack.GetInstrument(address);
        if (slot == nullptr || slot->suspendCount > 0 || instrument == nullptr)
            return;
        // A script directs the event to the address: it takes the slot's
        // channel value - 1, which is -1 for an omni slot and for the output
        // section, which has no channel of its own.
        int32_t channelValue = s < InstrumentRack::SlotCount ? rack.midiChannel[s] : 0;
        visit(*instrument, address, channelValue - 1);
        return;
    }
    int32_t channel = target;
    // A slot without a program has no instrument to hear the event: the
    // slots that hold one, in slot order.
    for (uint64_t occupied = rack.OccupiedSlots(); occupied != 0; occupied &= occupied - 1) {
        const int32_t s = std::countr_zero(occupied);
        InstrumentSlot* slot = rack.GetSlot(s);
        if (slot == nullptr || slot->suspendCount > 0 || slot->state == SlotEmpty)
            continue;
        int32_t program = slot->state == SlotSingleProgram ? 0 : slot->currentProgram;
        Instrument* instrument = slot->GetInstrument(program);
        if (instrument == nullptr || !ListensOnChannel(rack.midiChannel[s], *instrument, channel))
            continue;
        visit(*instrument, s * InstrumentRack::ProgramCount + program, channel);
    }
}

bool Engine::DispatchInputEvent(InputEvent& event)
{
    if (suspendCount > 0)
        return true;
    if (!event.waiting) {
        InputEvent* const outer = midiInEvent;
        midiInEvent = &event;
        for (int32_t s = std::max(event.scriptSlot + 1, 0); s < MultiScriptCount; ++s) {
            if (!rack.multiScriptSlots[s].bypass)
                rack.multiScripts[s].RunCallback(ScriptCallbackMidiIn, event);
            if (event.ignoringScript >= 0)
                break;
        }
        midiInEvent = outer;
    }
    // A load the audio thread's scripts could not post yet makes its slot
    // loading as much as a posted one.
    if (event.slotSet & (loadingSlotsMask.load() | waitingScriptJobs.LoadingSlots())) {
        event.waiting = 1;
        return false;
    }
    event.slotSet = 0;
    event.waiting = 0;
    if (event.ignoringScript >= 0)
        return true;

    int32_t target = event.targetAddress >= 0 ? event.targetAddress + ChannelTargets : event.channel;
    switch (event.type) {
    case EventNoteOff:
        NoteOff(target, event.data1, event.data2, event.time, event.midiOut);
        break;
    case EventNoteOn:
        if (event.data2 <= 0)
            NoteOff(target, event.data1, ReleaseVelocityOfZeroVelocityNote, event.time, event.midiOut);
        else
            NoteOn(target, event.data1, event.data2, event.time, event.noteParams, event.midiOut);
        break;
    case EventPolyPressure:
    case EventController:
    case EventChannelPressure:
    case EventPitchBend:
    case EventRpn:
    case EventNrpn:
        if (event.type == EventController && target >= 0 && target < ChannelTargets &&
            (event.data1 == VolumeController || event.data1 == PanController))
            channelVolumePanHeard_[target] |= event.data1 == PanController ? 2 : 1;
        ControllerToSlots(target, event.type, event.data1, event.data2, event.time, event.midiOut);
        break;
    case EventProgramChange:
        ProgramChangeToSlots(event.channel, event.data1, event.time);
        break;
    default:
        break;
    }
    return true;
}

void Engine::NoteOn(int32_t target, int32_t key, int32_t velocity, int32_t time, const int32_t* noteParams,
                    uint8_t midiOut)
{
    ForEachListeningSlot(target, [&](Instrument& instrument, int32_t address, int32_t channel) {
        if (instrument.midiLearnCount < instrument.midiLearnLimit) {
            instrument.learnedKeys[1] = instrument.learnedKeys[0];
            instrument.learnedVelocities[1] = instrument.learnedVelocities[0];
            instrument.learnedKeys[0] = int16_t(key);
            instrument.learnedVelocities[0] = int16_t(velocity);
            ++instrument.midiLearnCount;
        }
        ShowKeyPressed(address, 1, key, velocity);
        NoteRecord* note = notePool.Allocate();
        if (note == nullptr)
            return;
        note->Reset();
        note->time = time;
        note->midiOut = midiOut;
        note->channel = int16_t(channel);
        note->id = NewEventId();
        note->address = int16_t(address);
        note->key = int16_t(key);
        note->velocity = int16_t(velocity);
        note->inputTime = time;
        std::copy(noteParams, noteParams + 4, note->noteParams);
        note->time += LatencyDelay(instrument);
    });
}

int32_t Engine::StartMidiLearn(int32_t address, int32_t count)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return count;
    instrument->midiLearnLimit = count;
    instrument->midiLearnCount = 0;
    instrument->learnedController[0] = -1;
    return count;
}

void Engine::NoteOff(int32_t target, int32_t key, int32_t releaseVelocity, int32_t time, uint8_t midiOut)
{
    bool byAddress = target >= ChannelTargets;
    for (NoteRecord* note = notePool.GetHead(); note != nullptr; note = note->next) {
        if (note->MatchKey() != key || note->scriptSlot >= 0 || note->release != nullptr)
            continue;
        if (byAddress ? note->address != target - ChannelTargets : note->channel != target)
            continue;
        int32_t slotIndex = note->address >= 0 ? note->address / InstrumentRack::ProgramCount : -1;
        InstrumentSlot* slot = rack.GetSlot(slotIndex);
        if (slot != nullptr && slot->suspendCount > 0)
            continue;
        ShowKeyReleased(note->address, 1, key);
        ReleaseRecord* release = releasePool.Allocate();
        if (release == nullptr)
            return;
        release->Reset();
        release->key = int16_t(key);
        release->releaseVelocity = int16_t(releaseVelocity);
        release->time = time;
        release->midiOut = midiOut;
        release->note = note;
        note->release = release;
        if (const Instrument* instrument = rack.GetInstrument(note->address))
            release->time += LatencyDelay(*instrument);
    }
}

ControllerRecord* Engine::PostControllerRecord(const Instrument& instrument, int32_t address, int32_t channel,
                                               int32_t type, int32_t data1, int32_t data2, int32_t time,
                                               uint8_t midiOut)
{
    ControllerRecord* record = controllerPool.Allocate();
    if (record == nullptr)
        return nullptr;
    record->Reset();
    record->time = time + LatencyDelay(instrument);
    record->midiOut = midiOut;
    record->channel = int16_t(channel);
    record->id = NewEventId();
    record->address = int16_t(address);
    record->type = int16_t(type);
    record->data1 = int16_t(data1);
    record->data2 = int16_t(data2);
    return record;
}

void Engine::ControllerToSlots(int32_t target, int32_t type, int32_t data1, int32_t data2, int32_t time,
                               uint8_t midiOut)
{
    ForEachListeningSlot(target, [&](Instrument& instrument, int32_t address, int32_t channel) {
        if (type == EventPolyPressure) {
            int32_t key = data1 & 0x7F;
            if (key < instrument.lowKey || key > instrument.highKey)
                return;
        }
        PostControllerRecord(instrument, address, channel, type, data1, data2, time, midiOut);
    });
}

void Engine::ProgramChangeToSlots(int32_t channel, int32_t program, int32_t time)
{
    const uint64_t changed = rack.ProgramChange(channel, program);
    if (changed == 0 || channel < 0 || channel >= MidiChannelCount)
        return;
    // Each instrument of a bank keeps the volume and pan its own controller
    // callbacks set: the one now selected would otherwise play at whatever
    // the channel's controllers last gave it, or at its file's level. The
    // controllers reach it as the events it missed, at the program change's
    // time, so that its scripts (the standard volume and pan script among
    // them) set them by their own law. Their value is the channel's when
    // the record is handled: a controller later in this chunk's queue but
    // earlier in time has been handled by then.
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (((changed >> s) & 1u) == 0)
            continue;
        InstrumentSlot* slot = rack.GetSlot(s);
        Instrument* instrument = slot->GetInstrument(slot->currentProgram);
        if (instrument == nullptr || slot->suspendCount > 0)
            continue;
        const int32_t address = s * InstrumentRack::ProgramCount + slot->currentProgram;
        for (int32_t c : {VolumeController, PanController}) {
            if ((channelVolumePanHeard_[channel] & (c == PanController ? 2 : 1)) == 0)
                continue;
            if (ControllerRecord* record =
                    PostControllerRecord(*instrument, address, channel, EventController, c, 0, time, 0))
                record->channelValue = 1;
        }
    }
}
