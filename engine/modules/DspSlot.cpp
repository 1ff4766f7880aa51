#include "engine/modules/DspSlot.h"

void DspSlot::Clear()
{
    DeleteModelObject(object);
    object = nullptr;
    size = 0;
    // Only slots out of use are cleared while the audio path runs, and it
    // reads their flag: an unchanged flag is left unwritten.
    if (inUse)
        inUse = false;
}
