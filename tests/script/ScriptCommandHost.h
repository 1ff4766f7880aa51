/*
 * Lets script commands run against plain public fields: a test fills in controllers, slot types,
 * instruments, held ids and affected groups or slots, runs its commands, then reads back what they
 * did. Queries answer from those fields and leave no line in calls, while the action services go
 * through Log, which stores name and arguments as text and returns 0. Notes and releases take
 * another path: they are copied into vectors, and the command gets a pointer to the copy. Nothing
 * is cleared between commands, so several commands on one host leave their lines in the order they
 * ran.
 */
#pragma once
// An engine stand-in for the event, note and MIDI commands: it writes down
// every service call as a line of text, keeps the notes and releases that
// play_note queues in pools of a fixed size, and answers the questions the
// commands ask (instruments, outputs, held notes, groups) from what a test
// sets.

#include "script/EventRecords.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

class CommandHost final : public ScriptHost {
public:
    CommandHost()
    {
        // The reservation keeps push_back from moving the records, so the pointer handed out for
        // the first note still holds after the 64th.
        notes.reserve(NoteCapacity);
        releases.reserve(NoteCapacity);
    }

    ScriptLexer& GetScriptLexer() override { return lexer; }
    void PostStatusText(const char* text) override { posts.emplace_back(text); }
    int32_t GetScriptController(int32_t channel, int32_t controller) const override
    {
        // Only channel 2 carries values; other channels read as 0. The number indexes the array
        // directly, so it has to lie in 0 to 128.
        return channel == 2 ? controllers[controller] : 0;
    }
    bool IsScriptControllerTouched(int32_t channel, int32_t controller) const override
    {
        return channel == 2 && touched[controller];
    }
    uint32_t GetKeyDurationCount(int32_t key) const override { return keyDurations[key]; }
    ScriptTransport GetScriptTransport() const override
    {
        ScriptTransport transport;
        transport.sampleRate = sampleRate;
        return transport;
    }
    int32_t GetSlotType(int32_t slot) const override { return slot < 64 ? slotTypes[slot] : 0; }
    int32_t GetScriptGroupCount(int32_t address) const override { return address == 0 ? groupCount : 0; }
    int32_t GetScriptZoneCount(int32_t) const override { return 0; }
    int32_t GetPlayedVoices(int32_t, bool) const override { return 0; }

    // Ids are not reused: the first call gives 1000, the next 1001.
    int32_t NewEventId() override { return nextId++; }
    bool HasInstrument(int32_t address) const override { return instruments.count(address) != 0; }
    int32_t GetSlotMidiChannel(int32_t) const override { return slotChannel; }
    // With the default of 2, outputs 0 and 1 report two channels and output 2 reports none.
    int32_t GetOutputChannelCount(int32_t output) const override { return output < outputsWithChannels ? 2 : 0; }
    // The held ids share the one heldNote, so a change made through one id shows through the
    // others too.
    NoteRecord* FindActiveNote(int32_t id) override { return heldIds.count(id) != 0 ? &heldNote : nullptr; }
    void GetGroupsAffected(int32_t, int32_t, int32_t, int32_t, int16_t& count, int16_t* groups,
                           int32_t capacity) override
    {
        // The count restarts at 0 and stops at capacity: with three affected groups and a capacity
        // of 2, the third is dropped.
        count = 0;
        for (int16_t g : affectedGroups)
            if (count < capacity)
                groups[count++] = g;
    }
    void GetSlotsAffected(int32_t, int16_t& count, int16_t* slots) override
    {
        // No capacity is passed here, so the caller's array must have room for all of
        // affectedSlots.
        count = 0;
        for (int16_t s : affectedSlots)
            slots[count++] = s;
    }

    NoteRecord* AddNoteRecord(const NoteRecord& note) override
    {
        // A full pool gives null and stores nothing. With noteCapacity set to 0 the very first
        // note fails, without queueing 64 of them.
        if (int32_t(notes.size()) >= noteCapacity)
            return nullptr;
        notes.push_back(note);
        return &notes.back();
    }
    ReleaseRecord* AddReleaseRecord(const ReleaseRecord& release) override
    {
        // Releases have a limit of their own, so one pool can be full while the other still takes
        // records.
        if (int32_t(releases.size()) >= releaseCapacity)
            return nullptr;
        releases.push_back(release);
        return &releases.back();
    }

    int32_t ChangeVolTunePan(int32_t id, int32_t address, int32_t kind, bool relative, float value) override
    {
        // Log passes its arguments on to a C variadic function, and the casts give %d an int and
        // %g a double. A relative change of 0.5 ends the line with "1, 0.5)".
        return Log("ChangeVolTunePan(%d, %d, %d, %d, %g)", id, address, kind, int(relative), double(value));
    }
    int32_t FadeOutEvents(int32_t id, int32_t address, float ms, bool stop) override
    {
        return Log("FadeOutEvents(%d, %d, %g, %d)", id, address, double(ms), int(stop));
    }
    int32_t FadeInEvents(int32_t id, int32_t address, float ms) override
    {
        return Log("FadeInEvents(%d, %d, %g)", id, address, double(ms));
    }
    int32_t RedirectOutput(int32_t id, int32_t address, int32_t output) override
    {
        return Log("RedirectOutput(%d, %d, %d)", id, address, output);
    }
    void SetEventMarks(int32_t id, int32_t address, int32_t marks) override
    {
        Log("SetEventMarks(%d, %d, %d)", id, address, marks);
    }
    void SetKillPriority(int32_t id, int32_t address, int16_t priority) override
    {
        Log("SetKillPriority(%d, %d, %d)", id, address, int(priority));
    }
    int32_t IgnoreEvent(int32_t id, int32_t address, int32_t slot) override
    {
        return Log("IgnoreEvent(%d, %d, %d)", id, address, slot);
    }
    int32_t DontUseMachineMode(int32_t id, int32_t address) override
    {
        return Log("DontUseMachineMode(%d, %d)", id, address);
    }
    int32_t WillNeverTerminate(int32_t id, int32_t address) override
    {
        return Log("WillNeverTerminate(%d, %d)", id, address);
    }
    int32_t SetEventPar(int32_t id, int32_t address, int32_t index, int32_t value) override
    {
        return Log("SetEventPar(%d, %d, %d, %d)", id, address, index, value);
    }
    int32_t ScriptNoteOff(int32_t id, int32_t address, int32_t time, bool inRelease, bool skip) override
    {
        return Log("ScriptNoteOff(%d, %d, %d, %d, %d)", id, address, time, int(inRelease), int(skip));
    }
    int32_t ChangeNoteKey(int32_t id, int32_t address, int32_t key) override
    {
        return Log("ChangeNoteKey(%d, %d, %d)", id, address, key);
    }
    int32_t ChangeNoteVelocity(int32_t id, int32_t address, int32_t velocity) override
    {
        return Log("ChangeNoteVelocity(%d, %d, %d)", id, address, velocity);
    }
    int32_t ScriptSetController(int32_t channel, int32_t address, int32_t slot, int32_t type, int32_t number,
                                int32_t value, int32_t time) override
    {
        return Log("ScriptSetController(%d, %d, %d, %d, %d, %d, %d)", channel, address, slot, type, number, value,
                   time);
    }
    int32_t ScriptSetMidi(int32_t slot, int32_t channel, int32_t type, int32_t data1, int32_t data2,
                          int32_t time) override
    {
        return Log("ScriptSetMidi(%d, %d, %d, %d, %d, %d)", slot, channel, type, data1, data2, time);
    }
    int32_t RedirectMidi(int32_t id, int32_t target) override { return Log("RedirectMidi(%d, %d)", id, target); }
    int32_t DelayEventForLoadingSlots(int32_t id) override { return Log("DelayEventForLoadingSlots(%d)", id); }
    int32_t ResetReleaseTriggerCounter(int32_t address, int32_t key, int32_t frame) override
    {
        return Log("ResetReleaseTriggerCounter(%d, %d, %d)", address, key, frame);
    }

    // Every loop index has values here, so a query that should not ask
    // shows when it does.
    int32_t GetSliceLoopValue(int32_t address, int32_t group, int32_t loop, int32_t field) const override
    {
        // The number tells loop and field apart: loop 2, field 3 gives 2 * 10 + 3 + 1 = 24, and
        // loop 0, field 0 still gives 1, not 0. A field of 10 or more would collide with the next
        // loop.
        return address == 0 && group == 0 ? loop * 10 + field + 1 : 0;
    }

    template <typename... Args>
    int32_t Log(const char* format, Args... args)
    {
        char line[160];
        // A longer line is cut to 159 characters plus the terminator.
        std::snprintf(line, sizeof line, format, args...);
        calls.emplace_back(line);
        return 0;
    }

    // The storage reserved at construction. The two limits below may be lowered by a test but have
    // to stay at or under this, or the vectors move and the returned pointers dangle.
    static constexpr int32_t NoteCapacity = 64;
    ScriptLexer lexer;
    std::vector<std::string> posts;
    std::vector<std::string> calls;
    std::vector<NoteRecord> notes;
    std::vector<ReleaseRecord> releases;
    int32_t noteCapacity = NoteCapacity;
    int32_t releaseCapacity = NoteCapacity;
    float sampleRate = 44100.0f;
    int32_t nextId = 1000;
    std::set<int32_t> instruments;
    std::set<int32_t> heldIds;
    NoteRecord heldNote;
    int32_t slotChannel = 0;
    int32_t outputsWithChannels = 2;
    int32_t groupCount = 8;
    int32_t controllers[129] = {};
    bool touched[129] = {};
    uint32_t keyDurations[128] = {};
    int32_t slotTypes[64] = {};
    std::vector<int16_t> affectedGroups;
    std::vector<int16_t> affectedSlots;
};
