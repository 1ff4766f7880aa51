#pragma once
// A compiled script as the instrument and the rack hold it: its binding to
// an engine, an instrument address and a slot, the string list it shares with
// the instrument's other scripts, and its per-group table. The compiler and
// the interpreter add the program itself.

#include "gp/src/Common/String.h"

#include <cstdint>
#include <vector>

class EngineServices;
struct EventRecord;
struct ScriptWaitRecord;

// The callbacks a script may define, by the kind the engine runs them with.
enum ScriptCallbackKind : int32_t {
    ScriptCallbackNote = 1,
    ScriptCallbackRelease = 2,
    ScriptCallbackController = 3,
    ScriptCallbackUiControl = 5,
    ScriptCallbackMidiIn = 6,
    ScriptCallbackRpn = 7,
    ScriptCallbackNrpn = 8,
};

// The texts shared by the scripts of one instrument.
using ScriptStringList = std::vector<String>;

class Script {
public:
    Script() = default;
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script() = default;

    void Bind(EngineServices* engine, int32_t instrumentAddress, int32_t slotIndex)
    {
        this->engine = engine;
        this->instrumentAddress = instrumentAddress;
        this->slotIndex = slotIndex;
    }

    // Frees the program and empties the variable tables.
    void ClearProgram() {}

    // Runs the program's callback of that kind on the event; a script that
    // ignores the event sets its ignoring-script field. Answers whether a
    // callback ran: a script without a compiled program has none.
    bool RunCallback(int32_t kind, EventRecord& record);
    // Continues a callback that waited, from the statement it stopped at.
    void ResumeWait(ScriptWaitRecord& wait);

    // Installs a table of n entries, first copying into it the first
    // min(current count, n) entries of the current table, and hands back the
    // previous table (null when there was none) for the caller to free.
    int16_t* SwapGroupTable(int16_t* table, int32_t n);

    // The script's set of held keys, which its note and release callbacks
    // read; keys outside 0..127 are ignored.
    void SetKeyHeld(int32_t key, bool held)
    {
        if (key < 0 || key >= 128)
            return;
        uint32_t bit = 1u << (key & 31);
        heldKeys[key >> 5] = held ? heldKeys[key >> 5] | bit : heldKeys[key >> 5] & ~bit;
    }
    bool IsKeyHeld(int32_t key) const { return key >= 0 && key < 128 && (heldKeys[key >> 5] >> (key & 31) & 1) != 0; }
    // Before a note callback: the note the callback runs for.
    void SwitchNoteHandle(int32_t, int32_t handle) { noteHandle = handle; }

    int32_t GetGroupTableCount() const { return groupTableCount; }
    const int16_t* GetGroupTable() const { return groupTable; }

    EngineServices* engine = nullptr;
    // -1 for multi scripts.
    int32_t instrumentAddress = -1;
    int32_t slotIndex = 0;
    int32_t callback = -1;
    ScriptStringList* strings = nullptr;
    // The pool index of the note the current note callback runs for.
    int32_t noteHandle = -1;

private:
    int16_t* groupTable = nullptr;
    int32_t groupTableCount = 0;
    uint32_t heldKeys[4] = {};
};
