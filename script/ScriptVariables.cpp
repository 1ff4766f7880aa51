// Declaring and finding user variables, and the compile side of search,
// num_elements and make_persistent. Names keep their sigils and are compared
// without regard to letter case; predefined names only exactly.

#include "script/Script.h"
#include "script/ScriptBuilderGuard.h"
#include "script/ScriptBuiltinNames.h"
#include "script/ScriptCommandRules.h"
#include "script/ScriptVariableStorage.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// Makes the key under which names are stored and found, so "$MyVar" and "$myvar" are one variable.
// Only the letters A to Z change; the sigil and bytes outside ASCII stay as they are, whatever the
// locale.
std::string LowerCase(const char* name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// A null expression is not a constant, so a caller for whom a missing operand is acceptable must
// test for null itself, as DeclareVariable does for the size.
bool IsConstant(const ScriptExpression* e) { return e != nullptr && e->kind == ScriptExpression::Constant; }

bool InNoteOrRelease(int32_t kind) { return kind == ScriptCallbackNote || kind == ScriptCallbackRelease; }

// The run-time variable ids of the built-in arrays that search and
// num_elements treat apart.
constexpr int32_t CcId = 0;
constexpr int32_t CcTouchedId = 1;
constexpr int32_t EventParId = 6;
constexpr int32_t GroupsAffectedId = 7;
constexpr int32_t SlotsAffectedId = 8;
constexpr int32_t NoteDurationId = 12;

// What a declared variable holds: its record and its cells.
int64_t StorageBytes(const ScriptVariable& variable, int32_t kind)
{
    // The kind is passed separately because AddVariable asks for the size before it has set the
    // kind in the record. The array cases read the cell count, so the cells must already have been
    // allocated.
    switch (kind) {
    case ScriptVariable::Polyphonic:
        // The slots are a separate allocation: 8192 values of 4 bytes add 32768 bytes for each
        // polyphonic variable, whether or not a note uses them.
        return int64_t(sizeof(PolyphonicVariable)) + int64_t(PolyphonicVariable::SlotCount) * int64_t(sizeof(int32_t));
    case ScriptVariable::Alias:
        return sizeof(AliasVariable);
    case ScriptVariable::IntegerArray:
        return int64_t(sizeof(IntegerArrayVariable)) +
               int64_t(static_cast<const IntegerArrayVariable&>(variable).cells.size() * sizeof(int32_t));
    case ScriptVariable::StringArray:
        // Each cell has the full text buffer inside it, 321 bytes with the closing zero, so 512
        // cells come to 164352 bytes even when their texts are empty.
        return int64_t(sizeof(StringArrayVariable)) +
               int64_t(static_cast<const StringArrayVariable&>(variable).cells.size() * sizeof(ScriptText));
    case ScriptVariable::StringVariable:
        return sizeof(StringVariable);
    default:
        return sizeof(IntegerVariable);
    }
}

} // namespace

// Translates a variable's kind into the number of the control table in which its index is valid.
// The same index in another table would name a different control.
int32_t ControlTableOf(int32_t variableKind)
{
    switch (variableKind) {
    case ScriptVariable::Button: return ScriptControlButton;
    case ScriptVariable::Menu: return ScriptControlMenu;
    case ScriptVariable::Knob: return ScriptControlKnob;
    case ScriptVariable::ValueEdit: return ScriptControlValueEdit;
    case ScriptVariable::Table: return ScriptControlTable;
    case ScriptVariable::Label: return ScriptControlLabel;
    default: return -1;
    }
}

// Searches user variables alone, by lower-case name, and applies no callback rule. The result is
// an id, not a table index: the variable at index 3 is returned as FirstVariableId + 3. The
// lower-case copy can throw std::bad_alloc.
int32_t Script::FindVariable(const char* name) const
{
    auto found = variableIndex.find(LowerCase(name));
    return found != variableIndex.end() ? FirstVariableId + found->second : -1;
}

int32_t Script::FindBuiltinConstant(const char* name) const
{
    int32_t id = LookupBuiltinName(name);
    // The constants come first in the built-in names, so an id below the count is a constant. The
    // negative result for an unknown name passes through as well, and callers test for 0 or more.
    return id < BuiltinConstantCount ? id : -1;
}

// Finds what a name means in the current callback. Built-in run-time variables come back with ids
// counted from 0, user variables with ids from FirstVariableId, and -1 stands for a name that is
// not found or not usable here. Built-in constants are not found; FindBuiltinConstant answers for
// them.
int32_t Script::LookupVariable(const char* name)
{
    int32_t builtin = LookupBuiltinName(name);
    // Run-time variables follow the constants in the built-in names, and taking off the count
    // makes their ids start at 0: the entry at BuiltinConstantCount + 6 gets the id 6, which is
    // EventParId. Reordering those names would therefore upset the id constants at the top.
    if (builtin >= BuiltinConstantCount)
        return builtin - BuiltinConstantCount;
    // A long name's lower-case copy may find no memory: the builders run
    // inside the parser, so the lookup finds nothing and the compilation
    // ends, as after any builder's failed allocation.
    int32_t id = -1;
    try {
        id = FindVariable(name);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
        return -1;
    }
    // Polyphonic values belong to a note, so the variable is usable only in note and release
    // callbacks. MakePersistent and AddVariable depend on this refusal happening here and not in
    // FindVariable.
    if (id >= 0 && variables[std::size_t(id - FirstVariableId)]->kind == ScriptVariable::Polyphonic &&
        !InNoteOrRelease(currentCallbackKind)) {
        ReportError("polyphonic variable not allowed in this callback!");
        return -1;
    }
    return id;
}

// Takes and follows table indices, not ids; a caller with an id must subtract FirstVariableId
// first.
ScriptVariable* Script::FollowAliases(int32_t index) const
{
    // An alias never stands for itself through a chain longer than the
    // table, so a loop of aliases ends as no variable.
    for (std::size_t steps = 0; steps <= variables.size(); ++steps) {
        // This also ends the chain at an unbound alias, whose target is -1.
        if (index < 0 || std::size_t(index) >= variables.size())
            return nullptr;
        ScriptVariable* variable = variables[std::size_t(index)].get();
        if (variable->kind != ScriptVariable::Alias)
            return variable;
        // In a table of 3 variables at most 4 are visited, one more than a chain without a loop
        // can need.
        index = static_cast<AliasVariable*>(variable)->target;
    }
    return nullptr;
}

// Creates the record, charges its memory and enters it in the table and the name index; the result
// is the new id or -1. The meaning of value depends on the kind: the initial value of an integer,
// constant or polyphonic variable, the target's table index for an alias, the number of cells for
// an array, the control's index for a control.
int32_t Script::AddVariable(const char* name, int32_t kind, int32_t value, bool outsideInit)
{
    // This refusal has no message. DeclareVariable has reported the wrong callback before it gets
    // here, and other callers can pass outsideInit to declare in any callback.
    if (currentCallbackKind != ScriptCallbackInit && !outsideInit)
        return -1;
    // Only run-time variables are caught by this test; the names of built-in constants are refused
    // by DeclareVariable beforehand.
    if (LookupBuiltinName(name) >= BuiltinConstantCount) {
        ReportError("variable name already declared!");
        return -1;
    }
    int32_t namesake = FindVariable(name);
    if (namesake >= 0) {
        if (variables[std::size_t(namesake - FirstVariableId)]->kind != ScriptVariable::Polyphonic ||
            InNoteOrRelease(currentCallbackKind)) {
            ReportError("variable name already declared!");
            return -1;
        }
        ReportError("polyphonic variable not allowed in this callback!");
    }
    std::unique_ptr<ScriptVariable> variable;
    switch (kind) {
    case ScriptVariable::Polyphonic: {
        auto polyphonic = std::make_unique<PolyphonicVariable>();
        polyphonic->initialValue = value;
        variable = std::move(polyphonic);
        break;
    }
    case ScriptVariable::Alias: {
        auto alias = std::make_unique<AliasVariable>();
        alias->target = value;
        variable = std::move(alias);
        break;
    }
    case ScriptVariable::IntegerArray:
    case ScriptVariable::StringArray: {
        // A size out of range is reported but still gives an array, cut to the nearest allowed
        // size, so that later uses of the name find a declared array: 0 becomes 1 and 600 becomes
        // 512. The bound is shared by integer and string arrays.
        int32_t cells = value;
        if (cells < 1) {
            ReportError("array must have at least 1 cell");
            cells = 1;
        } else if (cells > IntegerArrayVariable::MaximumCells) {
            String message;
            message.Format("array variables may not have more than %d cells", IntegerArrayVariable::MaximumCells);
            ReportError(message.Text());
            cells = IntegerArrayVariable::MaximumCells;
        }
        if (kind == ScriptVariable::IntegerArray) {
            auto array = std::make_unique<IntegerArrayVariable>();
            array->cells.assign(std::size_t(cells), 0);
            variable = std::move(array);
        } else {
            auto array = std::make_unique<StringArrayVariable>();
            array->cells.resize(std::size_t(cells));
            variable = std::move(array);
        }
        break;
    }
    case ScriptVariable::StringVariable:
        variable = std::make_unique<StringVariable>();
        break;
    // Integer, Constant and the control kinds share one record type; the kind set below is what
    // tells them apart.
    default: {
        auto integer = std::make_unique<IntegerVariable>();
        integer->value = value;
        variable = std::move(integer);
        break;
    }
    }
    // Charged before the table is touched: when the charge is refused, the unique_ptr frees the
    // record and no trace of the name remains. The name counts with its closing zero, so "$abc"
    // adds 5 bytes.
    if (!ChargeVariableMemory(StorageBytes(*variable, kind) + int64_t(std::strlen(name)) + 1))
        return -1;
    variable->name = String(name);
    // The kind must agree with the record type chosen above, since the rest of the code casts by
    // kind without a further check.
    variable->kind = kind;
    int32_t index = int32_t(variables.size());
    variables.push_back(std::move(variable));
    // The record keeps the name as written, for messages and persistent entries, while the index
    // holds the lower-case form that FindVariable looks up.
    variableIndex.emplace(LowerCase(name), index);
    return FirstVariableId + index;
}

namespace {

// Takes a consumed operand out of the compilation: a constant (a single
// node) is freed at once, anything else with the rest of the compilation.
void Consume(Script& script, ScriptExpression* node)
{
    // A node with children or a successor does not qualify, because freeing it alone would cut off
    // the nodes that hang on it.
    if (IsConstant(node) && node->a == nullptr && node->b == nullptr && node->next == nullptr)
        script.DiscardNode(node);
    else
        script.DropNode(node);
}

// The same for an initialiser list, entry by entry when all are constants.
void ConsumeList(Script& script, ScriptExpression* list, bool allConstant)
{
    if (!allConstant) {
        script.DropNode(list);
        return;
    }
    while (list != nullptr) {
        // The successor is read before the node is freed. Clearing next and listTail leaves a
        // single node without links to the rest of the list, so each entry can be freed on its
        // own.
        ScriptExpression* after = list->next;
        list->next = nullptr;
        list->listTail = nullptr;
        script.DiscardNode(list);
        list = after;
    }
}

} // namespace

// Carries out a declaration while the script is being parsed, leaving no statement behind. The
// order is to copy the constant values out, give up the nodes, check, and then let AddVariable
// create the variable. The letter selects its kind.
void Script::DeclareVariable(const char* name, char letter, ScriptExpression* size, ScriptExpression* initial)
{
    GuardBuilder(*this, [&] {
        bool allConstant = true;
        // An absent initialiser list counts as constant and leaves the values empty.
        for (const ScriptExpression* e = initial; e != nullptr; e = e->next)
            allConstant = allConstant && IsConstant(e);
        const int32_t sizeValue = IsConstant(size) ? size->value : 0;
        // A missing size passes as constant with the value 0. That is right for scalars, which
        // ignore it; an array gets the complaint about at least 1 cell from AddVariable.
        const bool sizeConstant = size == nullptr || IsConstant(size);
        // The values are taken; the nodes are not needed past this point.
        std::vector<int32_t> values;
        if (allConstant)
            for (const ScriptExpression* e = initial; e != nullptr; e = e->next)
                values.push_back(e->value);
        // The nodes are given up before the checks, so the returns below have nothing left to
        // clean up. The values must have been copied by now, because constant nodes may already be
        // freed.
        Consume(*this, size);
        ConsumeList(*this, initial, allConstant);

        if (currentCallbackKind != ScriptCallbackInit) {
            ReportError("variables may only be declared inside an init callback!");
            return;
        }
        if (!sizeConstant) {
            ReportError("constant value expected for array size!");
            return;
        }
        if (!allConstant) {
            ReportError("constant value(s) expected for variable initializer(s)!");
            return;
        }
        // Constants need a test of their own, since LookupVariable does not find them.
        if (FindBuiltinConstant(name) >= 0) {
            ReportNamedError(*this, "built-in variable \"%s\" cannot be declared", name);
            return;
        }
        int32_t existing = LookupVariable(name);
        // Ids from 0 up to FirstVariableId are built-in run-time variables, and ids from there on
        // are user variables. The two cases differ only in their message.
        if (existing >= 0 && existing < FirstVariableId) {
            ReportNamedError(*this, "built-in variable \"%s\" cannot be declared", name);
            return;
        }
        if (existing >= FirstVariableId) {
            ReportNamedError(*this, "variable \"%s\" has been declared already", name);
            return;
        }
        const int32_t first = values.empty() ? 0 : values.front();
        switch (letter) {
        case 'i': AddVariable(name, ScriptVariable::Integer, first, false); break;
        case 's': AddVariable(name, ScriptVariable::StringVariable, 0, false); break;
        case 'S': AddVariable(name, ScriptVariable::StringArray, sizeValue, false); break;
        // The value becomes the initial value that SetPolyphonicSlot writes into a slot when it is
        // given no source slot.
        case 'p': AddVariable(name, ScriptVariable::Polyphonic, first, false); break;
        case 'c': AddVariable(name, ScriptVariable::Constant, first, false); break;
        case 'a': {
            int32_t id = AddVariable(name, ScriptVariable::IntegerArray, sizeValue, false);
            // Without initialisers the cells keep the zeros from AddVariable. Leaving here also
            // guarantees that values.back() below has an element to return.
            if (id < 0 || values.empty())
                break;
            auto* array = static_cast<IntegerArrayVariable*>(variables[std::size_t(id - FirstVariableId)].get());
            std::vector<int32_t>& cells = array->cells;
            // The comparison uses the cells actually created, which can be fewer than the script
            // asked for when the size was cut. Surplus values bring a warning and not an error, so
            // the declaration stands.
            if (values.size() > cells.size()) {
                String message;
                message.Format("SCRIPT WARNING: too many array initializers (will be ignored)! Line: %d, Program: %d",
                               CurrentLine() - 1, instrumentAddress);
                ReportWarning(message.Text());
            }
            // The last value fills the remaining cells: five cells initialised with 1, 2 become 1
            // 2 2 2 2.
            for (std::size_t k = 0; k < cells.size(); ++k)
                cells[k] = k < values.size() ? values[k] : values.back();
            break;
        }
        default: break;
        }
    });
}

// Builds the string expression that reads a variable, with a null index for a plain one. An
// undeclared name is reported but still gives a node with the id -1, which ReadStringVariable
// reads as the empty text, so the surrounding expression stays complete.
ScriptStringExpression* Script::ResolveVariable(const char* name, ScriptExpression* index)
{
    int32_t id = LookupVariable(name);
    if (id < 0)
        ReportNamedError(*this, "variable \"%s\" was not declared", name);
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptStringExpression;
        node->kind = ScriptStringExpression::Variable;
        node->variableId = id;
        node->a = index;
        // A node is one level deeper than its index: 1 without an index, 4 over an index of depth
        // 3.
        node->depth = 1 + (index != nullptr ? index->depth : 0);
        RegisterNode(node);
        return node;
    });
}

// Builds a search over an integer array, a table or one of a few built-in arrays. Which array it
// is gets settled here, while the searching is left to the evaluator through a Search node.
ScriptExpression* Script::BuildSearch(const char* name, ScriptExpression* value)
{
    int32_t id = LookupVariable(name);
    // Three states: null accepts the variable, an empty text refuses it after the message has been
    // given, and any other text is the message still to be reported.
    const char* refusal = nullptr;
    if (id < 0) {
        ReportNamedError(*this, "variable \"%s\" was not declared", name);
        refusal = "";
    } else if (id >= FirstVariableId) {
        int32_t kind = variables[std::size_t(id - FirstVariableId)]->kind;
        if (kind != ScriptVariable::IntegerArray && kind != ScriptVariable::Table) {
            ReportNamedError(*this, "variable \"%s\" is no array", name);
            refusal = "";
        }
    } else if (id == EventParId) {
        if (!InNoteOrRelease(currentCallbackKind))
            refusal = "%EVENT_PAR may only be used within an on note / on release callback!";
    } else if (id == GroupsAffectedId) {
        if (!InNoteOrRelease(currentCallbackKind))
            refusal = "%GROUPS_AFFECTED may only be used within an on note / on release callback!";
    } else if (id == SlotsAffectedId) {
        if (currentCallbackKind != ScriptCallbackMidiIn)
            refusal = "%SLOTS_AFFECTED may only be used within an on midi_in callback!";
    } else if (id != CcId && id != CcTouchedId && id != NoteDurationId) {
        refusal = "search() not allowed on this variable!";
    }
    if (refusal != nullptr) {
        if (refusal[0] != '\0')
            ReportError(refusal);
        DropNode(value);
        // A refused search becomes the constant 0, so the parser still gets an expression and can
        // carry on.
        return BuildConstant(0);
    }
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->kind = ScriptExpression::Search;
        // For a Search node the value field holds the variable's id, and the value searched for
        // hangs below as a.
        node->value = id;
        node->a = value;
        node->depth = 1 + (value != nullptr ? value->depth : 0);
        RegisterNode(node);
        return node;
    });
}

// Yields the number of elements as a constant where it is known during compilation, and as a node
// evaluated later for the two lists whose length varies. Each refusal reports an error and gives
// the constant 0 in place of the count.
ScriptExpression* Script::BuildNumElements(const char* name)
{
    int32_t id = LookupVariable(name);
    if (id < 0) {
        ReportNamedError(*this, "variable \"%s\" was not declared", name);
        return BuildConstant(0);
    }
    if (id >= FirstVariableId) {
        const ScriptVariable& variable = *variables[std::size_t(id - FirstVariableId)];
        if (variable.kind == ScriptVariable::IntegerArray)
            return BuildConstant(int32_t(static_cast<const IntegerArrayVariable&>(variable).cells.size()));
        if (variable.kind == ScriptVariable::Table) {
            const ScriptControl* table =
                GetControl(ScriptControlTable, static_cast<const IntegerVariable&>(variable).value);
            // The size the table has at this moment is put into the constant, so the compiled
            // expression does not read tableSize again. A table without a record counts as 0.
            return BuildConstant(table != nullptr ? table->tableSize.load() : 0);
        }
        ReportNamedError(*this, "variable \"%s\" is no array", name);
        return BuildConstant(0);
    }
    if (id == GroupsAffectedId || id == SlotsAffectedId) {
        bool allowed = id == GroupsAffectedId ? InNoteOrRelease(currentCallbackKind)
                                              : currentCallbackKind == ScriptCallbackMidiIn;
        if (!allowed) {
            ReportError(id == GroupsAffectedId
                            ? "%GROUPS_AFFECTED may only be used within an on note / on release callback!"
                            : "%SLOTS_AFFECTED may only be used within an on midi_in callback!");
            return BuildConstant(0);
        }
        // The length of these lists is not known during compilation, so a ListLength node carries
        // the id to the evaluator.
        return GuardBuilder(*this, [&] {
            auto* node = new ScriptExpression;
            node->kind = ScriptExpression::ListLength;
            node->value = id;
            RegisterNode(node);
            return node;
        });
    }
    int32_t cells = GetBuiltinArraySize(id);
    // A size below 1 is the sign that the built-in variable is not an array.
    if (cells < 1) {
        ReportNamedError(*this, "variable \"%s\" is no array type!", name);
        return BuildConstant(0);
    }
    return BuildConstant(cells);
}

// Sets the flag that GetPersistentVariables looks for; no value is read or stored at this point.
// It runs during parsing, called from BuildCommand, so it takes effect even though no statement is
// left in the callback.
void Script::MakePersistent(const char* name)
{
    if (currentCallbackKind != ScriptCallbackInit) {
        ReportError("make_persistent() is not allowed in this callback type!");
        return;
    }
    // A polyphonic variable is found, to be refused with its own message.
    currentCallbackKind = ScriptCallbackNote;
    int32_t id = LookupVariable(name);
    // Put back before any of the returns below, because the rest of the init callback is checked
    // against this kind. Init is the right value to restore, as the test above has let nothing
    // else through.
    currentCallbackKind = ScriptCallbackInit;
    if (id < 0) {
        ReportNamedError(*this, "variable \"%s\" was not declared", name);
        return;
    }
    if (id < FirstVariableId) {
        ReportNamedError(*this, "builtin variable \"%s\" cannot be made persistent", name);
        return;
    }
    ScriptVariable& variable = *variables[std::size_t(id - FirstVariableId)];
    switch (variable.kind) {
    case ScriptVariable::Constant: ReportNamedError(*this, "constant variable \"%s\" cannot be made persistent", name); break;
    case ScriptVariable::Polyphonic:
        ReportNamedError(*this, "polyphonic variable \"%s\" cannot be made persistent", name);
        break;
    case ScriptVariable::StringArray:
        ReportNamedError(*this, "string array variable \"%s\" cannot be made persistent", name);
        break;
    // Kinds that have no stored form, such as an alias or a label, can be marked as well, but
    // GetPersistentVariables then writes no entry for them.
    default: variable.persistent = true; break;
    }
}
