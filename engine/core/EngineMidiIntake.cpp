// MIDI from the host into the engine's input queue: engine ports and
// channels, the per-channel controller and pitch-bend tables that coalesce
// changes into one event per block, RPN and NRPN tracking; MIDI output and
// automation reports back to the host.
#include "engine/core/Engine.h"
#include "engine/core/EngineHost.h"
#include "engine/core/MidiIntakeRoom.h"

#include <bit>

namespace {

void SetBit(uint32_t* bits, int32_t n) { bits[n / 32] |= 1u << (n % 32); }

} // namespace

void Engine::SetHostMidiInputs()
{
    // The host's thread sets the map while the audio thread may go on with
    // blocks the configuration keeps silent; every reader there holds the
    // lock, so it takes the map whole, before or after.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    for (HostPortMapping& port : hostPorts) {
        port.name = String();
        port.enginePort = -1;
    }
    hostPorts[0].name = String("from host");
    hostPorts[0].enginePort = 0;
    midiPortsChanged = true;
}

InputEvent* Engine::AllocateInputEvent()
{
    InputEvent* event = midiEventPool.Allocate();
    if (event != nullptr)
        event->Reset();
    return event;
}

void Engine::QueueInputEvent(int32_t type, int32_t channel, int32_t data1, int32_t data2, int32_t time)
{
    InputEvent* event = AllocateInputEvent();
    if (event == nullptr)
        return;
    event->time = time;
    event->channel = int16_t(channel);
    event->id = NewEventId();
    event->type = int16_t(type);
    event->data1 = int16_t(data1);
    event->data2 = int16_t(data2);
}

int32_t MidiInputChannel(const Engine& engine, uint8_t status, int32_t hostPort)
{
    return engine.suspendCount > 0 ? -1 : MappedInputChannel(engine, status, hostPort);
}

int32_t MappedInputChannel(const Engine& engine, uint8_t status, int32_t hostPort)
{
    int32_t enginePort =
        hostPort >= 0 && hostPort < Engine::HostPortCount ? engine.hostPorts[hostPort].enginePort : -1;
    if (enginePort < 0 || enginePort >= Engine::EnginePortCount)
        return -1;
    return enginePort * 16 + (status & 0x0F);
}

int32_t FreeInputEvents(const Engine& engine)
{
    return engine.midiEventPool.GetCapacity() - engine.midiEventPool.GetCount();
}

void Engine::ReceiveMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t hostPort, int32_t time)
{
    int32_t channel = MidiInputChannel(*this, status, hostPort);
    if (channel < 0)
        return;
    if (time < 0)
        time = 0;
    int32_t type = status & 0xF0;

    if (type == EventPitchBend) {
        // The editor's wheels read the bend and controllers without a lock.
        std::atomic_ref<int16_t>(midiPitchBend[channel]).store(int16_t(data2 * 128 + data1 - 8192),
                                                               std::memory_order_relaxed);
        midiPitchBendChanged[channel] = 1;
        midiChangeTimes[PitchBendTimeBase + channel] = time;
        midiChangesPending = true;
        return;
    }
    if (type != EventController) {
        QueueInputEvent(type, channel, data1, data2, time);
        return;
    }

    // A controller number beyond the MIDI range has no table entry.
    int32_t c = data1, v = data2;
    if (c >= ControllerCount)
        return;
    std::atomic_ref<uint8_t>(midiControllers[channel][c]).store(uint8_t(v), std::memory_order_relaxed);
    SetBit(midiControllerChanged[channel], c);
    midiChangesPending = true;
    midiChangeTimes[channel * ControllerCount + c] = time;
    int16_t& number = rpnNumber[channel];
    switch (c) {
    case 6:
    case 38:
        rpnData[channel] = c == 6 ? int16_t((rpnData[channel] & 0x7F) | v * 128)
                                  : int16_t(v | (rpnData[channel] & 0x3F80));
        rpnDataChanged[channel] = 1;
        midiChangeTimes[DataEntryTimeBase + channel] = time;
        // The first data entry after a new parameter number is queued at
        // once; later ones are coalesced by the flush.
        if (rpnNumberChanged[channel]) {
            if (number >= 0)
                QueueInputEvent(EventRpn + rpnIsNrpn[channel], channel, number, rpnData[channel], time);
            rpnDataChanged[channel] = 0;
            rpnNumberChanged[channel] = 0;
        }
        break;
    case 98:
    case 100:
        if ((number & 0x7F) != v)
            rpnNumberChanged[channel] = 1;
        number = int16_t(v | (number & 0x3F80));
        rpnIsNrpn[channel] = c == 98;
        break;
    case 99:
    case 101:
        if ((number >> 7) != v)
            rpnNumberChanged[channel] = 1;
        number = int16_t((number & 0x7F) | v * 128);
        rpnIsNrpn[channel] = c == 99;
        break;
    default:
        break;
    }
}

void Engine::FlushControllerChanges()
{
    // Most blocks bring no controller or pitch-bend change at all.
    if (suspendCount > 0 || !midiChangesPending)
        return;
    midiChangesPending = false;
    for (int32_t channel = 0; channel < MidiChannelCount; ++channel) {
        if (midiPitchBendChanged[channel]) {
            int32_t bend = midiPitchBend[channel];
            QueueInputEvent(EventPitchBend, channel, bend & 0x7F, ((bend + 8192) / 128) & 0x7F,
                            midiChangeTimes[PitchBendTimeBase + channel]);
            midiPitchBendChanged[channel] = 0;
        }
        if (rpnDataChanged[channel]) {
            if (rpnNumber[channel] >= 0)
                QueueInputEvent(EventRpn + rpnIsNrpn[channel], channel, rpnNumber[channel], rpnData[channel],
                                midiChangeTimes[DataEntryTimeBase + channel]);
            rpnDataChanged[channel] = 0;
        }
        // Most blocks change no controller: whole words of the mask are
        // passed over.
        uint32_t* changed = midiControllerChanged[channel];
        for (int32_t w = 0; w < ControllerCount / 32; ++w) {
            for (uint32_t bits = changed[w]; bits != 0; bits &= bits - 1) {
                int32_t c = w * 32 + std::countr_zero(bits);
                QueueInputEvent(EventController, channel, c, midiControllers[channel][c],
                                midiChangeTimes[channel * ControllerCount + c]);
            }
            changed[w] = 0;
        }
    }
}

void Engine::QueueChannelNoteEvent(int32_t channel, int32_t key, int32_t value, int32_t target)
{
    if (key < 0 || key > PendingProgramChange || channel < 0 || channel >= MidiChannelCount)
        return;
    // The lock keeps two queuing threads off one entry; the audio thread
    // takes none: an entry is the writer's while its key is -1 and the
    // block's once the key is stored, after the other fields.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    for (PendingNoteEntry& entry : pendingNoteRecords) {
        std::atomic_ref<int32_t> entryKey(entry.key);
        if (entryKey.load(std::memory_order_acquire) != -1)
            continue;
        entry.channel = channel;
        entry.value = value;
        entry.target = target;
        entryKey.store(key, std::memory_order_release);
        return;
    }
}

void Engine::SendMidiOut(int32_t status, int32_t data1, int32_t data2, int32_t time)
{
    if (hostObject == nullptr)
        return;
    HostMidiOutRecord record;
    record.bytes[0] = uint8_t(status);
    record.bytes[1] = uint8_t(data1);
    record.bytes[2] = uint8_t(data2);
    record.time = time;
    hostObject->SendMidi(record);
}

void Engine::NotifyHostAutomation(int32_t parameter, float value)
{
    if (hostObject != nullptr)
        hostObject->ReportAutomation(parameter, value, 0);
}
