// Which rows are selected, by calls and by the rubber band, and the order
// of the rows after a sort.
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/DeletionWatch.h"

#include <algorithm>
#include <string_view>

namespace OV::VGX {

namespace {

// Upper case as the C locale has it, whatever the process's locale.
int32_t Upper(int8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The difference of the first pair of characters that differ (as signed
// bytes, upper-cased); 0 when either text ends first, so a text equals
// every text it begins.
int32_t CompareForSort(std::string_view a, std::string_view b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        int32_t d = Upper(int8_t(a[i])) - Upper(int8_t(b[i]));
        if (d != 0)
            return d;
    }
    return 0;
}

} // namespace

bool ListControl::Notify(int32_t message, int32_t code, void* event, int32_t row, int32_t column, bool onHeader,
                         bool onIcon, bool* handled)
{
    DeletionWatch watch(watchable_);
    ListNotification record{code, event, row, column, uint8_t(onHeader ? 1 : 0), uint8_t(onIcon ? 1 : 0)};
    bool answer = NotifyListeners(message, &record, false);
    if (handled != nullptr)
        *handled = answer;
    return !watch.Deleted();
}

void ListControl::SetRowSelected(int32_t row, bool select, bool notify, bool onIcon)
{
    if (GetRow(row) == nullptr)
        return;
    if (select && selectionMode != 2) {
        DeletionWatch watch(watchable_);
        DeselectAll(notify);
        if (watch.Deleted())
            return;
    }
    // A listener may have emptied the list meanwhile.
    ListRow* target = GetRow(row);
    if (selectionMode == 0 || target == nullptr || (target->selected != 0) == select)
        return;
    if (select) {
        anchorRow = row;
        target->selected = 1;
        target->selectionStamp = ++selectionCounter;
    } else {
        if (anchorRow == row)
            anchorRow = -1;
        target->selected = 0;
        target->selectionStamp = 0;
    }
    if (notify && !Notify(select ? ListMessageRowSelected : ListMessageRowDeselected, 0, nullptr, row, -1, false,
                          onIcon))
        return;
    Invalidate(0);
}

void ListControl::DeselectAll(bool notify)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (notify && rows[i]->selected && !Notify(ListMessageRowDeselected, 0, nullptr, int32_t(i), -1, false, false))
            return;
    }
    for (const auto& row : rows) {
        row->selected = 0;
        row->selectionStamp = 0;
    }
    anchorRow = -1;
    selectionCounter = 0;
    Invalidate(0);
}

void ListControl::Sort(int32_t column)
{
    if (column < 0 || column >= ListColumnCount)
        return;
    int32_t direction = columns[column].sortDirection;
    // The compared texts gathered in one block first: the passes then walk
    // memory in order rather than every row's own, which decides the time
    // once the rows outgrow the caches.
    size_t total = 0;
    for (const auto& row : rows)
        total += row->sortKeys[column].size() + row->texts[column].size();
    std::string gathered;
    gathered.reserve(total);
    struct Entry {
        size_t row;
        std::string_view key, text;
    };
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& key = rows[i]->sortKeys[column];
        const std::string& text = rows[i]->texts[column];
        size_t at = gathered.size();
        gathered += key;
        gathered += text;
        std::string_view both(gathered.data() + at, key.size() + text.size());
        entries.push_back({i, both.substr(0, key.size()), both.substr(key.size())});
    }
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t m = 0; m + 1 < entries.size(); ++m) {
            const Entry& a = entries[m];
            const Entry& b = entries[m + 1];
            bool keys = !a.key.empty() && !b.key.empty();
            int64_t d = keys ? CompareForSort(a.key, b.key) : CompareForSort(a.text, b.text);
            if (d * direction >= 1) {
                std::swap(entries[m], entries[m + 1]);
                swapped = true;
            }
        }
    }
    std::vector<std::unique_ptr<ListRow>> sorted;
    sorted.reserve(rows.size());
    for (const Entry& entry : entries)
        sorted.push_back(std::move(rows[entry.row]));
    rows.swap(sorted);
}

void ListControl::SelectByBand(bool keepOthers)
{
    // Right and bottom edges are exclusive as everywhere: a band with no
    // width or no height meets no row.
    OV::UIA::Rect band = GetBandRect();
    int32_t width = 0, height = 0;
    GetContentSize(width, height);
    int64_t rowHeight = GetLineStep();
    int64_t left = int64_t(GetViewRect().left) + GetScrollOffset().x;
    int64_t top = int64_t(GetRowsArea().top) + GetScrollOffset().y;
    DeletionWatch watch(watchable_);
    for (size_t i = 0; i < rows.size(); ++i) {
        int64_t y = top + int64_t(i) * rowHeight;
        bool meets = width > 0 && rowHeight > 0 && !band.IsEmpty() && left < band.right &&
                     band.left < left + width && y < band.bottom && band.top < y + rowHeight;
        if (meets)
            SetRowSelected(int32_t(i), true, true, false);
        else if (!keepOthers)
            SetRowSelected(int32_t(i), false, true, false);
        if (watch.Deleted())
            return;
    }
}

void ListControl::FollowPoint(int32_t x, int32_t y)
{
    OV::UIA::Rect area = GetRowsArea();
    OV::UIA::Point offset = GetScrollOffset();
    int64_t dx = 0, dy = 0;
    if (x < area.left)
        dx = int64_t(area.left) - x;
    else if (x >= area.right)
        dx = int64_t(area.right) - x;
    if (y < area.top)
        dy = int64_t(area.top) - y;
    else if (y >= area.bottom)
        dy = int64_t(area.bottom) - y;
    if (dx == 0 && dy == 0)
        return;
    ScrollTo(ClampToInt32(offset.x + dx), ClampToInt32(offset.y + dy));
    Invalidate(0);
}

} // namespace OV::VGX
