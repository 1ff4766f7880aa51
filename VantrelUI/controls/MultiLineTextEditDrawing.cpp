// The text editor's painting: the bars, the caret, the marked line's band,
// the lines (text between "{" and "}" in the comment font, the state
// carried from line to line) and the translucent selection bands. No
// background: the form shows between the lines. Everything stays inside
// the control's rectangle.
#include "VantrelUI/controls/MultiLineTextEdit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char OpenComment = '{';
constexpr char CloseComment = '}';

// Positions are worked out in 64 bits and clamped only when handed on, so a line far outside the
// view stays on its own side instead of wrapping round into sight.
int32_t Held(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void MultiLineTextEdit::Draw(OV::UIA::Image& image)
{
    ScrollControl::Draw(image);
    OV::UIA::ClipScope clip(image, GetRect());
    DrawCaret(image);

    // The -1 pair means no selection: no line index from 0 up lies between -1 and -1, so the band
    // test in the loop fails.
    int32_t startLine = -1, startColumn = 0, endLine = -1, endColumn = 0;
    if (HasSelection()) {
        // The length is signed, as a selection may run back from its anchor: anchor 10 and length
        // -4 give start 6 and end 10.
        int32_t start = std::min(anchor_, anchor_ + selectionLength_);
        int32_t end = std::max(anchor_, anchor_ + selectionLength_);
        startLine = LineOf(start);
        startColumn = start - LineStart(startLine);
        endLine = LineOf(end);
        endColumn = end - LineStart(endLine);
    }

    const OV::UIA::Rect& view = GetViewRect();
    const OV::UIA::Point offset = GetScrollOffset();
    const int64_t lineHeight = LineHeight();
    const int32_t fontHeight = textFont_.object != nullptr ? textFont_.object->GetHeight() : 0;
    const int64_t textLeft = int64_t(view.left) + offset.x + Margin;
    bool comment = false;
    int64_t top = int64_t(view.top) + offset.y + Margin;
    int32_t start = 0;
    for (int32_t line = 0; line < GetLineCount(); ++line, top += lineHeight) {
        if (line == highlightLine_)
            image.FillRect(view.left, Held(top), view.Width(), Held(lineHeight), HighlightColour);
        if (top >= view.bottom)
            break;
        const int32_t entry = lines_[size_t(line)];
        const bool onScreen = top + fontHeight >= view.top;
        DrawLineText(image, start, entry, top, onScreen, comment);
        if (onScreen && line >= startLine && line <= endLine) {
            const int32_t visible = VisibleLength(line);
            int64_t x1 = line == startLine ? ExpandedWidth(start, startColumn) : 0;
            int64_t x2 = ExpandedWidth(start, line == endLine ? endColumn : visible);
            // The band stays inside the text area.
            x1 = std::max<int64_t>(x1, -int64_t(offset.x));
            x2 = std::min<int64_t>(x2, int64_t(view.right) - textLeft);
            if (x2 - x1 > 0)
                image.FillRect(Held(textLeft + x1), Held(top), Held(x2 - x1), Held(lineHeight), SelectionColour);
        }
        start += entry;
    }
}

// A line without braces is drawn in one call, another character by character. Lines above the view
// are only scanned, so that the comment flag is right when the next line starts.
void MultiLineTextEdit::DrawLineText(OV::UIA::Image& image, int32_t start, int32_t length, int64_t top,
                                     bool onScreen, bool& comment)
{
    const OV::UIA::Rect& view = GetViewRect();
    const int64_t left = int64_t(view.left) + GetScrollOffset().x + Margin;
    const int32_t y = Held(top + LineSpacing / 2);
    const int32_t height = Held(int64_t(view.bottom) - top);
    const int64_t clipRight = int64_t(view.right) + 2;
    auto draw = [&](OV::VGX::Font* font, int64_t x, const std::string& text) {
        if (font != nullptr && x < clipRight)
            font->DrawText(image, Held(x), y, Held(clipRight - x), height, text.c_str());
    };
    const char* begin = text_.data() + start;
    const bool braces = std::memchr(begin, OpenComment, size_t(length)) != nullptr ||
                        std::memchr(begin, CloseComment, size_t(length)) != nullptr;
    if (!braces) {
        if (onScreen)
            draw(comment ? commentFont_.object : textFont_.object, left, Expand(start, length));
        return;
    }
    int64_t x = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char c = begin[i];
        // The flag goes on before the opening brace is drawn and off after the closing one, so
        // both braces take the comment font. It does not count depth: in {a{b}c the c is back in
        // the text font.
        if (c == OpenComment)
            comment = true;
        if (onScreen) {
            OV::VGX::Font* font = comment ? commentFont_.object : textFont_.object;
            const std::string& glyphs = Expand(start + i, 1);
            draw(font, left + x, glyphs);
            x += Width(font, glyphs);
        }
        if (c == CloseComment)
            comment = false;
    }
}

void MultiLineTextEdit::DrawCaret(OV::UIA::Image& image)
{
    if (!caretVisible_)
        return;
    const OV::UIA::Rect& view = GetViewRect();
    const OV::UIA::Point offset = GetScrollOffset();
    const int32_t line = LineOf(caret_);
    const int32_t start = LineStart(line);
    const int64_t x = int64_t(view.left) + offset.x + Margin + ExpandedWidth(start, caret_ - start);
    const int64_t y = int64_t(view.top) + offset.y + Margin + int64_t(line) * LineHeight();
    // The caret shows only while its top left corner lies in the view. The view's sides are
    // 32-bit, so passing this test also makes the casts below exact.
    if (view.left < view.right && view.top < view.bottom && view.left <= x && x < view.right && view.top <= y &&
        y < view.bottom)
        image.FillRect(int32_t(x), int32_t(y), CaretWidth, LineHeight(), CaretColour);
}
