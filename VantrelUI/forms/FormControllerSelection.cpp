// The selection frame that a click toggles, and exclusive selection.
#include "VantrelUI/forms/FormController.h"

#include "engine/core/Engine.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/PanelItem.h"

namespace {

// Above the form's own controls, beneath menus and overlays.
constexpr uint32_t SelectionFrameLayer = 6;

} // namespace

bool FormController::IsSelectionFrameShown() const
{
    return selectionFrame_ != nullptr && selectionFrame_->IsVisible();
}

void FormController::EnableSelectionFrame(bool enable)
{
    if (!enable) {
        if (selectionFrame_ != nullptr) {
            selectionFrame_ = nullptr;
            DeleteControl(SelectionFrameId);
        }
        // It stays among the hub's frame owners, which passes it by as
        // long as it has no frame.
        return;
    }
    if (selectionFrame_ != nullptr)
        return;
    auto* frame = new OV::VGX::LabelControl;
    frame->SetPanelMode(OV::VGX::PanelBorderedPicture);
    frame->SetPicture(SelectionFramePicture);
    frame->SetLayer(SelectionFrameLayer);
    frame->SetId(SelectionFrameId);
    AddControl(frame);
    selectionFrame_ = frame;
    PlaceSelectionFrame(0, 0, 0, 0);
    if (context_ != nullptr)
        context_->AddSelectionFrameOwner(this);
    UpdateSelection(false);
}

void FormController::PlaceSelectionFrame(int32_t dl, int32_t dt, int32_t dr, int32_t db)
{
    OV::UIA::Size size = GetSize();
    selectionFrame_->SetRect({SelectionFrameInset + dl, dt, size.width - SelectionFrameInset + dr, size.height + db});
}

void FormController::SetSelectionFrameRect(int32_t dl, int32_t dt, int32_t dr, int32_t db)
{
    if (selectionFrame_ != nullptr)
        PlaceSelectionFrame(dl, dt, dr, db);
}

void FormController::UpdateSelection(bool selected)
{
    if (selectionFrame_ == nullptr || selectionFrame_->IsVisible() == selected)
        return;
    if (selected && context_ != nullptr) {
        // At most one frame of the editor shows, and a selected form takes
        // the place of any selected zones.
        context_->ClearSelectionFrames();
        if (Engine* engine = context_->GetEngine())
            engine->DeselectZones(-1);
        PostNotification(nullptr, false);
    }
    selectionFrame_->SetVisible(selected);
    selectionFrame_->SetEnabled(selected);
    SetDirtyFlag();
}

int32_t FormController::HandleClick(int32_t, int32_t, bool, bool)
{
    if (selectionFrame_ != nullptr) {
        UpdateSelection(!selectionFrame_->IsVisible());
        OnSelectionToggled();
    } else if (context_ != nullptr) {
        context_->DeselectAll();
    }
    return 0;
}

void FormController::SetSelected(bool selected)
{
    if (selected == selected_ || context_ == nullptr || !context_->IsSelectable(this))
        return;
    if (selected)
        context_->DeselectAll();
    selected_ = selected;
    // Drawn from the flag: a controller deselected by another one's
    // selection shows it at once.
    SetDirtyFlag();
}
