/*
 * Keeps a position along a range, moved by mouse, wheel, keys or code, and shows it as a sliding
 * handle or as one frame of a picture. The position is continuous; GetStepIndex and GetValue round
 * it to a step when asked. The input handlers change it, have UpdateHandle repaint what moved and
 * send listeners a record through Notify, whereas SetValue on its own notifies nobody. The control
 * takes its size from the handle picture, so FitToPicture has to follow the loading of that
 * picture.
 */
#include "vgx/src/Controls/SelectorControl.h"

#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Detail/PixelCasts.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>
#include <cmath>

namespace OV::VGX {

namespace {

// Measured in position, so it is a share of the range; SetValue and OnWheel drop changes no larger
// than this.
constexpr float ValueTolerance = 0.0001f;
// Sent as the cause of a change by key, where mouse changes send their event code.
constexpr uint32_t CauseKey = 1100;
// Key numbers of the window layer.
constexpr int32_t KeyHome = 22, KeyEnd = 23, KeyPageUp = 24, KeyPageDown = 25, KeyUp = 129, KeyDown = 130;
constexpr int32_t KeypadFive = 149;

uint32_t Steps(int32_t count) { return uint32_t(count); }

} // namespace

SelectorControl::SelectorControl()
{
    focusable = true;
    SetDefaultValue(0.0f);
}

float SelectorControl::StepSize() const { return (maximum - minimum) / float(Steps(stepCount_)); }

int32_t SelectorControl::GetStepIndex() const
{
    // A negative count read as unsigned is near 2^32 steps.
    return TruncToPixels(double(Steps(stepCount_)) * position + 0.5);
}

float SelectorControl::GetValue() const
{
    double steps = Steps(stepCount_);
    // With minimum -12, maximum 12, 24 steps and position 0.53, 13.22 is cut to 13 and the value
    // is 1.
    double k = std::trunc(double(position) * steps + 0.5);
    return float(minimum + k * (double(maximum) - minimum) / steps);
}

void SelectorControl::SetValue(float value)
{
    // The result is neither held to 0..1 nor rounded to a step.
    float p = (value - minimum) / (maximum - minimum);
    // An empty range gives no position at all.
    if (!std::isfinite(p))
        return;
    if (std::fabs(p - position) > ValueTolerance) {
        position = p;
        UpdateHandle();
    }
}

void SelectorControl::SetDefaultValue(float value)
{
    // Held to the range at the time of the call; a later change of minimum or maximum does not
    // adjust it.
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    defaultValue_ = value;
}

void SelectorControl::SetStepCount(int32_t count)
{
    // The count is a divisor in StepSize and GetValue, so 0 becomes 1.
    count = count != 0 ? count : 1;
    if (count == stepCount_)
        return;
    stepCount_ = count;
    Invalidate(0);
}

void SelectorControl::SetHandlePicture(int32_t pictureId)
{
    Form* form = GetOwner();
    PictureLibrary* library = form != nullptr ? form->GetPictureLibrary() : nullptr;
    handle_.Switch(pictureId, library, form != nullptr ? form->GetResourceFlag() : 1);
    if (handle_.object != nullptr) {
        FitToPicture();
        Invalidate(0);
    }
}

OV::UIA::Point SelectorControl::GetHandlePosition(float p) const
{
    const OV::UIA::Rect& rect = GetRect();
    if (framesMode)
        return {rect.left, rect.top};
    int32_t pw = handle_.object != nullptr ? handle_.object->GetFrameWidth() : 0;
    int32_t ph = handle_.object != nullptr ? handle_.object->GetFrameHeight() : 0;
    int64_t width = int64_t(rect.right) - rect.left, height = int64_t(rect.bottom) - rect.top;
    // Vertical positions run upwards. With top 0, height 101 and a picture 20 high, position 0
    // gives y 81, 0.5 gives 41 and 1 gives 1.
    if (vertical)
        return {rect.left,
                ClampToInt32(rect.top + (height - ph) - TruncToPixels(double(p * float(height - ph - 1))))};
    // With width 101 and a picture 20 wide, positions 0 to 1 run from rect.left to rect.left + 80.
    return {ClampToInt32(rect.left + int64_t(TruncToPixels(double(p * float(width - pw - 1))))), rect.top};
}

void SelectorControl::FitToPicture()
{
    if (handle_.object == nullptr)
        return;
    OV::UIA::Rect rect = GetRect();
    int32_t pw = handle_.object->GetFrameWidth(), ph = handle_.object->GetFrameHeight();
    // Frames fill the control, so both sides follow the picture. A sliding handle sets only the
    // side across its path; the other side is the length it travels.
    if (framesMode || vertical)
        rect.right = ClampToInt32(int64_t(rect.left) + pw);
    if (framesMode || !vertical)
        rect.bottom = ClampToInt32(int64_t(rect.top) + ph);
    if (rect != GetRect())
        SetRect(rect);
}

void SelectorControl::UpdateHandle()
{
    Form* form = GetOwner();
    if (framesMode || form == nullptr) {
        Invalidate(0);
        return;
    }
    // The band has to cover the old place as well, or the old handle would stay on screen. A
    // handle 20 wide that goes from x 10 to 30 repaints 10 to 50.
    OV::UIA::Point old = handlePosition_;
    handlePosition_ = GetHandlePosition(position);
    const OV::UIA::Rect& rect = GetRect();
    int32_t pw = handle_.object != nullptr ? handle_.object->GetFrameWidth() : 0;
    int32_t ph = handle_.object != nullptr ? handle_.object->GetFrameHeight() : 0;
    if (vertical) {
        // A small change of position can leave the handle on the same pixel, which needs no
        // repaint.
        if (old.y == handlePosition_.y)
            return;
        repaintBand_ = {rect.left, std::min(old.y, handlePosition_.y), rect.right,
                        ClampToInt32(int64_t(std::max(old.y, handlePosition_.y)) + ph)};
    } else {
        if (old.x == handlePosition_.x)
            return;
        repaintBand_ = {std::min(old.x, handlePosition_.x), rect.top,
                        ClampToInt32(int64_t(std::max(old.x, handlePosition_.x)) + pw), rect.bottom};
    }
    form->InvalidateRect(repaintBand_);
}

void SelectorControl::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    background.Draw(image, rect, 0, rect);
    const OV::UIA::Image* picture = handle_.object;
    if (picture == nullptr)
        return;
    int32_t frames = std::max(picture->GetFrameCount(), 1);
    bool disabledFrame = !IsEnabled() && hasDisabledFrame;
    if (framesMode) {
        int32_t frame = frames - 1;
        if (!disabledFrame) {
            // The disabled frame is the last one: of 11 frames, 0 to 9 show the position and 10
            // the disabled state, and position 0.5 gives 9 * 0.5 + 0.5, frame 5. With a single
            // frame shown is -1, which is why the upper limit below is raised to 0.
            int32_t shown = IsEnabled() && hasDisabledFrame ? frames - 2 : frames - 1;
            // A position set from code may lie outside 0..1.
            frame = std::clamp(TruncToPixels(double(float(shown) * position + 0.5f)), 0, std::max(shown, 0));
        }
        image.DrawFrame(rect.left, rect.top, *picture, frame);
        return;
    }
    // Stored so that the next UpdateHandle knows which place to repaint.
    handlePosition_ = GetHandlePosition(position);
    image.DrawFrame(handlePosition_.x, handlePosition_.y, *picture, disabledFrame ? 1 : 0);
}

bool SelectorControl::IsTransparent() const
{
    if (!background.IsTransparent())
        return false;
    // In frames mode the picture covers the control, so its alpha decides; a sliding handle leaves
    // the rest of the control open.
    if (framesMode && handle_.object != nullptr)
        return handle_.object->HasAlpha();
    return true;
}

bool SelectorControl::GetOpaqueArea(OV::GP::Region& region) const
{
    const OV::UIA::Rect& rect = GetRect();
    // Cleared first, so that an answer of false comes with an empty region.
    region.Clear();
    if (!background.IsTransparent()) {
        region.SetRect(rect.left, rect.top, rect.right, rect.bottom);
        return true;
    }
    const OV::UIA::Image* picture = handle_.object;
    if (picture == nullptr || picture->HasAlpha())
        return false;
    if (framesMode) {
        region.SetRect(rect.left, rect.top, rect.right, rect.bottom);
        return true;
    }
    OV::UIA::Point at = GetHandlePosition(position);
    region.SetRect(at.x, at.y, ClampToInt32(int64_t(at.x) + picture->GetFrameWidth()),
                   ClampToInt32(int64_t(at.y) + picture->GetFrameHeight()));
    return true;
}

void SelectorControl::Attach(Form* form)
{
    Control::Attach(form);
    if (form != nullptr && handle_.id != 0)
        if (PictureLibrary* library = form->GetPictureLibrary())
            handle_.Acquire(*library, form->GetResourceFlag());
    AcquirePanelPicture(background);
    // Comes last because it needs the size of the acquired picture.
    FitToPicture();
}

void SelectorControl::Detach()
{
    // Both pictures are given back before the base detaches, while the form and its library can
    // still be reached.
    ReleasePanelPicture(background);
    if (Form* form = GetOwner())
        handle_.Release(form->GetPictureLibrary());
    Control::Detach();
}

void SelectorControl::Notify(uint32_t cause, void* causeData)
{
    // The record is a local, so a listener has to copy what it wants to keep. Index and value are
    // taken from position here, so callers set it first.
    SelectorNotification record{cause, causeData, GetStepIndex(), GetValue()};
    NotifyListeners(MessageCommitted, &record, false);
}

bool SelectorControl::OnMouseButton(OV::UIA::MouseButtonEvent& mouse)
{
    bool left = mouse.button == 1, doubleClick = mouse.action == 3;
    // The reset runs before the branches below, so the value set by a double click is then rounded
    // to a step.
    switch (resetMode) {
    case ResetDoubleClickToZero:
        if (left && doubleClick && minimum < 0.0f && 0.0f < maximum)
            SetValue(0.0f);
        break;
    case ResetDoubleClick:
        if (left && doubleClick)
            SetValue(defaultValue_);
        break;
    case ResetCtrlClick:
        if ((mouse.modifiers & OV::UIA::ModifierCtrl) != 0)
            SetValue(defaultValue_);
        break;
    case ResetRightClick:
        if (mouse.button == 2 && mouse.action != 2)
            SetValue(defaultValue_);
        break;
    default:
        break;
    }
    if (mouse.action == 1) {
        position = DragTo(mouse.x, mouse.y, true, dragSpeed);
        UpdateHandle();
        Notify(OV::UIA::EventMouseButton, &mouse);
        CaptureMouse();
    } else {
        // Actions other than a press settle the position on the nearest step: with a range of 0 to
        // 1 and 10 steps, 0.34 becomes 0.3.
        SetValue(GetValue());
        Notify(OV::UIA::EventMouseButton, &mouse);
        ReleaseMouse();
    }
    return true;
}

bool SelectorControl::OnMouseMove(OV::UIA::MouseMoveEvent& move)
{
    if (!HasMouseCapture())
        return false;
    bool fine = (move.modifiers & OV::UIA::ModifierShift) != 0;
    float next = DragTo(move.x, move.y, false, dragSpeed * (fine ? fineFactor : 1.0f));
    if (next == position)
        return true;
    // Set before Notify, which reads it. During a drag the position moves smoothly while listeners
    // get the stepped value.
    position = next;
    Notify(OV::UIA::EventMouseMove, &move);
    UpdateHandle();
    return true;
}

bool SelectorControl::OnWheel(OV::UIA::MouseWheelEvent& wheel)
{
    float change = float(wheel.delta) / 120.0f * dragSpeed;
    // Shift makes the wheel ten times faster, whereas in a drag it applies fineFactor. At
    // dragSpeed 1 a notch of 120 moves the position by 0.1, or by the whole range with Shift.
    if ((wheel.modifiers & OV::UIA::ModifierShift) == 0)
        change *= 0.1f;
    float p = std::clamp(position + change, 0.0f, 1.0f);
    if (std::fabs(p - position) > ValueTolerance) {
        position = p;
        UpdateHandle();
    }
    Notify(OV::UIA::EventMouseWheel, &wheel);
    Invalidate(0);
    return true;
}

bool SelectorControl::OnKey(OV::UIA::KeyEvent& key, bool baseResult)
{
    if (!keyboard || !focused)
        return baseResult;
    // Keys start from the stepped value and not from the raw position, so a key press lands on a
    // step unless an end of the range or a reset value is reached.
    float step = StepSize(), value = GetValue(), target = value;
    switch (int32_t(key.keyCode & uint32_t(OV::UIA::KeyNumberMask))) {
    case KeyUp:
        target = value + step;
        break;
    case KeyDown:
        target = value - step;
        break;
    case KeyPageUp:
        target = value + 10.0f * step;
        break;
    case KeyPageDown:
        target = value - 10.0f * step;
        break;
    case KeyHome:
        target = maximum;
        break;
    case KeyEnd:
        target = minimum;
        break;
    // This key resets as resetMode says: to zero if that lies inside the range, to the default
    // value in the other modes, and not at all for ResetNone.
    case KeypadFive:
        if (resetMode == ResetDoubleClickToZero)
            target = minimum < 0.0f && 0.0f < maximum ? 0.0f : value;
        else if (resetMode != ResetNone)
            target = defaultValue_;
        break;
    default:
        return baseResult;
    }
    target = std::max(minimum, std::min(target, maximum));
    // At an end of the range nothing is sent, and the base's answer stands.
    if (target == value)
        return baseResult;
    SetValue(target);
    Notify(CauseKey, &key);
    return true;
}

bool SelectorControl::OnEvent(int32_t code, void* data)
{
    // Answered before the base sees it. Only the capture is given up: the position stays where the
    // drag left it, and listeners are not told.
    if (code == EventCaptureCancelled) {
        ReleaseMouse();
        return true;
    }
    bool base = Control::OnEvent(code, data);
    switch (code) {
    // The mouse and wheel handlers run whatever the base answered; only OnKey is given that answer
    // to pass on.
    case OV::UIA::EventMouseButton:
        return OnMouseButton(*static_cast<OV::UIA::MouseButtonEvent*>(data)) || base;
    case OV::UIA::EventMouseMove:
        return OnMouseMove(*static_cast<OV::UIA::MouseMoveEvent*>(data)) || base;
    case OV::UIA::EventMouseWheel:
        return OnWheel(*static_cast<OV::UIA::MouseWheelEvent*>(data)) || base;
    case OV::UIA::EventKeyDown:
        return OnKey(*static_cast<OV::UIA::KeyEvent*>(data), base);
    default:
        return base;
    }
}

void RegisterSelectorControl()
{
    RegisterControlTypeFromGetter(&SelectorControl::TypeName, &SelectorControl::Create);
    RegisterControlType("selector.dll", &SelectorControl::Create);
}

} // namespace OV::VGX
