/*
 * Runs the registration functions of eleven control types, list control included, one after
 * another. The label's, for one, hands its type name getter and its creator to the control
 * registry; the level monitor's adds an alias after its type name.
 */
#include "vgx/src/BuiltinControls.h"

#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Lists/TreeControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    RegisterLabelControl();
    RegisterListControl();
    RegisterSelectorControl();
    RegisterSwitchControl();
    RegisterTextEditControl();
    RegisterTreeControl();
    RegisterValueEditControl();
    RegisterButtonMenu();
    RegisterLevelMonitorControl();
    RegisterSubFormControl();
    RegisterShadeAreaControl();
}

} // namespace OV::VGX
