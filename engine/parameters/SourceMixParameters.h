#pragma once
// The cases of the source-module parameters (ids 2..8), an effect slot's
// output level (12), the amplifier of a group or an instrument (138..140)
// and a rack slot's mix (142..147): reads and writes in both contexts. Each case stores or loads one 32-bit field under the
// engine lock, which the audio thread holds for a whole render call, so a
// block sees a value whole.

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

struct GroupWrite;

bool IsSourceMixParameter(int32_t id);

// The id's case in the context the targets were resolved for; the integer
// 0 where it has none or its target is missing.
ParameterValue ReadSourceMixParameter(const ParameterTargets& targets, int32_t id, ValueForm form);

// The id's instrument-context case: ids 12, 138..140 and 142..147 store
// into their target where it exists (id 12 clears changed where the slot is
// missing); the others store nothing. False for an id without a case.
bool WriteSourceMixParameter(InstrumentWrite& write);

// The id's group-context case: a source-module id stores where g's
// playback mode has the parameter (clearing changed where it has not); the
// speed is stored through its tempo sync against g's sample, the transient
// size cut toward zero. Ids 12 and 138..140 store into the insert slot and
// g. False for an id without a case.
bool WriteSourceMixGroupParameter(GroupWrite& write);
