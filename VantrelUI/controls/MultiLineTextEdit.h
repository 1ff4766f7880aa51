#pragma once
// The editor of plain multi-line text in which scripts are written: one
// text of tabs, newlines and characters 32 to 127 (typed characters 128 to
// 255 stay until the next SetText), split into lines at every newline with
// no wrapping, measured and drawn with tabs as four spaces, scrolled both
// ways, with a caret, one selection, one marked line (the compiler's error
// line) and the text between "{" and "}" (comments) in a second font.
// Lines of any length are measured and drawn: the scratch line grows.
//
// Geometry, with L, T, R, B the view rectangle and sx, sy the scroll
// offset: the text origin is (L + sx + 2, T + sy + 2); line k's band starts
// k line heights below it and is one line height high (the text font's
// height plus 2 pixels of spacing). Content coordinates are pixels relative
// to the text origin; a tab is one character in positions and four spaces
// in widths.
//
// Listeners get 100001 with a MultiLineTextEditEvent: for every mouse
// button event the scroll bars leave, before the editor acts on it, and
// after every text change. The editor keeps no undo history.

#include "gp/src/Text/String.h"
#include "vgx/src/Controls/ScrollControl.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/Font.h"

#include <cstdint>
#include <string>
#include <vector>

// The record of message 100001.
struct MultiLineTextEditEvent {
    int32_t message; // 1000 for a mouse button event, 0 for a text change
    void* event;     // the window layer's mouse record, null for a text change
    bool fromMouse;
};

// Tabs, newlines and characters 32 to 127 of the text; a null text gives
// the empty text.
std::string FilterEditorText(const char* text);

// The clipboard's text, filtered as above (so without carriage returns and
// characters 128 to 255); empty when the clipboard holds no text.
std::string ReadClipboardText();

class MultiLineTextEdit : public OV::VGX::ScrollControl {
public:
    static constexpr uint32_t HighlightColour = 0x80FF0000;
    static constexpr uint32_t SelectionColour = 0x60000000;
    static constexpr uint32_t CaretColour = 0xF0000000;
    static constexpr uint32_t BarColour = 0xFF000000;
    static constexpr int32_t LineSpacing = 2;
    static constexpr int32_t Margin = 2;
    static constexpr int32_t CaretWidth = 2;
    // Timer 0 blinks the caret every period + 1 form ticks.
    static constexpr uint32_t BlinkPeriod = 10;
    // The room ScrollToCaret keeps at the view's right edge.
    static constexpr int32_t RightMargin = 4;
    static constexpr int32_t ScrollRoomX = Margin + RightMargin;
    static constexpr int32_t ScrollRoomY = Margin;

    MultiLineTextEdit();

    static const char* TypeName() { return "MultiLineTextEdit"; }
    static OV::VGX::Control* Create() { return new MultiLineTextEdit; }

    bool OnEvent(int32_t code, void* data) override;
    // Takes each font whose id is set and which is not held, makes the bars
    // black and starts the blink timer.
    void Attach(OV::VGX::Form* form) override;
    // Stops the timer and gives both fonts back.
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    // The measured content with room around it, (0, 0) until attached: the
    // text origin's margin on both axes, and at the right the room
    // ScrollToCaret keeps, so that a caret at the end of the widest line can
    // be scrolled into view and the last line shows whole at the bottom.
    void GetContentSize(int32_t& width, int32_t& height) override;
    // The wheel scrolls by lines.
    int32_t GetLineStep() override { return LineHeight(); }

    // A changed id gives the old font back; the font of the id is taken
    // when the owner form has a library. Neither measures nor redraws: the
    // owner sets the fonts before the text.
    void SetFontId(int32_t id);
    void SetSecondFontId(int32_t id);
    // Filters and measures the text and lays the bars out; the caret, the
    // selection and the marked line stay where the new text still holds
    // them (a caret past the end goes to the end, a selection reaching past
    // it is dropped). No redraw.
    void SetText(const char* text);
    String GetText() const { return String(text_.c_str()); }
    // Marks the line (-1: none); a marked line takes the caret to its start
    // (a line past the last to the end of the text) and is scrolled into
    // view. Redraws; the selection stays.
    void SetHighlightLine(int32_t line);
    int32_t GetHighlightLine() const { return highlightLine_; }
    // Set by every text change the editor tells its listeners of (typing,
    // cut, paste, Delete, Backspace), not by SetText; the owner clears it
    // once it has taken the text.
    bool IsModified() const { return modified_; }
    void ClearModified() { modified_ = false; }
    // While set, no key is handled; the mouse still works.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsReadOnly() const { return readOnly_; }

    // The model, for the input and drawing code and for the owner.
    const std::string& Text() const { return text_; }
    const std::vector<int32_t>& LineTable() const { return lines_; }
    // The widest line and the lines' height, without the room above.
    int32_t GetContentWidth() const { return contentWidth_; }
    int32_t GetContentHeight() const { return contentHeight_; }
    int32_t GetLineCount() const { return int32_t(lines_.size()); }
    int32_t GetCaret() const { return caret_; }
    int32_t GetSelectionAnchor() const { return anchor_; }
    int32_t GetSelectionLength() const { return selectionLength_; }
    bool HasSelection() const { return anchor_ >= 0 && selectionLength_ != 0; }
    bool IsCaretVisible() const { return caretVisible_; }
    bool IsDragging() const { return dragging_; }
    int32_t LineHeight() const;
    int32_t LineOf(int32_t position) const;
    int32_t LineStart(int32_t line) const;
    // The line's characters without its newline.
    int32_t VisibleLength(int32_t line) const;

    // Content coordinates of a position, and the position nearest a point.
    void PositionToPoint(int32_t position, int32_t& x, int32_t& y);
    int32_t PointToPosition(int32_t x, int32_t y);
    // Scrolls so that the caret shows; redraws unless it showed already.
    void ScrollToCaret();

    // Every caret movement: BeginSelection before, UpdateSelection after;
    // with extend the selection grows from its anchor, without it is
    // dropped.
    void BeginSelection(bool extend);
    void UpdateSelection(bool extend);
    // Text and caret only: the caller measures, scrolls and redraws.
    void InsertText(const std::string& inserted);
    bool DeleteSelection();
    void DeleteCharacter(bool forward);
    void RebuildLineTable();
    // Content height and width from the line table and the text font, and
    // the bars and view laid out for them.
    void MeasureContent();
    // Inside the caret's line, to the next or previous word boundary.
    void MoveCaretToWordBoundary(bool forward);

private:
    bool HandleMouse(int32_t code, void* data);
    bool HandleKey(int32_t code, void* data);
    bool HandleKeyDown(uint32_t keyCode);
    bool HandleCharacter(uint8_t character);
    // A caret key: the selection bracket with extend = shift, the move,
    // then scroll and redraw.
    template <class Step>
    void MoveCaret(bool shift, Step step);
    // After cut, paste, Delete and Backspace: remeasure, scroll, tell the
    // listeners and redraw; false when a listener deleted the editor.
    bool AfterEdit();
    void CopySelection() const;
    // False when a listener deleted the editor.
    bool NotifyTextChanged();
    bool NotifyMouse(void* mouse);
    int32_t HitPosition(int32_t x, int32_t y);
    void DrawCaret(OV::UIA::Image& image);
    void DrawLineText(OV::UIA::Image& image, int32_t start, int32_t length, int64_t top, bool onScreen,
                      bool& comment);
    // Width of the text's expansion, tabs as four spaces, with the text
    // font (0 without one).
    int32_t ExpandedWidth(int32_t start, int32_t length);
    // The expansion of text_[start, start + length) into expanded_.
    const std::string& Expand(int32_t start, int32_t length);
    int32_t Width(OV::VGX::Font* font, const std::string& text) const;

    OV::VGX::ResourceRef<OV::VGX::Font> textFont_;
    OV::VGX::ResourceRef<OV::VGX::Font> commentFont_;
    std::string text_;
    int32_t contentWidth_ = 0;
    int32_t contentHeight_ = 0;
    std::vector<int32_t> lines_;
    // Scratch: the expansion of one line or a prefix of it.
    std::string expanded_;
    bool dragging_ = false;
    bool caretVisible_ = true;
    int32_t caret_ = 0;
    int32_t anchor_ = -1;
    int32_t selectionLength_ = 0;
    bool attached_ = false;
    int32_t highlightLine_ = -1;
    bool readOnly_ = false;
    bool modified_ = false;
};
