#include "vgx/src/Controls/BuiltinControls.h"

#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    RegisterLabelControl();
    RegisterSwitchControl();
    RegisterButtonMenu();
}

} // namespace OV::VGX
