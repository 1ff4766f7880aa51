/*
 * Works out scroll bars, thumbs and buttons for a control's content and turns mouse, wheel and
 * timer events into a scroll offset. Layout decides which bars show, sets the view rectangle and
 * holds the offset to the content; PlaceBars derives the bar rectangles from that state, so Draw
 * runs it after Layout. The event handlers test the mouse against the rectangles that PlaceBars
 * last left. Press starts a button press, a thumb drag or a page repeat, Move and Tick carry on
 * the last two, and Release ends them.
 */
#include "vgx/src/Controls/ScrollControl.h"

#include "vgx/src/Detail/ScrollGeometry.h"

#include <algorithm>

namespace OV::VGX {

namespace {

// A page is 85 percent of the view, so part of the old content stays in sight: a view of 200
// pixels steps by 170.
constexpr double PageFraction = 0.85;
// Serves both as the timer's period and as the number of ticks between two pages, so a change here
// counts twice.
constexpr int32_t RepeatPeriod = 5;

// Border and bar thickness are the derived control's to choose: every sum
// in 64 bits, every rectangle held to 32.
OV::UIA::Rect Inset(const OV::UIA::Rect& rect, int64_t by)
{
    return HeldRect(rect.left + by, rect.top + by, rect.right - by, rect.bottom - by);
}

OV::UIA::Rect Square(int64_t left, int64_t top, int64_t side) { return HeldRect(left, top, left + side, top + side); }

} // namespace

void ScrollControl::Attach(Form* form)
{
    Control::Attach(form);
    Layout();
}

OV::UIA::Point ScrollControl::SetScrollOffset(int32_t x, int32_t y)
{
    int32_t cw = 0, ch = 0;
    GetContentSize(cw, ch);
    // Works with view_ as the last Layout left it, so after a change of size Layout has to run
    // first.
    offset_ = {HoldScrollPosition(x, view_.Width(), cw), HoldScrollPosition(y, view_.Height(), ch)};
    return offset_;
}

void ScrollControl::Layout()
{
    const OV::UIA::Rect& rect = GetRect();
    // A shown bar costs its thickness and one more border, the gap between the view and the bar.
    int64_t space = int64_t(barThickness) + border;
    view_ = Inset(rect, border);
    if (forceHorizontalBar && forceVerticalBar) {
        horizontalShown_ = verticalShown_ = true;
    } else {
        int32_t cw = 0, ch = 0;
        GetContentSize(cw, ch);
        int64_t width = int64_t(rect.right) - rect.left - 2 * int64_t(border);
        int64_t height = int64_t(rect.bottom) - rect.top - 2 * int64_t(border);
        // Each bar takes room from the other axis. With a free area of 200 by 100, space 15 and
        // content of 210 by 90, the height fits at first but the width does not; the horizontal
        // bar then leaves 85 rows, so the vertical bar shows too and the view becomes 185 by 85.
        verticalShown_ = height < ch || forceVerticalBar;
        horizontalShown_ = (verticalShown_ ? width - space : width) < cw || forceHorizontalBar;
        // The horizontal bar's height may leave the content too high.
        verticalShown_ = verticalShown_ || (horizontalShown_ && height - space < ch);
    }
    view_ = HeldRect(view_.left, view_.top, view_.right - (verticalShown_ ? space : 0),
                     view_.bottom - (horizontalShown_ ? space : 0));
    // Forced bars or not, the offset is held to the content again, which
    // asks for the content size once: an offset must not stay past a
    // content that shrank.
    SetScrollOffset(offset_.x, offset_.y);
}

int32_t ScrollControl::GetBarSpace() const { return Pixels(int64_t(barThickness) + border); }

void ScrollControl::GetThumbProportions(float& horizontal, float& vertical)
{
    // A call can therefore change the view, the shown bars and the offset, not just report them.
    Layout();
    int32_t cw = 0, ch = 0;
    GetContentSize(cw, ch);
    horizontal = cw > view_.Width() ? float(view_.Width()) / float(cw) : 1.0f;
    vertical = ch > view_.Height() ? float(view_.Height()) / float(ch) : 1.0f;
}

void ScrollControl::PlaceBars()
{
    // Whatever is not placed below stays empty, and Draw skips it.
    horizontalBar_ = verticalBar_ = horizontalThumb_ = verticalThumb_ = {};
    for (OV::UIA::Rect& button : buttons_)
        button = {};
    // The thumb's upper limit in thumbSpan is view - 4, which has to stay above zero.
    if (view_.Width() <= 4 || view_.Height() <= 4)
        return;
    int32_t cw = 0, ch = 0;
    GetContentSize(cw, ch);
    int64_t t = barThickness;
    const OV::UIA::Rect& v = view_;
    // The thumb's length and place along a bar of the given length.
    auto thumbSpan = [](int32_t length, int32_t view, int32_t content, int32_t offset, int32_t& position) {
        double ratio = content > 0 ? double(view) / content : 1.0;
        // Without buttons the inside of a bar is view - 4 long, so the upper limit keeps the thumb
        // within it.
        int32_t size = std::min(std::max(TruncToPixels(ratio * length), 4), view - 4);
        // The share of the scroll range that is used is applied to the room the thumb leaves free.
        // View 200, content 1000, bar 196 and offset -400 give a thumb of 39 at 400 / 800 * 157,
        // cut to 78. Equal content and view would divide by zero.
        position = content == view
                       ? 0
                       : TruncToPixels(-double(offset) / (double(content) - view) * (double(length) - size));
        return size;
    };
    if (verticalShown_) {
        // The bar reaches one pixel into the first button, and the two buttons overlap by one
        // pixel, so that neighbouring outlines share a line. With v.bottom 100 and t 12, the bar
        // ends at 78, the first button spans 77 to 89 and the second 88 to 100.
        OV::UIA::Rect bar = HeldRect(v.right + int64_t(border), v.top, int64_t(v.right) + border + t,
                                     verticalButtons ? v.bottom - 2 * t + 2 : v.bottom);
        // Only the inside is stored, for the thumb and the hit tests; Draw adds the 2 pixels back
        // for the outline.
        verticalBar_ = Inset(bar, 2);
        int32_t position = 0;
        int32_t size = thumbSpan(verticalBar_.Height(), v.Height(), ch, offset_.y, position);
        int64_t top = int64_t(verticalBar_.top) + position;
        verticalThumb_ = HeldRect(verticalBar_.left, top, verticalBar_.right, top + size);
        if (verticalButtons) {
            buttons_[VerticalPlus] = Square(v.right + int64_t(border), v.bottom - 2 * t + 1, t);
            buttons_[VerticalMinus] = Square(v.right + int64_t(border), v.bottom - t, t);
        }
    }
    if (horizontalShown_) {
        OV::UIA::Rect bar = HeldRect(v.left, v.bottom + int64_t(border),
                                     horizontalButtons ? v.right - 2 * t + 2 : v.right, int64_t(v.bottom) + border + t);
        horizontalBar_ = Inset(bar, 2);
        int32_t position = 0;
        int32_t size = thumbSpan(horizontalBar_.Width(), v.Width(), cw, offset_.x, position);
        int64_t left = int64_t(horizontalBar_.left) + position;
        horizontalThumb_ = HeldRect(left, horizontalBar_.top, left + size, horizontalBar_.bottom);
        if (horizontalButtons) {
            // Plus sits at the outer end here, while on the vertical bar minus does.
            buttons_[HorizontalMinus] = Square(v.right - 2 * t + 1, v.bottom + int64_t(border), t);
            buttons_[HorizontalPlus] = Square(v.right - t, v.bottom + int64_t(border), t);
        }
    }
}

void ScrollControl::Draw(OV::UIA::Image& image)
{
    // Both run at each drawing, so a changed content size, thickness or border shows without a
    // further call.
    Layout();
    PlaceBars();
    auto fill = [&](const OV::UIA::Rect& rect, uint32_t colour) {
        if (!rect.IsEmpty())
            image.FillRect(rect.left, rect.top, rect.Width(), rect.Height(), colour);
    };
    for (const OV::UIA::Rect* bar : {&verticalBar_, &horizontalBar_}) {
        if (bar->IsEmpty())
            continue;
        OutlineWithoutCorners(image, Inset(*bar, -2), lineColour);
    }
    fill(verticalThumb_, lineColour);
    fill(horizontalThumb_, lineColour);
    for (int32_t button = 0; button < ButtonCount; ++button) {
        const OV::UIA::Rect& rect = buttons_[button];
        if (rect.IsEmpty())
            continue;
        OutlineWithoutCorners(image, rect, lineColour);
        if (buttonPressed_[button])
            fill(Inset(rect, 1), lineColour);
        DrawPlusMinusGlyph(image, rect, button == HorizontalPlus || button == VerticalPlus,
                           buttonPressed_[button] ? highlightColour : lineColour);
    }
}

bool ScrollControl::OnEvent(int32_t code, void* data)
{
    // The base sees each event first, but its answer is dropped for timer ticks and wheel turns.
    bool answer = Control::OnEvent(code, data);
    switch (code) {
    case OV::UIA::EventTimerTick:
        return Tick();
    case OV::UIA::EventMouseButton: {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (mouse.button != 1)
            return answer;
        // Action 3, a double click, counts as a press, so the second of two quick clicks is not
        // lost.
        bool taken = mouse.action == 2 ? Release(mouse) : (mouse.action == 1 || mouse.action == 3) && Press(mouse);
        return taken || answer;
    }
    case OV::UIA::EventMouseMove:
        return Move(*static_cast<const OV::UIA::MouseMoveEvent*>(data)) || answer;
    case OV::UIA::EventMouseWheel:
        return Wheel(*static_cast<const OV::UIA::MouseWheelEvent*>(data));
    default:
        return answer;
    }
}

bool ScrollControl::Press(const OV::UIA::MouseButtonEvent& mouse)
{
    int32_t x = mouse.x, y = mouse.y;
    bool handled = false;
    // The assignment stands to the left of ||, so both flags are set afresh even after a hit. On
    // the line that the two buttons share, both become pressed.
    if (horizontalButtons)
        for (Button button : {HorizontalPlus, HorizontalMinus})
            handled = (buttonPressed_[button] = ScrollHit(buttons_[button], x, y)) || handled;
    if (verticalButtons)
        for (Button button : {VerticalPlus, VerticalMinus})
            handled = (buttonPressed_[button] = ScrollHit(buttons_[button], x, y)) || handled;
    if (!handled) {
        OV::UIA::Rect verticalHit = ThumbHitArea(verticalThumb_, true);
        OV::UIA::Rect horizontalHit = ThumbHitArea(horizontalThumb_, false);
        auto startDrag = [&](bool& dragging) {
            dragging = true;
            // Move works from this point and offset and not from the previous move, so rounding
            // does not add up during a drag.
            anchor_ = {x, y};
            saved_ = offset_;
            scaleDrag_ = (mouse.modifiers & OV::UIA::ModifierCtrl) != 0;
            dragShift_ = (mouse.modifiers & OV::UIA::ModifierShift) != 0;
        };
        handled = true;
        if (ScrollHit(verticalHit, x, y)) {
            startDrag(draggingVertical_);
        } else if (ScrollHit(verticalBar_, x, y)) {
            // Offsets are 0 or negative, so a click past the thumb needs a negative step to go
            // further into the content.
            int32_t step = TruncToPixels(view_.Height() * PageFraction);
            StartPageRepeat(x, y, 0, y > verticalHit.bottom ? -step : step);
        } else if (ScrollHit(horizontalHit, x, y)) {
            startDrag(draggingHorizontal_);
        } else if (ScrollHit(horizontalBar_, x, y)) {
            int32_t step = TruncToPixels(view_.Width() * PageFraction);
            StartPageRepeat(x, y, x > horizontalHit.right ? -step : step, 0);
        } else {
            handled = false;
        }
    }
    if (handled) {
        CaptureMouse();
        Invalidate(0);
    }
    return handled;
}

// One of dx and dy is zero, and Tick picks the axis by step_.x. The first page moves at once; the
// timer only brings the following ones.
void ScrollControl::StartPageRepeat(int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    click_ = {x, y};
    step_ = {dx, dy};
    repeatForward_ = dx > 0 || dy > 0;
    repeatActive_ = true;
    SetScrollOffset(AddPixels(offset_.x, dx), AddPixels(offset_.y, dy));
    countdown_ = RepeatPeriod;
    StartTimer(0, RepeatPeriod);
}

bool ScrollControl::Tick()
{
    // Other ticks are answered with false, so a derived control can tell that they are not the
    // bars'.
    if (!repeatActive_)
        return false;
    if (--countdown_ > 0)
        return true;
    // The thumb where the present offset draws it: the repeat stops once
    // it has reached the mouse.
    PlaceBars();
    bool going;
    // Forward moves the thumb towards the start of its bar, so paging goes on while the click
    // still lies before the thumb. The timer itself runs until Release.
    if (step_.x != 0)
        going = repeatForward_ ? click_.x < horizontalThumb_.left : click_.x >= horizontalThumb_.right;
    else
        going = repeatForward_ ? click_.y < verticalThumb_.top : click_.y >= verticalThumb_.bottom;
    if (going) {
        SetScrollOffset(AddPixels(offset_.x, step_.x), AddPixels(offset_.y, step_.y));
        Invalidate(0);
    }
    countdown_ = RepeatPeriod;
    return true;
}

bool ScrollControl::Move(const OV::UIA::MouseMoveEvent& mouse)
{
    // Without a drag nothing changes; the answer only says whether the mouse is over the bars or
    // buttons.
    if (!draggingHorizontal_ && !draggingVertical_) {
        for (const OV::UIA::Rect& rect : buttons_)
            if (ScrollHit(rect, mouse.x, mouse.y))
                return true;
        return ScrollHit(horizontalBar_, mouse.x, mouse.y) || ScrollHit(verticalBar_, mouse.x, mouse.y);
    }
    bool vertical = draggingVertical_;
    bool shift = (mouse.modifiers & OV::UIA::ModifierShift) != 0;
    // Shift pressed or let go mid-drag: the drag starts afresh from here.
    if (shift != dragShift_ && !scaleDrag_) {
        // Without a fresh start the new factor would apply to the whole distance since the press,
        // and the content would jump.
        saved_ = offset_;
        anchor_ = {mouse.x, mouse.y};
    }
    dragShift_ = shift;
    int32_t distance = vertical ? anchor_.y - mouse.y : anchor_.x - mouse.x;
    if (scaleDrag_) {
        int32_t extent = vertical ? view_.Height() : view_.Width();
        // The amount covers the whole drag since the press: 50 pixels down in a view of 200 gives
        // -0.25, or -0.0125 with Shift.
        float amount = extent > 0 ? float(distance) / float(extent) : 0.0f;
        if (shift)
            amount *= 0.05f;
        if (vertical ? OnVerticalScaleDrag(amount) : OnHorizontalScaleDrag(amount))
            Invalidate(0);
        return true;
    }
    float horizontalProportion = 1, verticalProportion = 1;
    // This runs Layout, so view_ is current when the offset is held below.
    GetThumbProportions(horizontalProportion, verticalProportion);
    double factor = shift ? (vertical ? fineFactorVertical : fineFactorHorizontal) : 1.0;
    double proportion = vertical ? verticalProportion : horizontalProportion;
    int32_t cw = 0, ch = 0;
    GetContentSize(cw, ch);
    // One thumb pixel is worth 1 / proportion content pixels. At 0.25, moving 10 pixels down from
    // a saved offset of -100 gives -140, or -104 with a fine factor of 0.1. The other axis keeps
    // its saved offset.
    if (vertical)
        offset_ = {saved_.x, HoldScrollPosition(TruncToPixels(saved_.y + distance / proportion * factor),
                                                view_.Height(), ch)};
    else
        offset_ = {HoldScrollPosition(TruncToPixels(saved_.x + distance / proportion * factor), view_.Width(), cw),
                   saved_.y};
    Invalidate(0);
    return true;
}

bool ScrollControl::CallButtonHook(Button button)
{
    switch (button) {
    case HorizontalPlus: return OnHorizontalPlus();
    case HorizontalMinus: return OnHorizontalMinus();
    case VerticalPlus: return OnVerticalPlus();
    case VerticalMinus: return OnVerticalMinus();
    default: return false;
    }
}

bool ScrollControl::Release(const OV::UIA::MouseButtonEvent& mouse)
{
    // Press starts a drag only when no button was hit and no page repeat begins, so nothing else
    // is left to end here.
    if (draggingHorizontal_ || draggingVertical_) {
        if (scaleDrag_) {
            OnScaleDragEnd();
            scaleDrag_ = false;
        }
        draggingHorizontal_ = draggingVertical_ = false;
        if (HasMouseCapture())
            ReleaseMouse();
        return true;
    }
    bool handled = false;
    bool redrawn = false;
    // A button reports only when the press began on it.
    for (Button button : {HorizontalMinus, HorizontalPlus, VerticalMinus, VerticalPlus}) {
        bool shown = button == HorizontalMinus || button == HorizontalPlus ? horizontalShown_ && horizontalButtons
                                                                           : verticalShown_ && verticalButtons;
        // The loop stops at the first hook that answers true, so a press on the shared line of two
        // buttons has one effect at most.
        if (!shown || !buttonPressed_[button] || !ScrollHit(buttons_[button], mouse.x, mouse.y) ||
            !CallButtonHook(button))
            continue;
        SetScrollOffset(offset_.x, offset_.y);
        Invalidate(0);
        handled = redrawn = true;
        break;
    }
    // The pressed look has to go even when the mouse was let go elsewhere or the hook answered
    // false.
    if (std::any_of(std::begin(buttonPressed_), std::end(buttonPressed_), [](bool pressed) { return pressed; })) {
        std::fill(std::begin(buttonPressed_), std::end(buttonPressed_), false);
        if (HasMouseCapture())
            ReleaseMouse();
        if (!redrawn)
            Invalidate(0);
        handled = true;
    }
    if (repeatActive_) {
        if (HasMouseCapture())
            ReleaseMouse();
        StopTimer(0);
        repeatActive_ = false;
        handled = true;
    }
    return handled;
}

bool ScrollControl::Wheel(const OV::UIA::MouseWheelEvent& wheel)
{
    bool shift = (wheel.modifiers & OV::UIA::ModifierShift) != 0;
    int32_t unit = (wheel.modifiers & OV::UIA::ModifierCtrl) != 0 ? view_.Width() : GetLineStep();
    // A full notch is a delta of 120. Multiplying first keeps parts of a notch: delta 30 with a
    // line step of 20 moves 5 pixels, but with a step of 1 it moves none.
    int64_t amount = int64_t(wheel.delta) * unit / 120;
    int32_t x = offset_.x, y = offset_.y;
    // The signs differ by axis: a positive delta raises y, towards the top of the content, but
    // lowers x, towards its right end.
    if (wheelOrientation == 1) {
        if (shift)
            x = AddPixels(x, -amount);
        else
            y = AddPixels(y, amount);
    } else if (wheelOrientation == 0) {
        if (shift)
            y = AddPixels(y, amount);
        else
            x = AddPixels(x, -amount);
    }
    SetScrollOffset(x, y);
    Invalidate(0);
    return true;
}

} // namespace OV::VGX
