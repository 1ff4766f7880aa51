#include "vgx/src/Fields/LineEditDrawing.h"

#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/TextItem.h"

#include <algorithm>
#include <limits>
#include <string>

namespace OV::VGX {

namespace {

constexpr int32_t FontlessCharWidth = 8;

bool EndsLine(char c) { return c == '\0' || c == '\n'; }

} // namespace

int32_t MeasureText(const Font* font, const char* text, int32_t length)
{
    if (font != nullptr)
        return font->GetTextWidth(text, length);
    int64_t count = 0;
    // A negative length sets no limit, so the count runs to the line feed or terminator.
    while ((length < 0 || count < length) && !EndsLine(text[count]))
        ++count;
    return ClampToInt32(count * FontlessCharWidth);
}

int32_t CharIndexAtX(const Font* font, const char* text, int32_t x)
{
    if (font != nullptr)
        return font->GetCharIndexAt(text, x);
    if (text[0] == '\0' || x < 1)
        return 0;
    int64_t length = int64_t(std::char_traits<char>::length(text));
    // The nearer edge of the character under x, as the fonts answer.
    int64_t index = (int64_t(x) + FontlessCharWidth / 2) / FontlessCharWidth;
    // An x of 11 gives 15 / 8 = 1 and an x of 12 gives 16 / 8 = 2; an x far to the right gives the
    // length of the text.
    return int32_t(std::min(index, length));
}

void DrawLineEdit(OV::UIA::Image& image, Font& font, const LineEditLook& look, const std::string& drawn,
                  LineEdit& edit)
{
    const int32_t length = int32_t(drawn.size());
    // The text may have become shorter since the last drawing; the clamp keeps the pointer to the
    // shown part inside the string.
    edit.firstVisible = std::clamp(edit.firstVisible, 0, length);
    const int64_t boxLeft = look.left;
    const int64_t boxRight = boxLeft + look.width;
    const int64_t fullWidth = font.GetTextWidth(drawn.c_str(), -1);
    const bool centred = look.horizontalAlignment == AlignCentre;
    // The value field's centring, taken while the text shows from its start.
    const int64_t centring = look.centreOnly && centred ? (int64_t(look.width) - fullWidth) / 2 : 0;
    // Evaluated anew at each use, because the centring disappears as soon as the view leaves the
    // first character. A box 100 wide with a text 140 wide starts at -20 from the box's left edge
    // until then.
    auto origin = [&]() { return boxLeft + (edit.firstVisible == 0 ? centring : 0); };
    int64_t caretX = origin();
    if (look.editing && length > 0) {
        int32_t n = edit.caret - edit.firstVisible;
        // A caret left of the view pulls the view back until the caret is the first character
        // shown.
        while (n < 0 && edit.firstVisible > 0) {
            --edit.firstVisible;
            ++n;
        }
        // Still negative only for a caret of -1, which is treated as the start of the text.
        n = std::max(n, 0);
        const char* text = drawn.c_str();
        const int32_t caret = edit.firstVisible + n;
        // The caret's distance from the first character shown is measured
        // as the font measures, up to a line end (pasted line feeds stay in
        // one line). The width is kept running while the view moves, so
        // that a long text costs one pass and not one per character.
        int32_t end = 0;
        int64_t width = 0;
        auto measureFrom = [&](int32_t from) {
            width = 0;
            for (end = from; end < caret && !EndsLine(text[end]); ++end)
                width += font.GetTextWidth(text + end, 1);
        };
        auto caretAt = [&]() { return origin() + std::min<int64_t>(width, std::numeric_limits<int32_t>::max()); };
        measureFrom(edit.firstVisible);
        caretX = caretAt();
        // The view moves right until the caret stands left of the box's
        // right edge.
        while (caretX >= boxRight && edit.firstVisible < caret) {
            // Inside the measured stretch the leaving character's width is subtracted. With
            // 8-pixel characters, a box from 0 to 40 and the caret at 7, the width goes 56, 48,
            // 40, 32 and the view stops at character 3. Once the view reaches the line end where
            // measuring stopped, the width is measured again from the next character.
            if (edit.firstVisible < end) {
                width -= font.GetTextWidth(text + edit.firstVisible, 1);
                ++edit.firstVisible;
            } else {
                ++edit.firstVisible;
                measureFrom(edit.firstVisible);
            }
            caretX = caretAt();
        }
    } else if (look.centreOnly) {
        caretX = boxLeft;
    }
    int64_t left = origin();
    if (!look.centreOnly && edit.firstVisible == 0) {
        int64_t offset = 0;
        if (centred)
            offset = (int64_t(look.width) - fullWidth) / 2;
        else if (look.horizontalAlignment == AlignEnd)
            offset = int64_t(look.width) - fullWidth;
        // A text wider than the box stays at the left edge, whatever its alignment. The caret
        // shifts by the same amount as the text.
        if (offset > 0) {
            left += offset;
            caretX += offset;
        }
    }
    int64_t top = look.top;
    const int64_t fontHeight = font.GetHeight();
    if (look.verticalAlignment == AlignCentre)
        top += (int64_t(look.height) - fontHeight) / 2;
    else if (look.verticalAlignment == AlignEnd && !look.centreOnly)
        top += int64_t(look.height) - fontHeight;

    const char* shown = drawn.c_str() + edit.firstVisible;
    const int32_t x = ClampToInt32(left), y = ClampToInt32(top);
    if (!edit.HasSelection()) {
        font.DrawText(image, x, y, look.width, look.height, shown);
    } else {
        const int32_t shownLength = length - edit.firstVisible;
        // Relative offsets are negative for a selection that begins left of the view; the part
        // drawn as selected then starts at the first character shown.
        auto [start, end] = edit.SelectionRange(true);
        start = std::min(start, shownLength);
        end = std::clamp(end, 0, shownLength);
        const int32_t from = std::max(start, 0);
        int64_t a = start > 0 ? left + font.GetTextWidth(shown, start) : left;
        int64_t b = std::min<int64_t>(left + font.GetTextWidth(shown, end), look.right);
        font.DrawText(image, x, y, ClampToInt32(a - left), look.height, shown);
        font.DrawHighlightedText(image, ClampToInt32(a), y, ClampToInt32(b - a), look.height, shown + from);
        // What the first two parts leave of the box: with a width of 100, 16 pixels before the
        // selection and 24 in it, 60 remain.
        int64_t rest = int64_t(look.width) - (b - a) - (a - left);
        if (rest > 0)
            font.DrawText(image, ClampToInt32(b), y, ClampToInt32(rest), look.height, shown + end);
    }
    if (look.editing && look.caretShown)
        font.DrawCaret(image, ClampToInt32(caretX), y);
}

} // namespace OV::VGX
