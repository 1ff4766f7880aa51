// Reading variables: the compile side turns a predefined constant into its
// value and checks where a run-time variable may be read; the run side
// reads every variable id, the run-time variables from the running event,
// this Script and the engine.

#include "script/EventRecords.h"
#include "script/Script.h"
#include "script/ScriptBuilderGuard.h"
#include "script/ScriptBuiltinNames.h"
#include "script/ScriptCommandRules.h"
#include "script/ScriptHost.h"
#include "script/ScriptVariableStorage.h"

#include <cstdio>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// The run-time variables by variable id (their name's id less 269).
enum BuiltinVariable : int32_t {
    // The order is fixed by the name table: an entry's value plus 269 is the id of its name, so Cc
    // is name 269 and SlotType, entry 30, is name 299. Inserting or moving an entry shifts the
    // entries after it against both the names and the Variables table.
    Cc,
    CcTouched,
    EventNote,
    EventVelocity,
    CcNum,
    EventId,
    EventPar,
    GroupsAffected,
    SlotsAffected,
    NoteHeld,
    KeyDown,
    KeyDownOct,
    NoteDuration,
    DistanceBarStart,
    DurationBar,
    SignatureNum,
    SignatureDenom,
    DurationQuarter,
    DurationEighth,
    DurationSixteenth,
    DurationQuarterTriplet,
    DurationEighthTriplet,
    DurationSixteenthTriplet,
    EngineUptime,
    MidiChannel,
    MidiCommand,
    MidiByte1,
    MidiByte2,
    RpnAddress,
    RpnValue,
    SlotType,
    NumGroups,
    NumZones,
    PlayedVoicesTotal,
    PlayedVoicesInst,
    // Comes out as 35, one past PlayedVoicesInst at 34, and so equals BuiltinNameCount less
    // BuiltinConstantCount (304 - 269). It sizes the Variables table and bounds the ids checked
    // before that table is indexed.
    BuiltinVariableCount,
};

// The built-in lists whose length is how far the engine filled them.
constexpr int32_t GroupsAffectedId = 7;
// This and the id above repeat the enum's values for GroupsAffected and SlotsAffected, and have to
// change with them if the enum is reordered.
constexpr int32_t SlotsAffectedId = 8;

// Where the compiler lets a run-time variable be read.
enum Rule : uint8_t { Anywhere, InstrumentOnly, MultiOnly, RpnOrNrpn, MidiIn, NoteReleaseOrMidiIn, Controller, NotInit };

struct VariableInfo {
    // Checked when a read is compiled, by BuildVariableRead; the run side does not test it again.
    Rule rule;
    // Cells of an array; 0 for a scalar and for a list the engine fills.
    int32_t cells;
};

// Indexed by BuiltinVariable, so the rows stand in the enum's order: row 6, {NoteReleaseOrMidiIn,
// 4}, belongs to EventPar, whose read accepts 0 to 3. A row left out at the end would not fail to
// compile but become {Anywhere, 0}, since Anywhere is the rule with value 0.
constexpr VariableInfo Variables[BuiltinVariableCount] = {
    {NotInit, 129},
    {Controller, 129},
    {NoteReleaseOrMidiIn, 0},
    {NoteReleaseOrMidiIn, 0},
    {Controller, 0},
    {NoteReleaseOrMidiIn, 0},
    {NoteReleaseOrMidiIn, 4},
    {Anywhere, 0},
    {Anywhere, 0},
    {NoteReleaseOrMidiIn, 0},
    {Anywhere, 128},
    {NoteReleaseOrMidiIn, 12},
    {Anywhere, 128},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {Anywhere, 0},
    {MidiIn, 0},
    {MidiIn, 0},
    {MidiIn, 0},
    {MidiIn, 0},
    {RpnOrNrpn, 0},
    {RpnOrNrpn, 0},
    {MultiOnly, 64},
    {InstrumentOnly, 0},
    {InstrumentOnly, 0},
    {Anywhere, 0},
    {InstrumentOnly, 0},
};

// The message of a rule that does not hold, null when it holds.
const char* RuleRefusal(Rule rule, int32_t callback, bool multi)
{
    // A returned text is a format with one "%s", which ReportNamedError fills with the variable's
    // name. The rules that name callbacks also refuse code outside any callback, while NotInit
    // refuses the init callback alone.
    switch (rule) {
    case Anywhere: return nullptr;
    case InstrumentOnly: return multi ? "variable \"%s\" may only be used in an instrument script!" : nullptr;
    case MultiOnly: return multi ? nullptr : "variable \"%s\" may only be used in a multi script!";
    case RpnOrNrpn:
        return callback == ScriptCallbackRpn || callback == ScriptCallbackNrpn
                   ? nullptr
                   : "variable \"%s\" may only be used in a rpn / nrpn callback!";
    case MidiIn: return callback == ScriptCallbackMidiIn ? nullptr : "variable \"%s\" may only be used in a midi_in callback!";
    case NoteReleaseOrMidiIn:
        return callback == ScriptCallbackNote || callback == ScriptCallbackRelease || callback == ScriptCallbackMidiIn
                   ? nullptr
                   : "variable \"%s\" may only be used in a note or release callback!";
    case Controller:
        return callback == ScriptCallbackController ? nullptr
                                                    : "variable \"%s\" may only be used in a controller callback!";
    case NotInit: return callback == ScriptCallbackInit ? "variable \"%s\" may not be used in an init callback!" : nullptr;
    }
    return nullptr;
}

// Truncation toward zero as the processor does it: a value outside the
// 32-bit range (or not a number) gives the most negative value.
int32_t Truncate(double value)
{
    // The test is negated so that a NaN, which fails both comparisons, also takes this branch;
    // converting such a value to int32_t would be undefined. The lower bound is one below the
    // smallest integer because -2147483648.5 still truncates to a value that fits.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The fields of the running event, by the record its callback runs for.
struct EventFields {
    int32_t position = 0;
    // Stays -1 when no event is running, which makes the Cc and CcTouched reads give 0 instead of
    // asking the engine.
    int32_t channel = -1;
    int32_t id = 0;
    // A MIDI event's command, a note's flags.
    int32_t command = 0;
    // The two data values depend on the callback: key and velocity for note and release, address
    // and value for rpn and nrpn, the two MIDI bytes for midi_in.
    int32_t data1 = 0;
    int32_t data2 = 0;
    // Points into the event record itself, so it is usable just as long as that record. It stays
    // null for controller, rpn and nrpn callbacks, where an EventPar read then gives 0.
    const int32_t* parameters = nullptr;
};

// Flattens the record types into one set of fields, so that the reads need not know which record
// they come from. The callback kind alone selects the cast, and nothing checks it: event and
// callback must belong together. Without an event the defaults are returned.
EventFields FieldsOf(const EventRecord* event, int32_t callback)
{
    EventFields f;
    if (event == nullptr)
        return f;
    // The stored time counts 1/1024 samples; the sign is kept.
    f.position = event->time >> 10;
    f.channel = event->channel;
    f.id = event->id;
    // Time, channel and id come from the common base and are already set; the cases add what the
    // derived record holds.
    switch (callback) {
    case ScriptCallbackNote:
    case ScriptCallbackRelease: {
        const auto* note = static_cast<const NoteRecord*>(event);
        f.command = note->flags;
        f.data1 = note->key;
        f.data2 = note->velocity;
        f.parameters = note->noteParams;
        break;
    }
    case ScriptCallbackController:
    case ScriptCallbackRpn:
    case ScriptCallbackNrpn: {
        const auto* controller = static_cast<const ControllerRecord*>(event);
        f.command = controller->type;
        f.data1 = controller->data1;
        f.data2 = controller->data2;
        break;
    }
    case ScriptCallbackMidiIn: {
        const auto* input = static_cast<const InputEvent*>(event);
        f.command = input->type;
        f.data1 = input->data1;
        f.data2 = input->data2;
        f.parameters = input->noteParams;
        break;
    }
    // For other callbacks, such as init and ui_control, command and data stay 0.
    default: break;
    }
    return f;
}

// Whether a user variable of that name exists, in any callback; a name the
// lookup found no memory for counts as declared, so that nothing more is
// reported, and the compilation ends.
bool IsDeclared(Script& script, const char* name)
{
    try {
        return script.FindVariable(name) >= 0;
    } catch (const std::bad_alloc&) {
        script.NoteOutOfMemory();
        return true;
    }
}

} // namespace

int32_t Script::GetBuiltinArraySize(int32_t id) const
{
    // The two lists are answered before the table, where their cell count is 0. For other ids, 0
    // means a scalar and -1 means that the id is no run-time variable.
    if (id == GroupsAffectedId)
        return affectedGroupCount;
    if (id == SlotsAffectedId)
        return affectedSlotCount;
    return id >= 0 && id < BuiltinVariableCount ? Variables[id].cells : -1;
}

// Tries the name as a predefined constant first, then as a variable. With whole set, the name is
// passed as a ref argument and a Reference node to a user variable results; otherwise a Variable
// node, or a Constant node when the value is already known. A refused name or place is reported
// here, and for a plain read a node is still built.
ScriptExpression* Script::BuildVariableRead(const char* name, ScriptExpression* index, bool whole)
{
    int32_t constant = FindBuiltinConstant(name);
    if (constant >= 0) {
        // A constant has no cells, so the index is given up on both paths that follow.
        DropNode(index);
        if (whole) {
            ReportError("non-user-defined variables are not allowed as ref arguments");
            return nullptr;
        }
        return BuildConstant(BuiltinConstantValues[constant]);
    }
    int32_t id = LookupVariable(name);
    // A polyphonic variable the lookup refused keeps that refusal as the
    // message: it is declared.
    if (id == -1 && !IsDeclared(*this, name))
        ReportNamedError(*this, "variable \"%s\" was not declared", name);
    if (whole) {
        // True for the run-time variables and also for -1, so a name that was not found ends here
        // too.
        if (id < FirstVariableId) {
            ReportError("non-user-defined variables are not allowed as ref arguments");
            DropNode(index);
            return nullptr;
        }
        return GuardBuilder(*this, [&] {
            auto* node = new ScriptExpression;
            node->kind = ScriptExpression::Reference;
            node->value = id;
            RegisterNode(node);
            return node;
        });
    }
    // A negative instrumentAddress marks a multi script. The refusal is reported but does not
    // return: the node below is built all the same.
    if (id >= 0 && id < BuiltinVariableCount) {
        if (const char* refusal = RuleRefusal(Variables[id].rule, currentCallbackKind, instrumentAddress < 0))
            ReportNamedError(*this, refusal, name);
    }
    // A user variable declared constant is folded like a predefined one. ReadVariable can supply
    // its value during compilation because that path needs neither event nor engine.
    if (id >= FirstVariableId && variables[std::size_t(id - FirstVariableId)]->kind == ScriptVariable::Constant) {
        DropNode(index);
        return BuildConstant(ReadVariable(id, 0, CurrentLine()));
    }
    // The id may still be -1 here after a reported name; ReadVariable gives 0 for it.
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->kind = ScriptExpression::Variable;
        node->value = id;
        node->a = index;
        // Counts the levels of nesting: a scalar read has depth 1, and %a[$b] has depth 2.
        node->depth = 1 + (index != nullptr ? index->depth : 0);
        RegisterNode(node);
        return node;
    });
}

// Divides the ids into three ranges: 0 to 34 go to ReadBuiltinVariable, the remaining ids below
// FirstVariableId, -1 included, give 0, and from FirstVariableId on the difference is the position
// of a user variable. A read that cannot be served gives 0 and does not stop the script.
int32_t Script::ReadVariable(int32_t id, int32_t index, int32_t line)
{
    if (id >= 0 && id < BuiltinVariableCount)
        return ReadBuiltinVariable(id, index, line);
    if (id < FirstVariableId)
        return 0;
    const ScriptVariable* variable = GetVariable(id - FirstVariableId);
    if (variable == nullptr)
        return 0;
    auto outOfBounds = [&] {
        // Formatted in place: reads run on the audio thread.
        char message[256];
        std::snprintf(message, sizeof message,
                      "array index out of bounds (using default value 0)! Line: %d, Program: %d", int(line),
                      int(instrumentAddress));
        ReportRuntimeWarning(message);
        return 0;
    };
    switch (variable->kind) {
    case ScriptVariable::Integer:
    case ScriptVariable::Constant: return static_cast<const IntegerVariable*>(variable)->value;
    // Holds one value per note, selected by the handle of the running note. The callback kind is
    // tested before the cast because only in note and release callbacks is the current event taken
    // to be a NoteRecord.
    case ScriptVariable::Polyphonic: {
        if ((currentCallbackKind != ScriptCallbackNote && currentCallbackKind != ScriptCallbackRelease) ||
            currentEvent == nullptr)
            return 0;
        int32_t slot = static_cast<const NoteRecord*>(currentEvent)->scriptHandle;
        if (slot < 0 || slot >= PolyphonicVariable::SlotCount)
            return 0;
        return static_cast<const PolyphonicVariable*>(variable)->slots[slot];
    }
    case ScriptVariable::IntegerArray: {
        const std::vector<int32_t>& cells = static_cast<const IntegerArrayVariable*>(variable)->cells;
        // The negative test comes first, as the cast to size_t would turn -1 into a huge number.
        if (index < 0 || std::size_t(index) >= cells.size())
            return outOfBounds();
        return cells[std::size_t(index)];
    }
    // For controls the variable's own value is no script value but the position of the control in
    // the table of its kind; the script value lies in the control.
    case ScriptVariable::Button:
    case ScriptVariable::Knob:
    case ScriptVariable::ValueEdit: {
        const ScriptControl* control =
            GetControl(ControlTableOf(variable->kind), static_cast<const IntegerVariable*>(variable)->value);
        return control != nullptr ? control->value.load(std::memory_order_relaxed) : 0;
    }
    case ScriptVariable::Menu: {
        const ScriptControl* control =
            GetControl(ScriptControlMenu, static_cast<const IntegerVariable*>(variable)->value);
        // The editor may select another entry meanwhile: one read decides.
        const int32_t selected = control != nullptr ? control->value.load(std::memory_order_relaxed) : -1;
        // A missing control was turned into -1 above, so this test also keeps the null pointer
        // from being used. The result is the value given to the entry, not its position: with
        // entries valued 10, 20 and 30, selection 1 reads 20.
        if (selected < 0 || selected >= control->items.Count())
            return 0;
        return control->items.Value(selected);
    }
    case ScriptVariable::Table: {
        const ScriptControl* control =
            GetControl(ScriptControlTable, static_cast<const IntegerVariable*>(variable)->value);
        if (control == nullptr)
            return 0;
        // Checked against the declared size and against the fixed capacity of the cell array, so a
        // size above the capacity cannot lead past its end.
        if (index < 0 || index >= control->tableSize || index >= ScriptControl::TableCapacity)
            return outOfBounds();
        return control->tableValues[index];
    }
    // Kinds without an integer to read, such as Label, give 0.
    default: return 0;
    }
}

// Gathers the event's fields once, then answers in two steps: the first switch serves what the
// event, this Script or a single engine call can give, the second what is computed from the
// transport. The line number is not used, so these warnings carry none.
int32_t Script::ReadBuiltinVariable(int32_t id, int32_t index, int32_t)
{
    // While compiling (a control's size) no callback runs: there is no event,
    // and the engine's state belongs to the running callbacks.
    if (compilingLexer != nullptr || engine == nullptr)
        return 0;
    const EventFields event = FieldsOf(currentEvent, currentCallbackKind);
    auto warn = [&](const char* message) {
        ReportRuntimeWarning(message);
        return 0;
    };
    switch (id) {
    case Cc:
    case CcTouched:
        // The event an earlier run left may carry no engine channel.
        if (event.channel < 0 || event.channel >= 64 || index < 0 || index > 128)
            return 0;
        return id == Cc ? engine->GetScriptController(event.channel, index)
                        : int32_t(engine->IsScriptControllerTouched(event.channel, index));
    case EventNote: return event.data1;
    case EventVelocity: return event.data2;
    // 176 is the MIDI control change status. Other controller events give 128, one past the
    // controller numbers 0 to 127 and still a valid index into the 129 cells of Cc and CcTouched.
    case CcNum: return event.command == 176 ? event.data1 : 128;
    case EventId: return event.id;
    case EventPar:
        if (index < 0 || index > 3)
            return warn("index out of range for %EVENT_PAR");
        return event.parameters != nullptr ? event.parameters[index] : 0;
    case GroupsAffected: {
        const int16_t* table = GetGroupTable();
        // The count and the table are kept apart, so the index has to lie within both, and the
        // table must exist before it is read.
        if (index < 0 || index >= affectedGroupCount || index >= GetGroupTableCount() || table == nullptr)
            return warn("index out of bounds");
        return table[index];
    }
    case SlotsAffected:
        if (index < 0 || index >= affectedSlotCount || index >= AffectedSlotCapacity)
            return warn("index out of bounds");
        return affectedSlots[index];
    case NoteHeld: return (event.command & 2) != 0 ? 1 : 0;
    case KeyDown:
        if (index < 0 || index > 127)
            return warn("index out of range for %KEY_DOWN");
        return IsKeyHeld(index) ? 1 : 0;
    case KeyDownOct:
        if (index < 0 || index > 11)
            return warn("index out of range for %KEY_DOWN_OCT");
        // Steps through the octaves of one pitch class: index 0 tests keys 0, 12, up to 120, and
        // index 7 ends at 127. One held key is enough.
        for (int32_t key = index; key < 128; key += 12)
            if (IsKeyHeld(key))
                return 1;
        return 0;
    case NoteDuration: {
        if (index < 0 || index > 127)
            return 0;
        const double rate = engine->GetScriptTransport().sampleRate;
        // Microseconds, rounded by the added 0.5: one sample at 44100 Hz is 22.68, which becomes
        // 23 instead of 22.
        return Truncate(double(engine->GetKeyDurationCount(index)) * 1000000.0 / rate + 0.5);
    }
    case MidiChannel: return event.channel;
    case MidiCommand: return event.command;
    case MidiByte1:
    case RpnAddress: return event.data1;
    case MidiByte2:
    case RpnValue: return event.data2;
    case SlotType: return index >= 0 && index <= 64 ? engine->GetSlotType(index) : 0;
    case NumGroups: return engine->GetScriptGroupCount(instrumentAddress);
    case NumZones: return engine->GetScriptZoneCount(instrumentAddress);
    case PlayedVoicesTotal: return engine->GetPlayedVoices(-1, true);
    case PlayedVoicesInst: return engine->GetPlayedVoices(instrumentAddress, true);
    default: break;
    }
    // The transport.
    const ScriptTransport t = engine->GetScriptTransport();
    // Taken from one copy of the transport, so rate, tempo and bar data in a result belong
    // together. A rate or tempo of zero makes the quotients infinite or NaN, which Truncate turns
    // into the most negative value.
    const double rate = t.sampleRate;
    const double tempo = t.tempo;
    switch (id) {
    case DistanceBarStart: {
        uint32_t p = uint32_t(event.position) + t.barPosition;
        // The event may lie past the next bar line. With a bar of 88200 samples, position 88000
        // and an event 300 samples on, 88300 becomes 100, which at 44100 Hz is 2267 microseconds.
        // One subtraction covers an event less than a bar ahead.
        if (p >= t.barLength)
            p -= t.barLength;
        return Truncate(double(p) / rate * 1000000.0);
    }
    case DurationBar: return Truncate(double(t.barLength) / rate * 1000000.0);
    case SignatureNum: return uint16_t(t.signatureNumerator);
    case SignatureDenom: return uint16_t(t.signatureDenominator);
    // Microseconds per quarter note: 60000000 divided by a tempo of 120 gives 500000, and the
    // eighth and sixteenth below give 250000 and 125000.
    case DurationQuarter: return Truncate(60000000.0 / tempo);
    case DurationEighth: return Truncate(30000000.0 / tempo);
    case DurationSixteenth: return Truncate(15000000.0 / tempo);
    case DurationQuarterTriplet: return Truncate(90000000.0 / tempo);
    case DurationEighthTriplet: return Truncate(45000000.0 / tempo);
    case DurationSixteenthTriplet: return Truncate(22500000.0 / tempo);
    // Milliseconds, unlike the durations above. The event's offset is added, so two events in the
    // same block can read different times.
    case EngineUptime: return Truncate(double(t.sampleCounter + uint32_t(event.position)) / rate * 1000.0);
    default: return 0;
    }
}
