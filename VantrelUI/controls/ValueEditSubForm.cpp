/*
 * Runs the inside of a value field: finds the parts, lays them out, shows the arrows on hover and
 * turns presses beside the box into steps. Realize has to run before the rest has any effect,
 * because it fills the part pointers and makes the form a listener of its box. Box changes then
 * arrive in OnControlMessage and arrow steps in StepByArrow, and both leave through the owner's
 * Tell.
 */
#include "VantrelUI/controls/ValueEditSubForm.h"

#include "VantrelUI/controls/ValueEditEx.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Resources/Font.h"

namespace {

constexpr int32_t LeftButton = 1;
constexpr int32_t ReleaseAction = 2;
constexpr int32_t Step = 1;
constexpr int32_t ShiftStep = 10;

int32_t Width(const OV::UIA::Rect& rect) { return rect.right - rect.left; }
int32_t Height(const OV::UIA::Rect& rect) { return rect.bottom - rect.top; }

} // namespace

void ValueEditSubForm::Realize()
{
    Form::Realize();
    // Realize may run again; the parts are looked up and the listener is added the first time
    // only.
    if (realizedOnce_)
        return;
    realizedOnce_ = true;
    // A part that is absent or of another class leaves its pointer null, which the other methods
    // check before use.
    box = dynamic_cast<OV::VGX::ValueEditControl*>(FindControl(ValueEditParts::Box));
    upArrow = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ValueEditParts::UpArrow));
    downArrow = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ValueEditParts::DownArrow));
    caption = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ValueEditParts::Caption));
    if (box != nullptr) {
        box->focusable = false;
        box->AddListener(this);
    }
    ShowArrows(false);
}

bool ValueEditSubForm::IsTyping() const { return box != nullptr && box->editState == OV::VGX::ValueTyping; }

void ValueEditSubForm::ShowArrows(bool shown)
{
    for (OV::VGX::LabelControl* arrow : {upArrow, downArrow}) {
        if (arrow == nullptr)
            continue;
        arrow->SetVisible(shown);
        arrow->SetEnabled(shown);
    }
}

void ValueEditSubForm::SetSize(OV::UIA::Size size)
{
    Form::SetSize(size);
    Layout();
}

void ValueEditSubForm::Layout()
{
    if (box == nullptr || upArrow == nullptr || downArrow == nullptr || caption == nullptr)
        return;
    const int32_t w = GetSize().width, h = GetSize().height;
    const int32_t aw = Width(upArrow->GetRect()), ah = Height(upArrow->GetRect());
    const OV::VGX::Font* font = caption->item.GetFont();
    const int32_t captionRight = font != nullptr ? 2 + font->GetTextWidth(caption->GetText().c_str(), -1) : w;
    caption->SetRect({2, 0, captionRight, h});
    // The arrow column takes the arrow's width plus four pixels on each side. With a width of 120,
    // a caption text of 40 and arrows of 8, the caption ends at 42, the box runs from 46 to 104
    // and the arrows from 108 to 116.
    const int32_t boxRight = w - aw - 8;
    box->SetRect({captionRight + 4, 0, boxRight, h});
    const int32_t arrowLeft = boxRight + 4;
    // Rounded up so that an odd height keeps the arrows even about the middle row: at 21 the upper
    // one ends at 9 and the lower one starts at 12, leaving rows 9 to 11 free.
    const int32_t upperHalf = h / 2 + h % 2;
    upArrow->SetRect({arrowLeft, upperHalf - ah - 2, arrowLeft + aw, upperHalf - 2});
    downArrow->SetRect({arrowLeft, h / 2 + 2, arrowLeft + aw, h / 2 + ah + 2});
}

bool ValueEditSubForm::OnEvent(int32_t code, void* data)
{
    if (code == OV::VGX::EventMouseEntered || code == OV::VGX::EventMouseLeft) {
        hover = code == OV::VGX::EventMouseEntered;
        ShowArrows(hover);
        SetDirtyFlag();
    } else if (code == OV::UIA::EventMouseButton && data != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // Any action but a release counts as a press here. When no step is made, the event goes on
        // to the base form.
        if (mouse.button == LeftButton && mouse.action != ReleaseAction && StepByArrow(mouse.x, mouse.y, mouse.modifiers))
            return true;
    }
    return Form::OnEvent(code, data);
}

bool ValueEditSubForm::StepByArrow(int32_t x, int32_t y, uint32_t modifiers)
{
    if (box == nullptr || owner == nullptr)
        return false;
    const int32_t w = GetSize().width, h = GetSize().height;
    const int32_t boxRight = box->GetRect().right;
    // The whole strip right of the box counts, gaps included, so the small arrows need not be hit
    // exactly.
    if (x < boxRight || x >= boxRight + (w - Width(box->GetRect())))
        return false;
    if (y < 0 || y >= h)
        return false;
    const int32_t step = (modifiers & OV::UIA::ModifierShift) != 0 ? ShiftStep : Step;
    if (alwaysUpdate || !IsTyping()) {
        OV::VGX::ControlValue next = box->value;
        // The step is in shown units, so with a divisor of 100 one step is worth 100 engine units.
        // The upper half of the height adds and the rest subtracts; at height 21, row 10 already
        // steps down.
        next.Assign(OV::VGX::ControlValue(box->value.ToDouble() + (y < h / 2 ? step : -step)));
        box->SetValue(next, false, 0, nullptr, true);
    }
    // Told even when typing kept the value as it was. The record is null, so a listener has to
    // read the value from the field.
    owner->Tell(0, nullptr, true);
    return true;
}

bool ValueEditSubForm::OnControlMessage(int32_t controlId, int32_t message, void* record)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    // Commits from other parts, or without an owner or a record, are taken but go no further.
    if (controlId != ValueEditParts::Box || owner == nullptr || record == nullptr)
        return true;
    const auto& change = *static_cast<const OV::VGX::ValueChangedRecord*>(record);
    // With finalOnly set, the changes in between, such as those during a drag, are dropped here
    // and only the finished one is passed on.
    if (!owner->finalOnly || change.final != 0)
        owner->Tell(change.code, change.record, change.final != 0);
    return true;
}
