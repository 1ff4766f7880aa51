/*
 * Shows or hides a control as the overlay of the window manager above a form. Both calls find that
 * manager by climbing the form's hosts; without one, showing returns false and hiding does
 * nothing.
 */
#include "VantrelUI/forms/DragOverlay.h"

#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormManager.h"
#include "vgx/src/Framework/WindowManager.h"

namespace {

// The window manager that shows the form, through the managers of the
// sub-forms it sits in.
OV::VGX::WindowManager* WindowManagerOf(const OV::VGX::Form& form)
{
    for (OV::VGX::FormManager* host = form.GetHost(); host != nullptr; host = host->GetParentHost())
        if (auto* manager = dynamic_cast<OV::VGX::WindowManager*>(host))
            return manager;
    return nullptr;
}

} // namespace

bool ShowDragLabel(const OV::VGX::Form& form, OV::VGX::Control& label)
{
    OV::VGX::WindowManager* manager = WindowManagerOf(form);
    return manager != nullptr && manager->ShowOverlay(&label);
}

void HideDragLabel(const OV::VGX::Form& form, OV::VGX::Control& label)
{
    OV::VGX::WindowManager* manager = WindowManagerOf(form);
    // Only the label the overlay currently owns may take it down, so another label's overlay stays
    // up.
    if (manager != nullptr && label.GetOwner() == &manager->GetOverlay())
        manager->HideOverlay();
}
