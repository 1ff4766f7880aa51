// The built-in functions inside integer expressions: random, the event and
// slice queries, search, the affected lists' lengths, find_group and the
// statements run for their value. They live apart from the operator
// evaluator (ScriptExpressionEvaluation.cpp), whose frame stays small for
// the operators and variables that make up most trees.

#include "script/Script.h"
#include "script/ScriptArithmetic.h"
#include "script/ScriptHost.h"
#include "script/ScriptVariableStorage.h"

namespace {

using E = ScriptExpression;

// The 15-bit draws of random: a per-thread linear congruential source that
// starts from a fixed state, so renders repeat byte for byte.
int32_t DrawFifteenBits()
{
    thread_local uint32_t state = 1;
    state = state * 214013u + 2531011u;
    return int32_t(state >> 16 & 0x7FFF);
}

// random(a, b): lo + r mod (hi - lo + 1) with r of 31 bits from three draws.
// A span beyond 2^31 values (which wraps in 32 bits) is counted in 64 bits,
// and a fourth draw widens r so the whole span can come out.
int32_t Random(int32_t a, int32_t b)
{
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    int64_t d1 = DrawFifteenBits();
    int64_t d2 = DrawFifteenBits();
    int64_t d3 = DrawFifteenBits();
    int64_t r = (d1 << 30 | d2 << 15 | d3) & 0x7FFFFFFF;
    int64_t span = int64_t(hi) - lo + 1;
    if (span > (int64_t(1) << 31))
        r = r << 15 | DrawFifteenBits();
    return WrapToInt32(int64_t(lo) + r % span);
}

// The loops of a zone that the loop queries read.
constexpr int32_t ZoneLoopCount = 8;

int32_t Search(Script& script, int32_t id, int32_t value, int32_t line)
{
    // The elements as their reads give them: a user array's cells, a table's
    // cells up to its current count, a built-in array's fixed range, an
    // affected list's entries now.
    int32_t count = 0;
    if (id >= Script::FirstVariableId) {
        const ScriptVariable* variable = script.variables[std::size_t(id - Script::FirstVariableId)].get();
        if (variable->kind == ScriptVariable::IntegerArray) {
            count = int32_t(static_cast<const IntegerArrayVariable*>(variable)->cells.size());
        } else if (variable->kind == ScriptVariable::Table) {
            const ScriptControl* table =
                script.FindControl(ScriptControlTable, static_cast<const IntegerVariable*>(variable)->value);
            count = table != nullptr ? table->tableSize.load(std::memory_order_relaxed) : 0;
        }
    } else {
        count = script.GetBuiltinArraySize(id);
    }
    for (int32_t i = 0; i < count; ++i)
        if (script.ReadVariable(id, i, line) == value)
            return i;
    return -1;
}

} // namespace

int32_t Script::EvaluateFunction(const ScriptExpression* node)
{
    switch (node->kind) {
    case E::StatementValue: {
        int32_t value = 0;
        ExecuteStatements(node->statement, &value);
        return value;
    }
    case E::EventStatus: {
        int32_t event = EvaluateInteger(node->a);
        return engine != nullptr ? engine->GetEventStatus(event) : 0;
    }
    case E::Random: {
        int32_t a = EvaluateInteger(node->a);
        int32_t b = EvaluateInteger(node->b);
        return Random(a, b);
    }
    case E::ChangeTimeWithPitch: {
        int32_t event = EvaluateInteger(node->a);
        int32_t time = EvaluateInteger(node->b);
        if (event < 0) {
            ReportRuntimeWarning("change_time_with_pitch: multiple event adressing not allowed!");
            return time;
        }
        int32_t scaled = time;
        if (engine == nullptr || engine->ScaleTimeWithPitch(event, instrumentAddress, time, scaled) == 0) {
            ReportRuntimeWarning("change_time_with_pitch: no voice available (event not yet dispatched)!");
            return time;
        }
        return scaled;
    }
    case E::NumSlices: {
        int32_t group = EvaluateInteger(node->a);
        return engine != nullptr && group >= 0 ? engine->GetSliceCount(instrumentAddress, group, -1) : 0;
    }
    case E::SliceStart:
    case E::SliceLength:
    case E::SliceLoopStart:
    case E::SliceLoopEnd:
    case E::SliceLoopCount: {
        int32_t group = EvaluateInteger(node->a);
        int32_t second = EvaluateInteger(node->b);
        if (engine == nullptr)
            return 0;
        // A zone has 8 loops; the record after them stands for no loop and
        // answers as a missing one does.
        const bool loopQuery = node->kind != E::SliceStart && node->kind != E::SliceLength;
        if (loopQuery && (second < 0 || second >= ZoneLoopCount))
            return 0;
        switch (node->kind) {
        case E::SliceStart: return engine->GetSliceStart(instrumentAddress, group, second);
        case E::SliceLength: return engine->GetSliceLength(instrumentAddress, group, second);
        case E::SliceLoopStart:
            return engine->GetSliceLoopValue(instrumentAddress, group, second, ScriptHost::SliceLoopStartField);
        case E::SliceLoopEnd:
            return engine->GetSliceLoopValue(instrumentAddress, group, second, ScriptHost::SliceLoopEndField);
        default:
            return engine->GetSliceLoopValue(instrumentAddress, group, second, ScriptHost::SliceLoopCountField);
        }
    }
    case E::Search:
        return Search(*this, node->value, EvaluateInteger(node->a), node->line);
    case E::ListLength:
        return GetBuiltinArraySize(node->value);
    case E::FindGroup: {
        char text[ScriptStringExpression::TextLimit + 1];
        EvaluateString(node->textOperand, text);
        int32_t group = engine != nullptr ? engine->FindGroupByName(instrumentAddress, text) : -1;
        if (group < 0) {
            ReportRuntimeWarning("group name not found in 'find_group()' statement!!!");
            return 0;
        }
        return group;
    }
    default:
        return 0;
    }
}
