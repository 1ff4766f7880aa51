/*
 * Forwards each call to the engine it is given and keeps no state, so an override sees the same
 * arguments the engine would get.
 */
#include "VantrelUI/forms/ParameterCalls.h"

#include "engine/core/Engine.h"

ParameterValue ParameterCalls::GetParameter(Engine& engine, int32_t address, int32_t id, ValueForm form, int32_t slot,
                                            int32_t group, int32_t variant)
{
    return engine.GetParameter(address, id, form, slot, group, variant);
}

void ParameterCalls::SetParameter(Engine& engine, int32_t address, int32_t id, ParameterValue value, int32_t slot,
                                  int32_t group, int32_t variant)
{
    // Writes use the normalized form, whereas GetParameter leaves the form to its caller.
    engine.SetParameter(address, id, ValueForm::Normalized, value.AsFloat(), slot, group, variant, false, false);
}

void ParameterCalls::RecordUndoStep(Engine& engine, int32_t address, int32_t action, int32_t detail1,
                                    int32_t detail2)
{
    engine.RecordUndoStep(address, action, detail1, detail2);
}
