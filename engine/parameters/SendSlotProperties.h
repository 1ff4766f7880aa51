#pragma once
// The settings of a send slot without a table row (ids 275..289): its
// effect type, bypass switch and output, the note values of the synchronised
// speeds and the delay time, and the Convolution's switches, menus and
// crossover; and id 327, which hands a parameter's new value to the
// automation bindings of that parameter. One table serves the read and the
// instrument-context write of each id; groups have no case for 275..289.

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

bool IsSendSlotProperty(int32_t id);

// The send slot's field (the insert slot's with element 1); without a slot,
// or where it runs another effect than the id's, the integer 0 (the output
// -1 for id 277).
ParameterValue ReadSendSlotProperty(const ParameterTargets& targets, int32_t id);

// Clears changed where nothing was stored. A note value keeps the effect's
// rate or time across the switch of its sync, up to the limits and the
// rounding of the conversions. Id 327 updates the bindings of the tag in
// the element's low 16 bits (bits 16..23: the parameter lives in the insert
// chain) for the object index subIndex.
void WriteSendSlotProperty(InstrumentWrite& write);
