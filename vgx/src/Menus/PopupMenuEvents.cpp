// How the root of a menu tree answers the mouse for the whole tree: presses
// open, choose or cancel, releases choose once the opening guard ran out,
// moves hover items and open sub-menus or drag the scroll thumb, and the
// wheel scrolls. The menu has no keyboard handling.
#include "vgx/src/Menus/PopupMenu.h"

#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>
#include <cmath>

namespace OV::VGX {

namespace {

constexpr int32_t MinimumThumbHit = 16;
constexpr int32_t WheelNotch = 120;
constexpr uint32_t CtrlKey = 0x20000000;

bool Inside(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return !rect.IsEmpty() && x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

} // namespace

// Inverts the row position used by DrawItems. With the pointer 10 below the area's top,
// scrollOffset_ -30 and rows 20 high, (10 + 30) / 20 gives item 2. Separators get an index too;
// Choose sorts them out.
int32_t PopupMenu::ItemAt(int32_t x, int32_t y) const
{
    if (!Inside(itemsArea_, x, y))
        return -1;
    int32_t index = (y - scrollOffset_ - itemsArea_.top) / RowHeight();
    // Below the last item there is none.
    return index < int32_t(items_.size()) ? index : -1;
}

// Searches depth first. An open sub-menu is tested before its own sub-menus, so where they overlap
// the outer one takes the point.
PopupMenu* PopupMenu::OpenSubMenuAt(int32_t x, int32_t y)
{
    for (const auto& item : items_) {
        PopupMenu* sub = item->subMenu.get();
        if (sub == nullptr)
            continue;
        if (sub->open_ && Inside(sub->menuRect_, x, y))
            return sub;
        if (PopupMenu* deeper = sub->OpenSubMenuAt(x, y))
            return deeper;
    }
    return nullptr;
}

PopupMenu* PopupMenu::MenuAt(int32_t x, int32_t y)
{
    if (openTree_ == nullptr)
        return nullptr;
    if (openTree_->open_ && Inside(openTree_->menuRect_, x, y))
        return openTree_;
    return openTree_->OpenSubMenuAt(x, y);
}

bool PopupMenu::HitsThumb(int32_t x, int32_t y) const
{
    OV::UIA::Rect band = thumbRect_;
    // A thin thumb gets a taller band to grab, on a copy, so the drawn thumb stays as it is. A
    // thumb from 50 to 56 has its middle at 53 and is hit from 45 up to, but not including, 61.
    if (band.Height() < MinimumThumbHit) {
        int32_t middle = band.top + band.Height() / 2;
        band.top = middle - MinimumThumbHit / 2;
        band.bottom = band.top + MinimumThumbHit;
    }
    return Inside(band, x, y);
}

bool PopupMenu::OnEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventTimerTick:
        // Timer ticks run down the guard during which OnRelease chooses nothing.
        if (guard_ > 0)
            --guard_;
        return false;
    case OV::UIA::EventMouseButton: {
        auto* mouse = static_cast<OV::UIA::MouseButtonEvent*>(data);
        if (mouse->action == 1)
            return OnPress(mouse);
        if (mouse->action == 2)
            return OnRelease(mouse);
        return false;
    }
    case OV::UIA::EventMouseMove:
        return OnMove(static_cast<const OV::UIA::MouseMoveEvent*>(data));
    case OV::UIA::EventMouseWheel:
        return OnWheel(static_cast<const OV::UIA::MouseWheelEvent*>(data));
    case EventCaptureCancelled:
        if (openTree_ != nullptr) {
            // The redraw is requested while the tree is still open, before CloseAll; OnPress and
            // Choose keep the same order.
            RedrawOpenTree();
            CloseAll();
            PopupMenuClosed closed{EventCaptureCancelled, data};
            Notify(MessageMenuClosed, &closed);
        }
        return true;
    default:
        return false;
    }
}

bool PopupMenu::OnPress(OV::UIA::MouseButtonEvent* mouse)
{
    // A press ends the guard at once, so the release after a press on an open menu is not
    // swallowed.
    guard_ = 0;
    bool left = mouse->button == 1, right = mouse->button == 2;
    if (openTree_ == nullptr) {
        bool opens = (left && (openMode == OpenByLeftButton || openMode == OpenByEitherButton)) ||
                     (right && (openMode == OpenByRightButton || openMode == OpenByEitherButton));
        if (!opens)
            return false;
        Popup(mouse->x, mouse->y, nullptr, false, true);
        RedrawOpenTree();
        return true;
    }
    if (!left)
        return false;
    PopupMenu* under = MenuAt(mouse->x, mouse->y);
    PopupMenu* target = under != nullptr ? under : this;
    if (target->hasScrollBar_ && target->HitsThumb(mouse->x, mouse->y)) {
        // The drag is anchored here: OnMove works from the press position and the offset at that
        // time, so rounding does not add up from move to move.
        target->dragging_ = true;
        target->dragStartY_ = mouse->y;
        target->dragStartOffset_ = target->scrollOffset_;
        return true;
    }
    if (under != nullptr) {
        // The press counts as handled even when Choose refuses the item; the tree then stays open.
        Choose(under, under->ItemAt(mouse->x, mouse->y), OV::UIA::EventMouseButton, mouse);
        return true;
    }
    RedrawOpenTree();
    CloseAll();
    PopupMenuClosed closed{OV::UIA::EventMouseButton, mouse};
    Notify(MessageMenuClosed, &closed);
    return true;
}

bool PopupMenu::OnRelease(OV::UIA::MouseButtonEvent* mouse)
{
    if (guard_ > 0)
        return true;
    PopupMenu* under = MenuAt(mouse->x, mouse->y);
    PopupMenu* target = under != nullptr ? under : this;
    // A release that ends a drag does only that and chooses nothing.
    if (target->dragging_)
        target->dragging_ = false;
    else if (Inside(GetRect(), mouse->x, mouse->y) && under != nullptr)
        Choose(under, under->ItemAt(mouse->x, mouse->y), OV::UIA::EventMouseButton, mouse);
    return true;
}

bool PopupMenu::OnMove(const OV::UIA::MouseMoveEvent* move)
{
    PopupMenu* under = MenuAt(move->x, move->y);
    if (under == nullptr)
        return false;
    if (under->dragging_) {
        int32_t width = 0, content = 0;
        under->GetContentSize(width, content);
        int32_t shown = under->itemsArea_.Height();
        // One pixel of thumb travel stands for 1 / fraction pixels of content. With 100 of 400
        // shown the fraction is 0.25, so dragging down by 10 lowers the offset by 40. When
        // everything fits it is 1.0.
        double fraction = content > shown && content > 0 ? double(shown) / content : 1.0;
        under->scrollOffset_ =
            under->dragStartOffset_ + int32_t(std::trunc((under->dragStartY_ - move->y) / fraction));
        under->ClampScroll();
        Invalidate(0);
        return true;
    }
    int32_t index = under->ItemAt(move->x, move->y);
    // Set before the index test, so the wheel also scrolls a menu whose border or scroll bar the
    // pointer is over. The hovered item and its sub-menu then stay as they are.
    menuUnderMouse_ = under;
    if (index == -1)
        return false;
    bool changed = false;
    if (index != under->hover_) {
        if (const PopupMenuItem* previous = under->GetItem(under->hover_); previous != nullptr && previous->subMenu) {
            previous->subMenu->HideSubMenus();
            previous->subMenu->Hide(false);
        }
        // Must be set before the Popup call below, which takes the sub-menu's position from
        // hover_.
        under->hover_ = index;
        changed = true;
    }
    PopupMenu* sub = under->items_[size_t(index)]->subMenu.get();
    if (sub != nullptr && !sub->open_) {
        const PopupMenu* root = Root();
        sub->Popup(under->menuRect_.right + 1, under->menuRect_.top + root->margin + root->RowHeight() * under->hover_,
                   nullptr, false, false);
        changed = true;
    }
    if (changed)
        RedrawOpenTree();
    return changed;
}

bool PopupMenu::OnWheel(const OV::UIA::MouseWheelEvent* wheel)
{
    PopupMenu* target = menuUnderMouse_ != nullptr ? menuUnderMouse_ : this;
    int32_t step = (wheel->modifiers & CtrlKey) != 0 ? target->itemsArea_.Width() : target->RowHeight();
    // A full notch moves by one step and part of a notch by part of it: a delta of -60 with rows
    // 20 high lowers the offset by 10.
    target->scrollOffset_ += int32_t(std::trunc(double(wheel->delta) * step / WheelNotch));
    target->ClampScroll();
    Invalidate(0);
    return true;
}

bool PopupMenu::Choose(PopupMenu* menu, int32_t index, int32_t reason, void* event)
{
    chosen_ = false;
    const PopupMenuItem* item = menu != nullptr ? menu->GetItem(index) : nullptr;
    // A refused item leaves the tree open and sends no message.
    if (item == nullptr || item->separator != 0 || item->subMenu != nullptr)
        return false;
    if (openTree_ != nullptr)
        openTree_->ClearSelections();
    chosen_ = true;
    menu->selected_ = index;
    PopupMenuItem& chosen = *menu->items_[size_t(index)];
    if (chosen.checkState == ItemChecked)
        chosen.checkState = ItemCheckable;
    else if (chosen.checkState == ItemCheckable)
        chosen.checkState = ItemChecked;
    RedrawOpenTree();
    CloseAll();
    // Listeners hear of the closing before the choice. Both records live on this method's stack,
    // so a listener must not keep pointers to them.
    PopupMenuClosed closed{reason, event};
    Notify(MessageMenuClosed, &closed);
    PopupMenuChosen record{reason, event, index, menu};
    Notify(MessageCommitted, &record);
    return true;
}

} // namespace OV::VGX
