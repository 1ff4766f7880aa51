/*
 * Stacks the instrument header over either the performance view or a spacer and works out the
 * height this takes. Realize finds the two lower controls and starts with the spacer; Layout then
 * switches between them and resizes the view to its panel's row level. ApplySlotPicture paints
 * only the lower part that is visible, so it has to run after Layout has chosen one.
 */
#include "VantrelUI/rack/PerfView.h"

#include "VantrelUI/rack/InstHeader.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/PanelItem.h"

namespace {

void ShowControl(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return;
    control->SetVisible(shown);
    control->SetEnabled(shown);
}

int32_t Height(const OV::VGX::Control* control) { return control->GetRect().bottom - control->GetRect().top; }

} // namespace

OV::VGX::Form* PerfViewSubFormCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // A form of another class is returned all the same, only without a host set.
    if (auto* panel = dynamic_cast<PerfViewPanel*>(form))
        panel->SetHost(this);
    return form;
}

void Inst::Realize()
{
    OV::VGX::Form::Realize();
    if (realized_)
        return;
    realized_ = true;
    spacer_ = FindControl(SpacerControl);
    perfView_ = dynamic_cast<PerfViewSubFormCtrl*>(FindControl(PerfViewControl));
    // With show false Layout returns before it uses the address and the slot, hence -1 for both.
    Layout(false, -1, -1);
}

void Inst::ApplySlotPicture(int32_t picture)
{
    const bool skinned = picture >= 0;
    if (InstHeader* header = GetHeader())
        header->ApplySlotPicture(skinned);
    if (auto* spacer = dynamic_cast<OV::VGX::LabelControl*>(spacer_); spacer != nullptr && spacer->IsVisible())
        spacer->SetPicture(skinned ? SkinnedSpacerPicture : PlainSpacerPicture);
    SetBackgroundMode(skinned ? OV::VGX::PanelBorderedPicture : OV::VGX::PanelNone);
    if (skinned)
        SetBackgroundPicture(picture);
    if (perfView_ != nullptr && perfView_->IsVisible()) {
        if (OV::VGX::Form* view = perfView_->GetForm())
            view->SetBackgroundPicture(skinned ? SkinnedPerfViewPicture : PlainPerfViewPicture);
        if (PerfViewPanel* panel = GetPerfViewPanel())
            panel->SetHighlighted(skinned);
    }
    SetDirtyFlag();
}

InstHeader* Inst::GetHeader() const
{
    auto* control = dynamic_cast<InstHeaderSubFormControl*>(FindControl(HeaderControl));
    return control != nullptr ? control->GetTypedForm() : nullptr;
}

PerfViewPanel* Inst::GetPerfViewPanel() const
{
    return perfView_ != nullptr ? dynamic_cast<PerfViewPanel*>(perfView_->GetForm()) : nullptr;
}

int32_t Inst::GetPerfViewRows() const
{
    PerfViewPanel* panel = GetPerfViewPanel();
    return panel != nullptr ? panel->GetRowLevel() : 0;
}

OV::UIA::Size Inst::Layout(bool show, int32_t address, int32_t scriptSlot)
{
    OV::UIA::Size size{0, 0};
    if (OV::VGX::Control* header = FindControl(HeaderControl))
        size = {header->GetRect().right, header->GetRect().bottom};
    if (!show || perfView_ == nullptr) {
        ShowControl(perfView_, false);
        ShowControl(spacer_, true);
        if (spacer_ != nullptr)
            size.height += Height(spacer_);
        return size;
    }
    perfView_->instrumentAddress = address;
    perfView_->scriptSlot = scriptSlot;
    PerfViewPanel* panel = GetPerfViewPanel();
    // The address goes to the panel before its row level is asked for, since the level depends on
    // that instrument's script.
    if (panel != nullptr)
        panel->SetAddress(address);
    ShowControl(perfView_, true);
    const int32_t rows = GetPerfViewRows();
    // Any level but 1 and 2, the 0 of a missing panel included, gets the full height. A header
    // ending at 80 and a level of 2 give 80 + 91 = 171 in all.
    const int32_t height = rows == 1 ? OneRowHeight : rows == 2 ? TwoRowHeight : FullHeight;
    if (Height(perfView_) != height) {
        OV::UIA::Rect rect = perfView_->GetRect();
        rect.bottom = rect.top + height;
        perfView_->SetRect(rect);
    }
    ShowControl(spacer_, false);
    size.height += height;
    // The controls are made last, when the view already has its new height.
    if (panel != nullptr)
        panel->RebuildControls();
    return size;
}
