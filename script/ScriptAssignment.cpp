// Assignment, inc and dec at run time, for every kind of variable: plain
// values, polyphonic values of the current note, array cells, texts, and
// the values of user-interface controls, which are held to their ranges.

#include "script/EventRecords.h"
#include "script/Script.h"
#include "script/ScriptArithmetic.h"
#include "script/ScriptVariableStorage.h"

#include <cstring>

namespace {

using S = ScriptStatement;
using V = ScriptVariable;

// These are the kinds only a string assignment may write; AssignByKind compares the answer with
// the statement's kind and ignores a mismatch.
bool TakesText(int32_t kind) { return kind == V::StringVariable || kind == V::StringArray; }

// A statement on one of these kinds must carry an index, and one on any other kind must not. A
// table counts although its cells lie in the control, not in the variable.
bool HasCells(int32_t kind) { return kind == V::IntegerArray || kind == V::StringArray || kind == V::Table; }

// Polyphonic access casts the current event to a NoteRecord, and that cast rests on this test.
bool InNoteOrRelease(int32_t kind) { return kind == ScriptCallbackNote || kind == ScriptCallbackRelease; }

constexpr const char* CellOutOfBounds = "array index out of bounds (assignment has no effect)! Line: %d, Program: %d";

} // namespace

// False comes back only from AssignByKind, for a target that is a built-in. A bad index or an
// unsuitable kind gives true, so the statement is skipped and the callback goes on.
bool Script::Assign(const ScriptStatement& statement)
{
    // Plain integers and integer array cells, most of what callbacks
    // assign, are written here; every other kind (aliases among them) as
    // its kind says, below.
    ScriptVariable* plain = FindTableVariable(*this, statement.target);
    if (plain == nullptr || statement.kind == S::StringAssignment)
        return AssignByKind(statement);
    const bool isAssignment = statement.kind == S::Assignment;
    // In an assignment operands[0] is the value, or the index when operands[1] holds the value;
    // inc and dec have at most an index in operands[0]. So x := 5 has {5}, a[2] := 5 has {2, 5}
    // and inc(a[2]) has {2}.
    const bool cell = statement.operands[isAssignment ? 1 : 0] != nullptr;
    const int32_t step = statement.kind == S::Inc ? 1 : -1;
    // An integer with an index, or an array without one, matches neither fast case and reaches
    // AssignByKind, which ignores it.
    if (plain->kind == V::Integer && !cell) {
        int32_t& value = static_cast<IntegerVariable&>(*plain).value;
        // The sum is made in 64 bits and then wrapped, so inc on 2147483647 gives -2147483648
        // without signed overflow.
        value = isAssignment ? EvaluateInteger(statement.operands[0]) : WrapToInt32(int64_t(value) + step);
        return true;
    }
    if (plain->kind == V::IntegerArray && cell) {
        const int32_t index = EvaluateInteger(statement.operands[0]);
        std::vector<int32_t>& cells = static_cast<IntegerArrayVariable&>(*plain).cells;
        // The unsigned cast covers both ends with one test: -1 becomes 4294967295, which is beyond
        // the array. The value operand is not evaluated when the index fails.
        if (uint32_t(index) >= cells.size()) {
            ReportStatementWarning(CellOutOfBounds, statement);
            return true;
        }
        // This reference is held while the value is evaluated, so evaluation must not resize the
        // array.
        int32_t& value = cells[uint32_t(index)];
        value = isAssignment ? EvaluateInteger(statement.operands[1]) : WrapToInt32(int64_t(value) + step);
        return true;
    }
    return AssignByKind(statement);
}

// The checks go from target to kind to index, and each must pass before the value is evaluated.
// Only then does the switch store it, in the variable itself or in the control it stands for.
bool Script::AssignByKind(const ScriptStatement& statement)
{
    // A run-time variable is no place to write: the callback ends here.
    if (statement.target < FirstVariableId)
        return false;
    ScriptVariable* variable = GetVariable(statement.target - FirstVariableId);
    if (variable == nullptr)
        return true;
    const int32_t kind = variable->kind;
    // Texts are stored by a string assignment only, and a string assignment
    // stores nothing else.
    if (TakesText(kind) != (statement.kind == S::StringAssignment))
        return true;
    // An element's index comes first among the operands, and is evaluated
    // before the value.
    const bool isAssignment = statement.kind == S::Assignment;
    const bool cell = statement.kind == S::StringAssignment ? statement.operands[0] != nullptr
                      : isAssignment                        ? statement.operands[1] != nullptr
                                                            : statement.operands[0] != nullptr;
    if (cell != HasCells(kind))
        return true;
    const int32_t index = cell ? EvaluateInteger(statement.operands[0]) : 0;
    // Returning true lets a case end with this call: the warning is given, nothing is stored and
    // the callback continues.
    auto outOfBounds = [&] {
        ReportStatementWarning(CellOutOfBounds, statement);
        return true;
    };
    // The new value from the old one.
    auto newValue = [&](int32_t old) {
        // The operand is evaluated when a case calls this, not earlier, so each case checks its
        // index or slot first and calls it once.
        if (isAssignment)
            return EvaluateInteger(statement.operands[cell ? 1 : 0]);
        return WrapToInt32(int64_t(old) + (statement.kind == S::Inc ? 1 : -1));
    };

    switch (kind) {
    case V::Integer: {
        auto& value = static_cast<IntegerVariable&>(*variable).value;
        value = newValue(value);
        return true;
    }
    case V::Polyphonic: {
        if (!InNoteOrRelease(currentCallbackKind) || currentEvent == nullptr)
            return true;
        // The note's handle picks the slot, so each handle in range has its own value. A note
        // whose handle is out of range has nowhere to store, and the statement is dropped
        // silently.
        const int32_t slot = static_cast<const NoteRecord*>(currentEvent)->scriptHandle;
        if (slot < 0 || slot >= PolyphonicVariable::SlotCount)
            return true;
        int32_t& value = static_cast<PolyphonicVariable&>(*variable).slots[slot];
        value = newValue(value);
        return true;
    }
    case V::IntegerArray: {
        std::vector<int32_t>& cells = static_cast<IntegerArrayVariable&>(*variable).cells;
        if (index < 0 || std::size_t(index) >= cells.size())
            return outOfBounds();
        cells[std::size_t(index)] = newValue(cells[std::size_t(index)]);
        return true;
    }
    case V::StringVariable:
    case V::StringArray: {
        // The text is built here in full before the target changes, so an expression may read the
        // variable it is assigned to. The extra char is for the terminator.
        char text[ScriptStringExpression::TextLimit + 1];
        if (kind == V::StringVariable) {
            EvaluateString(statement.text, text);
            static_cast<StringVariable&>(*variable).text.Assign(text);
            return true;
        }
        std::vector<ScriptText>& cells = static_cast<StringArrayVariable&>(*variable).cells;
        if (index < 0 || std::size_t(index) >= cells.size())
            return outOfBounds();
        EvaluateString(statement.text, text);
        cells[std::size_t(index)].Assign(text);
        return true;
    }
    default:
        break;
    }

    // For the control kinds the variable's integer names the control; the value the script sees is
    // kept in the control.
    ScriptControl* control = GetControl(ControlTableOf(kind), static_cast<IntegerVariable&>(*variable).value);
    if (control == nullptr)
        return true;
    auto changed = [&] { valuesChanged.store(true, std::memory_order_relaxed); };
    switch (kind) {
    case V::Button: {
        // Any nonzero assignment means pressed, so -5 stores 1. Inc and dec skip that step and are
        // only clamped: dec from 0 gives -1 and stores 0, where the nonzero rule would have made
        // it 1.
        int32_t v = newValue(control->value);
        if (isAssignment && v != 0)
            v = 1;
        control->value = v < 0 ? 0 : v > 1 ? 1 : v;
        changed();
        return true;
    }
    case V::Knob:
    case V::ValueEdit: {
        const bool knob = kind == V::Knob;
        // The limits may be declared in either order: minimum 100 and maximum 0 still give the
        // range 0 to 100.
        const int32_t low = control->minimum < control->maximum ? control->minimum : control->maximum;
        const int32_t high = control->minimum < control->maximum ? control->maximum : control->minimum;
        int32_t v = newValue(control->value);
        if (v < low) {
            v = low;
            ReportStatementWarning(knob ? "invalid knob value (clipped to min value)! Line: %d, Program: %d"
                                        : "invalid value_edit value (clipped to min value)! Line: %d, Program: %d",
                                   statement);
        } else if (v > high) {
            v = high;
            ReportStatementWarning(knob ? "invalid knob value (clipped to max value)! Line: %d, Program: %d"
                                        : "invalid value_edit value (clipped to max value)! Line: %d, Program: %d",
                                   statement);
        }
        control->value = v;
        changed();
        return true;
    }
    case V::Table: {
        // The size is checked against the capacity too, because tableValues has only that many
        // cells.
        if (index < 0 || index >= control->tableSize || index >= ScriptControl::TableCapacity)
            return outOfBounds();
        // A negative range makes the table two-sided: -50 allows -50 to 50, while 50 allows 0 to
        // 50.
        const int32_t range = control->tableRange;
        const int32_t low = range < 0 ? range : 0;
        const int32_t high = range < 0 ? WrapToInt32(-int64_t(range)) : range;
        int32_t v = newValue(control->tableValues[index]);
        if (v < low) {
            v = low;
            ReportStatementWarning("invalid table value (clipped to min value)! Line: %d, Program: %d", statement);
        } else if (v > high) {
            v = high;
            ReportStatementWarning("invalid table value (clipped to max value)! Line: %d, Program: %d", statement);
        }
        control->tableValues[index] = v;
        changed();
        return true;
    }
    case V::Menu: {
        // A menu's value is its selected item's; without items, or with a
        // selection that names none, nothing changes.
        const int32_t selected = control->value;
        const int32_t count = control->items.Count();
        if (selected < 0 || selected >= count)
            return true;
        // Inc and dec step the item's value, not its position. With item values 10, 20, 30 and the
        // first selected, assigning 30 stores position 2, but inc looks for 11, finds none and
        // only warns. Of items with equal values the first is selected.
        const int32_t v = newValue(control->items.Value(selected));
        for (int32_t i = 0; i < count; ++i) {
            if (control->items.Value(i) == v) {
                control->value = i;
                changed();
                return true;
            }
        }
        ReportStatementWarning("invalid menu value (assignment has no effect)! Line: %d, Program: %d", statement);
        return true;
    }
    default:
        // Labels and constants hold no value a script sets.
        return true;
    }
}
