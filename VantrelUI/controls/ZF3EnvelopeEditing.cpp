// The envelope editor's mouse: presses that pick what a drag moves,
// breakpoint, loop-marker, curve, pan and zoom drags, insertion and
// deletion with the right button, and the reports to the listeners.
#include "VantrelUI/controls/ZF3Envelope.h"

#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/DeletionWatch.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Hit distances in pixels: closer than these.
constexpr int64_t StartPointReachX = 4, PointReach = 5, MarkerReach = 3, HandleReach = 5;
// At this rate a drag of 10 pixels changes the curve by 0.1.
constexpr double CurvePerPixel = 0.01;
// The zoom drag: one per cent per pixel, and the anchor drawn 5 % of the
// way toward the centre on every move.
constexpr double ZoomPerPixel = 0.01, AnchorPull = 0.05;

constexpr int32_t ButtonLeft = 1, ButtonRight = 2;
constexpr int32_t ActionPress = 1, ActionRelease = 2, ActionDoubleClick = 3;

// The comparison is strict, so a reach of 5 accepts distances from 0 to 4. The 64-bit parameters
// keep the difference of two far-apart pixel positions from overflowing.
bool Near(int64_t a, int64_t b, int64_t reach) { return std::abs(a - b) < reach; }

bool Contains(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

} // namespace

// Tells the listeners and answers whether this control still exists afterwards. A listener may
// delete it during the call. After an answer of false the caller must return without touching
// another member. The watch and the record live on the stack, so the record's address is good only
// during the notification.
bool ZF3Envelope::Report(int32_t message, int32_t code, void* event)
{
    OV::VGX::DeletionWatch watch(watchable_);
    ZF3EnvelopeReport record{code, event, -1};
    NotifyListeners(message, &record, false);
    return !watch.Deleted();
}

bool ZF3Envelope::OnEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventMouseButton:
        Control::OnEvent(code, data);
        OnButton(*static_cast<OV::UIA::MouseButtonEvent*>(data));
        return true;
    case OV::UIA::EventMouseMove:
        OnMove(*static_cast<OV::UIA::MouseMoveEvent*>(data));
        return true;
    case OV::VGX::EventCaptureCancelled:
        // The form takes the mouse away: the drag ends where it stands.
        if (dragMode_ != DragNone) {
            EndDrag();
            return true;
        }
        return Control::OnEvent(code, data);
    default:
        return Control::OnEvent(code, data);
    }
}

// Serves both a released button and a cancelled capture. In the second case the capture may
// already be gone, so it is asked for before it is released.
void ZF3Envelope::EndDrag()
{
    if (HasMouseCapture())
        ReleaseMouse();
    dragMode_ = DragNone;
}

bool ZF3Envelope::OnButton(OV::UIA::MouseButtonEvent& mouse)
{
    switch (mouse.action) {
    case ActionPress:
        return OnPress(mouse);
    case ActionRelease:
        // The button is not compared: releasing either one ends a drag that the other began.
        if (dragMode_ != DragNone)
            EndDrag();
        return true;
    case ActionDoubleClick:
        if (mouse.button == ButtonLeft)
            ZoomToFit(1.0);
        return true;
    default:
        return true;
    }
}

// Answers the index of the breakpoint near the point, or -1. The start point is tested first. It
// lies at time 0 but shares the last stage's level, so a hit there answers the last index with
// startPoint set. Where breakpoints overlap, the lowest index wins.
int32_t ZF3Envelope::HitBreakpoint(int32_t x, int32_t y, bool& startPoint) const
{
    startPoint = false;
    if (stages_.empty())
        return -1;
    int32_t last = GetStageCount() - 1;
    if ((flags_ & FlagStartPoint) && Near(x, XOfTime(0.0), StartPointReachX) &&
        Near(y, YOfLevel(stages_[size_t(last)].level), PointReach)) {
        startPoint = true;
        return last;
    }
    // A stage stores its duration, not its position: times of 100 and 50 put the breakpoints at
    // 100 and 150.
    double time = 0.0;
    for (int32_t i = 0; i <= last; ++i) {
        time += stages_[size_t(i)].time;
        if (Near(x, XOfTime(time), PointReach) && Near(y, YOfLevel(stages_[size_t(i)].level), PointReach))
            return i;
    }
    return -1;
}

// Only a breakpoint strictly right of x counts. If there is none the last one is taken, and an
// empty list gives -1.
int32_t ZF3Envelope::BreakpointRightOf(int32_t x) const
{
    double time = 0.0;
    for (int32_t i = 0; i < GetStageCount(); ++i) {
        time += stages_[size_t(i)].time;
        if (XOfTime(time) > x)
            return i;
    }
    return GetStageCount() - 1;
}

// Tries the targets in a fixed order: time strip, right button in the area, breakpoint, loop
// marker, curve handle. A press during a drag is ignored, so a second button cannot change what
// the drag moves.
bool ZF3Envelope::OnPress(OV::UIA::MouseButtonEvent& mouse)
{
    if (dragMode_ != DragNone)
        return true;
    // InsertOrDelete notifies listeners but returns nothing, so this method needs its own watch to
    // learn that the control was deleted.
    OV::VGX::DeletionWatch watch(watchable_);
    int32_t x = mouse.x, y = mouse.y;
    if (!stripRect_.IsEmpty() && Contains(stripRect_, x, y)) {
        if (mouse.button == ButtonLeft) {
            dragMode_ = DragPan;
        } else {
            dragMode_ = DragZoom;
            // The anchor is kept as a time, because its pixel position changes with every zoom
            // step.
            zoomAnchor_ = float(TimeOfX(x));
        }
    } else if (mouse.button == ButtonRight) {
        if (Inside(x, y)) {
            InsertOrDelete(mouse);
            if (watch.Deleted())
                return true;
        }
    } else {
        bool startPoint = false;
        int32_t hit = HitBreakpoint(x, y, startPoint);
        if (hit >= 0) {
            selected_ = hit;
            // The start point is fixed at time 0, so dragging it changes only the level.
            timeLocked_ = startPoint || stages_[size_t(hit)].fixed;
            dragMode_ = DragBreakpoint;
        } else {
            selected_ = -1;
            double time = 0.0;
            // The loop condition stops at the first hit, and a marker found here also skips the
            // curve search below. Markers are drawn over the area's full height, so only x is
            // compared.
            for (int32_t i = 0; i < GetStageCount() && dragMode_ == DragNone; ++i) {
                time += stages_[size_t(i)].time;
                if ((i == loopStart_ || i == loopEnd_) && Near(x, XOfTime(time), MarkerReach)) {
                    draggedMarker_ = i;
                    dragMode_ = DragLoopMarker;
                }
            }
            // Only the segment's middle column counts, at whatever height. Between breakpoints at
            // x = 100 and 140 the handle answers from 116 to 124. The first segment begins at time
            // 0.
            int64_t previousX = XOfTime(0.0);
            time = 0.0;
            for (int32_t i = 0; i < GetStageCount() && dragMode_ == DragNone; ++i) {
                time += stages_[size_t(i)].time;
                int64_t pointX = XOfTime(time);
                if (Near(x, previousX + (pointX - previousX) / 2, HandleReach)) {
                    selected_ = i;
                    dragMode_ = DragCurve;
                }
                previousX = pointX;
            }
            if (dragMode_ == DragNone && !stages_.empty())
                selected_ = BreakpointRightOf(x);
        }
    }
    // The position stored here is the origin for the first difference that OnMove computes.
    if (dragMode_ != DragNone) {
        CaptureMouse();
        lastMouse_ = {x, y};
    }
    if (!Report(MessagePressed, OV::UIA::EventMouseButton, &mouse))
        return true;
    Invalidate(0);
    return true;
}

// Removes the breakpoint under the pointer, or inserts one where there is none. While busy_ is
// set, a nested call from a listener changes the selection but not the list. The commit is
// reported even when nothing was changed.
void ZF3Envelope::InsertOrDelete(OV::UIA::MouseButtonEvent& mouse)
{
    bool startPoint = false;
    int32_t hit = HitBreakpoint(mouse.x, mouse.y, startPoint);
    selected_ = hit;
    if (busy_)
        return;
    busy_ = true;
    bool changed = false;
    if (hit >= 0) {
        bool fixed = startPoint || stages_[size_t(hit)].fixed;
        if (!fixed && GetStageCount() > minStages_) {
            RemoveStage(hit, true);
            NormaliseLoop();
            selected_ = BreakpointRightOf(mouse.x);
            changed = true;
        }
    } else if (GetStageCount() < maxStages_ - 1) {
        EnvelopeStage added{0.0f, float(LevelOfY(mouse.y)), defaultCurve, false};
        // With two stages of 100 and t = 130, the loop stops at index 1 with before = 100 and time
        // = 200. The new stage gets 30 and the old one keeps 70, so the total stays 200.
        double t = Snap(TimeOfX(mouse.x));
        int32_t at = 0;
        double before = 0.0, time = 0.0;
        for (; at < GetStageCount(); ++at) {
            time = before + stages_[size_t(at)].time;
            if (time >= t)
                break;
            before = time;
        }
        // Split so that every other breakpoint keeps its time; beyond the
        // last one the new stage is appended.
        added.time = float(t - before);
        if (at < GetStageCount())
            stages_[size_t(at)].time = float(time - t);
        stages_.insert(stages_.begin() + at, added);
        // Stages from the insertion index on have moved up by one, and a marker on one of them
        // must follow its breakpoint.
        if (loopStart_ >= at)
            ++loopStart_;
        if (loopEnd_ >= at)
            ++loopEnd_;
        selected_ = at;
        NormaliseLoop();
        changed = true;
        Invalidate(0);
    }
    OV::VGX::DeletionWatch watch(watchable_);
    // The second report is skipped if the first one deleted the control. In that case busy_ must
    // not be reset either, as the member is gone.
    if (changed && (!Report(MessageLoopChanged, OV::UIA::EventMouseButton, &mouse) ||
                    !Report(MessageStagesAddedOrRemoved, OV::UIA::EventMouseButton, &mouse)))
        return;
    if (!Report(OV::VGX::MessageCommitted, OV::UIA::EventMouseButton, &mouse))
        return;
    busy_ = false;
}

// Pan, zoom and curve drags work with the difference from the last event, while breakpoints and
// loop markers follow the pointer's absolute position. The operands of dy are swapped so that
// moving up is positive.
void ZF3Envelope::OnMove(OV::UIA::MouseMoveEvent& move)
{
    int64_t dx = int64_t(move.x) - lastMouse_.x, dy = int64_t(lastMouse_.y) - move.y;
    lastMouse_ = {move.x, move.y};
    switch (dragMode_) {
    case DragPan:
        // The content follows the pointer: at 2 ms per pixel, 10 pixels to the right lower the
        // offset by 20 ms.
        SetScroll(double(scrollOffset_) - double(dx) * double(msPerPixel_));
        Report(MessageViewChanged, OV::UIA::EventMouseMove, &move);
        break;
    case DragZoom: {
        // Must be read before SetZoom, as the next scroll undoes the anchor's shift in pixels.
        // With an anchor at 200 ms, an offset of 100 and a zoom going from 1 to 2 ms per pixel,
        // the anchor slips from pixel 100 to 50. Lowering the offset by 50 * 2 to 0 brings it back
        // to 100.
        int32_t anchorX = XOfTime(zoomAnchor_);
        SetZoom(double(msPerPixel_) * (100.0 + double(dx)) * ZoomPerPixel);
        SetScroll(std::max(0.0, double(scrollOffset_) - (double(anchorX) - XOfTime(zoomAnchor_)) * double(msPerPixel_)));
        // The offset that would centre the anchor is its time minus half the visible span. For an
        // anchor at 1000, a half span of 300 and an offset of 500, that is 700, and this move goes
        // to 510.
        double centre = double(AreaWidth() / 2) * double(msPerPixel_);
        SetScroll(std::max(0.0, double(scrollOffset_) +
                                    AnchorPull * (double(zoomAnchor_) - centre - double(scrollOffset_))));
        Report(MessageViewChanged, OV::UIA::EventMouseMove, &move);
        break;
    }
    case DragBreakpoint: {
        if (busy_ || !ValidStage(selected_))
            break;
        busy_ = true;
        stages_[size_t(selected_)].level = float(LevelOfY(move.y));
        if (!timeLocked_)
            MoveBreakpoint(selected_, Snap(TimeOfX(move.x)));
        if (!Report(OV::VGX::MessageCommitted, OV::UIA::EventMouseMove, &move))
            return;
        busy_ = false;
        Invalidate(0);
        break;
    }
    case DragLoopMarker:
        MoveLoopMarker(move);
        break;
    case DragCurve: {
        if (!ValidStage(selected_))
            break;
        EnvelopeStage& stage = stages_[size_t(selected_)];
        // The first segment starts from the last stage's level, as it does for the drawn start
        // point.
        float previous = selected_ > 0 ? stages_[size_t(selected_) - 1].level : stages_.back().level;
        double bend = CurvePerPixel * double(dy);
        // A larger curve brings the segment's middle closer to its end level. On a rising segment
        // that is upward, on a falling one downward, so the sign changes to let the handle follow
        // the mouse.
        double curve = previous < stage.level ? stage.curve + bend : stage.curve - bend;
        stage.curve = float(std::max(double(curveMin_), std::min(curve, double(curveMax_))));
        if (!Report(OV::VGX::MessageCommitted, OV::UIA::EventMouseMove, &move))
            return;
        Invalidate(0);
        break;
    }
    default:
        break;
    }
}

void ZF3Envelope::MoveLoopMarker(OV::UIA::MouseMoveEvent& move)
{
    if (stages_.empty())
        return;
    // The breakpoint nearest to x: the first right of it or the one before,
    // ties to the right; the last when none lies right of x.
    int32_t target = GetStageCount() - 1;
    double time = 0.0;
    int64_t previousX = 0;
    for (int32_t i = 0; i < GetStageCount(); ++i) {
        time += stages_[size_t(i)].time;
        int64_t pointX = XOfTime(time);
        if (pointX > move.x) {
            // Between breakpoints at x = 100 and 140, a pointer at 119 picks the left one (19 <
            // 21) and at 120 the right one.
            target = i > 0 && int64_t(move.x) - previousX < pointX - move.x ? i - 1 : i;
            break;
        }
        previousX = pointX;
    }
    bool changed = false;
    if (draggedMarker_ <= loopStart_) {
        // The start must stay strictly before the end, so a target at or beyond the end leaves it
        // where it is.
        if (target != loopStart_ && target < loopEnd_) {
            loopStart_ = target;
            changed = true;
        }
    } else if (draggedMarker_ >= loopEnd_ && target != loopEnd_) {
        changed = true;
        if (target > loopStart_)
            loopEnd_ = target;
    }
    bool normalised = NormaliseLoop();
    draggedMarker_ = target;
    if (!changed && !normalised)
        return;
    if (!Report(MessageLoopChanged, OV::UIA::EventMouseMove, &move))
        return;
    Invalidate(0);
}
