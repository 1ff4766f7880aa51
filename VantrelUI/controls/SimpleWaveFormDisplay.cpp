/*
 * Keeps a table of waveform columns and a marker fraction, and turns mouse events into changes of
 * that fraction. Events enter through OnEvent, which hands buttons and moves to their handlers: a
 * press near the marker captures the mouse and starts a drag, moves rewrite the fraction, and a
 * release leaves a flag that OnEvent turns into one notification at its end. Hit test and drawing
 * both take the marker's place from MarkerColumn, so the line seen is the line that can be
 * grabbed.
 */
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"

#include "VantrelUI/controls/DottedLines.h"
#include "dsp/src/SaturatingCast.h"
#include "gp/src/Screen/CursorScope.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Framework/ControlCursor.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>

namespace {

constexpr uint32_t CentreLineColour = 0xFF59959E;
constexpr uint32_t CurveColour = 0xFF95D4DC;
constexpr uint32_t FlagColour = 0x8000FF00;
constexpr uint32_t MarkerLineColour = 0xFF00FF00;
// The marker line grabs presses from 8 pixels left of it to 7 right.
constexpr int64_t GrabReach = 8;
// The flag spans the marker's column − 15 to + 24.
constexpr int64_t FlagLeftReach = 15, FlagRightReach = 24;

} // namespace

SimpleWaveFormDisplay::~SimpleWaveFormDisplay()
{
    // Only when the form names this control as the cursor's owner; a cursor set by another control
    // stays.
    if (OV::VGX::Form* form = GetOwner(); form != nullptr && form->GetCursorControl() == this)
        form->ResetCursor();
}

void SimpleWaveFormDisplay::SetRect(const OV::UIA::Rect& rect)
{
    Control::SetRect(rect);
    int64_t width = int64_t(rect.right) - rect.left;
    // An inverted rectangle gives an empty table. The old contents go even when the width is
    // unchanged, so the host has to fill the table again after each call.
    columns_.assign(size_t(std::clamp<int64_t>(width, 0, MaxColumns)), WaveColumn{});
}

void SimpleWaveFormDisplay::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (form != nullptr)
        if (OV::VGX::FontLibrary* library = form->GetFontLibrary())
            font_.Acquire(*library, form->GetResourceFlag());
}

void SimpleWaveFormDisplay::Detach()
{
    // The library is reached through the owner, so the font goes back before the base class
    // detaches.
    if (OV::VGX::Form* form = GetOwner())
        font_.Release(form->GetFontLibrary());
    dragging_ = false;
    Control::Detach();
}

void SimpleWaveFormDisplay::SetFontId(int32_t fontId)
{
    OV::VGX::Form* form = GetOwner();
    font_.Switch(fontId, form != nullptr ? form->GetFontLibrary() : nullptr,
                 form != nullptr ? form->GetResourceFlag() : 0);
    Invalidate(0);
}

int64_t SimpleWaveFormDisplay::MarkerColumn() const
{
    const OV::UIA::Rect& rect = GetRect();
    double width = double(int64_t(rect.right) - rect.left);
    // With left 10, width 200 and position 0.25 this gives column 60.
    return SaturatingTruncate(double(rect.left) + width * double(markerPosition));
}

bool SimpleWaveFormDisplay::OnMarker(int32_t x, int32_t y) const
{
    if (!HasMarker())
        return false;
    const OV::UIA::Rect& rect = GetRect();
    int64_t line = MarkerColumn();
    // Half-open on both axes: a line at column 60 takes x from 52 to 67.
    return x >= line - GrabReach && x < line + GrabReach && y >= rect.top && y < rect.bottom;
}

void SimpleWaveFormDisplay::EndDrag()
{
    if (HasMouseCapture())
        ReleaseMouse();
    dragging_ = false;
}

bool SimpleWaveFormDisplay::OnButton(const OV::UIA::MouseButtonEvent& mouse)
{
    if (mouse.button == 1 && mouse.action != 2) {
        if (OnMarker(mouse.x, mouse.y)) {
            CaptureMouse();
            dragging_ = true;
        }
        // A left press counts as handled even beside the marker, and the base class does not see
        // it.
        return true;
    }
    if (mouse.button == 1) {
        // Read before EndDrag clears it; a release without a drag reports nothing.
        changed_ = dragging_;
        EndDrag();
    }
    OV::UIA::MouseButtonEvent copy = mouse;
    return Control::OnEvent(OV::UIA::EventMouseButton, &copy);
}

void SimpleWaveFormDisplay::OnMove(const OV::UIA::MouseMoveEvent& move)
{
    // The form let go of the mouse without telling (the control was hidden
    // or disabled): the drag is over, and a later hover must not move the
    // marker.
    if (dragging_ && GetOwner() != nullptr && !HasMouseCapture())
        dragging_ = false;
    if (!dragging_) {
        SetControlCursor(OnMarker(move.x, move.y) ? CursorSizeWe : CursorArrow, this);
        return;
    }
    const OV::UIA::Rect& rect = GetRect();
    int64_t width = int64_t(rect.right) - rect.left;
    // A width of 0 would divide by zero. The clamp also keeps a pointer left of the control at 0,
    // since a negative fraction would remove the marker in mid-drag.
    if (width > 0)
        markerPosition = float(std::clamp((double(move.x) - rect.left) / double(width), 0.0, 1.0));
    SetControlCursor(CursorSizeWe, this);
    Invalidate(0);
}

bool SimpleWaveFormDisplay::OnEvent(int32_t code, void* data)
{
    bool handled = false;
    switch (code) {
    case OV::VGX::EventCaptureCancelled:
        // Leaves changed_ alone, so a cancelled drag is not reported, though the marker keeps its
        // last position.
        EndDrag();
        handled = true;
        break;
    case OV::UIA::EventMouseButton:
        handled = OnButton(*static_cast<const OV::UIA::MouseButtonEvent*>(data));
        break;
    case OV::UIA::EventMouseMove:
        OnMove(*static_cast<const OV::UIA::MouseMoveEvent*>(data));
        handled = Control::OnEvent(code, data);
        break;
    default:
        handled = Control::OnEvent(code, data);
        break;
    }
    if (changed_) {
        // Cleared first: a listener may delete the control.
        changed_ = false;
        OV::VGX::EditEventRecord record{code, data};
        // Nothing after this call may touch a member; only the local result is returned.
        NotifyListeners(OV::VGX::MessageCommitted, &record, false);
    }
    return handled;
}

void SimpleWaveFormDisplay::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t width = int64_t(rect.right) - rect.left;
    int64_t height = int64_t(rect.bottom) - rect.top;
    OV::UIA::Rect area = VisibleArea(image);
    if (width <= 0 || height <= 0 || area.IsEmpty())
        return;
    // An odd height keeps its half pixel here: 101 rows give 50.5, while the centre line falls on
    // row top + 50.
    float half = float(height) * 0.5f;
    int64_t centre = SaturatingTruncate(double(rect.top) + double(half));
    if (centre >= area.top && centre < area.bottom) {
        int32_t from = std::max(rect.left, area.left), to = std::min(rect.right, area.right);
        if (from < to)
            image.DrawHorizontalLine(from, int32_t(centre), to - from, CentreLineColour);
    }
    DrawWaveColumns(image, rect.left, centre, half, columns_, CurveColour);
    if (HasMarker())
        DrawMarker(image);
}

void SimpleWaveFormDisplay::DrawMarker(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    OV::UIA::Rect area = VisibleArea(image);
    int64_t line = MarkerColumn();
    // Nothing of a marker this far away shows; closer, every coordinate
    // below fits 32 bits.
    if (line + FlagRightReach < area.left || line - FlagLeftReach >= area.right)
        return;
    int32_t x = int32_t(line), top = rect.top;
    // The body is 9 rows high and covers x − 14 to x + 23; the 7-row lines on either side complete
    // the flag with its corners left out.
    image.FillRect(x - 14, top, 38, 9, FlagColour);
    image.DrawVerticalLine(x - 15, top + 1, 7, FlagColour);
    image.DrawVerticalLine(x + 24, top + 1, 7, FlagColour);
    if (font_.object != nullptr) {
        font_.object->DrawText(image, x - 14, top, 14, 8, "er");
        font_.object->DrawText(image, x + 1, top, 22, 8, "tail");
    }
    DrawDottedVerticalLine(image, x, top, int64_t(rect.bottom) - top, MarkerLineColour);
}
