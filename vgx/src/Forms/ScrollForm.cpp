/*
 * Scrolls a form's controls behind a fixed frame by translating between frame and content
 * coordinates. Events, dirty areas, painting and point conversions each pass through the scroll
 * position: a content point is the frame point minus the position, so a view scrolled down by 50
 * has position -50. ScrollFormView and ScrollForm call each other, the view for captures, timer
 * and sizes, the form for layout, messages and drawing. Form's stored size is the content's, while
 * GetSize answers the frame's, which is why many calls name Form:: outright. Changes of size end
 * in a new layout of the bars.
 */
#include "vgx/src/Forms/ScrollForm.h"

#include "vgx/src/Detail/ScrollGeometry.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace OV::VGX {

namespace {

constexpr uint32_t TrackColour = 0xFFB0B0B0;

// Every mouse record begins with the point and the modifier word.
OV::UIA::MouseMoveEvent MouseRecord(const void* data)
{
    // Copying the leading bytes serves every kind of mouse record without a cast to the wrong
    // type. The data must be at least as long as a MouseMoveEvent.
    OV::UIA::MouseMoveEvent record;
    std::memcpy(&record, data, sizeof record);
    return record;
}

void StorePoint(void* data, int32_t x, int32_t y)
{
    // Writes only the two leading coordinates, so the rest of the record stays as the sender made
    // it.
    std::memcpy(data, &x, sizeof x);
    std::memcpy(static_cast<char*>(data) + sizeof x, &y, sizeof y);
}

// Frame and content points differ by the scroll position, nearly 2^31 for a
// huge content; a captured drag far outside the view would go past 32 bits.
int32_t ToContent(int32_t frame, int32_t position) { return AddPixels(frame, -int64_t(position)); }

int32_t ToFrame(int32_t content, int32_t position) { return AddPixels(content, position); }

// The part of a region inside a rectangle, moved by (dx, dy); the rectangle
// is cut first to where the move stays within 32 bits.
void MoveWithin(const OV::GP::Region& region, OV::UIA::Rect within, int32_t dx, int32_t dy, OV::GP::Region& moved)
{
    // With a move of 100 the highest start is 2147483547, so an edge at 2147483647 is cut to that
    // and lands exactly on the limit. The bounds are worked out in 64 bits because one of them may
    // itself lie outside 32.
    auto cut = [](int32_t& low, int32_t& high, int32_t by) {
        int64_t lowest = int64_t(std::numeric_limits<int32_t>::min()) - by;
        int64_t highest = int64_t(std::numeric_limits<int32_t>::max()) - by;
        low = int32_t(std::clamp<int64_t>(low, lowest, highest));
        high = int32_t(std::clamp<int64_t>(high, lowest, highest));
    };
    cut(within.left, within.right, dx);
    cut(within.top, within.bottom, dy);
    // The result is cleared before region is read, so the two must be different objects.
    moved.Clear();
    if (within.IsEmpty())
        return;
    moved.SetRect(within.left, within.top, within.right, within.bottom);
    OV::GP::Region::Intersect(moved, region, moved);
    moved.Offset(dx, dy);
}

} // namespace

void ScrollFormView::BeginCapture()
{
    // A control that holds the mouse gives it up before the bars take it, so the form never has
    // two holders at once.
    if (form_.GetCaptureControl() != nullptr)
        form_.ReleaseMouseCapture();
    form_.mouseHeld_ = true;
    if (FormManager* host = form_.GetHost())
        host->SetCaptureForm(&form_);
}

bool ScrollFormView::HasCapture() const { return form_.mouseHeld_; }

void ScrollFormView::EndCapture()
{
    // The flag falls before the host is told: if the host answers with a cancelled capture,
    // OnEvent finds it false and does not come back here.
    form_.mouseHeld_ = false;
    if (FormManager* host = form_.GetHost())
        host->ReleaseCaptureForm();
}

void ScrollFormView::SetScrollPosition(int32_t x, int32_t y, bool unclamped)
{
    form_.SetScrollPosition(x, y, unclamped);
}

int32_t ScrollFormView::OnButton1Action() { return form_.OnScrollButton(1); }
int32_t ScrollFormView::OnButton2Action() { return form_.OnScrollButton(2); }
int32_t ScrollFormView::OnButton3Action() { return form_.OnScrollButton(3); }
int32_t ScrollFormView::OnButton4Action() { return form_.OnScrollButton(4); }

void ScrollForm::SetScrollPosition(int32_t x, int32_t y, bool unclamped)
{
    // The view's override leads to this method, so the base version must be named or the two would
    // call each other for ever.
    view_.ScrollView::SetScrollPosition(x, y, unclamped);
}

// The form keeps one timer and ignores the id: a second start replaces the first, and -1 in both
// fields means stopped.
void ScrollFormView::StartTimer(int32_t, int32_t period) { form_.timerCountdown_ = form_.timerPeriod_ = period; }

void ScrollFormView::StopTimer(int32_t) { form_.timerCountdown_ = form_.timerPeriod_ = -1; }

void ScrollFormView::GetContentSize(int32_t& width, int32_t& height)
{
    OV::UIA::Size size = form_.GetDefaultSize();
    width = size.width;
    height = size.height;
}

void ScrollFormView::Layout()
{
    ScrollView::Layout();
    // Storing a changed content size lays the bars out again. A content size
    // that changes with every look (one following the view, say) would do so
    // for ever: the layout it starts stores nothing.
    if (storing_)
        return;
    storing_ = true;
    // The flag is cleared by a destructor, so it falls on every way out, an exception included.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{storing_};
    OV::UIA::Size content = form_.GetDefaultSize();
    // A form that computes its default size gets the result stored here. If it differs from the
    // stored one, SetDefaultSize calls Layout again, which stops at the flag.
    form_.SetDefaultSize(content);
}

void ScrollFormView::Invalidate() { form_.SetDirtyFlag(); }

bool ScrollFormView::SetPartPicture(PanelItem& item, int32_t pictureId)
{
    return item.SetPicture(pictureId, form_.GetPictureLibrary(), form_.GetResourceFlag());
}

ScrollForm::ScrollForm()
{
    view_.SetBarMargins(0);
    view_.SetButtonGap(0);
    view_.SetButtonMode(1);
    for (ScrollPart part : {HorizontalTrackPart, VerticalTrackPart, CornerPart}) {
        view_.GetPanel(part).SetMode(PanelColour);
        view_.GetPanel(part).SetColor(TrackColour);
    }
}

ScrollForm::~ScrollForm()
{
    // An unrealized form has given its pictures back already. The base destructor cannot reach
    // this class's Unrealize, so a form still realized must do it here.
    if (IsRealized())
        view_.ReleasePictures(GetResourceContainer());
}

bool ScrollForm::InView(int32_t x, int32_t y) const { return ScrollHit(view_.GetViewRect(), x, y); }

void ScrollForm::SendMouseLeft(const void* data)
{
    // The message works on a copy, so the caller's record is untouched, and goes straight to Form,
    // past the bars.
    OV::UIA::MouseMoveEvent record = MouseRecord(data);
    Form::OnEvent(EventMouseLeft, &record);
}

bool ScrollForm::PassShifted(int32_t code, void* data, int32_t& x, int32_t& y)
{
    // x and y must refer to fields inside data: that is how Form comes to see the shifted point.
    // They are put back afterwards, so the sender finds its own values.
    OV::UIA::Point position = view_.GetScrollPosition();
    int32_t frameX = x, frameY = y;
    x = ToContent(frameX, position.x);
    y = ToContent(frameY, position.y);
    bool handled = Form::OnEvent(code, data);
    x = frameX;
    y = frameY;
    return handled;
}

bool ScrollForm::OnEvent(int32_t code, void* data)
{
    if (code == EventCaptureCancelled && mouseHeld_)
        view_.EndCapture();
    // The bars get each message first and can keep it from the controls, except timer ticks and
    // cancelled captures, which go on to the controls in any case.
    if (view_.HandleMessage(code, data) && code != OV::UIA::EventTimerTick && code != EventCaptureCancelled) {
        // The bars took the mouse: the control that had it has it no more.
        if (code == OV::UIA::EventMouseButton || code == OV::UIA::EventMouseMove)
            SendMouseLeft(data);
        return true;
    }
    if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent) {
        // The mouse leaving the form reaches the control under it wherever
        // the mouse went, and with its point as it came: a hover must end
        // even outside the view, and the point of a mouse-left message means
        // nothing (the window's own may carry none), so it is not shifted
        // into content coordinates.
        if (code == EventMouseLeft)
            return Form::OnEvent(code, data);
        OV::UIA::MouseMoveEvent record = MouseRecord(data);
        // Outside the view the mouse counts as having left the controls and the event ends here.
        // While a control holds the capture its events still pass, so a drag can go on beyond the
        // view.
        if (!InView(record.x, record.y) && GetCaptureControl() == nullptr) {
            if (code == OV::UIA::EventMouseButton || code == OV::UIA::EventMouseMove)
                SendMouseLeft(data);
            return true;
        }
        int32_t x = record.x, y = record.y;
        OV::UIA::Point position = view_.GetScrollPosition();
        // With position (0, -50) a click at (10, 20) reaches the controls as (10, 70); the record
        // gets (10, 20) back afterwards.
        StorePoint(data, ToContent(x, position.x), ToContent(y, position.y));
        bool handled = Form::OnEvent(code, data);
        StorePoint(data, x, y);
        return handled;
    }
    switch (code) {
    case OV::UIA::EventDragOver: {
        auto* drag = static_cast<OV::UIA::DragEvent*>(data);
        return InView(drag->x, drag->y) && PassShifted(code, data, drag->x, drag->y);
    }
    case OV::UIA::EventDrop:
        return false;
    case EventHintRequest: {
        auto* hint = static_cast<HintRequest*>(data);
        return InView(hint->x, hint->y) && PassShifted(code, data, hint->x, hint->y);
    }
    default:
        return Form::OnEvent(code, data);
    }
}

void ScrollForm::SetSize(OV::UIA::Size size)
{
    // Compared with the stored content size; this class's own GetSize would give the frame's.
    if (size == Form::GetSize())
        return;
    SetDefaultSize(size);
    Form::SetSize(size);
    view_.Layout();
    SetDirtyFlag();
}

OV::UIA::Size ScrollForm::GetSize() const { return {frame_.Width(), frame_.Height()}; }

void ScrollForm::ResizeTo(OV::UIA::Size size)
{
    if (frame_.Width() == size.width && frame_.Height() == size.height)
        return;
    frame_.right = frame_.left + size.width;
    frame_.bottom = frame_.top + size.height;
    // The content area of a resizable form grows with the frame, and whatever exceeds the default
    // size shrinks with it. A stored size of 500 × 400 with a default of 300 × 200 becomes 400 ×
    // 300 when the frame is set to that.
    if (IsResizable()) {
        OV::UIA::Size own = Form::GetSize();
        if (frame_.Width() > own.width || frame_.Height() > own.height)
            Form::SetSize({frame_.Width(), frame_.Height()});
        own = Form::GetSize();
        OV::UIA::Size content = GetDefaultSize();
        if (own.width > content.width || own.height > content.height)
            Form::SetSize({std::min(own.width, frame_.Width()), std::min(own.height, frame_.Height())});
    }
    view_.Layout();
    SetDirtyFlag();
}

void ScrollForm::SetDefaultSize(OV::UIA::Size size)
{
    // The stored value is compared, not the overridable getter: a form that computes its size
    // would always match itself and never have it stored. This test also ends the round trip
    // through Layout.
    if (size == Form::GetDefaultSize())
        return;
    Form::SetDefaultSize(size);
    view_.Layout();
    SetDirtyFlag();
}

bool ScrollForm::GetOpaqueArea(OV::GP::Region& region) const
{
    // A see-through form has no opaque part to report.
    if (IsTransparent())
        return false;
    region.Clear();
    // An empty frame gives an empty region, but the answer is still true.
    if (frame_.right >= 1 && frame_.bottom >= 1)
        region.SetRect(0, 0, frame_.right, frame_.bottom);
    return true;
}

void ScrollForm::Realize()
{
    Form::Realize();
    view_.AcquirePictures(GetResourceContainer());
}

void ScrollForm::Unrealize()
{
    // The reverse of Realize: the bars' pictures go back before the form itself is unrealized.
    view_.ReleasePictures(GetResourceContainer());
    Form::Unrealize();
}

bool ScrollForm::GetDirtyArea(OV::GP::Region& region, uint32_t word)
{
    // The whole form comes in frame coordinates already.
    if (IsWhollyDirty())
        return Form::GetDirtyArea(region, word);
    OV::GP::Region content;
    Form::GetDirtyArea(content, word);
    OV::UIA::Point position = view_.GetScrollPosition();
    const OV::UIA::Rect& view = view_.GetViewRect();
    // The view in content coordinates. With a view from 0 to 180 and position -50 it covers 50 to
    // 230; a dirty strip from 200 to 260 is cut to 200 to 230 and reported as 150 to 180.
    OV::UIA::Rect shown{ToContent(view.left, position.x), ToContent(view.top, position.y),
                        ToContent(view.right, position.x), ToContent(view.bottom, position.y)};
    MoveWithin(content, shown, position.x, position.y, region);
    return !region.IsEmpty();
}

bool ScrollForm::PaintControls(OV::UIA::Image& image, const OV::GP::Region& region)
{
    {
        OV::UIA::ClipScope scope(image, view_.GetViewRect());
        OV::UIA::Point position = view_.GetScrollPosition();
        if (position.x == 0 && position.y == 0) {
            Form::PaintControls(image, region);
        } else {
            OV::UIA::Point origin = image.GetOrigin();
            // Moving the origin by the position lets controls draw at their content coordinates,
            // and the region has to move the opposite way to match.
            image.SetOrigin({ToFrame(origin.x, position.x), ToFrame(origin.y, position.y)});
            // Controls show only through the view.
            OV::GP::Region content;
            MoveWithin(region, view_.GetViewRect(), -position.x, -position.y, content);
            Form::PaintControls(image, content);
        }
    }
    // The bars are drawn after the controls and under a clip of the whole frame, not the view's.
    OV::UIA::ClipScope scope(image, {0, 0, frame_.Width(), frame_.Height()});
    view_.Draw(image, region);
    return true;
}

bool ScrollForm::PointToScreen(OV::UIA::Point& point)
{
    OV::UIA::Point position = view_.GetScrollPosition();
    // From content to frame first; Form then treats the point like that of any other form. The
    // point is overwritten before Form answers, so a false result does not mean it is unchanged.
    point = {ToFrame(point.x, position.x), ToFrame(point.y, position.y)};
    return Form::PointToScreen(point);
}

bool ScrollForm::PointToWindow(OV::UIA::Point& point)
{
    OV::UIA::Point position = view_.GetScrollPosition();
    point = {ToFrame(point.x, position.x), ToFrame(point.y, position.y)};
    return Form::PointToWindow(point);
}

bool ScrollForm::RectToScreen(OV::UIA::Rect& rect)
{
    OV::UIA::Point position = view_.GetScrollPosition();
    rect = {ToFrame(rect.left, position.x), ToFrame(rect.top, position.y), ToFrame(rect.right, position.x),
            ToFrame(rect.bottom, position.y)};
    return Form::RectToScreen(rect);
}

bool ScrollForm::RectToWindow(OV::UIA::Rect& rect)
{
    OV::UIA::Point position = view_.GetScrollPosition();
    rect = {ToFrame(rect.left, position.x), ToFrame(rect.top, position.y), ToFrame(rect.right, position.x),
            ToFrame(rect.bottom, position.y)};
    return Form::RectToWindow(rect);
}

Control* ScrollForm::FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag)
{
    OV::UIA::Point position = view_.GetScrollPosition();
    // The point is not tested against the view here, only shifted into content coordinates.
    return Form::FindTaggedControlAt(ToContent(x, position.x), ToContent(y, position.y), tag);
}

} // namespace OV::VGX
