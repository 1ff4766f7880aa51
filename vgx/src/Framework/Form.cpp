/*
 * Keeps a form's controls sorted by layer and passes what they ask for (focus, cursor, capture) on
 * to the host. Realize takes the background picture, derives transparency and size from it, and
 * attaches the controls already listed; AddControl attaches the later ones itself. A control that
 * is taken out, hidden or disabled is first cleared from the capture, hover, hit and cursor
 * pointers, which the event walks rely on. Calls into controls or the host may change the list, so
 * the loops that move, update or attach controls walk a copy and check each pointer against the
 * live list.
 */
#include "vgx/src/Framework/Form.h"

#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/FormManager.h"

#include <algorithm>

namespace OV::VGX {

Form::Form() { background_.SetMode(PanelColour); }

Form::~Form()
{
    // A placed form leaves its manager first, so that no placement, capture,
    // hover or cursor of it stays there and a focused control gives the
    // focus back.
    if (host_ != nullptr)
        host_->DetachForm(this);
    // With the host gone, the focus, capture and cursor calls made from here on end inside the
    // form.
    host_ = nullptr;
    Unrealize();
    // Each control leaves the list before it is detached and deleted, so the list never holds a
    // pointer to a deleted one.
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

int64_t Form::IndexOf(const Control* control) const
{
    auto at = std::find(controls_.begin(), controls_.end(), control);
    return at != controls_.end() ? at - controls_.begin() : -1;
}

void Form::InsertByLayer(Control* control)
{
    // After every control of a layer not above its own.
    auto place = std::find_if(controls_.begin(), controls_.end(),
                              [&](const Control* other) { return other->GetLayer() > control->GetLayer(); });
    // With layers 0, 0, 1 in the list, a new control of layer 0 goes in at index 2, above its
    // equals and below layer 1. The list must already be sorted for this to hold.
    controls_.insert(place, control);
}

void Form::AddControl(Control* control)
{
    if (control == nullptr)
        return;
    // Overrides whatever enabled and visible state the control arrived with. The control must not
    // be in the list yet, since every entry is deleted once when the form goes.
    control->SetEnabled(true);
    control->SetVisible(true);
    InsertByLayer(control);
    // A control added earlier than this is attached by Realize.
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
    // Being last, or followed by another layer, means the control is already on top of its own
    // layer. With layers 0, 0, 1 only the control at index 0 would move, to index 1.
    auto next = at + 1;
    if (next == controls_.end() || (*next)->GetLayer() != control->GetLayer())
        return;
    controls_.erase(at);
    InsertByLayer(control);
    orderChanged_ = true;
    control->Invalidate(0);
}

// To be called once the control's layer has changed: the insertion reads the new layer and needs
// the rest of the list in order.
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

Control* Form::TakeOut(int32_t id)
{
    auto at = std::find_if(controls_.begin(), controls_.end(),
                           [&](const Control* control) { return control->GetId() == id; });
    if (at == controls_.end())
        return nullptr;
    Control* control = *at;
    if (control == hoverControl_)
        hoverControl_ = nullptr;
    if (control == hitControl_)
        hitControl_ = nullptr;
    // Goes through the release call, not a plain null, because the host also has to drop the
    // capture.
    if (control == captureControl_)
        ReleaseMouseCapture();
    if (control == cursorControl_)
        ResetCursor();
    if (control->focused)
        RequestFocus(control, false);
    // Read before the control is detached, so that the area it covered can be repainted once it is
    // gone.
    OV::UIA::Rect area = control->GetRect();
    control->Detach();
    // The host's answers above may have changed the list.
    at = Find(control);
    if (at != controls_.end())
        controls_.erase(at);
    // A detached control's timers could never be stopped through it again.
    DropTimersOf(control);
    orderChanged_ = true;
    InvalidateRect(area);
    RequestLayout();
    return control;
}

Control* Form::RemoveControl(int32_t id) { return TakeOut(id); }

void Form::DeleteControl(int32_t id) { delete TakeOut(id); }

void Form::RemoveAllControls()
{
    // The whole form is marked once, as the loop invalidates no single rectangle.
    SetDirtyFlag();
    LetGoOfMouse();
    // The list is read afresh on every turn, so a control added by a callback meanwhile is removed
    // too.
    while (!controls_.empty()) {
        Control* control = controls_.back();
        controls_.pop_back();
        if (control->focused)
            RequestFocus(control, false);
        control->Detach();
        DropTimersOf(control);
        delete control;
    }
    RequestLayout();
}

void Form::OnControlEnabledChanged(Control* control)
{
    OnControlStateChanged(control);
    if (host_ != nullptr)
        host_->OnControlEnabledChanged(control);
}

void Form::OnControlVisibilityChanged(Control* control)
{
    OnControlStateChanged(control);
    RequestLayout();
    // A hidden control leaves its old area to be repainted with what lies beneath.
    if (!control->IsVisible())
        InvalidateRect(control->GetRect());
    if (host_ != nullptr)
        host_->OnControlVisibilityChanged(control);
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

Control* Form::FindControl(int32_t id) const
{
    // Searches from the top, while removal searches from the bottom: with ids 5, 7, 5 this finds
    // index 2, but RemoveControl(5) takes index 0.
    for (auto at = controls_.rbegin(); at != controls_.rend(); ++at)
        if ((*at)->GetId() == id)
            return *at;
    return nullptr;
}

void Form::MoveControls(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    // SetRect may call out; walk a copy of the list.
    std::vector<Control*> controls = controls_;
    for (Control* control : controls) {
        // IndexOf compares pointers only, so a control deleted by an earlier SetRect is skipped
        // without being read.
        if (IndexOf(control) < 0)
            continue;
        OV::UIA::Rect rect = control->GetRect();
        control->SetRect({rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy});
    }
    RequestLayout();
}

void Form::UpdateControls()
{
    std::vector<Control*> controls = controls_;
    for (Control* control : controls)
        if (IndexOf(control) >= 0)
            control->Update();
}

void Form::RequestLayout()
{
    if (transparent_ && host_ != nullptr)
        host_->OnLayoutChanged();
}

void Form::RequestFocus(Control* control, bool focus)
{
    if (host_ != nullptr)
        host_->RequestKeyboardFocus(control, this, focus);
}

bool Form::SetKeyReceiver(Control* control, bool receive)
{
    return host_ != nullptr ? host_->SetKeyReceiver(control, receive) : receive;
}

void Form::SetCursor(Control* control, OV::UIA::CursorHandle cursor)
{
    // Remembered even without a host, so GetCursorControl answers the same either way.
    cursorControl_ = control;
    if (host_ != nullptr)
        host_->SetCursorForm(this, cursor);
}

void Form::ResetCursor()
{
    if (cursorControl_ == nullptr)
        return;
    // Cleared before the host is called, so a call back into ResetCursor ends at once.
    cursorControl_ = nullptr;
    if (host_ != nullptr)
        host_->ResetCursorForm();
}

void Form::SetMouseCapture(Control* control)
{
    if (control == captureControl_)
        return;
    // The earlier holder is released first, so the host sees a release followed by a new capture.
    // The same control asking again reaches neither step.
    ReleaseMouseCapture();
    captureControl_ = control;
    if (host_ != nullptr)
        host_->SetCaptureForm(this);
}

Control* Form::ReleaseMouseCapture()
{
    Control* released = captureControl_;
    if (released == nullptr)
        return nullptr;
    captureControl_ = nullptr;
    if (host_ != nullptr)
        host_->ReleaseCaptureForm();
    return released;
}

bool Form::PointToScreen(OV::UIA::Point& point) { return host_ != nullptr && host_->FormPointToScreen(this, point); }

bool Form::PointToWindow(OV::UIA::Point& point) { return host_ != nullptr && host_->FormPointToWindow(this, point); }

bool Form::RectToScreen(OV::UIA::Rect& rect) { return host_ != nullptr && host_->FormRectToScreen(this, rect); }

bool Form::RectToWindow(OV::UIA::Rect& rect) { return host_ != nullptr && host_->FormRectToWindow(this, rect); }

void Form::SetShown(bool shown)
{
    shown_ = shown;
    if (!shown)
        LetGoOfMouse();
}

void Form::SetSize(OV::UIA::Size size)
{
    if (size == size_)
        return;
    if (resizable_) {
        size.width = std::max(size.width, minimumSize_.width);
        size.height = std::max(size.height, minimumSize_.height);
        // Asking for less than the minimum while already at it changes nothing: at 100 × 50 with
        // that minimum, a request for 80 × 40 ends here.
        if (size == size_)
            return;
        OV::UIA::Size old = size_;
        // Stored before OnResized, which compares the old size with this one.
        size_ = size;
        OnResized(old);
    } else {
        size_ = size;
    }
    SetDirtyFlag();
    RequestLayout();
}

void Form::SetResizable(bool resizable, OV::UIA::Size minimum)
{
    resizable_ = resizable;
    // Only sets the limit; a present size below it stays until the next SetSize.
    minimumSize_ = resizable ? minimum : size_;
}

void Form::OnResized(OV::UIA::Size oldSize)
{
    // Differences are taken in 64 bits: sizes read from a resource may lie
    // anywhere in the 32-bit range.
    int64_t dW = int64_t(oldSize.width) - size_.width, dH = int64_t(oldSize.height) - size_.height;
    // Each half is rounded down before subtracting, so odd steps do not drift: 300 to 301 to 302
    // gives 0 and then -1, the same total as going straight to 302.
    int64_t hW = int64_t(oldSize.width / 2) - size_.width / 2;
    int64_t hH = int64_t(oldSize.height / 2) - size_.height / 2;
    // The differences are old minus new, so subtracting them moves a side outwards on growth: from
    // 300 to 400 wide, dW is -100 and a side at 10 goes to 110. The unsigned cast wraps results
    // outside 32 bits.
    auto move = [](int32_t& side, int64_t by) { side = int32_t(uint32_t(int64_t(side) - by)); };
    std::vector<Control*> controls = controls_;
    for (Control* control : controls) {
        if (IndexOf(control) < 0)
            continue;
        OV::UIA::Rect rect = control->GetRect();
        bool moved = true;
        // The low four bits rule the horizontal axis, the bits above them the vertical one; 1
        // stretches, 2 follows the far edge, 3 follows the centre. Anchor 0x21 stretches the width
        // and moves the control with the bottom edge.
        switch (control->anchor & 0xF) {
        case 1: move(rect.right, dW); break;
        case 2: move(rect.left, dW); move(rect.right, dW); break;
        case 3: move(rect.left, hW); move(rect.right, hW); break;
        default: moved = false;
        }
        switch (control->anchor >> 4) {
        case 1: move(rect.bottom, dH); moved = true; break;
        case 2: move(rect.top, dH); move(rect.bottom, dH); moved = true; break;
        case 3: move(rect.top, hH); move(rect.bottom, hH); moved = true; break;
        default: break;
        }
        if (moved)
            control->SetRect(rect);
    }
}

bool Form::GetOpaqueArea(OV::GP::Region& region) const
{
    if (transparent_)
        return false;
    region.Clear();
    region.SetRect(0, 0, size_.width, size_.height);
    return true;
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
    // Comes first because both the transparency test and the size fitting below read the picture.
    background_.AcquirePicture(GetPictureLibrary(), GetResourceFlag());
    switch (background_.GetMode()) {
    case PanelNone: transparent_ = true; break;
    // Opaque only when the top byte is 0xFF: 0x80FFFFFF is transparent, 0xFF000000 is not.
    case PanelColour: transparent_ = background_.GetColor() < 0xFF000000; break;
    case PanelPicture:
    case PanelBorderedPicture:
        transparent_ = background_.GetPicture() != nullptr && background_.GetPicture()->HasAlpha();
        break;
    default: transparent_ = false;
    }
    OV::UIA::Rect area{0, 0, size_.width, size_.height};
    background_.FitRectToPicture(area);
    // Assigned directly rather than through SetSize, so fitting to the picture does not move the
    // controls by their anchors.
    size_ = {area.Width(), area.Height()};
    if (!resizable_)
        defaultSize_ = minimumSize_ = size_;
    if (host_ != nullptr)
        host_->SyncFormSize(this);
    bool wasRealized = realized_;
    // Set before the controls are attached: one added during an Attach is missing from the copy
    // below, and AddControl attaches it only if the form counts as realized.
    realized_ = true;
    if (!wasRealized) {
        std::vector<Control*> controls = controls_;
        for (Control* control : controls)
            if (IndexOf(control) >= 0)
                control->Attach(this);
    }
    RequestLayout();
}

void Form::LetGoOfMouse()
{
    // The host is told, or it would keep sending every mouse event to this
    // form and keep its cursor.
    ReleaseMouseCapture();
    ResetCursor();
    hoverControl_ = hitControl_ = nullptr;
}

void Form::Unrealize()
{
    LetGoOfMouse();
    std::vector<Control*> controls = controls_;
    for (Control* control : controls)
        if (IndexOf(control) >= 0 && control->focused)
            RequestFocus(control, false);
    // Looks the library up through the resource container, also on destruction, so a container
    // that is set must still exist then.
    background_.ReleasePicture(GetPictureLibrary());
    realized_ = false;
}

void Form::OnBackgroundChanged(bool changed)
{
    // Transparency and size depend on the background, so a realized form works them out again; an
    // unrealized one leaves that to its first Realize.
    if (changed && realized_)
        Realize();
    SetDirtyFlag();
}

void Form::SetBackgroundMode(uint32_t mode) { OnBackgroundChanged(background_.SetMode(mode)); }

void Form::SetBackgroundPicture(int32_t pictureId)
{
    OnBackgroundChanged(background_.SetPicture(pictureId, GetPictureLibrary(), GetResourceFlag()));
}

void Form::SetBackgroundColor(uint32_t colour) { OnBackgroundChanged(background_.SetColor(colour)); }

} // namespace OV::VGX
