// The list under the mouse as the window manager delivers it: the three
// selection modes with Shift and Ctrl, the rubber band, column resizing,
// sorting by header clicks, in-place editing, drags started by a listener
// through the window layer, drops with their marker, and auto-scroll.
#include "tests/vgx/Controls/ListBench.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/StandardCursors.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace ListInteractionTesting {

using ListTesting::ListControl;
using ListTesting::RowHeight;
using ListTesting::Widths;
using Log = std::vector<std::string>;
constexpr uint32_t Shift = OV::UIA::ModifierShift, Ctrl = OV::UIA::ModifierCtrl;

class ListInteraction : public ListTesting::ListBench {
protected:
    bool Wheel(int32_t x, int32_t y, int32_t delta)
    {
        OV::UIA::MouseWheelEvent wheel{x, y, 0, delta};
        return manager.HandleEvent(OV::UIA::EventMouseWheel, &wheel);
    }
    bool DragOver(OV::UIA::DragEvent& drag, int32_t x, int32_t y)
    {
        drag.x = x;
        drag.y = y;
        drag.accepting = nullptr;
        return manager.HandleEvent(OV::UIA::EventDragOver, &drag);
    }
    void Tick() { form.HandleEvent(OV::UIA::EventTimerTick, nullptr); }
};

TEST_F(ListInteraction, SelectionModesWithShiftAndCtrl)
{
    struct Click {
        int32_t row;
        uint32_t modifiers;
    };
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<Click> clicks;
        std::string selected;
    };
    const Case cases[] = {
        {"mode 1: Shift clicks as a plain click", 1, {{1, 0}, {3, Shift}}, "3"},
        {"mode 1: Ctrl clicks as a plain click", 1, {{1, 0}, {3, Ctrl}}, "3"},
        {"mode 1: a click on the selected row keeps it", 1, {{2, 0}, {2, 0}}, "2"},
        {"mode 0: nothing is ever selected", 0, {{1, 0}, {2, Shift}, {3, Ctrl}}, ""},
        {"mode 2: a Shift range from the anchor", 2, {{1, 0}, {3, Shift}}, "123"},
        {"mode 2: the range runs upward too", 2, {{4, 0}, {2, Shift}}, "234"},
        {"mode 2: Ctrl toggles", 2, {{1, 0}, {3, Ctrl}, {1, Ctrl}}, "3"},
        {"mode 2: Shift without anchor starts at the row", 2, {{1, Ctrl}, {1, Ctrl}, {3, Shift}}, "3"},
        {"mode 2: Ctrl after a range", 2, {{4, 0}, {2, Shift}, {0, Ctrl}}, "0234"},
        {"mode 2: Shift and Ctrl toggle the row after the range", 2, {{1, 0}, {3, Shift | Ctrl}}, "12"},
        {"mode 2: a plain click ends a range", 2, {{1, 0}, {3, Shift}, {4, 0}}, "4"},
        {"mode 2: a click outside the rows clears", 2, {{1, 0}, {3, Shift}, {6, 0}}, ""},
        {"mode 2: Shift outside the rows keeps", 2, {{1, 0}, {3, Shift}, {6, Shift}}, "123"},
    };
    for (const Case& c : cases) {
        ListControl* list = MakeList(Widths, 5, c.mode);
        for (const Click& click : c.clicks)
            ClickRow(click.row, click.modifiers);
        EXPECT_EQ(Selected(*list), c.selected) << c.what;
        form.DeleteControl(5);
        heard.Take();
    }
}

TEST_F(ListInteraction, SelectionMessagesAndActivation)
{
    ListControl* list = MakeList(Widths, 5, 1);
    ClickRow(1);
    EXPECT_EQ(heard.Take(), (Log{"100101 1,0@1000", "100106 1,-1", "100101 1,0@1000"}));
    ClickRow(2, 0, 40);
    EXPECT_EQ(heard.Take(), (Log{"100101 2,3@1000", "100107 1,-1", "100106 2,-1", "100101 2,3@1000"}));
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    EXPECT_EQ(list->GetRow(2)->selectionStamp, 1) << "the counter starts again after deselecting all";
    // A press on the selected row activates it.
    ClickRow(2, 0, 40);
    EXPECT_EQ(heard.Take(), (Log{"100101 2,3@1000", "100108 2,3@1000", "100101 2,3@1000"}));
    // The right button is only reported.
    Button(10, ListTesting::ListBench::RowY(3), 1, 2);
    EXPECT_EQ(heard.Take(), (Log{"100101 3,0@1000"}));
    EXPECT_EQ(Selected(*list), "2");

    // Mode 0 still reports and activates.
    list->selectionMode = 0;
    list->DeselectAll(false);
    ClickRow(4);
    EXPECT_EQ(heard.Take(), (Log{"100101 4,0@1000", "100108 4,0@1000", "100101 4,0@1000"}));
    EXPECT_EQ(Selected(*list), "");
}

TEST_F(ListInteraction, InModeTwoAPressOnASelectedRowKeepsTheSelectionUntilTheRelease)
{
    ListControl* list = MakeList(Widths, 5, 2);
    ClickRow(1);
    ClickRow(3, Shift);
    heard.Take();
    Button(10, RowY(2), 1);
    EXPECT_EQ(Selected(*list), "123") << "held for a drag";
    EXPECT_EQ(heard.Take(), (Log{"100101 2,0@1000", "100108 2,0@1000"}));
    Button(10, RowY(2), 2);
    EXPECT_EQ(Selected(*list), "2");
    EXPECT_EQ(heard.Take(), (Log{"100101 2,0@1000", "100107 1,-1", "100107 3,-1"}));
    // A Ctrl release leaves the selection as it is.
    ClickRow(4, Ctrl);
    Button(10, RowY(2), 1);
    Button(10, RowY(2), 2, 1, Ctrl);
    EXPECT_EQ(Selected(*list), "24");
}

TEST_F(ListInteraction, TheRubberBandSelectsWhatItMeetsAndTheViewFollowsIt)
{
    ListControl* list = MakeList(Widths, 20, 2);
    ASSERT_TRUE(list->IsVerticalBarShown());
    ClickRow(6, Ctrl);
    heard.Take();
    // From the gap after column 0 in row 0, down into row 2.
    Button(31, RowY(0), 1);
    EXPECT_TRUE(list->bandActive);
    EXPECT_EQ(form.GetCaptureControl(), list);
    EXPECT_EQ(heard.Take(), (Log{"100101 -1,-1@1000", "100107 -1,-1@1000"})) << "cleared silently, then one 100107";
    EXPECT_EQ(Selected(*list), "");
    Move(50, RowY(2));
    EXPECT_EQ(Selected(*list), "012");
    EXPECT_EQ(list->cursorKind, OV::VGX::ListCursorCross);
    // Straight back up: a band without width meets no row, and without
    // Shift what it left is deselected.
    Move(31, RowY(1));
    EXPECT_EQ(Selected(*list), "");
    EXPECT_EQ(heard.Take(OV::VGX::ListMessageRowDeselected), (Log{"100107 0,-1", "100107 1,-1", "100107 2,-1"}));
    Move(50, RowY(1));
    EXPECT_EQ(Selected(*list), "01");
    Button(31, RowY(1), 2);
    EXPECT_FALSE(list->bandActive);
    EXPECT_EQ(form.GetCaptureControl(), nullptr);

    // With Shift the press keeps the selection and so does the band.
    ClickRow(6, Ctrl);
    Button(31, RowY(4), 1, 1, Shift);
    EXPECT_EQ(Selected(*list), "016");
    Move(50, RowY(5), Shift);
    EXPECT_EQ(Selected(*list), "01456");
    Button(50, RowY(5), 2);

    // Below the view the view scrolls by the distance and the band's start
    // goes up with the rows.
    Button(31, RowY(5), 1);
    Move(50, 130);
    EXPECT_EQ(list->GetScrollOffset().y, -10);
    EXPECT_EQ(list->bandStart.y, RowY(5) - 10);
    EXPECT_EQ(list->bandCurrent.y, 120);
    EXPECT_EQ(Selected(*list), "5678") << "selected before the view moved: the band of y 89 to 130";
    // Capture lost ends the band.
    manager.HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_FALSE(list->bandActive);
}

TEST_F(ListInteraction, TheBandIsOutlinedBetweenItsCornersWithinTheRows)
{
    ListControl* list = MakeList(Widths, 5, 2);
    list->bandColour = 0xFF00FF00;
    // From the gap after column 0 in row 2 up over the header: the band
    // spans x 31 to 60 and y 5 to 47, its right and bottom edges outside.
    Button(31, RowY(2), 1);
    Move(60, 5);
    ASSERT_TRUE(list->bandActive);
    EXPECT_EQ(list->GetBandRect(), (OV::UIA::Rect{31, 5, 60, RowY(2)}));
    EXPECT_EQ(Selected(*list), "012");
    OV::UIA::Image image;
    DrawOn(image, *list);
    struct Probe {
        const char* what;
        int32_t x, y;
        bool band;
    };
    const Probe probes[] = {
        {"no top line over the header", 32, 5, false},
        {"no left line over the header", 31, 10, false},
        {"the left line below the header", 31, RowHeight, true},
        {"the right line inside the right edge", 59, 30, true},
        {"nothing on the right edge", 60, 30, false},
        {"the bottom line inside the bottom edge", 40, RowY(2) - 1, true},
        {"nothing on the bottom edge", 40, RowY(2), false},
        {"inside the band the rows show", 40, 30, false},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.PixelAt(probe.x, probe.y) == 0xFF00FF00u, probe.band) << probe.what;
    Button(60, 5, 2);
}

TEST_F(ListInteraction, AColumnBorderDragStopsAtTheMinimumWidthAndStillReports)
{
    ListControl* list = MakeList(Widths, 3, 1);
    list->columns[3].minimumWidth = 20;
    Move(76, 5);
    EXPECT_EQ(list->cursorKind, OV::VGX::ListCursorResize);
    Move(50, 5);
    EXPECT_EQ(list->cursorKind, OV::VGX::ListCursorArrow) << "over the header";
    Button(76, 5, 1);
    EXPECT_EQ(list->resizedColumn, 3);
    EXPECT_EQ(heard.Take(), (Log{"100101 -1,3h@1000"}));
    struct Step {
        int32_t x;
        int32_t width;
    };
    for (Step step : {Step{86, 50}, Step{56, 20}, Step{20, 20}, Step{-50, 20}, Step{60, 24}}) {
        Move(step.x, 5);
        EXPECT_EQ(list->columns[3].width, step.width) << step.x;
        EXPECT_EQ(heard.Take(), (Log{"100111 -1,3"})) << step.x;
        EXPECT_EQ(list->cursorKind, OV::VGX::ListCursorResize);
    }
    Button(60, 5, 2);
    EXPECT_EQ(list->resizedColumn, -1);
    EXPECT_EQ(heard.Take(), Log{}) << "no 100101 while the border was held";
    EXPECT_EQ(list->columns[2].width, 0) << "nothing else changed";
    EXPECT_EQ(list->columns[0].width, 30);
}

TEST_F(ListInteraction, HeaderClicksSortDescendingFirstKeepingPrefixesInOrder)
{
    ListControl* list = MakeList(Widths, 4, 1);
    const char* names[] = {"Beta", "Alphabet", "gamma", "alpha"};
    const char* keys[] = {"b", "c", "a", "d"};
    for (int32_t r = 0; r < 4; ++r) {
        list->SetCellText(r, 0, names[r], nullptr);
        list->SetCellText(r, 3, std::to_string(r).c_str(), keys[r]);
    }
    ClickRow(2);
    heard.Take();
    Button(5, 5, 1);
    EXPECT_EQ(heard.Take(), (Log{"100101 -1,0h@1000", "100112 -1,0h@1000"}));
    Button(5, 5, 2);
    EXPECT_EQ(Column(*list, 0), "gamma Beta Alphabet alpha") << "descending; alike but for length: as they were";
    Button(5, 5, 1);
    EXPECT_EQ(Column(*list, 0), "Alphabet alpha Beta gamma");
    EXPECT_EQ(list->columns[0].sortDirection, 1);
    // The keys decide where both rows have one.
    Button(40, 5, 1);
    EXPECT_EQ(Column(*list, 3), "3 1 0 2") << "keys d c b a";
    Button(40, 5, 1);
    EXPECT_EQ(Column(*list, 3), "2 0 1 3");
    EXPECT_EQ(Column(*list, 0), "gamma Beta Alphabet alpha") << "the rows move whole";
    EXPECT_EQ(list->GetRow(0)->selected, 1) << "gamma stays selected";

    list->sortOnHeaderClick = false;
    heard.Take();
    Button(5, 5, 1);
    EXPECT_EQ(Column(*list, 3), "2 0 1 3");
    EXPECT_EQ(heard.Take(), (Log{"100101 -1,0h@1000"}));
}

// Sorting ends where passes of neighbour swaps end, the list's definition
// of its order (keys where both rows have one, else texts; a text equals
// every text it begins, an empty one included): against such passes over
// lists of texts that rank (one length, case variants alike) and of texts
// that do not (prefixes, empty texts, keys on some rows only, names of
// which some begin others at every depth, as a folder "Sample" beside
// "Sample 01.wav"), in every direction.
TEST_F(ListInteraction, SortingEndsWhereNeighbourSwapsEnd)
{
    struct Row {
        std::string text, key;
        int id;
    };
    auto difference = [](const std::string& a, const std::string& b) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            auto upper = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : int(int8_t(c)); };
            if (int d = upper(a[i]) - upper(b[i]); d != 0)
                return d;
        }
        return 0;
    };
    auto passes = [&](std::vector<Row> rows, int32_t direction) {
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (size_t m = 0; m + 1 < rows.size(); ++m) {
                const Row &a = rows[m], &b = rows[m + 1];
                bool keys = !a.key.empty() && !b.key.empty();
                if (int64_t(keys ? difference(a.key, b.key) : difference(a.text, b.text)) * direction >= 1) {
                    std::swap(rows[m], rows[m + 1]);
                    swapped = true;
                }
            }
        }
        return rows;
    };

    std::mt19937 random(3);
    auto word = [&](int minLength, int maxLength) {
        const char letters[] = "aAbBc\xE9";
        std::string text(size_t(minLength + int(random() % uint32_t(maxLength - minLength + 1))), ' ');
        for (char& c : text)
            c = letters[random() % 6];
        return text;
    };
    // The first characters of one of a few stems, so that texts begin one
    // another at every depth.
    std::vector<std::string> stems;
    auto stemmed = [&]() {
        const std::string& stem = stems[random() % stems.size()];
        return stem.substr(0, random() % (stem.size() + 1));
    };
    ListControl* list = MakeList(Widths, 0, 1);
    for (int trial = 0; trial < 800; ++trial) {
        // Kinds: 0 ranking texts, 1 prefixes and empty texts, 2 keys on every
        // row, 3 keys on some rows, 4 keys on every row but a few with
        // neither key nor text (a file list's parent row); 5 to 7 stemmed:
        // 5 texts, 6 keys on every row (some with no text), 7 keys on some
        // rows.
        const int kind = trial % 8;
        const int32_t direction = std::array<int32_t, 4>{1, -1, 2, 0}[size_t(trial / 8 % 4)];
        const int count = 1 + int(random() % (trial < 16 ? 2000u : 60u));
        stems = {word(1, 8), word(1, 8), word(1, 8)};
        std::vector<Row> rows;
        for (int r = 0; r < count; ++r) {
            Row row{kind == 1 ? word(0, 3) : kind >= 5 ? stemmed() : word(3, 3), "", r};
            if (kind == 2 || kind == 4 || (kind == 3 && random() % 2 == 0))
                row.key = word(2, 2);
            if (kind == 6 || (kind == 7 && random() % 2 == 0))
                row.key = stemmed();
            // A folder's or an empty file's size: a key and no text.
            if ((kind == 4 || kind == 6) && random() % 8 == 0)
                row.text.clear();
            if ((kind == 4 && random() % 16 == 0) || (kind == 6 && row.key.empty()))
                row = Row{"", "", r};
            rows.push_back(row);
        }
        list->RemoveAllRows();
        for (const Row& row : rows) {
            int32_t r = list->AddRow();
            list->SetCellText(r, 0, row.text.c_str(), row.key.empty() ? nullptr : row.key.c_str());
            list->SetCellText(r, 3, std::to_string(row.id).c_str(), nullptr);
        }
        list->columns[0].sortDirection = direction;
        list->Sort(0);
        std::string expected;
        for (const Row& row : passes(rows, direction))
            expected += (expected.empty() ? "" : " ") + std::to_string(row.id);
        ASSERT_EQ(Column(*list, 3), expected) << "trial " << trial << ", kind " << kind;
    }
}

TEST_F(ListInteraction, ACellIsEditedInPlaceAndItsTextReplaced)
{
    ListControl* list = MakeList(Widths, 20, 1);
    list->columns[3].editable = 1;
    list->SetCellText(1, 3, "old", "key");
    ClickRow(1, 0, 40);
    heard.Take();
    // The second press on the selected row activates the cell and edits it.
    EXPECT_TRUE(Button(40, RowY(1), 1));
    OV::VGX::TextEditControl* editor = list->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(heard.Take(), (Log{"100101 1,3@1000", "100108 1,3@1000"}));
    EXPECT_EQ(list->editRow, 1);
    EXPECT_EQ(list->editColumn, 3);
    EXPECT_TRUE(editor->IsVisible());
    EXPECT_EQ(editor->GetRect(), (OV::UIA::Rect{37, 29, 75, 39})) << "the cell less the row look's insets";
    EXPECT_EQ(editor->GetText(), "old");
    EXPECT_EQ(editor->GetId(), int32_t(0x80000005u));
    EXPECT_EQ(manager.GetKeyReceiver(), editor);
    Button(40, RowY(1), 2);
    heard.Take();

    // A wheel turn while editing does not scroll.
    EXPECT_TRUE(Wheel(100, 100, -120));
    EXPECT_EQ(list->GetScrollOffset().y, 0);
    EXPECT_TRUE(list->editRow == 1 && editor->IsVisible());

    Type("new");
    Key(OV::UIA::KeyEnter);
    EXPECT_EQ(list->GetRow(1)->texts[3], "new");
    EXPECT_EQ(list->GetRow(1)->sortKeys[3], "") << "a committed text clears the key";
    EXPECT_EQ(heard.Take(), (Log{"100109 1,3@1100"}));
    EXPECT_FALSE(editor->IsVisible());
    EXPECT_EQ(list->editRow, -1);

    // Without an edit the wheel scrolls.
    Wheel(100, 100, -120);
    EXPECT_EQ(list->GetScrollOffset().y, -RowHeight);
    list->SetScrollOffset(0, 0);

    // A press elsewhere ends the edit and keeps what was typed.
    ASSERT_TRUE(list->StartEdit(1, 3));
    EXPECT_EQ(editor->GetRect(), (OV::UIA::Rect{37, 29, 75, 39}));
    Type("Q");
    heard.Take();
    Button(10, RowY(4), 1);
    EXPECT_EQ(list->GetRow(1)->texts[3], "Q");
    EXPECT_EQ(list->editRow, -1);
    Log log = heard.Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "100109 1,3@1000");
    Button(10, RowY(4), 2);

    // Column 0's editor starts after the icons; a cell that is not editable
    // is only activated.
    list->columns[0].editable = 1;
    ASSERT_TRUE(list->StartEdit(2, 0));
    EXPECT_EQ(editor->GetRect(), (OV::UIA::Rect{1, 43, 29, 53}));
    list->EndEdit(false, 0, nullptr);
    EXPECT_TRUE(heard.Take(OV::VGX::ListMessageEditEnded).empty()) << "ended without notice";
    EXPECT_FALSE(list->StartEdit(99, 0));
    EXPECT_FALSE(list->StartEdit(1, 48));

    // With both icon pictures (8 + 1 + 1 + 5 pixels, rows of 16 + 2) the
    // editor of column 0 starts at the cell's left, after the icons and the
    // row look's left inset; other columns keep their whole cell.
    form.DeleteControl(5);
    DefineIcons();
    auto* iconic = new ListControl;
    iconic->iconPicture1Id = ListTesting::IconOne;
    iconic->iconPicture2Id = ListTesting::IconTwo;
    list = MakeList(Widths, 5, 1, iconic);
    ASSERT_EQ(list->GetIconIndent(), 15);
    ASSERT_EQ(list->GetCellRect(2, 0), (OV::UIA::Rect{0, 54, 30, 70}));
    ASSERT_TRUE(list->StartEdit(2, 0));
    EXPECT_EQ(list->GetEditor()->GetRect(), (OV::UIA::Rect{0 + 15 + 1, 55, 29, 69}));
    ASSERT_TRUE(list->StartEdit(2, 3));
    EXPECT_EQ(list->GetEditor()->GetRect(), (OV::UIA::Rect{37, 55, 75, 69}));
    list->EndEdit(false, 0, nullptr);
}

TEST_F(ListInteraction, ADragSourceArmsOnAPressAndAsksForTheDragOnTheFirstMove)
{
    ListControl* list = MakeList(Widths, 5, 2);
    list->dragSource = true;
    ClickRow(1);
    ClickRow(3, Shift);
    heard.Take();
    std::vector<OV::VGX::ListRow*> dragged;
    heard.action = [&](int32_t message, const OV::VGX::ListNotification&) {
        if (message != OV::VGX::ListMessageDragStart)
            return;
        list->GetSelectedRows(dragged);
        OV::UIA::DragInfo info;
        info.mode = 0;
        info.format = 1;
        info.provider = list;
        OV::UIA::StartDrag(info);
    };
    // A single press on a selected row only arms.
    Button(10, RowY(2), 1);
    EXPECT_TRUE(list->dragArmed);
    EXPECT_EQ(heard.Take(), (Log{"100101 2,0@1000"})) << "no activation";
    Move(12, RowY(2));
    EXPECT_FALSE(list->dragArmed);
    EXPECT_EQ(heard.Take(), (Log{"100102 -1,-1@1001"}));
    EXPECT_TRUE(OV::UIA::IsDragActive());
    EXPECT_EQ(dragged.size(), 3u) << "the whole selection";
    Move(14, RowY(2));
    EXPECT_EQ(heard.Take(), Log{}) << "once";
    OV::UIA::EndDrag();

    // A double click activates and disarms; the icons arm without
    // activating; leaving the list disarms.
    heard.action = nullptr;
    Button(10, RowY(2), 2);
    Button(10, RowY(2), 3);
    EXPECT_FALSE(list->dragArmed);
    EXPECT_EQ(heard.Take(OV::VGX::ListMessageRowActivated), (Log{"100108 2,0@1000"}));
    Button(10, RowY(2), 2);
    Button(10, RowY(0), 1);
    EXPECT_TRUE(list->dragArmed) << "a newly selected row";
    list->HandleEvent(OV::VGX::EventMouseLeft, nullptr);
    EXPECT_FALSE(list->dragArmed);
    Button(10, RowY(0), 2);
}

TEST_F(ListInteraction, DropsMarkTheRowAndScrollNearTheEdges)
{
    ListControl* list = MakeList(Widths, 20, 1);
    list->acceptDrops = true;
    ASSERT_EQ(list->GetRowsArea(), (OV::UIA::Rect{0, 14, 188, 120}));
    OV::UIA::DragEvent drag{1, nullptr, 0, 0, 0, nullptr, 0};

    // A listener that takes the drop: the row under the pointer is marked.
    heard.takeDrops = true;
    EXPECT_TRUE(DragOver(drag, 40, RowY(3)));
    EXPECT_EQ(drag.accepting, list);
    EXPECT_EQ(list->dropMarkerRow, 3);
    EXPECT_EQ(heard.Take(), (Log{"100104 3,-1@1300"}));
    OV::UIA::Image image;
    DrawOn(image, *list);
    uint32_t marker = image.PixelAt(70, RowHeight + 3 * RowHeight + 1);
    EXPECT_GT((marker >> 16) & 0xFF, (marker >> 8) & 0xFF) << "the red bar over the whole row";
    OV::UIA::DragNotice notice{1, nullptr, 0};
    EXPECT_TRUE(list->HandleEvent(OV::UIA::EventDropQuery, &notice));
    EXPECT_TRUE(list->HandleEvent(OV::UIA::EventDrop, &drag));
    EXPECT_EQ(heard.Take(), (Log{"100103 3,-1@1302", "100105 3,-1@1301"}));
    EXPECT_TRUE(list->HandleEvent(OV::UIA::EventDragFinished, &notice));
    EXPECT_EQ(list->dropMarkerRow, -1);
    EXPECT_EQ(list->dragOverRow, -1);

    // Refused, no row is marked; a list that takes no drops hears nothing.
    heard.takeDrops = false;
    DragOver(drag, 40, RowY(2));
    EXPECT_EQ(drag.accepting, nullptr);
    EXPECT_EQ(list->dropMarkerRow, -1);
    heard.Take();
    list->acceptDrops = false;
    EXPECT_FALSE(DragOver(drag, 40, RowY(2)));
    EXPECT_FALSE(list->HandleEvent(OV::UIA::EventDropQuery, &notice));
    EXPECT_EQ(heard.Take(), Log{});
    list->acceptDrops = true;

    // Within 16 pixels of the rows' top the list scrolls up, of their
    // bottom down, by at least 5 pixels a tick.
    struct Case {
        int32_t y;
        int32_t step;
    };
    for (Case c : {Case{14, 20}, Case{29, 5}, Case{30, 0}, Case{60, 0}, Case{104, 0}, Case{105, -5},
                   Case{119, -19}, Case{5, 0}}) {
        DragOver(drag, 40, c.y);
        EXPECT_EQ(list->autoScrollStep, c.step) << c.y;
    }
    DragOver(drag, 40, 110);
    Tick();
    EXPECT_EQ(list->GetScrollOffset().y, -10);
    Tick();
    EXPECT_EQ(list->GetScrollOffset().y, -20) << "every tick";
    DragOver(drag, 40, 16);
    Tick();
    EXPECT_EQ(list->GetScrollOffset().y, -2);
    Tick();
    EXPECT_EQ(list->GetScrollOffset().y, 0) << "held at the first row";
    list->HandleEvent(OV::UIA::EventDragFinished, &notice);
    EXPECT_EQ(list->autoScrollStep, 0);
    Tick();
    EXPECT_EQ(list->GetScrollOffset().y, 0);
}

TEST_F(ListInteraction, TheListTakesTheLayersStandardCursors)
{
    ListControl* list = MakeList(Widths, 1, 1);
    EXPECT_EQ(list->cursors[0], OV::UIA::GetStandardCursor(window::PointerShape::Arrow));
    EXPECT_EQ(list->cursors[1], OV::UIA::GetStandardCursor(window::PointerShape::SizeWe));
    EXPECT_EQ(list->cursors[2], OV::UIA::GetStandardCursor(window::PointerShape::Hand));
    EXPECT_EQ(list->cursors[3], OV::UIA::GetStandardCursor(window::PointerShape::Cross));
    EXPECT_EQ(form.GetTimers().size(), 2u) << "the editor's blink and the list's own";
    Move(76, 5);
    EXPECT_EQ(form.GetCursorControl(), list);
    Move(100, 60);
    EXPECT_EQ(list->cursorKind, OV::VGX::ListCursorNone);
    EXPECT_EQ(form.GetCursorControl(), nullptr);
}

} // namespace ListInteractionTesting
