#include "vgx/src/Controls/BuiltinControls.h"

#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"
#include "vgx/src/Controls/SubFormControl.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    RegisterSelectorControl();
    RegisterLevelMonitorControl();
    RegisterSubFormControl();
    RegisterShadeAreaControl();
}

} // namespace OV::VGX
