// The text editor's input: message routing, mouse placement, drag and
// word selection, the key table, typing, and the desktop clipboard (its
// text crosses as UTF-8; the window layer converts it from and to the
// editor's Windows-1252 and drops carriage returns on the way in).
#include "VantrelUI/controls/MultiLineTextEdit.h"

#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/TextClipboard.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>

namespace {

constexpr char Newline = '\n';
constexpr int32_t KeyA = 'A', KeyC = 'C', KeyV = 'V', KeyX = 'X';

} // namespace

// An empty result stands both for a clipboard without text and for text of which the filter leaves
// nothing; the paste key treats the two alike.
std::string ReadClipboardText()
{
    String pasted;
    if (!OV::UIA::PasteTextFromClipboard(pasted))
        return {};
    return FilterEditorText(pasted.Text());
}

// The bars get each event first, and what they take goes no further. A false result leaves the
// event to others; a blink tick returns false even though it was used.
bool MultiLineTextEdit::OnEvent(int32_t code, void* data)
{
    if (!IsVisible())
        return ScrollControl::OnEvent(code, data);
    // The bars' page repeat runs on timer 0 too and stops it when it ends:
    // the blink timer is put back then.
    const bool repeating = IsRepeating();
    // The base class may run code that deletes this control. The watch is set up before the call,
    // and after a deletion no member may be touched, so the event is reported as taken at once.
    OV::VGX::DeletionWatch watch(watchable_);
    bool barsTook = ScrollControl::OnEvent(code, data);
    if (watch.Deleted())
        return true;
    if (repeating && !IsRepeating()) {
        StopTimer(0);
        StartTimer(0, BlinkPeriod);
    }
    if (barsTook)
        return true;
    if (code == OV::UIA::EventTimerTick) {
        caretVisible_ = !caretVisible_;
        Invalidate(0);
        return false;
    }
    if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent)
        return HandleMouse(code, data);
    // A read-only editor takes no keys at all, Ctrl+C and the caret keys included, while the mouse
    // still places the caret and selects.
    if (code >= OV::UIA::FirstKeyEvent && code <= OV::UIA::LastKeyEvent)
        return !readOnly_ && HandleKey(code, data);
    return false;
}

// Turns a mouse position into content coordinates. With view.left 100 and offset.x -30, an x of
// 150 becomes 80 less Margin. The 64-bit sums cannot overflow, and the result is held to 32 bits.
int32_t MultiLineTextEdit::HitPosition(int32_t x, int32_t y)
{
    const OV::UIA::Rect& view = GetViewRect();
    OV::UIA::Point offset = GetScrollOffset();
    auto content = [](int64_t value) {
        return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    return PointToPosition(content(int64_t(x) - view.left - offset.x - Margin),
                           content(int64_t(y) - view.top - offset.y - Margin));
}

// Returns false when a listener deleted the editor, and the caller must then leave without
// touching a member. The record lives on the stack, so its address is good only during the call.
bool MultiLineTextEdit::NotifyMouse(void* mouse)
{
    MultiLineTextEditEvent record{OV::UIA::EventMouseButton, mouse, true};
    OV::VGX::DeletionWatch watch(watchable_);
    NotifyListeners(OV::VGX::MessageCommitted, &record, false);
    return !watch.Deleted();
}

// The modified flag is set before the listeners run, so they already see it. The result has the
// same meaning as that of NotifyMouse.
bool MultiLineTextEdit::NotifyTextChanged()
{
    modified_ = true;
    MultiLineTextEditEvent record{0, nullptr, false};
    OV::VGX::DeletionWatch watch(watchable_);
    NotifyListeners(OV::VGX::MessageCommitted, &record, false);
    return !watch.Deleted();
}

bool MultiLineTextEdit::HandleMouse(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton) {
        auto* mouse = static_cast<OV::UIA::MouseButtonEvent*>(data);
        // Listeners hear of the button before the caret or the selection changes.
        if (!NotifyMouse(mouse))
            return true;
        // Action 1 places the caret and starts a drag, 3 selects the word at the position, and 2
        // ends the drag.
        switch (mouse->action) {
        case 1:
            dragging_ = true;
            caret_ = HitPosition(mouse->x, mouse->y);
            caretVisible_ = true;
            BeginSelection(false);
            ScrollToCaret();
            Invalidate(0);
            return true;
        case 3:
            caret_ = HitPosition(mouse->x, mouse->y);
            MoveCaretToWordBoundary(false);
            BeginSelection(true);
            // The step forward before the search for the word's end is the one Ctrl+Right makes;
            // the limit keeps the caret within the text.
            caret_ = std::min(caret_ + 1, int32_t(text_.size()));
            MoveCaretToWordBoundary(true);
            UpdateSelection(true);
            caretVisible_ = true;
            ScrollToCaret();
            Invalidate(0);
            return true;
        case 2:
            dragging_ = false;
            // A press and release without a drag selects nothing; the anchor goes back to -1, the
            // value that Ctrl+A also uses for an empty text.
            if (selectionLength_ == 0)
                anchor_ = -1;
            return true;
        default:
            return false;
        }
    }
    if (code == OV::UIA::EventMouseMove && dragging_) {
        const auto* move = static_cast<const OV::UIA::MouseMoveEvent*>(data);
        BeginSelection(true);
        caret_ = HitPosition(move->x, move->y);
        UpdateSelection(true);
        caretVisible_ = true;
        ScrollToCaret();
        Invalidate(0);
        return true;
    }
    return false;
}

bool MultiLineTextEdit::HandleKey(int32_t code, void* data)
{
    if (code == OV::UIA::EventKeyDown)
        return HandleKeyDown(static_cast<const OV::UIA::KeyEvent*>(data)->keyCode);
    if (code == OV::UIA::EventCharTyped)
        return HandleCharacter(static_cast<const OV::UIA::CharEvent*>(data)->character);
    return false;
}

// Frame for the caret keys: step changes only caret_, between the two selection calls, so that
// with shift held the selection follows from the old position to the new one.
template <class Step>
void MultiLineTextEdit::MoveCaret(bool shift, Step step)
{
    BeginSelection(shift);
    step();
    UpdateSelection(shift);
    ScrollToCaret();
    Invalidate(0);
}

// Run after a change to text_. The line table comes first, because until it is rebuilt lines_
// holds the line lengths of the old text. False means that a listener deleted the editor, which is
// why the repaint comes last.
bool MultiLineTextEdit::AfterEdit()
{
    RebuildLineTable();
    MeasureContent();
    ScrollToCaret();
    if (!NotifyTextChanged())
        return false;
    Invalidate(0);
    return true;
}

void MultiLineTextEdit::CopySelection() const
{
    if (!HasSelection())
        return;
    int32_t start = std::min(anchor_, anchor_ + selectionLength_);
    int32_t end = std::max(anchor_, anchor_ + selectionLength_);
    std::string copied;
    for (int32_t i = start; i < end; ++i) {
        // The editor keeps bare newlines, the clipboard gets pairs: a, newline, b is copied as a,
        // carriage return, newline, b.
        if (text_[size_t(i)] == Newline)
            copied += '\r';
        copied += text_[size_t(i)];
    }
    OV::UIA::CopyTextToClipboard(copied.c_str());
}

// Returns true for a key that was used and false for one left to others. The cases that change the
// text first drop the marked line, as its index may no longer fit.
bool MultiLineTextEdit::HandleKeyDown(uint32_t keyCode)
{
    const bool shift = (keyCode & uint32_t(OV::UIA::ShiftFlag)) != 0;
    const bool ctrl = (keyCode & uint32_t(OV::UIA::CtrlFlag)) != 0;
    const int32_t key = int32_t(keyCode & uint32_t(OV::UIA::KeyNumberMask));
    const int32_t length = int32_t(text_.size());
    switch (key) {
    case KeyA:
        if (!ctrl)
            return false;
        caret_ = length;
        // A text of 12 characters gives anchor 0, length 12 and the caret at 12. An empty text
        // gets anchor -1, that is, no selection.
        anchor_ = length > 0 ? 0 : -1;
        selectionLength_ = length;
        ScrollToCaret();
        Invalidate(0);
        return true;
    case KeyC:
        if (ctrl)
            CopySelection();
        return ctrl;
    case KeyX:
        if (!ctrl)
            return false;
        highlightLine_ = -1;
        CopySelection();
        DeleteSelection();
        AfterEdit();
        return true;
    case KeyV: {
        if (!ctrl)
            return false;
        // Read before anything is deleted, so that a paste with nothing to insert leaves the
        // selection and the marked line alone.
        std::string pasted = ReadClipboardText();
        if (pasted.empty())
            return false;
        highlightLine_ = -1;
        DeleteSelection();
        InsertText(pasted);
        AfterEdit();
        return true;
    }
    case OV::UIA::KeyHome:
        MoveCaret(shift, [&] { caret_ = ctrl ? 0 : LineStart(LineOf(caret_)); });
        return true;
    case OV::UIA::KeyEnd:
        MoveCaret(shift, [&] {
            int32_t line = LineOf(caret_);
            caret_ = ctrl ? length : LineStart(line) + VisibleLength(line);
        });
        return true;
    case OV::UIA::KeyLeft:
        // At the start of the text the key is not taken, and a selection stays as it is; the right
        // key does the same at the end.
        if (caret_ <= 0)
            return false;
        MoveCaret(shift, [&] {
            --caret_;
            if (ctrl)
                MoveCaretToWordBoundary(false);
        });
        return true;
    case OV::UIA::KeyRight:
        if (caret_ >= length)
            return false;
        MoveCaret(shift, [&] {
            ++caret_;
            if (ctrl)
                MoveCaretToWordBoundary(true);
        });
        return true;
    case OV::UIA::KeyUp: {
        // Up and down go through pixel coordinates, so the caret keeps its horizontal place rather
        // than its character column. With a line height of 14, a y of 0 gives -14 and the key is
        // refused, while a y of 14 gives 0 and the caret moves up.
        int32_t x = 0, y = 0;
        PositionToPoint(caret_, x, y);
        if (y - LineHeight() < 0)
            return false;
        MoveCaret(shift, [&] { caret_ = PointToPosition(x, y - LineHeight()); });
        return true;
    }
    case OV::UIA::KeyDown: {
        int32_t x = 0, y = 0;
        PositionToPoint(caret_, x, y);
        MoveCaret(shift, [&] { caret_ = PointToPosition(x, y + LineHeight()); });
        return true;
    }
    case OV::UIA::KeyDelete:
    case OV::UIA::KeyBackspace:
        highlightLine_ = -1;
        // A selection is deleted in place of a single character; the flag tells Delete from
        // Backspace.
        if (!DeleteSelection())
            DeleteCharacter(key == OV::UIA::KeyDelete);
        AfterEdit();
        return true;
    default:
        return false;
    }
}

// Takes codes from 32 up as they are, turns 13 and 10 both into a newline, keeps the tab and
// refuses the other control codes.
bool MultiLineTextEdit::HandleCharacter(uint8_t character)
{
    char typed;
    if (character >= 32)
        typed = char(character);
    else if (character == 13 || character == 10)
        typed = Newline;
    else if (character == 9)
        typed = '\t';
    else
        return false;
    highlightLine_ = -1;
    const bool replaced = DeleteSelection();
    // Looked up before the insertion and used only in the branch where nothing was replaced, so
    // the line table still fits the text here.
    const int32_t line = LineOf(caret_);
    InsertText(std::string(1, typed));
    if (replaced || typed == Newline) {
        RebuildLineTable();
        MeasureContent();
    } else {
        // One more character on the caret's line: only its entry and, when
        // it became the widest, the content width change.
        ++lines_[size_t(line)];
        // Measured after the line's entry has grown, so that the new character counts.
        const int32_t width = ExpandedWidth(LineStart(line), VisibleLength(line));
        if (width > contentWidth_) {
            contentWidth_ = width;
            Layout();
        }
    }
    // The character counts as taken even if a listener deleted the editor; only the repaint
    // depends on its survival.
    if (NotifyTextChanged())
        Invalidate(0);
    return true;
}
