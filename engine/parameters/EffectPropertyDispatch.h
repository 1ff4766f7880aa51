#pragma once
// The cases of the filter, insert-effect, send and send-effect parameters
// and of the instrument, group, effect-slot and send-slot properties, found
// by id for the read and write frames.

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

// False for an id of none of these families; the value is then untouched.
bool ReadEffectPropertyParameter(const ParameterTargets& targets, int32_t id, ValueForm form, int32_t subIndex,
                                 int32_t element, ParameterValue& value);
// False for an id of none of these families.
bool WriteEffectPropertyParameter(InstrumentWrite& write);
