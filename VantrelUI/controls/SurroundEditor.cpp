// The surround editor's model and mouse: the arrangement modes, the resets,
// and dragging a source.
#include "VantrelUI/controls/SurroundEditor.h"

#include "VantrelUI/controls/PixelMath.h"
#include "gp/src/Screen/CursorScope.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/ControlCursor.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/DeletionWatch.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Below this distance from the centre the pointer has no angle.
constexpr double CentreRadius = 0.000001;

// NaN has to be caught first: std::clamp would hand it back, and it would then stay in the source
// positions. It becomes 0, while 1.3 becomes 1 and -0.2 becomes 0.
float Clamp01(double value) { return std::isnan(value) ? 0.0f : float(std::clamp(value, 0.0, 1.0)); }

} // namespace

int32_t SurroundEditor::Speakers() const { return std::clamp(speakerCount, 0, MaxItems); }

int32_t SurroundEditor::Sources() const { return std::clamp(sourceCount, 0, MaxItems); }

SurroundEditor::Field SurroundEditor::Measure() const
{
    // The margin is half the speaker picture rounded up, on both sides, plus two pixels. A control
    // from 10 to 210 with a picture 21 wide has margin 11, so the field starts at 23 and is 174
    // wide. A control smaller than its margins gives a zero or negative size, which Drag checks
    // for.
    const OV::UIA::Rect& rect = GetRect();
    const OV::UIA::Image* picture = speakerPicture.object;
    int32_t pw = picture != nullptr ? picture->GetFrameWidth() : 0;
    int32_t ph = picture != nullptr ? picture->GetFrameHeight() : 0;
    int64_t marginX = (int64_t(pw) + 1) / 2, marginY = (int64_t(ph) + 1) / 2;
    return {rect.left + marginX + 2,
            rect.top + marginY + 2,
            int64_t(rect.right) - rect.left - marginX * 2 - 4,
            int64_t(rect.bottom) - rect.top - marginY * 2 - 4,
            pw,
            ph};
}

int64_t SurroundEditor::CornerX(const Field& field, float x) const
{
    // Counted from the control's edge and not from field.left, because this is the picture's
    // corner: its middle lies half a picture further on. With left 10, width 174 and a 21 pixel
    // picture, 0.5 gives corner 99 and a middle within a pixel of 110, the middle of the field.
    return int64_t(GetRect().left) + 2 + SaturatingTruncate(double(field.width) * x);
}

int64_t SurroundEditor::CornerY(const Field& field, float y) const
{
    return int64_t(GetRect().top) + 2 + SaturatingTruncate(double(field.height) * y);
}

OV::UIA::Rect SurroundEditor::PictureRect(const Field& field, float x, float y, const OV::UIA::Image* picture) const
{
    int32_t sw = picture != nullptr ? picture->GetFrameWidth() : 0;
    int32_t sh = picture != nullptr ? picture->GetFrameHeight() : 0;
    // Half the difference in size centres this picture on the speaker picture's place: 11 pixels
    // against 21 moves it 5 to the right. A larger picture gives a negative shift and sticks out
    // on both sides.
    int64_t x0 = CornerX(field, x) + (int64_t(field.pictureWidth) - sw) / 2;
    int64_t y0 = CornerY(field, y) + (int64_t(field.pictureHeight) - sh) / 2;
    using OV::VGX::ClampToInt32;
    return {ClampToInt32(x0), ClampToInt32(y0), ClampToInt32(x0 + sw), ClampToInt32(y0 + sh)};
}

int32_t SurroundEditor::SourceAt(int32_t x, int32_t y) const
{
    Field field = Measure();
    for (int32_t i = 0; i < Sources(); ++i) {
        // Without a source picture the rectangle is empty, so no point hits it and no drag can
        // start.
        OV::UIA::Rect rect = PictureRect(field, sourceX[i], sourceY[i], sourcePicture.object);
        if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
            return i;
    }
    return -1;
}

void SurroundEditor::MoveSource(int32_t index, float x, float y)
{
    int32_t n = Sources();
    if (index < 0 || index >= n)
        return;
    float px = Clamp01(x), py = Clamp01(y);
    // Kept before the switch, because AllShifted also overwrites the dragged source inside its
    // loop and still needs the old position for the sources after it.
    float oldX = sourceX[index], oldY = sourceY[index];
    switch (mode) {
    case AllOnePoint:
        std::fill_n(sourceX, n, px);
        std::fill_n(sourceY, n, py);
        break;
    case AllShifted:
        for (int32_t i = 0; i < n; ++i) {
            // Each source is limited on its own, so one pushed against an edge loses its distance
            // to the others. Dragging from 0.5 to 0.7 takes a source at 0.9 to 1.0, and dragging
            // back leaves it at 0.8.
            sourceX[i] = Clamp01(double(sourceX[i]) + (double(px) - oldX));
            sourceY[i] = Clamp01(double(sourceY[i]) + (double(py) - oldY));
        }
        break;
    case Circle: {
        double m = double(px) - 0.5, o = double(py) - 0.5;
        double r = std::hypot(m, o);
        // The angle from both offsets, so that 0.5 - r sin A and
        // 0.5 - r cos A give the pointer back below the centre as well as
        // above it.
        double angle = r <= CentreRadius ? 0.0 : std::atan2(-m, -o);
        // The others are spread evenly over the circle through the pointer, clockwise on screen.
        // With four sources and the dragged one at (0.5, 0.2), r is 0.3 and the next ones land at
        // (0.8, 0.5), (0.5, 0.8) and (0.2, 0.5). Where the circle leaves the field, Clamp01
        // flattens it against the edge.
        for (int32_t k = 1; k < n; ++k) {
            // Places count from the dragged source and wrap round: with four sources and index 2,
            // k = 1 is source 3 and k = 2 is source 0.
            int32_t j = (index + k) % n;
            double a = angle - k * 2.0 * std::numbers::pi / n;
            sourceX[j] = Clamp01(0.5 - r * std::sin(a));
            sourceY[j] = Clamp01(0.5 - r * std::cos(a));
        }
        break;
    }
    case MirrorLeftRight:
        for (int32_t k = 1; k < n; ++k) {
            int32_t j = (index + k) % n;
            // Every second source after the dragged one is mirrored: at 0.2 the next ones get 0.8,
            // 0.2, 0.8, so those on the same side share one point.
            sourceX[j] = k % 2 == 1 ? 1.0f - px : px;
            sourceY[j] = py;
        }
        break;
    case MirrorTopBottom:
        for (int32_t k = 1; k < n; ++k) {
            int32_t j = (index + k) % n;
            sourceX[j] = px;
            sourceY[j] = k % 2 == 1 ? 1.0f - py : py;
        }
        break;
    case MirrorFourWays:
        for (int32_t k = 1; k < n; ++k) {
            int32_t j = (index + k) % n;
            // The four corners repeat every four sources. With the dragged one at (0.2, 0.3),
            // phase 1 gives (0.8, 0.7), phase 2 (0.2, 0.7), phase 3 (0.8, 0.3), and phase 0 falls
            // on the dragged source itself.
            int32_t phase = k % 4;
            sourceX[j] = phase == 1 || phase == 3 ? 1.0f - px : px;
            sourceY[j] = phase == 1 || phase == 2 ? 1.0f - py : py;
        }
        break;
    // OthersStay and any unknown mode value move just the dragged source.
    default:
        break;
    }
    sourceX[index] = px;
    sourceY[index] = py;
}

void SurroundEditor::ResetFirstSource()
{
    // Only the position is set here. The others are arranged and the listeners told by
    // ResetPositions, which has to be called afterwards.
    sourceX[0] = sourceCount == 1 ? 0.5f : 0.2f;
    sourceY[0] = 0.2f;
}

bool SurroundEditor::ReportSources(int32_t sourceMessage, void* sourceEvent)
{
    // A listener may delete the editor during any of the reports, so the watch is asked after each
    // one, before a member is touched again. Callers must stop at false as well.
    OV::VGX::DeletionWatch watch(watchable_);
    for (int32_t i = 0; i < Sources(); ++i) {
        // The record lives on the stack for this one call, so a listener that needs the values
        // later has to copy them.
        SurroundEditorNotification record{sourceMessage, sourceEvent, 0, i, sourceX[i], sourceY[i]};
        NotifyListeners(OV::VGX::MessageCommitted, &record, false);
        if (watch.Deleted())
            return false;
    }
    return true;
}

void SurroundEditor::ResetPositions()
{
    // Moving source 0 to where it already is makes the mode place the others around it. Under
    // AllShifted the shift is then zero for a position within 0..1, and the others keep their
    // distances.
    MoveSource(0, sourceX[0], sourceY[0]);
    if (ReportSources(0, nullptr))
        Invalidate(0);
}

void SurroundEditor::Drag(OV::UIA::MouseMoveEvent& move)
{
    Field field = Measure();
    // A field without width or height has no positions to give.
    if (field.width <= 0 || field.height <= 0)
        return;
    const OV::UIA::Rect& rect = GetRect();
    // The limit is the control's width, which is more than the field's, so the quotient can pass
    // 1: in a field 174 wide, 187 gives about 1.07, which MoveSource cuts to 1. The grab point
    // within the picture is not kept, so the picture's middle goes to the pointer on the first
    // move.
    int64_t px = std::max<int64_t>(0, std::min<int64_t>(move.x - field.left, int64_t(rect.right) - rect.left));
    int64_t py = std::max<int64_t>(0, std::min<int64_t>(move.y - field.top, int64_t(rect.bottom) - rect.top));
    MoveSource(draggedSource_, float(double(px) / double(field.width)), float(double(py) / double(field.height)));
    if (ReportSources(OV::UIA::EventMouseMove, &move))
        Invalidate(0);
}

void SurroundEditor::EndDrag()
{
    SetControlCursor(CursorArrow, this);
    ReleaseMouse();
    draggedSource_ = -1;
}

bool SurroundEditor::OnEvent(int32_t code, void* data)
{
    // The form takes the mouse away: the drag ends where it stands, with
    // the arrow back as a release gives it.
    if (code == OV::VGX::EventCaptureCancelled) {
        // The capture is already gone here, so unlike EndDrag this does not release the mouse.
        if (draggedSource_ >= 0)
            SetControlCursor(CursorArrow, this);
        draggedSource_ = -1;
        return true;
    }
    if (Control::OnEvent(code, data))
        return true;
    if (code == OV::UIA::EventMouseMove) {
        if (draggedSource_ < 0)
            return false;
        // A listener may have deleted the editor by the time Drag returns, so nothing of it is
        // used after this call.
        Drag(*static_cast<OV::UIA::MouseMoveEvent*>(data));
        return true;
    }
    if (code != OV::UIA::EventMouseButton)
        return false;
    const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
    // Taken whether or not a drag is running, so the form does not see them.
    if (mouse.button == 2 && (mouse.action == 1 || mouse.action == 2))
        return true;
    if (mouse.button != 1)
        return false;
    if (mouse.action == 1) {
        // A second press during a drag keeps the source already held. A press that hits no source
        // is taken all the same.
        if (draggedSource_ < 0) {
            draggedSource_ = SourceAt(mouse.x, mouse.y);
            if (draggedSource_ >= 0) {
                SetControlCursor(CursorCross, this);
                CaptureMouse();
            }
        }
        return true;
    }
    // A release that ends no drag is left to the form.
    if (mouse.action == 2 && draggedSource_ >= 0) {
        EndDrag();
        return true;
    }
    return false;
}

void SurroundEditor::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (form == nullptr)
        return;
    int32_t flag = form->GetResourceFlag();
    if (OV::VGX::FontLibrary* fonts = form->GetFontLibrary()) {
        speakerFont.Acquire(*fonts, flag);
        sourceFont.Acquire(*fonts, flag);
    }
    if (OV::VGX::PictureLibrary* pictures = form->GetPictureLibrary()) {
        speakerPicture.Acquire(*pictures, flag);
        sourcePicture.Acquire(*pictures, flag);
        defaultMarkerPicture.Acquire(*pictures, flag);
    }
}

void SurroundEditor::Detach()
{
    // The owner and its libraries are fetched before the base detaches, since the resources have
    // to go back to the libraries they came from.
    OV::VGX::Form* form = GetOwner();
    OV::VGX::FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr;
    OV::VGX::PictureLibrary* pictures = form != nullptr ? form->GetPictureLibrary() : nullptr;
    // A library closed before the detach took its objects with it.
    for (auto* font : {&speakerFont, &sourceFont}) {
        font->Release(fonts);
        // Cleared even without a library to release to: Measure, SourceAt and Draw read a null
        // object as no picture or font.
        font->object = nullptr;
    }
    for (auto* picture : {&speakerPicture, &sourcePicture, &defaultMarkerPicture}) {
        picture->Release(pictures);
        picture->object = nullptr;
    }
    Control::Detach();
}
