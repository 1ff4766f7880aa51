/*
 * Fits the scrolling form to its list and scrolls rows into view. FitToContent measures the list,
 * hands its row count to the check column and sets the form's size, which in turn runs LayOut to
 * place both controls. Scroll positions set here are zero or negative, so the first visible line
 * is the negated position.
 */
#include "VantrelUI/browser/ListForm.h"

#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/controls/CheckBoxArray.h"

#include <algorithm>
#include <cstdint>

namespace {

// The list's own bar would stand in this much of its width.
constexpr int32_t BarAllowance = 16;

} // namespace

ListControlEx* ListForm::GetList() const { return dynamic_cast<ListControlEx*>(FindControl(ContentId)); }

void ListForm::LayOut(OV::UIA::Size size)
{
    ListControlEx* list = GetList();
    if (list == nullptr)
        return;
    const int32_t left = ContentLeft();
    // The list reaches past the content area on all sides: with left 20 and width 300 it spans 18
    // to 328.
    list->SetRect({left - 2, -2, left + size.width + 8, size.height + 8});
    if (CheckBoxArray* column = GetCheckColumn()) {
        const OV::UIA::Rect& rect = column->GetRect();
        // Starts one line step down, so that the boxes stand beside the rows and not the header.
        column->SetRect({rect.left, list->GetLineStep(), rect.right, list->GetRect().bottom});
        column->Invalidate(0);
    }
    list->Invalidate(0);
}

void ListForm::FitToContent()
{
    ListControlEx* list = GetList();
    if (list == nullptr)
        return;
    int32_t width = 0, height = 0;
    list->GetContentSize(width, height);
    if (fixedContentWidth >= 0) {
        const OV::UIA::Rect& rect = list->GetRect();
        width = fixedContentWidth - BarAllowance;
        list->SetRect({rect.left, rect.top, rect.left + width, rect.bottom});
    }
    width += ContentLeft();
    FitColumn(list->GetRowCount(), list->GetLineStep());
    SetSize({width, height});
}

void ListForm::MakeRowVisible(int32_t row)
{
    ListControlEx* list = GetList();
    if (list == nullptr || row < 0 || row >= list->GetRowCount())
        return;
    const int64_t rowHeight = list->GetLineStep();
    // A shown header counts as one more row: with steps of 20 and no offsets, row 4 runs from 100
    // to 120.
    const int64_t top = int64_t(list->GetViewRect().top) + list->GetScrollOffset().y +
                        (int64_t(row) + (list->IsHeaderShown() ? 1 : 0)) * rowHeight;
    const int64_t bottom = top + rowHeight;
    OV::VGX::ScrollView& view = GetScrollView();
    const OV::UIA::Point position = view.GetScrollPosition();
    const int64_t shownTop = -int64_t(position.y), shownHeight = view.GetViewRect().Height();
    // For a row ending at 120, a view 90 high at position 0 moves to -30, just enough to show the
    // bottom edge.
    int64_t y = position.y;
    if (top < shownTop)
        y = -top;
    else if (bottom > shownTop + shownHeight)
        y = shownHeight - bottom;
    // The lower limit keeps the negated position within int32_t, and the upper one stops scrolling
    // above the top.
    view.SetScrollPosition(position.x, int32_t(std::clamp<int64_t>(y, INT32_MIN + 1, 0)));
    SetDirtyFlag();
}
