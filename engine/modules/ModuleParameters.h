#pragma once
// Which engine parameters a module kind has: the acceptance of parameter
// tags by module class ids (category << 16 | kind << 8 | subtype), which
// automation pruning and the parameter operations consult.

#include <cstdint>

// Only bits 0..23 of the class id count; -1 and unknown classes accept
// nothing.
bool IsParameterOfModule(int32_t tag, int32_t moduleClassId);
