// The run side of the commands that start, stop and change notes, ignore
// and rewrite events and send MIDI: each evaluates its operands in argument
// order, checks and converts them, reports what is out of range and asks
// the engine's services. Nothing here allocates: the new note, its release
// and the MIDI events go into the engine's pools.

#include "script/EventRecords.h"
#include "script/Script.h"
#include "script/ScriptHost.h"

#include <cmath>
#include <cstring>

namespace {

using S = ScriptStatement;

// Event times count 1024 ticks to a sample frame: 1000 microseconds at a rate of 48000 are 48
// frames, or 49152 ticks.
constexpr double TicksPerFrame = 1024.0;
constexpr int32_t KillPriorityMost = 1000;
constexpr int32_t RackSlotCount = 64;
// An instrument address is slot * ProgramsPerSlot + program, so dividing an address by this gives
// its slot.
constexpr int32_t ProgramsPerSlot = 128;
constexpr int32_t EngineOutputCount = 64;
constexpr int32_t AuxOutputCount = 4;
// The encoded outputs: none, engine output n - 1, aux bus n - 65.
constexpr int32_t NoRedirection = -1;
constexpr int32_t FirstAuxTarget = EngineOutputCount + 1;
constexpr int32_t GroupMaskWords = NoteRecord::GroupMaskWords;

// A positive script time in microseconds as event ticks, cut toward zero as
// wait cuts it; however far (a rate beyond reason), it stays countable.
int64_t MicrosecondsToTicks(int32_t microseconds, double rate)
{
    // Computed in double because the product soon leaves 32 bits. Far is 2^62: it keeps the cast
    // within int64_t and leaves room for the caller to add the note's own time.
    const double ticks = double(microseconds) * 0.000001 * TicksPerFrame * rate;
    constexpr double Far = 4611686018427387904.0;
    return ticks >= Far ? int64_t(Far) : int64_t(ticks);
}

// A fade time in microseconds as the engine's milliseconds. A negative time
// would turn a fade-out into a fade-in and back at voice start, so it
// counts as no fade.
float FadeMilliseconds(int32_t microseconds) { return float(microseconds > 0 ? microseconds : 0) * 0.001f; }

// By marks or every event: bit 31 set.
bool AddressesMany(int32_t id) { return id < 0; }

} // namespace

// Returns false only when play_note found the event queue full, which ends the callback. Every
// other path returns true, including those that warned and did nothing, so a bad argument does not
// stop the script. Only play_note is handed result.
bool Script::RunEventCommand(const ScriptStatement& s, int32_t* result)
{
    // Operands are read into locals, one statement each, because C++ does not fix the order in
    // which a call's arguments are evaluated. They are read before the engine is tested, so an
    // operand that itself runs a statement has its effect without an engine too.
    auto operand = [&](int i) { return EvaluateInteger(s.operands[i]); };
    const int32_t time = currentEvent != nullptr ? currentEvent->time : 0;
    const int32_t address = instrumentAddress;
    switch (s.kind) {
    case S::PlayNote:
        return RunPlayNote(s, result);
    case S::NoteOff: {
        const int32_t id = operand(0);
        // The engine is told whether the request comes from a release callback, and s.low tells
        // note_off_no_cb from note_off.
        if (engine != nullptr)
            engine->ScriptNoteOff(id, address, time, currentCallbackKind == ScriptCallbackRelease, s.low != 0);
        break;
    }
    case S::ChangeTune:
    case S::ChangePan:
    case S::ChangeVol: {
        const int32_t id = operand(0);
        const int32_t value = operand(1);
        const bool relative = operand(2) != 0;
        float converted;
        int32_t parameter;
        if (s.kind == S::ChangeVol) {
            // Volume becomes a gain factor: 0 gives 1.0, 6000 gives 2.0 and -6000 gives 0.5.
            converted = float(std::exp2(double(value) / 6000.0));
            parameter = 0;
        } else if (s.kind == S::ChangePan) {
            // Pan is scaled by a thousandth and not limited here: 500 becomes 0.5.
            converted = float(value) * 0.001f;
            parameter = 1;
        } else {
            // Tune becomes a frequency ratio in which 1200000 is one octave: that value gives 2.0,
            // and 100000, a semitone, about 1.0595.
            converted = float(std::exp2(double(value) / 1200000.0));
            parameter = 2;
        }
        if (engine != nullptr)
            engine->ChangeVolTunePan(id, address, parameter, relative, converted);
        break;
    }
    case S::ChangeNote:
    case S::ChangeVelo: {
        const bool note = s.kind == S::ChangeNote;
        const int32_t id = operand(0);
        int32_t value = operand(1);
        // A note may be 0 but a velocity starts at 1. After the warning the value is held to the
        // nearer end: 200 becomes 127, and a velocity of 0 becomes 1.
        const int32_t lowest = note ? 0 : 1;
        if (value < lowest || value > 127) {
            ReportRuntimeWarning(note ? "change_note: 'note' parameter out of range!"
                                      : "change_velo: 'velo' parameter out of range!");
            value = value < lowest ? lowest : 127;
        }
        // Tested after the value, so one call can give both warnings. Unlike the volume, tune and
        // pan changes, these two accept a single event only, and a negative id changes nothing.
        if (AddressesMany(id)) {
            ReportRuntimeWarning(note ? "change_note: event adressing via marks not allowed!"
                                      : "change_velo: event adressing via marks not allowed!");
            break;
        }
        if (engine != nullptr) {
            if (note)
                engine->ChangeNoteKey(id, address, value);
            else
                engine->ChangeNoteVelocity(id, address, value);
        }
        break;
    }
    case S::FadeIn: {
        const int32_t id = operand(0);
        const float ms = FadeMilliseconds(operand(1));
        if (engine != nullptr)
            engine->FadeInEvents(id, address, ms);
        break;
    }
    case S::FadeOut: {
        const int32_t id = operand(0);
        const float ms = FadeMilliseconds(operand(1));
        const bool stop = operand(2) != 0;
        if (engine != nullptr)
            engine->FadeOutEvents(id, address, ms, stop);
        break;
    }
    case S::SetEventPar: {
        const int32_t id = operand(0);
        const int32_t index = operand(1);
        const int32_t value = operand(2);
        if (engine != nullptr)
            engine->SetEventPar(id, address, index, value);
        break;
    }
    case S::SetEventMark: {
        const int32_t id = operand(0);
        const int32_t marks = operand(1);
        if (engine != nullptr)
            engine->SetEventMarks(id, address, marks);
        break;
    }
    case S::SetKillPriority: {
        const int32_t id = operand(0);
        int32_t priority = operand(1);
        // Holding the priority to 1..1000 also makes the narrowing to 16 bits below lossless.
        if (priority < 1 || priority > KillPriorityMost) {
            ReportRuntimeWarning("kill priority must be between 1 and 1000");
            priority = priority < 1 ? 1 : KillPriorityMost;
        }
        if (engine != nullptr)
            engine->SetKillPriority(id, address, int16_t(priority));
        break;
    }
    case S::IgnoreEvent: {
        const int32_t id = operand(0);
        if (engine != nullptr)
            engine->IgnoreEvent(id, address, slotIndex);
        break;
    }
    case S::IgnoreController:
    case S::IgnoreMidi:
        // The mark goes straight into the current event, so this needs neither an operand nor the
        // engine.
        if (currentEvent != nullptr)
            currentEvent->ignoringScript = int16_t(slotIndex);
        break;
    case S::AllowGroup:
    case S::DisallowGroup:
        SetGroupAllowed(operand(0), s.kind == S::AllowGroup);
        break;
    case S::DontUseMachineMode:
    case S::WillNeverTerminate: {
        const int32_t id = operand(0);
        if (engine == nullptr)
            break;
        if (s.kind == S::DontUseMachineMode)
            engine->DontUseMachineMode(id, address);
        else
            engine->WillNeverTerminate(id, address);
        break;
    }
    case S::ResetReleaseTriggerCounter: {
        const int32_t note = operand(0);
        if (note < 0 || note > 127) {
            ReportRuntimeWarning("wrong note number in _reset_rls_trig_counter()");
            break;
        }
        // Dividing by 1024 turns the event's ticks into whole sample frames: 5000 ticks are frame
        // 4.
        if (engine != nullptr)
            engine->ResetReleaseTriggerCounter(address, note, time / 1024);
        break;
    }
    case S::SetController:
    case S::SetRpn:
    case S::SetNrpn: {
        const int32_t number = operand(0);
        const int32_t value = operand(1);
        SendController(s.kind, number, value);
        break;
    }
    case S::SetMidi: {
        const int32_t channel = operand(0);
        const int32_t command = operand(1);
        const int32_t byte1 = operand(2);
        const int32_t byte2 = operand(3);
        SendMidi(channel, command, byte1, byte2);
        break;
    }
    case S::RedirectMidi: {
        const int32_t id = operand(0);
        const int32_t slot = operand(1);
        const int32_t program = operand(2);
        // Both parts are checked before they are combined. Otherwise slot 0 with program 130 would
        // become address 130, which is slot 1, program 2.
        if (slot < 0 || slot >= RackSlotCount) {
            ReportRuntimeWarning("redirect_midi(): slot index out of bounds!");
            break;
        }
        if (program < 0 || program >= ProgramsPerSlot) {
            ReportRuntimeWarning("redirect_midi(): sub-index out of bounds!");
            break;
        }
        // Slot 2 with program 5 gives 261; the highest address is 63 * 128 + 127 = 8191.
        const int32_t target = slot * ProgramsPerSlot + program;
        // A missing engine is reported as a missing target, and it leaves the case here, so the
        // call below needs no test of its own.
        if (engine == nullptr || !engine->HasInstrument(target)) {
            ReportRuntimeWarning("redirect_midi(): target does not exist!");
            break;
        }
        engine->RedirectMidi(id, target);
        break;
    }
    case S::RedirectOutput: {
        const int32_t id = operand(0);
        const int32_t type = operand(1);
        const int32_t index = operand(2);
        RedirectNoteOutput(id, type, index);
        break;
    }
    case S::DelayEventForLoadingSlots: {
        const int32_t id = operand(0);
        // This command takes one event: 0 and the negative ids, which address many, are refused.
        if (id <= 0) {
            ReportRuntimeWarning("wrong parameter supplied for _delay_event_for_loading_slots()");
            break;
        }
        if (engine != nullptr)
            engine->DelayEventForLoadingSlots(id);
        break;
    }
    default:
        break;
    }
    return true;
}

// Fills a note record on the stack, gives it to the engine's queue and, for a positive duration,
// attaches a scheduled release to the queued note. It returns true without touching *result when
// no note is started because of the callback kind, a missing engine or event, or a followed note
// that is gone. A caller that wants a value must therefore set *result beforehand. It returns
// false only when the queue is full.
bool Script::RunPlayNote(const ScriptStatement& s, int32_t* result)
{
    const int32_t kind = currentCallbackKind;
    // Refused before the operands are evaluated, so in any other callback they have no effect
    // either.
    if (kind != ScriptCallbackNote && kind != ScriptCallbackRelease && kind != ScriptCallbackController &&
        kind != ScriptCallbackUiControl && kind != ScriptCallbackRpn && kind != ScriptCallbackNrpn) {
        ReportRuntimeWarning("play_note is not allowed in this context!");
        return true;
    }
    int32_t note = EvaluateInteger(s.operands[0]);
    int32_t velocity = EvaluateInteger(s.operands[1]);
    const int32_t offset = EvaluateInteger(s.operands[2]);
    int32_t duration = EvaluateInteger(s.operands[3]);
    if (engine == nullptr || currentEvent == nullptr)
        return true;
    const EventRecord& event = *currentEvent;
    const bool inNoteCallback = kind == ScriptCallbackNote;
    const bool inNoteOrRelease = inNoteCallback || kind == ScriptCallbackRelease;
    int32_t origin = 0;
    int32_t follow = 0;
    if (inNoteCallback) {
        const auto& played = static_cast<const NoteRecord&>(event);
        // Both links pass the chain on. An event with id 7 and no parent gives the new note parent
        // 7; a note callback run for that new note again passes on 7, not the new note's own id.
        origin = played.parentId != 0 ? played.parentId : played.id;
        follow = played.parentRef != 0 ? played.parentRef : played.id;
        // A note that ends with one no longer held never starts.
        if (duration < 0 && follow != 0 && engine->FindActiveNote(follow) == nullptr)
            return true;
    } else if (duration < 0) {
        // Outside a note callback there is no note to follow, so a negative duration becomes 0,
        // which sets neither NoteEndsWithFollowed nor a scheduled release.
        duration = 0;
    }
    const double rate = double(engine->GetScriptTransport().sampleRate);

    NoteRecord record;
    record.Reset();
    record.time = event.time;
    record.inputTime = event.time;
    record.midiOut = engine->EchoesScriptNotes() ? 1 : 0;
    int32_t channel = event.channel;
    if (channel < 0 && instrumentAddress >= 0) {
        // A slot set to omni (0) or to every channel (negative) gives the
        // note no channel, as an event without one.
        const int32_t slotChannel = engine->GetSlotMidiChannel(instrumentAddress / ProgramsPerSlot);
        // Slot channels count from 1 and record channels from 0, so slot channel 3 becomes 2.
        channel = slotChannel > 0 ? slotChannel - 1 : -1;
    }
    record.channel = int16_t(channel);
    record.address = int16_t(instrumentAddress);
    record.scriptSlot = int16_t(slotIndex);
    record.SetFlag(NoteReleaseCallbacksStarted, kind == ScriptCallbackRelease);
    record.parentId = origin;
    // Every note of a note callback follows the chain of its event; only
    // one of negative duration ends with the note it follows.
    record.parentRef = follow;
    record.SetFlag(NoteEndsWithFollowed, duration < 0);
    // The offset becomes whole sample frames: 10000 microseconds at 44100 are 441. A negative
    // offset starts at frame 0, and the upper limit keeps the cast within int32_t.
    const double frames = double(offset) * 0.000001 * rate;
    record.startOffset = frames > 0.0 ? (frames < 2147483647.0 ? int32_t(frames) : 2147483647) : 0;
    // In note and release callbacks the current event is read as a NoteRecord, and the new note
    // inherits its group mask, including what allow_group and disallow_group changed. In the other
    // callbacks the mask starts at zero, which disallows no group.
    if (inNoteOrRelease)
        std::memcpy(record.groupMask, static_cast<const NoteRecord&>(event).groupMask, sizeof record.groupMask);
    else
        std::memset(record.groupMask, 0, sizeof record.groupMask);
    record.id = engine->NewEventId();

    // The range is judged on the low 16 bits: 65600 counts as 64 and passes without a warning. -1
    // and 1..127 are kept; 0 becomes 1, anything lower than -1 becomes -1 and anything above 127
    // becomes 127.
    const int16_t velocity16 = int16_t(velocity);
    if (velocity16 == 0 || velocity16 < -1 || velocity16 > 127) {
        ReportRuntimeWarning("play_note: 'velocity' parameter out of range!");
        velocity = velocity16 == 0 ? 1 : velocity16 < -1 ? -1 : 127;
    } else {
        velocity = velocity16;
    }
    // Narrowed in the same way, but here 0 is a valid key: -1..127 pass, 200 becomes 127 and -5
    // becomes -1.
    const int16_t note16 = int16_t(note);
    if (note16 > 127 || note16 < -1) {
        ReportRuntimeWarning("play_note: 'note' parameter out of range!");
        note = note16 > 127 ? 127 : -1;
    } else {
        note = note16;
    }
    record.key = int16_t(note);
    record.velocity = int16_t(velocity);

    // From here on the queued record is the note; the local one was only its template.
    NoteRecord* queued = engine->AddNoteRecord(record);
    if (queued == nullptr) {
        ReportRuntimeWarning("event queue overflow!");
        // The callback ends here as after exit. A value gives 0 and the
        // callback ends all the same, after the expression that holds it:
        // nothing it does next can start a note, and a loop that asks again
        // would otherwise spin to its turn limit on every note.
        runEnded = true;
        return false;
    }
    resultFlags |= 2;
    if (duration > 0) {
        // The end falls one tick short of the full duration but at least one tick after the start:
        // 1000 microseconds at 48000 give 49152 - 1 = 49151 ticks.
        int64_t ticks = MicrosecondsToTicks(duration, rate) - 1;
        ReleaseRecord release;
        release.Reset();
        // Added in 64 bits, because a long note exceeds 32: 100 seconds at 48000 are about 4.9
        // billion ticks.
        SetFarTime(release, int64_t(queued->time) + (ticks < 1 ? 1 : ticks));
        // Taken from the queued note, so the release carries the key after the range check rather
        // than the script's argument.
        release.key = queued->key;
        release.note = queued;
        // A full pool leaves the note without a scheduled end.
        queued->release = engine->AddReleaseRecord(release);
    }
    if (result != nullptr)
        *result = queued->id;
    return true;
}

// Changes the current event's group mask, in which a set bit means the group is disallowed. Group
// -1 stands for all groups. Without an engine the count is 0, so every index but -1 is reported as
// wrong.
void Script::SetGroupAllowed(int32_t group, bool allowed)
{
    const int32_t count = engine != nullptr ? engine->GetScriptGroupCount(instrumentAddress) : 0;
    if (group < -1 || group >= count) {
        ReportRuntimeWarning(allowed ? "wrong group index in allow_group!" : "wrong group index in disallow_group!");
        return;
    }
    // The index is checked first, so a wrong one is reported in any callback, while a valid one
    // outside note and release callbacks does nothing, silently. The test also guards the cast
    // below, which takes the event for a NoteRecord.
    if (currentEvent == nullptr || (currentCallbackKind != ScriptCallbackNote &&
                                    currentCallbackKind != ScriptCallbackRelease))
        return;
    uint32_t* mask = static_cast<NoteRecord*>(currentEvent)->groupMask;
    if (group == -1) {
        std::memset(mask, allowed ? 0 : 0xFF, GroupMaskWords * sizeof(uint32_t));
        return;
    }
    // The instrument may have more groups than the mask has bits; a request for one of those is
    // dropped rather than written past the array.
    if (group >= GroupMaskWords * 32)
        return;
    // Group 37 is bit 37 & 31 = 5 of word 37 >> 5 = 1.
    const uint32_t bit = 1u << (group & 31);
    mask[group >> 5] = allowed ? mask[group >> 5] & ~bit : mask[group >> 5] | bit;
}

// Sends one controller, pitch bend, RPN or NRPN change, stamped with the current event's channel
// and time. An argument out of range drops the whole message, where SendMidi would hold most
// values to their range. The checks precede the test for engine and event, so the warnings come
// without them too.
void Script::SendController(int32_t kind, int32_t number, int32_t value)
{
    int32_t status;
    if (kind == ScriptStatement::SetController) {
        if (number < 0 || number > 128) {
            ReportRuntimeWarning("set_controller: invalid parameter (controller)");
            return;
        }
        // Number 128, one past the MIDI controllers, selects pitch bend and with it a signed
        // range, so the value can be checked only once this is known.
        const bool bend = number == 128;
        if (bend ? value < -8192 || value > 8192 : value < 0 || value > 127) {
            ReportRuntimeWarning("set_controller: invalid parameter (value)");
            return;
        }
        status = bend ? EventPitchBend : EventController;
    } else {
        // RPN and NRPN numbers and values are 14-bit, hence the limit of 16383.
        if (number < 0 || number > 16383) {
            ReportRuntimeWarning("set_rpn / set_nrpn: invalid parameter (controller)");
            return;
        }
        if (value < 0 || value > 16383) {
            ReportRuntimeWarning("set_rpn / set_nrpn: invalid parameter (value)");
            return;
        }
        status = kind == ScriptStatement::SetRpn ? EventRpn : EventNrpn;
    }
    if (engine == nullptr || currentEvent == nullptr)
        return;
    engine->ScriptSetController(currentEvent->channel, instrumentAddress, slotIndex, status, number, value,
                                currentEvent->time);
}

// Sends a raw MIDI event on one of 64 channels. A wrong channel refuses the event, since holding
// it to the range would send to a channel the script did not name; the other arguments are
// corrected and sent.
void Script::SendMidi(int32_t channel, int32_t command, int32_t byte1, int32_t byte2)
{
    if (channel < 0 || channel > 63) {
        ReportRuntimeWarning("set_midi: invalid parameter (channel)");
        return;
    }
    // Each value is held to its range with a warning that names the value
    // used instead.
    auto hold = [&](int32_t& value, int32_t most, const char* below, const char* above) {
        if (value < 0) {
            ReportRuntimeWarning(below);
            value = 0;
        } else if (value > most) {
            ReportRuntimeWarning(above);
            value = most;
        }
    };
    // The two parameter commands are recognised before the command is limited to a byte, and their
    // data take 14 bits. For any other command, 300 becomes 255 and a data byte of 200 becomes
    // 127.
    if (command == EventRpn || command == EventNrpn) {
        hold(byte1, 16383, "set_midi: invalid parameter (byte1) - using 0 instead",
             "set_midi: invalid parameter (byte1) - using 3FFFh instead");
        hold(byte2, 16383, "set_midi: invalid parameter (byte2) - using 0 instead",
             "set_midi: invalid parameter (byte2) - using 3FFFh instead");
    } else {
        hold(command, 255, "set_midi: invalid parameter (command) - using 0 instead",
             "set_midi: invalid parameter (command) - using FFh instead");
        hold(byte1, 127, "set_midi: invalid parameter (byte1) - using 0 instead",
             "set_midi: invalid parameter (byte1) - using 7Fh instead");
        hold(byte2, 127, "set_midi: invalid parameter (byte2) - using 0 instead",
             "set_midi: invalid parameter (byte2) - using 7Fh instead");
    }
    if (engine != nullptr)
        engine->ScriptSetMidi(slotIndex, channel, command, byte1, byte2, currentEvent != nullptr ? currentEvent->time : 0);
}

// Turns an output type and index into the engine's single target number. Type 0 asks for the
// notes' own output and gives no warning; types 1 and 2 choose an engine output or an aux bus.
void Script::RedirectNoteOutput(int32_t id, int32_t type, int32_t index)
{
    // A rejected output still takes the addressed notes back to their own.
    int32_t target = NoRedirection;
    switch (type) {
    case 0:
        break;
    case 1:
        // The index is checked before the engine is asked about it, and an output without channels
        // counts as not available. Output 3 is encoded as 4, because the numbering starts at 1.
        if (index < 0 || index >= EngineOutputCount)
            ReportRuntimeWarning("redirect_output(): output index out of bounds!");
        else if (engine == nullptr || engine->GetOutputChannelCount(index) <= 0)
            ReportRuntimeWarning("redirect_output(): output not available!");
        else
            target = index + 1;
        break;
    case 2:
        // Aux buses follow the 64 engine outputs: index 2 becomes 65 + 2 = 67. Only the index is
        // checked, so this branch does not ask the engine whether the bus is available.
        if (index < 0 || index >= AuxOutputCount)
            ReportRuntimeWarning("redirect_output(): output index out of bounds!");
        else
            target = FirstAuxTarget + index;
        break;
    default:
        ReportRuntimeWarning("redirect_output(): wrong output type!");
        break;
    }
    if (engine != nullptr)
        engine->RedirectOutput(id, instrumentAddress, target);
}
