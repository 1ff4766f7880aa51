// How a form hands the window layer's events to its controls, ticks their
// timers and finds them by tag. A control's handler may change the list
// (move, remove or delete controls, even all of them) or stop timers while
// it runs: every walk finds its place again in the list as it then is and
// never touches a control that left it. A handler may also delete the form
// itself: the walk then ends at once, reading nothing of it.
#include "vgx/src/Framework/Form.h"

#include "vgx/src/Framework/Control.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace OV::VGX {

namespace {

bool Contains(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return !rect.IsEmpty() && x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Every mouse record begins with the point.
OV::UIA::Point MousePoint(const void* data)
{
    OV::UIA::Point point;
    std::memcpy(&point.x, data, sizeof point.x);
    std::memcpy(&point.y, static_cast<const char*>(data) + sizeof point.x, sizeof point.y);
    return point;
}

} // namespace

bool Form::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick) {
        TickTimers(data);
        return true;
    }
    if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent)
        return HandleMouse(code, data);
    if (code >= OV::UIA::FirstKeyEvent && code <= OV::UIA::LastKeyEvent)
        return RouteToControls(code, data, true, false);
    switch (code) {
    case OV::UIA::EventDragOver: {
        const auto* drag = static_cast<const OV::UIA::DragEvent*>(data);
        return DispatchAtPoint(code, data, drag->x, drag->y);
    }
    case EventHintRequest: {
        const auto* hint = static_cast<const HintRequest*>(data);
        return DispatchAtPoint(code, data, hint->x, hint->y);
    }
    case OV::UIA::EventDrop:
        return false;
    case EventCaptureCancelled:
        if (captureControl_ != nullptr) {
            DeletionWatch watch(watchable_);
            captureControl_->HandleEvent(code, data);
            if (!watch.Deleted())
                ReleaseMouseCapture();
        }
        return true;
    default:
        return RouteToControls(code, data, false, true);
    }
}

bool Form::RouteToControls(int32_t code, void* data, bool stopAtFirst, bool disabledToo)
{
    DeletionWatch watch(watchable_);
    bool handled = false;
    int64_t at = int64_t(controls_.size()) - 1;
    while (at >= 0) {
        Control* control = controls_[size_t(at)];
        Control* following = at > 0 ? controls_[size_t(at) - 1] : nullptr;
        if (control->IsVisible() && (disabledToo || control->IsEnabled())) {
            orderChanged_ = false;
            resumeControl_ = following;
            handled = control->HandleEvent(code, data) || handled;
            if (watch.Deleted())
                return handled;
            resumeControl_ = nullptr;
            if (stopAtFirst && handled)
                return true;
        }
        if (following == nullptr)
            break;
        // Where the control to visit next now stands; the walk ends when it
        // left the list.
        at = at - 1 < int64_t(controls_.size()) && controls_[size_t(at) - 1] == following ? at - 1
                                                                                          : IndexOf(following);
    }
    return handled;
}

bool Form::DispatchAtPoint(int32_t code, void* data, int32_t x, int32_t y)
{
    // Each control is asked once: controls that raise themselves when asked
    // would otherwise put each other below themselves for ever.
    std::vector<const Control*> asked;
    DeletionWatch watch(watchable_);
    int64_t at = int64_t(controls_.size()) - 1;
    while (at >= 0) {
        Control* control = controls_[size_t(at)];
        if (!control->IsVisible() || !control->IsEnabled() || !Contains(control->GetRect(), x, y) ||
            std::find(asked.begin(), asked.end(), control) != asked.end()) {
            --at;
            continue;
        }
        asked.push_back(control);
        orderChanged_ = false;
        resumeControl_ = control;
        bool handled = control->HandleEvent(code, data);
        if (watch.Deleted())
            return handled;
        resumeControl_ = nullptr;
        if (handled)
            return true;
        // On below the called control in its present place, or from the top
        // again when it left the list.
        int64_t now = at < int64_t(controls_.size()) && controls_[size_t(at)] == control ? at : IndexOf(control);
        at = now >= 0 ? now - 1 : int64_t(controls_.size()) - 1;
    }
    return false;
}

bool Form::HandleMouse(int32_t code, void* data)
{
    DeletionWatch watch(watchable_);
    if (code == EventMouseLeft) {
        if (hoverControl_ != nullptr) {
            hoverControl_->HandleEvent(EventMouseLeft, data);
            if (watch.Deleted())
                return false;
        }
        hitControl_ = hoverControl_ = nullptr;
        if (cursorControl_ != nullptr)
            ResetCursor();
        return false;
    }
    if (code != OV::UIA::EventMouseButton && code != OV::UIA::EventMouseMove && code != OV::UIA::EventMouseWheel)
        return false;
    if (captureControl_ != nullptr)
        return captureControl_->HandleEvent(code, data);

    OV::UIA::Point point = MousePoint(data);
    hitControl_ = nullptr;
    bool handled = false;
    int64_t at = int64_t(controls_.size()) - 1;
    while (at >= 0 && !handled) {
        Control* control = controls_[size_t(at)];
        Control* following = at > 0 ? controls_[size_t(at) - 1] : nullptr;
        // Visibility is not asked here: an invisible control still hears
        // the mouse.
        if (control->IsEnabled() && Contains(control->GetRect(), point.x, point.y)) {
            if (hitControl_ == nullptr)
                hitControl_ = control;
            orderChanged_ = false;
            resumeControl_ = following;
            handled = control->HandleEvent(code, data);
            if (watch.Deleted())
                return handled;
            resumeControl_ = nullptr;
        }
        if (following == nullptr)
            break;
        at = at - 1 < int64_t(controls_.size()) && controls_[size_t(at) - 1] == following ? at - 1
                                                                                          : IndexOf(following);
    }

    // Controls that left the form meanwhile were cleared from both.
    if (hitControl_ != hoverControl_) {
        Control* entered = hitControl_;
        if (hoverControl_ != nullptr) {
            hoverControl_->HandleEvent(EventMouseLeft, data);
            if (watch.Deleted())
                return handled;
            if (cursorControl_ != nullptr)
                ResetCursor();
        }
        if (entered != nullptr && IndexOf(entered) >= 0) {
            entered->HandleEvent(EventMouseEntered, data);
            if (watch.Deleted())
                return handled;
        }
        hoverControl_ = entered != nullptr && IndexOf(entered) >= 0 ? entered : nullptr;
    }
    hitControl_ = nullptr;
    return handled;
}

void Form::AddTimer(Control* control, int32_t timerId, uint32_t period)
{
    timers_.push_back({control, timerId, period, period});
}

void Form::RemoveTimer(Control* control, int32_t timerId)
{
    auto at = std::find_if(timers_.begin(), timers_.end(), [&](const FormTimer& timer) {
        return timer.control != nullptr && timer.control == control && timer.timerId == timerId;
    });
    if (at == timers_.end())
        return;
    // During a tick the entry stays in place, without control, so that
    // the walk over the list keeps its footing.
    if (tickDepth_ > 0)
        at->control = nullptr;
    else
        timers_.erase(at);
}

void Form::DropTimersOf(const Control* control)
{
    if (tickDepth_ > 0) {
        for (FormTimer& timer : timers_)
            if (timer.control == control)
                timer.control = nullptr;
    } else {
        std::erase_if(timers_, [&](const FormTimer& timer) { return timer.control == control; });
    }
}

void Form::TickTimers(void* data)
{
    DeletionWatch watch(watchable_);
    ++tickDepth_;
    // Timers started during the tick wait for the next one.
    size_t count = timers_.size();
    for (size_t i = 0; i < count && i < timers_.size(); ++i) {
        FormTimer& timer = timers_[i];
        if (timer.control == nullptr)
            continue;
        if (timer.countdown != 0) {
            --timer.countdown;
            continue;
        }
        timer.countdown = timer.period;
        // The list may grow while the control runs: no reference is kept.
        timer.control->HandleEvent(OV::UIA::EventTimerTick, data);
        if (watch.Deleted())
            return;
    }
    if (--tickDepth_ == 0)
        std::erase_if(timers_, [](const FormTimer& timer) { return timer.control == nullptr; });
}

Control* Form::FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag)
{
    for (auto at = controls_.rbegin(); at != controls_.rend(); ++at) {
        Control* control = *at;
        if (!control->IsEnabled() || !Contains(control->GetRect(), x, y))
            continue;
        if (control->HasTags()) {
            int32_t found = control->GetTagAt(x, y);
            if (found >= 0) {
                tag = found;
                return control;
            }
        } else if (FormManager* manager = control->GetSubFormManager()) {
            if (Control* inner = manager->FindTaggedControlAt(x, y, tag))
                return inner;
        }
    }
    return nullptr;
}

Control* Form::FindControlByTag(int32_t tag)
{
    if (tag == -1)
        return nullptr;
    for (auto at = controls_.rbegin(); at != controls_.rend(); ++at) {
        Control* control = *at;
        if (control->HasTags()) {
            if (control->OwnsTag(tag))
                return control;
        } else if (FormManager* manager = control->GetSubFormManager()) {
            if (Control* inner = manager->FindControlByTag(tag))
                return inner;
        }
    }
    return nullptr;
}

} // namespace OV::VGX
