#pragma once
// The group half of a parameter write: the groups it reaches, the module of
// each that the id belongs to, and the rebuild after it.

#include <cstdint>

class Instrument;

// Writes id into group groupIndex of the instrument (with singleGroup), or
// into every group selected for editing, the given group last so that the
// other groups' modules are matched against it as it was before the call.
// Insert-effect ids reach a group whose slot subIndex holds an effect of the
// given group's class there; modulator ids a group whose slot subIndex is
// active and that holds a modulator like the given group's. The caller
// keeps groupIndex below the group count. Sets recompile for the
// start-criteria ids. Without rebuild the groups are written and not
// rebuilt.
void WriteGroupParameter(Instrument& instrument, int32_t id, int32_t subIndex, int32_t groupIndex, bool singleGroup,
                         bool rebuild, bool& recompile);
