// The hint shown over the editor window, and text entry: one text or value
// field is edited at a time.
#include "VantrelUI/frame/MainController.h"

#include "vgx/src/Resources/Font.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormManager.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Message 100002 to each text and value field of the form and of its
// sub-forms but keep.
void EndEditingIn(OV::VGX::Form& form, OV::VGX::Control* keep)
{
    // A field may change the form's list as it ends editing.
    const std::vector<OV::VGX::Control*> controls = form.GetControls();
    for (OV::VGX::Control* control : controls) {
        if (OV::VGX::FormManager* manager = control->GetSubFormManager()) {
            for (uint32_t i = 0; i < manager->GetCount(); ++i)
                EndEditingIn(*manager->GetForm(i), keep);
        }
        const std::string_view type = control->typeName;
        if (control != keep && (type == "TextEdit" || type == "ValueEdit"))
            control->HandleEvent(OV::VGX::EventKeyFocusTaken, nullptr);
    }
}

} // namespace

bool MainController::SetKeyReceiver(OV::VGX::Control* control, bool active)
{
    if (active) {
        endEditingGuard_ = true;
        context_.DeselectAll();
        EndEditingExcept(control);
        endEditingGuard_ = false;
    }
    // Recorded after the other fields have ended their entry, which they
    // report through here too.
    textEntryActive_ = active;
    // The window manager routes the keys to the field.
    return WindowManager::SetKeyReceiver(control, active);
}

void MainController::EndTextEditing(OV::VGX::Control* keep)
{
    if (endEditingGuard_)
        return;
    endEditingGuard_ = true;
    EndEditingExcept(keep);
    endEditingGuard_ = false;
}

void MainController::EndEditingExcept(OV::VGX::Control* keep)
{
    for (uint32_t i = 0; i < GetCount(); ++i)
        EndEditingIn(*GetForm(i), keep);
}

void MainController::ShowHint(OV::UIA::Point position, OV::UIA::Size minimum, const char* text)
{
    if (OV::VGX::PopupMenu::GetOpenTree() != nullptr || text == nullptr)
        return;
    // Shown first: in the overlay the label holds its font.
    ShowOverlay(&hintLabel_);
    OV::VGX::Font* font = hintLabel_.item.GetFont();
    const int32_t textWidth = font != nullptr ? font->GetTextWidth(text, -1) : 0;
    const int32_t fontHeight = font != nullptr ? font->GetHeight() : 0;
    OV::UIA::Rect rect{position.x, position.y, position.x + textWidth + 12, position.y + fontHeight + 2};
    rect.right = std::max(rect.right, rect.left + minimum.width);
    rect.bottom = std::max(rect.bottom, rect.top + minimum.height);
    const int32_t excess = rect.right - GetExtent().width;
    if (excess > 0) {
        rect.left -= excess;
        rect.right -= excess;
    }
    if (rect.left < 0) {
        rect.right -= rect.left;
        rect.left = 0;
    }
    hintLabel_.SetRect(rect);
    hintLabel_.SetText(text);
}

void MainController::HideHint()
{
    if (OV::VGX::PopupMenu::GetOpenTree() != nullptr)
        return;
    HideOverlay();
}
