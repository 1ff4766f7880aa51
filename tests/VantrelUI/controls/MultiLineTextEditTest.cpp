// The multi-line text editor in a window of the headless window system:
// its text model (filter, line table, content size), positions and pixels,
// scrolling to the caret, the key table with and without Shift and Ctrl,
// typing, the clipboard through the window layer, the mouse, and what the
// painted pixels show of caret, marked line, comments and selection.
#include "VantrelUI/controls/MultiLineTextEdit.h"
#include "tests/VantrelUI/controls/EditorWindow.h"
#include "uia/src/graphics/PixelRoutines.h"
#include "uia/src/windows/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MultiLineTextEditTesting {

using EditorTesting::GlyphFont;
using EditorTesting::GlyphHeight;
using EditorTesting::GlyphWidth;

// The comment font: glyphs as wide and high as the text font's, of the
// colour 0xFF00FF00 | c.
constexpr int32_t CommentFont = 3, CommentStrip = 902;
// The low byte is zero so that a character code can be or-ed into it: the comment font's 'c'
// (0x63) is painted 0xFF00FF63, and a single sampled pixel tells both the font and the character.
constexpr uint32_t CommentColour = 0xFF00FF00;
// Line height: the glyphs' 9 pixels and 2 of spacing.
constexpr int32_t LineHeight = GlyphHeight + 2;

// A 200 × 100 editor at (10, 10): its view (13, 13)-(207, 107) less the
// bars shown, the text origin at (15, 15) when not scrolled.
constexpr OV::UIA::Rect EditorRect{10, 10, 210, 110};
constexpr int32_t OriginX = 15, OriginY = 15;

// The modifiers are bits of the same number as the key code, so Ctrl | Shift | KeyC is one value
// and goes into KeyEvent::keyCode as it is. The casts keep these expressions unsigned 32-bit, the
// type the case tables and Key take.
constexpr uint32_t Shift = uint32_t(OV::UIA::ShiftFlag), Ctrl = uint32_t(OV::UIA::CtrlFlag);
constexpr uint32_t KeyA = 'A', KeyC = 'C', KeyV = 'V', KeyX = 'X';

// Makes the picture of a font with 256 glyphs side by side, 256 × 5 = 1280 pixels wide and 10
// high. Row 0 is a marker row and rows 1 to 9 are the glyphs, each a solid block. Since the colour
// of a block is base | c, base must have a zero low byte, or different characters could come out
// alike.
LookTesting::PictureMaking ColouredStrip(uint32_t base)
{
    LookTesting::PictureMaking making;
    // The base is captured by value because the closure is stored in the returned making and runs
    // after this function has ended.
    making.draw = [base](OV::UIA::Image& strip) {
        strip.Resize(256 * GlyphWidth, GlyphHeight + 1, true);
        for (int c = 0; c < 256; ++c)
            for (int32_t i = 0; i < GlyphWidth; ++i) {
                // The first pixel of each 5-pixel cell in the marker row is opaque red and the
                // other four are zero, so every glyph start is marked, also for codes with no
                // visible character.
                strip.PixelAt(c * GlyphWidth + i, 0) = i == 0 ? 0xFFFF0000u : 0u;
                // Starting at 1 keeps the marker row intact. The glyph blocks fill their cells
                // completely, without gaps, so a test may sample at any pixel inside a glyph.
                for (int32_t y = 1; y <= GlyphHeight; ++y)
                    strip.PixelAt(c * GlyphWidth + i, y) = base | uint32_t(c);
            }
    };
    return making;
}

// What a listener was told, with the caret as it stood then.
struct Told {
    // For a text change this is 0, with no event and fromMouse false. For a mouse button it is
    // EventMouseButton, with the event present and fromMouse true. TextChanges and the gesture
    // test tell the two kinds apart by these three fields.
    int32_t message;
    // Only whether the record carried an event is kept, not the pointer, so nothing here depends
    // on how long the event lives after the callback.
    bool hasEvent;
    bool fromMouse;
    // Read from the editor inside the callback. Comparing it with the caret before the gesture
    // shows whether the listener was told before or after the editor moved it.
    int32_t caretThen;
};

// Records the committed messages of one editor. The record is cast without a check, so this
// listener may be attached only to a control whose MessageCommitted carries a
// MultiLineTextEditEvent, and the editor pointer has to be set before the first message arrives,
// because the callback reads the caret through it.
struct Listener : public OV::VGX::ControlListener {
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        // The filter has to come before the cast: only for this message is the record taken to be
        // a MultiLineTextEditEvent.
        if (message == OV::VGX::MessageCommitted) {
            const auto* r = static_cast<const MultiLineTextEditEvent*>(record);
            told.push_back({r->message, r->event != nullptr, r->fromMouse, editor->GetCaret()});
        }
        return false;
    }
    // Not owned; the fixture's SetUp sets it before it calls AddListener.
    MultiLineTextEdit* editor = nullptr;
    std::vector<Told> told;
};

// Opens a window of 240 × 130 with one visible, enabled editor at EditorRect, both fonts and a
// listener. Its helpers hand events straight to the editor's OnEvent and return its answer, so a
// test can check whether an event was consumed. Press and Release, used in one test below, go
// through the window instead.
struct MultiLineTextEditWindow : public EditorTesting::EditorWindow {
    void SetUp() override
    {
        EditorWindow::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be looked for here; without this the setup would go on with a window that may not exist.
        if (HasFatalFailure())
            return;
        // The picture comes first, then the font that names it by its strip number, then the
        // editor that takes the font by its number.
        resources.Pictures().Define(CommentStrip, ColouredStrip(CommentColour));
        resources.Fonts().Define(CommentFont, CommentStrip);
        editor = new MultiLineTextEdit;
        editor->SetRect(EditorRect);
        editor->SetVisible(true);
        editor->SetEnabled(true);
        // Set before AddListener, since the listener reads the caret through this pointer as soon
        // as it is told something.
        listener.editor = editor;
        editor->AddListener(&listener);
        Open(editor, {240, 130});
        // Here the fonts are set on an editor that is already attached. The opposite order, fonts
        // first and then Open, has its own test at the end.
        editor->SetFontId(GlyphFont);
        editor->SetSecondFontId(CommentFont);
    }

    // The text, then the caret placed (and the selection dragged) with the
    // mouse; what the listeners were told so far is forgotten.
    void Place(const std::string& text, int32_t caret, int32_t anchor = -1, int32_t length = 0)
    {
        // The text has to be set first, because PointOf below measures positions in the text the
        // editor holds at that moment.
        editor->SetText(text.c_str());
        // A marked line survives SetText, so one left over from an earlier case would stay and
        // tint the pixels of the next one.
        editor->SetHighlightLine(-1);
        // With a selection the press goes to the anchor and the drag ends at anchor + length, so
        // the caller must pass caret == anchor + length. For caret 1, anchor 5, length -4 the
        // mouse is pressed at 5 and dragged back to 1. With anchor -1 it is pressed and released
        // at the caret itself.
        const int32_t from = anchor >= 0 ? anchor : caret;
        int32_t x = 0, y = 0;
        PointOf(from, x, y);
        ASSERT_TRUE(Mouse(x, y, 1));
        if (anchor >= 0) {
            // The point is worked out anew after the press, with the scroll offset of that moment.
            PointOf(anchor + length, x, y);
            ASSERT_TRUE(MoveTo(x, y));
        }
        // The release goes to the last point used, the drag's end or the press itself, and ends
        // the drag; without it later mouse moves would go on extending the selection.
        ASSERT_TRUE(Mouse(x, y, 2));
        // These checks prove the starting state by reading it back. A failing ASSERT leaves only
        // this helper, not the test that called it.
        ASSERT_EQ(editor->GetCaret(), caret);
        ASSERT_EQ(editor->GetSelectionAnchor(), anchor);
        ASSERT_EQ(editor->GetSelectionLength(), length);
        // The press and the release above were reported to the listener. Forgetting them, and the
        // modified flag, lets a test count only what its own action causes.
        listener.told.clear();
        editor->ClearModified();
    }
    // The form point of a position's boundary.
    void PointOf(int32_t position, int32_t& x, int32_t& y)
    {
        // PositionToPoint measures from the text origin and knows nothing of scrolling. With
        // "ab\n\tcd\n" position 3 is at (0, 11), which is the form point (15, 26) when not
        // scrolled; the scroll offsets are zero or negative and move it left and up.
        editor->PositionToPoint(position, x, y);
        x += OriginX + editor->GetScrollOffset().x;
        y += OriginY + editor->GetScrollOffset().y;
    }
    // Sends a key press to the editor, modifiers included in the code, and returns whether it was
    // consumed. It produces no typed character: a letter key that is not consumed changes nothing
    // until Type sends the character itself.
    bool Key(uint32_t code)
    {
        OV::UIA::KeyEvent key{};
        key.keyCode = code;
        key.firstPress = 1;
        return editor->OnEvent(OV::UIA::EventKeyDown, &key);
    }
    // Sends one character as a byte, so 128 to 255 can be typed as well as control codes; 13 and
    // 10 both make a newline.
    bool Type(uint8_t character)
    {
        OV::UIA::CharEvent typed{character};
        return editor->OnEvent(OV::UIA::EventCharTyped, &typed);
    }
    // The actions are 1 for a press, 2 for a release and 3 for a double click. Coordinates are
    // those of the form, so tests add OriginX and OriginY to text coordinates.
    bool Mouse(int32_t x, int32_t y, int32_t action, int32_t button = 1)
    {
        OV::UIA::MouseButtonEvent mouse{x, y, 0, button, action};
        return editor->OnEvent(OV::UIA::EventMouseButton, &mouse);
    }
    bool MoveTo(int32_t x, int32_t y)
    {
        OV::UIA::MouseMoveEvent move{x, y, 0};
        return editor->OnEvent(OV::UIA::EventMouseMove, &move);
    }
    std::string Clipboard() const
    {
        std::string utf8;
        return screen->ReadClipboard(utf8) ? utf8 : "<none>";
    }
    // Counts the reports of text changes only. Reports of mouse buttons have an event and
    // fromMouse set and are left out, so clicks made by a test do not disturb the count.
    size_t TextChanges() const
    {
        size_t count = 0;
        for (const Told& t : listener.told)
            count += t.message == 0 && !t.hasEvent && !t.fromMouse;
        return count;
    }
    // The colour that is left when a translucent colour is painted on an opaque one. The strength
    // is the colour's own top byte, so the editor's colour constants can be passed unchanged.
    static uint32_t Over(uint32_t under, uint32_t colour)
    {
        return OV::UIA::BlendSolid(under, colour, colour >> 24);
    }

    // A plain pointer to the control handed to Open; SetUp makes a new one for every test.
    MultiLineTextEdit* editor = nullptr;
    Listener listener;
};

using MultiLineTextEditForm = EditorTesting::EditorWindow;

// The editor is created from the type name in the form text, not by the test. If the name made
// another class or nothing, the dynamic_cast gives null and the test stops before it is used.
TEST_F(MultiLineTextEditForm, AFormPlacesTheEditorByItsTypeName)
{
    ASSERT_TRUE(OpenCompiled(R"(
form 971
size 240 130
background colour 0xFF000080

control 5 MultiLineTextEdit
    rect 10 10 210 110
)",
                             971, {240, 130}));
    auto* placed = dynamic_cast<MultiLineTextEdit*>(form->FindControl(5));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetRect(), EditorRect);
    EXPECT_EQ(placed->lineColour, MultiLineTextEdit::BarColour) << "attached: black bars";
    EXPECT_EQ(placed->GetText().Length(), 0u);
    EXPECT_EQ(placed->GetLineCount(), 1);
}

// The line table holds the length of each line with its newline counted: "a\nb" gives {2, 1}, and
// a final newline opens one more line of length 0, so "a\n" gives {2, 0}. The table is therefore
// never empty, and its sum is the length of the text. Widths count a tab as four glyphs and a
// newline as nothing.
TEST_F(MultiLineTextEditWindow, SetTextFiltersSplitsAndMeasures)
{
    const std::string longLine(10000, 'w');
    struct Case {
        const char* what;
        std::string given;
        std::string kept;
        std::vector<int32_t> lines;
        int32_t width;
    };
    // In the filter case "x\t\x7Fy" is kept, which is 1 + 4 + 1 + 1 = 7 glyphs or 35 pixels. In
    // the tab case the first line has 4 + 4 + 1 + 1 = 10 glyphs, though it has only 5 entries in
    // the line table.
    const Case cases[] = {
        {"the empty text has one line", "", "", {0}, 0},
        {"two lines", "a\nb", "a\nb", {2, 1}, GlyphWidth},
        {"a text ending in a newline", "a\n", "a\n", {2, 0}, GlyphWidth},
        {"carriage returns go", "a\r\nb", "a\nb", {2, 1}, GlyphWidth},
        {"controls and 128..255 go, tab and 127 stay", "x\x01\x1B\t\x7F\x80\xE9\xFFy", "x\t\x7Fy", {4}, 7 * GlyphWidth},
        {"a tab is four spaces wide", "\t\tab\ncd", "\t\tab\ncd", {5, 2}, 10 * GlyphWidth},
        {"the widest line sets the width", "ab\nabcdef\n\nabc", "ab\nabcdef\n\nabc", {3, 7, 1, 3}, 6 * GlyphWidth},
        {"a line of any length", longLine, longLine, {10000}, 10000 * GlyphWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->SetText(c.given.c_str());
        EXPECT_EQ(editor->Text(), c.kept);
        // The text object may hold a null pointer when the text is empty, and a std::string must
        // not be built from null, so null is read as "".
        EXPECT_EQ(std::string(editor->GetText().Text() != nullptr ? editor->GetText().Text() : ""), c.kept);
        EXPECT_EQ(editor->LineTable(), c.lines);
        EXPECT_EQ(editor->GetContentWidth(), c.width);
        EXPECT_EQ(editor->GetContentHeight(), int32_t(c.lines.size()) * LineHeight);
        int32_t width = -1, height = -1;
        editor->GetContentSize(width, height);
        EXPECT_EQ(width, c.width + MultiLineTextEdit::ScrollRoomX) << "the bars scroll the caret's room too";
        EXPECT_EQ(height, int32_t(c.lines.size()) * LineHeight + MultiLineTextEdit::ScrollRoomY);
    }
    // A null text is taken as the empty text: one line of length 0, not an empty table.
    editor->SetText(nullptr);
    EXPECT_EQ(editor->LineTable(), std::vector<int32_t>{0});
}

TEST_F(MultiLineTextEditWindow, SetTextKeepsCaretAndSelectionWhereTheyStillFit)
{
    struct Case {
        const char* what;
        int32_t caret, anchor, length;
        std::string next;
        int32_t caretAfter, anchorAfter, lengthAfter;
    };
    // The caret is clamped to the new length, but a selection is kept whole or dropped, never
    // shortened. Anchor 1 and length 3 end at 4, so "abc" with its 3 characters drops the
    // selection and moves the caret from 4 to 3. Backward selections are judged by their anchor: 5
    // lies past "abcd", while the caret at 1 stays.
    const Case cases[] = {
        {"a caret that fits stays", 3, -1, 0, "abcd", 3, -1, 0},
        {"a caret past the new end goes to it", 8, -1, 0, "abc", 3, -1, 0},
        {"a selection inside stays", 4, 1, 3, "abcdef", 4, 1, 3},
        {"a selection reaching past the end goes", 4, 1, 3, "abc", 3, -1, 0},
        {"a backward selection reaching past the end goes", 1, 5, -4, "abcd", 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The caret argument is derived from anchor and length, which is what Place demands when
        // there is a selection.
        Place("0123456789", c.anchor >= 0 ? c.anchor + c.length : c.caret, c.anchor, c.length);
        editor->SetHighlightLine(0);
        Place("0123456789", c.anchor >= 0 ? c.anchor + c.length : c.caret, c.anchor, c.length);
        editor->SetText(c.next.c_str());
        EXPECT_EQ(editor->GetCaret(), c.caretAfter);
        EXPECT_EQ(editor->GetSelectionAnchor(), c.anchorAfter);
        EXPECT_EQ(editor->GetSelectionLength(), c.lengthAfter);
    }
    editor->SetHighlightLine(0);
    editor->SetText("other");
    EXPECT_EQ(editor->GetHighlightLine(), 0) << "the marked line stays";
}

TEST_F(MultiLineTextEditWindow, PositionsAndPointsMapBothWays)
{
    // Lines "ab", "\tcd", "" (the text ends in a newline).
    Place("ab\n\tcd\n", 0);
    // The expected points are relative to the text origin. The tab at position 3 takes 4 × 5 = 20
    // pixels, so position 4 is at x 20 and position 6, the newline after "cd", at x 30. Position 7
    // follows the last newline and stands at the start of the empty third line.
    struct ToPoint {
        int32_t position, x, y;
    };
    for (const ToPoint& c : std::vector<ToPoint>{{0, 0, 0},
                                                 {2, 2 * GlyphWidth, 0},
                                                 {3, 0, LineHeight},
                                                 {4, 4 * GlyphWidth, LineHeight},
                                                 {6, 6 * GlyphWidth, LineHeight},
                                                 {7, 0, 2 * LineHeight}}) {
        int32_t x = -1, y = -1;
        editor->PositionToPoint(c.position, x, y);
        EXPECT_EQ(x, c.x) << c.position;
        EXPECT_EQ(y, c.y) << c.position;
    }
    struct ToPosition {
        const char* what;
        int32_t x, y, position;
    };
    // A point goes to the nearest character boundary of its line, and to the later one at an exact
    // half. In a 5-pixel glyph x 2 gives the left boundary and x 3 the right one; in the tab, 20
    // pixels wide, x 9 gives position 3 and x 10 gives 4. Points outside the text are brought to
    // the nearest line and to its ends, before the newline.
    const ToPosition cases[] = {
        {"above the first line: line 0", 7, -30, 1},
        {"below the last line: the last line", 40, 500, 7},
        {"left of the text: the line's start", -8, LineHeight + 3, 3},
        {"right of the text: before the newline", 400, 3, 2},
        {"right of the second line", 400, LineHeight, 6},
        {"nearer the left boundary", 2, 0, 0},
        {"nearer the right boundary", 3, 0, 1},
        {"inside the tab, nearer its start", 9, LineHeight, 3},
        {"exactly mid-tab goes to the later boundary", 10, LineHeight, 4},
        {"just past the tab", 21, LineHeight, 4},
    };
    for (const ToPosition& c : cases)
        EXPECT_EQ(editor->PointToPosition(c.x, c.y), c.position) << c.what;
    Place("", 0);
    EXPECT_EQ(editor->PointToPosition(50, 50), 0) << "an empty text has only position 0";
}

TEST_F(MultiLineTextEditWindow, ScrollToCaretKeepsTheRightMarginAndBringsTheBandUp)
{
    // One line of 60 characters: a horizontal bar, the view (13, 13)-(207, 92).
    Place(std::string(60, 'x'), 0);
    const OV::UIA::Rect view = editor->GetViewRect();
    ASSERT_EQ(view.right, 207);
    // The last column the caret can reach without scrolling: (207 - 4 - 1 - 13) / 5 = 37. The text
    // starts 2 pixels inside the view, so this caret is at 15 + 37 × 5 = 200, still left of 203;
    // column 38 would be at 205.
    const int32_t lastShown = (view.right - MultiLineTextEdit::RightMargin - 1 - view.left) / GlyphWidth;
    editor->BeginSelection(false);
    Key(OV::UIA::KeyHome);
    for (int32_t i = 0; i < lastShown; ++i)
        Key(OV::UIA::KeyRight);
    EXPECT_EQ(editor->GetScrollOffset().x, 0) << "still inside R - 4";
    Key(OV::UIA::KeyRight);
    // This is column 38 without the 2 pixels of text margin: 13 + 190 = 203. The caret is really
    // at 205 and must end at 207 - 4 = 203, so the expected offset is -2: the view scrolls only as
    // far as needed.
    const int32_t x = view.left + (lastShown + 1) * GlyphWidth;
    EXPECT_EQ(editor->GetScrollOffset().x, view.right - MultiLineTextEdit::RightMargin - (x + 2));
    Key(OV::UIA::KeyHome);
    EXPECT_EQ(editor->GetScrollOffset().x, 0) << "a caret left of the view scrolls back";
    Key(OV::UIA::KeyEnd);
    Repaint();
    int32_t endX = 0, endY = 0;
    PointOf(60, endX, endY);
    EXPECT_EQ(endX, view.right - MultiLineTextEdit::RightMargin) << "the end of the widest line scrolls into view";
    EXPECT_EQ(Pixel(endX, endY), Over(EditorTesting::Background, MultiLineTextEdit::CaretColour));
    Key(OV::UIA::KeyHome);

    // Twenty lines: a vertical bar, the view (13, 13)-(192, 107).
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "line\n";
    Place(lines, 0);
    // The view is read again, since the vertical bar now narrows it and the horizontal bar is
    // gone.
    const OV::UIA::Rect tall = editor->GetViewRect();
    int32_t line = 0;
    // Steps down while the top of the next line is above the view's bottom. The last such line is
    // 8, with 13 + 8 × 11 = 101 < 107; it is already cut off at the bottom, yet nothing scrolls,
    // because only the top of the caret's line counts.
    while (tall.top + (line + 1) * LineHeight < tall.bottom) {
        Key(OV::UIA::KeyDown);
        ++line;
        EXPECT_EQ(editor->GetScrollOffset().y, 0) << "the caret's top is in view on line " << line;
    }
    Key(OV::UIA::KeyDown);
    ++line;
    EXPECT_EQ(tall.top + editor->GetScrollOffset().y + line * LineHeight + LineHeight, tall.bottom)
        << "the band's bottom touches the view's bottom";
    Key(Ctrl | OV::UIA::KeyHome);
    EXPECT_EQ(editor->GetScrollOffset().y, 0);
}

TEST_F(MultiLineTextEditWindow, SetHighlightLineMovesTheCaretButKeepsTheSelection)
{
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "ab\n";
    Place(lines, 4, 1, 3);
    editor->SetHighlightLine(-1);
    EXPECT_EQ(editor->GetCaret(), 4) << "-1 only redraws";
    editor->SetHighlightLine(15);
    EXPECT_EQ(editor->GetHighlightLine(), 15);
    EXPECT_EQ(editor->GetCaret(), 45);
    EXPECT_EQ(editor->GetSelectionAnchor(), 1);
    EXPECT_EQ(editor->GetSelectionLength(), 3);
    EXPECT_LT(editor->GetScrollOffset().y, 0) << "scrolled to the marked line";
    editor->SetHighlightLine(99);
    EXPECT_EQ(editor->GetCaret(), int32_t(lines.size())) << "past the last line: the end of the text";
}

// Each key of the table alone, with Shift, with Ctrl and with both, on
// "ab cd\nef\n\ngh" (lines "ab cd", "ef", "", "gh"; length 12).
TEST_F(MultiLineTextEditWindow, TheKeyTableWithAndWithoutShiftAndCtrl)
{
    // Positions in this text: "ab cd" is 0 to 4 with its newline at 5, "ef" is 6 and 7 with its
    // newline at 8, the empty line is the newline at 9, and "gh" is 10 and 11.
    const std::string text = "ab cd\nef\n\ngh";
    struct Case {
        const char* what;
        uint32_t key;
        // With a selection, caret must be anchor + length; the assertion after Place catches a row
        // that breaks this. An anchor of -1 means no selection and goes with length 0.
        int32_t caret, anchor, length; // before
        bool handled;
        std::string after;
        int32_t caretAfter, anchorAfter, lengthAfter;
        // Also the expected modified flag. It is true for some keys that leave the text as it was,
        // such as Delete at the end, Backspace at 0 and Ctrl+X without a selection.
        bool changed; // the listeners were told of a text change
    };
    // In every row with handled false the text, caret and selection stay as they were. With Shift
    // the old caret becomes the anchor: Shift+Home at 8 goes to 6 and gives anchor 8, length -2.
    // Up and Down keep the column but stop at the end of a shorter line: Down from 4 would be
    // column 4 of "ef", so the caret goes to 8.
    const Case cases[] = {
        {"Ctrl+A selects all", Ctrl | KeyA, 3, -1, 0, true, text, 12, 0, 12, false},
        {"Ctrl+Shift+A is Ctrl+A", Ctrl | Shift | KeyA, 3, -1, 0, true, text, 12, 0, 12, false},
        {"A alone is typed, not handled", KeyA, 3, -1, 0, false, text, 3, -1, 0, false},
        {"Shift+A alone is typed, not handled", Shift | KeyA, 3, -1, 0, false, text, 3, -1, 0, false},
        {"Ctrl+C without a selection is consumed", Ctrl | KeyC, 3, -1, 0, true, text, 3, -1, 0, false},
        {"Ctrl+C with a selection", Ctrl | KeyC, 5, 1, 4, true, text, 5, 1, 4, false},
        {"C alone", KeyC, 5, 1, 4, false, text, 5, 1, 4, false},
        {"Shift+C alone", Shift | KeyC, 5, 1, 4, false, text, 5, 1, 4, false},
        {"Ctrl+Shift+C is Ctrl+C", Ctrl | Shift | KeyC, 5, 1, 4, true, text, 5, 1, 4, false},
        {"Ctrl+Shift+X is Ctrl+X", Ctrl | Shift | KeyX, 5, 1, 4, true, "a\nef\n\ngh", 1, -1, 0, true},
        {"Shift+X alone", Shift | KeyX, 5, 1, 4, false, text, 5, 1, 4, false},
        {"Shift+V alone", Shift | KeyV, 5, 1, 4, false, text, 5, 1, 4, false},
        {"Ctrl+X cuts the selection", Ctrl | KeyX, 5, 1, 4, true, "a\nef\n\ngh", 1, -1, 0, true},
        {"Ctrl+X without a selection still tells", Ctrl | KeyX, 2, -1, 0, true, text, 2, -1, 0, true},
        {"X alone", KeyX, 5, 1, 4, false, text, 5, 1, 4, false},
        {"V alone", KeyV, 5, 1, 4, false, text, 5, 1, 4, false},
        {"Ctrl+Home", Ctrl | OV::UIA::KeyHome, 7, -1, 0, true, text, 0, -1, 0, false},
        {"Ctrl+Shift+Home extends", Ctrl | Shift | OV::UIA::KeyHome, 7, -1, 0, true, text, 0, 7, -7, false},
        {"Home goes to the line's start", OV::UIA::KeyHome, 7, -1, 0, true, text, 6, -1, 0, false},
        {"Home drops the selection", OV::UIA::KeyHome, 8, 7, 1, true, text, 6, -1, 0, false},
        {"Shift+Home extends from the old caret", Shift | OV::UIA::KeyHome, 8, -1, 0, true, text, 6, 8, -2, false},
        {"Ctrl+End", Ctrl | OV::UIA::KeyEnd, 1, -1, 0, true, text, 12, -1, 0, false},
        {"Ctrl+Shift+End", Ctrl | Shift | OV::UIA::KeyEnd, 1, -1, 0, true, text, 12, 1, 11, false},
        {"End stops before the newline", OV::UIA::KeyEnd, 1, -1, 0, true, text, 5, -1, 0, false},
        {"Shift+End extends", Shift | OV::UIA::KeyEnd, 1, -1, 0, true, text, 5, 1, 4, false},
        {"End on the last line: after its last character", OV::UIA::KeyEnd, 11, -1, 0, true, text, 12, -1, 0,
         false},
        {"End on an empty line stays at its start", OV::UIA::KeyEnd, 9, -1, 0, true, text, 9, -1, 0, false},
        {"Left at 0 is not consumed", OV::UIA::KeyLeft, 0, -1, 0, false, text, 0, -1, 0, false},
        {"Left at 0 keeps the selection", Shift | OV::UIA::KeyLeft, 0, 2, -2, false, text, 0, 2, -2, false},
        {"Left", OV::UIA::KeyLeft, 4, -1, 0, true, text, 3, -1, 0, false},
        {"Left drops the selection", OV::UIA::KeyLeft, 4, 1, 3, true, text, 3, -1, 0, false},
        {"Shift+Left", Shift | OV::UIA::KeyLeft, 4, -1, 0, true, text, 3, 4, -1, false},
        {"Ctrl+Left to the word's start", Ctrl | OV::UIA::KeyLeft, 5, -1, 0, true, text, 3, -1, 0, false},
        {"Ctrl+Shift+Left", Ctrl | Shift | OV::UIA::KeyLeft, 5, -1, 0, true, text, 3, 5, -2, false},
        {"Right at the end is not consumed", OV::UIA::KeyRight, 12, -1, 0, false, text, 12, -1, 0, false},
        {"Right", OV::UIA::KeyRight, 0, -1, 0, true, text, 1, -1, 0, false},
        {"Shift+Right", Shift | OV::UIA::KeyRight, 0, -1, 0, true, text, 1, 0, 1, false},
        {"Ctrl+Right to the word's end", Ctrl | OV::UIA::KeyRight, 0, -1, 0, true, text, 2, -1, 0, false},
        {"Ctrl+Right from a word's end to the next start", Ctrl | OV::UIA::KeyRight, 2, -1, 0, true, text, 3, -1, 0,
         false},
        {"Ctrl+Shift+Right", Ctrl | Shift | OV::UIA::KeyRight, 0, -1, 0, true, text, 2, 0, 2, false},
        {"Up on the first line is not consumed", OV::UIA::KeyUp, 4, 1, 3, false, text, 4, 1, 3, false},
        {"Up keeps the column", OV::UIA::KeyUp, 8, -1, 0, true, text, 2, -1, 0, false},
        {"Up from an empty line", OV::UIA::KeyUp, 9, -1, 0, true, text, 6, -1, 0, false},
        {"Shift+Up", Shift | OV::UIA::KeyUp, 8, -1, 0, true, text, 2, 8, -6, false},
        {"Ctrl+Up is Up", Ctrl | OV::UIA::KeyUp, 8, -1, 0, true, text, 2, -1, 0, false},
        {"Down to a shorter line's end", OV::UIA::KeyDown, 4, -1, 0, true, text, 8, -1, 0, false},
        {"Shift+Down", Shift | OV::UIA::KeyDown, 1, -1, 0, true, text, 7, 1, 6, false},
        {"Ctrl+Down is Down", Ctrl | OV::UIA::KeyDown, 4, -1, 0, true, text, 8, -1, 0, false},
        {"Ctrl+Shift+Down is Shift+Down", Ctrl | Shift | OV::UIA::KeyDown, 1, -1, 0, true, text, 7, 1, 6, false},
        {"Ctrl+Shift+Up is Shift+Up", Ctrl | Shift | OV::UIA::KeyUp, 8, -1, 0, true, text, 2, 8, -6, false},
        {"Ctrl+Shift+Left at 0 is not consumed", Ctrl | Shift | OV::UIA::KeyLeft, 0, -1, 0, false, text, 0, -1, 0,
         false},
        {"Ctrl+Right at the end is not consumed", Ctrl | OV::UIA::KeyRight, 12, -1, 0, false, text, 12, -1, 0,
         false},
        {"Down on the last line is consumed", OV::UIA::KeyDown, 11, -1, 0, true, text, 11, -1, 0, false},
        {"Down on the last line drops the selection", OV::UIA::KeyDown, 11, 10, 1, true, text, 11, -1, 0, false},
        {"Delete", OV::UIA::KeyDelete, 2, -1, 0, true, "abcd\nef\n\ngh", 2, -1, 0, true},
        {"Delete joins lines", OV::UIA::KeyDelete, 5, -1, 0, true, "ab cdef\n\ngh", 5, -1, 0, true},
        {"Delete takes the selection only", Shift | Ctrl | OV::UIA::KeyDelete, 5, 1, 4, true, "a\nef\n\ngh", 1, -1,
         0, true},
        {"Shift+Delete is Delete", Shift | OV::UIA::KeyDelete, 2, -1, 0, true, "abcd\nef\n\ngh", 2, -1, 0, true},
        {"Ctrl+Delete is Delete", Ctrl | OV::UIA::KeyDelete, 2, -1, 0, true, "abcd\nef\n\ngh", 2, -1, 0, true},
        {"Shift+Backspace is Backspace", Shift | OV::UIA::KeyBackspace, 3, -1, 0, true, "abcd\nef\n\ngh", 2, -1,
         0, true},
        {"Delete at the end changes nothing but tells", OV::UIA::KeyDelete, 12, -1, 0, true, text, 12, -1, 0, true},
        {"Backspace", OV::UIA::KeyBackspace, 6, -1, 0, true, "ab cdef\n\ngh", 5, -1, 0, true},
        {"Backspace takes the selection only", Ctrl | OV::UIA::KeyBackspace, 1, 5, -4, true, "a\nef\n\ngh", 1, -1,
         0, true},
        {"Backspace at 0 changes nothing but tells", OV::UIA::KeyBackspace, 0, -1, 0, true, text, 0, -1, 0, true},
        {"Enter is typed, not a key", OV::UIA::KeyEnter, 2, -1, 0, false, text, 2, -1, 0, false},
        {"Tab is typed, not a key", OV::UIA::KeyTab, 2, -1, 0, false, text, 2, -1, 0, false},
        {"Page Down is not the editor's", OV::UIA::KeyPageDown, 2, -1, 0, false, text, 2, -1, 0, false},
        {"Ctrl+Z: no undo here", Ctrl | 'Z', 2, -1, 0, false, text, 2, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(text, c.anchor >= 0 ? c.anchor + c.length : c.caret, c.anchor, c.length);
        ASSERT_EQ(editor->GetCaret(), c.caret);
        EXPECT_EQ(Key(c.key), c.handled);
        EXPECT_EQ(editor->Text(), c.after);
        EXPECT_EQ(editor->GetCaret(), c.caretAfter);
        EXPECT_EQ(editor->GetSelectionAnchor(), c.anchorAfter);
        EXPECT_EQ(editor->GetSelectionLength(), c.lengthAfter);
        EXPECT_EQ(TextChanges(), c.changed ? 1u : 0u);
        EXPECT_EQ(editor->IsModified(), c.changed);
        int32_t sum = 0;
        // Every newline is counted in its line, so the entries must add up to the length of the
        // text. An edit that changed the text but not the table, or joined lines wrongly, shows up
        // here.
        for (int32_t entry : editor->LineTable())
            sum += entry;
        EXPECT_EQ(sum, int32_t(editor->Text().size())) << "the line table follows the text";
    }
    Place("", 0);
    // The key is consumed although there is nothing to select, and no selection of length 0 is
    // left behind.
    EXPECT_TRUE(Key(Ctrl | KeyA));
    EXPECT_FALSE(editor->HasSelection()) << "nothing to select in an empty text";

    // Ctrl+V with and without Shift.
    for (uint32_t modifiers : {Ctrl, Ctrl | Shift}) {
        // The paste replaces positions 1 to 5, "b cd", by one character, so the caret ends at 1 +
        // 1 = 2. The clipboard is filled in each round, before the key that reads it.
        Place(text, 5, 1, 4);
        screen->SetForeignClipboardText("Q");
        EXPECT_TRUE(Key(modifiers | KeyV));
        EXPECT_EQ(editor->Text(), "aQ\nef\n\ngh");
        EXPECT_EQ(editor->GetCaret(), 2);
        EXPECT_EQ(TextChanges(), 1u);
    }
}

TEST_F(MultiLineTextEditWindow, TextChangesClearTheMarkedLineButMovesDoNot)
{
    const std::string text = "ab\ncd\nef";
    struct Case {
        const char* what;
        uint32_t key;
        uint8_t character;
        bool clears;
    };
    // A row uses either key or character; key 0 means that the character is typed. Ctrl+X is
    // pressed here without a selection and still clears the mark, in line with its being reported
    // as a change.
    const Case cases[] = {
        {"Right", OV::UIA::KeyRight, 0, false},  {"Shift+End", Shift | OV::UIA::KeyEnd, 0, false},
        {"Ctrl+A", Ctrl | KeyA, 0, false},       {"Ctrl+C", Ctrl | KeyC, 0, false},
        {"Ctrl+X", Ctrl | KeyX, 0, true},        {"Delete", OV::UIA::KeyDelete, 0, true},
        {"Backspace", OV::UIA::KeyBackspace, 0, true}, {"typing", 0, 'z', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(text, 4);
        // This has to follow Place, which removes any mark. It also moves the caret from 4 to 3,
        // the start of the marked line.
        editor->SetHighlightLine(1);
        if (c.key != 0)
            Key(c.key);
        else
            Type(c.character);
        EXPECT_EQ(editor->GetHighlightLine(), c.clears ? -1 : 1);
    }
}

TEST_F(MultiLineTextEditWindow, TypingInsertsReplacesAndSplits)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t caret, anchor, length;
        uint8_t character;
        bool handled;
        std::string after;
        std::vector<int32_t> lines;
        int32_t caretAfter;
    };
    // Replacing positions 1 to 4 of "ab\ncd" removes the newline as well, so "a", "x" and "d"
    // become a single line {3} with the caret at 2. Enter in the middle of "abcd" gives {3, 2},
    // since the first line now counts its newline, and the caret goes to 3, the start of the new
    // line.
    const Case cases[] = {
        {"a letter adds one to its line", "ab\ncd", 4, -1, 0, 'x', true, "ab\ncxd", {3, 3}, 5},
        {"typing replaces the selection", "ab\ncd", 4, 1, 3, 'x', true, "axd", {3}, 2},
        {"Enter splits the line", "abcd", 2, -1, 0, 13, true, "ab\ncd", {3, 2}, 3},
        {"a line feed too", "abcd", 2, -1, 0, 10, true, "ab\ncd", {3, 2}, 3},
        {"a tab", "ab", 1, -1, 0, 9, true, "a\tb", {3}, 2},
        {"127 is typed", "ab", 2, -1, 0, 127, true, "ab\x7F", {3}, 3},
        {"128..255 are typed and kept", "ab", 2, -1, 0, 0xE9, true, "ab\xE9", {3}, 3},
        {"other controls are not handled", "ab", 1, -1, 0, 1, false, "ab", {2}, 1},
        {"nor Escape", "ab", 1, -1, 0, 27, false, "ab", {2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(c.text, c.anchor >= 0 ? c.anchor + c.length : c.caret, c.anchor, c.length);
        EXPECT_EQ(Type(c.character), c.handled);
        EXPECT_EQ(editor->Text(), c.after);
        EXPECT_EQ(editor->LineTable(), c.lines);
        EXPECT_EQ(editor->GetCaret(), c.caretAfter);
        EXPECT_FALSE(editor->HasSelection());
        EXPECT_EQ(TextChanges(), c.handled ? 1u : 0u);
        EXPECT_EQ(editor->IsModified(), c.handled);
    }
    editor->SetText("new");
    EXPECT_FALSE(editor->IsModified()) << "the owner's text is no change";

    // A typed character widens the content when its line becomes the
    // widest; the height stays.
    Place("ab\nc", 4);
    // After the first character both lines are 2 glyphs wide; the second makes "cxy" the widest at
    // 3 × 5 = 15 pixels. The content width has to grow with typing and not only in SetText.
    Type('x');
    Type('y');
    EXPECT_EQ(editor->GetContentWidth(), 3 * GlyphWidth);
    EXPECT_EQ(editor->GetContentHeight(), 2 * LineHeight);

    // Characters above 127 stay until the next SetText.
    Place("ab", 2);
    Type(0xE9);
    // Typing accepts 128 to 255 but SetText filters them out, so handing the editor its own text
    // back loses the character.
    editor->SetText(editor->GetText().Text());
    EXPECT_EQ(editor->Text(), "ab");
}

TEST_F(MultiLineTextEditWindow, TypingDoesNotScrollButEveryOtherEditDoes)
{
    Place(std::string(60, 'x'), 0);
    Key(Ctrl | OV::UIA::KeyEnd);
    // The end of 60 glyphs is at 15 + 300 = 315 and must come to 203, so this offset is -112.
    // Backspace later removes the typed character, the caret is at 60 again, and the same offset
    // is expected.
    const int32_t atEnd = editor->GetScrollOffset().x;
    ASSERT_LT(atEnd, 0);
    // Scrolls back by hand without moving the caret, which leaves it out of view at the end of the
    // line. The next edit then shows whether it scrolls or not.
    editor->SetScrollOffset(0, 0);
    Type('y');
    EXPECT_EQ(editor->GetScrollOffset().x, 0) << "typing leaves the view";
    Key(OV::UIA::KeyBackspace);
    EXPECT_EQ(editor->GetScrollOffset().x, atEnd) << "Backspace scrolls to the caret";
}

TEST_F(MultiLineTextEditWindow, TheClipboardCarriesCrLfOutAndOnlyTheEditorsCharactersIn)
{
    screen->EmptyClipboard();
    Place("ab\ncd", 4, 1, 3);
    EXPECT_TRUE(Key(Ctrl | KeyC));
    EXPECT_EQ(Clipboard(), "b\r\nc") << "a newline goes out as CR LF";

    Place("xy", 1);
    // The clipboard still holds "b\r\nc" from the copy above. The carriage return is dropped, so 3
    // characters go in at position 1 and the caret ends at 4.
    EXPECT_TRUE(Key(Ctrl | KeyV));
    EXPECT_EQ(editor->Text(), "xb\ncy") << "and comes back as a newline";
    EXPECT_EQ(editor->GetCaret(), 4) << "after the inserted text";
    EXPECT_EQ(editor->LineTable(), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(TextChanges(), 1u);

    Place("ab\ncd", 1);
    screen->SetForeignClipboardText("keep");
    EXPECT_TRUE(Key(Ctrl | KeyC));
    EXPECT_EQ(Clipboard(), "keep") << "Ctrl+C without a selection leaves the clipboard";

    struct Case {
        const char* what;
        std::string offered; // UTF-8
        bool handled;
        std::string after;
    };
    // Every case starts with positions 1 to 4 selected between "a" and "d". The euro sign and the
    // accented e do exist in Windows-1252, but above 127, so they are dropped, while the check
    // mark has no such form and arrives as "_". When nothing is left to insert, the key is not
    // consumed and the selected text must stay. The split literal keeps the digit 2 out of the hex
    // escape.
    const Case cases[] = {
        {"pasting replaces the selection", "Z", true, "aZd"},
        {"CR, controls and characters 128..255 never arrive", "1\r\n\x01\t\xC3\xA9\xE2\x82\xAC" "2", true, "a1\n\t2d"},
        {"characters with no Windows-1252 form arrive as _", "\xE2\x9C\x93", true, "a_d"},
        {"an empty clipboard is not consumed", "", false, "ab\ncd"},
        {"nor one whose text is filtered away", "\xC3\xA9", false, "ab\ncd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place("ab\ncd", 4, 1, 3);
        screen->SetForeignClipboardText(c.offered);
        EXPECT_EQ(Key(Ctrl | KeyV), c.handled);
        EXPECT_EQ(editor->Text(), c.after);
        EXPECT_EQ(TextChanges(), c.handled ? 1u : 0u);
    }
    Place("ab\ncd", 4, 1, 3);
    // A clipboard without any text is a different state from the empty string offered in the cases
    // above; both must leave the key unconsumed.
    screen->EmptyClipboard();
    EXPECT_FALSE(Key(Ctrl | KeyV)) << "a clipboard without text";

    Place("ab\ncd", 4, 1, 3);
    EXPECT_TRUE(Key(Ctrl | KeyX));
    EXPECT_EQ(Clipboard(), "b\r\nc");
    EXPECT_EQ(editor->Text(), "ad");

    // A paste is scrolled into view.
    Place("", 0);
    screen->SetForeignClipboardText(std::string(80, 'p'));
    EXPECT_TRUE(Key(Ctrl | KeyV));
    EXPECT_LT(editor->GetScrollOffset().x, 0);

    // A paste that brings both bars shows its caret in the view the bars
    // leave, not under them.
    std::string block;
    // The last line gets no newline, so the paste has exactly 20 lines and the caret ends after 60
    // characters of the last one, at the far corner of the content.
    for (int i = 0; i < 20; ++i)
        block += std::string(60, 'p') + (i < 19 ? "\n" : "");
    Place("", 0);
    screen->SetForeignClipboardText(block);
    EXPECT_TRUE(Key(Ctrl | KeyV));
    Repaint();
    ASSERT_TRUE(editor->IsHorizontalBarShown() && editor->IsVerticalBarShown());
    // Read after the repaint and after both bars are known to be shown, so these are the narrower
    // bounds that the caret has to fit in.
    const OV::UIA::Rect view = editor->GetViewRect();
    int32_t x = 0, y = 0;
    PointOf(editor->GetCaret(), x, y);
    EXPECT_GE(x, view.left);
    EXPECT_LE(x + MultiLineTextEdit::CaretWidth, view.right);
    EXPECT_GE(y, view.top);
    EXPECT_LT(y, view.bottom);
    EXPECT_EQ(Pixel(x, y), Over(EditorTesting::Background, MultiLineTextEdit::CaretColour));
}

TEST_F(MultiLineTextEditWindow, ReadOnlyRefusesEveryKeyButNotTheMouse)
{
    Place("ab cd\nef", 1, 0, 1);
    editor->SetReadOnly(true);
    // A braced list in a range-for needs one element type, hence the casts of the plain key
    // constants. Even Ctrl+C and the arrow keys, which change no text, are refused and not
    // consumed.
    for (uint32_t key : {Ctrl | KeyC, Ctrl | KeyA, Ctrl | KeyX, uint32_t(OV::UIA::KeyRight), uint32_t(OV::UIA::KeyDown),
                         uint32_t(OV::UIA::KeyDelete)})
        EXPECT_FALSE(Key(key)) << key;
    EXPECT_FALSE(Type('x'));
    EXPECT_EQ(editor->Text(), "ab cd\nef");
    EXPECT_EQ(editor->GetSelectionLength(), 1);

    EXPECT_TRUE(Mouse(OriginX + 4 * GlyphWidth, OriginY + 2, 1));
    EXPECT_EQ(editor->GetCaret(), 4) << "placement";
    EXPECT_TRUE(MoveTo(OriginX + 1 * GlyphWidth, OriginY + 2));
    // The drag went from column 4 back to column 1, so the anchor stays at 4 and the length is 1 -
    // 4 = -3.
    EXPECT_TRUE(Mouse(OriginX + 1 * GlyphWidth, OriginY + 2, 2));
    EXPECT_EQ(editor->GetSelectionAnchor(), 4) << "drag selection";
    EXPECT_EQ(editor->GetSelectionLength(), -3);
    // A double click comes after a press.
    EXPECT_TRUE(Mouse(OriginX + GlyphWidth * 7 / 2, OriginY + 2, 1));
    EXPECT_TRUE(Mouse(OriginX + GlyphWidth * 7 / 2, OriginY + 2, 2));
    EXPECT_TRUE(Mouse(OriginX + GlyphWidth * 7 / 2, OriginY + 2, 3));
    // The click is 5 × 7 / 2 = 17 pixels into the line. The boundaries beside it are 15 and 20,
    // the nearer one is position 3, and the word there is "cd", 3 to 5.
    EXPECT_EQ(editor->GetSelectionAnchor(), 3) << "double-click selection";
    EXPECT_EQ(editor->GetSelectionLength(), 2);
}

TEST_F(MultiLineTextEditWindow, TheMousePlacesDragsAndSelectsWords)
{
    const std::string text = "let $x_1 = 2\nfoo bar";
    struct Case {
        const char* what;
        int32_t column, line;
        int32_t anchor, length;
    };
    // A double click between the columns' pixels column × 5 + 2.
    const Case words[] = {
        {"a word", 1, 0, 0, 3},
        {"a word with $, _ and digits", 6, 0, 4, 4},
        {"a run of non-word characters", 9, 0, 8, 3},
        {"the last word ends at the end of the text", 5, 1, 17, 3},
        {"right of the last word", 12, 1, 17, 3},
        {"the line's newline alone", 20, 0, 12, 1},
    };
    for (const Case& c : words) {
        SCOPED_TRACE(c.what);
        Place(text, 0);
        // Two pixels into a 5-pixel glyph is nearer its left boundary, so the click means the
        // column itself. The editor gets the same order of events as from a real double click:
        // press, release, then action 3.
        EXPECT_TRUE(Mouse(OriginX + c.column * GlyphWidth + 2, OriginY + c.line * LineHeight + 4, 1));
        EXPECT_TRUE(Mouse(OriginX + c.column * GlyphWidth + 2, OriginY + c.line * LineHeight + 4, 2));
        EXPECT_TRUE(Mouse(OriginX + c.column * GlyphWidth + 2, OriginY + c.line * LineHeight + 4, 3));
        EXPECT_EQ(editor->GetSelectionAnchor(), c.anchor);
        EXPECT_EQ(editor->GetSelectionLength(), c.length);
        EXPECT_EQ(editor->GetCaret(), c.anchor + c.length);
    }

    // A press drops the selection; moves while the button is held extend
    // from the press; the release ends the drag.
    Place(text, 3, 0, 3);
    EXPECT_TRUE(Mouse(OriginX + 2 * GlyphWidth, OriginY + LineHeight + 1, 1));
    // The second line starts at 13, so column 2 on it is position 15.
    EXPECT_EQ(editor->GetCaret(), 15);
    EXPECT_FALSE(editor->HasSelection());
    EXPECT_TRUE(editor->IsDragging());
    EXPECT_TRUE(MoveTo(OriginX + 5 * GlyphWidth, OriginY + 1));
    // The move reaches column 5 of the first line, 5 - 15 = -10. The next one goes to column 6 of
    // the second line, position 19, and gives 4: the drag may cross its anchor, and the length
    // only changes its sign.
    EXPECT_EQ(editor->GetSelectionAnchor(), 15);
    EXPECT_EQ(editor->GetSelectionLength(), -10);
    EXPECT_TRUE(MoveTo(OriginX + 6 * GlyphWidth, OriginY + LineHeight + 1));
    EXPECT_EQ(editor->GetSelectionAnchor(), 15) << "anchored at the press";
    EXPECT_EQ(editor->GetSelectionLength(), 4);
    EXPECT_TRUE(Mouse(OriginX + 6 * GlyphWidth, OriginY + LineHeight + 1, 2));
    EXPECT_FALSE(editor->IsDragging());
    EXPECT_FALSE(MoveTo(OriginX, OriginY)) << "no drag, no move";
    EXPECT_EQ(editor->GetSelectionLength(), 4);

    // A drag back to its start leaves no selection.
    Place(text, 0);
    // The anchor must return to -1 when the drag comes back to its start; a selection with an
    // anchor and length 0 must not remain.
    Mouse(OriginX + 2 * GlyphWidth, OriginY + 1, 1);
    MoveTo(OriginX + 4 * GlyphWidth, OriginY + 1);
    MoveTo(OriginX + 2 * GlyphWidth, OriginY + 1);
    Mouse(OriginX + 2 * GlyphWidth, OriginY + 1, 2);
    EXPECT_EQ(editor->GetSelectionAnchor(), -1);
}

TEST_F(MultiLineTextEditWindow, ListenersHearOfEveryMouseButtonEventBeforeTheEditorActs)
{
    Place("abc\ndef", 6);
    struct Gesture {
        int32_t button, action;
    };
    for (Gesture g : std::vector<Gesture>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 1}, {1, 3}}) {
        // Cleared for each gesture so that exactly one report per event can be asserted.
        listener.told.clear();
        const int32_t before = editor->GetCaret();
        Mouse(OriginX + 1, OriginY + 1, g.action, g.button);
        ASSERT_EQ(listener.told.size(), 1u);
        EXPECT_EQ(listener.told[0].message, OV::UIA::EventMouseButton);
        EXPECT_TRUE(listener.told[0].hasEvent);
        EXPECT_TRUE(listener.told[0].fromMouse);
        // This tells most where the caret moves: the first press takes it from 6 to 0 and the
        // final double click from 0 to 3. A report sent after the move would show the new value.
        EXPECT_EQ(listener.told[0].caretThen, before) << "told before the caret moved";
    }
    EXPECT_EQ(editor->GetCaret(), 3) << "the double click selected the first word";
    // Through the window, too: the right button places the caret.
    Place("abc\ndef", 0);
    // Column 2 of the second line is 4 + 2 = 6. Press and release are reported separately, which
    // makes the two reports expected below.
    Press(EditorTesting::RightButton, OriginX + 2 * GlyphWidth, OriginY + LineHeight + 1);
    Release(EditorTesting::RightButton, OriginX + 2 * GlyphWidth, OriginY + LineHeight + 1);
    EXPECT_EQ(editor->GetCaret(), 6);
    EXPECT_EQ(listener.told.size(), 2u);

    // The bars take their own presses: nothing is told.
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "l\n";
    Place(lines, 0);
    Repaint();
    const OV::UIA::Rect bar = editor->GetVerticalBar();
    ASSERT_FALSE(bar.IsEmpty());
    // The point is inside the vertical bar near its lower end. The bar must consume the press
    // before the editor treats it as a caret placement, so the caret stays at 0 as well.
    EXPECT_TRUE(Mouse(bar.left + 2, bar.bottom - 3, 1));
    EXPECT_TRUE(Mouse(bar.left + 2, bar.bottom - 3, 2));
    EXPECT_TRUE(listener.told.empty());
    EXPECT_EQ(editor->GetCaret(), 0);
}

TEST_F(MultiLineTextEditWindow, TheCaretBlinksOnTimerZeroAndTheMouseShowsIt)
{
    Place("ab", 0);
    ASSERT_TRUE(editor->IsCaretVisible());
    // Timer 0 reports every 11 form ticks.
    auto waitForFlip = [&](bool from) {
        // The limit of 40 ticks is more than three timer reports, so a blink that has stopped
        // makes the test fail instead of running for ever.
        for (int i = 0; i < 40 && editor->IsCaretVisible() == from; ++i)
            Ticks(1);
        return editor->IsCaretVisible() != from;
    };
    ASSERT_TRUE(waitForFlip(true));
    Mouse(OriginX, OriginY, 1);
    EXPECT_TRUE(editor->IsCaretVisible()) << "a press shows the caret at once";
    ASSERT_TRUE(waitForFlip(true));
    Key(OV::UIA::KeyRight);
    EXPECT_FALSE(editor->IsCaretVisible()) << "keys leave the blink phase alone";

    // A page repeat on the bar runs on timer 0 too and stops it when it
    // ends; the caret blinks at its own pace after it.
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "l\n";
    Place(lines, 0);
    Repaint();
    const OV::UIA::Rect bar = editor->GetVerticalBar();
    ASSERT_FALSE(bar.IsEmpty());
    // Press, a few ticks and release let the bar's repeat start and end, leaving the shared timer
    // in the state that the blink has to recover from.
    ASSERT_TRUE(Mouse(bar.left + 2, bar.bottom - 3, 1));
    ASSERT_TRUE(editor->IsRepeating());
    Ticks(3);
    ASSERT_TRUE(Mouse(bar.left + 2, bar.bottom - 3, 2));
    // The first flip after the release may come after a part of a period. It is only waited for,
    // so that the counting below starts right at a flip.
    ASSERT_TRUE(waitForFlip(editor->IsCaretVisible()));
    int ticks = 0;
    for (const bool from = editor->IsCaretVisible(); editor->IsCaretVisible() == from && ticks < 40; ++ticks)
        Ticks(1);
    // One full interval between two flips: 11 ticks, one more than BlinkPeriod. A timer left at
    // the bar's pace or stopped would give another count, 40 at most.
    EXPECT_EQ(ticks, int(MultiLineTextEdit::BlinkPeriod) + 1);
}

TEST_F(MultiLineTextEditWindow, TheCaretBarShowsAtTheTextOriginAndNotOffView)
{
    const uint32_t background = EditorTesting::Background;
    const uint32_t caret = Over(background, MultiLineTextEdit::CaretColour);
    Place("", 0);
    Repaint();
    // The caret covers x 15 and 16 and y 15 to 25, the full line height. The pixels checked are
    // its two opposite corners and its neighbours on the right, below and on the left.
    EXPECT_EQ(Pixel(OriginX, OriginY), caret);
    EXPECT_EQ(Pixel(OriginX + 1, OriginY + LineHeight - 1), caret);
    EXPECT_EQ(Pixel(OriginX + 2, OriginY), background) << "2 pixels wide";
    EXPECT_EQ(Pixel(OriginX, OriginY + LineHeight), background) << "one line high";
    EXPECT_EQ(Pixel(OriginX - 1, OriginY), background);

    editor->SetHighlightLine(0);
    Repaint();
    const uint32_t band = Over(background, MultiLineTextEdit::HighlightColour);
    EXPECT_EQ(Pixel(13, OriginY), band) << "the band spans the view";
    EXPECT_EQ(Pixel(206, OriginY + LineHeight - 1), band);
    EXPECT_EQ(Pixel(207, OriginY), background);
    // The expected colour is the band blended onto the caret, not the other way round, which fixes
    // the order of painting: caret first, then the band of the marked line.
    EXPECT_EQ(Pixel(OriginX, OriginY), Over(caret, MultiLineTextEdit::HighlightColour)) << "over the caret";

    // The blink's off phase draws no caret.
    editor->SetHighlightLine(-1);
    for (int i = 0; i < 40 && editor->IsCaretVisible(); ++i)
        Ticks(1);
    ASSERT_FALSE(editor->IsCaretVisible());
    Repaint();
    EXPECT_EQ(Pixel(OriginX, OriginY), background);

    // A caret on a line scrolled out of view is not drawn.
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "\n";
    Place(lines, 0);
    // The press makes the caret visible again after the off phase above. Without that the scan
    // below would find no caret for the wrong reason.
    Mouse(OriginX, OriginY, 1);
    Mouse(OriginX, OriginY, 2);
    // Five lines up puts the caret's line at 15 - 55 = -40, above the view. The scan covers the
    // full height of the editor, so a caret drawn at an edge of the view instead of being left out
    // is found too.
    editor->SetScrollOffset(0, -5 * LineHeight);
    Repaint();
    for (int32_t y = 10; y < 110; ++y)
        EXPECT_EQ(Pixel(OriginX, y), background) << y;
}

TEST_F(MultiLineTextEditWindow, CommentsTakeTheSecondFontAcrossLines)
{
    // Lines: "a{b", "c", "d}e", "f", "}g" (a "}" without "{" changes nothing).
    Place("a{b\nc\nd}e\nf\n}g", 0);
    Repaint();
    // Samples the middle of a glyph: 2 of 5 pixels across, and down past the spacing row at the
    // top of the line, then 4 of 9 rows.
    auto glyph = [&](int32_t column, int32_t line) { return Pixel(OriginX + column * GlyphWidth + 2, OriginY + line * LineHeight + 1 + 4); };
    struct Case {
        int32_t column, line;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 0, 0xFF000000 | 'a'}, {1, 0, CommentColour | '{'}, {2, 0, CommentColour | 'b'},
        {0, 1, CommentColour | 'c'}, {0, 2, CommentColour | 'd'}, {1, 2, CommentColour | '}'},
        {2, 2, 0xFF000000 | 'e'}, {0, 3, 0xFF000000 | 'f'}, {0, 4, 0xFF000000 | '}'},
        {1, 4, 0xFF000000 | 'g'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyph(c.column, c.line), c.colour) << "column " << c.column << " line " << c.line;

    // A comment opened on a line scrolled above the view still colours
    // the lines below it.
    std::string text = "{\n";
    for (int i = 0; i < 20; ++i)
        text += "x\n";
    Place(text, 0);
    editor->SetScrollOffset(0, -10 * LineHeight);
    Repaint();
    EXPECT_EQ(Pixel(OriginX + 2, OriginY + 5), CommentColour | 'x');
}

TEST_F(MultiLineTextEditWindow, SelectionBandsCoverTheSelectedTextInsideTheView)
{
    const uint32_t background = EditorTesting::Background;
    // Lines "abcd", "", "efgh"; the selection from column 2 of line 0 to
    // column 2 of line 2.
    Place("abcd\n\nefgh", 8, 2, 6);
    Repaint();
    auto at = [&](int32_t column, int32_t line) {
        return Pixel(OriginX + column * GlyphWidth + 2, OriginY + line * LineHeight + 5);
    };
    // The band is translucent and blended over the glyphs, so the expected value keeps the
    // character code of the glyph under it.
    auto shaded = [&](uint32_t under) { return Over(under, MultiLineTextEdit::SelectionColour); };
    EXPECT_EQ(at(1, 0), 0xFF000000 | 'b') << "before the start";
    EXPECT_EQ(at(2, 0), shaded(0xFF000000 | 'c'));
    EXPECT_EQ(at(3, 0), shaded(0xFF000000 | 'd'));
    // The newline is part of the selection but has no width, so the band stops at column 4; for
    // the same reason the empty line, which is only a newline, shows nothing.
    EXPECT_EQ(at(4, 0), background) << "the band ends with the line's text";
    EXPECT_EQ(at(0, 1), background) << "an empty line gets no band";
    EXPECT_EQ(at(0, 2), shaded(0xFF000000 | 'e'));
    EXPECT_EQ(at(1, 2), shaded(0xFF000000 | 'f'));
    EXPECT_EQ(at(2, 2), 0xFF000000 | 'g') << "after the end";
    EXPECT_EQ(Pixel(OriginX + 2 * GlyphWidth, OriginY), shaded(background)) << "the band covers the spacing row";

    // Scrolled sideways: text, caret and band move together; the band
    // starts no further left than L + 2 and ends at R.
    std::string wide(100, 'w');
    Place(wide, 100, 0, 100);
    // Set by hand because the selection drag may have scrolled the view. The text now starts at 15
    // - 50 = -35 and is 500 pixels wide, so it crosses both edges of the view and the clipping of
    // text and band can be compared there.
    editor->SetScrollOffset(-50, 0);
    Repaint();
    const OV::UIA::Rect view = editor->GetViewRect();
    // The text is drawn over the 2 pixels of margin at the left and the 2 at the right when
    // scrolled, while the band keeps to its own limits, so the two have to be clipped separately.
    EXPECT_EQ(Pixel(view.left + 1, OriginY + 5), 0xFF000000 | 'w') << "no band left of L + 2";
    EXPECT_EQ(Pixel(view.left + 2, OriginY + 5), shaded(0xFF000000 | 'w'));
    EXPECT_EQ(Pixel(view.right - 1, OriginY + 5), shaded(0xFF000000 | 'w'));
    EXPECT_EQ(Pixel(view.right, OriginY + 5), 0xFF000000 | 'w') << "text to R + 2, the band to R";
    EXPECT_EQ(Pixel(view.right + 2, OriginY + 5), background);
}

} // namespace MultiLineTextEditTesting

namespace MultiLineTextEditTesting {

// Fonts set before the editor is attached are taken when it is; a form
// realised again keeps one blink timer.
TEST_F(MultiLineTextEditForm, FontsSetBeforeAttachingAreTakenAndARealisedFormKeepsOneTimer)
{
    // This fixture defines no comment font and opens no editor by itself, so the test does both,
    // in the order it needs.
    resources.Pictures().Define(CommentStrip, ColouredStrip(CommentColour));
    resources.Fonts().Define(CommentFont, CommentStrip);
    auto* editor = new MultiLineTextEdit;
    editor->SetRect(EditorRect);
    editor->SetVisible(true);
    editor->SetEnabled(true);
    editor->SetFontId(GlyphFont);
    editor->SetSecondFontId(CommentFont);
    // The fonts were set while the editor had no window. The pixels below show that both were kept
    // and used once it is attached: 'a' in the first font, the comment in the second.
    Open(editor, {240, 130});
    editor->SetText("a{b}");
    Repaint();
    EXPECT_EQ(Pixel(OriginX + 2, OriginY + 5), 0xFF000000 | 'a');
    EXPECT_EQ(Pixel(OriginX + GlyphWidth + 2, OriginY + 5), CommentColour | '{');
    EXPECT_EQ(Pixel(OriginX + 2 * GlyphWidth + 2, OriginY + 5), CommentColour | 'b');

    // Realising the form twice must not start a second blink timer: two of them would flip the
    // caret at other intervals than the one period asserted below.
    form->Unrealize();
    form->Realize();
    auto ticksToFlip = [&] {
        int ticks = 0;
        for (const bool from = editor->IsCaretVisible(); editor->IsCaretVisible() == from && ticks < 40; ++ticks)
            Ticks(1);
        return ticks;
    };
    // The first count may cover only part of a period, so its result is thrown away; the second
    // one runs from flip to flip.
    ticksToFlip();
    EXPECT_EQ(ticksToFlip(), int(MultiLineTextEdit::BlinkPeriod) + 1);
}

} // namespace MultiLineTextEditTesting
