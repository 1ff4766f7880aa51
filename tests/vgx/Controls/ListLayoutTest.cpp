// The list's layout, hit tests and drawing: present, absent and zero-width
// columns with their gaps and grid lines, the icons' indent, the header
// shown and hidden, texts shortened with "~", and the list's records of
// versions 1 to 9, by hand and from the resource tools' compiler.
#include "tests/vgx/Controls/ListBench.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

namespace ListLayoutTesting {

using FieldTesting::FontId;
using FieldTesting::Glyph;
using FieldTesting::Paper;
using ListTesting::ListControl;
using ListTesting::RowHeight;
using ListTesting::Widths;
using OV::UIA::Rect;
using RecordTesting::Bytes;

using ListTesting::IconOne;
using ListTesting::IconOnePixel;
using ListTesting::IconTwo;
using ListTesting::IconTwoPixel;

// Puts 29 bytes before a list's own record: 4 for the first word, 16 for the rectangle, 1 for the
// flag and 4 for each of the two last words. The record test counts on this length in its end
// position and where it looks for the written version word.
std::string ControlPart(Rect rect)
{
    return Bytes().U32(6).I32(rect.left).I32(rect.top).I32(rect.right).I32(rect.bottom).U8(1).U32(0).U32(3).data;
}

std::string PanelRecord(uint32_t mode, uint32_t colour) { return Bytes().U32(1).U32(mode).U32(colour).U32(1).U32(0).data; }

// Font and both alignments are what the record test reads back from an item. The rows of versions
// 2 to 5 are stored this way, with no panel and no insets.
std::string TextRecord(uint32_t font, uint32_t horizontal, uint32_t vertical)
{
    return Bytes().U32(1).U32(1).U32(font).U32(horizontal).U32(vertical).Text("").data;
}

// A panel, a text and four equal insets. The fixed alignments 1 and 2 are the reverse of those
// ListRecord gives the plain text item, so a reader that takes the wrong form for the rows is
// noticed.
std::string TextPanelRecord(uint32_t font, int32_t inset)
{
    return Bytes()
        .U32(2)
        .Raw(PanelRecord(1, 0xFF204060))
        .Raw(TextRecord(font, 1, 2))
        .I32(inset)
        .I32(inset)
        .I32(inset)
        .I32(inset)
        .data;
}

// The list's own part of a record of the version, every field given a
// value other than its default.
std::string ListRecord(uint32_t version)
{
    Bytes bytes;
    // The version word decides which of the fields below follow. Version 1 is this word alone, 4
    // bytes, so such a list keeps its defaults. The order here is the order of the bytes, and must
    // stay in step with Read and Write.
    bytes.U32(version);
    if (version >= 2)
        bytes.Raw(TextPanelRecord(61, 2));
    // From version 6 the rows have a panel and insets like the header; before that they have a
    // text only. Fonts 62 and 63 tell the two forms apart after reading.
    if (version >= 6)
        bytes.Raw(TextPanelRecord(62, 3));
    else if (version >= 2)
        bytes.Raw(TextRecord(63, 2, 1));
    if (version >= 3)
        bytes.I32(2);
    // The column gap comes first, then the row gap.
    if (version >= 4)
        bytes.I32(5).I32(4);
    // The icon gap came with version 7 yet stands before the colours of version 5. New fields are
    // not simply appended, so the order of these tests matters as much as their numbers.
    if (version >= 7)
        bytes.I32(6);
    if (version >= 5) {
        bytes.U32(0xFF010101).U32(0xFF020202).U32(0xFF030303).U32(0xFF040404);
        // Versions 5 to 7 carry one more word here that the list does not keep. A reader that
        // failed to step over it would take 0xDEADBEEF for the band's colour and shift what
        // follows by four bytes.
        if (version <= 7)
            bytes.U32(0xDEADBEEF);
        bytes.U32(0xFF050505).U8(1).U32(0xFF060606);
    }
    if (version >= 7)
        bytes.U32(701).U32(702);
    // Sorting on header clicks is on by default, so 0 is the value that shows the byte was read;
    // for the selection behind the text below it is 1.
    if (version >= 8)
        bytes.U8(0);
    if (version >= 9)
        bytes.U8(1);
    return bytes.data;
}


class ListLayout : public ListTesting::ListBench {
protected:
    // A list of the widths whose icon pictures are given before it is
    // attached.
    ListControl* ListWithIcons(int32_t first, int32_t second)
    {
        // The pictures are defined and their ids set before AddControl, since the list takes them
        // when it joins a realized form.
        DefineIcons();
        auto* list = new ListControl;
        list->iconPicture1Id = first;
        list->iconPicture2Id = second;
        list->SetRect({0, 0, 200, 120});
        // With no border and no background the columns start at x 0, and pixels the list leaves
        // alone still compare equal to Paper.
        list->border = 0;
        list->highlightColour = 0;
        list->SetRowFont(FontId);
        list->SetHeaderFont(FontId);
        for (size_t c = 0; c < Widths.size(); ++c)
            list->columns[c].width = Widths[c];
        // The list gets no id of its own here, which is why the test removes it as control 0.
        form.AddControl(list);
        list->AddRow();
        list->SetCellText(0, 0, "Abc", nullptr);
        return list;
    }
};

TEST_F(ListLayout, RegistersAsListAndBuildsEmpty)
{
    // Starts from an empty registry, so that "List" can be found only through the registration on
    // the next line.
    OV::VGX::ClearControlRegistry();
    OV::VGX::RegisterBuiltinControlTypes();
    std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName("List"));
    auto* list = dynamic_cast<ListControl*>(made.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->typeName, "List");
    EXPECT_TRUE(list->focusable);
    EXPECT_EQ(list->GetRowCount(), 0);
    for (const OV::VGX::ListColumn& column : list->columns)
        EXPECT_EQ(column.width, -1);
    // Preset to -1 so that the 0 expected below has to come from the call.
    int32_t width = -1, height = -1;
    list->GetContentSize(width, height);
    EXPECT_EQ(width, 0) << "no columns";
    // Leaves the registry empty. A later test that creates controls by type name has to register
    // the types itself, as the compiled form's test does.
    OV::VGX::ClearControlRegistry();
}

TEST_F(ListLayout, ColumnsRowsAndTheHeaderLayOutAsTheGapsSay)
{
    ListControl* list = MakeList(Widths, 3);
    EXPECT_EQ(list->GetLineStep(), RowHeight);
    EXPECT_EQ(list->GetColumnsWidth(), 30 + 3 + 0 + 3 + 40 + 3) << "absent columns take nothing, empty ones a gap";
    int32_t width = 0, height = 0;
    list->GetContentSize(width, height);
    EXPECT_EQ(width, 79);
    EXPECT_EQ(height, 4 * RowHeight) << "three rows and the header";

    struct Cell {
        int32_t row, column;
        Rect rect;
    };
    // A row's top is the header's 14 plus 14 for each row before it, and its height is 12, the
    // step less the row gap of 2: row 2 runs from 42 to 54. Column 2 is empty at x 33, after
    // column 0's 30 and a gap of 3; its own gap puts column 3 at 36.
    for (const Cell& cell : {Cell{0, 0, {0, 14, 30, 26}}, Cell{1, 2, {33, 28, 33, 40}}, Cell{2, 3, {36, 42, 76, 54}}}) {
        EXPECT_EQ(list->GetCellRect(cell.row, cell.column), cell.rect) << cell.row << "," << cell.column;
    }
    // The flag counts from the next query on; nothing has to be called to lay the list out again.
    list->headerHidden = true;
    list->GetContentSize(width, height);
    EXPECT_EQ(height, 3 * RowHeight);
    EXPECT_EQ(list->GetCellRect(0, 0), (Rect{0, 0, 30, 12})) << "every row moves up by one row";

    // Without columns the rows still take their height.
    for (OV::VGX::ListColumn& column : list->columns)
        column.width = -1;
    // The header is still hidden here, so the height is that of the three rows alone.
    list->GetContentSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 3 * RowHeight);
}

TEST_F(ListLayout, IconsIndentTheFirstColumnAndRaiseTheRows)
{
    // One set of pictures with the layout it gives. The text starts at the indent plus the left
    // inset of 1, so 15 gives 16; a secondX of -1 means there is no second icon to look for.
    struct Case {
        const char* what;
        int32_t first, second;
        int32_t indent, rowHeight;
        // Where column 0's first glyph and the second icon start.
        int32_t textX, secondX;
    };
    const Case cases[] = {
        {"none", 0, 0, 0, RowHeight, 1, -1},
        {"both: 8 + 1 + 1 + 5", IconOne, IconTwo, 15, 16 + 2, 16, 9},
        {"the second alone takes a gap before it", 0, IconTwo, 6, RowHeight, 7, 1},
        {"the first alone", IconOne, 0, 9, 16 + 2, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListControl* list = ListWithIcons(c.first, c.second);
        // Frame 2 rather than 0, so that the pixel test below also shows that the row's frame
        // number picks the picture within the strip.
        list->GetRow(0)->icon1Frame = 2;
        list->GetRow(0)->icon2Frame = 0;
        list->SetCellText(0, 3, "Dz", nullptr);
        EXPECT_EQ(list->GetIconIndent(), c.indent);
        EXPECT_EQ(list->GetLineStep(), c.rowHeight);
        OV::UIA::Image image;
        DrawOn(image, *list);
        // The header is as high as a row's step, so it grows with the icons too: row 0 starts at
        // 18 with the tall first icon and at 14 without it.
        int32_t top = c.rowHeight;
        EXPECT_EQ(image.PixelAt(c.textX + 1, top + 2), Glyph('A')) << "the text after the icons";
        // Column 3 starts at 36: its text only after the left inset of 1.
        EXPECT_EQ(image.PixelAt(36, top + 2), Paper) << "other columns are not indented";
        EXPECT_EQ(image.PixelAt(37, top + 2), Glyph('D'));
        if (c.first != 0) {
            EXPECT_EQ(image.PixelAt(3, top + 3), IconOnePixel | 2u) << "frame 2 of the first strip";
        }
        if (c.secondX >= 0) {
            EXPECT_EQ(image.PixelAt(c.secondX + 1, top + 3), IconTwoPixel);
        }
        // The icons are hit within the indent only, when column 0 has room.
        EXPECT_EQ(list->HitTest(c.indent - 1, top + 3).onIcon, c.indent > 0);
        // The indent's end lies outside it: with both icons x 14 is on an icon and x 15 is not.
        // Without icons the line above probes x -1, outside the list.
        EXPECT_FALSE(list->HitTest(c.indent, top + 3).onIcon);
        // Takes the list off the form, so that the next case's list is the one control with id 0.
        form.DeleteControl(0);
    }
}

TEST_F(ListLayout, HitTestsFindHeaderTitlesResizeZonesCellsAndGaps)
{
    ListControl* list = MakeList(Widths, 3);
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t row, column;
        bool onHeader;
        // The column whose border a press would take, or -1. The probes find column 0's border at
        // 29, 31 and 33: from one pixel inside its right edge at 30 to the end of its gap. A
        // column of no width can still be taken by its gap, as at 35.
        int32_t zone;
    };
    const Case cases[] = {
        {"a title", 5, 5, -1, 0, true, -1},
        {"a title's gap belongs to it", 31, 5, -1, 0, true, 0},
        {"the zero-width column's gap is its title", 35, 5, -1, 2, true, 2},
        {"border of column 0, one pixel inside", 29, 5, -1, 0, true, 0},
        {"borders overlap: the first column wins", 33, 5, -1, 2, true, 0},
        {"the last border", 79, 5, -1, -1, false, 3},
        {"right of the titles", 90, 5, -1, -1, false, -1},
        {"a cell", 5, 19, 0, 0, false, -1},
        {"the last column", 40, 33, 1, 3, false, -1},
        {"a gap is no cell", 31, 19, -1, -1, false, -1},
        {"nor is a zero-width column", 34, 19, -1, -1, false, -1},
        {"the gap after the last column", 77, 19, -1, -1, false, -1},
        {"right of the columns", 90, 19, -1, -1, false, -1},
        {"below the rows", 5, 4 * RowHeight + 1, -1, -1, false, -1},
        {"a row gap belongs to its row", 5, 2 * RowHeight - 1, 0, 0, false, -1},
        {"outside the view", -1, 19, -1, -1, false, -1},
    };
    // In the header a gap counts to the title before it, while in the rows the same x is no cell.
    // Downward it is the other way: y 27 is in the row gap, yet (27 - 14) / 14 gives row 0.
    for (const Case& c : cases) {
        OV::VGX::ListHit hit = list->HitTest(c.x, c.y);
        EXPECT_EQ(hit.row, c.row) << c.what;
        EXPECT_EQ(hit.column, c.column) << c.what;
        EXPECT_EQ(hit.onHeader, c.onHeader) << c.what;
        EXPECT_FALSE(hit.onIcon) << c.what;
        EXPECT_EQ(list->ResizeZoneAt(c.x, c.y), c.y < RowHeight ? c.zone : -1) << c.what;
    }
    // Hidden, the header leaves the hit tests and the rows move up.
    list->headerHidden = true;
    OV::VGX::ListHit hit = list->HitTest(5, 5);
    EXPECT_FALSE(hit.onHeader);
    EXPECT_EQ(hit.row, 0);
    // With no header to subtract, y 17 divided by the step of 14 is row 1.
    EXPECT_EQ(list->HitTest(40, RowHeight + 3).row, 1);
    EXPECT_EQ(list->HeaderColumnAt(5, 5), -1);
}

TEST_F(ListLayout, DrawsTitlesCellsGridLinesFillsAndTheDropMarker)
{
    ListControl* list = MakeList(Widths, 3);
    list->gridLines = true;
    list->gridColour = 0xFF0000FF;
    // Opaque colours, unlike the defaults 0x80FFFFFF and 0x80000080, so a probe can name one exact
    // pixel and thereby tell what was drawn last there.
    list->selectionColour = 0xFF00FF00;
    list->markColour = 0xFFFF00FF;
    list->SetCellText(2, 0, "Abcdefgh", nullptr);
    // Set on the rows directly, without a click, so the drawing is tested apart from the selection
    // rules.
    list->GetRow(1)->selected = 1;
    list->GetRow(2)->marked = 1;
    list->dropMarkerRow = 0;
    OV::UIA::Image image;
    DrawOn(image, *list);
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t pixel;
    };
    const Probe probes[] = {
        {"title of column 0 inside the header's insets", 1, 1, Glyph('T')},
        {"its second glyph", 7, 1, Glyph('a')},
        {"title of column 3", 37, 1, Glyph('T')},
        {"no grid in the header", 31, 5, Paper},
        {"row 0, column 0 below the drop marker", 2, 18, Glyph('A')},
        {"row 0, column 3", 37 + 6, 18, Glyph('0')},
        {"grid in column 0's gap", 31, 20, 0xFF0000FF},
        {"grid in the zero-width column's gap", 34, 20, 0xFF0000FF},
        {"grid after the last column", 77, 20, 0xFF0000FF},
        {"grid in the row gap", 50, 2 * RowHeight - 1, 0xFF0000FF},
        {"no grid right of the columns", 80, 20, Paper},
        {"the selection fill goes over the text", 1, 30, 0xFF00FF00},
        {"and over the whole row", 60, 38, 0xFF00FF00},
        {"the mark fill", 60, 50, 0xFFFF00FF},
        {"a shortened text ends in ~ (marked row drawn under the fill)", 1, 44, 0xFFFF00FF},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.PixelAt(probe.x, probe.y), probe.pixel) << probe.what;
    // Compares red with green instead of naming a colour, so the bar's exact shade is left open.
    uint32_t marker = image.PixelAt(10, RowHeight);
    EXPECT_GT((marker >> 16) & 0xFF, (marker >> 8) & 0xFF) << "the drop marker's red bar on row 0";
    EXPECT_EQ(image.PixelAt(3, RowHeight + 3), Glyph('A')) << "three pixels high";

    // Behind the text, the fills leave the glyphs on top.
    list->selectionBehindText = true;
    // The grid would otherwise colour the gap at x 31, where the fill is looked for below; the
    // mark on row 2 would cover its shortened text.
    list->gridLines = false;
    list->GetRow(2)->marked = 0;
    DrawOn(image, *list);
    EXPECT_NE(image.PixelAt(1, 30), 0xFF00FF00u);
    EXPECT_EQ(image.PixelAt(31, 38), 0xFF00FF00u) << "the fill shows between the cells";
    // Glyphs are 6 pixels wide and start at 1 after the inset. Five fit in 30, so the fifth, from
    // x 25, is the tilde; the probe at 27 lies inside it and the one at 21 inside the fourth
    // glyph.
    EXPECT_EQ(image.PixelAt(1 + 4 * 6 + 2, 44), Glyph('~')) << "Abcd~ in 30 pixels";
    EXPECT_EQ(image.PixelAt(1 + 3 * 6 + 2, 44), Glyph('d'));

    // Hidden, the header gives its row to the rows.
    list->headerHidden = true;
    // The marker's bar is three pixels high and would cover y 2, now that row 0 starts at the top.
    list->dropMarkerRow = -1;
    DrawOn(image, *list);
    EXPECT_EQ(image.PixelAt(2, 2), Glyph('A')) << "row 0 at the top";
}

// Tells which rows the list draws.
class RowsDrawn : public ListControl {
public:
    void DrawRow(OV::UIA::Image& image, int32_t x, int32_t y, int32_t row, const Rect& clip) override
    {
        // Row numbers are joined without a separator, so the string can be read back only while
        // the rows stay below 10, as they do in these cases.
        drawn += std::to_string(row);
        ListControl::DrawRow(image, x, y, row, clip);
    }
    std::string drawn;
};

TEST_F(ListLayout, RowsAreDrawnFromTheOneWhoseBottomEdgeMeetsTheRowsTop)
{
    auto* list = static_cast<RowsDrawn*>(MakeList(Widths, 20, 1, new RowsDrawn));
    ASSERT_TRUE(list->IsVerticalBarShown());
    // The rows area is y 14 to 120 under the header.
    struct Case {
        int32_t offset;
        std::string drawn;
    };
    // Row r starts at 14 + 14r plus the offset. At -14 row 0 ends at 14, just on the area's top,
    // and is still drawn; at -15 it ends at 13 and is skipped. At the bottom, row 8 starts at 112
    // with offset -14 and is drawn, while row 9 would start at 126, below 120.
    const Case cases[] = {
        {0, "01234567"},
        {-RowHeight, "012345678"},
        {-RowHeight - 1, "12345678"},
        {-2 * RowHeight, "123456789"},
    };
    for (const Case& c : cases) {
        list->SetScrollOffset(0, c.offset);
        // Makes sure the offset was taken as given; one held back at a limit would test a
        // different case.
        ASSERT_EQ(list->GetScrollOffset().y, c.offset);
        list->drawn.clear();
        OV::UIA::Image image;
        DrawOn(image, *list);
        EXPECT_EQ(list->drawn, c.drawn) << "offset " << c.offset;
    }
}

TEST_F(ListLayout, TextsGiveWayToATildeFromTheEnd)
{
    ListControl* list = MakeList(Widths, 1);
    OV::VGX::Font* font = list->GetRowFont();
    ASSERT_NE(font, nullptr);
    struct Case {
        std::string text;
        int32_t width;
        std::string shown;
    };
    // At 6 pixels a glyph, six letters need 36, so 30 and 35 both leave room for four and the
    // tilde. The tilde stays even where it does not fit, as in 2 pixels, and an empty text gets
    // none. A text that has the room is still cut at 255 characters, without a tilde.
    const Case cases[] = {
        {"abc", 18, "abc"},
        {"abcdef", 30, "abcd~"},
        {"abcdef", 35, "abcd~"},
        {"abcdef", 6, "~"},
        {"abcdef", 2, "~"},
        {"", 0, ""},
        {std::string(300, 'x'), 6 * 300, std::string(255, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OV::VGX::ShortenText(font, c.text, c.width), c.shown) << c.text.size() << " in " << c.width;
}

TEST_F(ListLayout, RecordsOfVersionsOneToNine)
{
    auto read = [](ListControl& list, const std::string& record) {
        return RecordTesting::ReadFrom(ControlPart({1, 2, 3, 4}) + record,
                                       [&](OV::GP::BinaryReader& reader) { return list.Read(reader); });
    };
    for (uint32_t version = 1; version <= 9; ++version) {
        SCOPED_TRACE(version);
        // A new list for each version, so that a field the record lacks shows its built-in default
        // and not a value from the version before.
        ListControl list;
        std::string record = ListRecord(version);
        RecordTesting::ReadOutcome outcome = read(list, record);
        ASSERT_TRUE(outcome.result);
        // Stopping at the exact end matters because in a form other data may follow the list; a
        // miscounted field would misread it.
        EXPECT_EQ(outcome.position, int64_t(29 + record.size())) << "the whole record and no more";
        EXPECT_EQ(list.GetRect(), (Rect{1, 2, 3, 4}));
        EXPECT_EQ(list.headerItem.GetFontId(), version >= 2 ? 61 : 0);
        EXPECT_EQ(list.headerItem.GetLeftInset(), version >= 2 ? 2 : 1);
        EXPECT_EQ(list.rowItem.GetFontId(), version >= 6 ? 62 : version >= 2 ? 63 : 0);
        EXPECT_EQ(list.rowItem.GetHorizontalAlignment(), version >= 6 ? 1u : version >= 2 ? 2u : 0u);
        EXPECT_EQ(list.rowItem.GetVerticalAlignment(), version >= 6 ? 2u : version >= 2 ? 1u : 0u);
        EXPECT_EQ(list.rowItem.GetMode(), version >= 6 ? 1u : 0u) << "a text item has no panel";
        EXPECT_EQ(list.rowItem.GetTopInset(), version >= 6 ? 3 : 1);
        EXPECT_EQ(list.selectionMode, version >= 3 ? 2 : 1);
        EXPECT_EQ(list.columnGap, version >= 4 ? 5 : 3);
        EXPECT_EQ(list.rowGap, version >= 4 ? 4 : 2);
        EXPECT_EQ(list.iconGap, version >= 7 ? 6 : 1);
        EXPECT_EQ(list.highlightColour, version >= 5 ? 0xFF010101u : 0xFFD0D0E0u) << "the background";
        EXPECT_EQ(list.lineColour, version >= 5 ? 0xFF020202u : 0xFF516861u);
        EXPECT_EQ(list.selectionColour, version >= 5 ? 0xFF030303u : 0x80FFFFFFu);
        EXPECT_EQ(list.markColour, version >= 5 ? 0xFF040404u : 0x80000080u);
        EXPECT_EQ(list.bandColour, version >= 5 ? 0xFF050505u : 0xC0000000u) << "after the unused word";
        EXPECT_EQ(list.gridLines, version >= 5);
        EXPECT_EQ(list.gridColour, version >= 5 ? 0xFF060606u : 0xFF808080u);
        EXPECT_EQ(list.iconPicture1Id, version >= 7 ? 701 : 0);
        EXPECT_EQ(list.iconPicture2Id, version >= 7 ? 702 : 0);
        EXPECT_EQ(list.sortOnHeaderClick, version < 8);
        EXPECT_EQ(list.selectionBehindText, version >= 9);
        // A cut anywhere in the record fails.
        if (record.size() > 4) {
            // One byte short must make Read fail. Version 1 is left out, having no fields after
            // its version word.
            ListControl cut;
            EXPECT_FALSE(read(cut, record.substr(0, record.size() - 1)).result);
        }
    }
    ListControl list;
    ASSERT_TRUE(read(list, ListRecord(9)).result);
    // Version 9 must come back byte for byte, so a field that Read and Write treat differently
    // shows up here.
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return list.Write(writer); }),
              ControlPart({1, 2, 3, 4}) + ListRecord(9));
    // An older record is brought up to date by reading and writing: the word at offset 29, just
    // after the control's part, is 9 although 5 was read.
    ListControl five;
    ASSERT_TRUE(read(five, ListRecord(5)).result);
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return five.Write(writer); })
                  .substr(29, 4),
              Bytes().U32(9).data)
        << "always the newest version";

    ListControl zero;
    // Version 0 makes Read return false, while a version above 9 ends the whole process with code
    // 1. The latter therefore runs as an exit test, in a process of its own.
    EXPECT_FALSE(read(zero, Bytes().U32(0).data).result);
    EXPECT_EXIT(read(zero, ListRecord(9).replace(0, 4, Bytes().U32(10).data)), ::testing::ExitedWithCode(1),
                "Invalid List control resource version!");
}

TEST_F(ListLayout, ACompiledListReadsItsSchemaAndWritesBackItsBytes)
{
    OV::VGX::RegisterBuiltinControlTypes();
    const char* source = R"(
form 960
size 200 120

control 4 List
    rect 0 0 200 120
    header.font 41
    header.text ignored
    row.font 41
    row.insets 2 2 1 1
    selectionMode 2
    grid 1
    icon1 710
    sortOnHeaderClick 0
)";
    auto compiled = WidgetTesting::CompileWithModuleSchemas({{"list.form", source}}, "710", "41");
    ASSERT_EQ(compiled.count(960), 1u);
    // The form is loaded from the module's resources by its number, while its icons come from the
    // container set on the form. Both must be in place before the load, which already realizes the
    // form and takes the pictures.
    SetModuleResource("FRM", 960, compiled[960]);
    DefineIcons();
    OV::VGX::Form loaded;
    loaded.SetResourceContainer(&resources);
    ASSERT_TRUE(loaded.LoadFromResource(960));
    auto* list = dynamic_cast<ListControl*>(loaded.FindControl(4));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode, 2);
    EXPECT_TRUE(list->gridLines);
    EXPECT_FALSE(list->sortOnHeaderClick);
    EXPECT_EQ(list->columnGap, 3) << "the schema's default";
    EXPECT_EQ(list->highlightColour, 0xFFD0D0E0u);
    EXPECT_NE(list->iconPicture1, nullptr) << "taken when the loaded form was realized";
    EXPECT_EQ(list->rowItem.GetLeftInset(), 2);
    // The editor's id is the list's with the top bit set, so list 4 has editor 0x80000004.
    auto* editor = dynamic_cast<OV::VGX::TextEditControl*>(loaded.FindControl(int32_t(0x80000004u)));
    ASSERT_NE(editor, nullptr) << "the in-place editor joined the form";
    EXPECT_FALSE(editor->IsVisible());
    EXPECT_EQ(editor->GetLayer(), list->GetLayer() + 1);
    // Equal bytes show two things at once: the values read are written back unchanged, and the
    // editor the list added stays out of the record.
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return loaded.Write(writer); }),
              compiled[960])
        << "the editor is not written";
    // Takes back the form set above, so that it does not stay behind for other tests.
    ClearModuleResources();
}

} // namespace ListLayoutTesting
