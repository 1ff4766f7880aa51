// The builders of callbacks, callback ends, case branches and the function
// syntax, which the compiler refuses.

#include "script/ScriptBuilderGuard.h"
#include "script/ScriptCommandRules.h"
#include "script/ScriptVariableStorage.h"

#include <utility>

namespace {

// Links the nested lists of statement s with target t: where a nested list
// ends, execution goes on at t (at s itself for the end of a while body).
void LinkNested(ScriptStatement* s, ScriptStatement* t);

// Links every statement of a list; its last statement continues at t.
void LinkList(ScriptStatement* list, ScriptStatement* t)
{
    for (ScriptStatement* s = list; s != nullptr; s = s->next) {
        LinkNested(s, s->next != nullptr ? s->next : t);
        if (s->next == nullptr)
            s->continuation = t;
    }
}

void LinkNested(ScriptStatement* s, ScriptStatement* t)
{
    switch (s->kind) {
    case ScriptStatement::If:
        LinkList(s->first, t);
        LinkList(s->second, t);
        break;
    case ScriptStatement::While:
        LinkList(s->first, s);
        break;
    case ScriptStatement::Select:
    case ScriptStatement::Case:
        LinkList(s->first, t);
        break;
    default:
        break;
    }
}

bool IsConstant(const ScriptExpression* e) { return e != nullptr && e->kind == ScriptExpression::Constant; }

} // namespace

ScriptCallback* Script::BeginCallback(char code, const char* controlName)
{
    int32_t kind = ScriptCallbackNone;
    switch (code) {
    case 'n': kind = ScriptCallbackNote; break;
    case 'r': kind = ScriptCallbackRelease; break;
    case 'c': kind = ScriptCallbackController; break;
    case 'i': kind = ScriptCallbackInit; break;
    case 'u': kind = ScriptCallbackUiControl; break;
    case 'm': kind = ScriptCallbackMidiIn; break;
    case 'R': kind = ScriptCallbackRpn; break;
    case 'N': kind = ScriptCallbackNrpn; break;
    default: return nullptr;
    }
    bool multi = instrumentAddress < 0;
    if (multi && (kind == ScriptCallbackNote || kind == ScriptCallbackRelease || kind == ScriptCallbackController)) {
        ReportError("callback typpe not allowed in this context");
        return nullptr;
    }
    if (!multi && kind == ScriptCallbackMidiIn) {
        ReportError("callback type not allowed in this context");
        return nullptr;
    }
    currentCallbackKind = kind;
    int32_t control = -1;
    if (kind != ScriptCallbackUiControl) {
        for (const ScriptCallback* c = callbacks; c != nullptr; c = c->next) {
            if (c->kind == kind) {
                ReportError("callback already defined");
                return nullptr;
            }
        }
    } else {
        // The head names its control: a name that is not declared, or no
        // control, is refused; so is every name the lookup ran out of
        // memory on.
        bool named = false;
        GuardBuilder(*this, [&] {
            control = LookupVariable(controlName);
            // A run-time variable is no declared control.
            if (control >= 0 && control < FirstVariableId) {
                ReportNamedError(*this, "variable \"%s\" was not declared", controlName);
                return;
            }
            if (control < 0) {
                // A polyphonic control is refused by the lookup with its own
                // message, which stays.
                if (FindVariable(controlName) < 0)
                    ReportNamedError(*this, "variable \"%s\" was not declared", controlName);
                return;
            }
            int32_t variableKind = variables[std::size_t(control - FirstVariableId)]->kind;
            if (variableKind < 7 || variableKind > 13) {
                ReportNamedError(*this, "variable \"%s\" is no UI control", controlName);
                return;
            }
            named = true;
        });
        if (!named)
            return nullptr;
    }
    ScriptCallback* built = GuardBuilder(*this, [&] {
        auto* callback = new ScriptCallback;
        callback->kind = kind;
        callback->controlVariable = control;
        RegisterNode(callback);
        return callback;
    });
    // The control's record names the callback, a later one for the same
    // control in place of the earlier.
    if (built != nullptr && kind == ScriptCallbackUiControl) {
        const auto& variable = static_cast<const IntegerVariable&>(*variables[std::size_t(control - FirstVariableId)]);
        if (ScriptControl* record = GetControl(ControlTableOf(variable.kind), variable.value)) {
            record->callback = built;
            record->variable = control;
        }
    }
    return built;
}

ScriptCallback* Script::EndCallback(ScriptCallback* callback, ScriptStatement* statements)
{
    if (callback == nullptr) {
        // The body of a refused head was compiled for its diagnostics only.
        DropNode(statements);
        return nullptr;
    }
    currentCallbackKind = ScriptCallbackNone;
    LinkList(statements, nullptr);
    callback->statements = statements;
    return callback;
}

void Script::AppendCallback(ScriptCallback* callback)
{
    if (callback == nullptr)
        return;
    ScriptCallback** end = &callbacks;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = callback;
}

ScriptStatement* Script::BuildCase(ScriptExpression* low, ScriptExpression* high, ScriptStatement* body)
{
    if (!IsConstant(low) || (high != nullptr && !IsConstant(high))) {
        ReportError("case branch needs constant value(s)!");
        DropNode(low);
        DropNode(high);
        DropNode(body);
        return nullptr;
    }
    ScriptStatement* branch = GuardBuilder(*this, [&] {
        auto* node = new ScriptStatement;
        node->kind = ScriptStatement::Case;
        node->low = low->value;
        node->high = high != nullptr ? high->value : low->value;
        if (node->low > node->high)
            std::swap(node->low, node->high);
        node->first = body;
        RegisterNode(node);
        return node;
    });
    if (branch != nullptr) {
        DiscardNode(low);
        DiscardNode(high);
    }
    return branch;
}

ScriptCallback* Script::BeginFunction(const char*)
{
    ReportError("functions are disabled at the moment!");
    return nullptr;
}

ScriptParameter* Script::BuildParameter(const char* name, int byReference)
{
    if (byReference == 0 && name[0] != '$') {
        ReportError("argument type not allowed");
        return nullptr;
    }
    // An alias starts unbound.
    int32_t id = byReference != 0 ? AddVariable(name, ScriptVariable::Alias, -1, true)
                                  : AddVariable(name, ScriptVariable::Integer, 0, true);
    if (id < 0) {
        ReportError("argument not allowed");
        return nullptr;
    }
    return GuardBuilder(*this, [&] {
        auto* parameter = new ScriptParameter;
        parameter->variable = id;
        parameter->byReference = byReference;
        parameter->sigil = name[0];
        RegisterNode(parameter);
        return parameter;
    });
}

ScriptParameter* Script::JoinParameters(ScriptParameter* list, ScriptParameter* parameter)
{
    if (list == nullptr)
        return parameter;
    if (parameter == nullptr)
        return list;
    list->listTail->next = parameter;
    list->listTail = parameter->listTail;
    return list;
}

ScriptCallback* Script::EndFunction(ScriptCallback* function, ScriptParameter* parameters, ScriptStatement* body)
{
    if (function == nullptr) {
        DropNode(parameters);
        DropNode(body);
        return nullptr;
    }
    return function;
}
