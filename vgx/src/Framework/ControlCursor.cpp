/*
 * Gives a control the widget cursor of a kind; a null control or a kind out of range changes
 * nothing.
 */
#include "vgx/src/Framework/ControlCursor.h"

#include "gp/src/Screen/CursorScope.h"
#include "uia/src/windows/CursorTable.h"
#include "vgx/src/Framework/Control.h"

namespace OV::VGX {

void SetControlCursor(int32_t kind, Control* control)
{
    if (control != nullptr && kind >= CursorArrow && kind <= CursorWait)
        control->SetCursor(OV::UIA::GetWidgetCursor(kind));
}

} // namespace OV::VGX
