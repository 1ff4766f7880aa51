// How the text field breaks its text into display lines, maps between caret
// offsets, lines and pointer positions, and scrolls to the caret. Nothing
// is cached: each query walks the text from its start.
#include "vgx/src/Fields/TextEditControl.h"

#include "vgx/src/Fields/LineEditDrawing.h"
#include "vgx/src/Detail/RecordFields.h"

#include <algorithm>

namespace OV::VGX {

namespace {

// What a character measures without a font.
// Without a font NextLine measures what MeasureText does.
constexpr int32_t FontlessCharWidth = 8;
constexpr int32_t FontlessLineStep = 8;

} // namespace

int32_t TextEditControl::TextWidth(const char* text, int32_t length) const
{
    return MeasureText(item.GetFont(), text, length);
}

int32_t TextEditControl::CharIndexAt(const char* text, int32_t x) const
{
    return CharIndexAtX(item.GetFont(), text, x);
}

int32_t TextEditControl::GetLineStep()
{
    const Font* font = item.GetFont();
    if (font == nullptr)
        return FontlessLineStep;
    int32_t height = font->GetHeight();
    // In whole numbers, height 9 gives max(10, 11) = 11 and height 20 gives max(24, 22) = 24. The
    // 2 extra pixels win for small fonts.
    return std::max(height * 12 / 10, height + 2);
}

// Measured from the view rectangle, not the whole field. Insets wider than the view make it zero
// or negative, and NextLine then still puts one character on each line.
int32_t TextEditControl::LineWidthLimit() const
{
    OV::UIA::Rect view = GetViewRect();
    return ClampToInt32(int64_t(view.right) - view.left - item.GetLeftInset() - item.GetRightInset());
}

// Adds up character widths until a line feed, the limit or the end of the text, remembering the
// last place to break. With limit 40 and 8 pixel characters, "ab cdef" overflows at "e"; the last
// word starts at byte 3, so the line has count 3 and width 16, and "cdef" follows.
const char* TextEditControl::NextLine(const char* p, int32_t* count, int32_t* lineWidth)
{
    const Font* font = item.GetFont();
    const int64_t limit = LineWidthLimit();
    int64_t width = 0;
    const char* lastBreak = p;
    int64_t lastBreakWidth = 0;
    bool inSpaces = p[0] == ' ';
    int64_t charWidth = FontlessCharWidth;
    const char* end = p;
    int64_t reported = 0;
    bool wrapped = false;
    if (p[0] != '\0') {
        const char* s = p;
        for (;;) {
            // Tested before the width, so a line feed after an exactly full line ends that line
            // and adds no empty one. It is counted in the bytes but not in the width.
            if (*s == '\n') {
                // The line feed belongs to its line.
                end = s + 1;
                reported = width;
                break;
            }
            if (*s == ' ') {
                lastBreak = s;
                // The width before the space is kept, so a line broken after it does not report
                // the space. In a run of spaces the last one sets it.
                lastBreakWidth = width;
                inSpaces = true;
            } else if (inSpaces) {
                // The break moves on to the word's first character, while the width stays the one
                // before the space.
                lastBreak = s;
                inSpaces = false;
            }
            if (font != nullptr)
                charWidth = font->GetTextWidth(s, 1);
            if (width + charWidth > limit) {
                wrapped = true;
                // Taking at least one character makes every call advance; otherwise callers that
                // loop over the lines would never finish.
                if (width == 0) {
                    // Not even the first character fits: it forms a line.
                    end = s + 1;
                    reported = limit;
                } else if (lastBreakWidth != 0 && lastBreakWidth != width) {
                    // Before the last word, or at the last space.
                    end = lastBreak;
                    reported = lastBreakWidth;
                } else {
                    // Reached when no break helps: a word longer than the line is cut at the
                    // character that overflows. It also covers a space that is itself the
                    // overflow, which then begins the next line.
                    end = s;
                    reported = width;
                }
                break;
            }
            width += charWidth;
            if (s[1] == '\0') {
                end = s + 1;
                reported = width;
                break;
            }
            ++s;
        }
    }
    if (count != nullptr)
        *count = int32_t(end - p);
    if (lineWidth != nullptr)
        *lineWidth = ClampToInt32(reported);
    const char* next = end;
    // Spaces are skipped after a wrap, not after a line feed, so typed indentation stays. They are
    // in neither the count nor the width, so callers must take offsets from the returned pointer.
    if (wrapped && trimWrappedSpaces && multiLine && readOnly)
        while (*next == ' ')
            ++next;
    // A line feed at the very end gives null, so it opens no further line: "ab" with a line feed
    // is one line of 3 bytes.
    return *next != '\0' ? next : nullptr;
}

// Index 0 gives the text's start even when the text is empty.
const char* TextEditControl::LineStart(int32_t index)
{
    const char* p = item.GetText().c_str();
    for (int32_t i = 0; i < index && p != nullptr; ++i)
        p = NextLine(p, nullptr, nullptr);
    return p;
}

const char* TextEditControl::LineAtY(int32_t y, int32_t* index)
{
    const int64_t step = GetLineStep();
    // The scroll offset is negative once the text is scrolled down, so subtracting it turns the
    // point into a distance from the first line's top.
    const int64_t relative = int64_t(y) - (int64_t(GetRect().top) + item.GetTopInset() + GetScrollOffset().y);
    const char* p = item.GetText().c_str();
    int32_t line = 0;
    for (int64_t bottom = step;; bottom += step) {
        if (relative < bottom) {
            if (index != nullptr)
                *index = line;
            return p;
        }
        p = NextLine(p, nullptr, nullptr);
        ++line;
        if (p == nullptr)
            return nullptr;
    }
}

// Never returns null: a caret at or past the end of the text belongs to the last line.
const char* TextEditControl::CaretLine(int32_t* index, int32_t* offset)
{
    const char* text = item.GetText().c_str();
    const char* p = text;
    int32_t line = 0;
    for (;;) {
        const char* next = NextLine(p, nullptr, nullptr);
        if (next == nullptr)
            break;
        // Where the next line starts, not where this one ends: spaces
        // skipped at a wrap lie between the two and belong to this line's
        // caret.
        const int32_t end = int32_t(next - text);
        if (edit.caret < end || (edit.caret == end && caretAtLineEnd))
            break;
        ++line;
        p = next;
    }
    const int32_t start = int32_t(p - text);
    if (index != nullptr)
        *index = line;
    if (offset != nullptr)
        *offset = start;
    return p;
}

void TextEditControl::ScrollToLine(int32_t index)
{
    const int64_t step = GetLineStep();
    const int64_t y = int64_t(index) * step;
    const int64_t visible = int64_t(GetRect().bottom) - GetRect().top - item.GetTopInset() - item.GetBottomInset();
    const OV::UIA::Point scroll = GetScrollOffset();
    if (scroll.y + y < 0)
        SetScrollOffset(scroll.x, ClampToInt32(-y));
    else if (visible < step + y + scroll.y)
        SetScrollOffset(scroll.x, ClampToInt32(visible - step - y));
}

void TextEditControl::ScrollToCaret()
{
    int32_t index = 0;
    CaretLine(&index, nullptr);
    ScrollToLine(index);
}

void TextEditControl::CaretFromPoint(int32_t x, int32_t y)
{
    const std::string& text = item.GetText();
    int64_t along = int64_t(x) - GetRect().left - item.GetLeftInset();
    if (multiLine) {
        int32_t index = 0;
        const char* line = LineAtY(y, &index);
        if (line == nullptr) {
            // A point below the last line puts the caret at the end of the text.
            edit.caret = int32_t(text.size());
            return;
        }
        int32_t start = int32_t(line - text.c_str());
        int32_t count = 0;
        NextLine(line, &count, nullptr);
        edit.caret = start + CharIndexAt(line, ClampToInt32(along));
        // A point right of the line's end would otherwise give an offset in a later line. It is
        // held at this line's end and flagged, so the caret shows on the line pointed at.
        caretAtLineEnd = edit.caret >= start + count;
        if (caretAtLineEnd)
            edit.caret = start + count;
        return;
    }
    // Stars are what the user points at in a password field.
    const std::string drawn = DrawnText();
    // The text may have become shorter since it was scrolled, and this offset is used as an index
    // below.
    edit.firstVisible = std::clamp(edit.firstVisible, 0, int32_t(drawn.size()));
    // Alignment matters just while the text is not scrolled sideways. A 40 pixel text centred in
    // 100 starts at 30, so a point at 46 becomes 16 within the text. A text wider than the field
    // gives no positive shift and starts at the left.
    if (edit.firstVisible == 0) {
        int64_t usable = int64_t(GetRect().right) - GetRect().left - item.GetLeftInset() - item.GetRightInset();
        int64_t width = TextWidth(drawn.c_str(), -1);
        int64_t shift = 0;
        if (item.GetHorizontalAlignment() == AlignCentre)
            shift = (usable - width) / 2;
        else if (item.GetHorizontalAlignment() == AlignEnd)
            shift = usable - width;
        if (shift > 0)
            along -= shift;
    }
    int32_t shown = edit.firstVisible + CharIndexAt(drawn.c_str() + edit.firstVisible, ClampToInt32(along));
    // A press left of a scrolled text reveals one more character.
    if (edit.firstVisible > 0 && along < 0 && shown > 0)
        --shown;
    edit.caret = shown;
}

void TextEditControl::GetContentSize(int32_t& width, int32_t& height)
{
    const int64_t step = GetLineStep();
    int64_t lines = 0;
    // An empty text still counts as one line, because the walk starts from a pointer that is not
    // null.
    for (const char* p = item.GetText().c_str(); p != nullptr; p = NextLine(p, nullptr, nullptr))
        ++lines;
    if (lines <= 1) {
        width = height = 1;
        return;
    }
    // Space for the bar is taken off twice, in 64 bits, and clamped like the height.
    width = ClampToInt32(int64_t(GetRect().right) - GetRect().left - 2 * int64_t(GetBarSpace()) -
                         item.GetLeftInset() - item.GetRightInset());
    height = ClampToInt32(lines * step);
}

} // namespace OV::VGX
