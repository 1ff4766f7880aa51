#include "gp/src/Common/ExpTable.h"

#include <cmath>

namespace {

// Evaluated by the compiler (g++ folds exp2 in constant expressions, exactly
// rounded), so the table is in place before any initialisation code runs.
constexpr std::array<ExpTableEntry, ExpTableLast + 1> BuildExpTable()
{
    std::array<ExpTableEntry, ExpTableLast + 1> table{};
    for (int i = 0; i <= ExpTableLast; ++i)
        table[i].value = float(std::exp2(i / 60.0 - 20.0));
    for (int i = 0; i < ExpTableLast; ++i)
        table[i].slope = table[i + 1].value - table[i].value;
    table[ExpTableLast].slope = 0;
    return table;
}

} // namespace

constinit const std::array<ExpTableEntry, ExpTableLast + 1> ExpTable = BuildExpTable();
