// The string evaluator's read of a string variable or of one element of a
// string array. Texts are copied cut to the evaluator's 320 characters.

#include "script/Script.h"
#include "script/ScriptVariableStorage.h"

#include <cstring>

namespace {

void CopyText(const ScriptText& from, char* text)
{
    std::size_t n = strnlen(from.Text(), ScriptStringExpression::TextLimit);
    std::memcpy(text, from.Text(), n);
    text[n] = '\0';
}

} // namespace

void Script::ReadStringVariable(int32_t id, bool indexed, int32_t index, char* text)
{
    text[0] = '\0';
    // An undeclared name keeps the id -1: it reads as the empty text.
    const ScriptVariable* variable = id >= FirstVariableId ? GetVariable(id - FirstVariableId) : nullptr;
    if (variable == nullptr)
        return;
    if (!indexed) {
        if (variable->kind == ScriptVariable::StringVariable)
            CopyText(static_cast<const StringVariable*>(variable)->text, text);
        return;
    }
    if (variable->kind != ScriptVariable::StringArray)
        return;
    const std::vector<ScriptText>& cells = static_cast<const StringArrayVariable*>(variable)->cells;
    if (index < 0 || std::size_t(index) >= cells.size()) {
        ReportRuntimeWarning("index out of bounds!");
        return;
    }
    CopyText(cells[std::size_t(index)], text);
}
