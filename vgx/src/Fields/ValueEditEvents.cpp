// How the value field answers the mouse and the keys: drags, text entry,
// the reset by double click and the stepping keys.
#include "vgx/src/Fields/LineEditDrawing.h"
#include "vgx/src/Fields/ValueDrag.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>

namespace OV::VGX {

namespace {

// The space, 32, is the first character let through.
constexpr int32_t ControlCharacterEnd = 32;
constexpr double FineDragFactor = 0.2;

} // namespace

void ValueEditControl::Notify(int32_t message, int32_t code, void* record)
{
    // The record is a local, so a listener must not keep the pointer after the call.
    EditEventRecord event{code, record};
    NotifyListeners(message, &event, false);
}

void ValueEditControl::BeginTextEntry(int32_t code, void* record)
{
    // Kept for CancelTextEntry, which puts this text back.
    savedText = item.GetText();
    uint32_t previous = editState;
    editState = ValueTyping;
    BeginKeyInput();
    if (previous != ValueTyping)
        Notify(MessageEditStarted, code, record);
}

void ValueEditControl::CancelTextEntry(int32_t code, void* record)
{
    // Read before the state is reset below, because the end message goes out only if an edit or a
    // drag was running.
    bool wasIdle = editState == ValueIdle;
    // The saved text returns without being parsed, so the value is not touched and no value
    // message is sent.
    item.SetText(savedText);
    edit.caret = -1;
    editState = ValueIdle;
    edit.firstVisible = 0;
    edit.ClearSelection();
    EndKeyInput();
    Redraw();
    if (!wasIdle)
        Notify(MessageEditEnded, code, record);
}

void ValueEditControl::CommitTextEntry(int32_t code, void* record)
{
    // Comes first, so that listeners get the new value before the message that the edit has ended.
    // Text that does not read ends the edit all the same, with the old value shown again.
    ParseText(item.GetText(), code, record);
    editState = ValueIdle;
    edit.caret = 0;
    edit.firstVisible = 0;
    EndKeyInput();
    edit.ClearSelection();
    Redraw();
    Notify(MessageEditEnded, code, record);
}

// The moves of a drag report their values as not final, so the last value is sent once more as
// final, before the end message. A press and release without a move therefore sends it too.
void ValueEditControl::EndDrag(int32_t code, void* record)
{
    ValueChangedRecord changed{code, record, value, 1};
    NotifyListeners(MessageCommitted, &changed, false);
    ReleaseMouse();
    editState = ValueIdle;
    Notify(MessageEditEnded, code, record);
}

void ValueEditControl::OnFocusLost()
{
    if (editState == ValueDragging) {
        // The drag's value stands as the user left it; the shown text is not
        // typed input and is not read back.
        EndDrag(0, nullptr);
        return;
    }
    // Typing and selecting both commit here; code 0 and a null record say that no input event
    // caused it.
    if (editState != ValueIdle)
        CommitTextEntry(0, nullptr);
}

// Turns a pointer position into a caret index by measuring from the text's left edge, or from the
// first visible character when the text is scrolled.
void ValueEditControl::CaretFromPoint(int32_t x)
{
    const Font* font = item.GetFont();
    const std::string& text = item.GetText();
    // The text may have become shorter since it was scrolled; the clamp keeps the pointer
    // arithmetic below inside the string.
    edit.firstVisible = std::clamp(edit.firstVisible, 0, int32_t(text.size()));
    int64_t along = int64_t(x) - GetRect().left - item.GetLeftInset();
    if (item.GetHorizontalAlignment() == AlignCentre && edit.firstVisible == 0) {
        int64_t usable = int64_t(GetRect().right) - GetRect().left - item.GetLeftInset() - item.GetRightInset();
        // Centred text starts half the free space in: with 100 usable pixels and text 40 wide, 30
        // are taken off.
        along -= (usable - MeasureText(font, text.c_str(), -1)) / 2;
    }
    int32_t shown = edit.firstVisible + CharIndexAtX(font, text.c_str() + edit.firstVisible, ClampToInt32(along));
    // A pointer left of scrolled text moves the caret one character into the hidden part, so a
    // selection can be drawn on beyond the visible edge.
    if (edit.firstVisible > 0 && along < 0 && shown > 0)
        --shown;
    edit.caret = shown;
}

void ValueEditControl::BeginSelecting(int32_t x)
{
    // The caret is placed now, and the first move that finds no selection anchor uses it as the
    // anchor. Capturing the mouse brings in the moves and the release outside the field as well.
    editState = ValueSelecting;
    CaretFromPoint(x);
    edit.ClearSelection();
    CaptureMouse();
    Redraw();
}

// Acts only where zero lies strictly between the bounds and the value is not zero already: a range
// of -1..1 resets, the default 0..1 does not. Notes and channels fall to the default case and are
// left alone.
void ValueEditControl::ResetToZero(void* record)
{
    bool spansZero = false;
    ControlValue zero;
    switch (valueType) {
    case ValueFloat:
        spansZero = minimum.ToDouble() < 0 && maximum.ToDouble() > 0 && value.ToDouble() != 0;
        zero = ControlValue(0.0f);
        break;
    case ValueInteger:
        spansZero = minimum.ToInt() < 0 && maximum.ToInt() > 0 && value.ToInt() != 0;
        zero = ControlValue(0, ValueInteger);
        break;
    case ValueDouble:
        spansZero = minimum.ToDouble() < 0 && maximum.ToDouble() > 0 && value.ToDouble() != 0;
        zero = ControlValue(0.0);
        break;
    default:
        break;
    }
    if (spansZero)
        SetValue(zero, true, OV::UIA::EventMouseButton, record, true);
}

bool ValueEditControl::OnEvent(int32_t code, void* data)
{
    if (code == EventCaptureCancelled) {
        ReleaseMouse();
        return true;
    }
    // The base class sees the event first, and its answer counts if the field's own handler does
    // not take the event.
    bool base = Control::OnEvent(code, data);
    if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent)
        return OnMouseEvent(code, data) || base;
    if (code >= OV::UIA::FirstKeyEvent && code <= OV::UIA::LastKeyEvent)
        return OnKeyEvent(code, data) || base;
    if (code == OV::UIA::EventTimerTick) {
        if (editState != ValueIdle) {
            caretShown = !caretShown;
            Redraw();
        }
        return true;
    }
    return base;
}

// Action 1 starts a drag or a selection, 2 ends it and 3 is the double click. What a button does
// depends on the state, and the event counts as taken in all of them.
bool ValueEditControl::OnButton(OV::UIA::MouseButtonEvent& mouse)
{
    const bool left = mouse.button == 1;
    const bool doubleClick = left && mouse.action == 3;
    switch (editState) {
    case ValueIdle:
        // Dragging has the first claim on a press, so a field that also takes text opens it by
        // double click. Without dragging a press goes straight into the text, and the reset to
        // zero is left for fields that have neither.
        if (dragMode != DragNone) {
            if (doubleClick && textEntry) {
                edit.SelectAll(int32_t(item.GetText().size()));
                BeginTextEntry(OV::UIA::EventMouseButton, &mouse);
                Redraw();
            } else if (mouse.action == 1) {
                editState = ValueDragging;
                CaptureMouse();
                dragStartX = mouse.x;
                dragStartY = mouse.y;
                // Moves are reckoned from this value and position, not from the previous move.
                dragStartValue = value;
                fineDrag = false;
                Notify(MessageEditStarted, OV::UIA::EventMouseButton, &mouse);
            }
        } else if (textEntry) {
            if (mouse.action == 1)
                BeginSelecting(mouse.x);
        } else if (doubleClick) {
            ResetToZero(&mouse);
        }
        break;
    case ValueTyping:
        if (doubleClick) {
            edit.SelectAll(int32_t(item.GetText().size()));
            Redraw();
        } else if (left && mouse.action == 1) {
            BeginSelecting(mouse.x);
        }
        break;
    case ValueSelecting:
        if (doubleClick) {
            edit.SelectAll(int32_t(item.GetText().size()));
            BeginTextEntry(OV::UIA::EventMouseButton, &mouse);
            Redraw();
        } else if (mouse.action == 2) {
            // The release fixes the selection's end at the caret and turns to typing, since typed
            // characters are refused while the button is held.
            edit.selectionEnd = edit.caret;
            ReleaseMouse();
            BeginTextEntry(OV::UIA::EventMouseButton, &mouse);
        }
        break;
    case ValueDragging:
        if (mouse.action == 2)
            EndDrag(OV::UIA::EventMouseButton, &mouse);
        break;
    default:
        break;
    }
    return true;
}

bool ValueEditControl::OnMouseEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton)
        return OnButton(*static_cast<OV::UIA::MouseButtonEvent*>(data));
    if (code != OV::UIA::EventMouseMove)
        return false;
    auto& move = *static_cast<OV::UIA::MouseMoveEvent*>(data);
    if (editState == ValueSelecting) {
        if (edit.selectionAnchor < 0)
            edit.selectionAnchor = edit.caret;
        int32_t before = edit.caret;
        CaretFromPoint(move.x);
        edit.selectionEnd = edit.caret;
        if (edit.caret != before)
            Redraw();
        return true;
    }
    if (editState != ValueDragging)
        return false;
    bool shift = (move.modifiers & OV::UIA::ModifierShift) != 0;
    if (shift != fineDrag) {
        // Re-anchored where the pointer and the value stand, so that the
        // value does not jump.
        dragStartX = move.x;
        dragStartY = move.y;
        dragStartValue = value;
        fineDrag = shift;
    }
    // With the default 0.2 in linear mode, three pixels up give dy -3 and add 0.6 to the start
    // value; with shift held the step is 0.04 and they add 0.12.
    double sensitivity = double(dragSensitivity) * (fineDrag ? FineDragFactor : 1.0);
    int32_t dy = ClampToInt32(int64_t(move.y) - dragStartY);
    double dragged = DragValue(dragMode, dragStartValue.ToDouble(), dy, sensitivity, minimum.ToDouble(),
                               maximum.ToDouble());
    // SetValue clamps, but the drag's start stays where it was, so travel past a bound has to be
    // undone first. From 0.5 in 0..1 at 0.2 a pixel, four pixels up give 1.3 and show 1; going
    // back one gives 1.1, which still shows 1.
    SetValue(ControlValue(dragged), true, OV::UIA::EventMouseMove, &move, false);
    return true;
}

bool ValueEditControl::OnKeyEvent(int32_t code, void* data)
{
    if (editState == ValueIdle || editState == ValueDragging) {
        // Without open text, keys step the value, and that needs both the setting and the focus.
        if (code != OV::UIA::EventKeyDown || !keyStepping || !focused)
            return false;
        return OnStepKey(*static_cast<OV::UIA::KeyEvent*>(data));
    }
    // SetValue can replace the item's text while an edit is open, so the caret is brought back
    // inside it before a key uses it.
    edit.HoldCaretInside(item.GetText());
    if (code == OV::UIA::EventCharTyped) {
        if (editState != ValueTyping)
            return false;
        // Control characters, and every byte above 127, are swallowed:
        // numbers, note names and "omni" need none of them.
        int32_t character = int8_t(static_cast<OV::UIA::CharEvent*>(data)->character);
        // One comparison covers both groups, because as a signed byte 200 is -56. The character is
        // reported as taken though nothing changes.
        if (character < ControlCharacterEnd)
            return true;
        std::string text = item.GetText();
        // The edit works on a copy that is then handed to the item. The value does not follow
        // until the text is committed.
        edit.Type(text, char(character), true);
        item.SetText(text);
        Redraw();
        return true;
    }
    if (code == OV::UIA::EventKeyDown)
        return OnTypingKey(*static_cast<OV::UIA::KeyEvent*>(data));
    return false;
}

// Works out a target in double, clamps it and commits it as a final change.
bool ValueEditControl::OnStepKey(OV::UIA::KeyEvent& key)
{
    double small = 1, large = 10;
    if (valueType == ValueFloat) {
        // A float field's step follows its drag sensitivity: the default 0.2 gives about 1, and 10
        // for the page keys. The other types use 1 and 10, except that a page on a note field is
        // an octave of 12.
        small = 5 * double(dragSensitivity);
        large = 10 * small;
    } else if (valueType == ValueMidiNote) {
        large = 12;
    }
    const double current = value.ToDouble();
    const double low = minimum.ToDouble(), high = maximum.ToDouble();
    double target = current;
    switch (int32_t(key.keyCode & uint32_t(OV::UIA::KeyNumberMask))) {
    // Home goes to the maximum and End to the minimum, in line with the up keys raising the value.
    case OV::UIA::KeyHome: target = high; break;
    case OV::UIA::KeyEnd: target = low; break;
    case OV::UIA::KeyPageUp: target = current + large; break;
    case OV::UIA::KeyPageDown: target = current - large; break;
    case OV::UIA::KeyUp: target = current + small; break;
    case OV::UIA::KeyDown: target = current - small; break;
    // Zero is a target only when it lies strictly inside the range; otherwise the value stays.
    case OV::UIA::KeyKeypad5: target = low < 0 && high > 0 ? 0 : current; break;
    default: return false;
    }
    // Clamped before the comparison, so a step up at the maximum changes nothing and sends no
    // message, yet the key still counts as taken.
    target = std::max(std::min(target, high), low);
    if (target != current)
        SetValue(ControlValue(target), true, OV::UIA::EventKeyDown, &key, true);
    return true;
}

bool ValueEditControl::OnTypingKey(OV::UIA::KeyEvent& key)
{
    const bool ctrl = (key.keyCode & uint32_t(OV::UIA::CtrlFlag)) != 0;
    const bool shift = (key.keyCode & uint32_t(OV::UIA::ShiftFlag)) != 0;
    const int32_t number = int32_t(key.keyCode & uint32_t(OV::UIA::KeyNumberMask));
    std::string text = item.GetText();
    // The clipboard keys work while typing, not while a button is held in the text. Copying leaves
    // the text as it is and needs no redraw.
    if (editState == ValueTyping && ctrl && (number == 'X' || number == 'C' || number == 'V')) {
        bool changed = false;
        // A paste, like typing, lets no byte above 127 in.
        if (number == 'C')
            edit.Copy(text);
        else
            changed = number == 'X' ? edit.Cut(text, true) : edit.Paste(text, true, true);
        if (changed) {
            item.SetText(text);
            Redraw();
        }
        return true;
    }
    switch (number) {
    case OV::UIA::KeyEscape:
        CancelTextEntry(OV::UIA::EventKeyDown, &key);
        return true;
    case OV::UIA::KeyTab:
    case OV::UIA::KeyEnter:
    case OV::UIA::KeyCommit:
        CommitTextEntry(OV::UIA::EventKeyDown, &key);
        return true;
    default: {
        // An empty result means the key is not a line editing key, and it is passed on. Otherwise
        // the copy, which the key may have altered, goes back to the item, and the flag decides
        // about the redraw and the answer.
        std::optional<bool> taken = edit.OnLineKey(text, number, shift);
        if (!taken)
            return false;
        item.SetText(text);
        if (*taken)
            Redraw();
        return *taken;
    }
    }
}

} // namespace OV::VGX
