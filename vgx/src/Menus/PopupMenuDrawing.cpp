// How an open menu draws itself and its open sub-menus: a body with cut
// corners and a shadow, a scroll bar when the items do not fit, and the
// rows with their texts, separators, check marks and sub-menu arrows.
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <cmath>

namespace OV::VGX {

namespace {

constexpr int32_t ShortestThumb = 4;
constexpr int32_t ArrowLines[] = {7, 5, 3, 1};
constexpr int32_t CheckLines[] = {1, 3, 5, 3, 1};

void Line(OV::UIA::Image& image, int32_t x0, int32_t x1, int32_t y, uint32_t colour)
{
    if (x1 > x0)
        image.DrawHorizontalLine(x0, y, x1 - x0, colour);
}

} // namespace

// Paints back to front: body, scroll bar, rows, then the sub-menus, which thus lie over their
// parent. A closed menu stops after Control::Draw and does not reach its sub-menus.
void PopupMenu::Draw(OV::UIA::Image& image)
{
    Control::Draw(image);
    if (!open_)
        return;
    DrawBody(image);
    if (hasScrollBar_)
        DrawScrollBar(image);
    DrawItems(image);
    for (const auto& item : items_)
        if (item->subMenu != nullptr)
            item->subMenu->Draw(image);
}

void PopupMenu::DrawBody(OV::UIA::Image& image) const
{
    const OV::UIA::Rect& m = menuRect_;
    int32_t s = shadowSize;
    int32_t bodyRight = m.right - s, bodyBottom = m.bottom - s;
    for (int32_t y = m.top; y < bodyBottom; ++y) {
        bool end = y == m.top || y == bodyBottom - 1;
        int32_t from = m.left + (end ? 1 : 0), to = bodyRight - (end ? 1 : 0);
        if (y >= itemsArea_.top && y < itemsArea_.bottom) {
            // The item rows paint the items area themselves.
            Line(image, from, itemsArea_.left, y, background);
            Line(image, itemsArea_.right, to, y, background);
        } else {
            Line(image, from, to, y, background);
        }
        if (y >= m.top + s) {
            // The shadow's first row starts one pixel further right. On the body's last row it
            // starts one pixel further left, to fill the corner the body leaves out there.
            int32_t shadowFrom = bodyRight + (y == m.top + s ? 1 : 0) - (y == bodyBottom - 1 ? 1 : 0);
            Line(image, shadowFrom, m.right, y, shadow);
        }
    }
    for (int32_t y = bodyBottom; y < m.bottom; ++y) {
        bool last = y == m.bottom - 1;
        Line(image, m.left + s + (last ? 1 : 0), m.right - (last ? 1 : 0), y, shadow);
    }
}

// Works out trackRect_ and thumbRect_ afresh at each draw; HitsThumb tests the mouse against the
// latter.
void PopupMenu::DrawScrollBar(OV::UIA::Image& image)
{
    trackRect_ = {itemsArea_.right + margin, itemsArea_.top, itemsArea_.right + margin + scrollBarWidth,
                  itemsArea_.bottom};
    const OV::UIA::Rect& t = trackRect_;
    // The outline without its corners.
    Line(image, t.left + 1, t.right - 1, t.top, frame);
    Line(image, t.left + 1, t.right - 1, t.bottom - 1, frame);
    if (t.Height() > 2) {
        image.DrawVerticalLine(t.left, t.top + 1, t.Height() - 2, frame);
        image.DrawVerticalLine(t.right - 1, t.top + 1, t.Height() - 2, frame);
    }
    OV::UIA::Rect inner{t.left + 2, t.top + 2, t.right - 2, t.bottom - 2};
    int32_t width = 0, content = 0;
    GetContentSize(width, content);
    int64_t length = inner.Height();
    // The thumb takes length / content of the inner track. An items area 100 high leaves an inner
    // track of 96, and content 400 high gives 96 * 96 / 400 = 23. The 64-bit product cannot
    // overflow.
    int64_t thumb = content > 0 ? length * length / content : length;
    // The upper limit is applied last, so it wins over ShortestThumb in an items area less than 8
    // high.
    thumb = std::min<int64_t>(std::max<int64_t>(thumb, ShortestThumb), itemsArea_.Height() - ShortestThumb);
    int32_t hidden = content - itemsArea_.Height();
    // scrollOffset_ goes negative as the content moves up. In the same example 300 are hidden, and
    // an offset of -150 puts the thumb at half of 96 - 23, cut to 36, below inner.top.
    int32_t top = inner.top +
                  (hidden > 0 ? int32_t(std::trunc(double(-scrollOffset_) / hidden * double(length - thumb))) : 0);
    thumbRect_ = {inner.left, top, inner.right, top + int32_t(thumb)};
    if (thumb > 0 && inner.Width() > 0)
        image.FillRect(inner.left, top, inner.Width(), int32_t(thumb), frame);
}

void PopupMenu::DrawItems(OV::UIA::Image& image)
{
    if (itemsArea_.IsEmpty())
        return;
    // Every row is drawn, even one scrolled out of view, and the text width ignores the check
    // column, so the clip is what keeps the rows inside the area.
    OV::UIA::ClipScope scope(image, itemsArea_);
    Font* font = RootFont();
    int32_t rowHeight = RowHeight();
    int32_t checkColumn = CheckColumn();
    int32_t width = itemsArea_.Width();
    for (size_t i = 0; i < items_.size(); ++i) {
        const PopupMenuItem& item = *items_[i];
        int32_t top = itemsArea_.top + scrollOffset_ + int32_t(i) * rowHeight;
        bool hovered = int32_t(i) == hover_;
        image.FillRect(itemsArea_.left, top, width, rowHeight, hovered ? hoverBackground : background);
        if (item.separator != 0 && item.text.empty()) {
            image.DrawHorizontalLine(itemsArea_.left, top + rowHeight / 2, width, frame);
            continue;
        }
        if (font != nullptr) {
            int32_t x = itemsArea_.left + checkColumn;
            if (hovered && highlightText)
                font->DrawHighlightedText(image, x, top, width, font->GetHeight(), item.text.c_str());
            else
                font->DrawText(image, x, top, width, font->GetHeight(), item.text.c_str());
        }
        int32_t middle = int32_t(std::trunc(top + rowHeight * 0.5));
        if (item.subMenu != nullptr) {
            // The lines shrink by two and start one pixel lower each time, which makes a triangle
            // pointing right. Taking off 3.5, half the first line's length, centres it in the row.
            int32_t x = itemsArea_.right - checkSize - 4;
            int32_t y = int32_t(std::trunc(top + rowHeight * 0.5 - 3.5));
            for (int32_t k = 0; k < 4; ++k)
                image.DrawVerticalLine(x + k, y + k, ArrowLines[k], frame);
        }
        if (item.checkState == ItemChecked) {
            // Each line is centred on middle, so the five form a diamond: the longest covers
            // middle - 2 to middle + 2.
            for (int32_t k = 0; k < 5; ++k)
                image.DrawVerticalLine(itemsArea_.left + k, middle - CheckLines[k] / 2, CheckLines[k], frame);
        }
    }
}

} // namespace OV::VGX
