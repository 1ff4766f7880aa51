// The start-criteria rows of the group editor: the criterion form each mode
// shows and whether the operator shows with it, the round-robin position
// counted from 1 on screen, the operators' stored codes, rows moving up
// when one becomes "always", and the slice trigger's zone and slice menus.
#include "tests/VantrelUI/panels/GroupEditorTesting.h"

#include "VantrelUI/controls/ValueEditEx.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Fields/MidiNoteNames.h"

namespace GroupEditorTesting {

namespace P = StartCriteriaParameter;

// Each test starts with two groups, the editor shown and its start options switched on, with the
// notifications from that click already delivered.
class StartCriteriaRows : public GroupEditor {
protected:
    void SetUp() override
    {
        GroupEditor::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the steps below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        MakeGroups(2);
        ShowEditor();
        Click(editor.get(), GroupEditorModule::StartOptionsSwitch, 1);
        Deliver();
    }
};

// Modes are written straight into the model and shown by Refresh, so even a mode the menu has no
// entry for, such as 9, can be tried. Modes 0, 4 and 9 share form 74, yet only 0 hides the
// operator: its visibility follows the mode, not the form.
TEST_F(StartCriteriaRows, EachModeShowsItsFormAndOnlyAlwaysHidesTheOperator)
{
    struct Case {
        int32_t mode;
        int32_t form;
        const char* className;
        bool operatorShown;
    };
    // A mode the menu does not offer shows the form of none.
    for (Case c : {Case{0, 74, "StartCriteriaSubForm_Default", false}, Case{1, 71, "StartCriteriaSubForm_Key", true},
                   Case{2, 70, "StartCriteriaSubForm_CC", true}, Case{3, 72, "StartCriteriaSubForm_RoundRobin", true},
                   Case{4, 74, "StartCriteriaSubForm_Default", true}, Case{5, 73, "StartCriteriaSubForm_Slice", true},
                   Case{9, 74, "StartCriteriaSubForm_Default", true}}) {
        SCOPED_TRACE(c.mode);
        Criterion(0).mode = c.mode;
        Row(0)->Refresh();
        InstEditSubFormCtrl* host = Row(0)->GetSubFormHost();
        EXPECT_EQ(host->GetFormId(), c.form);
        ASSERT_NE(Fields(0), nullptr);
        EXPECT_EQ(Fields(0)->GetResourceId(), c.form);
        EXPECT_EQ(host->GetFormClassName(), c.className);
        EXPECT_EQ(Fields(0)->GetModuleSlot(), 0) << "the row is the criterion form's slot";
        auto* op = In<OV::VGX::ButtonMenu>(Row(0), StartCritRouterForm::OperatorMenu);
        EXPECT_EQ(op->IsVisible(), c.operatorShown);
        EXPECT_EQ(op->IsEnabled(), c.operatorShown);
        EXPECT_EQ(Row(0)->FindControl(StartCritRouterForm::OperatorFrame)->IsVisible(), c.operatorShown);
    }
}

TEST_F(StartCriteriaRows, ChoosingACriterionStoresItAndSwapsTheFormOnTheNextTick)
{
    Choose(Row(0), StartCritRouterForm::CriterionMenu, 1);
    // The model is checked before Deliver because the choice is stored at once; the form is
    // checked only after it.
    EXPECT_EQ(Criterion(0).mode, 1);
    Deliver();
    EXPECT_EQ(Row(0)->GetSubFormHost()->GetFormId(), StartCriteriaKeyForm);
    EXPECT_EQ(ButtonText(Row(0), StartCritRouterForm::CriterionMenu), "on key");
    EXPECT_TRUE(editor->GetRowHost(1)->IsVisible()) << "the next row waits for the next criterion";
    // In this form control 61 is the lower key and 60 the upper one. The controller form keeps
    // that order for its bounds and adds 62 for the controller number.
    Type(Fields(0), 61, 36);
    Type(Fields(0), 60, 48);
    EXPECT_EQ(Criterion(0).key_min, 36);
    EXPECT_EQ(Criterion(0).key_max, 48);

    Choose(Row(1), StartCritRouterForm::CriterionMenu, 2);
    Deliver();
    ASSERT_EQ(Row(1)->GetSubFormHost()->GetFormId(), StartCriteriaCCForm);
    Type(Fields(1), 62, 64);
    Type(Fields(1), 61, 10);
    Type(Fields(1), 60, 90);
    EXPECT_EQ(Criterion(1).controller, 64);
    EXPECT_EQ(Criterion(1).cc_min, 10);
    EXPECT_EQ(Criterion(1).cc_max, 90);
    // The model is changed behind the form's back, so the new text proves that Refresh reads the
    // stored criterion again.
    Criterion(1).cc_max = 100;
    Row(1)->Refresh();
    EXPECT_EQ(FieldText(Fields(1), 60), "100");
}

// The key fields as a user meets them: a double click on the box, a number
// or a note name typed, and Return.
TEST_F(StartCriteriaRows, AKeyFieldTakesTypedDigitsAfterADoubleClick)
{
    Criterion(0).mode = 1;
    Row(0)->Refresh();
    ASSERT_EQ(Row(0)->GetSubFormHost()->GetFormId(), StartCriteriaKeyForm);
    struct Entry {
        int32_t field;
        const char* typed;
        // The pointer to member lets one loop check both bounds: each entry names the
        // StartCriteria field that its control must write.
        int32_t StartCriteria::*stored;
        int32_t expected;
    };
    // The last entry types a note name, not digits, over the 36 stored before. It also puts
    // key_min at 50 while key_max is still 48, so a lower bound above the upper one is expected to
    // be kept as typed.
    for (const Entry& e : {Entry{61, "36", &StartCriteria::key_min, 36}, Entry{60, "48", &StartCriteria::key_max, 48},
                           Entry{61, OV::VGX::MidiNoteName(50), &StartCriteria::key_min, 50}}) {
        SCOPED_TRACE(e.typed);
        ValueEditSubForm* field = In<ValueEditEx>(Fields(0), e.field)->GetFieldForm();
        ASSERT_NE(field, nullptr);
        // Aiming at the middle of the box keeps the clicks inside it whatever its size in the
        // form.
        const OV::UIA::Rect box = field->box->GetRect();
        const int32_t x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
        // The four actions together play the double click. The field must be in typing mode after
        // them, or the characters below would have nowhere to go.
        for (int32_t action : {1, 2, 3, 2}) {
            OV::UIA::MouseButtonEvent mouse{x, y, 0, 1, action};
            field->OnEvent(OV::UIA::EventMouseButton, &mouse);
        }
        ASSERT_TRUE(field->IsTyping());
        for (const char* c = e.typed; *c != '\0'; ++c) {
            OV::UIA::CharEvent typed{uint8_t(*c)};
            field->OnEvent(OV::UIA::EventCharTyped, &typed);
        }
        // Return ends the typing, and the stored value is compared only after that.
        OV::UIA::KeyEvent enter{{OV::UIA::KeyEnter, 0}, 1};
        field->OnEvent(OV::UIA::EventKeyDown, &enter);
        EXPECT_FALSE(field->IsTyping());
        EXPECT_EQ(Criterion(0).*e.stored, e.expected);
    }
}

TEST_F(StartCriteriaRows, KeyFieldsShowNoteNamesAndHoldToTheMidiRange)
{
    Criterion(0).mode = 1;
    Criterion(0).key_min = 36;
    Criterion(0).key_max = 48;
    Row(0)->Refresh();
    ASSERT_EQ(Row(0)->GetSubFormHost()->GetFormId(), StartCriteriaKeyForm);
    auto shown = [&](int32_t id) {
        return std::string(In<ValueEditEx>(Fields(0), id)->GetFieldForm()->box->item.GetText());
    };
    // The expected text comes from MidiNoteName, so the test holds whichever octave numbering the
    // names use.
    EXPECT_EQ(shown(61), OV::VGX::MidiNoteName(36));
    EXPECT_EQ(shown(60), OV::VGX::MidiNoteName(48));
    // Typed keys beyond the MIDI range store its ends.
    Type(Fields(0), 61, -5);
    Type(Fields(0), 60, 200);
    // Out-of-range input is clamped, not refused: -5 becomes 0 and 200 becomes 127, where a
    // refusal would have left 36 and 48.
    EXPECT_EQ(Criterion(0).key_min, 0);
    EXPECT_EQ(Criterion(0).key_max, 127);
}

TEST_F(StartCriteriaRows, RoundRobinPositionsCountFromOneOnScreenAndNeverStoreBelowZero)
{
    Choose(Row(0), StartCritRouterForm::CriterionMenu, 3);
    Deliver();
    ASSERT_EQ(Row(0)->GetSubFormHost()->GetFormId(), StartCriteriaRoundRobinForm);
    EXPECT_EQ(Criterion(0).cycleClass, 0);
    EXPECT_EQ(FieldText(Fields(0), 60), "1");
    struct Case {
        float typed;
        int32_t stored;
    };
    // 0 is below the field's range: held at 1, so position 0.
    for (Case c : {Case{3, 2}, Case{1, 0}, Case{0, 0}, Case{100, 99}, Case{250, 99}}) {
        SCOPED_TRACE(c.typed);
        // The typed number is held to 1..100 and then stored less one: 3 gives 2, 0 is raised to 1
        // and gives 0, and 250 is lowered to 100 and gives 99.
        Type(Fields(0), 60, c.typed);
        EXPECT_EQ(Criterion(0).cycleClass, c.stored);
    }
}

TEST_F(StartCriteriaRows, OperatorsAreListedAndOrAndNotAndStoredAsTheEngineJoinsRows)
{
    // The operator is hidden while the mode is 0, so the row needs a real criterion first.
    Criterion(0).mode = 1;
    Row(0)->Refresh();
    // An item holds the menu text, the shorter button text and the id. Menu order and ids differ
    // here: "or" stands second with id 2, "and not" third with id 1. The id is what gets stored,
    // so reordering the menu must not renumber it.
    EXPECT_EQ(Items(Row(0), StartCritRouterForm::OperatorMenu),
              (std::vector<Item>{{"and", "and", 0}, {"or", "or", 2}, {"and not", "and not", 1}}));
    for (int32_t id : {2, 1, 0}) {
        Choose(Row(0), StartCritRouterForm::OperatorMenu, id);
        EXPECT_EQ(Criterion(0).nextCriteria, id);
    }
    EXPECT_EQ(Items(Row(0), StartCritRouterForm::CriterionMenu),
              (std::vector<Item>{{"always", "always", 0}, {"start on key", "on key", 1},
                                 {"start on controller", "on ctrl.", 2}, {"cycle round robin", "rd. robin", 3},
                                 {"cycle random", "random", 4}, {"slice trigger", "slice", 5}}));
}

TEST_F(StartCriteriaRows, AlwaysInRowZeroMovesTheControllerRowUp)
{
    Choose(Row(0), StartCritRouterForm::CriterionMenu, 1);
    Choose(Row(1), StartCritRouterForm::CriterionMenu, 2);
    // The controller number marks this row's criterion, so that it can be recognised after the
    // move.
    Criterion(1).controller = 11;
    Deliver();
    Choose(Row(0), StartCritRouterForm::CriterionMenu, 0);
    Deliver();
    // Row 0 has taken over the whole criterion of row 1, controller included, and row 1 is left at
    // "always". One empty row stays visible after the last criterion in use, so row 1 shows and
    // row 2 does not.
    EXPECT_EQ(Criterion(0).mode, 2);
    EXPECT_EQ(Criterion(0).controller, 11);
    EXPECT_EQ(Criterion(1).mode, 0);
    EXPECT_EQ(Row(0)->GetSubFormHost()->GetFormId(), StartCriteriaCCForm);
    EXPECT_EQ(Row(1)->GetSubFormHost()->GetFormId(), StartCriteriaDefaultForm);
    EXPECT_TRUE(editor->GetRowHost(1)->IsVisible());
    EXPECT_FALSE(editor->GetRowHost(2)->IsVisible());
}

// Adds a sample shared by the zones of a test. The fixture owns it and the zones only point to it.
class SliceTrigger : public StartCriteriaRows {
protected:
    void SetUp() override
    {
        StartCriteriaRows::SetUp();
        if (HasFatalFailure())
            return;
        // The zone menu shows the file name without folder and extension, "drum loop" in the
        // labels expected below.
        sample.filePath.SetFromNativeText("/samples/drum loop.wav");
    }
    // The sample is a member of this class and is destroyed before the base fixture's members. The
    // zones therefore drop their pointers first, while the base teardown has not yet run.
    void TearDown() override
    {
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            instrument->GetZone(z)->sample = nullptr;
        StartCriteriaRows::TearDown();
    }
    // A zone of group g with a sample and the count of slice boundaries.
    int32_t AddSlicedZone(int32_t g, int32_t slices)
    {
        const int32_t z = instrument->AddZone(g);
        Zone* zone = instrument->GetZone(z);
        zone->sample = &sample;
        if (slices > 0) {
            // A function that returns a value cannot use the ASSERT macros, so a failed Reset is
            // only recorded here.
            EXPECT_TRUE(zone->slices.markers.Reset(slices, 44100));
            // Boundaries lie 1000 apart from 0 on: five of them end at 4000.
            for (int32_t k = 0; k < slices; ++k)
                zone->slices.markers.SetSlicePosition(k, k * 1000);
        }
        return z;
    }
    void ShowSliceForm()
    {
        Choose(Row(0), StartCritRouterForm::CriterionMenu, 5);
        Deliver();
        ASSERT_EQ(Row(0)->GetSubFormHost()->GetFormId(), StartCriteriaSliceForm);
    }

    Sample sample;
};

TEST_F(SliceTrigger, TriggerZonesAreSlicedZonesOfOtherGroupsOnly)
{
    AddSlicedZone(0, 5);
    AddSlicedZone(1, 0);
    // The zones now have indices 0 to 2. Seen from group 0, zone 0 is in the same group and zone 1
    // has no slices, so only zone 2 is offered. Its label counts from 1, "zone #3", while the
    // item's id is the index 2.
    const int32_t other = AddSlicedZone(1, 3);
    ShowSliceForm();
    EXPECT_EQ(Items(Fields(0), 1), (std::vector<Item>{{"no zone", "n/a", -1}, {"zone #3 (drum loop)", "z:3", other}}));
    EXPECT_EQ(ButtonText(Fields(0), 1), "n/a") << "no trigger zone yet";

    // Seen from the other group the first zone is offered, its own not.
    instrument->activeGroupIdx = 1;
    Row(0)->Refresh();
    EXPECT_EQ(Items(Fields(0), 1), (std::vector<Item>{{"no zone", "n/a", -1}, {"zone #1 (drum loop)", "z:1", 0}}));
}

// Each slice lies between two boundaries, so n boundaries give n - 1 slices: five give four, and
// one gives none, just as zero does.
TEST_F(SliceTrigger, TheSliceMenuHoldsAllButTheLastBoundary)
{
    struct Case {
        int32_t boundaries;
        std::vector<Item> items;
    };
    for (const Case& c : {Case{0, {{"no slice", "n/a", -1}}}, Case{1, {{"no slice", "n/a", -1}}},
                          Case{5,
                               {{"no slice", "n/a", -1},
                                {"slice #1 / 4", "s:1", 0},
                                {"slice #2 / 4", "s:2", 1},
                                {"slice #3 / 4", "s:3", 2},
                                {"slice #4 / 4", "s:4", 3}}}}) {
        SCOPED_TRACE(c.boundaries);
        const int32_t z = AddSlicedZone(1, c.boundaries);
        // Only the first pass has to switch the row to the slice form; later passes find it
        // already shown.
        if (Row(0)->GetSubFormHost()->GetFormId() != StartCriteriaSliceForm)
            ShowSliceForm();
        // The zone is set in the model because the zone menu does not offer a zone without
        // boundaries, which the first case needs.
        Criterion(0).sliceZoneIdx = z;
        Row(0)->Refresh();
        EXPECT_EQ(Items(Fields(0), 3), c.items);
    }
}

TEST_F(SliceTrigger, ChangingTheZoneRebuildsTheSliceMenuWithoutWritingTheSlice)
{
    const int32_t three = AddSlicedZone(1, 3);
    const int32_t five = AddSlicedZone(1, 5);
    ShowSliceForm();
    Choose(Fields(0), 1, three);
    EXPECT_EQ(Criterion(0).sliceZoneIdx, three);
    // Three boundaries make two slices, and "no slice" is the third item. The five-boundary zone
    // below gives five items in the same way.
    EXPECT_EQ(Items(Fields(0), 3).size(), 3u);
    Choose(Fields(0), 3, 1);
    EXPECT_EQ(Criterion(0).sliceZoneSliceIdx, 1);

    Choose(Fields(0), 1, five);
    EXPECT_EQ(Items(Fields(0), 3).size(), 5u);
    EXPECT_EQ(Criterion(0).sliceZoneSliceIdx, 1) << "the slice is not written";
    // The rebuilt menu selects nothing, although the stored index 1 would also exist in the new
    // zone. The model and the menu differ here until a slice is chosen.
    EXPECT_EQ(In<OV::VGX::ButtonMenu>(Fields(0), 3)->GetMenu().GetSelectedIndex(), -1);

    // Id -1 is the "no zone" item, which leaves the slice menu with its "no slice" entry alone.
    Choose(Fields(0), 1, -1);
    EXPECT_EQ(Items(Fields(0), 3), (std::vector<Item>{{"no slice", "n/a", -1}}));

    Click(Fields(0), 20, 1);
    EXPECT_EQ(Criterion(0).sequencerOnly, 1);
    Click(Fields(0), 20, 0);
    EXPECT_EQ(Criterion(0).sequencerOnly, 0);
}

} // namespace GroupEditorTesting
