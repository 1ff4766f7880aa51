// The text editor's model and layout: the filtered text and its line
// table, the content size, positions and pixels, scrolling to the caret,
// the selection and the editing primitives, fonts and the life cycle.
#include "VantrelUI/controls/MultiLineTextEdit.h"

#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <algorithm>
#include <limits>

namespace {

constexpr char Tab = '\t';
constexpr char Newline = '\n';
constexpr int32_t TabSpaces = 4;

int32_t Held(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

std::string FilterEditorText(const char* text)
{
    std::string kept;
    if (text == nullptr)
        return kept;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Carriage returns drop out here, so a CR LF pair becomes a single newline.
        if (c == Tab || c == Newline || (c >= 32 && c <= 127))
            kept += char(c);
    }
    return kept;
}

// The line table starts with one empty line and is never left empty by a rebuild; code that uses
// GetLineCount() - 1 as an index depends on that.
MultiLineTextEdit::MultiLineTextEdit() : lines_{0} {}

void MultiLineTextEdit::Attach(OV::VGX::Form* form)
{
    ScrollControl::Attach(form);
    // The comment font too: one set before the control was attached would
    // otherwise never be taken, and comments would not show.
    if (OV::VGX::FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr) {
        textFont_.Acquire(*fonts, 0);
        commentFont_.Acquire(*fonts, 0);
    }
    lineColour = BarColour;
    attached_ = true;
    // A form realised again attaches its controls again: one blink timer.
    StopTimer(0);
    StartTimer(0, BlinkPeriod);
}

void MultiLineTextEdit::Detach()
{
    StopTimer(0);
    OV::VGX::FontLibrary* fonts = GetOwner() != nullptr ? GetOwner()->GetFontLibrary() : nullptr;
    // The fonts go back before the base class detaches, because their library is reached through
    // the owner form.
    textFont_.Release(fonts);
    commentFont_.Release(fonts);
    // A library closed before the detach took its fonts with it.
    textFont_.object = commentFont_.object = nullptr;
    Control::Detach();
}

void MultiLineTextEdit::GetContentSize(int32_t& width, int32_t& height)
{
    width = attached_ ? Held(int64_t(contentWidth_) + ScrollRoomX) : 0;
    height = attached_ ? Held(int64_t(contentHeight_) + ScrollRoomY) : 0;
}

void MultiLineTextEdit::SetFontId(int32_t id)
{
    textFont_.Switch(id, GetOwner() != nullptr ? GetOwner()->GetFontLibrary() : nullptr, 0);
}

void MultiLineTextEdit::SetSecondFontId(int32_t id)
{
    commentFont_.Switch(id, GetOwner() != nullptr ? GetOwner()->GetFontLibrary() : nullptr, 0);
}

void MultiLineTextEdit::SetText(const char* text)
{
    text_ = FilterEditorText(text);
    // The table must be rebuilt before measuring, which walks the text by its entries.
    RebuildLineTable();
    MeasureContent();
    const int32_t length = int32_t(text_.size());
    caret_ = std::min(caret_, length);
    // The length is signed, so a backward selection has its anchor at the high end; both ends are
    // tested for that reason.
    if (anchor_ > length || anchor_ + selectionLength_ > length)
        anchor_ = -1, selectionLength_ = 0;
}

void MultiLineTextEdit::SetHighlightLine(int32_t line)
{
    highlightLine_ = line;
    if (line >= 0) {
        caret_ = line < GetLineCount() ? LineStart(line) : int32_t(text_.size());
        ScrollToCaret();
    }
    Invalidate(0);
}

int32_t MultiLineTextEdit::LineHeight() const
{
    return (textFont_.object != nullptr ? textFont_.object->GetHeight() : 0) + LineSpacing;
}

int32_t MultiLineTextEdit::LineOf(int32_t position) const
{
    int32_t line = 0;
    int64_t sum = 0;
    const int32_t last = GetLineCount() - 1;
    while (line < last && sum + lines_[size_t(line)] <= position)
        sum += lines_[size_t(line++)];
    return line;
}

// A line past the last gives the length of the text.
int32_t MultiLineTextEdit::LineStart(int32_t line) const
{
    int64_t sum = 0;
    for (int32_t k = 0; k < line && k < GetLineCount(); ++k)
        sum += lines_[size_t(k)];
    return int32_t(sum);
}

int32_t MultiLineTextEdit::VisibleLength(int32_t line) const
{
    int32_t entry = lines_[size_t(line)];
    // The last line is the only one without a newline to take off.
    return line < GetLineCount() - 1 ? entry - 1 : entry;
}

void MultiLineTextEdit::RebuildLineTable()
{
    lines_.clear();
    int32_t length = 0;
    for (char c : text_) {
        ++length;
        if (c == Newline) {
            lines_.push_back(length);
            length = 0;
        }
    }
    // Pushed even when it is 0: "ab\n" gives 3 and 0, an empty last line where the caret can
    // stand. The entries thus add up to the text's length.
    lines_.push_back(length);
}

void MultiLineTextEdit::MeasureContent()
{
    contentHeight_ = Held(int64_t(GetLineCount()) * LineHeight());
    int32_t widest = 0;
    int32_t start = 0;
    for (int32_t line = 0; line < GetLineCount(); ++line) {
        widest = std::max(widest, ExpandedWidth(start, VisibleLength(line)));
        start += lines_[size_t(line)];
    }
    contentWidth_ = widest;
    // The bars follow the content at once: an edit scrolls to its caret in
    // the view they leave, before the next paint lays them out.
    Layout();
}

// The result is the shared scratch line, valid only until the next call overwrites it.
const std::string& MultiLineTextEdit::Expand(int32_t start, int32_t length)
{
    expanded_.clear();
    for (int32_t i = start; i < start + length; ++i) {
        char c = text_[size_t(i)];
        if (c == Tab)
            expanded_.append(size_t(TabSpaces), ' ');
        else
            expanded_ += c;
    }
    return expanded_;
}

int32_t MultiLineTextEdit::Width(OV::VGX::Font* font, const std::string& text) const
{
    return font != nullptr ? font->GetTextWidth(text.c_str(), int32_t(text.size())) : 0;
}

int32_t MultiLineTextEdit::ExpandedWidth(int32_t start, int32_t length)
{
    return Width(textFont_.object, Expand(start, length));
}

// The x is the width of the line's text up to the position, measured in one piece with its tabs
// expanded.
void MultiLineTextEdit::PositionToPoint(int32_t position, int32_t& x, int32_t& y)
{
    int32_t line = LineOf(position);
    int32_t start = LineStart(line);
    x = ExpandedWidth(start, position - start);
    y = Held(int64_t(line) * LineHeight());
}

int32_t MultiLineTextEdit::PointToPosition(int32_t x, int32_t y)
{
    // Points above or below the text fall to the first or last line. Without a font the line
    // height is still the spacing of 2, so the divisor is not 0.
    int32_t line = std::clamp(y / LineHeight(), 0, GetLineCount() - 1);
    int32_t start = LineStart(line);
    int32_t n = VisibleLength(line);
    if (x < 0)
        return start;
    // Where each character's expansion starts, so that every prefix width
    // is one measure of the expanded line.
    Expand(start, n);
    std::vector<int32_t> offsets(size_t(n) + 1, 0);
    for (int32_t b = 0, offset = 0; b < n; ++b) {
        offset += text_[size_t(start + b)] == Tab ? TabSpaces : 1;
        offsets[size_t(b) + 1] = offset;
    }
    // Width of the line's first b characters, read from the expansion made above; nothing may call
    // Expand again while this is in use.
    auto w = [&](int32_t b) {
        return textFont_.object != nullptr ? textFont_.object->GetTextWidth(expanded_.c_str(), offsets[size_t(b)]) : 0;
    };
    // Past the end of the line the answer is the place before its newline. From here on w(n) > x
    // holds, which the search needs for its upper bound.
    if (x >= w(n))
        return start + n;
    // The first b whose prefix reaches past x; the widths only grow.
    int32_t low = 1, high = n;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (w(middle) > x)
            high = middle;
        else
            low = middle + 1;
    }
    int32_t before = w(low - 1), after = w(low);
    // The nearer edge wins, and a tie goes to the right one: with edges at 8 and 16, x = 11 gives
    // the left and x = 12 the right.
    return start + (x - before < after - x ? low - 1 : low);
}

void MultiLineTextEdit::ScrollToCaret()
{
    const OV::UIA::Rect& view = GetViewRect();
    OV::UIA::Point offset = GetScrollOffset();
    int32_t cx = 0, cy = 0;
    PositionToPoint(caret_, cx, cy);
    const int64_t left = view.left, top = view.top, right = int64_t(view.right) - RightMargin, bottom = view.bottom;
    // The caret's place in the control's own coordinates; a growing offset moves the text right
    // and down, so scrolling further into the text makes it smaller.
    const int64_t x = left + offset.x + cx, y = top + offset.y + cy;
    if (left < right && top < bottom && left <= x && x < right && top <= y && y < bottom)
        return;
    int64_t sx = offset.x, sy = offset.y;
    if (x < left)
        sx += left - x;
    if (y < top)
        sy += top - y;
    // Brings the caret's right side to the margin. In a view from 0 to 200 the limit is 196; a
    // caret at 300 with offset 0 changes it by 196 - 302 = -106 and then covers 194 to 196.
    if (x + CaretWidth > right)
        sx += right - (x + CaretWidth);
    if (y + LineHeight() > bottom)
        sy += bottom - (y + LineHeight());
    SetScrollOffset(Held(sx), Held(sy));
    Invalidate(0);
}

// Must run before the caret moves, since a new selection is anchored at the old caret. An existing
// anchor is kept, so repeated extending grows the same selection.
void MultiLineTextEdit::BeginSelection(bool extend)
{
    if (!extend) {
        anchor_ = -1;
        selectionLength_ = 0;
    } else if (anchor_ < 0) {
        anchor_ = caret_;
        selectionLength_ = 0;
    }
}

void MultiLineTextEdit::UpdateSelection(bool extend)
{
    if (!extend)
        return;
    // Negative when the caret lies before the anchor: anchor 5 and caret 2 give -3, the characters
    // 2 to 4. Coming back to the anchor drops the selection.
    selectionLength_ = caret_ - anchor_;
    if (selectionLength_ == 0)
        anchor_ = -1;
}

// Does not replace a selection; a caller that wants that deletes it first. The line table is out
// of date until RebuildLineTable runs, so no line or point lookup may come in between.
void MultiLineTextEdit::InsertText(const std::string& inserted)
{
    text_.insert(size_t(caret_), inserted);
    caret_ += int32_t(inserted.size());
}

bool MultiLineTextEdit::DeleteSelection()
{
    if (!HasSelection())
        return false;
    // The lower end, whichever way the selection was made; the caret goes there once the text is
    // gone.
    int32_t start = std::min(anchor_, anchor_ + selectionLength_);
    text_.erase(size_t(start), size_t(std::abs(selectionLength_)));
    caret_ = start;
    anchor_ = -1;
    selectionLength_ = 0;
    return true;
}

// Selects the one character beside the caret and lets DeleteSelection remove it, so any earlier
// selection is replaced. At the end of the text going forward, or the start going back, nothing
// changes.
void MultiLineTextEdit::DeleteCharacter(bool forward)
{
    const int32_t length = int32_t(text_.size());
    if (forward ? caret_ >= length : caret_ <= 0)
        return;
    anchor_ = caret_;
    selectionLength_ = forward ? 1 : -1;
    DeleteSelection();
}

// A boundary lies where a word character meets any other. In "foo bar", going forward from 1 stops
// at 3, and going back from 6 stops at 4. A caret already on a boundary does not move.
void MultiLineTextEdit::MoveCaretToWordBoundary(bool forward)
{
    auto isWord = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    const int32_t line = LineOf(caret_);
    const int32_t start = LineStart(line);
    // Includes the newline, so a forward run that meets no boundary ends at the start of the next
    // line.
    const int32_t size = lines_[size_t(line)];
    // Only between two characters of the line; its ends are no boundary.
    auto boundary = [&](int32_t i) {
        return i > 0 && i < size && isWord(text_[size_t(start + i - 1)]) != isWord(text_[size_t(start + i)]);
    };
    int32_t i = caret_ - start;
    if (forward) {
        if (i >= size)
            return;
        while (i > 0 && i < size && !boundary(i))
            ++i;
    } else {
        while (i > 0 && !boundary(i))
            --i;
    }
    caret_ = start + i;
}
