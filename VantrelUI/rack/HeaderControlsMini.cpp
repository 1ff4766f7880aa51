/*
 * Handles the mini view's few header controls: a click steps the shown slot through the engine or
 * flips the keyboard preference, and both then have the context's owner lay out the main form
 * again. The timer tick updates the keyboard switch and the read-outs, unless the bar is inactive.
 */
#include "VantrelUI/rack/HeaderControlsMini.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"

void HeaderControlsMini::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    realized_ = true;
    for (int32_t id : {KeyboardSwitch, PreviousSlotSwitch, NextSlotSwitch, HeaderReadouts::DiskMeter,
                       HeaderReadouts::CpuMeter})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->AddListener(this);
            control->focusable = false;
        }
    readouts_.Find(*this);
    Register(4);
}

bool HeaderControlsMini::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick && !inactive) {
        // Brings the switch in line with the preference, which a click flips without reading the
        // switch.
        if (auto* keyboard = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(KeyboardSwitch)))
            keyboard->SetValue(GetPreferences().keyboardVisible ? 1 : 0);
        if (Engine* engine = GetEngine())
            readouts_.Update(*engine);
    }
    return FormController::OnEvent(code, data);
}

bool HeaderControlsMini::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001)
        return false;
    Engine* engine = GetEngine();
    switch (id) {
    case KeyboardSwitch:
        // Whatever the switch shows: the preference is what counts.
        GetPreferences().keyboardVisible = !GetPreferences().keyboardVisible;
        break;
    case PreviousSlotSwitch:
    case NextSlotSwitch:
        // Without an engine no slot can be stepped, so the layout below is skipped as well.
        if (engine == nullptr)
            return false;
        engine->StepShownSlot(id == NextSlotSwitch ? 1 : -1);
        break;
    default:
        return false;
    }
    // Reached after a handled click; other ids have returned by now.
    if (GetContext() != nullptr && GetContext()->GetOwner() != nullptr)
        GetContext()->GetOwner()->LayOutMainForm();
    return false;
}
