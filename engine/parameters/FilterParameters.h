#pragma once
// The filter and equaliser settings of an effect slot (ids 15, 16, 18..28
// and 31..39): one table gives each id its field of the slot's filter block
// and the filter types that take it, and serves the reads of every context,
// the instrument-context write and the store a group write makes.

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

class EffectSlot;

bool IsFilterParameter(int32_t id);

// Stores the native value into the id's field when the block's filter type
// takes the id (the slot's effect type is not looked at); false, and
// nothing stored, otherwise. The caller holds the engine lock.
bool StoreFilterParameter(EffectSlot& slot, int32_t id, float native);

// The insert slot's field in the form asked for; the integer 0 unless the
// slot runs a filter whose type takes the id. The display texts of the
// cutoff and of the three-stage filter's settings come from the running
// module.
ParameterValue ReadFilterParameter(const ParameterTargets& targets, int32_t id, ValueForm form, int32_t subIndex);

// The instrument-context and output-section case: clears changed when
// nothing was stored.
void WriteFilterParameter(InstrumentWrite& write);
