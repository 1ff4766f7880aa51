/*
 * Hosts the edit view as a sub-form and passes the owner, enabled state, size and panel requests
 * on to it. The view may not exist yet, so the calls look it up each time and skip it when absent.
 * The owner is kept here and handed over both when it is set and when the form is created, so
 * either may come first.
 */
#include "VantrelUI/panels/InstEditSubFormControl.h"

namespace {

constexpr OV::UIA::Size MinimumViewSize{200, 200};

} // namespace

OV::VGX::Form* InstEditSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormCtrl<InstEdit>::CreateForm();
    if (auto* view = dynamic_cast<InstEdit*>(form); view != nullptr && owner_ != nullptr)
        view->SetOwner(owner_);
    form->SetResizable(true, MinimumViewSize);
    return form;
}

void InstEditSubFormControl::SetEnabled(bool enabled)
{
    SubFormCtrl<InstEdit>::SetEnabled(enabled);
    if (InstEdit* view = GetTypedForm())
        view->enabled = enabled;
}

void InstEditSubFormControl::SetOwner(FormController* owner)
{
    owner_ = owner;
    if (InstEdit* view = GetTypedForm())
        view->SetOwner(owner);
}

void InstEditSubFormControl::SetViewSize(int32_t width, int32_t height)
{
    const OV::UIA::Rect rect = GetRect();
    if (rect.Width() != width || rect.Height() != height)
        Control::SetRect({rect.left, rect.top, rect.left + width, rect.top + height});
    if (InstEdit* view = GetTypedForm()) {
        // Rebuilding comes first, because arranging stacks the panels that exist at that moment.
        view->RebuildPanels();
        view->ArrangePanels({width, height});
    }
}

void InstEditSubFormControl::RebuildPanels()
{
    if (InstEdit* view = GetTypedForm())
        view->RebuildPanels();
}

void InstEditSubFormControl::ArrangePanels()
{
    if (InstEdit* view = GetTypedForm())
        view->ArrangePanels({GetRect().Width(), GetRect().Height()});
}

void InstEditSubFormControl::PropagateEditAddress()
{
    if (InstEdit* view = GetTypedForm())
        view->PropagateEditAddress();
}

void InstEditSubFormControl::RemoveAllPanels()
{
    if (InstEdit* view = GetTypedForm())
        view->RemoveAllPanels();
}
