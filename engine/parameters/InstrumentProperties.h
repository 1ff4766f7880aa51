#pragma once
// The instrument's key and velocity range and controller handling (ids
// 198..201, 207..210): one table gives each id its field and how the value
// word fills it, for the instrument-context read and write. The group's
// properties (202..243) have their own table beside the group write.

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

bool IsInstrumentProperty(int32_t id);

// The id's field in the instrument context; the integer 0 in the group
// context.
ParameterValue ReadInstrumentProperty(const ParameterTargets& targets, int32_t id);

// 198..201 store the low byte, 207 the low 16 bits, 208 the integer, 209
// and 210 the low byte; 207..210 then ask for the scripts' recompile.
void WriteInstrumentProperty(InstrumentWrite& write);
