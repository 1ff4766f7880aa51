// The work cost of each statement, measured once when a compilation ends:
// one step for the statement and one for every expression node it may
// evaluate (a statement used as a value counts with the expression that
// holds it). The walk spends it from the chunk's budget before it runs the
// statement, so a chunk never does more work than its budget allows.

#include "script/Script.h"

#include <climits>

namespace {

int64_t CostOf(const ScriptStatement* statement);

int64_t CostOf(const ScriptExpression* node);

int64_t CostOf(const ScriptStringExpression* node)
{
    if (node == nullptr)
        return 0;
    return 1 + CostOf(node->a) + CostOf(node->b) + CostOf(node->c) + CostOf(node->d) + CostOf(node->left) +
           CostOf(node->right);
}

// The nesting of expressions is bounded by the parser; their lists are
// walked.
int64_t CostOf(const ScriptExpression* node)
{
    int64_t cost = 0;
    for (; node != nullptr; node = node->next)
        cost += 1 + CostOf(node->a) + CostOf(node->b) + CostOf(node->c) + CostOf(node->textOperand) +
                CostOf(node->statement);
    return cost;
}

// A statement's own operands, without the lists nested in it.
int64_t CostOf(const ScriptStatement* statement)
{
    if (statement == nullptr)
        return 0;
    int64_t cost = 1 + CostOf(statement->text);
    for (const ScriptExpression* operand : statement->operands)
        cost += CostOf(operand);
    return cost;
}

void Measure(ScriptStatement* list);

void MeasureOne(ScriptStatement* statement)
{
    const int64_t cost = CostOf(statement);
    statement->cost = cost < INT32_MAX ? int32_t(cost) : INT32_MAX;
    Measure(statement->first);
    Measure(statement->second);
}

// Lists are walked; nesting recurses as deep as the parser allowed.
void Measure(ScriptStatement* list)
{
    for (ScriptStatement* statement = list; statement != nullptr; statement = statement->next)
        MeasureOne(statement);
}

} // namespace

void Script::MeasureProgram()
{
    for (ScriptCallback* callback = callbacks; callback != nullptr; callback = callback->next)
        Measure(callback->statements);
}
