// Declaring and finding user variables. Names keep their sigils and are
// compared without regard to letter case.

#include "script/Script.h"

#include <strings.h>

#include <cstring>

namespace {

bool SameName(const String& declared, const char* name)
{
    const char* text = declared.Text();
    return text != nullptr && strcasecmp(text, name) == 0;
}

} // namespace

int32_t Script::FindVariable(const char* name) const
{
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (SameName(variables[i]->name, name))
            return FirstVariableId + int32_t(i);
    }
    return -1;
}

int32_t Script::LookupVariable(const char* name)
{
    int32_t id = FindVariable(name);
    if (id >= 0 && variables[std::size_t(id - FirstVariableId)]->kind == ScriptVariable::Polyphonic &&
        currentCallbackKind != ScriptCallbackNote && currentCallbackKind != ScriptCallbackRelease) {
        ReportError("polyphonic variable not allowed in this callback!");
        return -1;
    }
    return id;
}

int32_t Script::AddVariable(const char* name, int32_t kind, bool outsideInit)
{
    if (currentCallbackKind != ScriptCallbackInit && !outsideInit)
        return -1;
    bool polyphonicNamesake = false;
    for (const auto& variable : variables) {
        if (!SameName(variable->name, name))
            continue;
        if (variable->kind == ScriptVariable::Polyphonic && currentCallbackKind != ScriptCallbackNote &&
            currentCallbackKind != ScriptCallbackRelease) {
            polyphonicNamesake = true;
            continue;
        }
        ReportError("variable name already declared!");
        return -1;
    }
    if (polyphonicNamesake)
        ReportError("polyphonic variable not allowed in this callback!");
    auto variable = std::make_unique<ScriptVariable>();
    variable->name = String(name);
    variable->kind = kind;
    variables.push_back(std::move(variable));
    return FirstVariableId + int32_t(variables.size() - 1);
}

void Script::DeclareVariable(const char* name, char letter, ScriptExpression* size, ScriptExpression* initial)
{
    // The size and the initial values take effect with the variables' storage;
    // until then the declaration names the variable and its kind.
    DropNode(size);
    DropNode(initial);
    if (currentCallbackKind != ScriptCallbackInit) {
        ReportError("variables may only be declared inside an init callback!");
        return;
    }
    int32_t kind;
    switch (letter) {
    case 'i': kind = ScriptVariable::Integer; break;
    case 's': kind = ScriptVariable::StringVariable; break;
    case 'a': kind = ScriptVariable::IntegerArray; break;
    case 'S': kind = ScriptVariable::StringArray; break;
    case 'p': kind = ScriptVariable::Polyphonic; break;
    case 'c': kind = ScriptVariable::Constant; break;
    default: return;
    }
    AddVariable(name, kind, false);
}

void Script::DeclareUiControl(const char* name, char code, ScriptExpression* size, ScriptExpression* a,
                              ScriptExpression* b, ScriptExpression* c)
{
    // The control's record comes with the controls themselves; until then the
    // declaration names the control's variable and its kind.
    DropNode(size);
    DropNode(a);
    DropNode(b);
    DropNode(c);
    int32_t kind;
    switch (code) {
    case 'b': kind = ScriptVariable::Button; break;
    case 'm': kind = ScriptVariable::Menu; break;
    case 'k': kind = ScriptVariable::Knob; break;
    case 'K': kind = ScriptVariable::ValueEdit; break;
    case 'P': kind = ScriptVariable::Label; break;
    case 'T': kind = ScriptVariable::Table; break;
    default: return;
    }
    AddVariable(name, kind, false);
}
