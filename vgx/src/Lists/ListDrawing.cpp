// How the list draws itself: its background, the bars, the header titles,
// the visible rows with their cells, grid lines, icons and fills, the drop
// marker and the rubber band.
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Resources/Font.h"

#include <algorithm>

namespace OV::VGX {

namespace {

constexpr size_t LongestShortened = 255;
constexpr uint32_t DropMarkerColour = 0x80FF0000;
constexpr int32_t DropMarkerHeight = 3;

// Takes 64-bit values so that callers can add up positions without overflow; clamping comes last.
// A width or height of 0 or less draws nothing, so a gap of 0 needs no test in the callers.
void Fill(OV::UIA::Image& image, int64_t x, int64_t y, int64_t width, int64_t height, uint32_t colour)
{
    if (width > 0 && height > 0)
        image.FillRect(ClampToInt32(x), ClampToInt32(y), ClampToInt32(width), ClampToInt32(height), colour);
}

// Right and bottom edges are exclusive: 0 to 10 and 10 to 20 only touch and do not meet.
bool Meets(const OV::UIA::Rect& a, const OV::UIA::Rect& b)
{
    return !a.IsEmpty() && !b.IsEmpty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// The part of the cell that the image's clip lets through: a panel fills
// all of the clip it is given, so it must not get more than its own cell.
OV::UIA::Rect ClipToCell(const OV::UIA::Image& image, const OV::UIA::Rect& cell)
{
    if (!image.IsClipping())
        return cell;
    const OV::UIA::Rect& clip = image.GetClipRect();
    return {std::max(cell.left, clip.left), std::max(cell.top, clip.top), std::min(cell.right, clip.right),
            std::min(cell.bottom, clip.bottom)};
}

} // namespace

std::string ShortenText(const Font* font, const std::string& text, int32_t width)
{
    std::string shortened = text.substr(0, LongestShortened);
    if (font == nullptr)
        return shortened;
    auto fits = [&] { return font->GetTextWidth(shortened.c_str(), int32_t(shortened.size())) <= width; };
    // Each pass drops the previous "~" together with one more character: "Hello" becomes "Hell~",
    // then "Hel~", then "He~". At last = 1 only "~" is left and the loop ends, whether it fits or
    // not. Empty text stays empty.
    for (size_t last = shortened.size(); last > 0 && !fits(); --last) {
        shortened.resize(last - 1);
        shortened += '~';
    }
    return shortened;
}

void ListControl::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    // An alpha byte of 0 means no background. The fill comes before the base class draws, so it
    // cannot cover the bars.
    if ((highlightColour >> 24) != 0)
        Fill(image, rect.left, rect.top, rect.Width(), rect.Height(), highlightColour);
    ScrollControl::Draw(image);
    OV::UIA::ClipScope inView(image, GetViewRect());
    if (IsHeaderShown())
        DrawHeader(image);
    OV::UIA::Rect area = GetRowsArea();
    {
        OV::UIA::ClipScope inRows(image, area);
        int64_t rowHeight = GetLineStep();
        int64_t x = int64_t(GetViewRect().left) + GetScrollOffset().x;
        int64_t top = int64_t(area.top) + GetScrollOffset().y;
        // Rows whose bottom edge lies above the area are skipped without a
        // look; a row whose bottom edge is the area's top is still drawn.
        int64_t first =
            rowHeight > 0 ? std::max<int64_t>(0, (int64_t(area.top) - top - rowHeight) / rowHeight) : 0;
        // With an offset of -50 and rows of 20, first is (50 - 20) / 20 = 1. Row 1 spans -30 to
        // -10 from the area's top and fails the test below; row 2 spans -10 to 10 and is the first
        // one drawn.
        for (int64_t i = first; i < int64_t(rows.size()); ++i) {
            int64_t y = top + i * rowHeight;
            if (y >= area.bottom)
                break;
            if (y + rowHeight >= area.top)
                DrawRow(image, ClampToInt32(x), ClampToInt32(y), int32_t(i), area);
        }
        // The band stays within the rows: over the header it would hide
        // the titles.
        if (bandActive) {
            OV::UIA::Rect band = GetBandRect();
            image.DrawRectangle(band.left, band.top, ClampToInt32(int64_t(band.right) - band.left),
                                ClampToInt32(int64_t(band.bottom) - band.top), bandColour);
        }
    }
}

void ListControl::DrawHeader(OV::UIA::Image& image)
{
    if (headerItem.GetFont() == nullptr)
        return;
    const OV::UIA::Rect& view = GetViewRect();
    // Titles take the header look's own height, while the rows begin one GetLineStep below the
    // view's top.
    int64_t bottom = int64_t(view.top) + headerItem.GetPreferredHeight();
    int64_t x = int64_t(view.left) + GetScrollOffset().x;
    for (const ListColumn& column : columns) {
        if (column.width < 0)
            continue;
        OV::UIA::Rect cell{ClampToInt32(x), view.top, ClampToInt32(x + column.width), ClampToInt32(bottom)};
        if (column.width > 0 && Meets(cell, view)) {
            std::string title = ShortenText(headerItem.GetFont(), column.title, column.width);
            headerItem.Draw(image, cell, 0, ClipToCell(image, cell), title.c_str(), false);
        }
        // Columns too narrow or out of view still advance x, or the titles after them would no
        // longer stand over their cells.
        x += int64_t(column.width) + columnGap;
    }
}

// Paints in layers, later ones on top: cells with their vertical grid lines, the line below the
// row, the icons, and the drop marker last. The mark and selection fills go either beneath all of
// these or just under the marker, as selectionBehindText says.
void ListControl::DrawRow(OV::UIA::Image& image, int32_t x, int32_t y, int32_t row, const OV::UIA::Rect& clip)
{
    const ListRow* line = GetRow(row);
    if (line == nullptr)
        return;
    int64_t height = int64_t(GetLineStep()) - rowGap;
    int64_t width = GetColumnsWidth();
    auto fills = [&] {
        // A row both marked and selected gets both fills, the selection over the mark.
        if (line->marked)
            Fill(image, x, y, width, height, markColour);
        if (line->selected)
            Fill(image, x, y, width, height, selectionColour);
    };
    if (selectionBehindText)
        fills();
    bool highlighted = line->selected || line->marked;
    int64_t left = x;
    bool first = true;
    for (int32_t c = 0; c < ListColumnCount; ++c) {
        const ListColumn& column = columns[c];
        if (column.width < 0)
            continue;
        if (left >= clip.right)
            break;
        int64_t right = left + column.width;
        // The gap counts as part of the column here, so its grid line is still drawn when the cell
        // itself has scrolled out on the left.
        if (right + columnGap >= clip.left) {
            int64_t indent = first ? GetIconIndent() : 0;
            // The cell being edited is left out, as the list's text field stands in for it. A cell
            // no wider than the icons has no room for text: width 30 less indent 34 is -4.
            if (!(row == editRow && c == editColumn) && column.width - indent > 0) {
                std::string text =
                    ShortenText(rowItem.GetFont(), line->texts[c], ClampToInt32(column.width - indent));
                OV::UIA::Rect cell{ClampToInt32(left), y, ClampToInt32(right), ClampToInt32(int64_t(y) + height)};
                DrawCell(image, row, c, cell, text.c_str(), highlighted);
            }
            if (gridLines)
                Fill(image, right, y, columnGap, height, gridColour);
        }
        first = false;
        left = right + columnGap;
    }
    if (gridLines)
        Fill(image, x, int64_t(y) + height, width, rowGap, gridColour);
    if (line->icon1Frame != -1 && iconPicture1 != nullptr)
        image.DrawFrame(x, y, *iconPicture1, line->icon1Frame);
    if (line->icon2Frame != -1 && iconPicture2 != nullptr) {
        // The first picture's width is reserved even when this row shows no first icon, so the
        // second icons line up from row to row.
        int64_t at = int64_t(x) + iconGap + (iconPicture1 != nullptr ? iconPicture1->GetFrameWidth() : 0);
        image.DrawFrame(ClampToInt32(at), y, *iconPicture2, line->icon2Frame);
    }
    if (!selectionBehindText)
        fills();
    if (row == dropMarkerRow)
        Fill(image, x, y, width, DropMarkerHeight, DropMarkerColour);
}

void ListControl::DrawCell(OV::UIA::Image& image, int32_t, int32_t column, const OV::UIA::Rect& rect,
                           const char* text, bool highlighted)
{
    // The row look is shared by all cells, so its mode and left inset are saved here and put back
    // after drawing. Leaving early in between would carry them over to the next cell.
    uint32_t mode = rowItem.GetMode();
    int32_t inset = rowItem.GetLeftInset();
    // The fill is already on the image in this case, and the cell's panel would cover it.
    if (highlighted && selectionBehindText)
        rowItem.SetMode(PanelNone);
    int32_t indent = column == 0 ? GetIconIndent() : 0;
    // An inset of 4 with icons taking 34 starts the text at 38, matching the width DrawRow took
    // off when it shortened the text of column 0.
    if (indent != 0)
        rowItem.SetLeftInset(ClampToInt32(int64_t(inset) + indent));
    rowItem.Draw(image, rect, 0, ClipToCell(image, rect), text, highlighted);
    rowItem.SetMode(mode);
    rowItem.SetLeftInset(inset);
}

} // namespace OV::VGX
