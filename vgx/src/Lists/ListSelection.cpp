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

struct SortEntry {
    size_t row;
    std::string_view key, text;
};

// The comparison of two rows: of their keys when both have one, else of
// their texts.
int64_t SortDifference(const SortEntry& a, const SortEntry& b)
{
    bool keys = !a.key.empty() && !b.key.empty();
    return keys ? CompareForSort(a.key, b.key) : CompareForSort(a.text, b.text);
}

// A run of neighbouring rows.
using Stretch = std::vector<SortEntry>::iterator;

// Passes over the rows that swap every neighbour pair out of order, until
// one swaps nothing: the list's definition of its order. It is kept for
// stretches where some rows have a key and some have none: there a row can
// compare before a second, the second before a third and the third before
// the first (keys between two keyed rows, texts otherwise), and then where
// the rows end depends on the order of the swaps, not on the comparison
// alone.
void SwapNeighboursUntilSorted(Stretch begin, Stretch end, int32_t direction)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (Stretch m = begin; m != end && m + 1 != end; ++m) {
            if (SortDifference(*m, *(m + 1)) * direction >= 1) {
                std::swap(*m, *(m + 1));
                swapped = true;
            }
        }
    }
}

// The rows of a stretch compared by one kind of text throughout, in the
// order the passes of swaps end in, a character at a time. A text equals
// every text it begins, so no swap ever moves a row past a row whose text
// begins its own: among the rows whose texts share their first depth
// characters, one whose text ends there stays in place and the rows on
// either side of it end as they would alone. Between such rows the
// character at the depth decides where it differs; rows that share it go
// on to the next one. For any order of swaps, two rows end in their given
// order when the text of one begins the other's or a row whose text begins
// both lies between them, and otherwise in the order of their first
// differing character; this sort gives each pair that order.
void SortByCharacters(Stretch begin, Stretch end, bool byKeys, int32_t direction)
{
    auto compared = [byKeys](const SortEntry& entry) { return byKeys ? entry.key : entry.text; };
    struct Group {
        Stretch begin, end;
        size_t depth;
    };
    std::vector<Group> groups{{begin, end, 0}};
    while (!groups.empty()) {
        const Group group = groups.back();
        groups.pop_back();
        auto character = [&](const SortEntry& entry) {
            int32_t c = Upper(int8_t(compared(entry)[group.depth]));
            return direction > 0 ? c : -c;
        };
        auto before = [&](const SortEntry& a, const SortEntry& b) { return character(a) < character(b); };
        for (Stretch run = group.begin; run != group.end;) {
            if (compared(*run).size() == group.depth) {
                ++run;
                continue;
            }
            Stretch runEnd = run;
            while (runEnd != group.end && compared(*runEnd).size() != group.depth)
                ++runEnd;
            if (!std::is_sorted(run, runEnd, before))
                std::stable_sort(run, runEnd, before);
            for (Stretch from = run; from != runEnd;) {
                Stretch to = std::find_if(from, runEnd, [&](const SortEntry& e) { return before(*from, e); });
                groups.push_back({from, to, group.depth + 1});
                from = to;
            }
            run = runEnd;
        }
    }
}

// The rows of a stretch in the order the passes of swaps end in.
void SortStretch(Stretch begin, Stretch end, size_t keyed, int32_t direction)
{
    if (keyed != 0 && keyed != size_t(end - begin))
        SwapNeighboursUntilSorted(begin, end, direction);
    else
        SortByCharacters(begin, end, keyed != 0, direction);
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
    // A direction of 0 never swaps.
    int32_t direction = columns[column].sortDirection;
    if (direction == 0)
        return;
    // The compared texts gathered in one block first: the comparisons then
    // walk memory in order rather than every row's own, which decides the
    // time once the rows outgrow the caches.
    size_t total = 0;
    for (const auto& row : rows)
        total += row->sortKeys[column].size() + row->texts[column].size();
    std::string gathered;
    gathered.reserve(total);
    std::vector<SortEntry> entries;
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
    // A row with neither key nor text compares equal to every row, so no
    // swap moves it and no row passes it: the rows between two such rows
    // end as they would alone.
    for (size_t start = 0; start < entries.size();) {
        size_t end = start;
        size_t keyed = 0;
        while (end < entries.size() && !(entries[end].key.empty() && entries[end].text.empty())) {
            keyed += entries[end].key.empty() ? 0 : 1;
            ++end;
        }
        SortStretch(entries.begin() + std::ptrdiff_t(start), entries.begin() + std::ptrdiff_t(end), keyed,
                    direction);
        start = end + 1;
    }
    std::vector<std::unique_ptr<ListRow>> moved;
    moved.reserve(rows.size());
    for (const SortEntry& entry : entries)
        moved.push_back(std::move(rows[entry.row]));
    rows.swap(moved);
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
