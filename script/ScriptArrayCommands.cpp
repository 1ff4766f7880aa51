// The operations on whole arrays: array_equal compares two integer arrays
// element by element, sort orders a user array's cells or a table's values
// in place. Neither allocates: a table is sorted in a scratch area on the
// stack, an array in its own cells.

#include "script/Script.h"
#include "script/ScriptVariableStorage.h"

#include <algorithm>
#include <atomic>

namespace {

void Order(int32_t* first, int32_t* last, bool descending)
{
    std::sort(first, last);
    if (descending)
        std::reverse(first, last);
}

} // namespace

int32_t Script::ArraySize(int32_t id) const
{
    if (id >= FirstVariableId) {
        const ScriptVariable* variable = GetVariable(id - FirstVariableId);
        if (variable == nullptr || variable->kind != ScriptVariable::IntegerArray)
            return 0;
        return int32_t(static_cast<const IntegerArrayVariable*>(variable)->cells.size());
    }
    return GetBuiltinArraySize(id);
}

bool Script::CompareArrays(int32_t a, int32_t b)
{
    const int32_t size = ArraySize(a);
    if (size != ArraySize(b)) {
        ReportRuntimeWarning("arry sizes don't match");
        return false;
    }
    // Built-in values are read as their reads give them now.
    for (int32_t k = 0; k < size; ++k)
        if (ReadVariable(a, k, 0) != ReadVariable(b, k, 0))
            return false;
    return true;
}

bool Script::SortArray(const ScriptStatement& statement)
{
    const bool descending = EvaluateInteger(statement.operands[0]) != 0;
    ScriptVariable* variable =
        statement.target >= FirstVariableId ? GetVariable(statement.target - FirstVariableId) : nullptr;
    if (variable == nullptr)
        return false;
    if (variable->kind == ScriptVariable::IntegerArray) {
        std::vector<int32_t>& cells = static_cast<IntegerArrayVariable*>(variable)->cells;
        Order(cells.data(), cells.data() + cells.size(), descending);
        return true;
    }
    if (variable->kind != ScriptVariable::Table)
        return false;
    ScriptControl* table = GetControl(ScriptControlTable, static_cast<IntegerVariable*>(variable)->value);
    if (table == nullptr)
        return true;
    int32_t values[ScriptControl::TableCapacity];
    const int32_t size = std::clamp(table->tableSize.load(std::memory_order_relaxed), 0, ScriptControl::TableCapacity);
    for (int32_t k = 0; k < size; ++k)
        values[k] = table->tableValues[k].load(std::memory_order_relaxed);
    Order(values, values + size, descending);
    for (int32_t k = 0; k < size; ++k)
        table->tableValues[k].store(values[k], std::memory_order_relaxed);
    valuesChanged.store(true, std::memory_order_relaxed);
    return true;
}
