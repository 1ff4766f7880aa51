// The parameter knob on one of the module's knob forms: the tuning knob's
// semitone steps and Shift's free movement, the value texts of free knobs
// by divisor, the fixed text, the context menu filled once (all sources, or
// only the external ones for targets the modulators cannot reach), and the
// drops of modulation modules and automation sources on the engine.
#include "engine/modules/ModulatorRecords.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/frame/MenuItems.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ComboKnobTesting {

using namespace ParameterControlsTesting;

// The rectangle's corner (10, 10) is also built into KnobX, KnobY and the unit button's pixel
// position, and the context menu test gives its own knobs the same rectangle, so a change here has
// to be carried to those places.
const char* const KnobForm = R"(
form 61101
size 120 60

control 7 ComboKnob
    rect 10 10 97 49
    form 1
)";

// The knob selector's centre in the window: the control's corner plus the
// knob's place in form 1.
constexpr int32_t KnobX = 10 + 19, KnobY = 10 + 19;

// A tag whose modulation target lies below 70, and one at 70 or above.
int32_t TagWithTarget(bool externalOnly)
{
    for (int32_t tag = FirstParameterTag; tag <= LastParameterTag; ++tag) {
        const int32_t target = GetModulationDestination(tag);
        // A negative target has to be turned away first: it lies below FirstExternalOnlyTarget, so
        // the second comparison alone would pass a tag without a destination as one the modulators
        // reach.
        if (target >= 0 && (target >= FirstExternalOnlyTarget) == externalOnly)
            return tag;
    }
    // 0 reports that no tag in the range matched; the tests also use it as the tag of an unbound
    // knob, so a caller that needs a real target has to check for it.
    return 0;
}

// A fixture is built anew for each test, so the knob starts unbound on form 1 and the list of
// heard events starts empty.
struct KnobWindow : public ParameterControlsWindow {
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        // A failed ASSERT inside a called function returns from that function alone. Without this
        // check, and the one after Show, the setup would go on with a window or form that was
        // never made.
        if (HasFatalFailure())
            return;
        Show(61101, KnobForm);
        if (HasFatalFailure())
            return;
        knob = Find<ComboKnob>(7);
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(knob->GetKnobForm(), nullptr);
        // The recorder listens to this knob alone; the knobs the context menu test puts in its
        // place are not given a listener.
        knob->AddListener(&heard);
    }
    // Up by pixels from the knob's centre, with the modifier state held.
    void Drag(int32_t pixels, uint32_t state)
    {
        Press(Left, KnobX, KnobY, state);
        // The move is split in two so that a gesture gives several value changes before its
        // release. For 30 pixels y runs 29, 14, -1, which ends just above the window, and the knob
        // has to follow the pointer there. Moves carry LeftHeld in their state, the press and
        // release do not.
        Move(KnobX, KnobY - pixels / 2, state | LeftHeld);
        Move(KnobX, KnobY - pixels, state | LeftHeld);
        Release(Left, KnobX, KnobY - pixels, state);
    }
    std::string ValueText() const { return knob->GetKnobForm()->valueText->GetText(); }

    ComboKnob* knob = nullptr;
    Heard<ComboEvent> heard;
};


TEST_F(KnobWindow, TheTuneKnobStepsInSemitonesAndMovesFreelyWithShift)
{
    knob->BindParameter(TuneTag, false);
    EXPECT_EQ(knob->GetKnobForm()->nameText->GetText(), GetEngineParameterName(TuneTag));
    // The selector inside the form counts 2400 positions and the knob itself 24 steps, so one
    // semitone spans 100 selector positions. That leaves room for Shift to stop between semitones.
    EXPECT_EQ(knob->GetKnobForm()->knob->GetStepCount(), 2400);
    EXPECT_EQ(knob->GetKnobStepCount(), 24);
    struct Case {
        uint32_t state;
        bool snaps;
    };
    for (Case c : {Case{0, true}, Case{window::StateShift, false}}) {
        SCOPED_TRACE(c.state);
        // The first case leaves the knob turned up, so each case starts again from 0. Clearing the
        // records after SetValue leaves just those of the drag to be judged.
        knob->SetValue(0.0f);
        heard.records.clear();
        Drag(30, c.state);
        ASSERT_GE(heard.records.size(), 2u);
        // The bound leaves out the last record, which is the release and is checked separately
        // below. Writing i + 1 on the left avoids subtracting from an unsigned size.
        for (size_t i = 0; i + 1 < heard.records.size(); ++i) {
            EXPECT_EQ(heard.records[i].kind, ComboValueChanged);
            EXPECT_FALSE(heard.records[i].final) << "only the release ends the gesture";
        }
        const ComboEvent& last = heard.records.back();
        EXPECT_TRUE(last.final);
        EXPECT_EQ(last.sourceMessage, OV::UIA::EventMouseButton);
        EXPECT_EQ(last.control, knob);
        const float value = knob->GetValue();
        // This has to hold before the rounding checks mean anything: a knob that never moved would
        // stand at 0, which is a whole semitone too.
        EXPECT_GT(value, 0.0f);
        // The value runs from 0 to 1 over 24 semitones, so 0.125 is semitone 3 and one selector
        // position of 1/2400 is 0.01 semitone. The 1e-3 limit below is well under that position,
        // while 1e-5 allows for float rounding.
        const double semitones = value * 24.0;
        const float shown = knob->GetKnobForm()->knob->GetValue();
        if (c.snaps) {
            EXPECT_NEAR(semitones, std::round(semitones), 1e-5) << "whole semitones";
            EXPECT_FLOAT_EQ(shown, value) << "the knob snaps visibly on release";
        } else {
            EXPECT_GT(std::fabs(semitones - std::round(semitones)), 1e-3) << "Shift moves between semitones";
            // The flag is read after the release, so it has to outlast the gesture it describes.
            EXPECT_TRUE(knob->IsFineDrag());
            EXPECT_FLOAT_EQ(shown, value) << "and does not snap";
        }
    }
}

TEST_F(KnobWindow, AnotherFormKeepsTheValuesTextsAndBinding)
{
    struct Case {
        int32_t tag;
        const char* title;
    };
    // A bound knob shows its parameter's name again; an unbound one keeps
    // the title its panel gave it.
    for (Case c : {Case{TuneTag, GetEngineParameterName(TuneTag)}, Case{0, "Mix"}}) {
        SCOPED_TRACE(c.tag);
        // The case before leaves the knob on form 9, so each one goes back to form 1 to make the
        // later change a real one.
        knob->ChangeForm(1);
        knob->BindParameter(c.tag, true);
        knob->SetTitle(c.title);
        knob->SetValue(0.5f);
        // The indicator differs from the value, 0.75 against 0.5, so that a form change that mixed
        // up the knob and its ring would show.
        knob->SetIndicatorValue(0.75f);
        knob->SetValueText("12.0");
        knob->ChangeForm(9);
        EXPECT_EQ(knob->GetFormId(), 9);
        // The form is asked for after the change, so the checks read the controls of form 9 and
        // not those the values were first set on.
        const ComboKnobSubForm* form = knob->GetKnobForm();
        ASSERT_NE(form, nullptr);
        EXPECT_FLOAT_EQ(form->knob->GetValue(), 0.5f);
        EXPECT_FLOAT_EQ(form->ring->GetValue(), 0.75f);
        EXPECT_EQ(form->valueText->GetText(), "12.0");
        EXPECT_EQ(form->nameText->GetText(), c.title);
        EXPECT_EQ(knob->GetParameterId(), c.tag);
        EXPECT_EQ(form->knob->GetStepCount(), c.tag == TuneTag ? 2400 : 1024) << "the new knob takes the binding";
    }
}

TEST_F(KnobWindow, TheBaseParameterSetterOnlyStoresTheTag)
{
    // Panels that title their knobs themselves keep the title, the reset
    // value and the steps when they hand the tag to the combo control.
    knob->SetTitle("Level 1");
    knob->SetDefaultValue(0.25f);
    // The call goes through the base type's SetParameterId and not BindParameter. Binding the
    // tuning tag gives the knob 24 steps, as the first test shows, while here the count has to
    // stay 0.
    ComboControl& control = *knob;
    // The tag is set, set again unchanged and then taken away, and none of the three may touch the
    // title, reset value or steps.
    for (int32_t tag : {TuneTag, TuneTag, 0}) {
        SCOPED_TRACE(tag);
        control.SetParameterId(tag);
        EXPECT_EQ(knob->GetParameterId(), tag);
        EXPECT_EQ(knob->GetKnobForm()->nameText->GetText(), "Level 1");
        EXPECT_FLOAT_EQ(knob->GetKnobForm()->knob->GetDefaultValue(), 0.25f);
        EXPECT_EQ(knob->GetKnobStepCount(), 0);
    }
}

TEST_F(KnobWindow, FreeKnobsFormatTheirValueByTheDivisor)
{
    struct Case {
        float divisor;
        const char* format;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Position 0.75 of -100..100 is 50, shown divided by the divisor; a
    // divisor that is no usable ratio acts as 1.
    for (Case c : {Case{1, "%5.0f", "   50"}, Case{10, "%5.1f", "  5.0"}, Case{100, "%5.2f", " 0.50"},
                   Case{1000, "%5.3f", "0.050"}, Case{25000, "%5.3f", "0.002"}, Case{0, "%5.0f", "   50"},
                   Case{-10, "%5.0f", "   50"}, Case{nan, "%5.0f", "   50"}, Case{inf, "%5.0f", "   50"},
                   Case{-inf, "%5.0f", "   50"}, Case{1.001f, "%5.0f", "   50"}, Case{1.05f, "%5.0f", "   48"}}) {
        SCOPED_TRACE(c.divisor);
        knob->SetRange("Amount", -100, 100, c.divisor);
        EXPECT_EQ(knob->GetValueFormat(), c.format);
        // The steps come from the range alone, 100 - -100 = 200, whatever the divisor; the divisor
        // affects the text and its format. 50 / 25000 is 0.002 with three decimals, 50 / 1.001
        // still rounds to 50, and 50 / 1.05 = 47.6 rounds to 48.
        EXPECT_EQ(knob->GetKnobForm()->knob->GetStepCount(), 200);
        EXPECT_EQ(knob->GetKnobForm()->nameText->GetText(), "Amount");
        knob->SetValue(0.75f);
        // A click without a move leaves the value at 0.75 but runs a whole gesture through the
        // knob before its text is read.
        Press(Left, KnobX, KnobY);
        Release(Left, KnobX, KnobY);
        EXPECT_EQ(ValueText(), c.text);
    }
    // A script's widest range still counts its steps.
    knob->SetRange("Wide", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1);
    // The true distance is 4294967295, which does not fit an int32_t, so the count is held at
    // 2147483647 instead of wrapping to a negative number.
    EXPECT_EQ(knob->GetKnobForm()->knob->GetStepCount(), std::numeric_limits<int32_t>::max());
    // A fixed text stands in for every value text.
    knob->fixedValueText = "off";
    knob->SetValue(0.25f);
    Press(Left, KnobX, KnobY);
    Release(Left, KnobX, KnobY);
    EXPECT_EQ(ValueText(), "off");
    // The fixed text has to win on both routes: over the text of a gesture, checked above, and
    // over one handed in directly.
    knob->SetValueText("12.0");
    EXPECT_EQ(ValueText(), "off");
}

TEST_F(KnobWindow, TheUnitButtonShowsNoteValuesAndSendTargets)
{
    OV::VGX::ButtonMenu& button = *knob->GetKnobForm()->unitButton;
    EXPECT_FALSE(button.IsEnabled()) << "disabled until a menu mode";
    // Form 1's unit button: 15 x 15 at (71, 22) of the knob, a light panel
    // on which font 27 draws.
    constexpr int32_t Left = 10 + 71, Top = 10 + 22;
    constexpr uint32_t Panel = 0xFFB8C6CA;
    // Counts the pixels that differ from the plain panel in the button's inner 13 x 13, leaving
    // out its one pixel edge. The form is marked dirty and ticked first, since the pixels would
    // otherwise be those of an earlier frame.
    auto inked = [this] {
        form->SetDirtyFlag();
        Ticks(1);
        int32_t count = 0;
        for (int32_t y = Top + 1; y < Top + 14; ++y)
            for (int32_t x = Left + 1; x < Left + 14; ++x)
                count += Pixel(x, y) != Panel;
        return count;
    };
    // The empty button has to count 0, or the later checks for ink would pass on the panel itself.
    EXPECT_EQ(inked(), 0);
    knob->SetCaption("\xAE");
    knob->SetSecondaryParameter(302, false);
    EXPECT_EQ(knob->GetCaptionMode(), CaptionTempoSync);
    EXPECT_TRUE(button.IsEnabled());
    std::vector<MenuItems::Item> items = MenuItems::ItemsOf(button.GetMenu());
    // Note values start at index 2, so id n stands at index n + 1: id 14 at 15 and id 15 at 16,
    // which makes 17 items with the two ahead of them.
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items[0], (MenuItems::Item{"<default>", 0}));
    EXPECT_EQ(items[2], (MenuItems::Item{"whole", 1}));
    EXPECT_EQ(items[15], (MenuItems::Item{"64'th triplet", 14}));
    EXPECT_EQ(items[16], (MenuItems::Item{"256'th", 15}));
    // Ids 1 to 14 take the consecutive characters 0xA0 to 0xAD, so id 5 shows 0xA4. The caption
    // 0xAE is the character after them.
    for (int32_t id = 1; id <= 14; ++id)
        EXPECT_EQ(button.GetMenu().GetItem(id + 1)->shortText, std::string(1, char(0xA0 + id - 1))) << id;
    EXPECT_EQ(button.GetMenu().GetItem(0)->shortText, "\xAE") << "the default item shows the caption";
    struct Case {
        int32_t id;
        const char* shown;
    };
    // 0xA0 is the face's blank no-break space: ink there is the drawn note.
    for (Case c : {Case{1, "\xA0"}, Case{5, "\xA4"}, Case{0, "\xAE"}, Case{14, "\xAD"}}) {
        SCOPED_TRACE(c.id);
        knob->SelectCaptionItem(c.id);
        EXPECT_EQ(button.item.GetText(), c.shown);
        EXPECT_GT(inked(), 0) << "the unit font draws the note value or the unit mark";
    }
    // In the tempo mode an aux target is ignored, so the button keeps the character of id 14. The
    // same call takes effect once SetAuxTargetMenu has switched the mode.
    knob->SetAuxTarget(2);
    EXPECT_EQ(button.item.GetText(), "\xAD") << "not in send-target mode";
    knob->SetAuxTargetMenu();
    EXPECT_EQ(knob->GetCaptionMode(), CaptionSendTarget);
    EXPECT_EQ(MenuItems::ItemsOf(button.GetMenu()),
              (std::vector<MenuItems::Item>{{"<instrument>", -1}, {"---", -1}, {"aux 1", 0}, {"aux 2", 1}, {"aux 3", 2},
                                            {"aux 4", 3}}));
    // Targets count from 0 and their names from 1, so 2 shows as a3; -1 stands for the instrument
    // and shows as i.
    knob->SetAuxTarget(2);
    EXPECT_EQ(button.item.GetText(), "a3");
    knob->SetAuxTarget(-1);
    EXPECT_EQ(button.item.GetText(), "i");
}

TEST_F(KnobWindow, TheContextMenuIsFilledOnceWithTheSourcesTheTargetTakes)
{
    const int32_t internal = ComboKnobTesting::TagWithTarget(false);
    const int32_t externalOnly = ComboKnobTesting::TagWithTarget(true);
    ASSERT_NE(internal, 0);
    ASSERT_NE(externalOnly, 0);
    const std::vector<MenuItems::Item> allSources = {
        {"External Sources", -1}, {"LFOs", -1}, {"Envelopes", -1}, {"Others", -1}};
    struct Case {
        int32_t first, second;
        std::vector<MenuItems::Item> items;
    };
    // An empty item list marks the case where external sources alone are expected; there the test
    // checks the number of items, 8, instead of their names.
    for (const Case& c : {Case{externalOnly, internal, {}}, Case{internal, externalOnly, allSources}}) {
        SCOPED_TRACE(c.first);
        // A knob of its own each time: the menu is filled once per knob.
        form->DeleteControl(knob->GetId());
        // The pointer has to be replaced at once, as the knob it named has just been deleted. The
        // form holds the new one after AddControl, and the next pass deletes it through the form
        // by its id.
        knob = new ComboKnob;
        knob->SetId(8);
        knob->SetRect({10, 10, 97, 49});
        knob->SetFormId(1);
        form->AddControl(knob);
        // Without a controller the right click builds no menu, as the next test shows, so it is
        // set before the click.
        knob->controller = &panel;
        knob->BindParameter(c.first, false);
        Press(Right, KnobX, KnobY);
        Release(Right, KnobX, KnobY);
        ASSERT_TRUE(knob->IsMenuBuilt());
        EXPECT_NE(OV::VGX::PopupMenu::GetOpenTree(), nullptr);
        std::vector<MenuItems::Item> items = MenuItems::ItemsOf(knob->GetContextMenu());
        if (c.items.empty())
            EXPECT_EQ(items.size(), 8u) << "the external sources only";
        else
            EXPECT_EQ(items, c.items);
        // The open menu is found through a static call and not through the knob, so it has to be
        // closed before the next click or it would still count as open.
        OV::VGX::PopupMenu::CloseAll();
        // Bound anew, the knob keeps the menu it was given first.
        knob->BindParameter(c.second, false);
        Press(Right, KnobX, KnobY);
        Release(Right, KnobX, KnobY);
        EXPECT_EQ(MenuItems::ItemsOf(knob->GetContextMenu()), items);
        OV::VGX::PopupMenu::CloseAll();
    }
}

TEST_F(KnobWindow, NoMenuWithoutControllerTargetOrGroup)
{
    const int32_t internal = ComboKnobTesting::TagWithTarget(false);
    struct Case {
        bool controller;
        int32_t tag, group;
    };
    // Each case takes away one of the three conditions and keeps the other two: the controller,
    // then the bound tag, then the panel's group.
    for (Case c : {Case{false, internal, 0}, Case{true, 0, 0}, Case{true, internal, -1}}) {
        SCOPED_TRACE(c.tag);
        knob->controller = c.controller ? &panel : nullptr;
        panel.group = c.group;
        knob->BindParameter(c.tag, true);
        Press(Right, KnobX, KnobY);
        Release(Right, KnobX, KnobY);
        EXPECT_FALSE(knob->IsMenuBuilt());
        EXPECT_EQ(OV::VGX::PopupMenu::GetOpenTree(), nullptr);
    }
    // The records are not cleared between the cases, so the count covers the three right clicks
    // together: a knob that opens no menu still tells its listeners.
    const auto released = std::count_if(heard.records.begin(), heard.records.end(),
                                        [](const ComboEvent& event) { return event.kind == ComboRightReleased; });
    EXPECT_EQ(released, 3) << "each right release is told";
}

TEST_F(KnobWindow, ModuleDropsAreAskedWithoutEffectAndAddWhatTheTargetTakes)
{
    const int32_t internal = ComboKnobTesting::TagWithTarget(false);
    const int32_t externalOnly = ComboKnobTesting::TagWithTarget(true);
    knob->controller = &panel;
    const Group& group = *instrument->GetGroup(0);
    // Counts modulators in use, not targets: an internal one counts from its first target on. A
    // drop that gives a used modulator another target therefore leaves the number as it was.
    auto modulators = [&group] {
        int32_t count = 0;
        for (int32_t m = 0; m < Group::IntModCount; ++m)
            count += group.GetIntMod(m) != nullptr && group.GetIntMod(m)->targetCount > 0;
        for (int32_t m = 0; m < Group::ExtModCount; ++m)
            count += group.GetExtMod(m) != nullptr && group.GetExtMod(m)->IsUsed();
        return count;
    };
    struct Case {
        int32_t tag, code;
        bool accepted;
        int32_t added;
    };
    // A new LFO, a new external source, an existing modulator (never shown
    // as accepted), another category, and an LFO for a target that only
    // external sources reach.
    for (Case c : {Case{internal, 0x10100, true, 1}, Case{internal, 0x20107, true, 1},
                   Case{internal, 0x50000, false, 0}, Case{internal, 0x40200, false, 0},
                   Case{externalOnly, 0x10100, false, 0}, Case{externalOnly, 0x20107, true, 1}}) {
        SCOPED_TRACE(c.code);
        knob->BindParameter(c.tag, true);
        ModuleDragEntry entry{c.code};
        OV::UIA::DragEvent over{GetModuleDragFormat(), &entry, 0, KnobX, KnobY, nullptr, 0};
        // Taken anew in each pass, because what earlier drops added stays in the group.
        const int32_t before = modulators();
        knob->HandleEvent(OV::UIA::EventDragOver, &over);
        EXPECT_EQ(over.accepting == knob, c.accepted);
        EXPECT_EQ(modulators(), before) << "a drag over changes nothing";
        OV::UIA::DragEvent drop = over;
        // The drop is sent even where the drag over was refused, so the drop has to decide for
        // itself: the LFO on the external-only target adds nothing.
        knob->HandleEvent(OV::UIA::EventDrop, &drop);
        EXPECT_EQ(modulators(), before + c.added);
    }
    const IntMod* added = group.GetIntMod(0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->targets[0].target, GetModulationDestination(internal));
    // The first case's LFO took slot 0 with one target, and the drop of code 0x50000 gave it the
    // second, which the count of modulators could not show.
    EXPECT_EQ(added->targetCount, 2) << "the existing-modulator drop added its target all the same";
}

TEST_F(KnobWindow, AutomationDropsBindTheTagWhereThePanelTakesThem)
{
    knob->controller = &panel;
    AutomationDragData source{74, 1};
    struct Case {
        int32_t tag;
        bool panelTakes, accepted;
    };
    // The accepted case has to stay last: it leaves the knob bound to the tuning tag and the panel
    // taking drops, and the drop after the loop needs both.
    for (Case c : {Case{0, true, false}, Case{TuneTag, false, false}, Case{TuneTag, true, true}}) {
        SCOPED_TRACE(c.tag);
        knob->BindParameter(c.tag, true);
        panel.acceptsModulationDrops = c.panelTakes;
        OV::UIA::DragEvent over{GetAutomationDragFormat(), &source, 0, KnobX, KnobY, nullptr, 0};
        knob->HandleEvent(OV::UIA::EventDragOver, &over);
        EXPECT_EQ(over.accepting == knob, c.accepted);
    }
    // The drop binds the source to the tag at the panel's address and group.
    auto objects = [this] {
        // The two lists are added up, so the check holds whether the new object lands on the
        // instrument or on its group.
        return instrument->automation.GetCount() + instrument->GetGroup(0)->automation.GetCount();
    };
    const uint32_t before = objects();
    OV::UIA::DragEvent drop{GetAutomationDragFormat(), &source, 0, KnobX, KnobY, nullptr, 0};
    knob->HandleEvent(OV::UIA::EventDrop, &drop);
    EXPECT_EQ(objects(), before + 1);
    panel.acceptsModulationDrops = false;
    // The same event is dropped again with no drag over before it, so the panel's refusal has to
    // be honoured by the drop itself.
    knob->HandleEvent(OV::UIA::EventDrop, &drop);
    EXPECT_EQ(objects(), before + 1) << "a panel that takes no automation binds nothing";
    // Another format is refused whatever the knob is bound to.
    OV::UIA::DragEvent file{GetFileDragFormat(), &source, 0, KnobX, KnobY, nullptr, 0};
    knob->HandleEvent(OV::UIA::EventDragOver, &file);
    EXPECT_EQ(file.accepting, nullptr);
}

} // namespace ComboKnobTesting
