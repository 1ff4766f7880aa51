#include "engine/DspSlot.h"

#include "effects/DspObject.h"
#include "engine/ModelAllocation.h"

void DspSlot::Reset()
{
    DeleteModelObject(object);
    object = nullptr;
    size = 0;
    inUse = false;
}
