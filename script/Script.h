#pragma once
// The compiled script of one script slot: its callbacks with their statement
// trees, the variables it declares, the diagnostics of its last compilation,
// and its binding to an engine, an instrument address and a slot. The
// instrument and the rack hold Scripts; the engine compiles and runs them.

#include "gp/src/Text/String.h"
#include "script/ScriptControlText.h"
#include "script/ScriptMenuEntries.h"
#include "script/ScriptNodes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ScriptHost;
class ScriptLexer;
class ScriptWorkBudget;
struct EventRecord;
struct ScriptWaitRecord;

// The callbacks a script may define, by the kind the engine runs them with.
enum ScriptCallbackKind : int32_t {
    ScriptCallbackNone = 0,
    ScriptCallbackNote = 1,
    ScriptCallbackRelease = 2,
    ScriptCallbackController = 3,
    ScriptCallbackInit = 4,
    ScriptCallbackUiControl = 5,
    ScriptCallbackMidiIn = 6,
    ScriptCallbackRpn = 7,
    ScriptCallbackNrpn = 8,
};

// The condition names shared by the scripts of one instrument.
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

class ScriptCallback;

// One declared control; the fields a kind does not use stay at their
// defaults. The script writes the numbers and texts on the thread that runs
// its callbacks while the editor reads and sets them on its own, without a
// lock: each is an atomic cell, each text a ScriptControlText. A record
// never moves while its program lives (Script::DeclareControl).
struct ScriptControl {
    static constexpr int32_t TableCapacity = 128;

    ScriptControl() = default;
    ScriptControl(const ScriptControl&) = delete;
    ScriptControl& operator=(const ScriptControl&) = delete;

    // The caption: the declared variable name without its type character
    // until set_text replaces it.
    ScriptControlText name;
    // A button's state, a knob's or value edit's value, a menu's item index.
    std::atomic<int32_t> value{0};
    // -1 until the script places the control.
    std::atomic<int32_t> column{-1};
    std::atomic<int32_t> row{-1};
    // The views build no widget for a hidden control.
    std::atomic<bool> hide{false};
    // The variable the ui_control callback knows the control by; 0 none.
    int32_t variable = 0;
    // The control's ui_control callback, the last one compiled for it; only
    // compared with the callbacks of the program, never followed.
    const ScriptCallback* callback = nullptr;
    // Knob and value edit.
    std::atomic<int32_t> minimum{0};
    std::atomic<int32_t> maximum{0};
    std::atomic<int32_t> displayRatio{1};
    // Knob: the label and a unit code 0..5.
    ScriptControlText labelText;
    std::atomic<int32_t> unit{0};
    // Menu: its entries, added by the init callback; the placeholder entry
    // goes with the first added one.
    ScriptMenuEntries items;
    bool placeholder = false;
    // Label: its text; label and table: width and height.
    ScriptControlText text;
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    // Table: size values 2..128 within range.
    std::atomic<int32_t> tableValues[TableCapacity] = {};
    std::atomic<int32_t> tableSize{2};
    std::atomic<int32_t> tableRange{0};
};

// A declared variable: its name as written (with its sigil), its kind and
// whether its value is saved with the slot. The kinds' storage derives from
// it (ScriptVariableStorage.h).
struct ScriptVariable {
    enum Kind : int32_t {
        Integer = 0,
        Alias = 1,
        Polyphonic = 2,
        IntegerArray = 3,
        StringVariable = 4,
        StringArray = 5,
        Button = 8,
        Menu = 9,
        Knob = 10,
        ValueEdit = 11,
        Table = 12,
        Label = 14,
        Constant = 16,
    };

    ScriptVariable() = default;
    ScriptVariable(const ScriptVariable&) = delete;
    ScriptVariable& operator=(const ScriptVariable&) = delete;
    virtual ~ScriptVariable() = default;

    String name;
    int32_t kind = Integer;
    bool persistent = false;
};

// The value the scanner hands over with a token: a number, or a text that
// the scanner allocated.
union TokenValue {
    int32_t number;
    char* text;
};

class Script {
public:
    // User variable i has the id FirstVariableId + i.
    static constexpr int32_t FirstVariableId = 0x8000;

    Script() = default;
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script();

    // Binds the script to its engine, its instrument address and slot; the
    // program's variable memory moves to the engine's count.
    void Bind(ScriptHost* engine, int32_t instrumentAddress, int32_t slotIndex);

    // Deletes the program, the variables and the controls and empties the
    // diagnostics texts; the editor hears that the controls changed. The
    // binding, the lines and the held keys stay.
    void ClearProgram();
    void DeleteCallbacks();

    // Compiles a text into this Script, which the caller cleared: -1 for a
    // null or empty text (nothing changes) or a Script without an engine,
    // else 0 whatever was found; the diagnostics tell the rest.
    int Compile(const char* text);
    // The parser's token source: the next token of the engine's scanner.
    int ReadToken(TokenValue* value);

    // Diagnostics of a compilation: the last error and the first warning,
    // with the scanner's line at the time of the report.
    void ReportError(const char* message);
    void ReportWarning(const char* message);
    // A syntax error (or a parse stack overflow): reported as an error, and
    // the whole program built so far is discarded.
    void ReportParseError(const char* message);
    // At run time: shown in the engine's status line.
    void ReportRuntimeWarning(const char* message);
    // An error of a running callback: a compile error in the init
    // callback, a run-time warning in any other.
    void ReportRunError(const char* message);

    // Builders the grammar calls; each returns its node, or null after an
    // error. Name texts stay the caller's, who releases them after.
    ScriptCallback* BeginCallback(char code, const char* controlName);
    ScriptCallback* EndCallback(ScriptCallback* callback, ScriptStatement* statements);
    void AppendCallback(ScriptCallback* callback);
    ScriptStatement* BuildCase(ScriptExpression* low, ScriptExpression* high, ScriptStatement* body);
    ScriptCallback* BeginFunction(const char* name);
    ScriptParameter* BuildParameter(const char* name, int byReference);
    ScriptParameter* JoinParameters(ScriptParameter* list, ScriptParameter* parameter);
    ScriptCallback* EndFunction(ScriptCallback* function, ScriptParameter* parameters, ScriptStatement* body);

    // Statements.
    ScriptStatement* BuildCommand(char code, const char* name, ScriptExpression* operand1,
                                  ScriptExpression* operand2);
    ScriptStatement* BuildStringAssignment(const char* name, ScriptExpression* index,
                                           ScriptStringExpression* value);
    ScriptStatement* BuildControlStatement(char code, ScriptExpression* expression, ScriptStatement* list,
                                           ScriptStatement* elseList);
    ScriptStatement* JoinStatements(ScriptStatement* first, ScriptStatement* rest);
    ScriptExpression* AppendExpression(ScriptExpression* list, ScriptExpression* expression);
    void DiscardStatements(ScriptStatement* list);

    // Expressions.
    ScriptExpression* BuildConstant(int32_t value);
    // A variable's value (with an index, an array's cell), or with whole the
    // variable itself, as a call passes an array or a string.
    ScriptExpression* BuildVariableRead(const char* name, ScriptExpression* index, bool whole);
    ScriptExpression* BuildBinaryExpression(char code, ScriptExpression* a, ScriptExpression* b);
    ScriptExpression* BuildUnaryExpression(char code, ScriptExpression* a);
    ScriptStringExpression* BuildStringExpression(char code, char* literal, ScriptExpression* a,
                                                  ScriptStringExpression* left, ScriptStringExpression* right);
    ScriptStringExpression* ResolveVariable(const char* name, ScriptExpression* index);
    ScriptExpression* BuildInRange(ScriptExpression* x, ScriptExpression* lo, ScriptExpression* hi, char code);
    ScriptExpression* BuildSliceQuery(char code, ScriptExpression* group, ScriptExpression* second);
    ScriptExpression* BuildFindGroup(ScriptStringExpression* text);
    // play_note and the engine parameter reads inside an expression.
    ScriptExpression* BuildStatementExpression(ScriptStatement* statement);
    ScriptExpression* BuildArrayEqual(const char* name1, const char* name2);
    ScriptStringExpression* BuildGetEngineParDisp(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                                  ScriptExpression* d);
    ScriptStringExpression* BuildGetEngineParDispMulti(ScriptExpression* a, ScriptExpression* b,
                                                       ScriptExpression* c, ScriptExpression* d);

    // The built-in commands with operands of their own; each checks where
    // it may stand and returns null after reporting why not.
    ScriptStatement* BuildPlayNote(ScriptExpression* note, ScriptExpression* velocity, ScriptExpression* offset,
                                   ScriptExpression* duration);
    ScriptStatement* BuildSetMidi(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c, ScriptExpression* d);
    ScriptStatement* BuildRedirectMidi(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c);
    ScriptStatement* BuildRedirectOutput(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c);
    // Codes 't' change_tune, 'p' change_pan, 'v' change_vol.
    ScriptStatement* BuildChangeEventParameter(char code, ScriptExpression* a, ScriptExpression* b,
                                               ScriptExpression* c);
    ScriptStatement* BuildFadeIn(ScriptExpression* a, ScriptExpression* b);
    ScriptStatement* BuildFadeOut(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c);
    ScriptStatement* BuildSetEventPar(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c);
    ScriptStatement* BuildGetEnginePar(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                       ScriptExpression* d);
    ScriptStatement* BuildGetEngineParMulti(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                            ScriptExpression* d);
    ScriptStatement* BuildSetEnginePar(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                       ScriptExpression* d, ScriptExpression* e);
    ScriptStatement* BuildSetEngineParMulti(ScriptExpression* a, ScriptExpression* b, ScriptExpression* c,
                                            ScriptExpression* d, ScriptExpression* e);
    ScriptStatement* BuildLoadIrSample(ScriptStringExpression* text, ScriptExpression* a, ScriptExpression* b);
    ScriptStatement* BuildLoadIrSampleMulti(ScriptStringExpression* text, ScriptExpression* a, ScriptExpression* b,
                                            ScriptExpression* c);
    ScriptStatement* BuildLoadPatch(ScriptStringExpression* text, ScriptExpression* a);
    ScriptStatement* BuildMoveControl(const char* name, ScriptExpression* x, ScriptExpression* y);
    // The user-interface commands on a named control.
    ScriptStatement* BuildAddMenuItem(const char* name, ScriptStringExpression* text, ScriptExpression* value);
    ScriptStatement* BuildSetText(const char* name, ScriptStringExpression* text, bool addLine);
    ScriptStatement* BuildSetKnobLabel(const char* name, ScriptStringExpression* text);
    ScriptStatement* BuildSetKnobUnit(const char* name, ScriptExpression* unit);
    ScriptStatement* BuildMessage(ScriptStringExpression* text);

    // The evaluators, on the thread that runs the script: an integer
    // (conditions give 0), a truth value (integers give false), and a text
    // of at most 320 characters into a buffer of 321 bytes.
    int32_t EvaluateInteger(const ScriptExpression* node);
    bool EvaluateCondition(const ScriptExpression* node);
    void EvaluateString(const ScriptStringExpression* node, char* text);
    // A string variable's text, or element i's when indexed, into a buffer
    // of 321 bytes; an element outside the array warns and reads empty.
    void ReadStringVariable(int32_t id, bool indexed, int32_t index, char* text);

    // A builder ran out of memory: it gives no node, and the parse ends at
    // the next token as at a syntax error, so that what the parser holds is
    // freed by its own clean-up.
    void NoteOutOfMemory() { outOfMemory = true; }

    // Declarations; they make no statement.
    void DeclareVariable(const char* name, char letter, ScriptExpression* size, ScriptExpression* initial);
    // A control: its record and variable, and for a knob, value edit,
    // label or table the statement that sets its range or size when the
    // init callback runs.
    ScriptStatement* DeclareUiControl(const char* name, char code, ScriptExpression* size, ScriptExpression* a,
                                      ScriptExpression* b, ScriptExpression* c);

    // The condition list of the scripts of one instrument. Each takes over
    // the name and releases it through the scanner.
    void SetCondition(char* name);
    void ResetCondition(char* name);
    // 1 listed, 0 not listed, -1 without a list.
    int TestCondition(char* name);
    // Sets and resets on the condition list what the last compilation set
    // and reset there, in its order: a script that is kept while other
    // scripts of its instrument compile again leaves the list as its own
    // compilation did.
    void ReplayConditions();

    // Stamps a new node with the scanner's line and enters it in the
    // registry of the running compilation.
    void RegisterNode(ScriptNode* node);
    // Takes a node out of the registry and deletes it; only for nodes whose
    // links are empty (folded constants).
    void DiscardNode(ScriptNode* node);
    // Leaves a construct out after an error: it is freed when the
    // compilation ends (or with the rest when a syntax error discards all).
    void DropNode(ScriptNode* node);
    // The id of a user variable by name (letter case ignored), -1 when none;
    // a polyphonic one outside note and release callbacks is refused.
    int32_t LookupVariable(const char* name);
    // The id of a user variable by name (letter case ignored), -1 when none;
    // no callback is checked and nothing is reported.
    int32_t FindVariable(const char* name) const;
    // Declares a variable of a kind (outside the init callback only with
    // the permission): its id, or -1 when it cannot be declared. The value
    // is an integer's value, a polyphonic variable's initial value, an
    // array's cell count, an alias's target index or a control's index.
    int32_t AddVariable(const char* name, int32_t kind, int32_t value, bool outsideInit);
    // The most a script's variables may hold, the records of its controls
    // and what its menus and labels grow by included: a declaration past it
    // ends the compilation with an error, as a syntax error does; a menu
    // entry or label line past it is refused with the run's error.
    static constexpr int64_t VariableMemoryLimit = int64_t(16) << 20;
    // What the program's variables and controls hold, in bytes.
    int64_t GetVariableMemory() const { return variableMemory; }
    // The constant of a predefined name: its id 0..268, or -1.
    int32_t FindBuiltinConstant(const char* name) const;
    // The variable at a table index, aliases followed; null for none. Most
    // are no alias and are found in one step.
    ScriptVariable* GetVariable(int32_t index) const
    {
        if (uint32_t(index) < variables.size() && variables[std::size_t(index)]->kind != ScriptVariable::Alias)
            return variables[std::size_t(index)].get();
        return FollowAliases(index);
    }
    // make_persistent of a user variable: at once, while compiling the init
    // callback; it makes no statement.
    void MakePersistent(const char* name);
    // search(%a, v) and num_elements(%a); a refused array gives the
    // constant 0.
    ScriptExpression* BuildSearch(const char* name, ScriptExpression* value);
    ScriptExpression* BuildNumElements(const char* name);
    // The cells of a built-in array by variable id: a fixed size, the
    // current length of a list the engine fills for the event, 0 for a
    // scalar, -1 for no built-in.
    int32_t GetBuiltinArraySize(int32_t id) const;
    // array_equal: the same size and the same values, read now; sizes that
    // differ warn (ScriptArrayCommands.cpp).
    bool CompareArrays(int32_t a, int32_t b);

    // The value of a variable id at an index: a user variable, a run-time
    // variable read from the event, this Script and the engine, 0 for any
    // other id. `line` is the one the index warnings print.
    int32_t ReadVariable(int32_t id, int32_t index, int32_t line);
    // The scanner's line, 0 outside a compilation.
    int32_t CurrentLine() const;
    // Frees a name text the scanner handed out.
    void ReleaseName(char* name);
    // Whether the scanning machinery failed in this compilation.
    bool ScanFailed() const;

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
    const ScriptControl* FindControl(int32_t kind, int32_t index) const
    {
        return const_cast<Script*>(this)->GetControl(kind, index);
    }
    int32_t GetControlCount(int32_t kind) const
    {
        return kind >= 0 && kind < ScriptControlKindCount ? int32_t(controls[kind].size()) : 0;
    }
    // Replaces the list's entries with one "name value" text per variable
    // made persistent, in declaration order.
    void GetPersistentVariables(std::vector<String>& list) const;
    // Stores one "name value" entry into the variable that now bears the
    // name, whatever its persistent flag; anything that does not fit is
    // ignored without a message.
    void ApplyPersistentText(const char* entry);
    // The init callback's _read_persistent_var: applies and removes the
    // first pending entry of that name (case kept).
    void ReadPersistentVariable(const char* name);
    // After the init callback: every pending entry, in order; the list ends
    // empty.
    void ApplyPendingPersistentValues();

    // Sets the work cost of every statement of the program. A compilation
    // does it at its end; a program made by calling the builders directly
    // does it itself.
    void MeasureProgram();
    // Runs the program's callback of that kind on the event (for a
    // ui_control event, the callback of the control the event names); a
    // script that ignores the event sets its ignoring-script field. Answers
    // 0 when there is no such callback, else the run's result flags.
    int32_t RunCallback(int32_t kind, EventRecord& record);
    // Continues a callback that waited, from the statement it stopped at,
    // with the event's time at the wait's; with headway steps, its first
    // statement whatever it costs and that many steps run whatever the
    // chunk's work has left, up to twice the chunk's steps; answers the
    // result flags (0 for a record without an event).
    int32_t ResumeWait(ScriptWaitRecord& wait, int64_t headwaySteps = 0);
    // Walks the statements from first on; a statement used as a value
    // leaves it in result. Answers whether the walk ran to the end of its
    // statements, rather than stopping at exit, a wait or an assignment to
    // a run-time variable.
    bool ExecuteStatements(const ScriptStatement* first, int32_t* result);
    // Runs one user-interface statement (a control declaration's run-time
    // part, add_menu_item, add_text_line, set_text, set_knob_label,
    // set_knob_unit, move_control, make_perfview); other kinds do nothing.
    void RunControlStatement(const ScriptStatement& statement);
    // Runs one statement of the engine parameters and the worker's jobs
    // (the _get_engine_par / _set_engine_par families, the IR sample and
    // patch loads, _unload_slot, _reset_engine); a read leaves its value in
    // result, and without a result place only evaluates its arguments.
    void RunEngineParameterStatement(const ScriptStatement& statement, int32_t* result);
    // The text of _get_folder and of the engine parameters' display texts.
    void EvaluateEngineParameterText(const ScriptStringExpression& node, char* text);
    // The ui_control callback that a control variable's record holds: the
    // last one compiled for the control; null when there is none, or when
    // the program no longer holds it.
    const ScriptCallback* FindControlCallback(int32_t variableId) const;

    // Installs a table of n entries, first copying into it the first
    // min(current count, n) entries of the current table, and hands back the
    // previous table (null when there was none) for the caller to free.
    int16_t* SwapGroupTable(int16_t* table, int32_t n);
    int16_t* ReplaceGroupListBuffer(int16_t* table, int32_t n) { return SwapGroupTable(table, n); }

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
    // Before a note callback: slot `to` of every polyphonic variable takes
    // the value of slot `from`, or the declared initial value when `from` is
    // negative; nothing when they are equal.
    void SetPolyphonicSlot(int32_t from, int32_t to);
    void SwitchNoteHandle(int32_t from, int32_t to) { SetPolyphonicSlot(from, to); }

    int32_t GetGroupTableCount() const { return groupTableCount; }
    const int16_t* GetGroupTable() const { return groupTable; }

    ScriptHost* engine = nullptr;
    // -1 for multi scripts.
    int32_t instrumentAddress = -1;
    int32_t slotIndex = -1;
    // The kind of the callback being compiled or run; 0 for none.
    int32_t currentCallbackKind = ScriptCallbackNone;
    // The instrument's condition list; null for a multi script and for the
    // editor's check.
    ScriptStringList* strings = nullptr;
    // Bit 0: the last run reached its end without waiting; bit 1: it started
    // a note with play_note.
    int32_t resultFlags = 0;
    // The event the running callback runs for: a NoteRecord for note and
    // release callbacks, a ControllerRecord for controller, rpn and nrpn, an
    // InputEvent for midi_in, a ScriptUiRecord for ui_control; null while
    // nothing runs (a compilation reads no event).
    EventRecord* currentEvent = nullptr;
    // The rack slots the current MIDI event reaches (%SLOTS_AFFECTED).
    static constexpr int32_t AffectedSlotCapacity = 64;
    int16_t affectedSlots[AffectedSlotCapacity] = {};
    int16_t affectedSlotCount = 0;
    // Entries used in the group table (%GROUPS_AFFECTED).
    int16_t affectedGroupCount = 0;
    // What the last parse ended with: 0 accepted, 1 stopped at a syntax
    // error, 2 the parse stack overflowed; -1 before any.
    int parseResult = -1;

    static constexpr int32_t ControlsPerKind = 36;
    // The declared controls, per kind in declaration order; a deque, so that
    // a declaration moves no record the editor may be reading.
    std::deque<ScriptControl> controls[ScriptControlKindCount];
    // "name value" entries the engine hands in before the init callback
    // runs; kept through ClearProgram.
    std::vector<String> pendingPersistentValues;
    // Set by the runtime on the audio thread, taken by the editor: a
    // user-interface variable was assigned; a control was declared or
    // changed, the program cleared, or the init callback started.
    std::atomic<bool> valuesChanged{false};
    std::atomic<bool> controlsChanged{false};
    // Names the program: a new number, unique in the process, whenever the
    // program is cleared or compiled. A ui_control event carries the number
    // of the program whose control was operated, and a later program, which
    // may give the same variable to another control, does not run it.
    std::atomic<uint32_t> program{0};
    std::vector<std::unique_ptr<ScriptVariable>> variables;
    ScriptCallback* callbacks = nullptr;
    String errorText;
    String warningText;
    int32_t errorLine = 0;
    int32_t warningLine = 0;

private:
    // Empties the registry; frees what was dropped.
    void FinishRegistry();
    // Frees every node built so far, linked or not, and forgets the program.
    void DiscardAllNodes();
    ScriptLexer* Lexer() const;

    // The walk with its loop count so far, bounded by the chunk's work
    // budget when there is one (ScriptExecution.cpp).
    bool Walk(const ScriptStatement* first, int32_t* result, int32_t whileIterations, ScriptWorkBudget* budget);
    // Suspends the walk before a statement: a wait of ticks from the
    // event's time, or forWork until ticks from this chunk's start (the
    // next chunk) with its loop count kept. Answers whether the engine took
    // the record.
    bool Suspend(const ScriptStatement* resume, int64_t ticks, int32_t whileIterations, bool forWork);
    // Stops the walk before a statement because the chunk's work is spent:
    // it goes on first in the next chunk, with its loop count.
    void StopForSpentWork(const ScriptStatement* resume, int32_t whileIterations, ScriptWorkBudget& budget);
    // Assignment, inc and dec; false when the walk must end
    // (ScriptAssignment.cpp).
    bool Assign(const ScriptStatement& statement);
    // Assign for every kind of target.
    bool AssignByKind(const ScriptStatement& statement);
    // A run-time warning formatted with the statement's line and the
    // instrument address, into a buffer of its own.
    void ReportStatementWarning(const char* format, const ScriptStatement& statement);
    // The commands on events, notes and MIDI; a statement used as a value
    // leaves it in result. False when the walk must end
    // (ScriptNoteCommands.cpp).
    bool RunEventCommand(const ScriptStatement& statement, int32_t* result);
    bool RunPlayNote(const ScriptStatement& statement, int32_t* result);
    void SetGroupAllowed(int32_t group, bool allowed);
    void SendController(int32_t kind, int32_t number, int32_t value);
    void SendMidi(int32_t channel, int32_t command, int32_t byte1, int32_t byte2);
    void RedirectNoteOutput(int32_t id, int32_t type, int32_t index);
    // sort; false when its target cannot be sorted, which ends the walk
    // (ScriptArrayCommands.cpp).
    bool SortArray(const ScriptStatement& statement);
    // The elements array_equal compares: a user array's cells, a built-in
    // array's fixed size or its list's current length.
    int32_t ArraySize(int32_t id) const;
    // EvaluateInteger of the built-in functions; 0 for every kind that is
    // no function.
    int32_t EvaluateFunction(const ScriptExpression* node);
    // GetVariable through a chain of aliases.
    ScriptVariable* FollowAliases(int32_t index) const;
    // Reads of the run-time variables (ScriptBuiltinVariables.cpp).
    int32_t ReadBuiltinVariable(int32_t id, int32_t index, int32_t line);
    // The first variable of each name, by its name in lower case.
    std::unordered_map<std::string, int32_t> variableIndex;
    std::vector<ScriptNode*> nodeRegistry;
    // Counts bytes against this script's bound and its host's: false, with
    // nothing counted and the bound's message, past either.
    static constexpr std::size_t MemoryMessageSize = 96;
    bool TakeMemory(int64_t bytes, char (&message)[MemoryMessageSize]);
    // Counts a new variable's or control's bytes; past a bound, reports it
    // and ends the compilation (false).
    bool ChargeVariableMemory(int64_t bytes);
    // Counts the bytes a control is about to grow by as a callback runs (a
    // menu's entries, a label's text); past a bound, reports it as the
    // run's error, "command(): bound (refusal)", and answers false: the
    // statement then leaves the control as it was. Allocates nothing.
    bool ChargeControlMemory(std::size_t bytes, const char* command, const char* refusal);
    // Gives back a charge whose growth found no memory after all.
    void ReturnControlMemory(std::size_t bytes);
    // Moves the count of the program's variable memory to a host's.
    void CountVariableMemoryWith(ScriptHost* host);
    // Gives the program's variable memory back to the host.
    void ReleaseVariableMemory();
    int64_t variableMemory = 0;
    // The host the memory was counted with.
    ScriptHost* memoryHost = nullptr;
    // The compilation ended past a memory bound: its error stays the one
    // reported.
    bool memoryBoundPassed = false;
    // The condition list's edits of the last compilation, in text order:
    // the name and whether it was set (else reset).
    struct ConditionEdit {
        String name;
        bool set;
    };
    std::vector<ConditionEdit> conditionEdits;
    // Set when the running callback must end after the statement being
    // walked, even from inside an expression (a full event queue).
    bool runEnded = false;
    // The compilation's scanner, while one runs.
    ScriptLexer* compilingLexer = nullptr;
    // The parser was told of a failed scan once; later reads give the end.
    bool scanFailureSignalled = false;
    // A builder of this compilation ran out of memory.
    bool outOfMemory = false;
    int16_t* groupTable = nullptr;
    int32_t groupTableCount = 0;
    uint32_t heldKeys[4] = {};
};
