/*
 * Deletes the held object, then marks the slot empty and unused.
 */
#include "engine/DspSlot.h"

void DspSlot::Clear()
{
    DeleteModelObject(object);
    object = nullptr;
    size = 0;
    inUse = false;
}
