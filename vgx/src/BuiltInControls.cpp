/*
 * Enters the label, switch and button menu creators in the control registry, each under its own
 * type name.
 */
#include "vgx/src/BuiltInControls.h"

#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace OV::VGX {

void RegisterBuiltInControls()
{
    RegisterControlTypeFromGetter(LabelControl::GetTypeName, LabelControl::Create);

    RegisterControlTypeFromGetter(SwitchControl::GetTypeName, SwitchControl::Create);
    // The same creator under a second name, so a form that asks for "switch.dll" also gets a
    // switch.
    RegisterControlType("switch.dll", SwitchControl::Create);

    RegisterControlTypeFromGetter(ButtonMenu::GetTypeName, ButtonMenu::Create);
}

} // namespace OV::VGX
