/*
 * Routes a parameter id to the family that owns it by asking the family predicates in turn and
 * calling the reader or writer of the first that accepts. Both directions ask in the same order,
 * so an id reaches the same family whether it is read or written.
 */
#include "engine/parameters/EffectPropertyDispatch.h"

#include "engine/parameters/EffectSlotProperties.h"
#include "engine/parameters/FilterParameters.h"
#include "engine/parameters/InsertEffectParameters.h"
#include "engine/parameters/InstrumentProperties.h"
#include "engine/parameters/SendEffectParameters.h"
#include "engine/parameters/SendSlotProperties.h"

// The value form matters to the first three families only; the property families return the stored
// value as it is. The sub-index goes to the filter reader and the element to the effect-slot
// reader.
bool ReadEffectPropertyParameter(const ParameterTargets& t, int32_t id, ValueForm form, int32_t subIndex,
                                 int32_t element, ParameterValue& value)
{
    if (IsFilterParameter(id))
        value = ReadFilterParameter(t, id, form, subIndex);
    else if (IsInsertEffectParameter(id))
        value = ReadInsertEffectParameter(t, id, form);
    else if (IsSendLevelOrEffectParameter(id))
        value = ReadSendEffectParameter(t, id, form);
    else if (IsInstrumentProperty(id))
        value = ReadInstrumentProperty(t, id);
    else if (IsEffectSlotProperty(id))
        value = ReadEffectSlotProperty(t, id, element);
    else if (IsSendSlotProperty(id))
        value = ReadSendSlotProperty(t, id);
    else
        return false;
    // True says that a family took the id, not that a value was found: a filter id without an
    // insert slot still ends here with the default value.
    return true;
}

bool WriteEffectPropertyParameter(InstrumentWrite& write)
{
    const int32_t id = write.id;
    if (IsFilterParameter(id))
        WriteFilterParameter(write);
    else if (IsInsertEffectParameter(id))
        WriteInsertEffectParameter(write);
    else if (IsSendLevelOrEffectParameter(id))
        WriteSendEffectParameter(write);
    else if (IsInstrumentProperty(id))
        WriteInstrumentProperty(write);
    else if (IsEffectSlotProperty(id))
        WriteEffectSlotProperty(write);
    else if (IsSendSlotProperty(id))
        WriteSendSlotProperty(write);
    else
        return false;
    // Here too true only means the id was taken; whether something was stored is told by
    // write.changed.
    return true;
}
