/*
 * Fits the scrolling routing matrix into the frame its panel gives it. The control passes size
 * changes on to the hosted form, and the panel links that form to itself and refreshes it.
 */
#include "VantrelUI/panels/UpDownMixModule.h"

#include "VantrelUI/panels/PanelLookup.h"

void UpDownMixSubFormControl::Attach(OV::VGX::Form* form)
{
    // Saved first, because the base's Attach may change it.
    const OV::UIA::Rect placed = GetRect();
    SubFormCtrl<UpDownMixSubForm>::Attach(form);
    SetRect(placed);
}

void UpDownMixSubFormControl::SetRect(const OV::UIA::Rect& rect)
{
    // The base would give the scrolling form its content size; the frame is
    // what follows the control.
    OV::VGX::Control::SetRect(rect);
    if (OV::VGX::Form* form = GetForm()) {
        form->ResizeTo({rect.right - rect.left, rect.bottom - rect.top});
        GetManager().SyncFormSize(form);
    }
}

void UpDownMixModule::Realize()
{
    const bool first = !IsRealized();
    ModulePanel::Realize();
    if (!first)
        return;
    matrix_ = FindPanelControl<UpDownMixSubFormControl>(*this, Matrix, true);
    if (matrix_ == nullptr)
        return;
    if (UpDownMixSubForm* form = matrix_->GetTypedForm())
        form->owner = this;
    // Setting the same rectangle is not idle: it sizes the hosted form.
    matrix_->SetRect(matrix_->GetRect());
}

void UpDownMixModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    if (UpDownMixSubForm* form = matrix_ != nullptr ? matrix_->GetTypedForm() : nullptr)
        form->Refresh();
}
