/*
 * Sets a switch's value and caption font together, so that the two agree.
 */
#include "VantrelUI/controls/LitSwitch.h"

#include "vgx/src/Controls/SwitchControl.h"

void LightSwitch(OV::VGX::SwitchControl* control, bool lit)
{
    if (control == nullptr)
        return;
    control->SetValue(lit ? 1 : 0);
    control->SetFont(lit ? LitSwitchFont : UnlitSwitchFont);
}
