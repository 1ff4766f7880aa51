// The undo and redo lists over an instrument history of five steps with
// three applied: the rows each list shows and their texts, the step count a
// click on a row gives, Cancel and the close box, and the count applied
// through the engine taking the instrument to that step's state.
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/FormControlBindings.h"
#include "VantrelUI/frame/UndoActionNames.h"
#include "VantrelUI/frame/UndoListDialog.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Lists/ListControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UndoListTesting {

using HeaderTesting::Header;

// Form 14's control 2 is bound to the instrument's Volume (138); form 32's
// control 23 to a property above the table (233).
constexpr int32_t VolumeForm = 14, VolumeControl = 2;
constexpr int32_t PropertyForm = 32, PropertyControl = 23;

TEST(UndoActionNames, EachCodeNamesItsActionAndValueChangesTheirParameter)
{
    int32_t volume = 0, property = 0, sync = 0;
    LookupFormControlParameter(VolumeForm, VolumeControl, &volume, &sync);
    LookupFormControlParameter(PropertyForm, PropertyControl, &property, &sync);
    // The two lookups are checked first, so a changed form binding fails here and not as a wrong
    // action name below. Volume's 138 has a name; the other lies above 192 and comes out as
    // "unknown".
    ASSERT_EQ(volume, 138);
    ASSERT_GT(property, 192);
    struct Case {
        // For action 0 the details are a form and a control number that lead to the parameter's
        // name. Action 10 gets 5 and 6 and still has an empty text.
        int32_t action, detail1, detail2;
        const char* text;
    };
    // Besides named codes, the rows cover the edges: a form number that leads to no name, and the
    // codes 10, 33 and -1, which give an empty string.
    for (Case c : {Case{0, VolumeForm, VolumeControl, "value changed (Volume)"},
                   Case{0, PropertyForm, PropertyControl, "value changed (unknown)"},
                   Case{0, 61999, 1, "value changed (unknown)"}, Case{1, 0, 0, "loop start modified"},
                   Case{9, 0, 0, "sample end modified"}, Case{10, 5, 6, ""}, Case{11, 0, 0, "loop type modified"},
                   Case{21, 0, 0, "script applied"}, Case{31, 0, 0, "modulator target(s) removed"},
                   Case{32, 0, 0, "unspecified action"}, Case{33, 0, 0, ""}, Case{-1, 0, 0, ""}}) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(UndoActionName(c.action, c.detail1, c.detail2), c.text);
    }
}

class UndoList : public Header {
protected:
    static constexpr int32_t Address = 2 * 128 + 1;

    void SetUp() override
    {
        Header::SetUp();
        if (HasFatalFailure())
            return;
        // The preferences are shared beyond this fixture, so the folder is kept here and put back
        // in TearDown.
        keptInstallDir = GetPreferences().installDir;
        GetPreferences().installDir = String((scratch.Path() + "/").c_str());
        // Comes after the switch to the scratch folder and before the first step is recorded, so
        // the history belongs to the test's own folder.
        GetUndoHistory().InitFolder();
        ASSERT_TRUE(GetUndoHistory().HasFolder());
        instrument = Occupy(Address, "undone");
        instrument->volume = 0.1f;
        // The history is reset with the volume at 0.1, the state that undoing every step returns
        // to.
        engine->ResetUndoHistory(Address);
        // Five steps, each leaving the volume a tenth higher; the last two
        // are taken back.
        const int32_t steps[5][3] = {{0, VolumeForm, VolumeControl},
                                     {10, 0, 0},
                                     {0, PropertyForm, PropertyControl},
                                     {1, 0, 0},
                                     {32, 0, 0}};
        for (int32_t i = 0; i < 5; ++i) {
            // The volume is set before the step is recorded, as a step stands for the state after
            // its action. The third step (i = 2) leaves 0.4.
            engine->rack.GetInstrument(Address)->volume = 0.2f + 0.1f * float(i);
            engine->RecordUndoStep(Address, steps[i][0], steps[i][1], steps[i][2]);
        }
        // Taking back two of five leaves the count at 5 and moves the position to 3; the undone
        // steps stay available for redo.
        ASSERT_TRUE(engine->RestoreUndoStep(Address, -2));
        ASSERT_EQ(Count(), 5);
        ASSERT_EQ(Position(), 3);
        ASSERT_FLOAT_EQ(Volume(), 0.4f);
    }
    void TearDown() override
    {
        // The history is cleared while the install folder still points to the scratch folder. The
        // base fixture, set up first, is taken down last.
        GetUndoHistory().Clear();
        GetPreferences().installDir = keptInstallDir;
        Header::TearDown();
    }

    // Counts applied and undone steps together, while Position below counts only the applied ones.
    int32_t Count() const { return GetUndoHistory().GetStepCount(engine->GetUndoOwner(), Address); }
    int32_t Position() const { return GetUndoHistory().GetPosition(engine->GetUndoOwner(), Address); }
    // Reads through the rack each time, so it sees the instrument a restore has left there.
    float Volume() const { return engine->rack.GetInstrument(Address)->volume; }

    static OV::VGX::ListControl* List(UndoListDialog& dialog)
    {
        return dynamic_cast<OV::VGX::ListControl*>(dialog.GetForm().FindControl(UndoListForm::StepList));
    }
    // Collects the first column's texts from top to bottom; a missing list gives no rows.
    static std::vector<std::string> Rows(UndoListDialog& dialog)
    {
        std::vector<std::string> rows;
        OV::VGX::ListControl* list = List(dialog);
        for (int32_t r = 0; list != nullptr && r < list->GetRowCount(); ++r)
            rows.push_back(list->GetRow(r)->texts[0]);
        return rows;
    }
    // A left click in the middle of a rectangle of the dialog's form.
    void ClickAt(UndoListDialog& dialog, const OV::UIA::Rect& rect)
    {
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        // The form's coordinates are used on the dialog's surface as they are, with no offset
        // added.
        window::WindowId surface = dialog.GetSurface().GetHandle();
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectButton(surface, 1, false, x, y);
        screen->Dispatch();
    }
    void ClickRow(UndoListDialog& dialog, int32_t row)
    {
        OV::VGX::ListControl* list = List(dialog);
        ASSERT_NE(list, nullptr);
        // In the form's coordinates.
        ClickAt(dialog, list->GetCellRect(row, 0));
    }

    // A member, so the folder outlives TearDown, which still clears the history.
    ScratchFolder scratch;
    String keptInstallDir;
    Instrument* instrument = nullptr;
};

TEST_F(UndoList, TheUndoListShowsTheAppliedStepsAndTheRedoListTheOthers)
{
    struct Case {
        bool redo;
        std::vector<std::string> rows;
        const char* instruction;
    };
    // Steps stand oldest first in both lists, and a step without a name still has its row, so rows
    // keep matching steps: the undo list holds steps 1 to 3, the redo list 4 and 5.
    for (const Case& c : {Case{false, {"value changed (Volume)", "", "value changed (unknown)"},
                               "click on an item to undo until that particular action"},
                          Case{true, {"loop start modified", "unspecified action"},
                               "click on an item to redo until that particular action"}}) {
        SCOPED_TRACE(c.redo);
        UndoListDialog dialog(&resources, engine->GetUndoOwner(), c.redo, Address);
        EXPECT_EQ(Rows(dialog), c.rows);
        auto* instruction = dynamic_cast<OV::VGX::LabelControl*>(dialog.GetForm().FindControl(UndoListForm::Instruction));
        ASSERT_NE(instruction, nullptr);
        EXPECT_EQ(instruction->GetText(), c.instruction);
        EXPECT_EQ(List(dialog)->columns[0].width, 330);
        EXPECT_EQ(List(dialog)->columns[0].title, " action");
        EXPECT_EQ(dialog.GetResult(), 0);
    }
    // Nothing applied, everything applied, and an address without history.
    ASSERT_TRUE(engine->RestoreUndoStep(Address, -3));
    // Going back 3 from position 3 leads to 0, so the undo list is empty and the redo list has all
    // five. Each dialog is a temporary that is gone at the end of its statement.
    EXPECT_TRUE(Rows(*std::make_unique<UndoListDialog>(&resources, engine->GetUndoOwner(), false, Address)).empty());
    EXPECT_EQ(Rows(*std::make_unique<UndoListDialog>(&resources, engine->GetUndoOwner(), true, Address)).size(), 5u);
    // Five forward from 0 reaches the end of the history, which turns the two lists round.
    ASSERT_TRUE(engine->RestoreUndoStep(Address, 5));
    EXPECT_EQ(Rows(*std::make_unique<UndoListDialog>(&resources, engine->GetUndoOwner(), false, Address)).size(), 5u);
    EXPECT_TRUE(Rows(*std::make_unique<UndoListDialog>(&resources, engine->GetUndoOwner(), true, Address)).empty());
    EXPECT_TRUE(Rows(*std::make_unique<UndoListDialog>(&resources, engine->GetUndoOwner(), false, 0)).empty());
}

TEST_F(UndoList, AClickedRowGivesTheStepCountThatTheEngineApplies)
{
    struct Case {
        const char* what;
        bool redo;
        int32_t row;
        // The steps to move, negative for undo. With three applied, undo row r gives r - 3 and
        // redo row r gives r + 1.
        int32_t result;
        float volume;
    };
    // Clicking an undo row takes back that row's step too: row 1 gives -2, which leaves only the
    // first step applied and the volume at 0.2. Row 0 goes back to the 0.1 from before any step.
    const Case cases[] = {
        {"the undo list's first row", false, 0, -3, 0.1f},
        {"the row of step 1", false, 1, -2, 0.2f},
        {"the undo list's last row", false, 2, -1, 0.3f},
        {"the redo list's first row", true, 0, 1, 0.5f},
        {"the row of step 4", true, 1, 2, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UndoListDialog dialog(&resources, engine->GetUndoOwner(), c.redo, Address);
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            ClickRow(dialog, c.row);
        });
        const int failed = screen->FailedModalLoops();
        // The 1 from Run only says that a row ended the dialog; the step count is in GetResult.
        EXPECT_EQ(dialog.Run(controller, c.redo ? "Redo List" : "Undo List"), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the click ended the dialog";
        EXPECT_EQ(dialog.GetResult(), c.result);
        // The rack's caller applies it, and the instrument is as it was
        // after that step.
        ASSERT_TRUE(engine->RestoreUndoStep(Address, dialog.GetResult()));
        EXPECT_FLOAT_EQ(Volume(), c.volume);
        EXPECT_EQ(engine->rack.GetInstrument(Address)->name.Text(), std::string("undone"));
        // The opposite count returns to position 3, which the next case starts from.
        ASSERT_TRUE(engine->RestoreUndoStep(Address, -dialog.GetResult()));
        ASSERT_EQ(Position(), 3);
    }
}

TEST_F(UndoList, CancelAndTheCloseBoxGiveZero)
{
    // The Cancel button's middle in the dialog's form.
    const OV::UIA::Rect cancel =
        UndoListDialog(&resources, engine->GetUndoOwner(), false, Address).GetForm().FindControl(UndoListForm::CancelButton)->GetRect();
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        std::string title;
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            // The dialog's content holds the focus; its top window is the
            // dialog's frame.
            const window::WindowId content = screen->Focused();
            window::WindowId top = content;
            // Climbs to the frame, which has the title and takes the close request; the Cancel
            // click goes to the content.
            while (screen->GetParent(top) != 0 && screen->GetKind(top) == window::WindowKind::Child)
                top = screen->GetParent(top);
            title = screen->GetTitle(top);
            if (closeBox) {
                screen->InjectCloseRequest(top);
            } else {
                // ShowUndoList builds its own dialog, so the button's place was taken from another
                // one with the same form.
                screen->InjectButton(content, 1, true, (cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2);
                screen->InjectButton(content, 1, false, (cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2);
            }
            screen->Dispatch();
        });
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(controller->ShowUndoList(Address, false), 0);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ended";
        EXPECT_EQ(title, "Undo List");
        EXPECT_EQ(Position(), 3) << "nothing applied";
    }
}

} // namespace UndoListTesting
