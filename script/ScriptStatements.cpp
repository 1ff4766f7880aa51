// The builders of statement lists, assignments, control statements and the
// commands chosen by a one-character code.

#include "script/ScriptBuilderGuard.h"
#include "script/ScriptCommandRules.h"

#include <new>

namespace {

using S = ScriptStatement;

// CallbackSet::Of packs the kinds into one word at compile time, so a rule can test the current
// callback against a set instead of a single kind.
constexpr uint32_t NoteOnly = CallbackSet::Of({ScriptCallbackNote});
constexpr uint32_t NoteRelease = CallbackSet::Of({ScriptCallbackNote, ScriptCallbackRelease});

// The rule of a command code; null for an unknown code.
const CommandRule* RuleOf(char code)
{
    using CallbackSet::All;
    using CallbackSet::AllButInit;
    using enum ScriptScope;
    // Each rule gives, in order, the statement kind, the callbacks and the script scope that allow
    // it, the message for a wrong scope and the message for a wrong callback. A message is null
    // where that restriction cannot fail. The rules are static, so the pointers handed out stay
    // valid after the return.
    static const CommandRule assign{S::Assignment, All, Both, nullptr, nullptr};
    static const CommandRule inc{S::Inc, All, Both, nullptr, nullptr};
    static const CommandRule dec{S::Dec, All, Both, nullptr, nullptr};
    static const CommandRule sort{S::Sort, All, Both, nullptr, nullptr};
    static const CommandRule wait{S::Wait, AllButInit, Both, nullptr, "wait is not allowed in an init callback!"};
    static const CommandRule exit{S::Exit, AllButInit, Both, nullptr, "exit is not allowed in an init callback!"};
    static const CommandRule changeNote{S::ChangeNote, NoteOnly, Both, nullptr,
                                        "change_note is only allowed in an on note callback!"};
    static const CommandRule changeVelo{S::ChangeVelo, NoteOnly, Both, nullptr,
                                        "change_velo is only allowed in an on note callback!"};
    static const CommandRule noteOff{S::NoteOff, AllButInit, Both, nullptr,
                                     "note_off is not allowed in an init callback!"};
    static const CommandRule ignoreEvent{S::IgnoreEvent, NoteRelease, Both, nullptr,
                                         "ignore_event is not allowed in this callback type!"};
    static const CommandRule allowGroup{S::AllowGroup, NoteRelease, Both, nullptr,
                                        "allow_group is not allowed in this callback type!"};
    static const CommandRule disallowGroup{S::DisallowGroup, NoteRelease, Both, nullptr,
                                           "disallow_group is not allowed in this callback type!"};
    static const CommandRule ignoreController{S::IgnoreController, CallbackSet::Of({ScriptCallbackController}), Both,
                                              nullptr, "ignore_controller is not allowed in this callback type!"};
    static const CommandRule ignoreMidi{S::IgnoreMidi, CallbackSet::Of({ScriptCallbackMidiIn}), Both, nullptr,
                                        "ignore_midi is only allowed in an on midi_in callback!"};
    static const CommandRule machineMode{S::DontUseMachineMode, NoteOnly, Both, nullptr,
                                         "dont_use_machine_mode is not allowed in this callback type!"};
    static const CommandRule setController{S::SetController, All, Both, nullptr, nullptr};
    static const CommandRule setRpn{S::SetRpn, All, Both, nullptr, nullptr};
    static const CommandRule setNrpn{S::SetNrpn, All, Both, nullptr, nullptr};
    static const CommandRule setEventMark{S::SetEventMark, All, Both, nullptr, nullptr};
    static const CommandRule setKillPriority{S::SetKillPriority, All, Both, nullptr, nullptr};
    static const CommandRule neverTerminate{S::WillNeverTerminate, All, Both, nullptr, nullptr};
    static const CommandRule resetCounter{S::ResetReleaseTriggerCounter, All, Both, nullptr, nullptr};
    static const CommandRule delayEvent{S::DelayEventForLoadingSlots, CallbackSet::Of({ScriptCallbackMidiIn}), Both,
                                        nullptr, "_delay_event_for_loading_slots is only allowed in an on midi_in callback!"};
    static const CommandRule unloadSlot{S::UnloadSlot, All, Multi, "_unload_slot() is only allowed in a multi script!",
                                        nullptr};
    // Restricted in both ways, so it carries both messages; keep the scope message before the
    // callback message.
    static const CommandRule resetEngine{S::ResetEngine, AllButInit, Multi,
                                         "_reset_engine() is only allowed in a multi script!",
                                         "_reset_engine() is not allowed in this callback type!"};
    static const CommandRule perfview{S::MakePerfview, CallbackSet::Of({ScriptCallbackInit}), Instrument,
                                      "make_perfview is not allowed in a multi script!",
                                      "make_perfview is only allowed in an init callback!"};
    static const CommandRule readPersistent{S::ReadPersistentVar, CallbackSet::Of({ScriptCallbackInit}), Both, nullptr,
                                            "read_persistent_var() is not allowed in this callback type!"};
    // Letter case matters: 'n' is set_nrpn and 'N' is change_note. The codes are separate from
    // those of BuildControlStatement and DeclareVariable, where 'i' means something else. 'F' and
    // 'P' are missing because BuildCommand deals with them before it asks for a rule.
    switch (code) {
    case 'a': return &assign;
    case 'i': return &inc;
    case 'd': return &dec;
    case 'O': return &sort;
    case 'w': return &wait;
    case 'e': return &exit;
    case 'N': return &changeNote;
    case 'V': return &changeVelo;
    case 'X': return &noteOff;
    case '-': return &ignoreEvent;
    case '@': return &allowGroup;
    case '~': return &disallowGroup;
    case ';': return &ignoreController;
    case 'm': return &ignoreMidi;
    case '\\': return &machineMode;
    case '.': return &setController;
    case 'r': return &setRpn;
    case 'n': return &setNrpn;
    case 'S': return &setEventMark;
    case 'k': return &setKillPriority;
    case '\'': return &neverTerminate;
    case '_': return &resetCounter;
    case 'l': return &delayEvent;
    case 'U': return &unloadSlot;
    case 'R': return &resetEngine;
    case 'p': return &perfview;
    case 'v': return &readPersistent;
    default: return nullptr;
    }
}

} // namespace

// The format must hold exactly one %s, which receives the name. Callers also use this outside
// GuardBuilder, so a failed allocation is caught here and noted instead of passing through the
// parser.
void ReportNamedError(Script& script, const char* format, const char* name)
{
    try {
        String message;
        message.Format(format, name);
        script.ReportError(message.Text());
    } catch (const std::bad_alloc&) {
        script.NoteOutOfMemory();
    }
}

// The variable an assignment, inc, dec, sort or string assignment writes:
// a built-in run-time variable or a user variable, not a constant.
int32_t ResolveTarget(Script& script, const char* name, bool refuseConstant)
{
    int32_t id = script.LookupVariable(name);
    if (id < 0) {
        ReportNamedError(script, "variable \"%s\" was not declared", name);
        return -1;
    }
    // Built-in run-time variables have ids below FirstVariableId and no entry in the table, so the
    // range test has to come before the indexing. An id of FirstVariableId + 2 looks at
    // variables[2].
    if (refuseConstant && id >= Script::FirstVariableId &&
        script.variables[std::size_t(id - Script::FirstVariableId)]->kind == ScriptVariable::Constant) {
        ReportNamedError(script, "constant variable \"%s\" cannot be assigned", name);
        return -1;
    }
    return id;
}

// Appends in constant time, because the head of a list knows its last statement. Either side may
// be null, which is what the builders return for a refused command, so such a command simply drops
// out of the list.
ScriptStatement* Script::JoinStatements(ScriptStatement* first, ScriptStatement* rest)
{
    if (first == nullptr)
        return rest;
    if (rest == nullptr)
        return first;
    // With A, B joined to C, D, B is linked to C and A's tail becomes D. The tail is kept up to
    // date in the head alone, so both arguments must be heads, and a lone statement must have
    // itself as its tail.
    first->chainTail->next = rest;
    first->chainTail = rest->chainTail;
    return first;
}

ScriptExpression* Script::AppendExpression(ScriptExpression* list, ScriptExpression* expression)
{
    if (list == nullptr)
        return expression;
    if (expression == nullptr)
        return list;
    // Expressions differ from statements here: a null listTail means that the node is its own
    // tail, so a single expression needs no setup. As with statements, the head alone holds the
    // current tail.
    ScriptExpression* tail = list->listTail != nullptr ? list->listTail : list;
    tail->next = expression;
    list->listTail = expression->listTail != nullptr ? expression->listTail : expression;
    return list;
}

void Script::DiscardStatements(ScriptStatement* list) { DropNode(list); }

// Turns a command code with its optional variable name and operands into one statement, or null
// when there is nothing to run. The operands are taken over in either case: they end up in the
// statement or are given back through refuse(), so the caller must not use them afterwards.
ScriptStatement* Script::BuildCommand(char code, const char* name, ScriptExpression* operand1,
                                      ScriptExpression* operand2)
{
    auto refuse = [&]() -> ScriptStatement* {
        DropNode(operand1);
        DropNode(operand2);
        return nullptr;
    };
    if (code == 'F') {
        ReportError("functions are disabled at the moment!");
        return refuse();
    }
    // make_persistent is carried out now and leaves no statement.
    if (code == 'P') {
        GuardBuilder(*this, [&] { MakePersistent(name); });
        // Success ends here too: MakePersistent has set the flag or reported why not, and the null
        // result adds nothing to the statement list.
        return refuse();
    }
    // The rule is checked before the name, so a command in the wrong callback or scope is turned
    // down before its variable is looked up. An unknown code is refused without a message of its
    // own.
    const CommandRule* rule = RuleOf(code);
    if (rule == nullptr || !CommandAllowed(*this, *rule))
        return refuse();
    // Stays -1 for commands that write no variable.
    int32_t target = -1;
    switch (code) {
    case 'a':
    case 'i':
    case 'd':
    case 'O':
        target = ResolveTarget(*this, name, true);
        if (target < 0)
            return refuse();
        break;
    case 'v':
        target = LookupVariable(name);
        // Built-in run-time variables have lower ids than user variables, so this test refuses
        // them together with undeclared names; they have no stored value to read.
        if (target < FirstVariableId) {
            ReportNamedError(*this, "variable \"%s\" was not declared", name);
            return refuse();
        }
        break;
    default:
        break;
    }
    // note_off_no_cb comes as note_off with a constant 1 beside its event.
    bool withoutCallback = false;
    if (code == 'X') {
        // A constant 1 sets the flag, while a missing operand, a constant 0 or an expression that
        // is not constant leaves it clear. The operand itself is not kept; the answer travels in
        // the statement's low field.
        withoutCallback = operand2 != nullptr && operand2->kind == ScriptExpression::Constant && operand2->value != 0;
        DiscardNode(operand2);
        operand2 = nullptr;
    }
    // The allocation happens under GuardBuilder, because a builder runs inside the parser and must
    // not let a failed new unwind through it.
    return GuardBuilder(*this, [&] {
        auto* statement = new ScriptStatement;
        statement->kind = rule->kind;
        statement->target = target;
        statement->low = withoutCallback ? 1 : 0;
        // The operands in argument order: an element's index before the
        // value, in its place even when its builder gave none, so that the
        // value is never read as the index; a scalar's value first.
        if (code == 'a' && name != nullptr && name[0] == '%') {
            // An element assignment with index i and value 5 fills the operands as i, 5. Should
            // the index be null, the 5 still goes into the second place.
            statement->operands[0] = operand1;
            statement->operands[1] = operand2;
        } else {
            int n = 0;
            // Null operands are skipped and the others move up, so a value that arrives as
            // operand2 alone lands in operands[0].
            for (ScriptExpression* operand : {operand1, operand2}) {
                if (operand != nullptr)
                    statement->operands[n++] = operand;
            }
        }
        RegisterNode(statement);
        return statement;
    });
}

ScriptStatement* Script::BuildStringAssignment(const char* name, ScriptExpression* index,
                                               ScriptStringExpression* value)
{
    // The last argument leaves out the test for constants, so only an undeclared name or one not
    // usable in this callback is refused here. The variable's kind is not checked.
    int32_t target = ResolveTarget(*this, name, false);
    if (target < 0) {
        DropNode(index);
        DropNode(value);
        return nullptr;
    }
    return GuardBuilder(*this, [&] {
        auto* statement = new ScriptStatement;
        statement->kind = ScriptStatement::StringAssignment;
        statement->target = target;
        // The index is null for a plain string variable. The value is a string expression and
        // therefore goes into text, not beside the index in the operands.
        statement->operands[0] = index;
        statement->text = value;
        RegisterNode(statement);
        return statement;
    });
}

// Builds the statements that carry lists of their own: the condition or selector goes into
// operands[0], the main list into first and the else list into second. Only a loop needs a body;
// an if or select with an empty list is still built.
ScriptStatement* Script::BuildControlStatement(char code, ScriptExpression* expression, ScriptStatement* list,
                                               ScriptStatement* elseList)
{
    int32_t kind;
    switch (code) {
    case 'i': kind = ScriptStatement::If; break;
    case 'h': kind = ScriptStatement::While; break;
    case 's': kind = ScriptStatement::Select; break;
    // Zero marks an unknown code, which works only while none of the three statement kinds has the
    // value 0.
    default: kind = 0; break;
    }
    // A loop without a body is no statement at all: its condition is never
    // evaluated.
    if (kind == 0 || (kind == ScriptStatement::While && list == nullptr)) {
        // A refused statement has to give up its lists as well as its expression, since the caller
        // gets no node through which they could be reached.
        DropNode(expression);
        DropNode(list);
        DropNode(elseList);
        return nullptr;
    }
    return GuardBuilder(*this, [&] {
        auto* statement = new ScriptStatement;
        statement->kind = kind;
        statement->operands[0] = expression;
        statement->first = list;
        statement->second = elseList;
        RegisterNode(statement);
        return statement;
    });
}
