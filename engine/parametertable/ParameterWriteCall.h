#pragma once
// The arguments of one engine-parameter write, kept for the thread that
// makes it later: the audio thread's list of deferred writes and the
// parameter-job worker.

#include "engine/parametertable/ParameterConversion.h"

#include <cstdint>

// The arguments of one Engine::SetParameter call, as the caller gave them.
struct ParameterWriteCall {
    int32_t address = 0;
    int32_t id = 0;
    ValueForm form = ValueForm::Normalized;
    float value = 0.0f;
    int32_t subIndex = 0;
    int32_t group = -1;
    int32_t element = 0;
    bool singleGroup = false;
    bool loadNow = false;

    // Both calls write the same field(s): only the value may differ.
    bool SameTarget(const ParameterWriteCall& other) const
    {
        return address == other.address && id == other.id && subIndex == other.subIndex && group == other.group &&
               element == other.element && singleGroup == other.singleGroup;
    }
};
