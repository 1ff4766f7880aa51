#pragma once
// A compiled script as the instrument and the rack hold it: its binding to
// an engine, an instrument address and a slot, the string list it shares with
// the instrument's other scripts, and its per-group table. The compiler and
// the interpreter add the program itself.

#include "gp/src/Common/String.h"

#include <atomic>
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

// The kinds of user-interface control a script declares.
enum ScriptControlKind : int32_t {
    ScriptControlButton = 0,
    ScriptControlKnob = 1,
    ScriptControlMenu = 2,
    ScriptControlValueEdit = 3,
    ScriptControlLabel = 4,
    ScriptControlTable = 5,
    ScriptControlKindCount = 6,
};

struct ScriptMenuItem {
    String text;
    int32_t value = 0;
};

// One declared control; the fields a kind does not use stay at their
// defaults.
struct ScriptControl {
    static constexpr int32_t TableCapacity = 128;

    // The declared variable name without its type character.
    String name;
    // A button's state, a knob's or value edit's value, a menu's item index.
    int32_t value = 0;
    // -1 until the script places the control.
    int32_t column = -1;
    int32_t row = -1;
    // The views build no widget for a hidden control.
    bool hide = false;
    // The variable the ui_control callback knows the control by; 0 none.
    int32_t variable = 0;
    // Knob and value edit.
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t displayRatio = 1;
    // Knob: the label and a unit code 0..5.
    String labelText;
    int32_t unit = 0;
    // Menu.
    std::vector<ScriptMenuItem> items;
    // Label: its text; label and table: width and height.
    String text;
    int32_t width = 0;
    int32_t height = 0;
    // Table: size values 2..128 within range.
    int32_t tableValues[TableCapacity] = {};
    int32_t tableSize = 2;
    int32_t tableRange = 0;
};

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

    // Frees the program and empties the variable tables and the controls;
    // the editor hears that the controls changed.
    void ClearProgram()
    {
        for (std::vector<ScriptControl>& list : controls)
            list.clear();
        persistentVariables.clear();
        controlsChanged.store(true, std::memory_order_relaxed);
    }

    // Declares a control of a kind; null when the kind already holds the
    // most a script may declare, or the kind is unknown.
    ScriptControl* DeclareControl(int32_t kind)
    {
        if (kind < 0 || kind >= ScriptControlKindCount || int32_t(controls[kind].size()) >= ControlsPerKind)
            return nullptr;
        controlsChanged.store(true, std::memory_order_relaxed);
        return &controls[kind].emplace_back();
    }
    // Control index of a kind, or null.
    ScriptControl* GetControl(int32_t kind, int32_t index)
    {
        if (kind < 0 || kind >= ScriptControlKindCount || index < 0 || index >= int32_t(controls[kind].size()))
            return nullptr;
        return &controls[kind][size_t(index)];
    }
    int32_t GetControlCount(int32_t kind) const
    {
        return kind >= 0 && kind < ScriptControlKindCount ? int32_t(controls[kind].size()) : 0;
    }
    // Appends the "name value" text of every variable made persistent.
    void GetPersistentVariables(std::vector<String>& list) const
    {
        list.insert(list.end(), persistentVariables.begin(), persistentVariables.end());
    }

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

    static constexpr int32_t ControlsPerKind = 36;
    // The declared controls, per kind in declaration order.
    std::vector<ScriptControl> controls[ScriptControlKindCount];
    // "name value" per variable the program made persistent.
    std::vector<String> persistentVariables;
    // Set by the runtime on the audio thread, taken by the editor: a
    // user-interface variable was assigned; a control was declared or
    // changed, the program cleared, or the init callback started.
    std::atomic<bool> valuesChanged{false};
    std::atomic<bool> controlsChanged{false};

private:
    int16_t* groupTable = nullptr;
    int32_t groupTableCount = 0;
    uint32_t heldKeys[4] = {};
};
