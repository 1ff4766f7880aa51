// The run-time side of a script's user-interface controls: the settings a
// declaration stores when the init callback reaches it, the commands that
// change a control, and the ui_control callback a control's record names.
// They run on the thread that runs the script's callbacks; the editor reads
// the same records on its own thread (ScriptControl).

#include "script/ScriptHost.h"
#include "script/ScriptVariableStorage.h"

#include <algorithm>
#include <cstring>

namespace {

using S = ScriptStatement;

// Holds v to lo..hi, reporting the message when it had to.
int32_t Limited(Script& script, int32_t v, int32_t lo, int32_t hi, const char* message)
{
    if (v >= lo && v <= hi)
        return v;
    // Reports first, then goes on with the nearest end: 9 for a range of 1 to 6 becomes 6, and the
    // statement still runs.
    script.ReportRunError(message);
    return std::clamp(v, lo, hi);
}

} // namespace

// Evaluates the operands and the text, follows the target id to its variable and from there to the
// control's record, then applies the command to that record. Commands that find no record of the
// kind they need change no control.
void Script::RunControlStatement(const ScriptStatement& statement)
{
    const int32_t kind = statement.kind;
    // Handled before the target lookup, because this statement names no control; it needs the
    // engine instead and does nothing without one.
    if (kind == S::MakePerfview) {
        if (engine != nullptr)
            engine->MakePerformanceView(instrumentAddress, slotIndex);
        return;
    }
    // The kinds handled here lie between KnobDeclaration and SetKnobUnit, apart from MoveControl,
    // which is numbered elsewhere. A new kind outside that range is ignored until it is named in
    // this test.
    if (kind < S::KnobDeclaration || (kind > S::SetKnobUnit && kind != S::MoveControl))
        return;
    // Operands first, in argument order, the text last, as written.
    int32_t operands[3] = {};
    // The label is tested before the range of declarations, so that it gets two operands and not
    // three. Kinds that take text alone, such as SetText, end at 0.
    const int operandCount = kind == S::LabelDeclaration || kind == S::MoveControl ? 2
                             : kind <= S::TableDeclaration                          ? 3
                             : kind == S::AddMenuItem || kind == S::SetKnobUnit     ? 1
                                                                                    : 0;
    for (int k = 0; k < operandCount; ++k)
        operands[k] = EvaluateInteger(statement.operands[k]);
    // Zeroed, so that a statement without a text expression works on an empty string.
    char text[ScriptStringExpression::TextLimit + 1] = {};
    if (statement.text != nullptr)
        EvaluateString(statement.text, text);

    const ScriptVariable* variable =
        statement.target >= FirstVariableId ? GetVariable(statement.target - FirstVariableId) : nullptr;
    // The operands have been evaluated by now, so whatever their evaluation does happens even when
    // the target is no user variable.
    if (variable == nullptr)
        return;
    const int32_t variableKind = variable->kind;
    const int32_t table = ControlTableOf(variableKind);
    // A control variable's value is the index of its record within the table of its kind. The cast
    // holds because a table of 0 or more is found for control kinds alone.
    ScriptControl* control =
        table >= 0 ? GetControl(table, static_cast<const IntegerVariable*>(variable)->value) : nullptr;
    // Gives the record only when the variable has the wanted kind, so that a case never writes one
    // kind's settings into another kind's record.
    auto controlOf = [&](int32_t wanted) { return variableKind == wanted ? control : nullptr; };

    // An unknown unit falls back to 0 and not to the nearest valid one: 7 becomes 0, not 5.
    if (kind == S::SetKnobUnit && (operands[0] < 0 || operands[0] > 5)) {
        ReportRuntimeWarning("wrong parameter value in set_knob_unit()!");
        operands[0] = 0;
    }
    if (kind == S::MoveControl) {
        // 0 is a valid position here, as it hides the control further down.
        operands[0] = Limited(*this, operands[0], 0, 6, "move_control(): wrong x-position (must be btw. 0 and 6)");
        operands[1] = Limited(*this, operands[1], 0, 6, "move_control(): wrong y-position (must be btw. 0 and 6)");
    }

    switch (kind) {
    case S::KnobDeclaration:
        if (ScriptControl* knob = controlOf(ScriptVariable::Knob)) {
            knob->minimum = operands[0];
            knob->maximum = operands[1];
            knob->displayRatio = operands[2];
            // A knob starts at its minimum. The value edit below sets its bounds and leaves its
            // value alone.
            knob->value = operands[0];
        }
        // controlsChanged is raised by declarations, menu entries and moves, valuesChanged by
        // texts and the knob's unit. A new command has to raise the one that fits.
        controlsChanged.store(true, std::memory_order_relaxed);
        break;
    case S::ValueEditDeclaration:
        if (ScriptControl* edit = controlOf(ScriptVariable::ValueEdit)) {
            edit->minimum = operands[0];
            edit->maximum = operands[1];
            edit->displayRatio = operands[2];
        }
        controlsChanged.store(true, std::memory_order_relaxed);
        break;
    case S::LabelDeclaration: {
        // Both sizes are checked before the record is looked at, so a wrong one is reported even
        // when there is no record to store it in.
        const int32_t width =
            Limited(*this, operands[0], 1, 6, "label declaration: wrong width parameter (must be btw. 1 and 6)");
        const int32_t height =
            Limited(*this, operands[1], 1, 6, "label declaration: wrong height parameter (must be btw. 1 and 6)");
        if (ScriptControl* label = controlOf(ScriptVariable::Label)) {
            label->width = width;
            label->height = height;
        }
        controlsChanged.store(true, std::memory_order_relaxed);
        break;
    }
    case S::TableDeclaration: {
        const int32_t width =
            Limited(*this, operands[0], 2, 6, "table declaration: wrong width parameter (must be btw. 2 and 6)");
        const int32_t height =
            Limited(*this, operands[1], 2, 6, "table declaration: wrong height parameter (must be btw. 2 and 6)");
        if (ScriptControl* cells = controlOf(ScriptVariable::Table)) {
            cells->width = width;
            cells->height = height;
            cells->tableRange = operands[2];
        }
        controlsChanged.store(true, std::memory_order_relaxed);
        break;
    }
    case S::AddMenuItem:
        if (ScriptControl* menu = controlOf(ScriptVariable::Menu)) {
            // The placeholder's place takes the first entry.
            const bool replace = menu->placeholder && menu->items.Count() != 0;
            // Replacing the placeholder reuses its place and costs nothing. If the placeholder
            // entry could not be stored at declaration, the flag is set while the list is empty,
            // and the first entry is charged like an append.
            const std::size_t growth = replace ? 0 : menu->items.GrowthForAppend();
            // The memory is charged before the list grows; when the charge is refused the menu
            // keeps its entries and no change is flagged.
            if (!ChargeControlMemory(growth, "add_menu_item", "entry not added"))
                break;
            const bool added = menu->placeholder ? menu->items.ReplaceAll(text, operands[0])
                                                 : menu->items.Append(text, operands[0]);
            if (!added) {
                // Gives back what was charged above, since the list did not grow; otherwise the
                // script's count would drift upwards with each refused entry.
                ReturnControlMemory(growth);
                ReportRuntimeWarning("add_menu_item(): too many menu entries (entry not added)");
                break;
            }
            // Cleared only after a successful write, so that a failed first entry leaves the
            // placeholder to be replaced by the next one.
            menu->placeholder = false;
            controlsChanged.store(true, std::memory_order_relaxed);
        }
        break;
    case S::SetText:
    case S::AddTextLine:
        if (control != nullptr && variableKind == ScriptVariable::Label) {
            const std::size_t n = std::strlen(text);
            const std::size_t held = control->text.Length();
            // A label one row high has no room for a second line, so add_text_line replaces its
            // text as set_text does.
            const bool replace = kind == S::SetText || control->height <= 1;
            // Only appended lines outgrow the reserved room: a text set is
            // never longer than it.
            const std::size_t growth = control->text.GrowthFor(replace || held == 0 ? n : held + n + 1);
            if (ChargeControlMemory(growth, "add_text_line", "line not added")) {
                bool written;
                if (replace) {
                    written = control->text.Assign(text, n);
                } else if (held == 0) {
                    // The first line gets no line feed in front, which would show as an empty row.
                    written = control->text.Append(text, n);
                } else {
                    // The line feed and the line in one write, so that a
                    // reader never sees the one without the other.
                    char line[ScriptStringExpression::TextLimit + 2] = "\n";
                    // The buffer has room for the line feed, the longest text and the terminator.
                    // The count n + 1 covers the line feed and the text, not the terminator.
                    std::memcpy(line + 1, text, n);
                    written = control->text.Append(line, n + 1);
                }
                if (!written) {
                    // The text stayed as it was, so the charge for its growth is returned.
                    ReturnControlMemory(growth);
                    ReportRuntimeWarning("add_text_line(): label text too long (line not added)");
                }
            }
        } else if (control != nullptr && kind == S::SetText &&
                   (variableKind == ScriptVariable::Button || variableKind == ScriptVariable::Knob ||
                    variableKind == ScriptVariable::ValueEdit)) {
            // For these kinds set_text changes the caption, which is the record's name; a label
            // has its own text for this.
            control->name.Assign(text);
        }
        valuesChanged.store(true, std::memory_order_relaxed);
        break;
    case S::SetKnobLabel:
        if (ScriptControl* knob = controlOf(ScriptVariable::Knob)) {
            // The label text is separate from the caption that set_text writes, so a knob can
            // carry both.
            knob->labelText.Assign(text);
            valuesChanged.store(true, std::memory_order_relaxed);
        }
        break;
    case S::SetKnobUnit:
        if (ScriptControl* knob = controlOf(ScriptVariable::Knob)) {
            knob->unit = operands[0];
            valuesChanged.store(true, std::memory_order_relaxed);
        }
        break;
    case S::MoveControl:
        if (control != nullptr) {
            // Script positions count from 1 and the record's from 0, with 0 meaning hidden.
            // Position (3, 0) gives column 2, row -1 and a hidden control, so the position has no
            // use while hide is set.
            control->column = operands[0] - 1;
            control->row = operands[1] - 1;
            control->hide = operands[0] == 0 || operands[1] == 0;
        }
        controlsChanged.store(true, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

// Goes from the variable id to its control's record and returns the callback linked there, but
// only after finding that same pointer in the script's current callback list.
const ScriptCallback* Script::FindControlCallback(int32_t variableId) const
{
    const ScriptVariable* variable =
        variableId >= FirstVariableId ? GetVariable(variableId - FirstVariableId) : nullptr;
    const int32_t table = variable != nullptr ? ControlTableOf(variable->kind) : -1;
    const ScriptControl* control =
        table >= 0 ? FindControl(table, static_cast<const IntegerVariable*>(variable)->value) : nullptr;
    // Ids below FirstVariableId, variables that are no control and missing records all end here.
    if (control == nullptr)
        return nullptr;
    // A syntax error frees the program but keeps the records: their links
    // are compared, never followed.
    for (const ScriptCallback* c = callbacks; c != nullptr; c = c->next)
        if (c == control->callback)
            return c;
    // Also reached when the record links no callback, as no entry of the list is null.
    return nullptr;
}
