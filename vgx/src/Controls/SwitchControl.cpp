/*
 * Turns mouse, capture and timer events into presses and state changes of a switch, and picks the
 * picture frame that shows them. A press runs from OnPress to EndPress with pressInProgress set in
 * between, while pressCounter and hoverCounter steer GetFrameIndex and the shifted drawing.
 * Changes of look go through LaidOut, which fits the rectangle to the picture and recomputes
 * framesPerState; that needs the picture object, so Attach acquires it before the layout.
 * Listeners hear of presses and repeat ticks through Notify, which hands them the state as it
 * stands at that moment.
 */
#include "vgx/src/Controls/SwitchControl.h"

#include "gp/src/Common/MessageBox.h"
#include "uia/src/windows/Module.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <algorithm>

namespace OV::VGX {

SwitchControl::SwitchControl()
{
    SetPanelMode(PanelColour);
    SetPanelColor(0xFFB0B0B0);
}

bool SwitchControl::LaidOut(bool changed)
{
    if (changed) {
        UpdateLayout();
        Invalidate(0);
    }
    return changed;
}

// The ids are compared before the call, because afterwards the item may already hold the new one
// and no change would be seen.
bool SwitchControl::SetFont(int32_t fontId)
{
    bool changed = fontId != item.GetFontId();
    SetTextFont(item, fontId);
    return LaidOut(changed);
}

bool SwitchControl::SetText(const char* text) { return LaidOut(item.SetText(text)); }

bool SwitchControl::SetPanelMode(uint32_t mode) { return LaidOut(item.SetMode(mode)); }

bool SwitchControl::SetPicture(int32_t pictureId)
{
    bool changed = pictureId != item.GetPictureId();
    SetPanelPicture(item, pictureId);
    return LaidOut(changed);
}

bool SwitchControl::SetPanelColor(uint32_t colour) { return LaidOut(item.SetColor(colour)); }

void SwitchControl::SetTopInset(int32_t pixels)
{
    item.SetTopInset(pixels);
    LaidOut(true);
}

void SwitchControl::SetBottomInset(int32_t pixels)
{
    item.SetBottomInset(pixels);
    LaidOut(true);
}

void SwitchControl::SetLeftInset(int32_t pixels)
{
    item.SetLeftInset(pixels);
    LaidOut(true);
}

void SwitchControl::SetRightInset(int32_t pixels)
{
    item.SetRightInset(pixels);
    LaidOut(true);
}

void SwitchControl::SetState(uint32_t newState)
{
    if (newState == state)
        return;
    state = newState;
    Invalidate(0);
}

// Shares pressCounter with mouse presses, so a press made by code and one by the mouse overlap:
// the switch looks pressed until both are taken back. The check for zero keeps the unsigned
// counter from wrapping.
void SwitchControl::SetPressed(bool pressed)
{
    if (pressed)
        ++pressCounter;
    else if (pressCounter > 0)
        --pressCounter;
    Invalidate(0);
}

// The number of groups decides framesPerState, so it is recomputed at once: 12 frames with only
// the normal group give 12 per state, and 6 once a hover group is added.
void SwitchControl::SetHoverFrames(bool has)
{
    hasHoverFrames = has ? 1 : 0;
    framesPerState = GetFramesPerState();
}

void SwitchControl::SetPressedFrames(bool has)
{
    hasPressedFrames = has ? 1 : 0;
    framesPerState = GetFramesPerState();
}

void SwitchControl::UpdateLayout()
{
    if (item.GetPicture() != nullptr) {
        OV::UIA::Rect rect = GetRect();
        item.FitRectToPicture(rect);
        SetRect(rect);
    }
    framesPerState = GetFramesPerState();
}

// The disabled frame is taken off before the rest is shared out among the groups. With 7 frames, a
// disabled frame, pressed frames and hover frames this gives (7 - 1) / 3 = 2; with only 2 frames
// it gives 1 / 3 = 0, which GetFrameIndex handles.
uint32_t SwitchControl::GetFramesPerState() const
{
    const OV::UIA::Image* picture = item.GetPicture();
    if (picture == nullptr || picture->GetFrameCount() <= 1)
        return 1;
    uint32_t frames = uint32_t(picture->GetFrameCount()) - (hasDisabledFrame ? 1 : 0);
    return frames / (1 + (hasPressedFrames ? 1 : 0) + (hasHoverFrames ? 1 : 0));
}

// Disabled wins over pressed, and pressed over hover. With 2 frames per state and all groups
// present, state 1 shows frame 1 normally, 3 pressed and 5 hovered. A state beyond its group is
// held to the group's last frame: state 5 pressed gives min(5 + 2, 3) = 3.
int32_t SwitchControl::GetFrameIndex() const
{
    const OV::UIA::Image* picture = item.GetPicture();
    if (picture == nullptr || picture->GetFrameCount() <= 1)
        return 0;
    int64_t frames = picture->GetFrameCount();
    if (!IsEnabled() && hasDisabledFrame)
        return int32_t(frames - 1);
    // A picture too short for its groups has none to give: its frames per
    // state are 0, and the first frame stands for every state.
    int64_t n = framesPerState;
    if (n == 0)
        return 0;
    // Widened to 64 bits, so that a very large state cannot wrap when the group offset is added.
    int64_t s = state;
    if (pressCounter > 0 && hasPressedFrames)
        return int32_t(std::min(s + n, 2 * n - 1));
    if (hoverCounter > 0 && hasHoverFrames)
        return int32_t(hasPressedFrames ? std::min(s + 2 * n, 3 * n - 1) : std::min(s + n, 2 * n - 1));
    return int32_t(std::min(s, n - 1));
}

// While pressed, opposite insets change by opposite amounts, which moves the content without
// resizing it: left and right insets of 4 and 4 become 5 and 3 for a shift of 1. The item's own
// setters are used because those of the switch would lay it out and invalidate it during painting.
// The saved insets are put back afterwards.
void SwitchControl::Draw(OV::UIA::Image& image)
{
    int32_t insets[4] = {item.GetLeftInset(), item.GetTopInset(), item.GetRightInset(), item.GetBottomInset()};
    if (pressCounter > 0) {
        item.SetLeftInset(insets[0] + pressedShiftX);
        item.SetTopInset(insets[1] + pressedShiftY);
        item.SetRightInset(insets[2] - pressedShiftX);
        item.SetBottomInset(insets[3] - pressedShiftY);
    }
    item.Draw(image, GetRect(), GetFrameIndex(), GetRect(), nullptr, false);
    item.SetLeftInset(insets[0]);
    item.SetTopInset(insets[1]);
    item.SetRightInset(insets[2]);
    item.SetBottomInset(insets[3]);
}

// What is left of a press is dropped without a notification from here; a release arriving later
// finds pressInProgress false, and EndPress answers false.
void SwitchControl::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    Control::SetEnabled(enabled);
    pressCounter = hoverCounter = 0;
    pressInProgress = false;
    Invalidate(0);
}

void SwitchControl::Attach(Form* form)
{
    Control::Attach(form);
    AcquirePanelPicture(item);
    AcquireTextFont(item);
    UpdateLayout();
}

// Without a picture object there is one frame per state, the same value GetFramesPerState gives in
// that case.
void SwitchControl::Detach()
{
    ReleasePanelPicture(item);
    ReleaseTextFont(item);
    framesPerState = 1;
    Control::Detach();
}

// The record lives on the stack, so listeners may use it only during the call. The answer matters
// to EndPress, which opens the URL only when it is false.
bool SwitchControl::Notify(uint32_t cause, void* data)
{
    SwitchNotification record{cause, data, state};
    return NotifyListeners(MessageCommitted, &record, false);
}

bool SwitchControl::OnEvent(int32_t code, void* data)
{
    // Code may call a switch with a mouse button event and no record:
    // there is nothing to act on.
    if (code == OV::UIA::EventMouseButton && data == nullptr)
        return false;
    if (code == EventCaptureCancelled) {
        EndPress(0, nullptr);
        return true;
    }
    bool result = Control::OnEvent(code, data);
    switch (code) {
    case OV::UIA::EventTimerTick:
        // OnPress loads the countdown with repeatDelay, and ticks only count down until it is
        // zero. With a delay of 2, the first two ticks are silent and the third is the first to
        // notify.
        if (actionType == SwitchAutoRepeat) {
            if (repeatCountdown > 0)
                --repeatCountdown;
            else if (!silent)
                Notify(OV::UIA::EventTimerTick, data);
        }
        return true;
    case EventMouseEntered:
    case EventMouseLeft:
        // Hover is counted only when there are frames to show it, which also spares a redraw on
        // each pass of the mouse.
        if (hasHoverFrames) {
            if (code == EventMouseEntered)
                ++hoverCounter;
            else if (hoverCounter > 0)
                --hoverCounter;
            Invalidate(0);
        }
        return true;
    case OV::UIA::EventMouseButton:
        break;
    default:
        // Other mouse events are answered false whatever the base class said; its answer stands
        // only for events outside the mouse range.
        return code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent ? false : result;
    }

    auto* mouse = static_cast<OV::UIA::MouseButtonEvent*>(data);
    // The action is changed in a copy, since the record is still being routed to others. The
    // qualified call keeps an override in a subclass from seeing the same event twice.
    if (doubleClickAsPress && mouse->action == 3) {
        OV::UIA::MouseButtonEvent press = *mouse;
        press.action = 1;
        return SwitchControl::OnEvent(code, &press);
    }
    // Presses, releases and other button actions all go straight to the listeners; no press is
    // started and the state stays as it is.
    if (actionType == SwitchNotifyOnly) {
        if (silent)
            return false;
        Notify(OV::UIA::EventMouseButton, data);
        return true;
    }
    if (mouse->action == 1) {
        if (leftButtonOnly && mouse->button != 1)
            return false;
        return OnPress(code, data);
    }
    if (mouse->action == 2)
        return EndPress(code, data);
    return false;
}

bool SwitchControl::OnPress(int32_t code, void* data)
{
    pressInProgress = true;
    bool wantsCapture = actionType == SwitchClick || actionType == SwitchAutoRepeat ||
                        actionType == SwitchNotifyOnRelease || hasPressedFrames;
    if (actionType == SwitchAutoRepeat) {
        repeatCountdown = repeatDelay;
        StartTimer(0, repeatPeriod);
    }
    // Without pressed frames the flip made here is final. With them EndPress flips again, so a
    // SwitchClick switch goes 0, 1 and back to 0 on release. SwitchNotifyOnRelease with pressed
    // frames skips this flip, so that only the release changes the state.
    if (toggle && !(hasPressedFrames && actionType == SwitchNotifyOnRelease))
        state = state == 0 ? 1 : 0;
    if (wantsCapture && !HasMouseCapture()) {
        if (hasPressedFrames)
            ++pressCounter;
        CaptureMouse();
    }
    if (actionType != SwitchNotifyOnRelease && !silent)
        Notify(uint32_t(code), data);
    // A listener may have taken the capture during Notify, and the release would then go
    // elsewhere. The press therefore ends now, unless a subclass chooses to keep it open.
    bool endNow = wantsCapture && !HasMouseCapture() && EndsPressWithoutCapture();
    Invalidate(0);
    return endNow ? EndPress(code, data) : true;
}

bool SwitchControl::EndPress(int32_t cause, void* data)
{
    if (!pressInProgress)
        return false;
    // Cleared before the capture is released and listeners run, so that an event leading back here
    // finds no press and the ending is not done twice.
    pressInProgress = false;
    // Only its own capture: one a listener gave another control (an opened
    // menu, say) stays with that control.
    if (HasMouseCapture())
        ReleaseMouse();
    if (hasPressedFrames) {
        if (toggle && actionType != SwitchNoAction)
            state = state == 0 ? 1 : 0;
        if (pressCounter > 0)
            --pressCounter;
    }
    // An auto-repeat switch notifies on press and on ticks, so its release only stops the timer.
    if (actionType == SwitchAutoRepeat) {
        StopTimer(0);
    } else if (actionType != SwitchNoAction) {
        bool handled = false;
        if (!silent && data != nullptr)
            handled = Notify(uint32_t(cause), data);
        // A listener that handles the notification replaces the opening of the URL; a silent
        // switch asks nobody and opens it.
        if (actionType == SwitchOpenUrl && !handled)
            OpenUrl();
    }
    Invalidate(0);
    return true;
}

void SwitchControl::OpenUrl()
{
    OV::UIA::Module* module = OV::UIA::GetModule();
    if (module == nullptr || !module->OpenUrl(url.c_str()))
        OV::GP::ShowMessageBox("Problems while starting the Internet browser!", OV::GP::ButtonsOk, 0);
}

void RegisterSwitchControl()
{
    RegisterControlTypeFromGetter(SwitchControl::GetTypeName, SwitchControl::Create);
    RegisterControlType("switch.dll", SwitchControl::Create);
}

} // namespace OV::VGX
