// How the text field draws itself: the panel, then one scrolled line with
// its caret, or the wrapped lines inside the view with the selection drawn
// line by line in up to three parts.
#include "vgx/src/Fields/LineEditDrawing.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Detail/RecordFields.h"

#include <algorithm>
#include <tuple>

namespace OV::VGX {

std::string TextEditControl::DrawnText() const
{
    if (!password)
        return item.GetText();
    // One star per byte keeps every offset the same in the drawn string as in the text, so the
    // caret and selection offsets fit both.
    return std::string(item.GetText().size(), '*');
}

void TextEditControl::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    item.TextPanelItem::Draw(image, rect, 0, rect, "", false);
    // The panel goes down first and the text after it, so the order of these calls decides what
    // covers what. A multi-line field lets the scroll control draw here, under the text; a
    // single-line field calls Control::Draw last, and just when it is focused or highlighted.
    if (multiLine)
        ScrollControl::Draw(image);
    if (Font* font = item.GetFont()) {
        // DrawMultiLine walks this string by pointer, so the copy has to live until drawing ends.
        const std::string drawn = DrawnText();
        if (multiLine)
            DrawMultiLine(image, *font, drawn);
        else
            DrawSingleLine(image, *font, drawn);
    }
    if (!multiLine && (focused || highlighted))
        Control::Draw(image);
}

void TextEditControl::DrawSingleLine(OV::UIA::Image& image, Font& font, const std::string& drawn)
{
    const OV::UIA::Rect& rect = GetRect();
    LineEditLook look;
    // The sums run in 64 bits and are clamped afterwards, so a large inset cannot overflow. Width
    // and height can still come out negative when the insets exceed the field.
    look.left = ClampToInt32(int64_t(rect.left) + item.GetLeftInset());
    look.top = ClampToInt32(int64_t(rect.top) + item.GetTopInset());
    look.width = ClampToInt32(int64_t(rect.right) - rect.left - item.GetLeftInset() - item.GetRightInset());
    look.height = ClampToInt32(int64_t(rect.bottom) - rect.top - item.GetTopInset() - item.GetBottomInset());
    // The field's own right edge, with no inset taken off, unlike the width above.
    look.right = rect.right;
    look.horizontalAlignment = item.GetHorizontalAlignment();
    look.verticalAlignment = item.GetVerticalAlignment();
    look.editing = editState != EditIdle;
    look.caretShown = caretShown;
    DrawLineEdit(image, font, look, drawn, edit);
}

void TextEditControl::DrawMultiLine(OV::UIA::Image& image, Font& font, const std::string& drawn)
{
    const OV::UIA::Rect& rect = GetRect();
    const int64_t left = int64_t(rect.left) + item.GetLeftInset();
    const int64_t top = int64_t(rect.top) + item.GetTopInset();
    const int64_t usableHeight = int64_t(rect.bottom) - rect.top - item.GetTopInset() - item.GetBottomInset();
    // The same limit NextLine wraps at, so alignment and wrapping agree on the line width.
    const int64_t lineWidth = LineWidthLimit();
    const int64_t step = GetLineStep();
    const uint32_t alignment = item.GetHorizontalAlignment();
    auto alignOffset = [&](int64_t width) -> int64_t {
        // Centring rounds an odd gap up: a 45 pixel line in 100 pixels starts at (100 - 45 + 1) /
        // 2 = 28.
        if (alignment == AlignCentre)
            return (lineWidth - width + 1) / 2;
        if (alignment == AlignEnd)
            return lineWidth - width;
        return 0;
    };

    // With an empty text the caret keeps this place at the inset corner, whatever the alignment.
    int64_t caretX = left, caretY = top;
    if (editState != EditIdle && !item.GetText().empty()) {
        int32_t index = 0, offset = 0, count = 0, width = 0;
        const char* line = CaretLine(&index, &offset);
        NextLine(line, &count, &width);
        caretY = index * step + top + GetScrollOffset().y;
        // A caret among the spaces skipped at a wrap stands at its line's end.
        caretX = left + font.GetTextWidth(line, std::min(edit.caret - offset, count)) + alignOffset(width);
    }
    // A start of -1 stands for no selection and sends each line below to the plain branch.
    int32_t start = -1, end = -1;
    if (edit.HasSelection())
        std::tie(start, end) = edit.SelectionRange();

    {
        OV::UIA::ClipScope clip(image, GetViewRect());
        OV::UIA::Point origin = image.GetOrigin();
        const OV::UIA::Point scroll = GetScrollOffset();
        image.SetOrigin({ClampToInt32(int64_t(origin.x) + scroll.x), ClampToInt32(int64_t(origin.y) + scroll.y)});
        int64_t y = top;
        // The walk starts at the first line even when that is scrolled out, so the hidden height
        // counts too. With 100 usable pixels and offset -40, lines are drawn down to 140 and the
        // clip cuts the upper part.
        int64_t remaining = usableHeight - scroll.y;
        for (const char* p = drawn.c_str(); p != nullptr && remaining > 0;) {
            // Taken from the line's place in the text: spaces skipped at a
            // wrap belong to no line, so counts do not add up to offsets.
            const int32_t lineOffset = int32_t(p - drawn.c_str());
            int32_t count = 0, width = 0;
            const char* next = NextLine(p, &count, &width);
            // A line holding just a line feed has width 0: it draws nothing but still moves y on
            // below.
            if (width > 0) {
                int32_t x = ClampToInt32(left + alignOffset(width));
                int32_t lineY = ClampToInt32(y);
                int32_t height = ClampToInt32(std::min(step, remaining));
                // A line that merely touches an end of the selection passes this test, and its
                // highlighted part then comes out 0 wide.
                if (start < 0 || lineOffset + count < start || lineOffset > end) {
                    font.DrawText(image, x, lineY, width, height, p);
                } else {
                    // With 8 pixel characters, a line at offset 10 with 8 bytes and a selection
                    // from 12 to 15 starts as 64 selected. The end cuts it to 40 and leaves 24
                    // after; the start takes 16 before. That draws 16 plain, 24 highlighted from
                    // byte 2 and 24 plain from byte 5.
                    int32_t selected = width, after = 0, before = 0, from = 0;
                    if (lineOffset + count >= end) {
                        // The measured text can include a space at the wrap that the line's
                        // reported width leaves out, hence the cap.
                        selected = std::min(width, font.GetTextWidth(p, end - lineOffset));
                        after = width - selected;
                    }
                    if (lineOffset < start) {
                        before = std::min(font.GetTextWidth(p, start - lineOffset), width);
                        selected -= before;
                        if (before > 0)
                            font.DrawText(image, x, lineY, before, height, p);
                        from = start - lineOffset;
                    }
                    if (selected > 0) {
                        font.DrawHighlightedText(image, x + before, lineY, selected, height, p + from);
                        from = end - lineOffset;
                    }
                    if (after > 0)
                        font.DrawText(image, x + before + selected, lineY, after, height, p + from);
                }
            }
            y += step;
            remaining -= step;
            p = next;
        }
    }
    if (editState != EditIdle && caretShown)
        font.DrawCaret(image, ClampToInt32(caretX), ClampToInt32(caretY));
}

} // namespace OV::VGX
