// Variable reads, in their least form: the nodes that read a variable by
// name, and the evaluators' reads, where variables hold no values yet, so
// every read gives 0 and every text is empty, and an element of a string
// array, which has no elements yet, lies outside it.

#include "script/ScriptBuilderGuard.h"

namespace {

int32_t Depth(const ScriptExpression* e) { return e != nullptr ? e->depth : 0; }

} // namespace

ScriptExpression* Script::BuildVariableRead(const char* name, ScriptExpression* index, bool whole)
{
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptExpression;
        node->kind = whole ? ScriptExpression::Reference : ScriptExpression::Variable;
        node->a = index;
        node->depth = 1 + Depth(index);
        RegisterNode(node);
        node->value = LookupVariable(name);
        return node;
    });
}

ScriptStringExpression* Script::ResolveVariable(const char* name, ScriptExpression* index)
{
    return GuardBuilder(*this, [&] {
        auto* node = new ScriptStringExpression;
        node->kind = ScriptStringExpression::Variable;
        node->a = index;
        node->depth = 1 + Depth(index);
        RegisterNode(node);
        node->variableId = LookupVariable(name);
        return node;
    });
}

int32_t Script::ReadVariable(int32_t, int32_t, int32_t) { return 0; }

void Script::ReadStringVariable(int32_t, bool indexed, int32_t, char* text)
{
    text[0] = '\0';
    if (indexed)
        ReportRuntimeWarning("index out of bounds!");
}
