#include "vgx/src/Controls/BuiltinControls.h"

#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    RegisterLevelMonitorControl();
    RegisterShadeAreaControl();
}

} // namespace OV::VGX
