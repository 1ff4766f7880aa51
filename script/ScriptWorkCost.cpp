// The work cost of each statement, measured once when a compilation ends:
// one step for the statement and one for every expression node it may
// evaluate (a statement used as a value counts with the expression that
// holds it). A node that reads a whole array (search, array_equal, sort)
// costs one step more for each element it may read, so that the budget
// bounds the elements read as it bounds the nodes; a text node, a
// statement that creates an event record, an engine parameter's access and
// a message cost the steps of their dearer work (ScriptWorkBudget). The walk spends it from the chunk's
// budget before it runs the statement, so a chunk never does more work
// than its budget allows.

#include "script/Script.h"
#include "script/ScriptVariableStorage.h"
#include "script/ScriptWorkBudget.h"

#include <algorithm>
#include <climits>

namespace {

using E = ScriptExpression;
using S = ScriptStatement;

// The run-time ids of the built-in lists the engine fills.
constexpr int32_t GroupsAffectedId = 7;
constexpr int32_t SlotsAffectedId = 8;

// The statements that ask the engine for a parameter or post it a job.
bool ReachesEngineParameter(int32_t kind)
{
    return kind == S::SetEnginePar || kind == S::GetEnginePar || kind == S::SetEngineParMulti ||
           kind == S::GetEngineParMulti || kind == S::LoadIrSample || kind == S::LoadIrSampleMulti ||
           kind == S::LoadPatch || kind == S::ResetEngine || kind == S::UnloadSlot;
}

// The text nodes that ask the engine for a parameter's text or a folder.
bool ReachesEngineParameter(const ScriptStringExpression& node)
{
    return node.kind == ScriptStringExpression::Folder || node.kind == ScriptStringExpression::EngineParDisplay ||
           node.kind == ScriptStringExpression::EngineParDisplayMulti;
}

// The statements that create an event record for the engine to handle.
bool CreatesEventRecord(int32_t kind)
{
    return kind == S::PlayNote || kind == S::NoteOff || kind == S::SetController || kind == S::SetRpn ||
           kind == S::SetNrpn || kind == S::SetMidi;
}

class Measure {
public:
    explicit Measure(const Script& script) : script_(script) {}

    void List(ScriptStatement* list)
    {
        // Lists are walked; nesting recurses as deep as the parser allowed.
        for (ScriptStatement* statement = list; statement != nullptr; statement = statement->next) {
            groupListReads_ = 0;
            const int64_t cost = Cost(statement);
            statement->cost = cost < INT32_MAX ? int32_t(cost) : INT32_MAX;
            statement->groupListReads = groupListReads_;
            List(statement->first);
            List(statement->second);
        }
    }

private:
    // The elements a read of the whole array id may visit. The affected
    // groups are as many as the group table holds when the walk runs: such
    // a read is counted apart, and the walk adds the table's size for it.
    int64_t Elements(int32_t id)
    {
        if (id == GroupsAffectedId) {
            ++groupListReads_;
            return 0;
        }
        if (id == SlotsAffectedId)
            return Script::AffectedSlotCapacity;
        if (id < Script::FirstVariableId)
            return std::max(script_.GetBuiltinArraySize(id), 0);
        const ScriptVariable* variable = script_.GetVariable(id - Script::FirstVariableId);
        if (variable == nullptr)
            return 0;
        if (variable->kind == ScriptVariable::IntegerArray)
            return int64_t(static_cast<const IntegerArrayVariable*>(variable)->cells.size());
        if (variable->kind == ScriptVariable::Table)
            return ScriptControl::TableCapacity;
        return 0;
    }

    // A comparison sort of n elements: about n × log2(n) comparisons.
    int64_t SortSteps(int64_t n)
    {
        int64_t depth = 1;
        while ((int64_t(1) << depth) < n)
            ++depth;
        return n * (depth + 1);
    }

    int64_t Cost(const ScriptStringExpression* node)
    {
        if (node == nullptr)
            return 0;
        const int64_t own = ScriptWorkBudget::TextNodeSteps +
                            (ReachesEngineParameter(*node) ? ScriptWorkBudget::EngineParameterSteps : 0);
        return own + Cost(node->a) + Cost(node->b) + Cost(node->c) + Cost(node->d) + Cost(node->left) +
               Cost(node->right);
    }

    // The nesting of expressions is bounded by the parser; their lists are
    // walked.
    int64_t Cost(const ScriptExpression* node)
    {
        int64_t cost = 0;
        for (; node != nullptr; node = node->next) {
            cost += 1 + Cost(node->a) + Cost(node->b) + Cost(node->c) + Cost(node->textOperand) +
                    Cost(node->statement);
            if (node->kind == E::Search)
                cost += Elements(node->value);
            else if (node->kind == E::ArrayEqual)
                cost += std::max(Elements(node->value), Elements(node->secondId));
        }
        return cost;
    }

    // A statement's own operands, without the lists nested in it.
    int64_t Cost(const ScriptStatement* statement)
    {
        if (statement == nullptr)
            return 0;
        int64_t cost = 1 + Cost(statement->text);
        for (const ScriptExpression* operand : statement->operands)
            cost += Cost(operand);
        if (statement->kind == S::Sort)
            cost += SortSteps(Elements(statement->target));
        else if (CreatesEventRecord(statement->kind))
            cost += ScriptWorkBudget::EventRecordSteps;
        else if (ReachesEngineParameter(statement->kind))
            cost += ScriptWorkBudget::EngineParameterSteps;
        else if (statement->kind == S::Message)
            cost += ScriptWorkBudget::WarningSteps;
        return cost;
    }

    const Script& script_;
    int32_t groupListReads_ = 0;
};

} // namespace

void Script::MeasureProgram()
{
    Measure measure(*this);
    for (ScriptCallback* callback = callbacks; callback != nullptr; callback = callback->next)
        measure.List(callback->statements);
}
