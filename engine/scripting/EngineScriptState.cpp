// The engine state that scripts read through their built-in variables: the
// controllers and pitch bends the scripts' controller handling keeps, the
// keys' note durations, the transport, the rack's slots and instruments.
// Read on the processing thread without a lock, as the callbacks run.

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

int32_t Engine::GetScriptController(int32_t channel, int32_t controller) const
{
    if (channel < 0 || channel >= MidiChannelCount)
        return 0;
    if (controller == ControllerCount)
        return scriptPitchBend[channel];
    return controller >= 0 && controller < ControllerCount ? scriptControllers[channel][controller] : 0;
}

bool Engine::IsScriptControllerTouched(int32_t channel, int32_t controller) const
{
    if (channel < 0 || channel >= MidiChannelCount)
        return false;
    if (controller == ControllerCount)
        return scriptPitchBendChanged[channel] != 0;
    return controller >= 0 && controller < ControllerCount &&
           (scriptControllerChanged[channel][controller >> 5] >> (controller & 31) & 1) != 0;
}

uint32_t Engine::GetKeyDurationCount(int32_t key) const
{
    return key >= 0 && key < KeyCount ? uint32_t(keyNoteTimes[key]) : 0;
}

ScriptTransport Engine::GetScriptTransport() const
{
    ScriptTransport t;
    t.tempo = tempo;
    t.signatureNumerator = timeSignatureNumerator;
    t.signatureDenominator = timeSignatureDenominator;
    t.barLength = uint32_t(songPosition);
    t.barPosition = uint32_t(barPosition);
    t.sampleCounter = uint32_t(framePosition);
    t.sampleRate = sampleRate;
    return t;
}

int32_t Engine::GetSlotType(int32_t slot) const
{
    const InstrumentSlot* s = rack.GetSlot(slot);
    return s != nullptr ? s->state : 0;
}

int32_t Engine::GetScriptGroupCount(int32_t address) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    return instrument != nullptr ? instrument->GetGroupCount() : 0;
}

int32_t Engine::GetScriptZoneCount(int32_t address) const
{
    const Instrument* instrument = rack.GetInstrument(address);
    return instrument != nullptr ? instrument->GetZoneCount() : 0;
}
