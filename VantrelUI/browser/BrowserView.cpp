/*
 * Gives the browser's views their shared stretching layout and mouse routing. A derived view calls
 * Realize first, adds its buttons to the rows and then calls RecordButtonRows; from then on
 * SetSize works from those recorded margins and widths. OnEvent offers events to the controller
 * before turning mouse messages into the view's own virtual operations. The sub-form control at
 * the end passes tab visibility on to the view.
 */
#include "VantrelUI/browser/BrowserView.h"

#include "uia/src/windows/EventCodes.h"

namespace {

constexpr int32_t LeftButton = 1;
constexpr int32_t PressAction = 1, ReleaseAction = 2, DoubleClickAction = 3;

} // namespace

void BrowserView::Realize()
{
    FormController::Realize();
    if (setUp_)
        return;
    setUp_ = true;
    titleLabel_ = FindControl(TitleLabelId);
    if (titleLabel_ != nullptr) {
        titleLabel_->focusable = false;
        // Measured once, at the size the form has when first realized; SetSize relies on it for
        // each later width.
        titleRightMargin_ = OV::VGX::Form::GetSize().width - titleLabel_->GetRect().right;
    }
}

bool BrowserView::AddToButtonRow(int32_t row, OV::VGX::Control* button)
{
    if (row < 0 || row > 1 || button == nullptr)
        return false;
    Row& into = rows_[size_t(row)];
    if (into.count == ButtonRowCapacity)
        return false;
    into.buttons[size_t(into.count++)] = button;
    return true;
}

// Must run after the last AddToButtonRow and before the form is resized. The edges come from the
// first and last button, so buttons have to be added from left to right.
void BrowserView::RecordButtonRows()
{
    const int32_t width = OV::VGX::Form::GetSize().width;
    for (Row& row : rows_) {
        for (int32_t i = 0; i < row.count; ++i)
            row.widths[size_t(i)] = row.buttons[size_t(i)]->GetRect().Width();
        row.layout.recordedWidth = width;
        if (row.count > 0) {
            row.layout.left = row.buttons[0]->GetRect().left;
            row.layout.rightMargin = width - row.buttons[size_t(row.count - 1)]->GetRect().right;
        }
    }
}

void BrowserView::SetSize(OV::UIA::Size size)
{
    FormController::SetSize(size);
    if (titleLabel_ != nullptr) {
        const OV::UIA::Rect& rect = titleLabel_->GetRect();
        titleLabel_->SetRect({rect.left, rect.top, size.width - titleRightMargin_, rect.bottom});
    }
    // The recorded widths are passed, not the current ones, so repeated resizing starts from the
    // original proportions each time. Empty rows are skipped because they have no last button.
    for (const Row& row : rows_)
        if (row.count > 0)
            StretchButtonRow(std::span(row.buttons.data(), size_t(row.count)), row.widths, row.layout, size.width,
                             row.buttons[size_t(row.count - 1)]);
}

bool BrowserView::OnEvent(int32_t code, void* data)
{
    if (FormController::OnEvent(code, data))
        return true;
    if (!IsShown() || data == nullptr)
        return false;
    if (code == OV::UIA::EventMouseMove) {
        const auto* move = static_cast<const OV::UIA::MouseMoveEvent*>(data);
        return OnMouseMove(move->x, move->y, (move->modifiers & OV::UIA::ModifierShift) != 0,
                           (move->modifiers & OV::UIA::ModifierCtrl) != 0);
    }
    if (code == OV::UIA::EventMouseButton) {
        const auto* button = static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (button->button != LeftButton)
            return false;
        const bool shift = (button->modifiers & OV::UIA::ModifierShift) != 0;
        const bool control = (button->modifiers & OV::UIA::ModifierCtrl) != 0;
        // A double click counts as a further press, so a quick second click is not lost.
        if (button->action == PressAction || button->action == DoubleClickAction)
            return OnMouseDown(button->x, button->y, shift, control);
        if (button->action == ReleaseAction)
            return OnMouseUp(button->x, button->y, shift, control);
    }
    return false;
}

void BrowserViewSubFormControl::SetVisible(bool visible)
{
    SubFormCtrl<BrowserView>::SetVisible(visible);
    // The form is told only when its state differs, which avoids a needless SetShown.
    if (OV::VGX::Form* view = GetForm(); view != nullptr && view->IsShown() != visible)
        view->SetShown(visible);
}
