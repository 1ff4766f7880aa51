// The step editor's model and mouse: hit tests, quantisation, painting
// steps with a left drag and writing a line with a right drag.
#include "VantrelUI/controls/StepEditor.h"

#include "gp/src/Screen/CursorScope.h"
#include "vgx/src/Framework/ControlCursor.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/DeletionWatch.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float QuantiseFrom = 0.001f;

bool Held(uint32_t modifiers, uint32_t key) { return (modifiers & key) != 0; }

} // namespace

StepEditor::Geometry StepEditor::Measure() const
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t height = int64_t(rect.bottom) - rect.top;
    return {rect.left, rect.top, rect.bottom, int64_t(rect.right) - rect.left, bipolar ? height / 2 : height};
}

float StepEditor::Quantise(float value) const
{
    if (resolution < QuantiseFrom)
        return value;
    // To the nearest level on both sides of 0: a half added before the
    // truncation toward zero would move every negative value up a level.
    float scaled = value * resolution;
    return (scaled >= 0.0f ? std::trunc(scaled + 0.5f) : std::trunc(scaled - 0.5f)) / resolution;
}

float StepEditor::Limit(float value) const
{
    // A value that is no number (from a resolution of infinity, say) would
    // pass both limits; it becomes the neutral 0.
    if (std::isnan(value))
        return 0.0f;
    float floor = bipolar ? -1.0f : 0.0f;
    return std::clamp(value, floor, 1.0f);
}

bool StepEditor::HitTest(int32_t x, int32_t y, bool clamp, int32_t& step, float& value) const
{
    if (!Measurable())
        return false;
    Geometry g = Measure();
    int64_t hit = (int64_t(x) - g.left) * stepCount / g.width;
    if (hit >= stepCount) {
        if (!clamp)
            return false;
        hit = stepCount - 1;
    } else if (hit < 0) {
        if (!clamp)
            return false;
        hit = 0;
    }
    step = int32_t(hit);
    value = float(double(int64_t(g.top) + g.height - y) / double(g.height));
    return true;
}

bool StepEditor::Measurable() const
{
    Geometry g = Measure();
    return HasSteps() && g.width > 0 && g.height > 0;
}

OV::UIA::Point StepEditor::LimitToRect(int32_t x, int32_t y) const
{
    const OV::UIA::Rect& rect = GetRect();
    return {std::max(rect.left, std::min(x, rect.right)), std::max(rect.top, std::min(y, rect.bottom))};
}

bool StepEditor::Report(const StepEditorNotification& record)
{
    OV::VGX::DeletionWatch watch(watchable_);
    StepEditorNotification copy = record;
    NotifyListeners(OV::VGX::MessageCommitted, &copy, false);
    return !watch.Deleted();
}

void StepEditor::EndGesture()
{
    ReleaseMouse();
    dragMode_ = DragNone;
    Invalidate(0);
}

void StepEditor::PaintAt(int32_t code, void* event, int32_t x, int32_t y, uint32_t modifiers)
{
    int32_t step = 0;
    float value = 0.0f;
    if (!HitTest(x, y, code != OV::UIA::EventMouseButton, step, value))
        return;
    if (Held(modifiers, OV::UIA::ModifierCtrl))
        value = 0.0f;
    else if (code == OV::UIA::EventMouseMove && Held(modifiers, OV::UIA::ModifierShift))
        value *= 0.5f;
    value = Limit(Quantise(value));
    values[step] = value;
    currentStep_ = step;
    currentValue_ = value;
    if (!Report({code, event, step, value, 0, 0.0f, false}))
        return;
    Invalidate(0);
}

void StepEditor::StartLine(OV::UIA::MouseButtonEvent& mouse)
{
    SetControlCursor(CursorCross, this);
    lineStart_ = lineEnd_ = {mouse.x, mouse.y};
    dragMode_ = Held(mouse.modifiers, OV::UIA::ModifierShift) ? DragLineStart : DragLineEnd;
    // The text of a line whose start follows the pointer shows the press
    // point from the start, not the last gesture's step and value.
    int32_t step = 0;
    float value = 0.0f;
    if (dragMode_ == DragLineStart && HitTest(mouse.x, mouse.y, true, step, value)) {
        currentStep_ = step;
        currentValue_ = Quantise(Limit(value));
    }
    CaptureMouse();
}

void StepEditor::FollowLine(OV::UIA::MouseMoveEvent& move)
{
    if (dragMode_ == DragLineEnd) {
        SetControlCursor(CursorCross, this);
        lineEnd_ = LimitToRect(move.x, move.y);
        Invalidate(0);
        return;
    }
    if (!Held(move.modifiers, OV::UIA::ModifierShift)) {
        dragMode_ = DragLineEnd;
        return;
    }
    int32_t step = 0;
    float value = 0.0f;
    if (!HitTest(move.x, move.y, true, step, value))
        return;
    SetControlCursor(CursorCross, this);
    lineStart_ = LimitToRect(move.x, move.y);
    // The text follows the start point: its step as well as its value.
    currentStep_ = step;
    currentValue_ = Quantise(Limit(value));
    Invalidate(0);
}

void StepEditor::WriteLine(OV::UIA::MouseButtonEvent& mouse)
{
    int32_t start = 0, end = 0;
    float startValue = 0.0f, endValue = 0.0f;
    if (!HitTest(lineEnd_.x, lineEnd_.y, true, end, endValue) ||
        !HitTest(lineStart_.x, lineStart_.y, true, start, startValue))
        return;
    // A line within one step has no slope: that step takes the start value.
    int32_t span = std::abs(end - start);
    float slope = span > 0 ? (endValue - startValue) / float(span) : 0.0f;
    int32_t direction = end >= start ? 1 : -1;
    float w = startValue;
    for (int32_t step = start;; step += direction) {
        float value = Limit(Quantise(w));
        values[step] = value;
        if (!Report({OV::UIA::EventMouseButton, &mouse, step, value, 0, 0.0f, false}))
            return;
        if (step == end)
            break;
        w += slope;
    }
    Report({OV::UIA::EventMouseButton, &mouse, start, startValue, end, endValue, true});
}

bool StepEditor::OnButton(OV::UIA::MouseButtonEvent& mouse)
{
    bool press = mouse.action == 1, release = mouse.action == 2;
    if (mouse.button == 1 && press) {
        OV::VGX::DeletionWatch watch(watchable_);
        PaintAt(OV::UIA::EventMouseButton, &mouse, mouse.x, mouse.y, mouse.modifiers);
        if (watch.Deleted())
            return true;
        dragMode_ = DragPaint;
        CaptureMouse();
        return true;
    }
    if (mouse.button == 1 && release) {
        EndGesture();
        return true;
    }
    if (mouse.button == 2 && press) {
        StartLine(mouse);
        return true;
    }
    if (mouse.button == 2 && release) {
        // Only a line begun with a right press is written: a release that
        // ends no line of this editor would write the last one again.
        bool drawing = dragMode_ == DragLineEnd || dragMode_ == DragLineStart;
        EndGesture();
        if (drawing)
            WriteLine(mouse);
        return true;
    }
    return false;
}

bool StepEditor::OnMove(OV::UIA::MouseMoveEvent& move)
{
    switch (dragMode_) {
    case DragPaint:
        PaintAt(OV::UIA::EventMouseMove, &move, move.x, move.y, move.modifiers);
        return true;
    case DragLineEnd:
    case DragLineStart:
        FollowLine(move);
        return true;
    default:
        return false;
    }
}

bool StepEditor::OnEvent(int32_t code, void* data)
{
    // The form takes the mouse away: the gesture ends where it stands.
    if (code == OV::VGX::EventCaptureCancelled) {
        dragMode_ = DragNone;
        Invalidate(0);
        return true;
    }
    if (Control::OnEvent(code, data))
        return true;
    if (inactive || !HasSteps()) {
        // Made inactive in the middle of a gesture: the mouse is let go,
        // or the form would route it here for ever.
        if (HasMouseCapture() && code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent)
            EndGesture();
        return false;
    }
    switch (code) {
    case OV::UIA::EventMouseButton:
        return OnButton(*static_cast<OV::UIA::MouseButtonEvent*>(data));
    case OV::UIA::EventMouseMove:
        return OnMove(*static_cast<OV::UIA::MouseMoveEvent*>(data));
    default:
        return false;
    }
}

void StepEditor::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (OV::VGX::FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr)
        font.Acquire(*fonts, form->GetResourceFlag());
}

void StepEditor::Detach()
{
    if (GetOwner() != nullptr)
        font.Release(GetOwner()->GetFontLibrary());
    // A library closed before the detach took its fonts with it.
    font.object = nullptr;
    Control::Detach();
}
