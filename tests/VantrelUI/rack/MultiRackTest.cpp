// The multi rack, its header bar and its page lists on the headless window
// system: pages chosen while an instrument is edited, the AUX, collapse and
// expand switches over pages with empty slots and open bank tables, the
// name field, the room below the views, the list's width, the reordering drag, a stored
// display order of duplicates, and instrument files dropped on the rack.
#include "tests/VantrelUI/rack/RackTesting.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/frame/FileTypeRegistration.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Paths/FileList.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using RackTesting::Lit;
using HeaderTesting::Scripted;
using RackTesting::Rack;

namespace {

// Lit gives a pair that is compared as a whole, so a switch passes as lit only when the number and
// the font both match. A switch with 1 in the unlit font equals neither constant and fails either
// expectation.
constexpr std::pair<uint32_t, int32_t> LitState{1, LitSwitchFont};
constexpr std::pair<uint32_t, int32_t> UnlitState{0, UnlitSwitchFont};

// The pages whose list shows.
std::vector<int32_t> ShownRackLists(const Multi& multi)
{
    std::vector<int32_t> pages;
    for (int32_t page = 0; page < Multi::PageCount; ++page) {
        // The pointer is used without a check, so a list control has to exist for every page from
        // 0 to PageCount - 1, even while it is hidden.
        const InstListSubFormControl* list = multi.GetListControl(page);
        // Both conditions count: a list that is visible but disabled is left out. The pages come
        // back in rising order, so tests can compare the whole vector and catch a second list left
        // showing as well as a missing one.
        if (list->IsVisible() && list->IsEnabled())
            pages.push_back(page);
    }
    return pages;
}

// The form of each row's view, 0 for none.
std::vector<int32_t> RowViewForms(const InstList& list, int32_t rows)
{
    std::vector<int32_t> forms;
    // A row without a view still adds an entry, so the index in the result is the row number. With
    // views in rows 0, 2 and 3 the second entry is 0 and the later ones keep their places.
    for (int32_t row = 0; row < rows; ++row)
        forms.push_back(list.GetSlotView(row) != nullptr ? list.GetSlotView(row)->GetFormId() : 0);
    return forms;
}

// A file as the window layer hands over a dropped one.
OV::GP::Path DroppedFile(const std::string& file)
{
    std::string text = file;
    // The slashes are turned before the split, because the search below looks for a backslash
    // alone. "/tmp/x/One.vqi" becomes the folder "\tmp\x\" and the name "One.vqi"; the folder
    // keeps its closing backslash.
    std::replace(text.begin(), text.end(), '/', '\\');
    OV::GP::Path path;
    const size_t slash = text.find_last_of('\\');
    // Without any backslash, find_last_of gives npos, and npos + 1 wraps round to 0: the folder is
    // then empty and the whole text becomes the name.
    path.SetFolder(text.substr(0, slash + 1));
    path.SetName(text.substr(slash + 1));
    path.DetermineType();
    return path;
}

} // namespace

TEST_F(Rack, APageChosenWhileEditingShowsNoListUntilTheRackReturns)
{
    Occupy(0, "Edited");
    // Addresses in these tests are the slot number times 128, so 0 stands for slot 0 and -1 for no
    // edited instrument. The field is written directly, which is why NotifyMulti follows before
    // the view is looked at.
    engine->rack.editedAddress = 0;
    NotifyMulti();
    Multi& multi = *RackView();
    ASSERT_TRUE(multi.IsEditMode());
    Press(MultiControlsNonEditForm::FirstPageSwitch + 3);
    EXPECT_EQ(engine->rackPage, 3);
    // The press has already stored page 3 in the engine, yet no list may appear beside the editor.
    // An empty vector also rules out that the list shown before editing came back.
    EXPECT_EQ(ShownRackLists(multi), std::vector<int32_t>{});
    const OV::VGX::Control* editor = multi.FindControl(Multi::EditorControl);
    EXPECT_TRUE(editor->IsVisible() && editor->IsEnabled()) << "the edit view stays";
    for (int32_t page = 0; page < Multi::PageCount; ++page)
        EXPECT_EQ(Lit(Bar()->GetPageSwitch(page)), page == 3 ? LitState : UnlitState) << "\"49-64\" lit";

    engine->rack.editedAddress = -1;
    NotifyMulti();
    EXPECT_FALSE(multi.IsEditMode());
    // No page switch is pressed again: the list that appears comes from the page stored during
    // editing. Showing page 0 here would mean that the choice had been lost.
    EXPECT_EQ(ShownRackLists(multi), std::vector<int32_t>{3});
    EXPECT_FALSE(editor->IsVisible());
}

TEST_F(Rack, AuxCollapseAndExpandChangeOnlyTheOccupiedSlotsAndOpenBankTablesStayFull)
{
    // Slot 0 an instrument, slot 1 empty, slot 2 a bank with its table
    // open, slot 3 a bank with its table closed.
    Occupy(0, "Lead");
    Occupy(1 * 128, "stand-in");
    // Slot 1 is filled first and unloaded only after the banks exist, so that they land in slots 2
    // and 3 and a gap remains between occupied slots. The asserted results keep the later slot
    // numbers honest if the placing of banks changes.
    ASSERT_EQ(engine->AddEmptyBank(), 2);
    ASSERT_EQ(engine->AddEmptyBank(), 3);
    engine->UnloadSlot(1);
    // The open table is the one difference between the two banks. It is why collapse leaves row 2
    // in BankViewForm while row 3 turns to BankSmallViewForm.
    engine->rack.GetSlot(2)->tableOpen = true;
    for (int32_t s : {0, 2, 3})
        engine->rack.GetSlot(s)->smallRackUnit = false;
    engine->rack.GetSlot(1)->smallRackUnit = false;
    NotifyMulti();
    InstList& list = *List(0);
    EXPECT_EQ(RowViewForms(list, 4), (std::vector<int32_t>{InstViewForm, 0, BankViewForm, BankViewForm}));

    struct Case {
        const char* what;
        int32_t control;
        std::vector<int32_t> forms;
    };
    const Case cases[] = {
        {"collapse", MultiControlsNonEditForm::CollapseSwitch,
         {InstSmallViewForm, 0, BankViewForm, BankSmallViewForm}},
        {"expand", MultiControlsNonEditForm::ExpandSwitch, {InstViewForm, 0, BankViewForm, BankViewForm}},
    };
    // The cases share one rack and depend on their order. Collapse starts from full views; expand
    // then has small ones to bring back. Run the other way round, expand would find nothing to
    // change and its case would prove little.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Press(c.control);
        EXPECT_EQ(RowViewForms(list, 4), c.forms);
        // The collapse case is the one that can catch a mistake here, since a touched slot would
        // then read true. After expand the flag is expected to be false whether or not the empty
        // slot was touched.
        EXPECT_FALSE(engine->rack.GetSlot(1)->smallRackUnit) << "the empty slot keeps its flag";
    }

    // AUX on: the occupied slots show their aux sends, the empty one keeps
    // its flag, and the switch shows on.
    engine->rack.GetSlot(1)->auxSendsVisible = false;
    // The switch gets its new value by hand before the press is sent, 1 here and 0 further down,
    // so the handler meets it in the state a user's click would leave.
    Bar()->GetAuxSwitch()->SetValue(1);
    Press(MultiControlsNonEditForm::AuxSwitch);
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_EQ(engine->rack.GetSlot(s)->auxSendsVisible, s != 1) << s;
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_EQ(list.GetAuxRow(row) != nullptr, row != 1) << row;
    // Slot 1 still has its sends switched off, yet the switch is lit: an empty slot does not count
    // against it. Slots 0, 2 and 3 all show theirs, and that is enough.
    EXPECT_EQ(Lit(Bar()->GetAuxSwitch()), LitState);

    Bar()->GetAuxSwitch()->SetValue(0);
    Press(MultiControlsNonEditForm::AuxSwitch);
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_EQ(list.GetAuxRow(row), nullptr) << row;
    EXPECT_EQ(Lit(Bar()->GetAuxSwitch()), UnlitState);
}

TEST_F(Rack, AnEmptyPageShowsAuxOnAndAnEmptyNameShowsEmptyMulti)
{
    auto* field = dynamic_cast<OV::VGX::TextEditControl*>(Bar()->FindControl(MultiControlsNonEditForm::NameField));
    ASSERT_NE(field, nullptr);
    struct Case {
        const char* typed;
        const char* stored;
        const char* shown;
    };
    // The second case follows the first on the same rack, so the empty text has a stored name to
    // replace. "Empty Multi" is display text alone: the stored name must stay empty and never take
    // up that caption.
    const Case cases[] = {{"Strings and Brass", "Strings and Brass", "Strings and Brass"}, {"", "", "Empty Multi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field->SetText(c.typed);
        Press(MultiControlsNonEditForm::NameField);
        // Text may give a null pointer for an empty name. EXPECT_STREQ treats null and "" as
        // different, so null is turned into "" before the comparison.
        EXPECT_STREQ(engine->rack.name.Text() != nullptr ? engine->rack.name.Text() : "", c.stored);
        RackView()->Refresh();
        EXPECT_EQ(field->GetText(), c.shown);
        // No slot is occupied in this test. The switch is lit when no occupied slot hides its
        // sends, which holds for an empty page too.
        EXPECT_EQ(Lit(Bar()->GetAuxSwitch()), LitState) << "no occupied slot hides its sends";
    }
}

TEST_F(Rack, FewerThanSixteenViewsLeaveRoomToDropBelowThem)
{
    struct Case {
        int32_t occupied;
        int32_t room;
    };
    // Three views leave rows free, so the list asks for DropRoom more pixels below them; sixteen
    // fill the page and add nothing. The two cases stand on either side of that rule.
    for (const Case& c : {Case{3, InstList::DropRoom}, Case{16, 0}}) {
        SCOPED_TRACE(c.occupied);
        engine->rack.Reset();
        for (int32_t s = 0; s < c.occupied; ++s)
            Occupy(s * 128, "Row");
        NotifyMulti();
        const InstList& list = *List(0);
        int32_t heights = 0, placed = 0;
        for (int32_t row = 0; row < InstList::RowCount; ++row)
            if (const RackSlotControl* view = list.GetSlotView(row)) {
                heights += view->GetRect().Height();
                ++placed;
            }
        // The count guards the sums below: without any views both heights would be 0 and the
        // comparison of the rows' height would pass without having measured anything.
        EXPECT_EQ(placed, c.occupied);
        EXPECT_EQ(list.GetRowsHeight(), heights);
        // GetRowsHeight covers the views alone, while the default size includes the room for a
        // drop. With three views of height h the first gives 3h and the second 3h + DropRoom.
        EXPECT_EQ(list.GetDefaultSize().height, heights + c.room);
    }
}

// The list is as wide as its views: the vertical bar it always shows takes
// its room beside them, so a rack whose views fit shows no horizontal bar
// however many rows scroll.
TEST_F(Rack, AListAsWideAsItsViewsShowsNoHorizontalBar)
{
    // One row and a full page of sixteen are both tried, because the vertical bar must show in
    // either case and must not push the views' width past what is visible.
    for (int32_t occupied : {1, 16}) {
        SCOPED_TRACE(occupied);
        engine->rack.Reset();
        for (int32_t s = 0; s < occupied; ++s)
            Occupy(s * 128, "Row");
        NotifyMulti();
        InstList& list = *List(0);
        int32_t right = 0;
        for (int32_t row = 0; row < InstList::RowCount; ++row)
            if (const RackSlotControl* view = list.GetSlotView(row))
                right = std::max(right, view->GetRect().right);
        // The width is the farthest right edge among the views and nothing is added for the
        // vertical bar. Adding or taking off the bar's width here would break the rule that the
        // list is as wide as its views.
        EXPECT_EQ(list.GetDefaultSize().width, right);
        EXPECT_TRUE(list.GetScrollView().IsVerticalBarShown());
        EXPECT_FALSE(list.GetScrollView().IsHorizontalBarShown());
    }
}

// A row grows by the performance view only while the header's switch has it
// on and a script declares one: either alone keeps the 72-pixel row.
TEST_F(Rack, ARowShowsThePerformanceViewOnlyWhenSwitchedOnAndDeclared)
{
    struct Case {
        bool switchedOn;
        int32_t scriptSlot;
        bool grows;
    };
    // All four combinations of the two conditions are tried. A script slot of -1 means that none
    // is declared, and 0 is a valid slot, so a test for nonzero would wrongly refuse the last
    // case.
    for (const Case& c : {Case{false, -1, false}, Case{true, -1, false}, Case{false, 0, false}, Case{true, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.switchedOn << " " << c.scriptSlot);
        engine->rack.Reset();
        Instrument* instrument = Occupy(0, "Row");
        // The 72 pixels belong to the full view. The flag is cleared before NotifyMulti so that
        // the row gets InstViewForm, which is asserted further down before any height is compared.
        engine->rack.GetSlot(0)->smallRackUnit = false;
        instrument->performanceViewShown = c.switchedOn;
        instrument->performanceViewSlot = int16_t(c.scriptSlot);
        NotifyMulti();
        const RackSlotControl* view = List(0)->GetSlotView(0);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->GetFormId(), InstViewForm);
        if (c.grows)
            EXPECT_GT(view->GetRect().Height(), 72);
        else
            EXPECT_EQ(view->GetRect().Height(), 72);
    }
}

TEST_F(Rack, AStoredDisplayOrderOfDuplicatesShowsEveryOccupiedSlotOnce)
{
    ScratchFolder scratch;
    const std::string file = scratch / "Duplicates.vqm";
    {
        auto writer = MakeEngine();
        for (int32_t s : {0, 1, 2}) {
            Instrument* instrument = AddInstrument(*writer, s * 128);
            instrument->EnsureGroup();
            instrument->name = String("Part");
        }
        // Every slot of the first page claims display position 0.
        std::fill(writer->rack.reorderIdx, writer->rack.reorderIdx + 16, 0);
        // An address of -1 stands for the whole rack here, in saving as in the loading below, and
        // a result of 0 means success. The display order goes into the file with its three
        // duplicate claims.
        ASSERT_EQ(writer->SavePatch(-1, NativePath(file), Path(), 0, false, -1), 0);
    }
    ASSERT_EQ(engine->LoadPatch(-1, false, NativePath(file), true), 0);
    NotifyMulti();
    const InstList& list = *List(0);
    // A set drops equal values, so its size counts the distinct places. Three views laid over one
    // another at position 0 would leave a single entry, even though each of them is visible.
    std::set<int32_t> tops;
    int32_t heights = 0;
    for (int32_t row : {0, 1, 2}) {
        const RackSlotControl* view = list.GetSlotView(row);
        ASSERT_NE(view, nullptr) << row;
        EXPECT_TRUE(view->IsVisible()) << row;
        tops.insert(view->GetRect().top);
        heights += view->GetRect().Height();
    }
    EXPECT_EQ(tops.size(), 3u) << "each slot has a place of its own";
    EXPECT_EQ(list.GetRowsHeight(), heights) << "all three are placed";
}

TEST_F(Rack, AReorderStartsBeyondFourPixelsAndOnlyAfterTheGapHasClosed)
{
    for (int32_t s : {0, 1, 2})
        Occupy(s * 128, "Row");
    NotifyMulti();
    InstList& list = *List(0);
    // The pointer looks into the engine's own array and shows later changes, whereas start is a
    // copy. Comparing a fresh vector read through order with start therefore tells whether a
    // release moved anything.
    const int32_t* order = engine->rack.reorderIdx;
    const std::vector<int32_t> start(order, order + 3);
    ASSERT_EQ(start, (std::vector<int32_t>{0, 1, 2}));
    const OV::UIA::Rect first = list.GetSlotView(0)->GetRect();
    // Pressed on the one-line view's background, between its edit switch
    // and its slot menu.
    const int32_t x = first.left + 47, y = first.top + 10;
    // Action 1 presses the button and 2 releases it. The height is absolute here, while the move
    // below takes distances from the pressed point.
    auto press = [&](int32_t action, int32_t atY) {
        OV::UIA::MouseButtonEvent mouse{x, atY, 0, 1, action};
        list.OnEvent(OV::UIA::EventMouseButton, &mouse);
    };
    auto move = [&](int32_t dx, int32_t dy) {
        OV::UIA::MouseMoveEvent mouse{x + dx, y + dy, 0};
        list.OnEvent(OV::UIA::EventMouseMove, &mouse);
    };
    // Ticks are handed to the list directly, so the gap closes by count and not by the clock. That
    // makes the difference between five and six ticks exact.
    auto tick = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            list.OnEvent(OV::UIA::EventTimerTick, nullptr);
    };

    struct Case {
        int32_t dx, dy;
        bool starts;
    };
    // Four pixels on either axis leave the press armed and five start the drag, which pins the
    // threshold from both sides. For 5, 0 the state becomes 0, the dragged row; for 4, 0 it stays
    // Armed.
    for (const Case& c : {Case{4, 0, false}, Case{0, 4, false}, Case{5, 0, true}, Case{0, 5, true}}) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        press(1, y);
        move(c.dx, c.dy);
        EXPECT_EQ(list.GetDragState(), c.starts ? 0 : int32_t(InstList::Armed));
        // Released at once: the gap has not closed, nothing moves.
        press(2, y + c.dy);
        EXPECT_EQ(list.GetDragState(), int32_t(InstList::Idle));
        EXPECT_EQ(std::vector<int32_t>(order, order + 3), start);
        EXPECT_TRUE(list.GetSlotView(0)->IsVisible());
    }

    // Five ticks leave the gap open: the release still changes nothing.
    press(1, y);
    move(0, 5);
    tick(5);
    EXPECT_GT(list.GetGap(), 0);
    // The release is 400 pixels below the press, far enough to ask for another place. The
    // unchanged order thus comes from the open gap and not from a drop at the old position.
    press(2, y + 400);
    EXPECT_EQ(std::vector<int32_t>(order, order + 3), start);

    // After the sixth tick the release below every view moves slot 0 last.
    press(1, y);
    move(0, 5);
    tick(6);
    EXPECT_EQ(list.GetCollapsingRow(), -1);
    // The place is read after the ticks and not taken from an earlier layout, because the target
    // has to lie below the views as they stand once the gap has closed.
    const OV::UIA::Rect third = list.GetSlotView(2)->GetRect();
    press(2, third.bottom + 5);
    // The array is indexed by slot and holds display positions. Slot 0 goes to position 2, slot 1
    // to 0 and slot 2 to 1; read the other way round, the same move would have been 1, 2, 0.
    EXPECT_EQ(std::vector<int32_t>(order, order + 3), (std::vector<int32_t>{2, 0, 1}));
    tick(6);
    EXPECT_TRUE(list.GetSlotView(0)->IsVisible()) << "the gap opened and the view shows again";
    EXPECT_GT(list.GetSlotView(0)->GetRect().top, list.GetSlotView(2)->GetRect().top);
}

namespace {

// Instrument files "One", "Two" and "Three" in the folder, as a drop from
// another program carries them.
std::vector<std::string> WriteDroppedInstruments(const ScratchFolder& scratch)
{
    std::vector<std::string> files;
    auto writer = MakeEngine();
    Instrument* instrument = AddInstrument(*writer, 0);
    instrument->EnsureGroup();
    // One instrument is renamed and written three times, so the files differ by name alone. The
    // names returned after a drop then tell which file went to which slot.
    for (const char* name : {"One", "Two", "Three"}) {
        instrument->name = String(name);
        files.push_back(scratch / (std::string(name) + ".vqi"));
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns the list.
        EXPECT_EQ(writer->WriteInstrumentFile(0, NativePath(files.back())), 0);
    }
    return files;
}

OV::GP::FileList DroppedFiles(const std::vector<std::string>& files)
{
    OV::GP::FileList list;
    for (const std::string& file : files)
        list.Append(DroppedFile(file));
    return list;
}

} // namespace

TEST_F(Rack, ThreeDroppedInstrumentFilesLoadIntoConsecutiveSlotsFromTheOneDroppedOn)
{
    // The types are registered before the list is built, since DroppedFile determines each path's
    // type while building it. The matching call at the end takes the registration back for later
    // tests.
    RegisterFileTypes();
    ScratchFolder scratch;
    const std::vector<std::string> files = WriteDroppedInstruments(scratch);
    // Slot 6 holds an instrument without edits: it is replaced unasked.
    Occupy(6 * 128, "Kept until the drop");
    NotifyMulti();
    OV::GP::FileList list = DroppedFiles(files);
    OV::UIA::DragEvent drag{};
    drag.format = OV::UIA::ShellFileFormat;
    // The event holds a bare pointer to the local list, so the list must outlive both calls of
    // HandleDrop.
    drag.data = &list;
    Scripted::Clear();
    // With true the same event is only asked about: it is accepted, but slot 6 stays the one
    // occupied slot. The last argument is a slot number, not an address, so 5 means address 640.
    EXPECT_TRUE(RackView()->HandleDrop(drag, true, 5)) << "a query loads nothing";
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{6});
    EXPECT_TRUE(RackView()->HandleDrop(drag, false, 5));
    EXPECT_EQ(OccupiedSlots(), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(Scripted::boxes, std::vector<std::string>{}) << "nothing to lose, nothing asked";
    const char* names[] = {"One", "Two", "Three"};
    for (int32_t s = 5; s <= 7; ++s)
        EXPECT_STREQ(engine->GetInstrumentName(s * 128).Text(), names[s - 5]);
    UnregisterFileTypes();
}

TEST_F(Rack, ADroppedFileThatIsRefusedOrFailsCostsOnlyItsOwnSlot)
{
    struct Case {
        const char* what;
        bool edited;         // slot 6 has undo steps: the replace question
        bool secondUnreadable;
        std::vector<std::string> boxes;
        std::vector<int32_t> occupied;
        const char* names[3];
    };
    const std::string question = "Really replace? (changes will be lost)";
    const std::string failed = "The patch could not be loaded (unknown error)";
    // In the first case No keeps slot 6, and the third file still goes to slot 7 instead of moving
    // up. In the second the failed load leaves slot 6 empty, without its former instrument, and
    // slot 7 is filled all the same.
    const Case cases[] = {
        {"No at slot 6", true, false, {question}, {5, 6, 7}, {"One", "Kept", "Three"}},
        {"an unreadable second file", false, true, {failed}, {5, 7}, {"One", "Empty Instrument", "Three"}},
    };
    RegisterFileTypes();
    ScratchFolder scratch;
    // Undo steps are written to the installation folder's undo buffers.
    std::filesystem::create_directories(scratch / "install");
    const UndoFolderScope undo(scratch / "install");
    std::vector<std::string> files = WriteDroppedInstruments(scratch);
    const std::string unreadable = scratch / "Broken.vqi";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the drop reads the file.
    std::ofstream(unreadable) << "not a patch";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument* kept = Occupy(6 * 128, "Kept");
        // Old steps are dropped first, so that the question depends on the case's own edit.
        // Without steps the replacement goes ahead unasked, as the second case needs.
        engine->ResetUndoHistory(6 * 128);
        if (c.edited) {
            kept->volume = 0.25f;
            engine->RecordUndoStep(6 * 128, 13, 0, 0);
            ASSERT_TRUE(GetUndoHistory().HasSteps(engine->GetUndoOwner(), 6 * 128));
        }
        NotifyMulti();
        OV::GP::FileList list = DroppedFiles({files[0], c.secondUnreadable ? unreadable : files[1], files[2]});
        OV::UIA::DragEvent drag{};
        drag.format = OV::UIA::ShellFileFormat;
        drag.data = &list;
        Scripted::Clear();
        Scripted::buttons = {1}; // No
        EXPECT_TRUE(RackView()->HandleDrop(drag, false, 5));
        EXPECT_EQ(Scripted::boxes, c.boxes);
        EXPECT_EQ(OccupiedSlots(), c.occupied);
        for (int32_t s = 5; s <= 7; ++s)
            EXPECT_STREQ(engine->GetInstrumentName(s * 128).Text(), c.names[s - 5]) << "slot " << s;
        // The next case needs slots 5 to 7 empty before it fills slot 6 again. The undo history is
        // reached through a global function, so it is cleared and its folder set up again as well.
        for (int32_t s = 5; s <= 7; ++s)
            engine->UnloadSlot(s);
        GetUndoHistory().Clear();
        GetUndoHistory().InitFolder();
    }
    UnregisterFileTypes();
}

TEST_F(Rack, ANameTypedIntoTheHeaderBarSurvivesTheRefreshOfAnAuxClickAndIsCommittedByReturn)
{
    // A user clicks behind the name, types, clicks AUX (the rack refreshes
    // the bar for the change while the name is still being typed) and
    // presses Return.
    Occupy(0, "Piano");
    NotifyMulti();
    engine->SetMultiName("Before");
    RackView()->Refresh();
    const window::WindowId id = window->GetHandle();
    // Points are given in the bar's coordinates and converted in place to the window's. A failed
    // ASSERT in here leaves the lambda alone; the test itself goes on. Press and release are
    // dispatched separately, as two events from a real button would be.
    auto click = [&](int32_t x, int32_t y) {
        OV::UIA::Point point{x, y};
        ASSERT_TRUE(Bar()->PointToWindow(point));
        screen->InjectMotion(id, point.x, point.y);
        screen->InjectButton(id, 1, true, point.x, point.y);
        screen->Dispatch();
        screen->InjectButton(id, 1, false, point.x, point.y);
        screen->Dispatch();
    };
    auto key = [&](uint32_t keycode, uint32_t keysym) {
        screen->InjectKey(id, keycode, keysym, true);
        screen->InjectKey(id, keycode, keysym, false);
        screen->Dispatch();
    };
    click(300, 17);
    // Each character gets a key code of its own: 'S' is 83 and gives 93, a space gives 42. None of
    // them meets 36, the code used for Return. The cast keeps the value from turning negative
    // where char is signed.
    for (char c : std::string(" Strings"))
        key(10 + uint32_t(static_cast<unsigned char>(c)) % 200, uint32_t(static_cast<unsigned char>(c)));
    click(590, 18);
    EXPECT_TRUE(engine->rack.GetSlot(0)->auxSendsVisible) << "the AUX click arrived";
    auto* field = dynamic_cast<OV::VGX::TextEditControl*>(Bar()->FindControl(MultiControlsNonEditForm::NameField));
    ASSERT_NE(field, nullptr);
    // The stored name is still "Before" when the AUX click refreshes the bar. A refresh that
    // copied it into the field would wipe out the typed part.
    EXPECT_EQ(field->GetText(), "Before Strings");
    key(36, 0xFF0D);
    EXPECT_STREQ(engine->rack.name.Text(), "Before Strings");
    RackView()->Refresh();
    EXPECT_EQ(field->GetText(), "Before Strings") << "committed, the field shows the stored name again";
}

TEST_F(Rack, ADroppedMultiGoesAloneAndDroppedSamplesMakeOneInstrument)
{
    RegisterFileTypes();
    ScratchFolder scratch;
    const std::vector<std::string> instruments = WriteDroppedInstruments(scratch);
    const std::string multi = scratch / "two.vqm";
    {
        auto writer = MakeEngine();
        for (int32_t s : {0, 1}) {
            Instrument* instrument = AddInstrument(*writer, s * 128);
            instrument->EnsureGroup();
            instrument->name = String(("Multi " + std::to_string(s)).c_str());
        }
        ASSERT_EQ(writer->SavePatch(-1, NativePath(multi), Path(), 0, false, -1), 0);
    }
    std::vector<std::string> tones;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        tones.push_back(scratch / name);
        WriteTestWav(tones.back(), 44100, 1, std::vector<int16_t>(64, 1000));
    }
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<int32_t> occupied;
        std::vector<std::string> names;
    };
    // The multi stands between two instruments, so neither first nor last place decides. It fills
    // slots 0 and 1 although the drop was on slot 5, while the three audio files together occupy
    // slot 5 alone.
    const Case cases[] = {
        {"a multi among instruments loads only the multi", {instruments[0], multi, instruments[1]}, {0, 1},
         {"Multi 0", "Multi 1"}},
        {"audio files alone make one instrument in the slot", tones, {5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->rack.Reset();
        NotifyMulti();
        OV::GP::FileList list = DroppedFiles(c.files);
        OV::UIA::DragEvent drag{};
        drag.format = OV::UIA::ShellFileFormat;
        drag.data = &list;
        Scripted::Clear();
        Scripted::buttons = {0}; // Yes: the multi replaces the rack
        EXPECT_TRUE(RackView()->HandleDrop(drag, false, 5));
        EXPECT_EQ(OccupiedSlots(), c.occupied);
        // The loop follows the names and not the occupied slots, so the audio case, which lists
        // none, checks no name. Names and slots are matched by index.
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_STREQ(engine->GetInstrumentName(c.occupied[i] * 128).Text(), c.names[i].c_str());
    }
    UnregisterFileTypes();
}

// The rack's tick tells the views of every slot that is not empty when the
// slot set changed, read from the slots' states while a load on another
// thread (the worker's, for a script) fills and empties slot 0.
using MultiRackThreads = Rack;

TEST_F(MultiRackThreads, TheTicksNoticesToTheSlotsThatAreNotEmptyAndALoadTakeTurns)
{
    // The flag bit the engine raises when the slot set changed.
    constexpr int32_t SlotsChangedBit = 197;
    Occupy(0, "Piano");
    Occupy(3 * 128, "Organ");
    const int32_t ticks = rack_load_loop::TurnsWhileLoading(*engine, [&](int32_t) {
        // The flag is raised again before each tick, so that every turn has a changed slot set to
        // report and not just the first one.
        engine->SetFlagBit(-1, SlotsChangedBit);
        RackView()->OnEvent(OV::UIA::EventTimerTick, nullptr);
    });
    // A load that ended before the first tick would let the test pass without the two ever
    // meeting. The count rules that out; a clash itself would show as a crash or in a thread
    // checker, not in an expectation.
    EXPECT_GT(ticks, 0);
}
