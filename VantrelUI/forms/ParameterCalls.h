#pragma once
// The engine operations through which the controls a form controller binds
// read and write their engine parameters and record their undo steps. The
// hub passes them straight to its engine; a test may stand a recorder in
// front of the engine to see each call, in order.

#include "engine/parametertable/ParameterConversion.h"
#include "engine/parametertable/ParameterValue.h"

#include <cstdint>

class Engine;

class ParameterCalls {
public:
    virtual ~ParameterCalls() = default;

    // Engine::GetParameter with the module slot as sub-index and the
    // variant as element.
    virtual ParameterValue GetParameter(Engine& engine, int32_t address, int32_t id, ValueForm form, int32_t slot,
                                        int32_t group, int32_t variant);
    // Engine::SetParameter in the control form, all selected groups, no
    // immediate sample load; the value's word as the engine reads it (an
    // integer in the float's bits).
    virtual void SetParameter(Engine& engine, int32_t address, int32_t id, ParameterValue value, int32_t slot,
                              int32_t group, int32_t variant);
    virtual void RecordUndoStep(Engine& engine, int32_t address, int32_t action, int32_t detail1, int32_t detail2);
};
