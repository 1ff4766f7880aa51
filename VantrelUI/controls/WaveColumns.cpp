/*
 * Turns a table of {minimum, maximum} pairs into rows and draws them as vertical lines.
 * DrawWaveColumns narrows the table to the columns inside the visible area, asks RowsOfColumn for
 * the rows of each, and carries the previous column's rows along for the join. Rows stay 64-bit
 * until they are drawn, so extreme centres or heights cannot wrap.
 */
#include "VantrelUI/controls/WaveColumns.h"

#include "VantrelUI/controls/DottedLines.h"
#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <utility>

namespace {

int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

} // namespace

WaveColumnRows RowsOfColumn(const WaveColumn& column, int64_t centre, float halfHeight)
{
    if (column.minimum > column.maximum)
        return {centre, centre, true};
    // Rows grow downwards, so the maximum gives the upper row: with centre 50, half height 20 and
    // the pair {-0.5, 0.25}, a is 60, b is 45, and the swap returns rows 45 to 59.
    int64_t a = centre - SaturatingTruncate(double(column.minimum * halfHeight));
    int64_t b = centre - SaturatingTruncate(double(column.maximum * halfHeight));
    if (a > b)
        std::swap(a, b);
    if (a == b)
        ++b;
    return {a, b};
}

void DrawWaveColumns(OV::UIA::Image& image, int64_t left, int64_t centre, float halfHeight,
                     std::span<const WaveColumn> columns, uint32_t colour)
{
    OV::UIA::Rect area = VisibleArea(image);
    if (area.IsEmpty())
        return;
    int64_t count = int64_t(columns.size());
    int64_t first = std::max<int64_t>(area.left - left, 0);
    int64_t end = std::min<int64_t>(int64_t(area.right) - left, count);
    if (first >= end)
        return;
    WaveColumnRows previous{};
    if (first > 0)
        previous = RowsOfColumn(columns[size_t(first - 1)], centre, halfHeight);
    for (int64_t i = first; i < end; ++i) {
        WaveColumnRows rows = RowsOfColumn(columns[size_t(i)], centre, halfHeight);
        int32_t x = int32_t(left + i);
        if (rows.empty) {
            previous = rows;
            continue;
        }
        // The rows are cut to the visible area before they become 32-bit
        // lengths; the cut changes nothing that shows.
        int64_t top = std::max<int64_t>(rows.top, int64_t(area.top) - 1);
        int64_t bottom = std::min<int64_t>(rows.bottom, int64_t(area.bottom) + 1);
        if (top < bottom)
            image.DrawVerticalLine(x, int32_t(top), int32_t(bottom - top), colour);
        // Column 0 has no predecessor: previous is then still zeroed and not marked empty, so
        // without the test on i it would be joined to row 0.
        if (i > 0 && !previous.empty) {
            if (previous.bottom < rows.top)
                image.DrawLine(x - 1, Hold(previous.bottom), x, Hold(rows.top + 1), colour);
            if (rows.bottom < previous.top)
                image.DrawLine(x - 1, Hold(previous.top), x, Hold(rows.bottom - 1), colour);
        }
        previous = rows;
    }
}
