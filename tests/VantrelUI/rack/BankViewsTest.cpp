// The one-line instrument view and the two bank views on the headless
// window system, as the rack's page list makes them: the view chosen by
// slot state and flags, the full bank folding its table with its remove
// picture and height, the current program's number and name ("-" for an
// empty one), a MIDI program change seen on the next tick, next and
// previous at the ends, Delete on the selected bank, the table switch, the
// bank's name field renaming nothing, and the one-line view's name, edit
// switch and selection frame; the looks of the views of one instrument
// over a slot's own picture. A probe table shows what the full bank view
// writes into the program table it embeds.
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/rack/InstContainer.h"
#include "VantrelUI/rack/InstContainerSmall.h"
#include "VantrelUI/rack/InstHeader.h"
#include "VantrelUI/rack/InstSmall.h"
#include "VantrelUI/rack/InstTableSubForm.h"
#include "VantrelUI/rack/PerfView.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/VantrelUI/rack/RackTesting.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using HeaderTesting::Scripted;
using RackTesting::Rack;

namespace {

// Compares what the rack's row views show with what the engine holds, after putting slots and
// programs straight into the engine. A test fills slots with AddBank or Occupy, sets the slot's
// flags and calls NotifyMulti so that the first page's list follows. It fetches the row's view
// only after that, since the flags decide which form the row holds. Input goes in through Click,
// KeyDown or Tick, and Deliver then runs the notifications still waiting before rows and texts are
// checked. The tests share the engine, list and controller of the Rack base, so loops that reuse a
// slot unload it or rewrite its flags on each pass.
class BankViews : public Rack {
protected:
    // The message handed to OnControlMessage for a control whose value has changed, be it a switch
    // set by Click or text put into a name field.
    static constexpr int32_t ValueChanged = 100001;

    // A bank in the lowest empty slot holding the programs with their
    // names, its current program the first of them.
    int32_t AddBank(const std::vector<std::pair<int32_t, const char*>>& programs, bool small, bool tableOpen)
    {
        const int32_t slot = engine->AddEmptyBank();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_GE(slot, 0);
        // A program's rack address is slot * 128 + program, so program 2 of slot 4 is 514.
        for (const auto& [program, name] : programs)
            Occupy(slot * 128 + program, name);
        InstrumentSlot* holder = engine->rack.GetSlot(slot);
        holder->smallRackUnit = small;
        holder->tableOpen = tableOpen;
        // The first in the order given, not the lowest: {4, 1, 9} starts on program 4. An empty
        // list has no front, so the bank then keeps the current program it was made with.
        if (!programs.empty())
            engine->SetSlotProgram(slot, int16_t(programs.front().first));
        // Runs once the programs are in place, so the bank starts without undo steps. The Delete
        // test relies on this when it expects no question.
        for (const auto& [program, name] : programs)
            engine->ResetUndoHistory(slot * 128 + program);
        return slot;
    }
    // Null when the page has no such row, as after its only bank is removed. Fetch it again after
    // NotifyMulti or Deliver, because the row may by then hold another form.
    RackSlotControl* Row(int32_t row) const { return List(0)->GetSlotView(row); }
    RackSlotPanel* View(int32_t row) const { return Row(row) != nullptr ? Row(row)->GetView() : nullptr; }
    // What the editor's next tick does first.
    void Deliver() { controller->GetContext().DeliverPendingNotifications(true); }
    // Runs only the view's own timer handling. Texts that depend on a queued notification need a
    // Deliver afterwards.
    static void Tick(RackSlotPanel* view) { view->OnEvent(OV::UIA::EventTimerTick, nullptr); }
    template <class Type>
    static Type* Control(OV::VGX::Form* form, int32_t id)
    {
        // Null both for an id the form lacks and for a control of another type.
        return dynamic_cast<Type*>(form->FindControl(id));
    }
    // The program number and the name a bank view shows.
    static std::pair<std::string, std::string> Shown(RackSlotPanel* view, int32_t numberId)
    {
        auto* number = Control<OV::VGX::LabelControl>(view, numberId);
        auto* name = Control<OV::VGX::TextEditControl>(view, InstContainer::NameField);
        // A missing control reads as "?", which no expected value contains, so the comparison
        // fails with a readable text instead of a crash. Both bank views are searched with the
        // same name field id; only the number's id differs and is passed in.
        return {number != nullptr ? number->GetText() : "?", name != nullptr ? name->GetText() : "?"};
    }
    static int32_t ProgramLabelOf(RackSlotPanel* view)
    {
        // A view that is not an InstContainer is taken for the one-line bank view, so this is
        // meant for bank rows only.
        return dynamic_cast<InstContainer*>(view) != nullptr ? InstContainer::ProgramLabel
                                                             : InstContainerSmall::ProgramLabel;
    }
    void Click(RackSlotPanel* view, int32_t id, uint32_t state)
    {
        // The state is set before the message goes out, so that a handler reading the switch finds
        // the new value. The message is sent even when the id names no switch.
        if (auto* control = Control<OV::VGX::SwitchControl>(view, id))
            control->SetValue(state);
        view->OnControlMessage(id, ValueChanged, nullptr);
    }
    static bool KeyDown(RackSlotPanel* view, uint32_t code)
    {
        // Starts zeroed, so the event carries nothing but the key code and the first-press mark.
        // The caller gets back whatever the view's handler answered.
        OV::UIA::KeyEvent key{};
        key.keyCode = code;
        key.firstPress = 1;
        return view->OnEvent(OV::UIA::EventKeyDown, &key);
    }
};

TEST_F(BankViews, TheViewFollowsTheSlotAndAFullBankFoldsItsTableWithItsOwnRemovePictureAndHeight)
{
    struct Case {
        const char* what;
        bool bank, small, tableOpen;
        int32_t form;
        int32_t height;
        int32_t removePicture;
    };
    // The last case settles which flag wins: with both the one-line flag and the table flag set,
    // the open table brings the full form at 206, not the 37 of one line.
    const Case cases[] = {
        {"one instrument, one line", false, true, false, InstSmallViewForm, 37, 258},
        {"bank, one line", true, true, false, BankSmallViewForm, 37, 258},
        {"bank, table open", true, false, true, BankViewForm, 206, InstContainer::ExpandedRemovePicture},
        {"bank, table closed", true, false, false, BankViewForm, 51, InstContainer::CollapsedRemovePicture},
        {"bank, one line but its table open", true, true, true, BankViewForm, 206,
         InstContainer::ExpandedRemovePicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees slot 0 again, since AddBank takes the lowest empty slot and would otherwise land
        // in slot 1 from the second case on.
        engine->UnloadSlot(0);
        if (c.bank) {
            ASSERT_EQ(AddBank({{0, "Piano"}}, c.small, c.tableOpen), 0);
        } else {
            Occupy(0, "Lead");
            engine->rack.GetSlot(0)->smallRackUnit = c.small;
        }
        NotifyMulti();
        // As a load tells the slot's views.
        const int16_t address = 0;
        RackView()->BroadcastNotification(&address, true);
        ASSERT_NE(Row(0), nullptr);
        EXPECT_EQ(Row(0)->GetFormId(), c.form);
        RackSlotPanel* view = View(0);
        ASSERT_NE(view, nullptr) << "the view's class is registered";
        EXPECT_EQ(view->bankView, c.bank);
        // The row and the form inside it are sized separately, so both are checked; a row of
        // another height would cut the view off or leave a gap.
        EXPECT_EQ(Row(0)->GetRect().Height(), c.height);
        EXPECT_EQ(view->GetSize().height, c.height);
        EXPECT_EQ(Control<OV::VGX::SwitchControl>(view, RackSlotPanel::RemoveSwitch)->GetPictureId(),
                  c.removePicture);
        // Only the full bank view has a table to fold, so the one-line forms skip these checks.
        if (auto* full = dynamic_cast<InstContainer*>(view)) {
            EXPECT_EQ(full->IsCollapsed(), !c.tableOpen);
            for (int32_t id : {InstContainer::TableControl, InstContainer::CornerLabel, InstContainer::TablePanel,
                               InstContainer::TableFrame})
                EXPECT_EQ(full->FindControl(id)->IsVisible(), c.tableOpen) << id;
            // Hiding alone does not satisfy this check: the folded table's control has to be
            // disabled as well.
            EXPECT_EQ(full->FindControl(InstContainer::TableControl)->IsEnabled(), c.tableOpen);
            // The line keeps its distance from the bottom edge in both heights: 206 - 4 = 202 when
            // open and 51 - 4 = 47 when folded, three high each time.
            const OV::UIA::Rect line = full->FindControl(InstContainer::BottomLine)->GetRect();
            const OV::UIA::Rect expected =
                c.tableOpen ? OV::UIA::Rect{0, 202, 633, 205} : OV::UIA::Rect{0, 47, 633, 50};
            EXPECT_EQ(line, expected);
            EXPECT_EQ(Control<OV::VGX::SwitchControl>(view, RackSlotPanel::TableSwitch)->GetState(),
                      c.tableOpen ? 1u : 0u);
        }
    }
}

TEST_F(BankViews, TheTableSwitchOpensAndFoldsTheTableAndTheRowsBelowFollow)
{
    const int32_t slot = AddBank({{0, "Piano"}, {1, "Organ"}}, true, false);
    // Address 128 is program 0 of slot 1, which gives the list a second row whose position can be
    // checked.
    Occupy(1 * 128, "Below");
    engine->rack.GetSlot(1)->smallRackUnit = true;
    NotifyMulti();
    ASSERT_EQ(Row(0)->GetFormId(), BankSmallViewForm);

    struct Step {
        const char* what;
        bool small;
        uint32_t state;
        int32_t form, height;
    };
    // The steps build on one another. Each one sets the one-line flag but takes the table flag as
    // the click before left it, so the two closing steps start from an open table.
    const Step steps[] = {
        {"the one-line bank opens its table", true, 1, BankViewForm, 206},
        {"closed again it returns to one line", true, 0, BankSmallViewForm, 37},
        {"opened in full size", false, 1, BankViewForm, 206},
        {"closed in full size it folds", false, 0, BankViewForm, 51},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        engine->rack.GetSlot(slot)->smallRackUnit = s.small;
        NotifyMulti();
        Click(View(0), RackSlotPanel::TableSwitch, s.state);
        // Checked before Deliver: the click writes the slot's flag at once, while the row's form
        // and height are read only after the notifications have run.
        EXPECT_EQ(engine->rack.GetSlot(slot)->tableOpen, s.state == 1);
        Deliver();
        ASSERT_NE(Row(0), nullptr);
        EXPECT_EQ(Row(0)->GetFormId(), s.form);
        EXPECT_EQ(Row(0)->GetRect().Height(), s.height);
        // The first row starts at 0, so its height is also the top of the second: 206 with the
        // table open, 37 on one line.
        EXPECT_EQ(Row(1)->GetRect().top, s.height) << "the next row stands right below";
    }
}

TEST_F(BankViews, BothBankViewsShowTheCurrentProgramsNumberAndNameOrADashWhenItIsEmpty)
{
    // Program 2 is used but has an empty name, which must read differently from a program that
    // holds no instrument.
    const int32_t slot = AddBank({{0, "Piano"}, {2, ""}}, false, true);
    struct Case {
        int16_t program;
        std::pair<std::string, std::string> shown;
    };
    // The number shown is the program plus one, padded to three digits, so 127 gives "128". A used
    // program without a name reads "Empty Instrument", and the dash is left to the unused programs
    // 5 and 127.
    const Case cases[] = {
        {0, {"001", "Piano"}}, {2, {"003", "Empty Instrument"}}, {5, {"006", "-"}}, {127, {"128", "-"}}};
    for (bool small : {false, true}) {
        engine->rack.GetSlot(slot)->smallRackUnit = small;
        // The table flag has to be off for the one-line pass, because an open table brings the
        // full form whatever the one-line flag says.
        engine->rack.GetSlot(slot)->tableOpen = !small;
        NotifyMulti();
        RackSlotPanel* view = View(0);
        ASSERT_NE(view, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (small ? "one line, " : "full, ") << c.program);
            engine->SetSlotProgram(slot, c.program);
            // The program was changed in the engine only, so the view is made to read it again
            // before its texts are compared.
            view->Refresh();
            EXPECT_EQ(Shown(view, ProgramLabelOf(view)), c.shown);
            EXPECT_EQ(view->currentProgram, c.program);
        }
    }
}

TEST_F(BankViews, AMidiProgramChangeShowsOnTheNextTickAndNotWhileTheViewIsHidden)
{
    const int32_t slot = AddBank({{0, "Piano"}, {2, "Strings"}}, false, true);
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "one line" : "full");
        // The first pass leaves the bank on program 2, so the second has to start from 0 again for
        // the change to be seen.
        engine->SetSlotProgram(slot, 0);
        engine->rack.GetSlot(slot)->smallRackUnit = small;
        engine->rack.GetSlot(slot)->tableOpen = !small;
        NotifyMulti();
        RackSlotPanel* view = View(0);
        ASSERT_NE(view, nullptr);
        // Brings number, name and the view's own currentProgram to program 0, the state that the
        // hidden tick must leave alone.
        view->Refresh();
        ASSERT_EQ(Shown(view, ProgramLabelOf(view)), std::make_pair(std::string("001"), std::string("Piano")));

        engine->ProgramChangeToSlots(0, 2, 0);
        // The engine must already be on 2 here. Otherwise a view still on 0 below might only mean
        // that the change never arrived.
        ASSERT_EQ(engine->GetActiveSlotProgram(slot), 2);
        // While the list hides the view its ticks do nothing.
        view->host->SetVisible(false);
        EXPECT_TRUE(view->OnEvent(OV::UIA::EventTimerTick, nullptr));
        // Anything the hidden tick might have queued would run here, so the unchanged program
        // below covers both the tick and its notifications.
        Deliver();
        EXPECT_EQ(view->currentProgram, 0);
        view->host->SetVisible(true);

        Tick(view);
        // The tick itself moves the view's currentProgram; the texts are compared only after
        // Deliver.
        EXPECT_EQ(view->currentProgram, 2);
        Deliver();
        EXPECT_EQ(Shown(view, ProgramLabelOf(view)), std::make_pair(std::string("003"), std::string("Strings")));
    }
}

TEST_F(BankViews, NextAndPreviousStepToTheNearestUsedProgramAndStopAtTheEnds)
{
    // Given out of order and with gaps, so that stepping has to search by number: from 4, next
    // skips 5 to 8 and previous skips 3 and 2.
    const int32_t slot = AddBank({{4, "Mid"}, {1, "Low"}, {9, "High"}}, false, true);
    struct Step {
        int32_t control;
        int32_t program;
    };
    // Starting on 4, the six clicks lead to 9, 9, 4, 1, 1 and 4. The repeated 9 and 1 show that a
    // step past either end stays put and does not wrap round.
    const Step steps[] = {{RackSlotPanel::NextSwitch, 9},     {RackSlotPanel::NextSwitch, 9},
                          {RackSlotPanel::PreviousSwitch, 4}, {RackSlotPanel::PreviousSwitch, 1},
                          {RackSlotPanel::PreviousSwitch, 1}, {RackSlotPanel::NextSwitch, 4}};
    for (bool small : {false, true}) {
        engine->SetSlotProgram(slot, 4);
        engine->rack.GetSlot(slot)->smallRackUnit = small;
        engine->rack.GetSlot(slot)->tableOpen = !small;
        NotifyMulti();
        RackSlotPanel* view = View(0);
        ASSERT_NE(view, nullptr);
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << (small ? "one line, " : "full, ") << s.control << " to " << s.program);
            Click(view, s.control, 0);
            EXPECT_EQ(engine->GetActiveSlotProgram(slot), s.program);
            Deliver();
            EXPECT_EQ(view->currentProgram, s.program) << "shown at once";
        }
        EXPECT_TRUE(Scripted::boxes.empty()) << "no patch file is stepped to in a bank";
    }
}

TEST_F(BankViews, DeleteOnTheSelectedFullBankRemovesOnlyTheCurrentProgramOrTheWholeSlotWhenItIsEmpty)
{
    struct Case {
        const char* what;
        bool selected;
        int16_t current;
        std::vector<int16_t> programsLeft;
        bool slotLeft;
    };
    // Without selection the key leaves both programs. On the used program 3 it removes that one
    // and keeps 0. On the unused program 7 the whole slot goes, programs 0 and 3 included.
    const Case cases[] = {
        {"not selected", false, 3, {0, 3}, true},
        {"selected, current program used", true, 3, {0}, true},
        {"selected, current program empty", true, 7, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left the bank in place, and the next one has to get slot 0
        // again.
        engine->UnloadSlot(0);
        ASSERT_EQ(AddBank({{0, "Piano"}, {3, "Organ"}}, false, true), 0);
        engine->SetSlotProgram(0, c.current);
        NotifyMulti();
        RackSlotPanel* view = View(0);
        ASSERT_NE(dynamic_cast<InstContainer*>(view), nullptr);
        view->SetSelected(c.selected);
        ASSERT_EQ(view->IsSelected(), c.selected);
        KeyDown(view, OV::UIA::KeyDelete);
        Deliver();
        std::vector<int16_t> left;
        // The bank is in slot 0, so a program's number is also its rack address here.
        for (int16_t program = 0; program < 128; ++program)
            if (engine->HasInstrument(program))
                left.push_back(program);
        EXPECT_EQ(left, c.programsLeft);
        // The slot object can still be asked after removal; an unloaded slot is told by its state,
        // not by a null pointer.
        EXPECT_EQ(engine->rack.GetSlot(0)->state != SlotEmpty, c.slotLeft);
        EXPECT_EQ(Row(0) != nullptr, c.slotLeft) << "the list follows";
        EXPECT_TRUE(Scripted::boxes.empty()) << "no undo steps, no question";
    }
}

TEST_F(BankViews, BackspaceOnAnEmptyCurrentProgramAsksFirstWhenTheBankHasUndoSteps)
{
    // Undo steps are written to the installation folder's undo buffers.
    ScratchFolder scratch;
    Preferences& preferences = GetPreferences();
    // A copy of the text, since the preferences outlive this test and the folder has to be put
    // back at the end.
    const String keptInstallDir = static_cast<const String&>(preferences.installDir);
    preferences.installDir = String((scratch / "install/").c_str());
    // The folder is created before InitFolder, which takes the install folder from the preference
    // set above.
    std::filesystem::create_directories(scratch / "install");
    GetUndoHistory().InitFolder();
    ASSERT_EQ(AddBank({{0, "Piano"}, {3, "Organ"}}, false, true), 0);
    // Program 7 holds nothing, so removing it would take the whole bank, and with it program 3 and
    // its undo step.
    engine->SetSlotProgram(0, 7);
    NotifyMulti();
    RackSlotPanel* view = View(0);
    ASSERT_NE(view, nullptr);
    view->SetSelected(true);
    engine->rack.GetInstrument(3)->volume = 0.25f;
    // The step belongs to program 3, not to the current program 7, so the question has to take the
    // bank's other programs into account.
    engine->RecordUndoStep(3, 13, 0, 0);
    ASSERT_TRUE(GetUndoHistory().HasSteps(engine->GetUndoOwner(), 3));
    // The answer is set before the key goes in, so that it is ready when the question comes up.
    // Button 1 is No here.
    Scripted::buttons = {1};
    EXPECT_TRUE(KeyDown(view, OV::UIA::KeyBackspace));
    Deliver();
    EXPECT_EQ(Scripted::boxes, std::vector<std::string>{RackSlotPanel::RemoveQuestion});
    EXPECT_TRUE(engine->HasInstrument(0) && engine->HasInstrument(3)) << "No keeps the bank";
    // The history is cleared while its folder still exists; the scratch folder goes when the test
    // returns.
    GetUndoHistory().Clear();
    preferences.installDir = keptInstallDir;
}

TEST_F(BankViews, TheBankViewsNameFieldsRenameNothing)
{
    const int32_t slot = AddBank({{0, "Piano"}}, false, true);
    for (bool small : {false, true}) {
        engine->rack.GetSlot(slot)->smallRackUnit = small;
        engine->rack.GetSlot(slot)->tableOpen = !small;
        NotifyMulti();
        RackSlotPanel* view = View(0);
        ASSERT_NE(view, nullptr);
        auto* name = Control<OV::VGX::TextEditControl>(view, InstContainer::NameField);
        ASSERT_NE(name, nullptr);
        // Only the full view's field is checked for being read-only. In the one-line view it is
        // the handler below that has to leave the name alone.
        if (!small)
            EXPECT_TRUE(name->readOnly) << "the full view's name field takes no edit";
        name->SetText("Typed");
        view->OnControlMessage(InstContainer::NameField, ValueChanged, nullptr);
        // Whatever text the field now holds, the engine's name of program 0 must be the one given
        // at the start.
        EXPECT_EQ(std::string(engine->GetInstrumentName(slot * 128).Text()), "Piano");
    }
}

TEST_F(BankViews, TheOneLineInstrumentViewRenamesOpensTheEditorAndShowsTheSelectedSlot)
{
    Occupy(0, "Lead");
    engine->rack.GetSlot(0)->smallRackUnit = true;
    // Set before NotifyMulti, so that the view finds its slot already selected when the list is
    // brought up to date.
    engine->shownSlot = 0;
    NotifyMulti();
    auto* view = dynamic_cast<InstSmall*>(View(0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Control<OV::VGX::TextEditControl>(view, InstSmall::NameField)->GetText(), "Lead");
    ASSERT_NE(view->GetSelectionFrame(), nullptr);
    EXPECT_TRUE(view->IsSelectionFrameShown()) << "the engine's selected slot";
    // The frame keeps 8 from either side of the 633 wide row, so it runs from 8 to 625.
    const OV::UIA::Rect frame = view->GetSelectionFrame()->GetRect();
    EXPECT_EQ(frame.left, 8);
    EXPECT_EQ(frame.right, 633 - 8);

    Control<OV::VGX::TextEditControl>(view, InstSmall::NameField)->SetText("Bass");
    EXPECT_TRUE(view->OnControlMessage(InstSmall::NameField, ValueChanged, nullptr));
    EXPECT_EQ(std::string(engine->GetInstrumentName(0).Text()), "Bass");

    Click(view, RackSlotPanel::EditSwitch, 1);
    // Address 0 is a real instrument, so opening the editor on it counts as editing. The slot
    // shown in the rack is dropped to -1 at the same time.
    EXPECT_EQ(engine->rack.editedAddress, 0);
    EXPECT_EQ(engine->shownSlot, -1);
    // No Deliver stands between the click and this check, so the rack has to enter edit mode
    // within the click's handling.
    EXPECT_TRUE(RackView()->IsEditMode()) << "the rack heard it at once";
    // The switch falls back to 0 although it was clicked to 1: it works as a push button and does
    // not keep the editor's state.
    EXPECT_EQ(Control<OV::VGX::SwitchControl>(view, RackSlotPanel::EditSwitch)->GetState(), 0u);
}

// The picture and font of a program's cell.
std::pair<int32_t, int32_t> CellLook(InstTableSubForm* table, int32_t program)
{
    const OV::VGX::LabelControl* cell = table->GetCell(program);
    return {cell->item.GetPictureId(), cell->GetFontId()};
}

TEST_F(BankViews, TheFullBankWritesEveryProgramsCellAndLaysItsTableOutWhenItFolds)
{
    const int32_t slot = AddBank({{0, "Piano"}, {2, ""}}, false, true);
    // Built by hand beside the list, so the test owns the view and can reach its table directly.
    auto view = std::make_unique<InstContainer>();
    // The resources are attached before the form is read from them.
    view->SetResourceContainer(&resources);
    {
        auto reader = resources.OpenResourceStream(BankViewForm, OV::VGX::ResourceContainer::FormType());
        ASSERT_TRUE(reader != nullptr);
        ASSERT_TRUE(view->Read(*reader));
    }
    view->editAddress = slot * 128;
    // Adding and realizing the form happen under the context's lock as one step.
    controller->GetContext().Lock();
    // The rectangle is 606 - 400 = 206 high, the full bank's height with its table open.
    controller->AddForm(view.get(), 0, 400, 633, 606, true);
    view->Realize();
    controller->GetContext().Unlock();
    InstTableSubForm* table = view->GetTable();
    ASSERT_NE(table, nullptr) << "the form's control 19 embeds the program table";
    EXPECT_EQ(table->GetHostView(), view.get());
    auto* holder = Control<InstTableSubFormControl>(view.get(), InstContainer::TableControl);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(table->hostControl, holder);
    // Laid out in its control: the frame as large as the control, the rows
    // one pitch apart down to the last cell.
    const OV::UIA::Size frame{601, 144};
    EXPECT_EQ(table->GetSize(), frame);
    // The last cell lies far below the frame's height of 144, so the rows are laid out in full and
    // not just as far as they can be seen.
    EXPECT_EQ(table->GetCell(127)->GetRect().top, 528);

    const std::pair<int32_t, int32_t> current{InstTableSubForm::CurrentPicture, InstTableSubForm::CurrentFont};
    const std::pair<int32_t, int32_t> plain{InstTableSubForm::CellPicture, InstTableSubForm::CellFont};
    view->Refresh();
    EXPECT_EQ(table->GetCell(0)->GetText(), "001 - Piano");
    EXPECT_EQ(table->GetCell(1)->GetText(), "002 -");
    EXPECT_EQ(table->GetCell(2)->GetText(), "003 - Empty Instrument");
    EXPECT_EQ(table->GetCell(127)->GetText(), "128 -");
    EXPECT_EQ(CellLook(table, 0), current);
    EXPECT_EQ(CellLook(table, 2), plain);

    // A notification of another program of the slot writes the cells again
    // and colours them from the current program; one of another slot does
    // not.
    Occupy(slot * 128 + 127, "Last");
    // Written straight into the slot. Together with the new program 127 it gives the table two
    // changes it has not yet shown.
    engine->rack.GetSlot(slot)->currentProgram = 2;
    const int16_t other = int16_t((slot + 1) * 128);
    view->OnNotify(&other, 4);
    // The engine has had "Last" since above, so the old text proves that the other slot's
    // notification was ignored.
    EXPECT_EQ(table->GetCell(127)->GetText(), "128 -");
    EXPECT_EQ(CellLook(table, 0), current);
    // Names program 127, yet cells 0 and 2 change colour too: one notification from the slot
    // rewrites the whole table, not just the cell it names.
    const int16_t last = int16_t(slot * 128 + 127);
    view->OnNotify(&last, 4);
    EXPECT_EQ(table->GetCell(127)->GetText(), "128 - Last");
    EXPECT_EQ(CellLook(table, 0), plain);
    EXPECT_EQ(CellLook(table, 2), current);

    // Folding and unfolding each lay the table out in its control again.
    table->ResizeTo({10, 10});
    EXPECT_EQ(view->SetCollapsed(true).height, 51);
    EXPECT_EQ(table->GetSize(), frame);
    table->ResizeTo({10, 10});
    EXPECT_EQ(view->SetCollapsed(false).height, 206);
    EXPECT_EQ(table->GetSize(), frame);
    // The controller was given a bare pointer, so the form has to leave it before the unique_ptr
    // deletes the view.
    controller->RemoveForm(view.get());
}

// The look of a row's view: background mode and picture of the composite
// or one-line form, the header's or line's own background, the remove and
// size switches' pictures, and for a full view the aux switch, the spacer
// and the tune knob's form and background.
struct SlotLook {
    uint32_t formMode = 0;
    int32_t formPicture = 0;
    int32_t background = 0;
    int32_t remove = 0, size = 0;
    int32_t aux = 0, spacer = 0, knobForm = 0, knobBackground = 0;
    // Compares every field, so those a one-line view does not have must stay 0 on both sides.
    bool operator==(const SlotLook&) const = default;
};

// Lets a failed comparison print the picture numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SlotLook& l)
{
    return out << "form " << l.formMode << "/" << l.formPicture << ", background " << l.background << ", remove "
               << l.remove << ", size " << l.size << ", aux " << l.aux << ", spacer " << l.spacer << ", knob "
               << l.knobForm << "/" << l.knobBackground;
}

// Meant for a row of one instrument. A form that is not an Inst is taken for an InstSmall, so a
// bank's row must not be passed in.
SlotLook LookOf(RackSlotControl* row)
{
    SlotLook look;
    OV::VGX::Form* form = row->GetForm();
    look.formMode = form->GetBackground().GetMode();
    // The picture counts only while a background mode is set. With mode 0 it is reported as 0,
    // whatever number the background may still carry.
    look.formPicture = look.formMode != 0 ? form->GetBackground().GetPictureId() : 0;
    auto picture = [](OV::VGX::Form* owner, int32_t id) {
        auto* control = dynamic_cast<OV::VGX::SwitchControl*>(owner->FindControl(id));
        // A missing switch gives -1, which no expected look contains.
        return control != nullptr ? control->GetPictureId() : -1;
    };
    if (auto* inst = dynamic_cast<Inst*>(form)) {
        // In the full view the switches and the background belong to the embedded header, so they
        // are looked up there and not in the row's form. Only the spacer is a control of the form
        // itself.
        InstHeader* header = inst->GetHeader();
        look.background = header->GetBackground().GetPictureId();
        look.remove = picture(header, InstHeader::OwnRemoveSwitch);
        look.size = picture(header, RackSlotPanel::SizeSwitch);
        look.aux = picture(header, InstHeader::AuxSendsSwitch);
        look.spacer = dynamic_cast<OV::VGX::LabelControl*>(inst->FindControl(Inst::SpacerControl))->item.GetPictureId();
        auto* knob = dynamic_cast<ComboKnob*>(header->FindControl(InstHeader::TuneKnob));
        // The knob is a control with a form of its own. A slot picture changes both which form it
        // uses, 2 or 86, and that form's background.
        look.knobForm = knob->GetFormId();
        look.knobBackground = knob->GetForm()->GetBackground().GetPictureId();
    } else {
        look.background = dynamic_cast<InstSmall*>(form)->GetBackground()->item.GetPictureId();
        look.remove = picture(form, RackSlotPanel::RemoveSwitch);
        look.size = picture(form, RackSlotPanel::SizeSwitch);
    }
    return look;
}

TEST_F(BankViews, ViewsOfOneInstrumentTakeTheSlotsOwnPictureAndGiveItBack)
{
    // Slots 0 and 1 in full size, 2 and 3 on one line; 1 and 2 with a
    // picture of their own (a file that is missing still gives the slot its
    // picture place). Slot 4 is a bank, which shows no picture.
    for (int32_t s = 0; s < 4; ++s) {
        Occupy(s * 128, "Lead");
        engine->rack.GetSlot(s)->smallRackUnit = s >= 2;
    }
    // Slots 0 to 3 are taken, so the lowest empty one is 4.
    ASSERT_EQ(AddBank({{0, "Piano"}}, true, false), 4);
    for (int32_t s : {1, 2, 4})
        controller->LoadSlotWallpaper(s, NativePath("/nonexistent/wallpaper.tga"));
    const SlotLook plainFull{0, 0, 153, 258, 259, 704, 251, 2, 87};
    // The form's picture number is 772 plus the slot: 773 for slot 1 here and 774 for slot 2
    // below.
    const SlotLook ownFull{3, 772 + 1, 771, 882, 883, 881, 836, 86, 884};
    const SlotLook ownLine{3, 772 + 2, 840, 882, 883};
    const SlotLook plainLine{0, 0, 262, 258, 259};
    NotifyMulti();
    EXPECT_EQ(LookOf(Row(0)), plainFull);
    EXPECT_EQ(LookOf(Row(1)), ownFull);
    EXPECT_EQ(LookOf(Row(2)), ownLine);
    EXPECT_EQ(LookOf(Row(3)), plainLine);
    EXPECT_TRUE(View(1)->skinned && View(2)->skinned && !View(0)->skinned && !View(3)->skinned);
    // Slot 4 was given a picture as well, so mode 0 shows that the bank view passes it over.
    EXPECT_EQ(Row(4)->GetForm()->GetBackground().GetMode(), 0u) << "a bank keeps its look";
    EXPECT_FALSE(View(4)->skinned);

    // The pictures go: the plain looks come back, the tune knob's form too.
    for (int32_t s : {1, 2})
        controller->LoadSlotWallpaper(s, Path());
    NotifyMulti();
    EXPECT_EQ(LookOf(Row(1)), plainFull);
    EXPECT_EQ(LookOf(Row(2)), plainLine);
}

// The bank views' name readout on a refresh while a load on another thread
// (a script's, on the worker) fills the current program with an instrument
// and frees it again: the readout takes its turn with the load and skips
// the turns the load holds, and the next tick shows the program again.
using BankViewThreads = BankViews;

TEST_F(BankViewThreads, TheNameReadoutAndALoadOfTheCurrentProgramTakeTurns)
{
    const int32_t slot = AddBank({{0, "Piano"}}, false, true);
    ASSERT_EQ(slot, 0);
    // The bank holds only program 0, so program 1 is empty except while the loading thread has an
    // instrument in it.
    engine->SetSlotProgram(slot, 1);
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "one line" : "full");
        engine->rack.GetSlot(slot)->smallRackUnit = small;
        engine->rack.GetSlot(slot)->tableOpen = !small;
        NotifyMulti();
        RackSlotPanel* view = View(0);
        ASSERT_NE(view, nullptr);
        // The first function runs as the turns of this thread, the second names each loaded
        // instrument. The count returned tells how many refreshes got a turn, and zero would mean
        // that nothing was tested.
        const int32_t refreshes = rack_load_loop::TurnsWhileLoading(
            *engine, [&](int32_t) { view->Refresh(); },
            [](Instrument& loaded) { loaded.name = "Loaded"; });
        EXPECT_GT(refreshes, 0);
        Tick(view);
        Deliver();
        EXPECT_EQ(view->currentProgram, 1);
        // The last loaded instrument has been freed again, so program 1 reads as empty; "Loaded"
        // left standing here would be a stale name.
        EXPECT_EQ(Shown(view, ProgramLabelOf(view)), std::make_pair(std::string("002"), std::string("-")));
    }
}

} // namespace
