#pragma once
// What a Script needs of the engine that holds it. The engine implements it;
// a Script reaches its engine only through this, so the script folder stays
// below the engine's.
//
// The event services below run on the audio thread inside the engine's
// event processing. They name their target events with a selector: 1 ..
// 0x7FFFFFFF one event by identifier, -1 every event, any other value with
// bit 31 set the events whose marks share a bit with its low 31 bits, 0
// nothing. Only notes and voices of the caller's instrument address (-1 for
// a multi script) are touched. A host that only compiles (the editor's
// check, tests of the compiler) holds no events: by default every service
// finds nothing and creates nothing.

#include "gp/src/Text/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class ScriptLexer;
class ScriptWorkBudget;
struct ControllerRecord;
struct InputEvent;
struct NoteRecord;
struct ReleaseRecord;
struct ScriptUiRecord;
struct ScriptWaitRecord;

// The transport as the host last reported it.
struct ScriptTransport {
    // Beats per minute.
    float tempo = 120.0f;
    int16_t signatureNumerator = 4;
    int16_t signatureDenominator = 4;
    // In samples; the bar length is 0 until the host reports a signature.
    uint32_t barLength = 0;
    // Where the current block starts within the bar.
    uint32_t barPosition = 0;
    // Samples since the engine started, wrapping.
    uint32_t sampleCounter = 0;
    float sampleRate = 0.0f;
};

class ScriptHost {
public:
    // The most the variables of all this host's scripts may hold together;
    // scriptVariableMemory is what they hold now, counted by the scripts as
    // they declare variables and controls and as their menus and labels
    // grow, and given back with their programs.
    static constexpr int64_t VariableMemoryLimit = int64_t(256) << 20;
    std::atomic<int64_t> scriptVariableMemory{0};

    // The engine's one scanner, shared by every compilation of its scripts
    // one at a time under the scanner's lock.
    virtual ScriptLexer& GetScriptLexer() = 0;
    // Shows a text (at most 255 characters are kept) in the engine's status
    // line and marks it changed for the editor. From a callback it never
    // waits: a text that meets the editor taking the line is dropped.
    virtual void PostStatusText(const char* text) = 0;
    // The work the callbacks of the chunk being processed may still do;
    // null where nothing bounds it (a host that only compiles or tests).
    virtual ScriptWorkBudget* GetScriptWorkBudget() { return nullptr; }
    // The note whose note or release callback runs or goes on now; null
    // when another kind of callback runs.
    virtual void SetScriptNote(NoteRecord* /*note*/) {}
    // make_perfview: the script slot whose controls form the instrument's
    // performance view.
    virtual void MakePerformanceView(int32_t /*address*/, int32_t /*slot*/) {}

    // What the built-in variables read. Channels are 0..63 and keys 0..127
    // (the Script checks them). Controller 128 is the channel's pitch bend,
    // centred on 0.
    virtual int32_t GetScriptController(int32_t channel, int32_t controller) const = 0;
    virtual bool IsScriptControllerTouched(int32_t channel, int32_t controller) const = 0;
    // Samples since the key's last note-on.
    virtual uint32_t GetKeyDurationCount(int32_t key) const = 0;
    virtual ScriptTransport GetScriptTransport() const = 0;
    // Rack slot 0..64 (64 the extra slot): 0 empty, 1 an instrument, 2 a bank.
    virtual int32_t GetSlotType(int32_t slot) const = 0;
    // Of the instrument at an address; 0 when there is none.
    virtual int32_t GetScriptGroupCount(int32_t address) const = 0;
    virtual int32_t GetScriptZoneCount(int32_t address) const = 0;
    // Sounding voices: all of the engine for a negative address, else those
    // of the address (per instrument) or of the rack slot.
    virtual int32_t GetPlayedVoices(int32_t address, bool perInstrument) const = 0;
    // --- Changes of the selected notes and of the voices started from them ---
    // kind 0 volume, 1 pan, 2 tune; relative multiplies volume and tune and
    // adds to the pan (held to -1..1), absolute stores. 0.
    virtual int32_t ChangeVolTunePan(int32_t, int32_t, int32_t, bool, float) { return 0; }
    // Fades in milliseconds; stop ends the voices with the fade. 0.
    virtual int32_t FadeOutEvents(int32_t, int32_t, float, bool) { return 0; }
    virtual int32_t FadeInEvents(int32_t, int32_t, float) { return 0; }
    // Output -1 the group's, 1..64 engine output n - 1, 65..68 aux bus n - 65.
    virtual int32_t RedirectOutput(int32_t, int32_t, int32_t) { return 0; }
    virtual void SetEventMarks(int32_t, int32_t, int32_t) {}
    virtual void SetKillPriority(int32_t, int32_t, int16_t) {}
    // These three answer 1 after a match, stopping at the first for a single
    // identifier.
    virtual int32_t IgnoreEvent(int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t DontUseMachineMode(int32_t, int32_t) { return 0; }
    virtual int32_t WillNeverTerminate(int32_t, int32_t) { return 0; }
    // Event parameter index (held to 0..3) := value; a multi script sets it
    // on the queued MIDI events. 1 after a single identifier's match.
    virtual int32_t SetEventPar(int32_t, int32_t, int32_t, int32_t) { return 0; }
    // Queues a release at the time (frames × 1024 in the block) for each
    // selected note without one. 1 after a single identifier's match.
    virtual int32_t ScriptNoteOff(int32_t, int32_t, int32_t, bool, bool) { return 0; }

    // --- One note by identifier: 1 found, 0 not ---
    virtual int32_t ChangeNoteKey(int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t ChangeNoteVelocity(int32_t, int32_t, int32_t) { return 0; }
    // A time scaled by the inverse of the event's playback rate into the
    // result (the time itself when nothing plays the event).
    virtual int32_t ScaleTimeWithPitch(int32_t, int32_t, int32_t time, int32_t& result)
    {
        result = time;
        return 0;
    }

    // --- What play_note, redirect_midi and _redirect_output need ---
    // The next event identifier: 1 .. 0x7FFFFFFF, then 1 again.
    virtual int32_t NewEventId() { return 0; }
    virtual bool HasInstrument(int32_t) const { return false; }
    // The MIDI channel setting of a rack slot: 0 omni, n the channel n - 1.
    virtual int32_t GetSlotMidiChannel(int32_t) const { return 0; }
    // Channels of engine output 0..63; 0 for one that does not exist.
    virtual int32_t GetOutputChannelCount(int32_t) const { return 0; }
    // Whether the notes scripts create are echoed to the host's MIDI output.
    virtual bool EchoesScriptNotes() const { return false; }

    // --- Queries ---
    // 1 a note, 2 a controller, 3 a user-interface event, 4 a queued MIDI
    // event with that identifier; 0 none.
    virtual int32_t GetEventStatus(int32_t) { return 0; }
    // The held note with that identifier, or null.
    virtual NoteRecord* FindActiveNote(int32_t) { return nullptr; }
    // The distinct groups a note (key, velocity; negative: any) on the
    // channel would sound in the instrument at the address, once each in
    // the order met, at most capacity of them.
    virtual void GetGroupsAffected(int32_t, int32_t, int32_t, int32_t, int16_t& count, int16_t*, int32_t)
    {
        count = 0;
    }
    // The rack slots (of 64) that listen to the channel.
    virtual void GetSlotsAffected(int32_t, int16_t& count, int16_t*) { count = 0; }

    // --- New records: copies of the payload, or null when the pool is full ---
    virtual ScriptWaitRecord* AddScriptWaitRecord(const ScriptWaitRecord&) { return nullptr; }
    virtual NoteRecord* AddNoteRecord(const NoteRecord&) { return nullptr; }
    virtual ReleaseRecord* AddReleaseRecord(const ReleaseRecord&) { return nullptr; }
    virtual ControllerRecord* AddControllerRecord(const ControllerRecord&) { return nullptr; }
    virtual InputEvent* QueueInputEvent(const InputEvent&) { return nullptr; }
    // A controller (0xB0 numbers 0..127), pitch bend (0xE0, value
    // -8192..8191) or RPN/NRPN (numbers 0..0x3FFF) event: 0 for a number
    // out of range, else 1.
    virtual int32_t ScriptSetController(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t ScriptSetMidi(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
    // The queued MIDI event (-1: every one) goes to the instrument address.
    virtual int32_t RedirectMidi(int32_t, int32_t) { return 0; }
    virtual int32_t DelayEventForLoadingSlots(int32_t) { return 0; }
    // The key's release-trigger time restarts at the frame of the block.
    virtual int32_t ResetReleaseTriggerCounter(int32_t, int32_t, int32_t) { return 0; }

    // --- Groups and slices of the instrument at an address ---
    // The first group of that exact name, or -1.
    virtual int32_t FindGroupByName(int32_t, const char*) const { return -1; }
    // The group's name, or "<non-existing group>", into a buffer of `size`
    // bytes (cut to fit, zero-terminated); nothing is allocated.
    virtual void GetGroupName(int32_t, int32_t, char* text, std::size_t size) const
    {
        CopyText(text, size, "<non-existing group>");
    }
    // Slices of zone z (negative: the group's reference zone); 0 without.
    virtual int32_t GetSliceCount(int32_t, int32_t, int32_t) const { return 0; }
    // A slice's start and length in microseconds; 0 unless the group plays
    // slices.
    virtual int32_t GetSliceStart(int32_t, int32_t, int32_t) const { return 0; }
    virtual int32_t GetSliceLength(int32_t, int32_t, int32_t) const { return 0; }
    // Of slice loop l of the group's reference zone: its start, its end
    // (start + length) or its count by the field; 0 without the loop, -1
    // when it plays neither until the end nor until release.
    enum SliceLoopField : int32_t { SliceLoopStartField = 0, SliceLoopEndField = 1, SliceLoopCountField = 2 };
    virtual int32_t GetSliceLoopValue(int32_t, int32_t, int32_t, int32_t) const { return 0; }

    // --- Engine parameters by id (module, group, sub-index as the engine's
    // parameter services take them) ---
    // A read as a fader position: the 32 bits of a float, of an integer or,
    // in the lowest byte, of a switch, as the id's case gives them; 0 for
    // a missing target.
    virtual uint32_t ReadEngineParameter(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
    // A parameter's display text, cut to `size` bytes; empty without one.
    virtual void ReadEngineParameterText(int32_t, int32_t, int32_t, int32_t, int32_t, char* text, std::size_t size)
    {
        CopyText(text, size, "");
    }
    // A write of a fader position (an integer or a switch in the float's
    // bits, by the id's case), marked changed for the editor.
    virtual void WriteEngineParameter(int32_t, int32_t, float, int32_t, int32_t, int32_t) {}
    // The module-wide master volume as a fader position and as its text,
    // and the master tune as a frequency ratio; both shared by every
    // instance of the module. Setting the tune marks it changed.
    virtual float GetMasterVolumePosition() const { return 0.0f; }
    virtual void SetMasterVolumePosition(float) {}
    virtual void GetMasterVolumeText(char* text, std::size_t size) const { CopyText(text, size, ""); }
    virtual float GetMasterTuneFactor() const { return 1.0f; }
    virtual void SetMasterTuneFactor(float) {}
    // A rack slot's MIDI channel: 0 omni, else port × 16 + channel + 1.
    virtual int32_t GetScriptSlotMidiChannel(int32_t) const { return 0; }
    virtual void SetScriptSlotMidiChannel(int32_t, int32_t) {}
    // The identifier of output channel position 0..63 (its channel count is
    // GetOutputChannelCount); -1 for one that does not exist.
    virtual int32_t GetOutputIdentifier(int32_t) const { return -1; }
    // Hands slow work to the module's job worker (job kind, address, the
    // path's text or null, three indices, a value); false when dropped.
    // Loading jobs test the path on the worker.
    virtual bool PostScriptJob(int32_t, int32_t, const char*, int32_t, int32_t, int32_t, float) { return false; }
    // The folder texts of _get_folder for the address (code 0 install, 1
    // library, 2 the slot's patch folder; for -1, a multi script, the
    // multi's library and slot 0's folder), cut to `size` bytes.
    virtual void GetScriptFolder(int32_t, int32_t, char* text, std::size_t size) const { CopyText(text, size, ""); }

protected:
    ~ScriptHost() = default;
    // A text cut to a buffer of `size` bytes, zero-terminated.
    static void CopyText(char* text, std::size_t size, const char* from)
    {
        if (size == 0)
            return;
        std::size_t n = from != nullptr ? strnlen(from, size - 1) : 0;
        std::memcpy(text, from, n);
        text[n] = '\0';
    }
};
