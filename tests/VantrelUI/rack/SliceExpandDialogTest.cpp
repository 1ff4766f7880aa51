// The "Slice Expand" dialog on the headless window system: the options of
// a first opening, the resulting tempo, the "Internal Only" switch that
// follows the slice-trigger option without losing its value, and the
// remembered options that only "Expand!" changes: "Cancel" and the close
// box forget every change and give result 1.
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "VantrelUI/rack/SliceExpandDialog.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <gtest/gtest.h>

#include <string>

using HeaderTesting::Header;

namespace SliceExpandTesting {

using Form = SliceExpandForm;

// Each test runs against known remembered options: the process-wide preferences are saved,
// overwritten with fixed values and put back afterwards. The helpers reach controls through the
// dialog's form by id and imitate user input in two ways: by changing a control and sending its
// message by hand, or by injecting mouse events into the dialog's surface.
class SliceExpand : public Header {
protected:
    void SetUp() override
    {
        Header::SetUp();
        Preferences& p = GetPreferences();
        // The current options must be copied before Remember overwrites them, or TearDown would
        // have nothing to restore.
        kept = {p.sliceDlgCreateEnv, p.sliceDlgSaveMIDI, p.sliceDlgSetStartCtit, p.sliceDlgSetIntOnly,
                p.sliceDlgMappingBaseKey, p.sliceDlgMeasureNom, p.sliceDlgMeasureDenom};
        Remember({true, true, false, false, 36, 4, 4});
    }
    void TearDown() override
    {
        // Without this, the options a test leaves behind would reach whatever reads the same
        // preferences next.
        Remember(kept);
        Header::TearDown();
    }

    // Initialised by position in SetUp, Stored and the tests, so the member order is part of the
    // contract: swapping two of the bools would still compile and silently mix up the options.
    struct Remembered {
        bool createEnv, saveMidi, sliceTrigger, internalOnly;
        int32_t baseKey, numerator, denominator;
        // The defaulted comparison covers all seven members, so one EXPECT_EQ checks the complete
        // set.
        bool operator==(const Remembered&) const = default;
    };
    static void Remember(const Remembered& r)
    {
        Preferences& p = GetPreferences();
        p.sliceDlgCreateEnv = r.createEnv;
        p.sliceDlgSaveMIDI = r.saveMidi;
        p.sliceDlgSetStartCtit = r.sliceTrigger;
        p.sliceDlgSetIntOnly = r.internalOnly;
        p.sliceDlgMappingBaseKey = r.baseKey;
        p.sliceDlgMeasureNom = r.numerator;
        p.sliceDlgMeasureDenom = r.denominator;
    }
    // Reads the preferences in the member order of Remembered, the counterpart of Remember.
    static Remembered Stored()
    {
        const Preferences& p = GetPreferences();
        return {p.sliceDlgCreateEnv, p.sliceDlgSaveMIDI, p.sliceDlgSetStartCtit, p.sliceDlgSetIntOnly,
                p.sliceDlgMappingBaseKey, p.sliceDlgMeasureNom, p.sliceDlgMeasureDenom};
    }

    // Null when the id is missing or belongs to another kind of control. Toggle uses the result
    // unchecked, so an id passed there must name a switch.
    static OV::VGX::SwitchControl* Switch(SliceExpandDialog& dialog, int32_t id)
    {
        return dynamic_cast<OV::VGX::SwitchControl*>(dialog.GetForm().FindControl(id));
    }
    static OV::VGX::ValueEditControl* Field(SliceExpandDialog& dialog, int32_t id)
    {
        return dynamic_cast<OV::VGX::ValueEditControl*>(dialog.GetForm().FindControl(id));
    }
    static OV::VGX::ButtonMenu* Menu(SliceExpandDialog& dialog)
    {
        return dynamic_cast<OV::VGX::ButtonMenu*>(dialog.GetForm().FindControl(Form::DenominatorMenu));
    }
    static std::string Tempo(SliceExpandDialog& dialog)
    {
        return dynamic_cast<OV::VGX::LabelControl*>(dialog.GetForm().FindControl(Form::TempoLabel))->GetText();
    }
    // The user's change of a control, as the control reports it.
    static void Toggle(SliceExpandDialog& dialog, int32_t id, bool on)
    {
        // The control changes before the message goes out. The message carries no data, only the
        // id, so the form has to find the new state in the control itself.
        Switch(dialog, id)->SetState(on ? 1 : 0);
        dialog.GetForm().OnControlMessage(id, 100001, nullptr);
    }
    static void Type(SliceExpandDialog& dialog, int32_t id, double value)
    {
        Field(dialog, id)->SetValue(OV::VGX::ControlValue(value), false, 0, nullptr, false);
        dialog.GetForm().OnControlMessage(id, 100001, nullptr);
    }
    static void Choose(SliceExpandDialog& dialog, int32_t denominator)
    {
        // The menu's item ids are the denominators themselves, so 8 selects the item reading 8,
        // not the eighth item. A failed assertion leaves only this helper: the message is not sent
        // and the calling test goes on.
        ASSERT_TRUE(Menu(dialog)->GetMenu().SelectItemById(denominator));
        dialog.GetForm().OnControlMessage(Form::DenominatorMenu, 100001, nullptr);
    }
    // A left click at the middle of a control of the dialog's form.
    void ClickAt(SliceExpandDialog& dialog, int32_t id)
    {
        // Needs the dialog on screen, which is why the tests call it only from inside the modal
        // loop's script.
        const OV::UIA::Rect rect = dialog.GetForm().FindControl(id)->GetRect();
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        // Button events go to the dialog's drawing surface, while a close request goes to the
        // handle of the dialog itself.
        window::WindowId surface = dialog.GetSurface().GetHandle();
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectButton(surface, 1, false, x, y);
        screen->Dispatch();
    }

    Remembered kept{};
};

} // namespace SliceExpandTesting

using SliceExpandTesting::SliceExpand;
using SliceExpandTesting::Form;

TEST_F(SliceExpand, TheFirstOpeningShowsTheDefaultOptionsWithTheTriggerOptionsHidden)
{
    // The two -1 arguments stand for no given measure, so the remembered 4/4 is used.
    SliceExpandDialog dialog(&resources, -1, -1, 2000.0);
    const Form& form = dialog.GetForm();
    // Cancel is the result from the start, before the dialog has run.
    EXPECT_EQ(form.result, Form::CancelResult);
    EXPECT_EQ(form.numerator, 4);
    EXPECT_EQ(form.denominator, 4);
    EXPECT_EQ(form.baseKey, 36);
    EXPECT_TRUE(form.createEnvelopes);
    EXPECT_TRUE(form.saveMidi);
    EXPECT_FALSE(form.sliceTrigger);
    EXPECT_FALSE(form.internalOnly);
    // Attack, release and stretch have no member in Remembered: they start from these defaults at
    // each opening.
    EXPECT_FLOAT_EQ(form.attack, 0.75f);
    EXPECT_FLOAT_EQ(form.release, 12.5f);
    EXPECT_FLOAT_EQ(form.stretch, 0.0f);
    // The controls show them.
    const std::pair<int32_t, uint32_t> switches[] = {{Form::CreateEnvelopesSwitch, 1},
                                                     {Form::SaveMidiSwitch, 1},
                                                     {Form::SliceTriggerSwitch, 0},
                                                     {Form::InternalOnlySwitch, 0}};
    for (auto [id, state] : switches) {
        ASSERT_NE(Switch(dialog, id), nullptr) << id;
        EXPECT_EQ(Switch(dialog, id)->GetState(), state) << id;
    }
    // 0.75 and 12.5 are exact in binary, so the form's floats and the fields' doubles can be
    // compared without rounding trouble.
    const std::pair<int32_t, double> fields[] = {{Form::NumeratorField, 4.0}, {Form::BaseKeyField, 36.0},
                                                 {Form::AttackField, 0.75},   {Form::ReleaseField, 12.5},
                                                 {Form::StretchField, 0.0}};
    for (auto [id, value] : fields) {
        ASSERT_NE(Field(dialog, id), nullptr) << id;
        EXPECT_DOUBLE_EQ(Field(dialog, id)->value.ToDouble(), value) << id;
    }
    const OV::VGX::PopupMenu& menu = Menu(dialog)->GetMenu();
    // Fatal on a wrong count, because the loop below dereferences six items.
    ASSERT_EQ(menu.GetItemCount(), 6u);
    // Each text is padded to four characters, and the padding is part of the comparison.
    const std::pair<const char*, int32_t> items[] = {{" 1  ", 1}, {" 2  ", 2},  {" 4  ", 4},
                                                     {" 8  ", 8}, {"16  ", 16}, {"32  ", 32}};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(menu.GetItem(i)->text, items[i].first);
        EXPECT_EQ(menu.GetItem(i)->id, items[i].second);
    }
    // The selected item is null when nothing is chosen, so this guards the dereference on the next
    // line.
    ASSERT_NE(menu.GetItem(menu.GetSelectedIndex()), nullptr);
    EXPECT_EQ(menu.GetItem(menu.GetSelectedIndex())->id, 4);
    // 4/4 is four quarter notes; over a length of 2000 milliseconds that makes 120 a minute.
    EXPECT_EQ(Tempo(dialog), "120.00");
    for (int32_t id : {Form::InternalOnlySwitch, Form::TriggerLabelA, Form::TriggerLabelB}) {
        EXPECT_FALSE(dialog.GetForm().FindControl(id)->IsVisible()) << id;
        EXPECT_FALSE(dialog.GetForm().FindControl(id)->IsEnabled()) << id;
    }
}

TEST_F(SliceExpand, TheTempoFollowsTheMeasureOverTheLengthAndIsADashWithoutOne)
{
    struct Case {
        int32_t numerator, denominator;
        double length;
        const char* shown;
    };
    // The tempo works out as 240000 * numerator / denominator / length: 3/8 over 1000 gives 90,
    // and 7/16 over 875 gives 120. A zero or negative length gives the dash. So does a denominator
    // of 0, which shows that 0 is not replaced by the remembered 4 as -1 is; otherwise that case
    // would read 120.00.
    const Case cases[] = {
        {3, 8, 1000.0, "90.00"}, {4, 4, 2000.0, "120.00"}, {7, 16, 875.0, "120.00"},
        {4, 4, 0.0, "-"},        {4, 0, 2000.0, "-"},      {4, 4, -5.0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " over " << c.length);
        SliceExpandDialog dialog(&resources, c.numerator, c.denominator, c.length);
        EXPECT_EQ(Tempo(dialog), c.shown);
    }
    // The numerator typed and the denominator chosen update it.
    SliceExpandDialog dialog(&resources, -1, -1, 1000.0);
    // Starting from the remembered 4/4 over 1000, the tempo is 240; the 3 makes it 180 and the 8
    // then makes it 90. The final text is therefore right only if both changes counted.
    Type(dialog, Form::NumeratorField, 3);
    EXPECT_EQ(dialog.GetForm().numerator, 3);
    Choose(dialog, 8);
    EXPECT_EQ(dialog.GetForm().denominator, 8);
    EXPECT_EQ(Tempo(dialog), "90.00");
}

TEST_F(SliceExpand, TheInternalOnlySwitchFollowsTheSliceTriggerOptionAndKeepsItsValue)
{
    // Must come before the dialog is constructed, since the options are taken over at
    // construction.
    Remember({true, true, true, true, 36, 4, 4});
    SliceExpandDialog dialog(&resources, -1, -1, 1000.0);
    // The same pointer is checked after both toggles: the control is hidden and shown again, not
    // replaced.
    OV::VGX::Control* internal = dialog.GetForm().FindControl(Form::InternalOnlySwitch);
    EXPECT_TRUE(internal->IsVisible());
    EXPECT_TRUE(internal->IsEnabled());
    Toggle(dialog, Form::SliceTriggerSwitch, false);
    EXPECT_FALSE(dialog.GetForm().sliceTrigger);
    for (int32_t id : {Form::InternalOnlySwitch, Form::TriggerLabelA, Form::TriggerLabelB}) {
        EXPECT_FALSE(dialog.GetForm().FindControl(id)->IsVisible()) << id;
        EXPECT_FALSE(dialog.GetForm().FindControl(id)->IsEnabled()) << id;
    }
    // Hiding must not clear the choice: both the switch and the form's own value stay on while the
    // option is out of sight.
    EXPECT_EQ(Switch(dialog, Form::InternalOnlySwitch)->GetState(), 1u);
    EXPECT_TRUE(dialog.GetForm().internalOnly);
    Toggle(dialog, Form::SliceTriggerSwitch, true);
    EXPECT_TRUE(internal->IsVisible());
    EXPECT_TRUE(internal->IsEnabled());
}

TEST_F(SliceExpand, AnUnknownRememberedDenominatorLeavesTheMenuWithoutAChoice)
{
    // 3 is not among the menu's ids 1, 2, 4, 8, 16 and 32.
    Remember({true, true, false, false, 36, 4, 3});
    SliceExpandDialog dialog(&resources, -1, -1, 1000.0);
    const OV::VGX::PopupMenu& menu = Menu(dialog)->GetMenu();
    EXPECT_EQ(menu.GetItem(menu.GetSelectedIndex()), nullptr);
    // The form keeps the unknown value rather than falling back to a listed one.
    EXPECT_EQ(dialog.GetForm().denominator, 3);
    // A menu message without a chosen item leaves the denominator.
    dialog.GetForm().OnControlMessage(Form::DenominatorMenu, 100001, nullptr);
    EXPECT_EQ(dialog.GetForm().denominator, 3);
}

TEST_F(SliceExpand, OnlyExpandRemembersTheOptionsCancelAndTheCloseBoxForgetThem)
{
    const Remembered before = Stored();
    // Differs from the fixture's options in every member, so an option that is wrongly stored, or
    // wrongly left out, shows up in the comparison.
    const Remembered changed{false, false, true, true, 48, 3, 8};
    enum Way { Cancel, CloseBox, Expand };
    struct Case {
        const char* what;
        Way way;
        int32_t result;
        Remembered after;
    };
    const Case cases[] = {{"Cancel", Cancel, Form::CancelResult, before},
                          {"the close box", CloseBox, Form::CancelResult, before},
                          {"Expand!", Expand, Form::ExpandResult, changed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from the same options, so the cases do not depend on their order.
        Remember(before);
        SliceExpandDialog dialog(&resources, -1, -1, 1000.0);
        // The script is only registered here; it runs while Run below is in its modal loop, with
        // the dialog open.
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            Toggle(dialog, Form::CreateEnvelopesSwitch, false);
            Toggle(dialog, Form::SaveMidiSwitch, false);
            // Comes before the internal-only switch, which is hidden and disabled until this
            // option is on.
            Toggle(dialog, Form::SliceTriggerSwitch, true);
            Toggle(dialog, Form::InternalOnlySwitch, true);
            Type(dialog, Form::BaseKeyField, 48);
            Type(dialog, Form::NumeratorField, 3);
            Choose(dialog, 8);
            Type(dialog, Form::AttackField, 2.5);
            Type(dialog, Form::ReleaseField, 40);
            Type(dialog, Form::StretchField, 25);
            switch (c.way) {
            case Cancel: ClickAt(dialog, Form::CancelButton); break;
            case CloseBox: screen->InjectCloseRequest(dialog.GetHandle()); break;
            case Expand: ClickAt(dialog, Form::ExpandButton); break;
            }
        });
        // The count is compared before and after the run, so failures counted earlier do not
        // matter.
        const int failed = screen->FailedModalLoops();
        // Run returns 1 for all three ways out, so an opener has to read the form's result to tell
        // "Expand!" from "Cancel".
        EXPECT_EQ(dialog.Run(controller, "Slice Expand"), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ended";
        EXPECT_EQ(dialog.GetForm().result, c.result);
        EXPECT_EQ(Stored(), c.after);
        // What the opener reads after the dialog.
        EXPECT_FLOAT_EQ(dialog.GetForm().attack, 2.5f);
        // These typed values stay in the form even after "Cancel" or the close box; only the
        // remembered options are held back.
        EXPECT_FLOAT_EQ(dialog.GetForm().release, 40.0f);
        // The field takes a percentage and the form holds a fraction: 25 typed becomes 0.25.
        EXPECT_FLOAT_EQ(dialog.GetForm().stretch, 0.25f);
        // The next opening shows what is remembered, and the three
        // unremembered values at their defaults.
        SliceExpandDialog next(&resources, -1, -1, 1000.0);
        EXPECT_EQ(next.GetForm().baseKey, c.after.baseKey);
        EXPECT_EQ(next.GetForm().numerator, c.after.numerator);
        EXPECT_EQ(Switch(next, Form::CreateEnvelopesSwitch)->GetState(), c.after.createEnv ? 1u : 0u);
        EXPECT_FLOAT_EQ(next.GetForm().attack, 0.75f);
        EXPECT_FLOAT_EQ(next.GetForm().release, 12.5f);
        EXPECT_FLOAT_EQ(next.GetForm().stretch, 0.0f);
    }
}
