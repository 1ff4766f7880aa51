#pragma once
// What the instrument-context half of a parameter write hands its cases: the
// objects a read of the same address, id, sub-index and element resolves
// (so that a panel writes the field it reads), the value already in native
// form, and the flags the cases leave for the completion that follows.

#include "engine/parameters/ParameterRead.h"

#include <cstdint>

struct InstrumentWrite {
    ParameterTargets targets;
    int32_t id = 0;
    float value = 0.0f;
    int32_t subIndex = 0;
    int32_t element = 0;
    // Set before the case runs; a case clears it when it found no target,
    // so that nothing is rebuilt for it.
    bool changed = true;
    // The instrument's scripts are recompiled after the write.
    bool recompile = false;
};
