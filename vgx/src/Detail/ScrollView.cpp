/*
 * Lays out, paints and drives the two scroll bars, four bar buttons and corner square of a view
 * inside a frame. Setters store a value and run Layout, which reads the frame and the content
 * size, settles which bars show, places the parts and ends in UpdateThumbs. Mouse messages go
 * through HandleMessage: a press stores its kind in pressed_, which Move, Tick and Release then
 * act on. Scroll positions are 0 at the content's start and grow negative further in. Bar
 * thickness is kept only in the part rectangles, so these have to survive from one layout to the
 * next.
 */
#include "vgx/src/Detail/ScrollView.h"

#include "vgx/src/Detail/ScrollGeometry.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace OV::VGX {

namespace {

constexpr uint32_t ThumbColour = 0xFF516861;
constexpr uint32_t TrackColour = 0xFFB0B0B0;
constexpr int32_t DefaultThickness = 12;
// Counted in timer ticks by Tick, not in milliseconds.
constexpr int32_t RepeatDelay = 10;

// Takes 64-bit arguments so that callers can add insets and margins without overflow. A negative
// width or height is passed on as it is and yields an empty rectangle.
OV::UIA::Rect Sized(int64_t left, int64_t top, int64_t width, int64_t height)
{
    return HeldRect(left, top, left + width, top + height);
}

OV::UIA::Rect MovedTo(const OV::UIA::Rect& rect, int64_t left, int64_t top)
{
    return Sized(left, top, rect.Width(), rect.Height());
}

// The default style needs a frame to point at, since a ScrollView stores the pointer it is given.
// It therefore has to live at least as long as the style.
OV::UIA::Rect emptyFrame;
std::unique_ptr<ScrollView> defaultStyle;

} // namespace

// The frame is kept by pointer and read anew by each Layout, so it must outlive the view, and a
// change to it shows only after the next Layout.
ScrollView::ScrollView(const OV::UIA::Rect* frame) : frame_(frame)
{
    for (ScrollPart part : {HorizontalThumbPart, VerticalThumbPart, Button1Part, Button2Part, Button3Part,
                            Button4Part, CornerPart})
        parts_[part].panel.SetMode(PanelColour);
    for (ScrollPart part : {HorizontalThumbPart, VerticalThumbPart, Button1Part, Button2Part, Button3Part,
                            Button4Part})
        parts_[part].panel.SetColor(ThumbColour);
    // The tracks get a colour but no mode here, so they stay at PanelNone until a mode is set; the
    // corner was made solid above.
    for (ScrollPart part : {HorizontalTrackPart, VerticalTrackPart, CornerPart})
        parts_[part].panel.SetColor(TrackColour);
    // Sets the thickness the first Layout will read; without it every part would be of zero size.
    SetBarThickness(DefaultThickness, false);
}

// Common tail of the setters: lays out and repaints only on a real change, and hands the flag back
// so that a setter can return it directly.
bool ScrollView::Changed(bool changed)
{
    if (changed) {
        Layout();
        Invalidate();
    }
    return changed;
}

bool ScrollView::SetPartMode(ScrollPart part, uint32_t mode) { return Changed(parts_[part].panel.SetMode(mode)); }

bool ScrollView::SetPartColour(ScrollPart part, uint32_t colour)
{
    return Changed(parts_[part].panel.SetColor(colour));
}

bool ScrollView::SetPictureOf(ScrollPart part, int32_t id) { return Changed(SetPartPicture(parts_[part].panel, id)); }

// The thickness has no field of its own: it is the vertical track's width and the horizontal
// track's height, and Layout reads it back from there. Lengths along the bars are left alone, as
// Layout and UpdateThumbs set them. Buttons and corner become squares.
void ScrollView::SetBarThickness(int32_t thickness, bool relayout)
{
    for (ScrollPart part : {HorizontalThumbPart, HorizontalTrackPart}) {
        OV::UIA::Rect& rect = parts_[part].rect;
        rect = Sized(rect.left, rect.top, rect.Width(), thickness);
    }
    for (ScrollPart part : {VerticalThumbPart, VerticalTrackPart}) {
        OV::UIA::Rect& rect = parts_[part].rect;
        rect = Sized(rect.left, rect.top, thickness, rect.Height());
    }
    for (ScrollPart part : {Button1Part, Button2Part, Button3Part, Button4Part, CornerPart}) {
        OV::UIA::Rect& rect = parts_[part].rect;
        rect = Sized(rect.left, rect.top, thickness, thickness);
    }
    if (relayout) {
        Layout();
        Invalidate();
    }
}

// Only stores the colours, without layout or repaint; the caller has to ask for these, unlike with
// SetPartColour.
void ScrollView::SetThumbAndButtonColor(uint32_t colour)
{
    for (ScrollPart part : {HorizontalThumbPart, VerticalThumbPart, Button1Part, Button2Part, Button3Part,
                            Button4Part})
        parts_[part].panel.SetColor(colour);
}

// 0 shows no buttons. With 1 they scroll by a line and repeat while held. With 2 they carry plus
// and minus glyphs, sit together at the bar's far end and run an action on release.
void ScrollView::SetButtonMode(int32_t mode)
{
    if (mode == buttonMode_)
        return;
    buttonMode_ = mode;
    Changed(true);
}

// 0 keeps the bar hidden, 1 shows it when the content is larger than the view, 2 shows it
// regardless of the content.
void ScrollView::SetVerticalBarMode(int32_t mode)
{
    if (mode == verticalBarMode_)
        return;
    verticalBarMode_ = mode;
    Changed(true);
}

void ScrollView::SetHorizontalBarMode(int32_t mode)
{
    if (mode == horizontalBarMode_)
        return;
    horizontalBarMode_ = mode;
    Changed(true);
}

// One margin for all four sides; a negative one is ignored.
void ScrollView::SetBarMargins(int32_t margin)
{
    if (margin < 0 || (margins_.left == margin && margins_.top == margin && margins_.right == margin &&
                       margins_.bottom == margin))
        return;
    margins_ = {margin, margin, margin, margin};
    Changed(true);
}

void ScrollView::SetButtonGap(int32_t gap)
{
    if (gap < 0 || gap == buttonGap_)
        return;
    buttonGap_ = gap;
    Changed(true);
}

void ScrollView::SetContentInsets(int32_t inset)
{
    contentInsets = {inset, inset, inset, inset};
    Changed(true);
}

// The margins affect nothing but the thumbs inside their tracks, so UpdateThumbs is enough and no
// full Layout is run.
void ScrollView::SetThumbMargin(int32_t along, int32_t across)
{
    if (along == thumbAlong_ && across == thumbAcross_)
        return;
    thumbAlong_ = along;
    thumbAcross_ = across;
    UpdateThumbs();
    Invalidate();
}

// Copies settings and looks but not the position, and runs no Layout, so the new sizes take effect
// with the next one. Of pictures only the ids come over, which is why this belongs before
// AcquirePictures. Without a default style the view stays as it is.
void ScrollView::ApplyDefaultStyle()
{
    const ScrollView* style = GetDefaultScrollStyle();
    if (style == nullptr || style == this)
        return;
    buttonGap_ = style->buttonGap_;
    buttonMode_ = style->buttonMode_;
    verticalBarMode_ = style->verticalBarMode_;
    horizontalBarMode_ = style->horizontalBarMode_;
    cornerSquareMode = style->cornerSquareMode;
    buttonArrangement = style->buttonArrangement;
    wheelMode = style->wheelMode;
    fineFactorHorizontal = style->fineFactorHorizontal;
    fineFactorVertical = style->fineFactorVertical;
    for (uint32_t part = 0; part < ScrollPartCount; ++part)
        parts_[part].panel.TakeLookOf(style->parts_[part].panel);
    margins_ = style->margins_;
    // One thickness serves both bars: the width of the style's vertical track.
    SetBarThickness(style->parts_[VerticalTrackPart].rect.Width(), false);
    // Has to follow the TakeLookOf loop: it replaces the thumb and button colours copied there
    // with the style's one thumb colour.
    SetThumbAndButtonColor(style->GetThumbColor());
    SetThumbMargin(style->thumbAlong_, style->thumbAcross_);
    contentInsets = style->contentInsets;
    viewInsets = style->viewInsets;
}

// Fitting a part to its picture can change its rectangle, and Layout takes sizes from these
// rectangles, so it runs once all pictures are in place. Without a container no library is asked.
void ScrollView::AcquirePictures(ResourceContainer* container)
{
    PictureLibrary* library = container != nullptr ? container->GetPictureLibrary() : nullptr;
    for (uint32_t part = HorizontalThumbPart; part <= Button4Part; ++part) {
        parts_[part].panel.AcquirePicture(library, 0);
        parts_[part].panel.FitRectToPicture(parts_[part].rect);
    }
    ScrollPanel& corner = parts_[CornerPart];
    corner.panel.AcquirePicture(library, 0);
    corner.rect = Sized(corner.rect.left, corner.rect.top, parts_[VerticalTrackPart].rect.Width(),
                        parts_[HorizontalTrackPart].rect.Height());
    corner.panel.FitRectToPicture(corner.rect);
    Layout();
}

// Runs no Layout: the parts keep the sizes their pictures gave them.
void ScrollView::ReleasePictures(ResourceContainer* container)
{
    PictureLibrary* library = container != nullptr ? container->GetPictureLibrary() : nullptr;
    for (ScrollPanel& part : parts_)
        part.panel.ReleasePicture(library);
}

// Starts from a view and tracks without bars, then subtracts each bar as it proves necessary. The
// vertical bar is decided first, the horizontal one on the width that is left, then the vertical
// one once more. That second look is enough, because a late vertical bar only takes width and the
// horizontal bar is already shown.
void ScrollView::Layout()
{
    const OV::UIA::Rect& frame = *frame_;
    const Insets& ci = contentInsets;
    const Insets& vi = viewInsets;
    const Insets& m = margins_;
    // Insets and margins are the host's to choose: every sum in 64 bits.
    int64_t tv = parts_[VerticalTrackPart].rect.Width();
    // Both thicknesses must be read before the track rectangles are rewritten below, as they are
    // stored nowhere else.
    int64_t th = parts_[HorizontalTrackPart].rect.Height();
    horizontalShown_ = horizontalBarMode_ == 2;
    verticalShown_ = verticalBarMode_ == 2;
    int64_t frameW = int64_t(frame.right) - frame.left, frameH = int64_t(frame.bottom) - frame.top;
    // Margins shorten the tracks but take nothing from the view; view insets do the reverse.
    // Content insets count for both.
    int64_t hLength = frameW - m.right - m.left - ci.right - ci.left;
    int64_t vLength = frameH - m.bottom - m.top - ci.bottom - ci.top;
    int64_t viewW = frameW - vi.right - vi.left - ci.right - ci.left;
    int64_t viewH = frameH - vi.bottom - vi.top - ci.bottom - ci.top;
    int32_t cw = 0, ch = 0;
    GetContentSize(cw, ch);

    // May run only once in a layout, or the bar's width would be taken off twice; the second call
    // below is therefore guarded by verticalShown_.
    auto showVertical = [&] {
        hLength -= tv + m.right;
        viewW -= tv;
    };
    if (verticalBarMode_ == 1)
        verticalShown_ = viewH < ch;
    if (verticalShown_)
        showVertical();
    // Uses the width already narrowed by a vertical bar: with a 100 by 100 view, bars of 12 and
    // content of 95 by 120, the vertical bar leaves 88, less than 95, so the horizontal bar
    // appears too.
    if (horizontalBarMode_ == 1)
        horizontalShown_ = viewW < cw;
    if (horizontalShown_) {
        viewH -= th;
        vLength -= th + m.bottom;
    }
    // The horizontal bar took height from the view: the content may no
    // longer fit vertically.
    if (verticalBarMode_ != 0 && horizontalShown_ && !verticalShown_) {
        // With the same view and content of 120 by 95, the height of 100 was enough at first; the
        // horizontal bar leaves 88, so now the vertical bar is needed as well.
        verticalShown_ = viewH < ch;
        if (verticalShown_)
            showVertical();
    }
    // In this mode the corner square is kept free even beside a single bar, so that bar gives up
    // the same length as if the other one were there. Draw uses the same condition.
    if (cornerSquareMode == 2 && horizontalShown_ != verticalShown_) {
        if (verticalShown_)
            vLength -= th + m.bottom;
        else
            hLength -= tv + m.right;
    }

    int64_t left = frame.left, top = frame.top, right = frame.right, bottom = frame.bottom;
    view_ = Sized(left + ci.left + vi.left, top + ci.top + vi.top, viewW, viewH);
    // A hidden bar keeps its old rectangle, thickness included. Code that hits or draws a bar must
    // therefore check the shown flag first.
    if (verticalShown_)
        parts_[VerticalTrackPart].rect = Sized(right - ci.right - m.right - tv, top + ci.top + m.top, tv, vLength);
    if (horizontalShown_)
        parts_[HorizontalTrackPart].rect =
            Sized(left + ci.left + m.left, bottom - ci.bottom - m.bottom - th, hLength, th);
    // The corner lies inside the content insets but takes no account of the bar margins.
    parts_[CornerPart].rect = Sized(right - ci.right - tv, bottom - ci.bottom - th, tv, th);
    // Cuts the buttons out of the tracks, so it needs freshly placed tracks; a second run on the
    // same ones would shorten them again. UpdateThumbs has to come after it, since thumbs are
    // sized to what is left.
    PlaceButtons();

    // Only the lower bound: content that shrank pulls the position back.
    if (position_.x < viewW - cw)
        position_.x = LowestScrollPosition(viewW, cw);
    // With a view of 88 and content of 120 the lowest position is -32, so -50 becomes -32. Content
    // that fits puts the position at 0.
    if (position_.y < viewH - ch)
        position_.y = LowestScrollPosition(viewH, ch);
    UpdateThumbs();
}

// Arrangement 1 puts both buttons at the track's start, 2 both at its end, 3 one at each end;
// other values leave track and buttons alone. Button mode 2 forces arrangement 2, and a
// buttonArrangement of 0 means 3.
void ScrollView::PlaceButtons()
{
    if (buttonMode_ == 0 || (!horizontalShown_ && !verticalShown_))
        return;
    int32_t arrangement = buttonMode_ == 2 ? 2 : buttonArrangement == 0 ? 3 : buttonArrangement;
    int64_t gap = buttonGap_;
    if (verticalShown_) {
        // References into parts_: the track is overwritten last in each case, because the buttons
        // are placed by its old edges.
        OV::UIA::Rect& track = parts_[VerticalTrackPart].rect;
        OV::UIA::Rect& up = parts_[Button3Part].rect;
        OV::UIA::Rect& down = parts_[Button4Part].rect;
        switch (arrangement) {
        case 1:
            up = MovedTo(up, track.left, track.top);
            down = MovedTo(down, track.left, up.bottom + gap);
            track = HeldRect(track.left, down.bottom + gap, track.right, track.bottom);
            break;
        case 2:
            // The button at the end goes first, as the other is placed from it. On a track from 0
            // to 88 with buttons of 12 and a gap of 2, down takes 76 to 88, up 62 to 74, and the
            // track ends at 60.
            down = MovedTo(down, track.left, int64_t(track.bottom) - down.Height());
            up = MovedTo(up, track.left, down.top - gap - up.Height());
            track = HeldRect(track.left, track.top, track.right, up.top - gap);
            break;
        case 3:
            up = MovedTo(up, track.left, track.top);
            down = MovedTo(down, track.left, int64_t(track.bottom) - down.Height());
            track = HeldRect(track.left, up.bottom + gap, track.right, down.top - gap);
            break;
        default: break;
        }
    }
    if (horizontalShown_) {
        // The same three arrangements along x, with Button1Part on the left and Button2Part on the
        // right.
        OV::UIA::Rect& track = parts_[HorizontalTrackPart].rect;
        OV::UIA::Rect& left = parts_[Button1Part].rect;
        OV::UIA::Rect& right = parts_[Button2Part].rect;
        switch (arrangement) {
        case 1:
            left = MovedTo(left, track.left, track.top);
            right = MovedTo(right, left.right + gap, track.top);
            track = HeldRect(right.right + gap, track.top, track.right, track.bottom);
            break;
        case 2:
            right = MovedTo(right, int64_t(track.right) - right.Width(), track.top);
            left = MovedTo(left, right.left - gap - left.Width(), track.top);
            track = HeldRect(track.left, track.top, left.left - gap, track.bottom);
            break;
        case 3:
            left = MovedTo(left, track.left, track.top);
            right = MovedTo(right, int64_t(track.right) - right.Width(), track.top);
            track = HeldRect(left.right + gap, track.top, right.left - gap, track.bottom);
            break;
        default: break;
        }
    }
}

// Needs the tracks, view_ and position_ to be current. Hidden bars are skipped, so their thumbs
// keep old rectangles.
void ScrollView::UpdateThumbs()
{
    int32_t cw = 0, ch = 0;
    GetContentSize(cw, ch);
    auto place = [&](ScrollPart trackPart, ScrollPart thumbPart, bool vertical) {
        const OV::UIA::Rect& track = parts_[trackPart].rect;
        // thumbAlong_ is kept free at the two ends of the track, thumbAcross_ at its long sides.
        int64_t marginX = vertical ? thumbAcross_ : thumbAlong_, marginY = vertical ? thumbAlong_ : thumbAcross_;
        OV::UIA::Rect thumb = HeldRect(track.left + marginX, track.top + marginY, track.right - marginX,
                                       track.bottom - marginY);
        int32_t length = vertical ? thumb.Height() : thumb.Width();
        int32_t content = vertical ? ch : cw;
        int32_t view = vertical ? view_.Height() : view_.Width();
        int32_t position = vertical ? position_.y : position_.x;
        // Content without extent counts as fitting, which also avoids a division by zero; its
        // thumb fills the track.
        double ratio = content > 0 ? double(view) / content : 1.0;
        // At least 4 pixels, but never more than the track. The outer min matters: it keeps length
        // - size from going negative, as std::clamp below requires, even for a track of negative
        // length.
        int32_t size = std::min(std::max(TruncToPixels(ratio * length), 4), length);
        // Maps the scroll range onto the free part of the track. With track and view 100, content
        // 400 and position -150, the size is 25 and the offset 150 / 300 * 75, cut to 37. Equal
        // content and view would divide by zero.
        int32_t offset = content == view ? 0
                                         : TruncToPixels(-double(position) / (double(content) - view) *
                                                         (double(length) - size));
        // An unclamped position may lie beyond the content: the thumb stays
        // in its track.
        offset = std::clamp(offset, 0, length - size);
        int32_t& nearEnd = vertical ? thumb.top : thumb.left;
        int32_t& farEnd = vertical ? thumb.bottom : thumb.right;
        nearEnd += offset;
        farEnd = nearEnd + size;
        parts_[thumbPart].rect = thumb;
    };
    if (verticalShown_)
        place(VerticalTrackPart, VerticalThumbPart, true);
    if (horizontalShown_)
        place(HorizontalTrackPart, HorizontalThumbPart, false);
}

// Repaints only when the position really changes. The layout does not depend on the position, so
// moving the thumbs is enough.
void ScrollView::SetScrollPosition(int32_t x, int32_t y, bool unclamped)
{
    if (!unclamped) {
        int32_t cw = 0, ch = 0;
        GetContentSize(cw, ch);
        x = HoldScrollPosition(x, view_.Width(), cw);
        y = HoldScrollPosition(y, view_.Height(), ch);
    } else {
        // Free of the content, but still a position that can be negated.
        x = std::max(x, -std::numeric_limits<int32_t>::max());
        y = std::max(y, -std::numeric_limits<int32_t>::max());
    }
    if (x == position_.x && y == position_.y)
        return;
    position_ = {x, y};
    UpdateThumbs();
    Invalidate();
}

void ScrollView::GetThumbProportions(float& horizontal, float& vertical)
{
    int32_t cw = 0, ch = 0;
    GetContentSize(cw, ch);
    horizontal = cw > view_.Width() ? float(view_.Width()) / float(cw) : 1.0f;
    vertical = ch > view_.Height() ? float(view_.Height()) / float(ch) : 1.0f;
}

// The type behind data follows from the code. The result tells whether the bars used the message.
bool ScrollView::HandleMessage(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventTimerTick:
        return Tick();
    case OV::UIA::EventMouseButton: {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (mouse.button != 1)
            return false;
        // Action 2 ends a press; every other action value starts one.
        return mouse.action == 2 ? Release() : Press(mouse);
    }
    case OV::UIA::EventMouseMove:
        return Move(*static_cast<const OV::UIA::MouseMoveEvent*>(data));
    case OV::UIA::EventMouseWheel:
        return Wheel(*static_cast<const OV::UIA::MouseWheelEvent*>(data));
    case EventCaptureCancelled:
        Release();
        return true;
    default:
        return false;
    }
}

bool ScrollView::Press(const OV::UIA::MouseButtonEvent& mouse)
{
    if (verticalShown_ && PressInBar(mouse, true))
        return true;
    if (horizontalShown_ && PressInBar(mouse, false))
        return true;
    // The corner between two bars swallows presses.
    return horizontalShown_ && verticalShown_ && ScrollHit(parts_[CornerPart].rect, mouse.x, mouse.y);
}

// Tests the thumb, then the rest of the track, then the buttons. The thumb's enlarged hit area
// counts only within the track: a thumb from 20 to 24 is hit from 14 up to, not including, 30.
bool ScrollView::PressInBar(const OV::UIA::MouseButtonEvent& mouse, bool vertical)
{
    const OV::UIA::Rect& track = parts_[vertical ? VerticalTrackPart : HorizontalTrackPart].rect;
    if (ScrollHit(track, mouse.x, mouse.y)) {
        OV::UIA::Rect hit = ThumbHitArea(parts_[vertical ? VerticalThumbPart : HorizontalThumbPart].rect, vertical);
        if (ScrollHit(hit, mouse.x, mouse.y)) {
            pressed_ = vertical ? VerticalThumbPressed : HorizontalThumbPressed;
            anchor_ = {mouse.x, mouse.y};
            // Move works from this position and the anchor instead of adding up small steps, so
            // rounding does not pile up during a drag.
            saved_ = position_;
            BeginCapture();
            // Ctrl is read only here and decides the kind of drag until release; Shift is read
            // again on every move.
            scaleDrag_ = (mouse.modifiers & OV::UIA::ModifierCtrl) != 0;
            dragShift_ = (mouse.modifiers & OV::UIA::ModifierShift) != 0;
            return true;
        }
        // Kept for Tick, which compares it with the moving thumb to end a page repeat.
        click_ = {mouse.x, mouse.y};
        if (vertical)
            pressed_ = mouse.y > hit.bottom ? BelowThumbPressed : AboveThumbPressed;
        else
            pressed_ = mouse.x > hit.right ? RightOfThumbPressed : LeftOfThumbPressed;
        StartRepeat();
        return true;
    }
    if (buttonMode_ == 0)
        return false;
    // The second button first, then the first.
    for (ScrollPart button : vertical ? std::array{Button4Part, Button3Part} : std::array{Button2Part, Button1Part}) {
        if (!ScrollHit(parts_[button].rect, mouse.x, mouse.y))
            continue;
        // Relies on the four button parts being consecutive, in the same order as the Button and
        // Action pressed values.
        int32_t index = int32_t(button - Button1Part);
        // Scrolling buttons act at once and repeat; action buttons only take the capture here and
        // act in Release.
        if (buttonMode_ == 1) {
            pressed_ = Button1Pressed + index;
            StartRepeat();
        } else {
            pressed_ = Action1Pressed + index;
            BeginCapture();
        }
        Invalidate();
        return true;
    }
    return false;
}

// Needs pressed_ to be set already. Steps toward the start are positive, toward the end negative,
// in keeping with positions that run from 0 down.
void ScrollView::StartRepeat()
{
    step_ = {};
    switch (pressed_) {
    case Button1Pressed: step_.x = GetHorizontalLineStep(); break;
    // Negated in 64 bits, as the negative of the lowest 32-bit value does not fit in 32.
    case Button2Pressed: step_.x = Pixels(-int64_t(GetHorizontalLineStep())); break;
    case Button3Pressed: step_.y = GetVerticalLineStep(); break;
    case Button4Pressed: step_.y = Pixels(-int64_t(GetVerticalLineStep())); break;
    case LeftOfThumbPressed: step_.x = view_.Width(); break;
    case RightOfThumbPressed: step_.x = Pixels(-int64_t(view_.Width())); break;
    case AboveThumbPressed: step_.y = view_.Height(); break;
    case BelowThumbPressed: step_.y = Pixels(-int64_t(view_.Height())); break;
    default: break;
    }
    // The first step comes with the press itself; the timer only adds the repeats. Release stops
    // that timer.
    SetScrollPosition(AddPixels(position_.x, step_.x), AddPixels(position_.y, step_.y));
    BeginCapture();
    countdown_ = RepeatDelay;
    StartTimer(0, 1);
}

bool ScrollView::Tick()
{
    // The first repeat on the tenth tick after the press, then one a tick.
    if (countdown_ > 0 && --countdown_ == 0) {
        // SetScrollPosition moves these thumbs, so each tick compares the click with where the
        // last step left them.
        const OV::UIA::Rect& across = parts_[HorizontalThumbPart].rect;
        const OV::UIA::Rect& along = parts_[VerticalThumbPart].rect;
        bool repeat = false;
        switch (pressed_) {
        case Button1Pressed:
        case Button2Pressed:
        case Button3Pressed:
        case Button4Pressed: repeat = true; break;
        // A page repeat stops once the thumb has reached the mouse.
        case LeftOfThumbPressed: repeat = click_.x < across.left; break;
        case RightOfThumbPressed: repeat = click_.x >= across.right; break;
        case AboveThumbPressed: repeat = click_.y < along.top; break;
        case BelowThumbPressed: repeat = click_.y >= along.bottom; break;
        default: break;
        }
        if (repeat)
            SetScrollPosition(AddPixels(position_.x, step_.x), AddPixels(position_.y, step_.y));
        // Set even when nothing was scrolled, so the next tick tests again.
        countdown_ = 1;
    }
    return true;
}

// During any press moves are swallowed, but only a thumb drag acts on them.
bool ScrollView::Move(const OV::UIA::MouseMoveEvent& mouse)
{
    if (pressed_ == NothingPressed)
        return false;
    if (pressed_ != HorizontalThumbPressed && pressed_ != VerticalThumbPressed)
        return true;
    bool vertical = pressed_ == VerticalThumbPressed;
    bool shift = (mouse.modifiers & OV::UIA::ModifierShift) != 0;
    // Shift pressed or let go mid-drag: the drag starts afresh from here, so
    // the content does not jump to the other speed's place.
    if (shift != dragShift_ && !scaleDrag_) {
        saved_ = position_;
        anchor_ = {mouse.x, mouse.y};
    }
    dragShift_ = shift;
    double factor = shift ? (vertical ? fineFactorVertical : fineFactorHorizontal) : 1.0;
    // Moving the mouse down or right gives a negative distance, hence a lower position, further
    // into the content.
    int32_t distance = vertical ? anchor_.y - mouse.y : anchor_.x - mouse.x;
    if (scaleDrag_) {
        int32_t extent = vertical ? view_.Height() : view_.Width();
        // A fraction of the view, measured from the press, as the anchor stays put in this kind of
        // drag: 50 pixels up in a view of 200 give 0.25, with Shift 0.0125. The scroll position is
        // not touched.
        float amount = extent > 0 ? float(distance) / float(extent) : 0.0f;
        if (shift)
            amount *= 0.05f;
        if (vertical ? OnVerticalScaleDrag(amount) : OnHorizontalScaleDrag(amount))
            Invalidate();
        return true;
    }
    float horizontal = 1, verticalProportion = 1;
    GetThumbProportions(horizontal, verticalProportion);
    double proportion = vertical ? verticalProportion : horizontal;
    int32_t saved = vertical ? saved_.y : saved_.x;
    // One mouse pixel moves the content by content / view pixels: with view 100 and content 400,
    // 10 pixels down lower the position by 40. A view of no extent makes the proportion 0;
    // TruncToPixels turns the infinite or undefined result into a valid number.
    int32_t moved = TruncToPixels(saved + distance * factor / proportion);
    if (vertical)
        SetScrollPosition(saved_.x, moved);
    else
        SetScrollPosition(moved, saved_.y);
    return true;
}

bool ScrollView::Release()
{
    if (pressed_ == NothingPressed)
        return false;
    if (HasCapture())
        EndCapture();
    // pressed_ is cleared before the end, but the kind of press is still needed for the repaint
    // decision.
    int32_t part = pressed_;
    if (part == HorizontalThumbPressed || part == VerticalThumbPressed) {
        if (scaleDrag_) {
            OnScaleDragEnd();
            scaleDrag_ = false;
        }
    } else if (part <= BelowThumbPressed) {
        // The comparison relies on the order of the pressed values: those up to BelowThumbPressed,
        // thumbs aside, were started by StartRepeat and own the timer; the actions lie above.
        StopTimer(0);
    } else {
        switch (part) {
        case Action1Pressed: OnButton1Action(); break;
        case Action2Pressed: OnButton2Action(); break;
        case Action3Pressed: OnButton3Action(); break;
        case Action4Pressed: OnButton4Action(); break;
        default: break;
        }
    }
    // Cleared before Invalidate, since DrawButtons reads pressed_ to choose the pressed look.
    pressed_ = NothingPressed;
    if (part >= Button1Pressed) {
        UpdateThumbs();
        Invalidate();
    }
    return true;
}

bool ScrollView::Wheel(const OV::UIA::MouseWheelEvent& wheel)
{
    bool shift = (wheel.modifiers & OV::UIA::ModifierShift) != 0;
    bool ctrl = (wheel.modifiers & OV::UIA::ModifierCtrl) != 0;
    int32_t x = position_.x, y = position_.y;
    // A delta of 120 is one unit: with a line step of 20, 60 scrolls by 10. Multiplying first, in
    // 64 bits, keeps partial notches and cannot overflow.
    auto amount = [&](int32_t unit) { return int64_t(wheel.delta) * unit / 120; };
    // Mode 1 scrolls vertically and mode 2 horizontally, with Shift swapping the axis; Ctrl
    // scrolls by a whole view instead of a line. In other modes neither axis gets a step, yet the
    // message counts as used.
    if ((wheelMode == 1 && !shift) || (wheelMode == 2 && shift))
        y = AddPixels(y, amount(ctrl ? view_.Height() : GetVerticalLineStep()));
    else if ((wheelMode == 1 && shift) || (wheelMode == 2 && !shift))
        x = AddPixels(x, amount(ctrl ? view_.Width() : GetHorizontalLineStep()));
    SetScrollPosition(x, y);
    return true;
}

// The region only decides which parts are painted; a part it touches is drawn whole, and touching
// one button redraws both of its bar.
void ScrollView::Draw(OV::UIA::Image& image, const OV::GP::Region& region)
{
    auto meets = [&](ScrollPart part) {
        const OV::UIA::Rect& rect = parts_[part].rect;
        return !rect.IsEmpty() &&
               region.TestRect(rect.left, rect.top, rect.right, rect.bottom) != OV::GP::Region::Outside;
    };
    if (verticalShown_) {
        if (meets(VerticalTrackPart))
            DrawBar(image, true);
        if (buttonMode_ != 0 && (meets(Button3Part) || meets(Button4Part)))
            DrawButtons(image, true);
    }
    if (horizontalShown_) {
        if (meets(HorizontalTrackPart))
            DrawBar(image, false);
        if (buttonMode_ != 0 && (meets(Button1Part) || meets(Button2Part)))
            DrawButtons(image, false);
    }
    bool cornerShown =
        (horizontalShown_ && verticalShown_) || (cornerSquareMode == 2 && (horizontalShown_ || verticalShown_));
    if (cornerShown && meets(CornerPart))
        DrawCorner(image);
}

void ScrollView::DrawBar(OV::UIA::Image& image, bool vertical)
{
    const ScrollPanel& track = parts_[vertical ? VerticalTrackPart : HorizontalTrackPart];
    const ScrollPanel& thumb = parts_[vertical ? VerticalThumbPart : HorizontalThumbPart];
    // The track goes first because the thumb is painted over it.
    track.panel.Draw(image, track.rect, 0, track.rect);
    if (thumb.panel.GetMode() != PanelColour) {
        thumb.panel.Draw(image, thumb.rect, 0, thumb.rect);
        return;
    }
    uint32_t colour = thumb.panel.GetColor();
    // Only a solid thumb gives the track an outline, in the thumb's colour; with any other thumb
    // mode the track is left without one.
    OutlineWithoutCorners(image, track.rect, colour);
    if (!thumb.rect.IsEmpty())
        image.FillRect(thumb.rect.left, thumb.rect.top, thumb.rect.Width(), thumb.rect.Height(), colour);
}

void ScrollView::DrawButtons(OV::UIA::Image& image, bool vertical)
{
    bool plusMinus = buttonMode_ == 2;
    // The plus/minus style takes the horizontal track's colour for both bars.
    const PanelItem& track = parts_[plusMinus || !vertical ? HorizontalTrackPart : VerticalTrackPart].panel;
    // 0 stands for no colour: DrawSolidButton then leaves out the fill or outline that would use
    // it.
    uint32_t trackColour = track.GetMode() == PanelColour ? track.GetColor() : 0;
    for (ScrollPart button : vertical ? std::array{Button3Part, Button4Part} : std::array{Button1Part, Button2Part}) {
        int32_t index = int32_t(button - Button1Part);
        bool pressed = pressed_ == (plusMinus ? Action1Pressed : Button1Pressed) + index;
        const ScrollPanel& part = parts_[button];
        if (part.panel.GetMode() != PanelColour) {
            // Frame 1 is the pressed look. A picture with a single frame shows the same in both
            // states, as PanelItem holds the frame to those present.
            part.panel.Draw(image, part.rect, pressed ? 1 : 0, part.rect);
            continue;
        }
        DrawSolidButton(image, button, pressed, trackColour, plusMinus);
    }
}

void ScrollView::DrawSolidButton(OV::UIA::Image& image, ScrollPart button, bool pressed, uint32_t trackColour,
                                 bool plusMinus)
{
    const OV::UIA::Rect& rect = parts_[button].rect;
    // A pressed button swaps the two colours. Without a track colour a released button is thus
    // only an outline, and a pressed one is filled with its own colour.
    uint32_t ink = parts_[button].panel.GetColor(), paper = trackColour;
    if (pressed)
        std::swap(ink, paper);
    if (paper != 0 && !rect.IsEmpty())
        image.FillRect(rect.left, rect.top, rect.Width(), rect.Height(), paper);
    if (ink != 0)
        OutlineWithoutCorners(image, rect, ink);
    if (plusMinus)
        DrawPlusMinusGlyph(image, rect, button == Button1Part || button == Button3Part, ink);
}

void ScrollView::DrawCorner(OV::UIA::Image& image)
{
    const ScrollPanel& corner = parts_[CornerPart];
    corner.panel.Draw(image, corner.rect, 0, corner.rect);
}

// Null until CreateDefaultScrollStyle has run. The pointer stays owned here and is no longer valid
// once the style is destroyed or created anew.
const ScrollView* GetDefaultScrollStyle() { return defaultStyle.get(); }

void CreateDefaultScrollStyle() { defaultStyle = std::make_unique<ScrollView>(&emptyFrame); }

void DestroyDefaultScrollStyle() { defaultStyle.reset(); }

} // namespace OV::VGX
