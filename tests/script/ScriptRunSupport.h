#pragma once
// Running compiled scripts against an engine stand-in that keeps what the
// callbacks hand it: every status text, the wait records, and the questions
// about affected groups and slots.

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "script/EventRecords.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"
#include "script/ScriptVariableStorage.h"
#include "script/ScriptWorkBudget.h"
#include "tests/script/ScriptBuilders.h"

#include <cstring>
#include <string>
#include <vector>

class RunHost final : public ScriptHost {
public:
    ScriptLexer& GetScriptLexer() override { return lexer; }
    void PostStatusText(const char* text) override { posts.emplace_back(text); }
    int32_t GetScriptController(int32_t, int32_t) const override { return 0; }
    bool IsScriptControllerTouched(int32_t, int32_t) const override { return false; }
    uint32_t GetKeyDurationCount(int32_t) const override { return 0; }
    ScriptTransport GetScriptTransport() const override
    {
        ScriptTransport transport;
        transport.sampleRate = sampleRate;
        return transport;
    }
    int32_t GetSlotType(int32_t) const override { return 0; }
    int32_t GetScriptGroupCount(int32_t) const override { return 0; }
    int32_t GetScriptZoneCount(int32_t) const override { return 0; }
    int32_t GetPlayedVoices(int32_t, bool) const override { return 0; }
    void GetGroupsAffected(int32_t, int32_t, int32_t key, int32_t, int16_t& count, int16_t* groups,
                           int32_t capacity) override
    {
        ++groupQuestions;
        count = 0;
        // The key's group and the ones after it, where the table has room.
        while (count < groupsPerEvent && count < capacity) {
            groups[count] = int16_t((key + count) % 4);
            ++count;
        }
    }
    void GetSlotsAffected(int32_t channel, int16_t& count, int16_t* slots) override
    {
        ++slotQuestions;
        count = 1;
        slots[0] = int16_t(channel);
    }
    ScriptWorkBudget* GetScriptWorkBudget() override { return budget; }
    ScriptWaitRecord* AddScriptWaitRecord(const ScriptWaitRecord& wait) override
    {
        if (int32_t(waits.size()) >= waitCapacity)
            return nullptr;
        waits.push_back(wait);
        return &waits.back();
    }

    ScriptLexer lexer;
    std::vector<std::string> posts;
    float sampleRate = 44100.0f;
    int groupQuestions = 0;
    int32_t groupsPerEvent = 1;
    int slotQuestions = 0;
    int32_t waitCapacity = 64;
    ScriptWorkBudget* budget = nullptr;
    std::vector<ScriptWaitRecord> waits;
};

// A compiled instrument script (address 0, slot 0), or a multi script, on a
// RunHost.
struct RunnableScript {
    explicit RunnableScript(const std::string& text, bool multi = false)
    {
        script.Bind(&host, multi ? -1 : 0, 0);
        script.ClearProgram();
        script.Compile(text.c_str());
        // The instrument's group table, from the heap the Script frees it to.
        script.SwapGroupTable(static_cast<int16_t*>(ModelHeap->Allocate(4 * sizeof(int16_t))), 4);
        note.Reset();
        note.key = 60;
        note.velocity = 100;
        note.channel = 0;
        note.scriptHandle = 7;
    }

    int32_t Value(const char* name) { return script.ReadVariable(script.FindVariable(name), 0, 0); }
    int32_t Cell(const char* name, int32_t index) { return script.ReadVariable(script.FindVariable(name), index, 0); }
    std::string Text(const char* name)
    {
        char text[ScriptStringExpression::TextLimit + 1];
        script.ReadStringVariable(script.FindVariable(name), false, 0, text);
        return text;
    }
    // The record of a control variable, which holds the control's index;
    // made here as the declaration's run-time part makes it.
    ScriptControl* Control(const char* name, int32_t kind)
    {
        auto* variable =
            static_cast<IntegerVariable*>(script.GetVariable(script.FindVariable(name) - Script::FirstVariableId));
        if (variable == nullptr)
            return nullptr;
        while (script.GetControlCount(kind) <= variable->value && script.DeclareControl(kind) != nullptr) {
        }
        return script.GetControl(kind, variable->value);
    }
    int32_t RunInit()
    {
        NoteRecord own;
        own.Reset();
        return script.RunCallback(ScriptCallbackInit, own);
    }

    RunHost host;
    Script script;
    NoteRecord note;
};
