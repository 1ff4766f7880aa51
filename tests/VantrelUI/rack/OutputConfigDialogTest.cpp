// The output configuration dialog on the headless window system: the rows
// of the output it opens on, the channel count's new rows, routing through
// the menu, stepping between outputs with what each step stores, Cancel,
// and the strip's "Config" running it modally.
#include "tests/VantrelUI/rack/OutputTesting.h"

#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/rack/OutputConfigDialog.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace OutputTesting;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Reads the texts back from the list control itself, so the tests compare what the dialog shows
// rather than what it has stored. A missing list gives no rows, the same result as an empty one.
Rows ListRows(OutputConfigForm& form)
{
    Rows rows;
    OV::VGX::ListControl* list = form.GetList();
    for (int32_t r = 0; list != nullptr && r < list->GetRowCount(); ++r)
        rows.emplace_back(list->GetRow(r)->texts[0], list->GetRow(r)->texts[1]);
    return rows;
}

// Makes the edit in two parts, the value put into the field's box and then the field's message
// handed to the form. A failed ASSERT here returns from this helper alone; the calling test runs
// on with the old count.
void SetCount(OutputConfigForm& form, int32_t n)
{
    ValueEditSubForm* field = form.GetCountField()->GetFieldForm();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->box, nullptr);
    field->box->SetValue(OV::VGX::ControlValue(float(n)), false, 0, nullptr, true);
    form.OnControlMessage(OutputConfigForm::CountField, 100001, nullptr);
}

// Row r assigned the routing menu's item of the id, as a press on the row
// and a choice in the menu do it.
void Route(OutputConfigForm& form, int32_t r, int32_t id)
{
    // Column 1 holds the routing text. The point lies four pixels inside the cell's left edge and
    // halfway down it.
    const OV::UIA::Rect cell = form.GetList()->GetCellRect(r, 1);
    OV::UIA::MouseButtonEvent press{cell.left + 4, (cell.top + cell.bottom) / 2, 0, 1, 1};
    ASSERT_TRUE(form.OnEvent(OV::UIA::EventMouseButton, &press));
    ASSERT_EQ(form.GetAssignedRow(), r);
    ASSERT_TRUE(form.IsMenuOpen());
    OV::VGX::PopupMenu* menu = form.GetRoutingMenu();
    // The menu reports its closing before the choice, so the form has to remember the assigned row
    // past the close. If it forgot the row on closing, the choice that follows would have no row
    // to go to. The row is back at -1 once the choice is handled.
    OV::VGX::PopupMenuClosed closed{0, nullptr};
    form.OnControlMessage(OutputConfigForm::RoutingMenu, OV::VGX::MessageMenuClosed, &closed);
    // The item is looked up by id, not by position. The id is the routing value itself: 15 gives
    // "plugin output #16" and 64 gives "-- not connected --".
    OV::VGX::PopupMenuChosen chosen{0, nullptr, menu->FindItemById(id), menu};
    form.OnControlMessage(OutputConfigForm::RoutingMenu, 100001, &chosen);
    EXPECT_FALSE(form.IsMenuOpen());
    EXPECT_EQ(form.GetAssignedRow(), -1);
}

// Changes the name in the form. The engine's output keeps its old name until a step to another
// output or Ok stores it.
void Rename(OutputConfigForm& form, const char* name)
{
    form.GetNameField()->SetText(name);
    form.OnControlMessage(OutputConfigForm::NameField, 100001, nullptr);
}

// Builds the expected rows, with channel numbers padded to two digits: k = 0 gives "01", k = 8
// gives "09" and k = 9 gives "10". The list of texts must hold at least count entries, as the
// index is not checked.
Rows Numbered(int32_t count, const std::vector<std::string>& outs)
{
    Rows rows;
    for (int32_t k = 0; k < count; ++k)
        rows.emplace_back((k < 9 ? "0" : "") + std::to_string(k + 1), outs[size_t(k)]);
    return rows;
}

} // namespace

using OutputConfig = Strips;

// Routing is kept by flat channel, counted through the outputs in order. The two stereo outputs
// take flat channels 0 to 3, so the surround output starts at 4, and its default routing 4 to 9
// reads as plugin outputs #5 to #10.
TEST_F(OutputConfig, OpensOnTheSurroundOutputWithItsSixRoutedRows)
{
    OutputConfigDialog dialog(&resources, engine.get(), Surround);
    OutputConfigForm& form = dialog.GetForm();
    EXPECT_EQ(form.GetCurrentOutput(), Surround);
    EXPECT_EQ(form.GetNameField()->GetText(), "surr. 5.1");
    EXPECT_EQ(ListRows(form), Numbered(6, {"plugin output #5", "plugin output #6", "plugin output #7",
                                           "plugin output #8", "plugin output #9", "plugin output #10"}));
    EXPECT_EQ(form.GetList()->columns[0].title, " ch#");
    EXPECT_EQ(form.GetList()->columns[1].width, 250);
    EXPECT_FALSE(form.FindControl(OutputConfigForm::Overlay)->IsVisible());
    ASSERT_NE(form.GetRoutingMenu(), nullptr);
    // The unconnected entry is the last of the 18 items, at index 17, while its id is 64.
    EXPECT_EQ(form.GetRoutingMenu()->GetItemCount(), 18u);
    EXPECT_EQ(form.GetRoutingMenu()->GetItem(17)->text, "-- not connected --");
}

// The numbers cover a negative one, the first past the seven default outputs (0 to 6), and two far
// beyond. With no current output the list has to be empty as well.
TEST_F(OutputConfig, OpensOnNoOutputForANumberOutsideTheOutputsInUse)
{
    for (int32_t c : {-1, 7, 64, 1000}) {
        OutputConfigDialog dialog(&resources, engine.get(), c);
        EXPECT_EQ(dialog.GetForm().GetCurrentOutput(), -1) << c;
        EXPECT_TRUE(ListRows(dialog.GetForm()).empty()) << c;
    }
}

TEST_F(OutputConfig, NewChannelsShowNotConnectedWhateverTheyHeldBefore)
{
    // The flat channels after "st. 2" belong to the next output.
    engine->rack.hostRouting[4] = 5;
    // 99 would read as an unavailable output if the new row took over the old value, so both a
    // plausible and an impossible leftover are tried.
    engine->rack.hostRouting[5] = 99;
    OutputConfigDialog dialog(&resources, engine.get(), 1);
    OutputConfigForm& form = dialog.GetForm();
    SetCount(form, 4);
    const Rows four = Numbered(4, {"plugin output #3", "plugin output #4", "-- not connected --", "-- not connected --"});
    EXPECT_EQ(ListRows(form), four);
    // Gives the third channel a choice, then drops that channel and adds it again. The row must
    // come back unconnected: the choice goes with the channel and is not kept for its return.
    Route(form, 2, 7);
    SetCount(form, 2);
    EXPECT_EQ(ListRows(form).size(), 2u);
    SetCount(form, 4);
    EXPECT_EQ(ListRows(form), four);
    // Nothing reached the engine yet.
    EXPECT_EQ(Output(1).numChannels, 2);
    dialog.OnControlMessage(OutputConfigDialog::OkButton, 100001, nullptr);
    EXPECT_EQ(dialog.GetResult(), OutputConfigDialog::Accepted);
    EXPECT_EQ(Output(1).numChannels, 4);
    // The two added channels of output 1 are its third and fourth, flat channels 2 + 2 = 4 and 5.
    // Ok writes 64, the unconnected value, over the 5 and 99 put there at the start.
    EXPECT_EQ(engine->rack.hostRouting[4], 64);
    EXPECT_EQ(engine->rack.hostRouting[5], 64);
}

TEST_F(OutputConfig, RoutingChoicesAreStoredAndUnknownHostOutputsShownAsUnavailable)
{
    // 20 is no host output the form can name and is not the unconnected value 64 either, so the
    // row needs a third text instead of a wrong number.
    engine->rack.hostRouting[1] = 20;
    OutputConfigDialog dialog(&resources, engine.get(), 0);
    OutputConfigForm& form = dialog.GetForm();
    EXPECT_EQ(ListRows(form), Numbered(2, {"plugin output #1", "<unavailable plugin output>"}));
    Route(form, 0, 64);
    Route(form, 1, 15);
    EXPECT_EQ(ListRows(form), Numbered(2, {"-- not connected --", "plugin output #16"}));
    EXPECT_EQ(engine->rack.hostRouting[0], 0) << "not before Ok";
    dialog.OnControlMessage(OutputConfigDialog::OkButton, 100001, nullptr);
    EXPECT_EQ(engine->rack.hostRouting[0], 64);
    EXPECT_EQ(engine->rack.hostRouting[1], 15);
}

// Stepping stores the output being left at once, so Cancel can only drop the edits made to the
// output currently open. Here output 0 keeps "drums" and its new routing, while the edits to
// output 1 are lost.
TEST_F(OutputConfig, CancelAfterAStepKeepsTheEditsOfTheOutputLeft)
{
    OutputConfigDialog dialog(&resources, engine.get(), 0);
    OutputConfigForm& form = dialog.GetForm();
    Rename(form, "drums");
    Route(form, 1, 9);
    form.OnControlMessage(OutputConfigForm::NextButton, 100001, nullptr);
    EXPECT_EQ(form.GetCurrentOutput(), 1);
    EXPECT_EQ(form.GetNameField()->GetText(), "st. 2");
    EXPECT_STREQ(Output(0).name.Text(), "drums");
    EXPECT_EQ(engine->rack.hostRouting[1], 9);
    Rename(form, "dropped");
    SetCount(form, 3);
    dialog.OnControlMessage(OutputConfigDialog::CancelButton, 100001, nullptr);
    EXPECT_EQ(dialog.GetResult(), OutputConfigDialog::Cancelled);
    EXPECT_STREQ(Output(1).name.Text(), "st. 2");
    EXPECT_EQ(Output(1).numChannels, 2);
    EXPECT_STREQ(Output(0).name.Text(), "drums");
}

TEST_F(OutputConfig, StepsStopAtTheFirstAndLastOutputs)
{
    struct Case {
        const char* what;
        int32_t output;
        int32_t button;
        int32_t after;
    };
    const Case cases[] = {{"<< on output 0", 0, OutputConfigForm::PreviousButton, 0},
                          {">> on the last output", LastAux, OutputConfigForm::NextButton, LastAux},
                          {"<< on the last output", LastAux, OutputConfigForm::PreviousButton, LastAux - 1},
                          {">> on output 0", 0, OutputConfigForm::NextButton, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some steps store "edited" in the engine, so the outputs are put back for the next case.
        engine->rack.SetDefaultOutputs();
        // Copied before the dialog opens, because a step may replace the engine's text.
        const std::string name = Output(c.output).name.Text();
        OutputConfigDialog dialog(&resources, engine.get(), c.output);
        OutputConfigForm& form = dialog.GetForm();
        Rename(form, "edited");
        form.OnControlMessage(c.button, 100001, nullptr);
        EXPECT_EQ(form.GetCurrentOutput(), c.after);
        // A step that goes nowhere stores nothing.
        EXPECT_EQ(std::string(Output(c.output).name.Text()), c.after == c.output ? name : "edited");
    }
}

TEST_F(OutputConfig, ARefusedCountKeepsTheOutputAndWritesOnlyItsOwnChannels)
{
    // 62 channels in use: output 0 may not grow past 4.
    Output(LastAux + 1).numChannels = 16;
    Output(LastAux + 2).numChannels = 16;
    Output(LastAux + 3).numChannels = 14;
    OutputConfigDialog dialog(&resources, engine.get(), 0);
    OutputConfigForm& form = dialog.GetForm();
    // The form takes the count of 8 for its rows, which allows rows 1 and 7 to be routed. The
    // refusal comes with Ok, when the engine's output stays at 2 channels.
    SetCount(form, 8);
    Route(form, 1, 11);
    Route(form, 7, 12);
    dialog.OnControlMessage(OutputConfigDialog::OkButton, 100001, nullptr);
    EXPECT_EQ(Output(0).numChannels, 2);
    EXPECT_EQ(engine->rack.hostRouting[1], 11);
    // With the count still 2, output 0 owns flat channels 0 and 1. Storing all eight rows would
    // have put the unconnected 64 of row 2 into flat channel 2, the first of "st. 2".
    EXPECT_EQ(engine->rack.hostRouting[2], 2) << "st. 2 keeps its routing";
}

TEST_F(OutputConfig, TheStripsConfigRunsTheDialogModallyAndThenTellsEveryView)
{
    OutputChannel* strip = ShowStrip(Surround, OutputChannel::MainInsertsForm);
    std::string title;
    // The script has to be in place before the switch's message is sent, since that call returns
    // only after the dialog has ended. The script runs inside the modal loop and presses Ok from
    // there.
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        const window::WindowId dialog = screen->Topmost();
        title = screen->GetTitle(dialog);
        // The form shows in a child window of the dialog's.
        window::WindowId surface = 0;
        // Looks through the seven ids after the dialog's for a window whose parent is the dialog.
        // If none is found, surface stays 0.
        for (window::WindowId id = dialog + 1; id < dialog + 8 && surface == 0; ++id)
            if (screen->Exists(id) && screen->GetParent(id) == dialog)
                surface = id;
        // "Ok", at the middle of its switch.
        screen->InjectButton(surface, 1, true, 288, 269);
        screen->InjectButton(surface, 1, false, 288, 269);
        screen->Dispatch();
    });
    // Both counters are read just before the call, so that the checks measure what this one dialog
    // adds, whatever earlier set-up left in them.
    const int failed = screen->FailedModalLoops();
    const size_t before = context->GetPendingCount();
    EXPECT_TRUE(strip->OnControlMessage(OutputChannel::ConfigSwitch, 100001, nullptr));
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "Ok ended the dialog";
    EXPECT_EQ(title, "Output Configuration");
    // One notification and a further one for each instrument slot are queued, although the dialog
    // was accepted without an edit.
    EXPECT_EQ(context->GetPendingCount(), before + 1 + InstrumentRack::SlotCount);
    EXPECT_STREQ(Output(Surround).name.Text(), "surr. 5.1");
    EXPECT_EQ(Output(Surround).numChannels, 6);
}
