#pragma once
// The parameters and properties of a group's modulators: the internal
// modulators' envelope, glide, LFO and follower settings, intensity,
// frequency and pulse width (151..183), an external source's intensity
// (187), and the properties without a table row (293..325): kind and
// type, switches, target rows, the note values of the tempo-syncable times
// and rates, the step modulator's steps and the external source's settings
// and modulation table. One field table serves the group-context read and
// write of each id, so that a write stores the field its read returns.

#include "engine/parameters/ParameterRead.h"

#include <cstdint>

struct GroupWrite;

bool IsModulatorParameter(int32_t id);

// The id of the modulator the targets resolved (internal for 151..183 and
// 293..314, external for 187 and 317..325) in the form asked for; the
// properties ignore the form. The integer 0 without the modulator, for a
// kind or type the id does not apply to, and for the written-only ids.
ParameterValue ReadModulatorParameter(const ParameterTargets& targets, int32_t id, ValueForm form, int32_t element);

// The id's store into the modulator the frame resolved in g (a time through
// its tempo sync, a note value keeping the effective time or rate), with
// changed cleared where the modulator's kind or type has no such field. A
// step outside 0..31, a table point outside 0..127 and a modulator slot
// outside 0..15 store nothing.
void WriteModulatorParameter(GroupWrite& write);
