/*
 * Runs the registration functions of ten control types, without a list control among them. Names
 * and creators stay with each control's own source, so a new type needs its include and its call
 * here besides its own function.
 */
#include "vgx/src/Controls/BuiltinControls.h"

#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Controls/TextEditControl.h"
#include "vgx/src/Controls/TreeControl.h"
#include "vgx/src/Controls/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    RegisterLabelControl();
    RegisterSelectorControl();
    RegisterSwitchControl();
    RegisterButtonMenu();
    RegisterLevelMonitorControl();
    RegisterSubFormControl();
    RegisterShadeAreaControl();
    // Text and value fields.
    RegisterTextEditControl();
    RegisterValueEditControl();
    RegisterTreeControl();
}

} // namespace OV::VGX
