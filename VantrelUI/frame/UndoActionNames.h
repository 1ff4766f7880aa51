#pragma once
// The row texts of the undo and redo lists, by the action code an undo step
// was recorded with.

#include <cstdint>
#include <string>

// Code 0 names the parameter the step's form and control are bound to,
// "value changed (Volume)", "unknown" where that is no parameter of the
// table (or a row without a name); codes 1..32 their fixed texts; code 10
// and every code outside 0..32 the empty text.
std::string UndoActionName(int32_t action, int32_t detail1, int32_t detail2);
