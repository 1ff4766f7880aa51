// The evaluators of expression trees, on the thread that runs the script: a
// plain recursive walk (the parser bounds the depth) that allocates
// nothing; texts go into the caller's 321-byte buffers.

#include "script/Script.h"
#include "script/ScriptArithmetic.h"
#include "script/ScriptHost.h"
#include "script/ScriptVariableStorage.h"

#include <cstdio>
#include <cstring>

namespace {

using E = ScriptExpression;
using V = ScriptVariable;

// An integer the table holds in place: a scalar's value, or an array's
// cell when the index is within its bounds. False for everything else
// (aliases, controls, an index out of bounds with its warning), which
// Script::ReadVariable reads.
bool ReadPlainInteger(const ScriptVariable* variable, int32_t index, int32_t& value)
{
    if (variable == nullptr)
        return false;
    if (variable->kind == V::Integer || variable->kind == V::Constant) {
        value = static_cast<const IntegerVariable*>(variable)->value;
        return true;
    }
    if (variable->kind == V::IntegerArray) {
        const std::vector<int32_t>& cells = static_cast<const IntegerArrayVariable*>(variable)->cells;
        if (uint32_t(index) < cells.size()) {
            value = cells[uint32_t(index)];
            return true;
        }
    }
    return false;
}

// Most leaves of a script's trees are constants and plain scalars: they are
// read in place, without a further call.
inline int32_t Operand(Script& script, const E* node)
{
    if (node != nullptr) {
        if (node->kind == E::Constant)
            return node->value;
        int32_t value;
        if (node->kind == E::Variable && node->a == nullptr &&
            ReadPlainInteger(FindTableVariable(script, node->value), 0, value))
            return value;
    }
    return script.EvaluateInteger(node);
}

// A binary operator of a known kind: A, then B, combined as folding does.
template <int32_t Kind>
int32_t Binary(Script& script, const E* node)
{
    const int32_t a = Operand(script, node->a);
    const int32_t b = Operand(script, node->b);
    return FoldBinary(Kind, a, b).value;
}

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

// The run-time ids of the built-in lists that search and num_elements
// take as far as they are filled now.
constexpr int32_t GroupsAffectedId = 7;
constexpr int32_t SlotsAffectedId = 8;

void CopyCut(char* text, const char* from)
{
    std::size_t n = from != nullptr ? strnlen(from, ScriptStringExpression::TextLimit) : 0;
    std::memcpy(text, from, n);
    text[n] = '\0';
}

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
    } else if (id == GroupsAffectedId) {
        count = script.affectedGroupCount;
    } else if (id == SlotsAffectedId) {
        count = script.affectedSlotCount;
    } else {
        count = Script::GetBuiltinArraySize(id);
    }
    for (int32_t i = 0; i < count; ++i)
        if (script.ReadVariable(id, i, line) == value)
            return i;
    return -1;
}

} // namespace

int32_t Script::EvaluateInteger(const ScriptExpression* node)
{
    if (node == nullptr)
        return 0;
    switch (node->kind) {
    case E::Constant:
        return node->value;
    case E::Variable: {
        const int32_t index = node->a != nullptr ? Operand(*this, node->a) : 0;
        int32_t value;
        if (ReadPlainInteger(FindTableVariable(*this, node->value), index, value))
            return value;
        return ReadVariable(node->value, index, node->line);
    }
    case E::Add: return Binary<E::Add>(*this, node);
    case E::Subtract: return Binary<E::Subtract>(*this, node);
    case E::Multiply: return Binary<E::Multiply>(*this, node);
    case E::Divide: return Binary<E::Divide>(*this, node);
    case E::Modulo: return Binary<E::Modulo>(*this, node);
    case E::ShiftLeft: return Binary<E::ShiftLeft>(*this, node);
    case E::ShiftRight: return Binary<E::ShiftRight>(*this, node);
    case E::BitOr: return Binary<E::BitOr>(*this, node);
    case E::BitAnd: return Binary<E::BitAnd>(*this, node);
    case E::Negate:
    case E::BitNot:
    case E::ByMarks:
    case E::Abs:
    case E::Lsb:
    case E::Msb:
        return FoldUnary(node->kind, Operand(*this, node->a));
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
        return node->value == GroupsAffectedId ? affectedGroupCount : affectedSlotCount;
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

bool Script::EvaluateCondition(const ScriptExpression* node)
{
    if (node == nullptr)
        return false;
    switch (node->kind) {
    case E::Truth:
        return node->value > 0;
    case E::Less: return Binary<E::Less>(*this, node) != 0;
    case E::Greater: return Binary<E::Greater>(*this, node) != 0;
    case E::LessEqual: return Binary<E::LessEqual>(*this, node) != 0;
    case E::GreaterEqual: return Binary<E::GreaterEqual>(*this, node) != 0;
    case E::Equal: return Binary<E::Equal>(*this, node) != 0;
    case E::NotEqual: return Binary<E::NotEqual>(*this, node) != 0;
    case E::InRange: {
        int32_t x = EvaluateInteger(node->a);
        int32_t lo = EvaluateInteger(node->b);
        int32_t hi = EvaluateInteger(node->c);
        return lo <= x && x <= hi;
    }
    case E::Not:
        return !EvaluateCondition(node->a);
    case E::And:
        return EvaluateCondition(node->a) && EvaluateCondition(node->b);
    case E::Or:
        return EvaluateCondition(node->a) || EvaluateCondition(node->b);
    default:
        return false;
    }
}

void Script::EvaluateString(const ScriptStringExpression* node, char* text)
{
    text[0] = '\0';
    if (node == nullptr)
        return;
    switch (node->kind) {
    case ScriptStringExpression::Literal:
        CopyCut(text, node->text);
        break;
    case ScriptStringExpression::Variable:
        if (node->variableId < FirstVariableId)
            break;
        if (node->a != nullptr)
            ReadStringVariable(node->variableId, true, EvaluateInteger(node->a), text);
        else
            ReadStringVariable(node->variableId, false, 0, text);
        break;
    case ScriptStringExpression::Integer:
        std::snprintf(text, ScriptStringExpression::TextLimit + 1, "%d", int(EvaluateInteger(node->a)));
        break;
    case ScriptStringExpression::GroupName: {
        int32_t group = EvaluateInteger(node->a);
        if (engine == nullptr)
            CopyCut(text, "<non-existing group>");
        else
            engine->GetGroupName(instrumentAddress, group, text, ScriptStringExpression::TextLimit + 1);
        break;
    }
    case ScriptStringExpression::Concatenation: {
        EvaluateString(node->left, text);
        char right[ScriptStringExpression::TextLimit + 1];
        EvaluateString(node->right, right);
        std::size_t n = std::strlen(text);
        std::size_t m = strnlen(right, ScriptStringExpression::TextLimit - n);
        std::memcpy(text + n, right, m);
        text[n + m] = '\0';
        break;
    }
    default:
        break;
    }
}
