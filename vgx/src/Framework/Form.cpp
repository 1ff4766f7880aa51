#include "vgx/src/Framework/Form.h"

#include "vgx/src/Framework/Control.h"

#include <algorithm>

namespace OV::VGX {

Form::Form() { background_.SetMode(PanelColour); }

Form::~Form()
{
    Unrealize();
    while (!controls_.empty()) {
        Control* control = controls_.back();
        controls_.pop_back();
        control->Detach();
        delete control;
    }
}

std::vector<Control*>::iterator Form::Find(Control* control)
{
    return std::find(controls_.begin(), controls_.end(), control);
}

void Form::InsertByLayer(Control* control)
{
    // After every control of a layer not above its own.
    auto place = std::find_if(controls_.begin(), controls_.end(),
                              [&](const Control* other) { return other->GetLayer() > control->GetLayer(); });
    controls_.insert(place, control);
}

void Form::AddControl(Control* control)
{
    if (control == nullptr)
        return;
    control->SetEnabled(true);
    control->SetVisible(true);
    InsertByLayer(control);
    if (realized_)
        control->Attach(this);
    control->Invalidate(0);
    RequestLayout();
}

void Form::BringToFront(Control* control)
{
    auto at = Find(control);
    if (at == controls_.end())
        return;
    auto next = at + 1;
    if (next == controls_.end() || (*next)->GetLayer() != control->GetLayer())
        return;
    controls_.erase(at);
    InsertByLayer(control);
    orderChanged_ = true;
    control->Invalidate(0);
}

void Form::ResortControl(Control* control)
{
    auto at = Find(control);
    if (at == controls_.end())
        return;
    controls_.erase(at);
    InsertByLayer(control);
    orderChanged_ = true;
    RequestLayout();
}

void Form::OnControlEnabledChanged(Control* control) { OnControlStateChanged(control); }

void Form::OnControlVisibilityChanged(Control* control)
{
    OnControlStateChanged(control);
    RequestLayout();
    if (!control->IsVisible())
        InvalidateRect(control->GetRect());
}

void Form::OnControlStateChanged(Control* control)
{
    if (control->IsVisible() && control->IsEnabled())
        return;
    if (control == captureControl_)
        ReleaseMouseCapture();
    if (control == hoverControl_)
        hoverControl_ = nullptr;
    if (control == hitControl_)
        hitControl_ = nullptr;
    if (control == cursorControl_)
        ResetCursor();
}

void Form::InvalidateRegion(const OV::GP::Region& region) { OV::GP::Region::Union(dirtyRegion_, dirtyRegion_, region); }

void Form::InvalidateRect(const OV::UIA::Rect& rect)
{
    if (rect.IsEmpty())
        return;
    OV::GP::Region area;
    area.SetRect(rect.left, rect.top, rect.right, rect.bottom);
    InvalidateRegion(area);
}

// Only a placed form has a host to tell; see the note in Form.h.
void Form::RequestLayout() {}

void Form::RequestFocus(Control*, bool) {}

bool Form::SetKeyReceiver(Control*, bool receive) { return receive; }

void Form::SetCursor(Control* control, OV::UIA::CursorHandle) { cursorControl_ = control; }

void Form::ResetCursor() { cursorControl_ = nullptr; }

void Form::SetMouseCapture(Control* control)
{
    if (control == captureControl_)
        return;
    ReleaseMouseCapture();
    captureControl_ = control;
}

Control* Form::ReleaseMouseCapture()
{
    Control* released = captureControl_;
    captureControl_ = nullptr;
    return released;
}

void Form::AddTimer(Control* control, int32_t timerId, uint32_t period)
{
    timers_.push_back({control, timerId, period, period});
}

void Form::RemoveTimer(Control* control, int32_t timerId)
{
    auto at = std::find_if(timers_.begin(), timers_.end(), [&](const FormTimer& timer) {
        return timer.control == control && timer.timerId == timerId;
    });
    if (at != timers_.end())
        timers_.erase(at);
}

PictureLibrary* Form::GetPictureLibrary() const
{
    return resourceContainer_ != nullptr ? resourceContainer_->GetPictureLibrary() : nullptr;
}

FontLibrary* Form::GetFontLibrary() const
{
    return resourceContainer_ != nullptr ? resourceContainer_->GetFontLibrary() : nullptr;
}

void Form::Realize()
{
    background_.AcquirePicture(GetPictureLibrary(), GetResourceFlag());
    bool wasRealized = realized_;
    realized_ = true;
    if (!wasRealized)
        for (Control* control : controls_)
            control->Attach(this);
    RequestLayout();
}

void Form::Unrealize()
{
    captureControl_ = hoverControl_ = hitControl_ = cursorControl_ = nullptr;
    for (Control* control : controls_)
        if (control->focused)
            RequestFocus(control, false);
    background_.ReleasePicture(GetPictureLibrary());
    realized_ = false;
}

} // namespace OV::VGX
