// The text field's keyboard: typed characters, the commit and cancel keys,
// the clipboard keys and the caret keys of one line and of wrapped lines.
#include "vgx/src/Fields/TextEditControl.h"

#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>

namespace OV::VGX {

namespace {

constexpr int32_t ControlCharacterEnd = 32;
// Return arrives as this character and is stored as a line feed, the one character NextLine treats
// as a forced line end.
constexpr uint8_t CarriageReturn = 13;
constexpr char LineFeed = '\n';

} // namespace

// Keys count just while an edit runs in a writable field; otherwise false leaves the event
// unhandled.
bool TextEditControl::OnKeyEvent(int32_t code, void* data)
{
    if (readOnly || editState == EditIdle)
        return false;
    // The handlers below index the text with the caret, so it must lie inside the text before they
    // run.
    edit.HoldCaretInside(item.GetText());
    if (code == OV::UIA::EventCharTyped)
        return OnChar(static_cast<OV::UIA::CharEvent*>(data)->character);
    if (code == OV::UIA::EventKeyDown)
        return OnKey(*static_cast<OV::UIA::KeyEvent*>(data));
    return false;
}

bool TextEditControl::OnChar(uint8_t character)
{
    // Bytes 128 to 255 are characters of the code page, not controls.
    bool control = uint32_t(int32_t(int8_t(character))) < uint32_t(ControlCharacterEnd);
    // Other control characters are swallowed: true is returned and the text stays as it is.
    if (control && !(character == CarriageReturn && multiLine))
        return true;
    char typed = character == CarriageReturn ? LineFeed : char(character);
    std::string text = item.GetText();
    bool feedBefore = false;
    // Looked up before Type changes the text and the caret. With "ab" and a line feed, caret 3, a
    // second Return makes two line feeds; moving the caret from 4 back to 3 puts it at the start
    // of the second line, where CaretLine can find it.
    if (multiLine && (caretAtLineEnd || edit.caret == int32_t(text.size())) && edit.caret > 0)
        feedBefore = text[size_t(edit.caret) - 1] == LineFeed;
    edit.Type(text, typed, !multiLine);
    StoreText(text);
    // Cleared before ScrollToCaret, which finds the caret's line through this flag.
    caretAtLineEnd = false;
    if (multiLine) {
        // A new line typed after a line feed at the end: the caret stays on
        // the empty line, which the text's last line feed alone would not
        // show. Only a new line: moving back after a letter would put the
        // next letter before it.
        if (feedBefore && typed == LineFeed && edit.caret > 0)
            --edit.caret;
        ScrollToCaret();
    }
    Redraw();
    return true;
}

bool TextEditControl::OnKey(const OV::UIA::KeyEvent& event)
{
    uint32_t code = event.keyCode;
    bool shift = (code & uint32_t(OV::UIA::ShiftFlag)) != 0;
    bool ctrl = (code & uint32_t(OV::UIA::CtrlFlag)) != 0;
    int32_t key = int32_t(code & uint32_t(OV::UIA::KeyNumberMask));
    std::string text = item.GetText();
    // The clipboard keys work in the typing state. While the mouse button is held for a selection
    // they fall through to the switch, which leaves them unhandled.
    if (editState == EditTyping && ctrl && (key == 'X' || key == 'C' || key == 'V')) {
        if (key == 'C') {
            edit.Copy(text);
            return true;
        }
        // Cut and Paste work on the local copy, which is stored just when they report a change.
        // The key counts as handled either way.
        bool changed = key == 'X' ? edit.Cut(text, !multiLine) : edit.Paste(text, !multiLine, false);
        if (changed) {
            StoreText(text);
            Redraw();
        }
        return true;
    }
    switch (key) {
    case OV::UIA::KeyEscape:
        // Repeats from a held key are swallowed without a second cancel.
        if (event.firstPress != 0) {
            if (editState != EditIdle) {
                EditEventRecord ended{OV::UIA::EventKeyDown, const_cast<OV::UIA::KeyEvent*>(&event)};
                // CancelEditing sends nothing itself, so the end of the edit is announced here.
                // Listeners are told before the saved text comes back and can still read the
                // edited one.
                NotifyListeners(MessageEditEnded, &ended, false);
            }
            CancelEditing();
        }
        return true;
    case OV::UIA::KeyEnter:
        // Plain Return in a multi-line field is left unhandled here; the line feed is inserted
        // when the character reaches OnChar. Ctrl+Return goes on to commit, as Return does in a
        // single-line field.
        if (multiLine && !ctrl)
            return false;
        [[fallthrough]];
    case OV::UIA::KeyTab:
    case OV::UIA::KeyCommit:
        if (event.firstPress != 0)
            EndEditing(OV::UIA::EventKeyDown, const_cast<OV::UIA::KeyEvent*>(&event));
        return true;
    case OV::UIA::KeyBackspace:
    case OV::UIA::KeyDelete: {
        caretAtLineEnd = false;
        // Only a Backspace that deleted something brings the caret into
        // view; Delete leaves the view where it is.
        bool scroll = false;
        // The result of OnLineKey is not needed, since both keys count as handled whether or not
        // they deleted something.
        if (!multiLine) {
            edit.OnLineKey(text, key, shift);
        } else if (edit.HasSelection()) {
            edit.DeleteSelection(text, false);
            edit.ClearSelection();
            scroll = key == OV::UIA::KeyBackspace;
        } else if (key == OV::UIA::KeyBackspace && edit.caret > 0) {
            // The caret moves first and then names the byte to erase: caret 3 in "abcd" becomes 2
            // and leaves "abd".
            --edit.caret;
            text.erase(size_t(edit.caret), 1);
            scroll = true;
        } else if (key == OV::UIA::KeyDelete && edit.caret < int32_t(text.size())) {
            text.erase(size_t(edit.caret), 1);
        }
        // Stored before scrolling, because ScrollToCaret walks the item's text and not this local
        // copy.
        StoreText(text);
        if (scroll)
            ScrollToCaret();
        Redraw();
        return true;
    }
    case OV::UIA::KeyHome:
    case OV::UIA::KeyEnd:
    case OV::UIA::KeyLeft:
    case OV::UIA::KeyRight:
    case OV::UIA::KeyUp:
    case OV::UIA::KeyDown: {
        if (multiLine)
            return OnMultiLineKey(key, shift, ctrl);
        // There are three answers: no value means the key was not taken, false means it is passed
        // on without a redraw, and true means redraw and handled.
        std::optional<bool> taken = edit.OnLineKey(text, key, shift);
        if (!taken)
            return false;
        if (*taken)
            Redraw();
        return *taken;
    }
    default:
        return false;
    }
}

// Moves the caret through wrapped lines. Each move calls BeginSelectionExtend before the caret
// changes and ExtendSelectionToCaret after it, so Shift can grow the selection from the old place.
// No case changes the text, so the pointers into it stay valid throughout.
bool TextEditControl::OnMultiLineKey(int32_t key, bool shift, bool ctrl)
{
    const int32_t length = int32_t(item.GetText().size());
    const char* text = item.GetText().c_str();
    int32_t index = 0, offset = 0;
    // Line, index and offset describe the caret's place before the move; the cases compare the new
    // place with them.
    const char* line = CaretLine(&index, &offset);
    switch (key) {
    case OV::UIA::KeyHome:
        if (edit.caret == 0) {
            if (!shift && edit.HasSelection()) {
                edit.ClearSelection();
                Redraw();
            }
            return true;
        }
        edit.BeginSelectionExtend(shift);
        if (ctrl) {
            edit.caret = 0;
            ScrollToLine(0);
        } else {
            edit.caret = offset;
            ScrollToCaret();
        }
        caretAtLineEnd = false;
        edit.ExtendSelectionToCaret(shift);
        Redraw();
        return true;
    case OV::UIA::KeyEnd:
        if (edit.caret == length) {
            // At the end of the text End has work just when it can drop a selection; otherwise the
            // key is reported as unhandled.
            if (shift || !edit.HasSelection())
                return false;
            edit.ClearSelection();
            Redraw();
            return true;
        }
        edit.BeginSelectionExtend(shift);
        if (ctrl) {
            edit.caret = length;
        } else {
            int32_t count = 0, width = 0;
            NextLine(line, &count, &width);
            // This offset is also where the next line starts. The flag set below keeps the caret
            // on the line it was on.
            edit.caret = offset + count;
            caretAtLineEnd = true;
        }
        ScrollToCaret();
        edit.ExtendSelectionToCaret(shift);
        Redraw();
        return true;
    case OV::UIA::KeyUp: {
        // The pixel distance from the line's start is carried over, so the caret keeps its column
        // by width and not by character count.
        int32_t x = TextWidth(line, edit.caret - offset);
        if (index > 0) {
            edit.BeginSelectionExtend(shift);
            const char* target = LineStart(index - 1);
            // CharIndexAt is not told where the upper line ends and may answer with a place past
            // it. Such a place is cut back to the current line's start and flagged as the end of
            // the upper line.
            int32_t p = int32_t(target - text) + CharIndexAt(target, x);
            caretAtLineEnd = p >= offset;
            edit.caret = std::min(p, offset);
            edit.ExtendSelectionToCaret(shift);
            ScrollToLine(index - 1);
        }
        Redraw();
        return true;
    }
    case OV::UIA::KeyDown: {
        int32_t x = TextWidth(line, edit.caret - offset);
        int32_t count = 0, width = 0;
        const char* next = NextLine(line, &count, &width);
        if (next != nullptr) {
            edit.BeginSelectionExtend(shift);
            int32_t p = int32_t(next - text) + CharIndexAt(next, x);
            const char* after = NextLine(next, &count, &width);
            // The same cut as for Up, at the start of the line after the target. When the target
            // is the last line, there is no further line to run into.
            if (after != nullptr && p >= int32_t(after - text)) {
                edit.caret = int32_t(after - text);
                caretAtLineEnd = true;
            } else {
                edit.caret = p;
                caretAtLineEnd = false;
            }
            edit.ExtendSelectionToCaret(shift);
            ScrollToLine(index + 1);
            Redraw();
        }
        return true;
    }
    case OV::UIA::KeyLeft: {
        if (edit.caret == 0)
            break;
        edit.BeginSelectionExtend(shift);
        // A trial step, to see whether it crosses into the line above. With a wrap at 5, caret 5
        // on the lower line becomes 4, which is on another line, so it returns to 5 and shows at
        // the upper line's end. The next Left finds the flag set and really goes to 4.
        --edit.caret;
        int32_t newIndex = 0, newOffset = 0;
        CaretLine(&newIndex, &newOffset);
        if (caretAtLineEnd || newIndex == index) {
            caretAtLineEnd = false;
        } else {
            // At a wrap the caret first shows at the end of the upper line.
            ++edit.caret;
            caretAtLineEnd = true;
        }
        ScrollToCaret();
        edit.ExtendSelectionToCaret(shift);
        Redraw();
        return true;
    }
    case OV::UIA::KeyRight: {
        if (edit.caret >= length)
            break;
        edit.BeginSelectionExtend(shift);
        // The mirror of Left: from the upper line's end the caret moves to the lower line's start
        // without changing its offset.
        if (caretAtLineEnd) {
            caretAtLineEnd = false;
        } else {
            ++edit.caret;
            int32_t newIndex = 0, newOffset = 0;
            CaretLine(&newIndex, &newOffset);
            // The flag is false during this lookup, so CaretLine names the lower line when the
            // step reached a wrap. From 4 to 5 with a wrap at 5, the caret therefore stays at the
            // upper line's end for one key press.
            caretAtLineEnd = newIndex != index;
        }
        ScrollToCaret();
        edit.ExtendSelectionToCaret(shift);
        Redraw();
        return true;
    }
    default:
        return false;
    }
    // Left at the start, Right at the end.
    if (!shift && edit.HasSelection()) {
        edit.ClearSelection();
        Redraw();
    }
    // Left and Right count as handled even when the caret could not move.
    return true;
}

} // namespace OV::VGX
