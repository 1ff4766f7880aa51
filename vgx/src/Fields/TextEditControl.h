#pragma once
// The editable text field: a single-line entry or, with its multi-line
// flag, a wrapping text area that scrolls vertically. An edit starts with a
// press, a double click or StartEditingAt, which save the text; keys and
// the mouse then edit it, and the edit ends by commit (Return, Tab, losing
// the keyboard focus: listeners get 100001 with the text, then 100005) or
// by cancel (Esc: 100005, the saved text back). The text is Windows-1252
// and never validated.
//
// Record after the control part, in the stream's byte order: version 5,
// the text panel item record, then the multi-line, read-only, password and
// trim-wrapped-spaces bytes. Version 4 stops after the item record;
// versions 1 to 3 hold a font id, the text and two centring bytes (version
// 2 with a highlight strip, highlight colour and caret picture for the
// font after the id, version 3 with an ignored word before it).
//
// Lines: no line table is kept; every query walks the text from its start
// with NextLine, so a change of text, font, insets or size shows at once.
// A multi-line field scrolls its lines vertically inside its scroll view,
// with a bar when they do not fit.

#include "vgx/src/Fields/LineEdit.h"
#include "vgx/src/Controls/ScrollControl.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <cstdint>
#include <string>

namespace OV::VGX {

// 100001: the committed text, valid only during the call.
struct TextEditedRecord {
    int32_t code;
    void* record;
    const char* text;
};

enum EditState : uint32_t {
    EditIdle = 0,
    EditTyping = 1,
    // The left button is held after a press in the text.
    EditSelecting = 2,
};

class TextEditControl : public ScrollControl {
public:
    TextEditControl();
    ~TextEditControl() override;

    static Control* Create();
    static const char* GetTypeName() { return "TextEdit"; }

    bool OnEvent(int32_t code, void* data) override;
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    void OnFocusLost() override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    // The text's width and height in display lines; 1 × 1 for one line, so
    // that a one-line text never needs a bar.
    void GetContentSize(int32_t& width, int32_t& height) override;
    // The line height: 8 without a font, else the larger of 1.2 and 2
    // pixels more than the font's height.
    int32_t GetLineStep() override;

    void SetText(const char* text);
    void SetFont(int32_t fontId);
    void SetPanelMode(uint32_t mode);
    void SetPanelPicture(int32_t pictureId);
    void SetLeftInset(int32_t pixels);
    void SetRightInset(int32_t pixels);
    void SetTopInset(int32_t pixels);
    void SetBottomInset(int32_t pixels);
    void SetMultiLine(bool multiLine);
    // Commits a running edit when the field becomes read-only.
    void SetReadOnly(bool readOnly);
    void SetTrimWrappedSpaces(bool trim);
    void SetPassword(bool password);
    // Live: it changes while the user edits.
    const std::string& GetText() const { return item.GetText(); }
    // Starts an edit with the whole text selected when the point lies in
    // the field; false otherwise.
    bool StartEditingAt(int32_t x, int32_t y);
    void EndEditing(int32_t code, void* record);
    // Sends nothing itself.
    void CancelEditing();

    // Line layout: the start of the line after the one at p (null after the
    // last), with the line's byte count and pixel width.
    const char* NextLine(const char* p, int32_t* count, int32_t* width);
    // Null when the text has fewer lines.
    const char* LineStart(int32_t index);
    // The line under y (a point above the first line gives the first), null
    // below the last.
    const char* LineAtY(int32_t y, int32_t* index);
    // The line holding the caret, its index and its offset in the text.
    const char* CaretLine(int32_t* index, int32_t* offset);
    void ScrollToLine(int32_t index);
    void ScrollToCaret();
    void CaretFromPoint(int32_t x, int32_t y);

    TextPanelItem item;
    bool multiLine = false;
    bool readOnly = false;
    bool password = false;
    std::string savedText;
    uint32_t editState = EditIdle;
    LineEdit edit;
    bool caretShown = false;
    // Multi-line: a caret exactly at a wrap shows at the end of the upper
    // line.
    bool caretAtLineEnd = false;
    bool timerStarted = false;
    // Read-only multi-line fields skip the spaces that begin wrapped lines.
    bool trimWrappedSpaces = false;
    // From an old record: font settings still to be applied.
    bool legacyFontPending = false;
    uint32_t legacyHighlightStrip = 0;
    uint32_t legacyHighlightColour = 0;
    uint32_t legacyCaretPicture = 0;

private:
    void Relayout();
    void Redraw() { Invalidate(0); }
    void BeginEditing();
    // Saves the text when no edit runs.
    void SaveTextWhenIdle();
    // Releases the mouse when the field holds it.
    void LetGoOfMouse();
    bool OnMouseEvent(int32_t code, void* data);
    bool OnKeyEvent(int32_t code, void* data);
    bool OnChar(uint8_t character);
    bool OnKey(const OV::UIA::KeyEvent& key);
    bool OnMultiLineKey(int32_t key, bool shift, bool ctrl);
    bool ReadOldRecord(OV::GP::BinaryReader& reader, uint32_t version);
    void ApplyLegacyFont();
    void StoreText(const std::string& text) { item.SetText(text); }
    // The text as drawn: stars for a password.
    std::string DrawnText() const;
    void DrawSingleLine(OV::UIA::Image& image, Font& font, const std::string& drawn);
    void DrawMultiLine(OV::UIA::Image& image, Font& font, const std::string& drawn);
    // The line width the text breaks at.
    int32_t LineWidthLimit() const;
    // The font's measures; without a font every character is 8 pixels wide.
    int32_t TextWidth(const char* text, int32_t length) const;
    int32_t CharIndexAt(const char* text, int32_t x) const;

};

// Registers the field's type name.
void RegisterTextEditControl();

} // namespace OV::VGX
