#pragma once
// The engine's pooled event records. Times are signed counts of 1/1024 frame
// from the start of the coming block; a record is due in a block of n frames
// when its time is below n × 1024. MIDI channels are 0..63 (engine port × 16
// + channel). Every record carries its pool trailer (PoolTrailer) and is
// reset to the values below when its pool is built.

#include "script/PoolTrailer.h"

#include <cstdint>

struct NoteRecord;

// Record types of controller records and input events: the MIDI status
// nibble, or RPN and NRPN (data 1 the 14-bit parameter, data 2 the value).
enum EventType : int16_t {
    EventNoteOff = 0x80,
    EventNoteOn = 0x90,
    EventPolyPressure = 0xA0,
    EventController = 0xB0,
    EventProgramChange = 0xC0,
    EventChannelPressure = 0xD0,
    EventPitchBend = 0xE0,
    EventRpn = 0x100,
    EventNrpn = 0x101,
};

// The parameter number that deselects the channel's RPN.
constexpr int16_t RpnNull = 0x3FFF;

// The part of a far time beyond what the 32-bit time holds. A record's time
// is at most FarTimeLimit while ticks remain here; every block moves ticks
// from here into the time, so the record falls due only once they are gone.
// Waits and note durations of scripts reach past 2^31 ticks (48 s at
// 44.1 kHz).
constexpr int32_t FarTimeLimit = 0x40000000;

template <typename Record>
void SetFarTime(Record& record, int64_t ticks)
{
    record.time = int32_t(ticks < FarTimeLimit ? ticks : FarTimeLimit);
    record.laterTicks = ticks - record.time;
}

struct EventRecordBase {
    void ResetBase()
    {
        time = 0;
        midiOut = 0;
        channel = -1;
    }

    int32_t time = 0;
    // Set by the allocation: the record was created since the last pass.
    uint8_t isNew = 0;
    // The processed event is echoed to the host's MIDI output.
    uint8_t midiOut = 0;
    int16_t channel = -1;
};

struct EventRecord : EventRecordBase {
    void ResetEvent()
    {
        ResetBase();
        id = 0;
        address = -1;
        scriptSlot = -1;
        ignoringScript = -1;
        handled = 0;
        pendingUses = 0;
    }

    int32_t id = 0;
    // Instrument address; -1 for multi-level records.
    int16_t address = -1;
    // The last script slot that handled the event; scripts run from the next.
    int16_t scriptSlot = -1;
    // >= 0 once a script ignored the event: the slot of that script.
    int16_t ignoringScript = -1;
    uint8_t handled = 0;
    // While above 0 scripts hold the record and it stays after processing.
    int16_t pendingUses = 0;
};

// Flag bits of a note record.
enum NoteFlag : uint8_t {
    // Released: set when a voice's release tells its note, and when a
    // script ignored the release while voices played (they keep sounding).
    NoteReleased = 1 << 0,
    NoteActive = 1 << 1,
    NoteReleaseCallbacksStarted = 1 << 2,
    NoteReleaseOwner = 1 << 3,
    NoteVoiceFlag = 1 << 4,
    NoteFlag5 = 1 << 5,
    // Played by a script to end with the note it follows (parentRef).
    NoteEndsWithFollowed = 1 << 6,
};
constexpr uint8_t NoteResetFlags = 0x7F;

struct ReleaseRecord : EventRecordBase, PoolTrailer<ReleaseRecord> {
    void Reset()
    {
        ResetBase();
        key = -1;
        releaseVelocity = 0;
        note = nullptr;
        skipCallbacks = 0;
        laterTicks = 0;
    }
    void Init(int32_t index);

    int16_t key = -1;
    int16_t releaseVelocity = 0;
    NoteRecord* note = nullptr;
    // Set only by scripts: the release callbacks are not run.
    uint8_t skipCallbacks = 0;
    // Ticks still to come beyond time (SetFarTime).
    int64_t laterTicks = 0;

};

struct NoteRecord : EventRecord, PoolTrailer<NoteRecord> {
    static constexpr int GroupMaskWords = 4096 / 32;

    void Reset()
    {
        ResetEvent();
        key = -1;
        velocity = -1;
        reserved = -1;
        scriptKey = -1;
        inputTime = 0;
        parentId = 0;
        parentRef = 0;
        flags &= uint8_t(~NoteResetFlags);
        eventMarks = 0;
        fadeTime = 0.0f;
        startOffset = 0;
        volume = 1.0f;
        tune = 1.0f;
        pan = 0.0f;
        for (int32_t& value : noteParams)
            value = 0;
        outputOverride = -1;
        scriptHandle = -1;
        voiceCount = 0;
        killPriority = 1;
        release = nullptr;
    }
    void Init(int32_t index);

    bool HasFlag(NoteFlag flag) const { return (flags & flag) != 0; }
    void SetFlag(NoteFlag flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }
    // The key notes match by: the script's key when set, else the played key.
    int16_t MatchKey() const { return scriptKey >= 0 ? scriptKey : key; }

    uint8_t flags = 0;
    int16_t key = -1;
    int16_t velocity = -1;
    int16_t reserved = -1;
    int16_t scriptKey = -1;
    // The event time before the latency delay.
    int32_t inputTime = 0;
    int32_t parentId = 0;
    int32_t parentRef = 0;
    // One bit per group: set = the group must not sound.
    uint32_t groupMask[GroupMaskWords] = {};
    int32_t eventMarks = 0;
    float fadeTime = 0.0f;
    int32_t startOffset = 0;
    float volume = 1.0f;
    float tune = 1.0f;
    float pan = 0.0f;
    int32_t noteParams[4] = {};
    int32_t outputOverride = -1;
    int16_t scriptHandle = -1;
    // Voices started for the note and not yet freed.
    int16_t voiceCount = 0;
    int16_t killPriority = 1;
    ReleaseRecord* release = nullptr;

};

struct ControllerRecord : EventRecord, PoolTrailer<ControllerRecord> {
    void Reset()
    {
        ResetEvent();
        type = -1;
        data1 = -1;
        data2 = -1;
        channelValue = 0;
    }
    void Init(int32_t index);

    int16_t type = -1;
    int16_t data1 = -1;
    int16_t data2 = -1;
    // Set for a controller the channel already has, handed to an instrument
    // that did not hear it: data2 is the channel's value when it is handled.
    uint8_t channelValue = 0;

};

// A user-interface control event for a script.
struct ScriptUiRecord : EventRecord, PoolTrailer<ScriptUiRecord> {
    void Reset()
    {
        ResetEvent();
        value = 0;
        program = 0;
    }
    void Init(int32_t index);

    int32_t value = 0;
    // The program the control belonged to when it was operated (its
    // Script's program number); another program's callback is not run.
    uint32_t program = 0;

};

// A queued MIDI input event.
struct InputEvent : EventRecord, PoolTrailer<InputEvent> {
    void Reset()
    {
        ResetEvent();
        type = -1;
        data1 = -1;
        data2 = -1;
        targetAddress = -1;
        for (int32_t& value : noteParams)
            value = 0;
        slotSet = 0;
        waiting = 0;
    }
    void Init(int32_t index);

    int16_t type = -1;
    int16_t data1 = -1;
    int16_t data2 = -1;
    // The instrument address a script directed the event to; -1 = by channel.
    int16_t targetAddress = -1;
    // Copied into the note record of a note-on.
    int32_t noteParams[4] = {};
    // Rack slots the event must wait for while they are loading.
    uint64_t slotSet = 0;
    // The event waits for loading slots; its multi scripts already ran.
    uint8_t waiting = 0;

};

// A script callback suspended by a wait.
struct ScriptWaitRecord : PoolTrailer<ScriptWaitRecord> {
    void Reset()
    {
        time = 0;
        event = nullptr;
        statementPosition = nullptr;
        callbackType = -1;
        statementList = nullptr;
        address = -1;
        scriptSlot = -1;
        isNew = 0;
        laterTicks = 0;
        whileIterations = 0;
        workSuspended = 0;
    }
    void Init(int32_t index);

    int32_t time = 0;
    EventRecord* event = nullptr;
    const void* statementPosition = nullptr;
    int32_t callbackType = -1;
    const void* statementList = nullptr;
    // -1 for a multi script.
    int16_t address = -1;
    int16_t scriptSlot = -1;
    uint8_t isNew = 0;
    // Ticks still to come beyond time (SetFarTime).
    int64_t laterTicks = 0;
    // Loop turns the walk had made when it stopped; a wait starts the next
    // walk from 0, a stop for the block's spent work keeps them.
    int32_t whileIterations = 0;
    // Stopped because the block's script work was spent: resumed before
    // anything else of the next block.
    uint8_t workSuspended = 0;

};

enum WorkItemKind : int16_t {
    WorkRelease = 1,
    WorkScriptWait = 2,
    WorkNote = 4,
    WorkController = 5,
    WorkScriptUi = 6,
};

// An entry of the time-ordered work list of the event processing.
struct WorkItem : PoolTrailer<WorkItem> {
    void Init(int32_t index) { InitTrailer(index); }
    int32_t RecordTime() const { return kind == WorkScriptWait ? wait->time : event->time; }

    // The record: a script wait for kind 2, an event record otherwise.
    union {
        EventRecordBase* event;
        ScriptWaitRecord* wait;
    };
    int16_t kind = 0;

};
