// The compile side of a script's user-interface controls: declaring a
// control with its record and variable, and the commands that change a
// control (add_menu_item, set_text, add_text_line, set_knob_label,
// set_knob_unit), each checked against the kind of control it names.

#include "script/ScriptBuilderGuard.h"
#include "script/ScriptCommandRules.h"
#include "script/ScriptVariableStorage.h"

#include <algorithm>

namespace {

// What a declaration code stands for. DeclareUiControl reads from it which variable to add, which
// table gets the record, whether a statement is needed and what to report when the table is full.
struct ControlDeclaration {
    int32_t variableKind;
    int32_t table;
    // The declaration statement's kind; 0 when the declaration has none.
    int32_t statementKind;
    const char* tooMany;
};

const ControlDeclaration* DeclarationOf(char code)
{
    using S = ScriptStatement;
    // Buttons and menus have no settings to store at run time, so their statement kind is 0 and no
    // statement is built.
    static const ControlDeclaration button{ScriptVariable::Button, ScriptControlButton, 0, "too many button controls!"};
    static const ControlDeclaration menu{ScriptVariable::Menu, ScriptControlMenu, 0, "too many menu controls!"};
    static const ControlDeclaration knob{ScriptVariable::Knob, ScriptControlKnob, S::KnobDeclaration,
                                         "too many knob controls!"};
    static const ControlDeclaration valueEdit{ScriptVariable::ValueEdit, ScriptControlValueEdit,
                                              S::ValueEditDeclaration, "too many value edit controls!"};
    static const ControlDeclaration label{ScriptVariable::Label, ScriptControlLabel, S::LabelDeclaration,
                                          "too many label controls!"};
    static const ControlDeclaration table{ScriptVariable::Table, ScriptControlTable, S::TableDeclaration,
                                          "too many table controls!"};
    // Case matters: k is a knob and K a value edit.
    switch (code) {
    case 'b': return &button;
    case 'm': return &menu;
    case 'k': return &knob;
    case 'K': return &valueEdit;
    case 'P': return &label;
    case 'T': return &table;
    default: return nullptr;
    }
}

// The kind of the user variable a control command names (aliases
// followed); -1 for a name that is no user variable.
int32_t NamedKind(Script& script, const char* name, int32_t* id)
{
    *id = script.LookupVariable(name);
    // The id is written out even when -1 is returned, so a caller has to check the kind before
    // using it.
    if (*id < Script::FirstVariableId)
        return -1;
    const ScriptVariable* variable = script.GetVariable(*id - Script::FirstVariableId);
    return variable != nullptr ? variable->kind : -1;
}

// Builds the node the commands below share. Either operand or text may be null, which the run-time
// side reads as absent.
ScriptStatement* ControlStatement(Script& script, int32_t kind, int32_t target, ScriptExpression* operand,
                                  ScriptStringExpression* text)
{
    return GuardBuilder(script, [&] {
        auto* statement = new ScriptStatement;
        statement->kind = kind;
        statement->target = target;
        statement->operands[0] = operand;
        statement->text = text;
        // The node is registered once its fields are filled, so the script never holds a
        // half-built one.
        script.RegisterNode(statement);
        return statement;
    });
}

// Reports a refused command and leaves its operands out.
ScriptStatement* Refuse(Script& script, const char* format, const char* name, ScriptExpression* operand,
                        ScriptStringExpression* text)
{
    // A null format means that the caller has already reported its own error.
    if (format != nullptr)
        ReportNamedError(script, format, name);
    script.DropNode(operand);
    script.DropNode(text);
    return nullptr;
}

} // namespace

// Checks the declaration, fixes a table's size, builds the statement that will store the settings
// at run time, then adds the variable and its record. The result is null both for a refusal and
// for controls that need no statement.
ScriptStatement* Script::DeclareUiControl(const char* name, char code, ScriptExpression* size, ScriptExpression* a,
                                          ScriptExpression* b, ScriptExpression* c)
{
    // Captures by reference, so it sees size as it is at the time of the call: once size has been
    // dropped and set to null it is not dropped again.
    auto drop = [&]() -> ScriptStatement* {
        for (ScriptExpression* operand : {size, a, b, c})
            DropNode(operand);
        return nullptr;
    };
    const ControlDeclaration* declaration = DeclarationOf(code);
    if (declaration == nullptr)
        return drop();
    if (currentCallbackKind != ScriptCallbackInit) {
        ReportError("UI controls may only be declared inside an init callback!");
        return drop();
    }
    // A name needs its leading type character and at least one more: `$` alone is refused, `$a` is
    // accepted. The caption below relies on this when it skips the first character.
    if (name == nullptr || name[0] == '\0' || name[1] == '\0')
        return drop();
    // A table's size is fixed now, whatever its expression reads.
    int32_t cells = 0;
    if (size != nullptr) {
        cells = EvaluateInteger(size);
        DropNode(size);
        size = nullptr;
    }
    // The count before the new record is that record's index, which goes into the variable as the
    // link between the two. With 3 knobs declared, the next one gets index 3.
    const int32_t index = GetControlCount(declaration->table);
    if (index >= ControlsPerKind) {
        ReportError(declaration->tooMany);
        return drop();
    }
    ScriptStatement* statement = nullptr;
    if (declaration->statementKind != 0) {
        // Built before the variable and the record, so that a failure here leaves neither of them
        // behind.
        statement = GuardBuilder(*this, [&] {
            auto* node = new ScriptStatement;
            node->kind = declaration->statementKind;
            node->operands[0] = a;
            node->operands[1] = b;
            node->operands[2] = c;
            RegisterNode(node);
            return node;
        });
        // Past this point the operands belong to the statement, and the exits below no longer go
        // through drop().
        if (statement == nullptr)
            return drop();
    }
    // A refused name leaves the record in its table all the same, out of
    // any script's reach.
    int32_t id = -1;
    ScriptControl* control = GuardBuilder(*this, [&]() -> ScriptControl* {
        // index was taken before DeclareControl adds the record, so nothing between the two may
        // add another record to the same table.
        id = AddVariable(name, declaration->variableKind, index, false);
        // The record and the reserved room of its three texts.
        if (!ChargeVariableMemory(int64_t(sizeof(ScriptControl) + 3 * ScriptControlText::ReservedBytes)))
            return nullptr;
        ScriptControl* record = DeclareControl(declaration->table);
        // Until set_text changes it, the caption is the variable's name without its type
        // character: `$Attack` shows as Attack.
        record->name.Assign(name + 1);
        // If this charge is refused, the menu starts without entries and without the flag, and its
        // first add_menu_item is a plain append.
        if (code == 'm' && ChargeVariableMemory(int64_t(record->items.GrowthForAppend()))) {
            record->items.Append("<empty>", 0);
            record->placeholder = true;
        }
        return record;
    });
    if (code == 'T') {
        // The errors do not stop the declaration; the size is held to the bounds so that the
        // record stays usable. 200 becomes 128, and a missing size counts as 0 and becomes 2.
        if (cells < 2)
            ReportError("UI table size must be >= 2 !!");
        else if (cells > ScriptControl::TableCapacity)
            ReportError("UI table size must be <= 128 !!");
        if (control != nullptr)
            control->tableSize = std::clamp(cells, 2, ScriptControl::TableCapacity);
    }
    // Buttons and menus end here: their record is in place and there is nothing to run.
    if (statement == nullptr)
        return nullptr;
    // Links the statement to the variable, through which RunControlStatement finds the record.
    statement->target = id;
    if (control == nullptr) {
        // Without a record the statement would have nothing to store into, so it is taken back.
        DropNode(statement);
        return nullptr;
    }
    return statement;
}

ScriptStatement* Script::BuildAddMenuItem(const char* name, ScriptStringExpression* text, ScriptExpression* value)
{
    // The one command here that is bound to the init callback; the others may appear in any
    // callback and are checked for the control's kind alone.
    if (currentCallbackKind != ScriptCallbackInit) {
        ReportError("add_menu_item() may only be called inside an init callback!");
        return Refuse(*this, nullptr, name, value, text);
    }
    int32_t id;
    // An undeclared name gives kind -1 and so gets the same message as a variable of another kind.
    if (NamedKind(*this, name, &id) != ScriptVariable::Menu)
        return Refuse(*this, "control \"%s\" was not declared or variable is no menu control", name, value, text);
    return ControlStatement(*this, ScriptStatement::AddMenuItem, id, value, text);
}

ScriptStatement* Script::BuildSetText(const char* name, ScriptStringExpression* text, bool addLine)
{
    int32_t id;
    const int32_t kind = NamedKind(*this, name, &id);
    // Lines can be appended to labels alone, while set_text also takes the captions of knobs,
    // buttons and value edits. Menus and tables are refused in both forms.
    const bool accepted = addLine ? kind == ScriptVariable::Label
                                  : kind == ScriptVariable::Label || kind == ScriptVariable::Knob ||
                                        kind == ScriptVariable::Button || kind == ScriptVariable::ValueEdit;
    if (!accepted)
        return Refuse(*this, "control \"%s\" was not declared or variable is no apropriate control", name, nullptr,
                      text);
    return ControlStatement(*this, addLine ? ScriptStatement::AddTextLine : ScriptStatement::SetText, id, nullptr,
                            text);
}

ScriptStatement* Script::BuildSetKnobLabel(const char* name, ScriptStringExpression* text)
{
    int32_t id;
    // Compares the kind after aliases are followed, so an alias of a knob is accepted like the
    // knob itself.
    if (NamedKind(*this, name, &id) != ScriptVariable::Knob)
        return Refuse(*this, "control \"%s\" was not declared or variable is no knob control", name, nullptr, text);
    return ControlStatement(*this, ScriptStatement::SetKnobLabel, id, nullptr, text);
}

ScriptStatement* Script::BuildSetKnobUnit(const char* name, ScriptExpression* unit)
{
    int32_t id;
    if (NamedKind(*this, name, &id) != ScriptVariable::Knob)
        return Refuse(*this, "control \"%s\" was not declared or variable is no knob control", name, unit, nullptr);
    // The unit's range is not checked here, because its value is known only when the statement
    // runs; RunControlStatement does it then.
    return ControlStatement(*this, ScriptStatement::SetKnobUnit, id, unit, nullptr);
}
