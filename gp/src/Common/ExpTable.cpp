#include "gp/src/Common/ExpTable.h"

#include <cmath>

// g++ folds exp2 in constant expressions (exactly rounded), so the table is
// constant data in place before any initialisation code runs. clang cannot
// fold it: its builds (the libFuzzer programs) fill the table during static
// initialisation instead, from the same expression.
#if defined(__clang__)
#define EXP_TABLE_FOLDED
#define EXP_TABLE_CONSTINIT
#else
#define EXP_TABLE_FOLDED constexpr
#define EXP_TABLE_CONSTINIT constinit
#endif

namespace {

EXP_TABLE_FOLDED std::array<ExpTableEntry, ExpTableLast + 1> BuildExpTable()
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

EXP_TABLE_CONSTINIT const std::array<ExpTableEntry, ExpTableLast + 1> ExpTable = BuildExpTable();
