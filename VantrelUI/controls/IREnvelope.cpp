/*
 * Turns the level and time arrays into a sampled curve with square handles that the mouse can
 * drag. Each paint refills the graph's samples from the arrays, lets the base class draw them and
 * puts the handles on top, so a changed point needs only a redraw. Input enters through OnEvent: a
 * press on a handle sets dragged_ and captures the mouse, moves rewrite that point, and the
 * release ends the drag and sets changed_. OnEvent then tells the listeners, once the message
 * itself has been handled.
 */
#include "VantrelUI/controls/IREnvelope.h"

#include "VantrelUI/controls/DottedLines.h"
#include "dsp/src/SaturatingCast.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>

namespace {

constexpr int32_t HandleSize = 6;

int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

} // namespace

IREnvelope::IREnvelope()
    // A decay that halves its distance to 1/6 at every eighth of the time.
    : levels{1.0f, 7.0f / 12.0f, 3.0f / 8.0f, 13.0f / 48.0f, 7.0f / 32.0f, 37.0f / 192.0f, 23.0f / 128.0f,
             133.0f / 768.0f},
      times{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}
{
    fillColor = 0x80C06040;
    lineColor = 0xFFC06040;
}

// Works in 64 bits and double so that extreme rectangles cannot overflow before the final Hold. In
// a 200 × 100 control at the origin, a point at time 0.5 and level 0.21875 gives x = 100 and y =
// trunc(-3 + 78.5625) = 75, so the handle is (97, 75, 103, 81).
OV::UIA::Rect IREnvelope::GetHandleRect(int32_t point) const
{
    const OV::UIA::Rect& rect = GetRect();
    double width = double(int64_t(rect.right) - rect.left), height = double(int64_t(rect.bottom) - rect.top);
    int64_t x = SaturatingTruncate(width * double(times[size_t(point)]));
    int64_t y = SaturatingTruncate(-3.0 + height * (1.0 - 0.98 * double(levels[size_t(point)])));
    int64_t left = int64_t(rect.left) + x - HandleSize / 2, top = int64_t(rect.top) + y;
    if (left < rect.left)
        left = rect.left;
    if (top < rect.top)
        top = rect.top;
    // The right and bottom edges are tested last and win: in a control smaller than a handle, the
    // handle sticks out at the left or top.
    if (left + HandleSize > rect.right)
        left = int64_t(rect.right) - HandleSize;
    if (top + HandleSize > rect.bottom)
        top = int64_t(rect.bottom) - HandleSize;
    return {Hold(left), Hold(top), Hold(left + HandleSize), Hold(top + HandleSize)};
}

void IREnvelope::FillSamples()
{
    std::span<float> samples = GetSamples();
    auto count = int64_t(samples.size());
    int64_t at = 0;
    for (int32_t segment = 0; segment + 1 < PointCount; ++segment) {
        float from = levels[size_t(segment)], to = levels[size_t(segment) + 1];
        float span = times[size_t(segment) + 1] - times[size_t(segment)];
        // Times out of order or out of range give a segment no samples, or
        // only what is left of the width.
        int64_t length = std::clamp<int64_t>(SaturatingTruncate(double(count) * double(span)), 0, count - at);
        // With 100 samples a span of 0.125 gets trunc(12.5) = 12 of them, each 1/12 of the
        // difference further on. The last one stops a step short of the end level, which is where
        // the next segment starts. A length of 0 skips the loop, and with it the division.
        for (int64_t k = 0; k < length; ++k)
            samples[size_t(at++)] = StoredValue(from + float(k) * (to - from) / float(length));
    }
    // Truncating each segment leaves up to one sample per segment: those
    // stay at the last point's level rather than at what a former curve
    // left there.
    std::fill(samples.begin() + at, samples.end(), StoredValue(levels[PointCount - 1]));
}

void IREnvelope::Draw(OV::UIA::Image& image)
{
    FillSamples();
    GraphDisplay::Draw(image);
    OV::UIA::Rect visible = VisibleArea(image);
    for (int32_t point = 0; point < PointCount; ++point) {
        OV::UIA::Rect handle = GetHandleRect(point);
        if (handle.right <= visible.left || handle.left >= visible.right || handle.bottom <= visible.top ||
            handle.top >= visible.bottom)
            continue;
        int32_t width = handle.right - handle.left, height = handle.bottom - handle.top;
        // The top and bottom rows are a pixel shorter at each end, which rounds the corners; the
        // three parts do not overlap, so no pixel is painted twice.
        image.DrawHorizontalLine(handle.left + 1, handle.top, width - 2, handleColour);
        image.DrawHorizontalLine(handle.left + 1, handle.bottom - 1, width - 2, handleColour);
        image.FillRect(handle.left, handle.top + 1, width, height - 2, handleColour);
    }
}

void IREnvelope::EndDrag()
{
    if (HasMouseCapture())
        ReleaseMouse();
    dragged_ = -1;
}

bool IREnvelope::OnButton(const OV::UIA::MouseButtonEvent& mouse)
{
    if (mouse.button == 1 && mouse.action != 2) {
        // Where handles overlap, the lowest index is taken. A press that hits one stops here; a
        // miss goes on to the graph.
        for (int32_t point = 0; point < PointCount; ++point) {
            OV::UIA::Rect handle = GetHandleRect(point);
            if (mouse.x >= handle.left && mouse.x < handle.right && mouse.y >= handle.top && mouse.y < handle.bottom) {
                dragged_ = point;
                CaptureMouse();
                return true;
            }
        }
    } else if (mouse.button == 1) {
        // Read before EndDrag, which resets dragged_. A release without a drag leaves nothing to
        // report.
        changed_ = dragged_ >= 0;
        EndDrag();
    }
    OV::UIA::MouseButtonEvent copy = mouse;
    return GraphDisplay::OnEvent(OV::UIA::EventMouseButton, &copy);
}

void IREnvelope::OnMove(const OV::UIA::MouseMoveEvent& move)
{
    // The form let go of the mouse without telling (the control was hidden
    // or disabled): the drag is over, and a later hover must not move the
    // point.
    if (dragged_ >= 0 && GetOwner() != nullptr && !HasMouseCapture())
        dragged_ = -1;
    if (dragged_ < 0)
        return;
    const OV::UIA::Rect& rect = GetRect();
    double width = double(int64_t(rect.right) - rect.left), height = double(int64_t(rect.bottom) - rect.top);
    auto point = size_t(dragged_);
    if (width > 0.0) {
        double earliest = point == 0 ? 0.0 : times[point - 1];
        double latest = point + 1 == PointCount ? 1.0 : times[point + 1];
        // The lower bound is applied last, so it wins if the neighbours' times are out of order, a
        // case std::clamp does not allow. Between neighbours at 0.25 and 0.5, a pointer at 0.75 of
        // the width gives 0.5.
        times[point] = float(std::max(std::min((double(move.x) - rect.left) / width, latest), earliest));
        // Both ends are pinned again after every move, so dragging an end point changes only its
        // level.
        times[0] = 0.0f;
        times[PointCount - 1] = 1.0f;
    }
    // The top edge is level 1 and the bottom 0; 25 pixels down a height of 100 gives 0.75. A
    // pointer outside the control is held to that range.
    if (height > 0.0)
        levels[point] = float(std::clamp(1.0 - (double(move.y) - rect.top) / height, 0.0, 1.0));
    Invalidate(0);
}

bool IREnvelope::OnEvent(int32_t code, void* data)
{
    bool handled = false;
    switch (code) {
    case OV::VGX::EventCaptureCancelled:
        // Leaves changed_ alone, so a cancelled drag sends no commit message, though the point
        // keeps its last position.
        EndDrag();
        handled = true;
        break;
    case OV::UIA::EventMouseButton:
        handled = OnButton(*static_cast<const OV::UIA::MouseButtonEvent*>(data));
        break;
    case OV::UIA::EventMouseMove:
        OnMove(*static_cast<const OV::UIA::MouseMoveEvent*>(data));
        handled = GraphDisplay::OnEvent(code, data);
        break;
    default:
        handled = GraphDisplay::OnEvent(code, data);
        break;
    }
    if (changed_) {
        // Cleared first: a listener may delete the control.
        changed_ = false;
        OV::VGX::EditEventRecord record{code, data};
        // No member may be touched after this call; the result is already in a local.
        NotifyListeners(OV::VGX::MessageCommitted, &record, false);
    }
    return handled;
}
