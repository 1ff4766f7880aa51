// The form controller's binding of knobs, faders, value fields, menu
// buttons and switches to engine parameters, against a real engine whose
// parameter calls the hub records: what each control writes, in which
// order, with which undo step, and what a refresh reads into it.
#include "VantrelUI/forms/FormControlBindings.h"
#include "tests/VantrelUI/controls/BindingPanel.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BindingTesting {

// Three knobs of the same size and the same form 1 stand side by side, so one test can compare
// knobs that differ only in how they are set up. The number on the form line has to equal
// KnobPanelId, because ShowPanel is handed both.
const char* const KnobPanel = R"(
form 61201
size 320 60

control 7 ComboKnob
    rect 10 10 97 49
    form 1

control 8 ComboKnob
    rect 110 10 197 49
    form 1

control 9 ComboKnob
    rect 210 10 297 49
    form 1
)";
// Also the form number expected in the undo step that a knob records.
constexpr int32_t KnobPanelId = 61201;
// Knob 7's selector centre in the window.
constexpr int32_t KnobX = 10 + 19, KnobY = 10 + 19;
constexpr int32_t Cutoff = 15;

// Form 36 is the master strip's: its fader 2 names its undo step after the
// router intensity.
const char* const FaderPanel = R"(
form 36
size 260 120

control 2 ComboFader
    rect 120 10 137 98
    class ComboFaderSubFormUni
    form 98

control 5 ComboFader
    rect 10 30 97 46
    class ComboFaderSubFormUni
    form 42
)";

// Tests pass 61203 to ShowPanel as a literal, so a change of the form line has to be made there
// too.
const char* const FieldPanel = R"(
form 61203
size 160 40

control 5 ValueEditEx
    rect 10 10 110 24
)";
constexpr int32_t FieldParameter = 250;

using Binding = BindingWindow;

// Drives the knob by real mouse events. The record is not cleared after setup, so the walk from
// index 0 further down also requires that binding the knob and setting its value leave no calls
// behind.
TEST_F(Binding, AKnobTurnWritesItsParameterThenTheUndoStepThenTheAutomationFollowUp)
{
    ShowPanel(KnobPanelId, KnobPanel);
    // ShowPanel can fail fatally inside itself, which in GoogleTest ends only the helper. Without
    // this check the test would go on with a panel that was never shown.
    ASSERT_FALSE(HasFatalFailure());
    ComboKnob* knob = FindBound<ComboKnob>(7);
    ASSERT_NE(knob, nullptr);
    knob->SetParameterId(Cutoff);
    // Starting from 0 makes the upward drag end above it, which the check on v relies on.
    knob->SetValue(0.0f);
    Press(Left, KnobX, KnobY);
    Move(KnobX, KnobY - 15, LeftHeld);
    Move(KnobX, KnobY - 30, LeftHeld);
    Release(Left, KnobX, KnobY - 30);
    const float v = knob->GetValue();
    ASSERT_GT(v, 0.0f);
    ASSERT_EQ(calls.Of("undo").size(), 1u) << "one undo step, when the gesture ends";
    // The record is groups of four calls, one per move, then five for the release. One group would
    // give 4 + 5 = 9 calls, so at least 10 demands two groups, 13 calls. The check also has to
    // precede the next line, since stepping back five from the end of a shorter vector is
    // undefined.
    ASSERT_GE(calls.calls.size(), 10u) << "the moves wrote too";
    const std::vector<Call> last(calls.calls.end() - 5, calls.calls.end());
    // The undo step sits between the change hook and the write to 327, and names the form and
    // control that were turned. The write to 327 carries the knob's value again, with the knob's
    // parameter id in the place of the variant.
    EXPECT_EQ(last, (std::vector<Call>{Set(Cutoff, v, Address, 0), Get(ValueForm::Display, Cutoff, Address, 0),
                                       Call{"changed"}, Undo(Address, 0, KnobPanelId, 7),
                                       Set(327, v, Address, Cutoff)}));
    // Every move before it: the parameter, its text, the hook, the
    // follow-up, and no undo step.
    for (size_t i = 0; i + 5 < calls.calls.size(); i += 4) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls.calls[i].kind, "set");
        EXPECT_EQ(calls.calls[i].a, Cutoff);
        EXPECT_EQ(calls.calls[i + 1], Get(ValueForm::Display, Cutoff, Address, 0));
        EXPECT_EQ(calls.calls[i + 2], Call{"changed"});
        EXPECT_EQ(calls.calls[i + 3].kind, "set");
        EXPECT_EQ(calls.calls[i + 3].a, 327);
        EXPECT_EQ(calls.calls[i + 3].d, Cutoff) << "the parameter as variant";
        EXPECT_EQ(calls.calls[i + 3].b, calls.calls[i].b) << "the same value";
    }
}

// Events are handed to the controller directly, without opening a menu, so the record holds just
// what the handler itself does.
TEST_F(Binding, CaptionMenuChoicesWriteTheSecondParameterOrTheSendTarget)
{
    ShowPanel(KnobPanelId, KnobPanel);
    ASSERT_FALSE(HasFatalFailure());
    constexpr int32_t SyncParameter = 60;
    ComboKnob* tempo = FindBound<ComboKnob>(7);
    ComboKnob* send = FindBound<ComboKnob>(8);
    ComboKnob* plain = FindBound<ComboKnob>(9);
    // All three knobs get the same main parameter, so differences between the cases come only from
    // the caption menu set up below.
    for (ComboKnob* knob : {tempo, send, plain}) {
        ASSERT_NE(knob, nullptr);
        knob->SetParameterId(Cutoff);
    }
    tempo->SetSecondaryParameter(SyncParameter, true);
    send->SetAuxTargetMenu();
    struct Case {
        const char* what;
        ComboKnob* knob;
        int32_t item;
        std::vector<Call> expected;
    };
    // Choosing a note value also reads the knob's own text again and calls the change hook, while
    // the send target is a single write. None of the cases expects an undo step or a write to 327.
    const Case cases[] = {
        {"mode 1: the second parameter", tempo, 5,
         {SetInteger(SyncParameter, 5, Address, 0), Get(ValueForm::Display, Cutoff, Address, 0), Call{"changed"}}},
        {"mode 2: the send target", send, 2, {SetInteger(277, 2, Address, 0)}},
        {"no caption menu: nothing", plain, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.Clear();
        bound->OnComboKnobEvent({1000, nullptr, 0, 0, c.knob, ComboUnitChosen, c.item, false});
        EXPECT_EQ(calls.calls, c.expected);
    }
    calls.Clear();
    bound->OnComboKnobEvent({1000, nullptr, 0, 0, tempo, ComboRightReleased, -1, false});
    EXPECT_TRUE(calls.calls.empty()) << "a right-button release writes nothing";
}

// The fader's sequence differs from the knob's in one point: no display text is read between the
// write and the change hook.
TEST_F(Binding, FadersRecordTheirUndoStepExceptForSlotParameters)
{
    ShowPanel(36, FaderPanel);
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* what;
        int32_t fader, parameter;
        bool final;
        std::vector<Call> undo;
    };
    // Parameters 142 to 147 record no undo step even when the gesture ends, so both ends of that
    // range and 148 beyond it are tried. Control 2 of form 36 does record one, but under
    // RouterIntensityBindingForm and control 0 instead of its own numbers.
    const Case cases[] = {
        {"a gesture's end", 5, 20, true, {Undo(Address, 0, 36, 5)}},
        {"a move", 5, 20, false, {}},
        {"a parameter kept per rack slot", 5, 145, true, {}},
        {"the first kept per slot", 5, 142, true, {}},
        {"the last kept per slot", 5, 147, true, {}},
        {"just past them", 5, 148, true, {Undo(Address, 0, 36, 5)}},
        {"form 36's control 2", 2, 20, true, {Undo(Address, 0, RouterIntensityBindingForm, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComboFader* fader = FindBound<ComboFader>(c.fader);
        ASSERT_NE(fader, nullptr);
        fader->SetParameterId(c.parameter);
        // Setting the value comes before the clear so that only the event's calls are compared.
        // Expected values are read back from the fader, so they match whatever it holds after
        // SetValue.
        fader->SetValue(0.25f);
        calls.Clear();
        bound->OnComboFaderEvent({1000, nullptr, 0, 0, fader, ComboValueChanged, c.final});
        // The optional undo step goes in before the last element because the write to 327 follows
        // in every case, with or without undo.
        std::vector<Call> expected{Set(c.parameter, fader->GetValue(), Address, 0), Call{"changed"}};
        expected.insert(expected.end(), c.undo.begin(), c.undo.end());
        expected.push_back(Set(327, fader->GetValue(), Address, c.parameter));
        EXPECT_EQ(calls.calls, expected);
    }
}

TEST_F(Binding, AValueFieldWritesItsValueTimesTheDivisorPlusAHalfTruncated)
{
    ShowPanel(61203, FieldPanel);
    ASSERT_FALSE(HasFatalFailure());
    ValueEditEx* field = FindBound<ValueEditEx>(5);
    ASSERT_NE(field, nullptr);
    field->GetFieldForm()->boundParameter = FieldParameter;
    // The last argument is the divisor: at 100, a shown 1.0 is written as 100.
    field->SetRange(nullptr, -10000, 10000, 100);
    OV::VGX::ValueEditControl* box = field->GetFieldForm()->box;
    struct Case {
        double shown;
        int32_t written;
    };
    // Truncation goes toward zero after the half is added. 0.125 gives 12.5 + 0.5 = 13, and -0.125
    // gives -12.5 + 0.5 = -12. -2.5 gives -250 + 0.5 = -249.5, written as -249, where rounding
    // down would give -250.
    for (Case c : {Case{0.125, 13}, Case{-0.125, -12}, Case{1.0, 100}, Case{0.004, 0}, Case{-0.006, 0},
                   Case{-2.5, -249}}) {
        SCOPED_TRACE(c.shown);
        box->SetValue(OV::VGX::ControlValue(c.shown), false, 0, nullptr, true);
        calls.Clear();
        bound->OnValueEditEvent({0, nullptr, field, true});
        EXPECT_EQ(calls.calls, (std::vector<Call>{SetInteger(FieldParameter, c.written, Address, 0), Call{"changed"}}));
    }
}

TEST_F(Binding, AFieldBeingTypedIntoKeepsItsTextUntilEditingEnds)
{
    ShowPanel(61203, FieldPanel);
    ASSERT_FALSE(HasFatalFailure());
    ValueEditEx* field = FindBound<ValueEditEx>(5);
    ASSERT_NE(field, nullptr);
    ValueEditSubForm* form = field->GetFieldForm();
    form->boundParameter = FieldParameter;
    field->SetRange(nullptr, 0, 10000, 100);
    // The engine's answer of 250 divided by 100 is shown as 2.5. That it equals the parameter's id
    // has no meaning.
    calls.answers[{int32_t(ValueForm::Normalized), FieldParameter}] = ParameterValue::Integer(250);
    struct Case {
        const char* what;
        uint32_t state;
        bool alwaysUpdate;
        double shown;
    };
    for (Case c : {Case{"typing", OV::VGX::ValueTyping, false, 0.5}, Case{"dragging", OV::VGX::ValueDragging, false, 0.5},
                   Case{"typing, but the form updates always", OV::VGX::ValueTyping, true, 2.5},
                   Case{"editing ended", OV::VGX::ValueIdle, false, 2.5}}) {
        SCOPED_TRACE(c.what);
        // Every case starts from 0.5, so a refresh that was held back leaves 0.5 and one that went
        // through shows 2.5.
        form->box->SetValue(OV::VGX::ControlValue(0.5), false, 0, nullptr, true);
        form->box->editState = c.state;
        form->alwaysUpdate = c.alwaysUpdate;
        bound->UpdateValueEdit(field);
        EXPECT_DOUBLE_EQ(form->box->value.ToDouble(), c.shown);
    }
    // Leaves the field idle whichever case the table ends with; in the present order the last case
    // has already set both.
    form->box->editState = OV::VGX::ValueIdle;
    form->alwaysUpdate = false;
}

TEST_F(Binding, SwitchesAndMenuButtonsFindTheirParameterInTheBindingTable)
{
    // Form 32's controls 23 and 26 are bound in the table.
    int32_t switchParameter = 0, menuParameter = 0, sync = 0;
    // The ids come from the table itself, so the test keeps working when an entry is bound to
    // another parameter. It needs the real form number 32 for that, both here and in the panel.
    LookupFormControlParameter(32, 23, &switchParameter, &sync);
    LookupFormControlParameter(32, 26, &menuParameter, &sync);
    ASSERT_NE(switchParameter, 0);
    ASSERT_NE(menuParameter, 0);
    ShowPanel(32, R"(
form 32
size 200 60

control 23 Switch
    rect 10 10 60 30

control 26 ButtonMenu
    rect 80 10 180 30
)");
    ASSERT_FALSE(HasFatalFailure());
    auto* toggle = FindBound<OV::VGX::SwitchControl>(23);
    auto* button = FindBound<OV::VGX::ButtonMenu>(26);
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(button, nullptr);

    // Any state other than 0 is written as 1, not as the state's own number.
    for (auto [state, written] : {std::pair{0u, 0}, {1u, 1}, {2u, 1}, {255u, 1}}) {
        SCOPED_TRACE(state);
        toggle->SetState(state);
        calls.Clear();
        bound->OnSwitchEvent(toggle);
        EXPECT_EQ(calls.calls, (std::vector<Call>{SetInteger(switchParameter, written, Address, 0)}))
            << "no change hook, no undo step";
    }
    // 0x100 is not zero as an integer, but its low byte is, so the switch goes off. The expected
    // states alternate 0, 1, 0, so a refresh that did nothing could not pass.
    for (auto [value, state] : {std::pair{0x100, 0u}, {2, 1u}, {0, 0u}}) {
        SCOPED_TRACE(value);
        calls.answers[{int32_t(ValueForm::Normalized), switchParameter}] = ParameterValue::Integer(value);
        bound->UpdateSwitch(toggle);
        EXPECT_EQ(toggle->GetState(), state) << "the low byte decides";
    }

    OV::VGX::PopupMenu& menu = button->GetMenu();
    // The ids 4 and 9 differ from the positions 0 and 1, which shows that the id is what gets
    // written and looked up.
    menu.AppendItem("four", nullptr, 4);
    menu.AppendItem("nine", nullptr, 9);
    calls.Clear();
    bound->OnButtonMenuEvent(&menu);
    EXPECT_TRUE(calls.calls.empty()) << "a menu without selection writes nothing";
    // The record is not cleared here, so the single expected call also proves that selecting an
    // item writes nothing by itself.
    menu.SelectItemById(9);
    bound->OnButtonMenuEvent(&menu);
    EXPECT_EQ(calls.calls, (std::vector<Call>{SetInteger(menuParameter, 9, Address, 0)}));
    calls.answers[{int32_t(ValueForm::Normalized), menuParameter}] = ParameterValue::Integer(4);
    bound->UpdateButtonMenu(button);
    EXPECT_EQ(menu.GetSelectedIndex(), 0);
    EXPECT_EQ(button->item.GetText(), "four") << "the button shows the selected item";
}

TEST_F(Binding, AKnobWithoutSecondParameterLeavesItsCaptionMenuOnRefresh)
{
    ShowPanel(KnobPanelId, KnobPanel);
    ASSERT_FALSE(HasFatalFailure());
    constexpr int32_t SyncParameter = 60;
    ComboKnob* plain = FindBound<ComboKnob>(7);
    ComboKnob* synced = FindBound<ComboKnob>(8);
    plain->SetParameterId(Cutoff);
    synced->SetParameterId(Cutoff);
    synced->SetSecondaryParameter(SyncParameter, true);
    // Both knobs have a caption button, so the plain one does have a menu that a refresh could
    // disturb.
    ASSERT_NE(plain->GetKnobForm()->unitButton, nullptr);
    ASSERT_NE(synced->GetKnobForm()->unitButton, nullptr);
    OV::VGX::PopupMenu& plainMenu = plain->GetKnobForm()->unitButton->GetMenu();
    plainMenu.AppendItem("kept", nullptr, 5);
    plainMenu.SelectItemById(5);
    calls.answers[{int32_t(ValueForm::Normalized), Cutoff}] = ParameterValue::Float(0.75f);
    calls.answers[{int32_t(ValueForm::Display), Cutoff}] = ParameterValue::Text("1234 Hz");
    calls.answers[{int32_t(ValueForm::Normalized), SyncParameter}] = ParameterValue::Integer(5);

    calls.Clear();
    bound->UpdateComboKnob(plain);
    EXPECT_EQ(calls.calls, (std::vector<Call>{Get(ValueForm::Normalized, Cutoff, Address, 0),
                                              Get(ValueForm::Display, Cutoff, Address, 0)}));
    EXPECT_FLOAT_EQ(plain->GetKnobForm()->knob->GetValue(), 0.75f);
    EXPECT_EQ(plain->GetKnobForm()->valueText->GetText(), "1234 Hz");
    EXPECT_EQ(plainMenu.GetSelectedIndex(), 0) << "left as it was";

    calls.Clear();
    bound->UpdateComboKnob(synced);
    EXPECT_EQ(calls.calls, (std::vector<Call>{Get(ValueForm::Normalized, Cutoff, Address, 0),
                                              Get(ValueForm::Display, Cutoff, Address, 0),
                                              Get(ValueForm::Normalized, SyncParameter, Address, 0)}));
    // The test adds no items to this menu; they come with the second parameter's setup or its
    // refresh.
    OV::VGX::PopupMenu& syncMenu = synced->GetKnobForm()->unitButton->GetMenu();
    const OV::VGX::PopupMenuItem* selected = syncMenu.GetItem(syncMenu.GetSelectedIndex());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->id, 5) << "the note value of the second parameter";

    calls.Clear();
    // The value-only refresh skips the second parameter as well as the text.
    bound->UpdateComboKnobValue(synced);
    EXPECT_EQ(calls.calls, (std::vector<Call>{Get(ValueForm::Normalized, Cutoff, Address, 0)})) << "no text";
}

TEST_F(Binding, AVariantBelowZeroTakesThePanelModeAndEveryCallTheControllersAddress)
{
    ShowPanel(KnobPanelId, KnobPanel);
    ASSERT_FALSE(HasFatalFailure());
    // Three different numbers, so that a mix-up of mode, slot and group would show in the record.
    bound->mode = 1;
    bound->slot = 3;
    bound->group = 2;
    calls.Clear();
    bound->SetParameter(20, ParameterValue::Float(0.5f));
    bound->SetParameter(20, ParameterValue::Float(0.5f), 0);
    bound->GetParameterValue(20);
    bound->GetParameterValueRaw(20, 2);
    bound->GetParameterDisplay(20, -1);
    // A missing variant and -1 both become the panel's mode, 1. An explicit 0 stays 0, since only
    // values below zero are replaced, and 2 stays 2.
    EXPECT_EQ(calls.calls, (std::vector<Call>{Set(20, 0.5f, Address, 1), Set(20, 0.5f, Address, 0),
                                              Get(ValueForm::Normalized, 20, Address, 1),
                                              Get(ValueForm::Native, 20, Address, 2),
                                              Get(ValueForm::Display, 20, Address, 1)}));
    for (auto [slot, group] : calls.slots) {
        EXPECT_EQ(slot, 3);
        EXPECT_EQ(group, 2);
    }
    // The address of the moment.
    bound->address = Address + 1;
    // The address is looked up at each call, so the change takes effect without showing the panel
    // again; the variant still comes from the mode.
    calls.Clear();
    bound->SetParameter(20, ParameterValue::Float(0.5f));
    EXPECT_EQ(calls.calls, (std::vector<Call>{Set(20, 0.5f, Address + 1, 1)}));
}

TEST_F(Binding, BindingAKnobToAParameterOnlyStoresItsId)
{
    ShowPanel(KnobPanelId, KnobPanel);
    ASSERT_FALSE(HasFatalFailure());
    ComboKnob* knob = FindBound<ComboKnob>(7);
    knob->SetParameterId(Cutoff);
    knob->SetValue(0.25f);
    knob->SetValueText("old");
    calls.Clear();
    // The knob starts at Cutoff, so this covers a change of id, a repeat of the same id, the
    // change back and another repeat.
    for (int32_t id : {16, 16, Cutoff, Cutoff}) {
        SCOPED_TRACE(id);
        knob->SetParameterId(id);
        EXPECT_EQ(knob->GetParameterId(), id);
        EXPECT_FLOAT_EQ(knob->GetKnobForm()->knob->GetValue(), 0.25f) << "shown until the controller updates it";
        EXPECT_EQ(knob->GetKnobForm()->valueText->GetText(), "old");
    }
    EXPECT_TRUE(calls.calls.empty()) << "nothing read from the engine";
    knob->SetParameterId(16);
    // 0.5 differs from the 0.25 still shown, so the last check proves that the update, not the
    // binding, brought the value in.
    calls.answers[{int32_t(ValueForm::Normalized), 16}] = ParameterValue::Float(0.5f);
    bound->UpdateComboKnob(knob);
    EXPECT_FLOAT_EQ(knob->GetKnobForm()->knob->GetValue(), 0.5f);
}

} // namespace BindingTesting
