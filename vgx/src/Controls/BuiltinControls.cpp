#include "vgx/src/Controls/BuiltinControls.h"

#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    RegisterSelectorControl();
    RegisterLevelMonitorControl();
    RegisterShadeAreaControl();
}

} // namespace OV::VGX
