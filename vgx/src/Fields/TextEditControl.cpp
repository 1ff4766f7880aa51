/*
 * Runs an editable text field: its record, its settings and the course of an edit. An edit moves
 * from EditIdle through EditSelecting, while the mouse is held, to EditTyping, or straight to
 * EditTyping when the whole text is selected at the start. SaveTextWhenIdle must run before the
 * state leaves EditIdle, because CancelEditing restores the text it saved. EndEditing commits
 * instead, and both return the caret, view, key input and mouse to rest. The blink timer runs from
 * Attach to Detach, whether or not an edit is under way.
 */
#include "vgx/src/Fields/TextEditControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <algorithm>

namespace OV::VGX {

namespace {

constexpr uint32_t NewestVersion = 5;
// A record of this version ends after the text item and carries no flags.
constexpr uint32_t ItemOnlyVersion = 4;
// The library version whose writers still wrote the item-only record.
constexpr uint32_t ItemOnlyTarget = 0x3000000;
// The scroll bar's page repeat runs timer 0, and its end would stop the
// blink with it.
constexpr int32_t BlinkTimer = 1;
constexpr uint32_t BlinkPeriod = 10;

bool ReadFlag(OV::GP::BinaryReader& reader, bool& flag)
{
    uint8_t byte = reader.ReadUInt8();
    // The stream is checked before the byte is used, so a failed read leaves the flag as it was.
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    flag = byte != 0;
    return true;
}

} // namespace

TextEditControl::TextEditControl() { focusable = true; }

TextEditControl::~TextEditControl() = default;

Control* TextEditControl::Create() { return new TextEditControl; }

void RegisterTextEditControl()
{
    RegisterControlTypeFromGetter(TextEditControl::GetTypeName, TextEditControl::Create);
}

bool TextEditControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    // A control may be read again; font settings waiting from an earlier old record must not reach
    // the new font.
    legacyFontPending = false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, NewestVersion, "TextEditControl_VGX", 1266,
                           "Invalid TextEdit control resource version!"))
        return false;
    if (version == 0)
        return false;
    if (version < ItemOnlyVersion)
        return ReadOldRecord(reader, version);
    if (!item.TextPanelItem::Read(reader))
        return false;
    // The flags come in the order Write puts them. A version 4 record leaves the four flags at
    // their present values.
    if (version == NewestVersion)
        return ReadFlag(reader, multiLine) && ReadFlag(reader, readOnly) && ReadFlag(reader, password) &&
               ReadFlag(reader, trimWrappedSpaces);
    return true;
}

// Versions 1 to 3 share a font id, a text and two centring bytes. Version 3 has one unused word in
// front, and version 2 has three words of font look after the font id. Everything is read before
// anything is stored, so a record that breaks off changes neither text nor font here.
bool TextEditControl::ReadOldRecord(OV::GP::BinaryReader& reader, uint32_t version)
{
    uint32_t ignored = 0, fontId = 0, strip = 0, colour = 0, caretPicture = 0;
    std::string text;
    uint8_t centred[2] = {};
    if (version == 3 && !ReadWordInto(reader, ignored))
        return false;
    if (!ReadWordInto(reader, fontId))
        return false;
    if (version == 2 && !(ReadWordInto(reader, strip) && ReadWordInto(reader, colour) &&
                          ReadWordInto(reader, caretPicture)))
        return false;
    if (!ReadStringInto(reader, text))
        return false;
    for (uint8_t& byte : centred) {
        byte = reader.ReadUInt8();
        if (!OV::GP::StreamIsGood(reader.GetStream()))
            return false;
    }
    StoreText(text);
    SetFont(int32_t(fontId));
    item.SetHorizontalAlignment(centred[0] != 0 ? AlignCentre : AlignStart);
    item.SetVerticalAlignment(centred[1] != 0 ? AlignCentre : AlignStart);
    if (version == 2) {
        legacyHighlightStrip = strip;
        legacyHighlightColour = colour;
        legacyCaretPicture = caretPicture;
        // These settings belong to the font object, so they wait for Attach, which applies them
        // once the item has its font.
        legacyFontPending = true;
    }
    return true;
}

bool TextEditControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    // For that one target the four flags are left out of the record; every other target gets
    // version 5 with four flag bytes.
    bool itemOnly = GetResourceTargetVersion() == ItemOnlyTarget;
    writer.WriteUInt32(itemOnly ? ItemOnlyVersion : NewestVersion);
    if (!item.TextPanelItem::Write(writer))
        return false;
    if (!itemOnly)
        for (bool flag : {multiLine, readOnly, password, trimWrappedSpaces})
            writer.WriteUInt8(flag ? 1 : 0);
    return OV::GP::StreamIsGood(writer.GetStream());
}

void TextEditControl::Attach(Form* form)
{
    ScrollControl::Attach(form);
    // This comes before the font test below, which needs the acquired resources. If there is still
    // no font, the old settings stay pending for a later Attach.
    AcquireTextPanelResources(item);
    if (legacyFontPending && item.GetFont() != nullptr)
        ApplyLegacyFont();
    // The flag keeps a repeated Attach from starting the timer twice.
    if (!timerStarted) {
        StartTimer(BlinkTimer, BlinkPeriod);
        timerStarted = true;
    }
}

void TextEditControl::ApplyLegacyFont()
{
    Font* font = item.GetFont();
    font->SetHighlightStripPicture(legacyHighlightStrip);
    // The old records kept the colour without alpha.
    uint32_t opaque = legacyHighlightColour | 0xFF000000u;
    font->SetHighlightBackgroundColour(opaque);
    font->SetCaretColour(opaque);
    font->SetCaretPicture(legacyCaretPicture);
    legacyFontPending = false;
}

// Undoes Attach in the opposite order: timer, resources, base class.
void TextEditControl::Detach()
{
    if (timerStarted)
        StopTimer(BlinkTimer);
    timerStarted = false;
    ReleaseTextPanelResources(item);
    Control::Detach();
}

// Fitting to the picture may change the control's size, so the rectangle is fitted as a copy and
// set before the layout is computed from it.
void TextEditControl::Relayout()
{
    OV::UIA::Rect rect = GetRect();
    item.FitRectToPicture(rect);
    SetRect(rect);
    Layout();
}

void TextEditControl::SetText(const char* text)
{
    if (!item.SetText(text))
        return;
    Relayout();
    // The selection offsets belonged to the old text.
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetFont(int32_t fontId)
{
    if (!SetTextFont(item, fontId))
        return;
    Relayout();
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetPanelMode(uint32_t mode)
{
    if (!item.SetMode(mode))
        return;
    Relayout();
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetPanelPicture(int32_t pictureId)
{
    // The qualified name is needed because this class's own SetPanelPicture hides the base class's
    // version with two arguments.
    if (!Control::SetPanelPicture(item, pictureId))
        return;
    Relayout();
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetLeftInset(int32_t pixels)
{
    // Unlike the setters above, the inset setters make no test for a change, so even an equal
    // value lays out again and drops the selection.
    item.SetLeftInset(pixels);
    Relayout();
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetRightInset(int32_t pixels)
{
    item.SetRightInset(pixels);
    Relayout();
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetTopInset(int32_t pixels)
{
    item.SetTopInset(pixels);
    Relayout();
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetBottomInset(int32_t pixels)
{
    item.SetBottomInset(pixels);
    Relayout();
    edit.ClearSelection();
    Redraw();
}

void TextEditControl::SetMultiLine(bool value)
{
    if (value == multiLine)
        return;
    multiLine = value;
    Redraw();
}

void TextEditControl::SetReadOnly(bool value)
{
    if (value == readOnly)
        return;
    readOnly = value;
    // A running edit is committed, not cancelled: listeners receive the text typed so far. The
    // flag is already set when they are told.
    if (readOnly && editState != EditIdle)
        EndEditing(0, nullptr);
}

void TextEditControl::SetTrimWrappedSpaces(bool value)
{
    if (value == trimWrappedSpaces)
        return;
    trimWrappedSpaces = value;
    Redraw();
}

void TextEditControl::SetPassword(bool value)
{
    if (value == password)
        return;
    password = value;
    Redraw();
}

void TextEditControl::BeginEditing()
{
    editState = EditTyping;
    BeginKeyInput();
}

void TextEditControl::SaveTextWhenIdle()
{
    // A second click during an edit must not replace the saved text with the half-edited one.
    if (editState != EditIdle)
        return;
    savedText = item.GetText();
    caretAtLineEnd = false;
}

// Can also be called while idle: the commit message is still sent, but the end message is not.
void TextEditControl::EndEditing(int32_t code, void* record)
{
    // A listener may read or replace the text; the record keeps its own copy.
    std::string text = item.GetText();
    // The record points into the local copy, so a listener that needs the text after the call must
    // copy it.
    TextEditedRecord edited{code, record, text.c_str()};
    NotifyListeners(MessageCommitted, &edited, false);
    edit.caret = -1;
    caretAtLineEnd = false;
    edit.firstVisible = 0;
    EndKeyInput();
    LetGoOfMouse();
    edit.ClearSelection();
    // The state is tested after the commit message, so if a listener has already ended the edit,
    // no second end message follows. It becomes idle before the end message, and a listener
    // calling back in finds the edit finished.
    if (editState != EditIdle) {
        editState = EditIdle;
        EditEventRecord ended{code, record};
        NotifyListeners(MessageEditEnded, &ended, false);
    }
    Redraw();
}

// Puts back the text from before the edit and sends neither the commit nor the end message itself.
void TextEditControl::CancelEditing()
{
    StoreText(savedText);
    edit.caret = -1;
    caretAtLineEnd = false;
    edit.firstVisible = 0;
    edit.ClearSelection();
    EndKeyInput();
    LetGoOfMouse();
    editState = EditIdle;
    Redraw();
}

void TextEditControl::LetGoOfMouse()
{
    // An edit ended by a key or from outside while the button is still held
    // must not leave the form's mouse with the field.
    if (HasMouseCapture())
        ReleaseMouse();
}

bool TextEditControl::StartEditingAt(int32_t x, int32_t y)
{
    const OV::UIA::Rect& rect = GetRect();
    // The right and bottom edges lie outside: a field from 10 to 110 takes x from 10 to 109.
    if (rect.IsEmpty() || x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
        return false;
    // Listeners hear of the start while the state is still idle and before the text is selected,
    // so a text they set here is the one selected, by its new length.
    if (editState == EditIdle) {
        SaveTextWhenIdle();
        EditEventRecord started{0, nullptr};
        NotifyListeners(MessageEditStarted, &started, false);
    }
    // A field already in EditTyping keeps its caret and selection, and the call still succeeds.
    if (editState != EditTyping) {
        edit.SelectAll(int32_t(item.GetText().size()));
        BeginEditing();
        Redraw();
    }
    return true;
}

void TextEditControl::OnFocusLost()
{
    // A selection being dragged is not ended here; only the typing state commits.
    if (editState == EditTyping)
        EndEditing(0, nullptr);
}

bool TextEditControl::OnEvent(int32_t code, void* data)
{
    // Handled before the scroll bar and the base class can take the event, so the mouse is
    // released in any case.
    if (code == EventCaptureCancelled) {
        ReleaseMouse();
        return true;
    }
    // The bar of a multi-line field takes its events first.
    if (multiLine ? ScrollControl::OnEvent(code, data) : Control::OnEvent(code, data))
        return true;
    if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent)
        return OnMouseEvent(code, data);
    if (code >= OV::UIA::FirstKeyEvent && code <= OV::UIA::LastKeyEvent)
        return OnKeyEvent(code, data);
    if (code == OV::UIA::EventTimerTick) {
        // Ticks also arrive while idle and are taken without a redraw. During an edit each one
        // switches the caret between shown and hidden.
        if (editState != EditIdle) {
            caretShown = !caretShown;
            Redraw();
        }
        return true;
    }
    return false;
}

bool TextEditControl::OnMouseEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton) {
        const auto* mouse = static_cast<OV::UIA::MouseButtonEvent*>(data);
        if (readOnly || mouse->button != 1)
            return false;
        switch (mouse->action) {
        case 1:
            // Must come before the state changes, or the text would not be saved.
            SaveTextWhenIdle();
            editState = EditSelecting;
            CaptureMouse();
            CaretFromPoint(mouse->x, mouse->y);
            caretShown = true;
            // Only the caret is placed here; the selection begins with the first mouse move.
            edit.ClearSelection();
            Redraw();
            return true;
        case 2:
            if (editState != EditSelecting)
                return false;
            // The end of the drag turns into typing, with the caret and any dragged selection
            // kept.
            ReleaseMouse();
            BeginEditing();
            return true;
        case 3: {
            // Noted now, because BeginEditing changes the state that the test below depends on.
            bool wasIdle = editState == EditIdle;
            SaveTextWhenIdle();
            edit.SelectAll(int32_t(item.GetText().size()));
            BeginEditing();
            if (wasIdle) {
                // Here listeners are told after editing has begun, and the record passes on the
                // mouse event that caused it.
                EditEventRecord started{OV::UIA::EventMouseButton, data};
                NotifyListeners(MessageEditStarted, &started, false);
            }
            Redraw();
            return true;
        }
        default:
            return false;
        }
    }
    if (code == OV::UIA::EventMouseMove) {
        if (readOnly || editState != EditSelecting)
            return false;
        const auto* mouse = static_cast<OV::UIA::MouseMoveEvent*>(data);
        // The first move anchors the selection where the press put the caret. A press at 4 dragged
        // to 7 selects 4 to 7; dragged back to 2 it selects 2 to 4, as the anchor stays.
        if (edit.selectionAnchor < 0)
            edit.selectionAnchor = edit.caret;
        int32_t before = edit.caret;
        CaretFromPoint(mouse->x, mouse->y);
        edit.selectionEnd = edit.caret;
        // Moves within the same character position cause no scrolling or redraw, but are still
        // taken.
        if (edit.caret != before) {
            if (multiLine)
                ScrollToCaret();
            Redraw();
        }
        return true;
    }
    return false;
}

} // namespace OV::VGX
