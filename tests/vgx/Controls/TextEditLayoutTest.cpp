// The text field's lines and pictures: where the text breaks, which line
// holds the caret, how far the view scrolls, and what the user sees, probed
// pixel by pixel (glyph pixels tell their character, the highlight fills
// the rows beneath the glyphs).
#include "tests/vgx/Controls/FieldBench.h"
#include "tests/support/RunawayBounds.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Fields/LineEditDrawing.h"
#include "vgx/src/Resources/GlyphSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using FieldTesting::Bench;
using FieldTesting::FontId;
using FieldTesting::Glyph;
using FieldTesting::Paper;
using OV::VGX::TextEditControl;

namespace TextLayoutTesting {

constexpr uint32_t TallStrip = 702, TallFont = 42, StarStrip = 703, StarFont = 43;
constexpr uint32_t Highlight = 0xFF00FF00, CaretColour = 0xFF000000;

using Lines = std::vector<std::pair<int32_t, int32_t>>;

class TextLayout : public Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        resources.Pictures().Define(TallStrip, LookTesting::GlyphStrip(20, [](int) { return 6; }));
        resources.Fonts().Define(TallFont, TallStrip);
        resources.Pictures().Define(StarStrip, LookTesting::GlyphStrip(10, [](int c) { return c == '*' ? 4 : 6; }));
        resources.Fonts().Define(StarFont, StarStrip);
    }
    TextEditControl* Field(OV::UIA::Rect rect, const char* text, int32_t font = FontId)
    {
        form.DeleteControl(7);
        auto* field = Add(new TextEditControl, rect);
        if (font != 0)
            field->SetFont(font);
        field->SetText(text);
        return field;
    }
    // Each display line's byte count and width.
    static Lines LinesOf(TextEditControl& field)
    {
        Lines lines;
        for (const char* p = field.GetText().c_str(); p != nullptr;) {
            int32_t count = -1, width = -1;
            p = field.NextLine(p, &count, &width);
            lines.push_back({count, width});
        }
        return lines;
    }
    void StartEdit(TextEditControl* field, int32_t caret)
    {
        ASSERT_TRUE(field->StartEditingAt(field->GetRect().left, field->GetRect().top));
        field->edit.ClearSelection();
        field->edit.caret = caret;
        recorder.Take();
    }
};

TEST_F(TextLayout, LineHeights)
{
    EXPECT_EQ(Field({0, 0, 50, 20}, "", FontId)->GetLineStep(), 12) << "a 10-pixel font";
    EXPECT_EQ(Field({0, 0, 50, 20}, "", TallFont)->GetLineStep(), 24) << "a 20-pixel font";
    EXPECT_EQ(Field({0, 0, 50, 20}, "", 0)->GetLineStep(), 8) << "no font";
}

// Without a font every character is 8 pixels wide; the line width is the
// view's (the field's less a 3-pixel border each side) less the two 1-pixel
// insets.
TEST_F(TextLayout, BreaksLines)
{
    struct Case {
        const char* what;
        const char* text;
        int32_t fieldWidth;
        bool trim;
        Lines lines;
    };
    const Case cases[] = {
        {"after the space before a word that does not fit", "abc def", 56, false, {{4, 24}, {3, 24}}},
        {"a word longer than the line is cut", "abcdefgh", 48, false, {{5, 40}, {3, 24}}},
        {"a first character wider than the line forms a line", "ab", 13, false, {{1, 5}, {1, 5}}},
        {"a trailing line feed makes no empty line", "ab\ncd\n", 56, false, {{3, 16}, {3, 16}}},
        {"empty lines between line feeds", "a\n\nb", 56, false, {{2, 8}, {1, 0}, {1, 8}}},
        {"the empty text is one empty line", "", 56, false, {{0, 0}}},
        {"a space that does not fit starts the next line", "ab   cd", 40, false, {{4, 32}, {3, 24}}},
        {"a read-only multi-line field skips it", "ab   cd", 40, true, {{4, 32}, {2, 16}}},
        {"spaces after a line feed are kept", "ab\n  cd", 56, true, {{3, 16}, {4, 32}}},
        {"a skip stops at a line feed, whose spaces are kept", "ab   \n cd", 40, true, {{4, 32}, {1, 0}, {3, 24}}},
    };
    for (const Case& c : cases) {
        TextEditControl* field = Field({0, 0, c.fieldWidth, 40}, c.text, 0);
        field->SetMultiLine(true);
        field->SetReadOnly(c.trim);
        field->SetTrimWrappedSpaces(c.trim);
        EXPECT_EQ(LinesOf(*field), c.lines) << c.what;
    }
    // With the font the characters measure 6 pixels.
    EXPECT_EQ(LinesOf(*Field({0, 0, 44, 40}, "abc def", FontId)), (Lines{{4, 18}, {3, 18}}));
}

TEST_F(TextLayout, CaretLinesContentSizesAndScrolling)
{
    // Without top and bottom insets: the view is 24 pixels high, the text's
    // height 30.
    TextEditControl* field = Field({0, 0, 80, 30}, "ab\ncd\n", FontId);
    field->SetMultiLine(true);
    field->SetTopInset(0);
    field->SetBottomInset(0);
    int32_t index = -1, offset = -1;
    field->edit.caret = 6;
    const char* line = field->CaretLine(&index, &offset);
    EXPECT_EQ(index, 1) << "the caret after the last line feed stands on the last line";
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(line, field->GetText().c_str() + 3);
    field->edit.caret = 3;
    field->CaretLine(&index, &offset);
    EXPECT_EQ(index, 1);
    field->caretAtLineEnd = true;
    field->CaretLine(&index, &offset);
    EXPECT_EQ(index, 0) << "at a line's end";

    int32_t width = 0, height = 0;
    field->GetContentSize(width, height);
    EXPECT_EQ((std::pair{width, height}), (std::pair{48, 24}));
    for (const char* text : {"", "short"}) {
        field->SetText(text);
        field->GetContentSize(width, height);
        EXPECT_EQ((std::pair{width, height}), (std::pair{1, 1})) << text;
    }
    field->SetText("a\nb\nc");
    field->GetContentSize(width, height);
    EXPECT_EQ((std::pair{width, height}), (std::pair{48, 36}));
    field->SetFont(0);
    field->GetContentSize(width, height);
    EXPECT_EQ(height, 24) << "8-pixel lines without a font";
    field->SetFont(FontId);

    // Five lines of 12 pixels: the line goes to the bottom of the text's
    // height, the offset stays within the content less the view.
    field->SetText("1\n2\n3\n4\n5");
    EXPECT_TRUE(field->IsVerticalBarShown());
    field->ScrollToLine(4);
    EXPECT_EQ(field->GetScrollOffset().y, -30) << "the line becomes the bottom line";
    field->ScrollToLine(3);
    EXPECT_EQ(field->GetScrollOffset().y, -30) << "a visible line scrolls nothing";
    field->ScrollToLine(1);
    EXPECT_EQ(field->GetScrollOffset().y, -12) << "the line becomes the top line";
    field->ScrollToLine(9);
    EXPECT_EQ(field->GetScrollOffset().y, -36) << "never beyond the content";

    // Pointer positions: lines under y, with the scroll offset.
    EXPECT_EQ(field->LineAtY(0, &index), field->GetText().c_str() + 6) << "the top line of the view";
    EXPECT_EQ(index, 3);
    EXPECT_EQ(field->LineAtY(-50, &index), field->GetText().c_str()) << "above the first line: the first";
    EXPECT_EQ(field->LineAtY(5 * 12 - 12, &index), nullptr) << "below the last";
    field->CaretFromPoint(40, 60);
    EXPECT_EQ(field->edit.caret, 9) << "below the last line: the end";
    field->CaretFromPoint(40, 1);
    EXPECT_EQ(field->edit.caret, 8) << "right of a line: its end";
    EXPECT_TRUE(field->caretAtLineEnd);
}

TEST_F(TextLayout, AMultiLineFieldScrollsByItsLineStepUnderTheWheelAndShowsItsBar)
{
    TextEditControl* field = Field({10, 10, 90, 40}, "1\n2\n3\n4\n5");
    field->SetMultiLine(true);
    EXPECT_TRUE(field->IsVerticalBarShown());
    OV::UIA::MouseWheelEvent wheel{20, 20, 0, -120};
    EXPECT_TRUE(manager.HandleEvent(OV::UIA::EventMouseWheel, &wheel));
    EXPECT_EQ(field->GetScrollOffset().y, -12) << "one notch, one line";
    OV::UIA::Image image;
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(14, 15), Glyph('2')) << "the second line at the top";
    const OV::UIA::Rect& bar = field->GetVerticalBar();
    EXPECT_FALSE(bar.IsEmpty());
    EXPECT_GE(bar.left, field->GetViewRect().right);

    // A page repeat on the bar's track leaves the caret's blink running.
    Button(bar.left + 2, bar.bottom - 2, 1);
    Button(bar.left + 2, bar.bottom - 2, 2);
    std::vector<std::pair<int32_t, uint32_t>> timers;
    for (const OV::VGX::FormTimer& timer : form.GetTimers())
        if (timer.control == field)
            timers.push_back({timer.timerId, timer.period});
    EXPECT_EQ(timers, (std::vector<std::pair<int32_t, uint32_t>>{{1, 10}}));

    TextEditControl* single = Field({10, 10, 90, 40}, "1\n2\n3\n4\n5");
    EXPECT_FALSE(manager.HandleEvent(OV::UIA::EventMouseWheel, &wheel)) << "a single line has no bar";
    EXPECT_EQ(single->GetScrollOffset().y, 0);
}

TEST_F(TextLayout, ASingleLineScrollsToTheCaretAndBackOnHome)
{
    // 17 characters of 6 pixels in a line 48 pixels wide.
    TextEditControl* field = Field({10, 10, 60, 26}, "abcdefghijklmnopq");
    StartEdit(field, 17);
    OV::UIA::Image image;
    DrawOn(image, *field);
    EXPECT_EQ(field->edit.firstVisible, 10);
    EXPECT_EQ(image.PixelAt(11, 12), Glyph('k')) << "the first character shown";
    EXPECT_TRUE(Key(OV::UIA::KeyHome));
    DrawOn(image, *field);
    EXPECT_EQ(field->edit.firstVisible, 0);
    EXPECT_EQ(image.PixelAt(11, 12), Glyph('a'));

    // A selection that begins before the first character shown is
    // highlighted from the left edge.
    StartEdit(field, 17);
    DrawOn(image, *field);
    field->edit.selectionAnchor = 5;
    field->edit.selectionEnd = 12;
    field->item.GetFont()->SetHighlightBackgroundColour(Highlight);
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(12, 22), Highlight);
    EXPECT_EQ(image.PixelAt(11 + 11, 22), Highlight);
    EXPECT_EQ(image.PixelAt(11 + 13, 22), Paper);
    EXPECT_EQ(image.PixelAt(11 + 13, 12), Glyph('m'));

    // A press left of the scrolled text reveals one more character.
    field->edit.ClearSelection();
    field->CaretFromPoint(5, 12);
    EXPECT_EQ(field->edit.caret, 9);
}

// The view's first character as the line's rule states it: step right one
// character at a time, measuring from there to the caret, until the caret
// stands left of the box's right edge.
int32_t FirstVisibleByTheRule(const OV::VGX::Font& font, const OV::VGX::LineEditLook& look, const std::string& text,
                              int32_t first, int32_t caret)
{
    const int32_t length = int32_t(text.size());
    first = std::clamp(first, 0, length);
    if (length == 0)
        return first;
    const int64_t fullWidth = font.GetTextWidth(text.c_str(), -1);
    const int64_t centring = look.centreOnly && look.horizontalAlignment == OV::VGX::AlignCentre
                                 ? (int64_t(look.width) - fullWidth) / 2
                                 : 0;
    int32_t n = caret - first;
    while (n < 0 && first > 0) {
        --first;
        ++n;
    }
    n = std::max(n, 0);
    auto caretX = [&]() {
        return look.left + (first == 0 ? centring : 0) + font.GetTextWidth(text.c_str() + first, n);
    };
    while (caretX() >= int64_t(look.left) + look.width && n > 0) {
        ++first;
        --n;
    }
    return first;
}

TEST_F(TextLayout, TheViewStartsWhereTheStepwiseRuleStartsIt)
{
    // Stars are narrower than letters; line feeds end the measure.
    TextEditControl* field = Field({0, 0, 100, 20}, "", StarFont);
    OV::VGX::Font& font = *field->item.GetFont();
    const std::vector<std::string> texts = {"abcdefghij", "ab\ncdefgh", "abc\n\n*de**f", "\n\n\nabc", "a*b*c\nxyz*",
                                            "**********", "\n"};
    OV::UIA::Image image;
    ASSERT_TRUE(image.Resize(200, 40, true));
    for (const std::string& text : texts)
        for (int32_t width : {-3, 0, 5, 6, 13, 20, 100})
            for (bool centreOnly : {false, true})
                for (int32_t first : {0, 2, 20})
                    for (int32_t caret = 0; caret <= int32_t(text.size()); ++caret) {
                        OV::VGX::LineEditLook look;
                        look.left = 7;
                        look.width = width;
                        look.height = 12;
                        look.right = 7 + width;
                        look.editing = true;
                        look.centreOnly = centreOnly;
                        look.horizontalAlignment = centreOnly ? OV::VGX::AlignCentre : 0;
                        OV::VGX::LineEdit edit;
                        edit.firstVisible = first;
                        edit.caret = caret;
                        OV::VGX::DrawLineEdit(image, font, look, text, edit);
                        EXPECT_EQ(edit.firstVisible, FirstVisibleByTheRule(font, look, text, first, caret))
                            << "text \"" << text << "\" width " << width << " centred " << centreOnly << " first "
                            << first << " caret " << caret;
                    }
}

TEST_F(TextLayout, AMegabytePastedIntoOneLineDrawsAtItsEndAtOnce)
{
    TextEditControl* field = Field({10, 10, 60, 26}, "");
    StartEdit(field, 0);
    const std::string pasted(1 << 20, 'x');
    screen->SetForeignClipboardText(pasted);
    EXPECT_TRUE(Key('V' | OV::UIA::CtrlFlag));
    ASSERT_EQ(field->GetText().size(), pasted.size());
    EXPECT_TRUE(Key(OV::UIA::KeyHome));
    OV::UIA::Image image;
    DrawOn(image, *field);
    ASSERT_EQ(field->edit.firstVisible, 0);
    EXPECT_TRUE(Key(OV::UIA::KeyEnd));
    // One pass over the text measures each character a few times; a measure
    // per character shown would take hours, and is stopped at a ceiling of
    // processor time only such a runaway reaches.
    const RunawayCost cost = MeasureInChild(
        [&] {
            DrawOn(image, *field);
            return field->edit.firstVisible == int32_t(pasted.size()) - 7;
        },
        60, &OV::VGX::GlyphSource::AdvancesTaken);
    EXPECT_TRUE(cost.ended && cost.passed) << "seven 6-pixel characters fit left of the caret; " << cost.Text();
    EXPECT_LE(cost.work, 4 * pasted.size()) << cost.Text();
}

TEST_F(TextLayout, ASelectionIsDrawnInThreeParts)
{
    TextEditControl* field = Field({10, 10, 130, 30}, "abcdef");
    field->item.GetFont()->SetHighlightBackgroundColour(Highlight);
    StartEdit(field, 4);
    field->edit.selectionAnchor = 2;
    field->edit.selectionEnd = 4;
    field->caretShown = false;
    OV::UIA::Image image;
    DrawOn(image, *field);
    // Glyphs fill rows 11 to 20; the highlight fills the box's height.
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {12, 15, Glyph('a')},    {12, 25, Paper},         {11 + 6 + 3, 25, Paper}, {11 + 12, 25, Highlight},
        {11 + 23, 25, Highlight}, {11 + 24, 25, Paper},   {11 + 24, 15, Glyph('e')}, {11 + 33, 15, Glyph('f')},
        {11 + 36, 15, Paper},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(image.PixelAt(p.x, p.y), p.colour) << p.x << "," << p.y;

    // Across wrapped lines: "b" of the first, all of the second, "e" of
    // the third line.
    TextEditControl* lines = Field({10, 10, 60, 80}, "ab\ncd\nef");
    lines->SetMultiLine(true);
    lines->item.GetFont()->SetHighlightBackgroundColour(Highlight);
    StartEdit(lines, 7);
    lines->edit.selectionAnchor = 1;
    lines->edit.selectionEnd = 7;
    lines->caretShown = false;
    DrawOn(image, *lines);
    // The view begins at x 13.
    const Probe wrapped[] = {
        {14, 21, Paper},        {18, 21, Highlight}, {22, 21, Highlight}, {24, 21, Paper},
        {14, 33, Highlight},    {22, 33, Highlight}, {24, 33, Paper},     {14, 45, Highlight},
        {18, 45, Paper},        {18, 40, Glyph('f')}, {14, 40, Glyph('e')}, {14, 28, Glyph('c')},
    };
    for (const Probe& p : wrapped)
        EXPECT_EQ(image.PixelAt(p.x, p.y), p.colour) << p.x << "," << p.y;
}

// A read-only field that skips the spaces at a wrap: the caret and the
// selection still stand on the characters their offsets name in the text.
TEST_F(TextLayout, SkippedSpacesLeaveCaretAndSelectionOnTheirCharacters)
{
    // Lines 30 pixels wide: "abcd " and, after two skipped spaces, "efgh"
    // from offset 7.
    TextEditControl* field = Field({10, 10, 48, 70}, "abcd   efgh");
    field->SetMultiLine(true);
    field->SetReadOnly(true);
    field->SetTrimWrappedSpaces(true);
    ASSERT_EQ(LinesOf(*field), (Lines{{5, 30}, {4, 24}}));
    const char* text = field->GetText().c_str();
    ASSERT_EQ(field->LineStart(1), text + 7);

    struct Caret {
        int32_t caret;
        bool atLineEnd;
        int32_t index, offset;
    };
    const Caret carets[] = {
        {9, false, 1, 7},
        {7, false, 1, 7},
        {11, false, 1, 7},
        {7, true, 0, 0},
        {5, false, 0, 0},
        // Inside the skipped spaces: still the upper line.
        {6, false, 0, 0},
    };
    for (const Caret& c : carets) {
        field->edit.caret = c.caret;
        field->caretAtLineEnd = c.atLineEnd;
        int32_t index = -1, offset = -1;
        const char* line = field->CaretLine(&index, &offset);
        EXPECT_EQ(index, c.index) << c.caret;
        EXPECT_EQ(offset, c.offset) << c.caret;
        EXPECT_EQ(line, text + c.offset) << c.caret;
    }
    field->caretAtLineEnd = false;
    field->CaretFromPoint(11 + 12, 25);
    EXPECT_EQ(field->edit.caret, 9) << "a press between f and g";

    // Glyph rows 11..20 and 23..32; the highlight fills 12 rows a line.
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    struct Case {
        int32_t anchor, end;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {8, 10,
         {{18, 33, Highlight}, {28, 33, Highlight}, {16, 33, Paper}, {29, 33, Paper}, {18, 28, Glyph('f')},
          {24, 28, Glyph('g')}, {30, 28, Glyph('h')}, {24, 21, Paper}}},
        {2, 9,
         {{22, 21, Paper}, {23, 21, Highlight}, {40, 21, Highlight}, {14, 33, Highlight}, {22, 33, Highlight},
          {23, 33, Paper}, {30, 28, Glyph('h')}}},
    };
    ASSERT_TRUE(field->StartEditingAt(11, 11));
    field->item.GetFont()->SetHighlightBackgroundColour(Highlight);
    OV::UIA::Image image;
    for (const Case& c : cases) {
        field->edit.caret = 9;
        field->edit.selectionAnchor = c.anchor;
        field->edit.selectionEnd = c.end;
        field->caretShown = false;
        DrawOn(image, *field);
        for (const Probe& p : c.probes)
            EXPECT_EQ(image.PixelAt(p.x, p.y), p.colour) << c.anchor << ".." << c.end << " at " << p.x << "," << p.y;
    }
    // The caret between f and g.
    field->edit.ClearSelection();
    field->caretShown = true;
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(23, 25), CaretColour);
    EXPECT_EQ(image.PixelAt(23, 32), CaretColour);
    EXPECT_EQ(image.PixelAt(22, 25), Glyph('f'));
}

TEST_F(TextLayout, ScrolledLinesDrawInsideTheView)
{
    TextEditControl* field = Field({10, 10, 60, 34}, "1\n2\n3\n4\n5");
    field->SetMultiLine(true);
    field->SetTopInset(0);
    field->SetBottomInset(0);
    StartEdit(field, 0);
    Key(OV::UIA::KeyEnd | OV::UIA::CtrlFlag);
    EXPECT_EQ(field->GetScrollOffset().y, -36);
    field->caretShown = false;
    OV::UIA::Image image;
    DrawOn(image, *field);
    // The view: x 13..56 less the bar, y 13..30.
    EXPECT_EQ(image.PixelAt(14, 15), Glyph('4')) << "the fourth line at the top";
    EXPECT_EQ(image.PixelAt(14, 24), Glyph('5'));
    EXPECT_EQ(image.PixelAt(14, 11), Paper) << "nothing above the view";
    EXPECT_EQ(image.PixelAt(12, 15), Paper) << "nothing left of the view";
}

TEST_F(TextLayout, CaretsStandWhereTheTextIsAligned)
{
    struct Case {
        const char* what;
        const char* text;
        uint32_t horizontal, vertical;
        int32_t caret;
        int32_t x, top;
    };
    // The box: x 11..128 (118 wide), y 11..28 (18 high); the font 10 high.
    const Case cases[] = {
        {"left and top", "ab", 0, 0, 1, 17, 11},
        {"an empty centred field", "", 1, 1, 0, 11 + 59, 15},
        {"a centred text", "ab", 1, 1, 0, 11 + 53, 15},
        {"a right-aligned text at its end", "ab", 2, 2, 2, 11 + 118, 19},
        {"a line feed ends the measured text", "ab\ncd", 1, 1, 5, 11 + 53 + 12, 15},
    };
    for (const Case& c : cases) {
        TextEditControl* field = Field({10, 10, 130, 30}, c.text);
        field->item.SetHorizontalAlignment(c.horizontal);
        field->item.SetVerticalAlignment(c.vertical);
        StartEdit(field, c.caret);
        field->caretShown = true;
        OV::UIA::Image image;
        DrawOn(image, *field);
        EXPECT_EQ(image.PixelAt(c.x, c.top), CaretColour) << c.what;
        EXPECT_EQ(image.PixelAt(c.x, c.top + 9), CaretColour) << c.what;
        EXPECT_EQ(image.PixelAt(c.x, c.top + 10), Paper) << c.what;
        if (c.top > 11)
            EXPECT_EQ(image.PixelAt(c.x, c.top - 1), Paper) << c.what;
    }
}

// One line shows and measures its text up to a line feed; what follows is
// neither drawn nor counted in the alignment.
TEST_F(TextLayout, ALineFeedEndsWhatOneLineShows)
{
    TextEditControl* field = Field({10, 10, 130, 30}, "ab\ncd");
    field->item.SetHorizontalAlignment(2);
    OV::UIA::Image image;
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(128, 15), Glyph('b')) << "\"ab\" ends at the right edge";
    EXPECT_EQ(image.PixelAt(117, 15), Glyph('a'));
    EXPECT_EQ(image.PixelAt(116, 15), Paper);
    for (int32_t x = 11; x < 129; ++x)
        for (char hidden : {'\n', 'c', 'd'})
            ASSERT_NE(image.PixelAt(x, 15), Glyph(hidden)) << x;
}

TEST_F(TextLayout, PasswordsShowAndMeasureStars)
{
    // Stars are 4 pixels wide, the hidden letters 6.
    TextEditControl* field = Field({10, 10, 130, 30}, "abc", StarFont);
    field->password = true;
    field->item.SetHorizontalAlignment(2);
    OV::UIA::Image image;
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(129 - 12, 15), Glyph('*')) << "three stars end at the right edge";
    EXPECT_EQ(image.PixelAt(129 - 13, 15), Paper);
    EXPECT_EQ(image.PixelAt(128, 15), Glyph('*'));
    StartEdit(field, 0);
    field->CaretFromPoint(129 - 8, 15);
    EXPECT_EQ(field->edit.caret, 1) << "a press at the second star's left edge";
}

} // namespace TextLayoutTesting
