#pragma once
// Where each built-in command may stand: the script kinds and the callback
// kinds it compiles in, and what is reported when it stands elsewhere. The
// script kind is checked first, then the callback kind.

#include "script/Script.h"

#include <cstdint>
#include <initializer_list>

// Sets of callback kinds, one bit per kind; All also covers code outside
// any callback.
namespace CallbackSet {
constexpr uint32_t Of(std::initializer_list<int32_t> kinds)
{
    uint32_t set = 0;
    for (int32_t kind : kinds)
        set |= 1u << kind;
    return set;
}
constexpr uint32_t All = ~0u;
constexpr uint32_t AllButInit = ~(1u << ScriptCallbackInit);
} // namespace CallbackSet

enum class ScriptScope : uint8_t { Both, Instrument, Multi };

struct CommandRule {
    int32_t kind;
    uint32_t callbacks;
    ScriptScope scope;
    // Reported in a script of the other kind, and in a callback not in the
    // set.
    const char* scopeMessage;
    const char* callbackMessage;
};

// Whether the command may stand here; reports why not.
inline bool CommandAllowed(Script& script, const CommandRule& rule)
{
    bool multi = script.instrumentAddress < 0;
    if ((rule.scope == ScriptScope::Instrument && multi) || (rule.scope == ScriptScope::Multi && !multi)) {
        script.ReportError(rule.scopeMessage);
        return false;
    }
    int32_t kind = script.currentCallbackKind;
    if (kind < 0 || kind > 31 || (rule.callbacks >> kind & 1u) == 0) {
        script.ReportError(rule.callbackMessage);
        return false;
    }
    return true;
}

// Reports a message that names a variable ("%s" in the format); a report
// without memory ends the compilation instead.
void ReportNamedError(Script& script, const char* format, const char* name);

// The variable an assignment, inc, dec, sort or string assignment writes: a
// built-in run-time variable or a user variable; -1 after reporting a name
// that is not declared, or (when refused) a constant.
int32_t ResolveTarget(Script& script, const char* name, bool refuseConstant);

// A command of a rule with its integer operands in argument order and its
// text: null after reporting why it may not stand here, its operands then
// left out with it.
ScriptStatement* BuildRuledStatement(Script& script, const CommandRule& rule,
                                     std::initializer_list<ScriptExpression*> operands,
                                     ScriptStringExpression* text = nullptr);
