// The script slot panel and the widgets of a script's declared controls on
// the headless window system, over an engine whose instrument compiles the
// scripts: the controls area chosen by the rows the controls need, the tab
// captions and the selected slot kept in the model, the values the widgets
// send to the script, the polling of the script's flags, and the rack's
// performance view sized by its script.
#include "VantrelUI/panels/PerfViewModule.h"
#include "VantrelUI/panels/ScriptModule.h"
#include "VantrelUI/panels/ScriptSlotUIModule.h"
#include "VantrelUI/controls/StepEditor.h"
#include "gp/src/Files/ScriptSlot.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "VantrelUI/rack/PerfView.h"

#include <string>

namespace ScriptPanelsTesting {

using namespace ParameterControlsTesting;

constexpr const char* PanelSource = R"(
form 61300
size 633 600
background none

control 7 SubForm class ScriptSubFormCtrl
    rect 0 0 633 401
    class ScriptModule
    form 45
)";

std::string Script(const std::string& init, const std::string& rest = "")
{
    return "on init\n" + init + "end on\n" + rest;
}

// Counts the rack area's layouts the views ask for.
class LayoutOwner : public FrameTesting::RecordingOwner {
public:
    void LayOutMainForm() override { ++layOuts; }
    int32_t layOuts = 0;
};

class ScriptPanels : public ParameterControlsWindow {
protected:
    void SetUp() override
    {
        context = std::make_unique<GuiContext>(&layoutOwner);
        ParameterControlsWindow::SetUp();
    }
    void ShowPanel(int32_t address)
    {
        context->Lock();
        Show(61300, PanelSource);
        context->Unlock();
        host = dynamic_cast<ScriptSubFormCtrl*>(form->FindControl(7));
        ASSERT_NE(host, nullptr);
        module = dynamic_cast<ScriptModule*>(host->GetForm());
        ASSERT_NE(module, nullptr);
        module->SetEditAddress(address);
        module->Refresh();
    }
    // Slot n of the address compiled from the source.
    void Compile(int32_t address, int32_t n, const std::string& source)
    {
        engine->SetScriptSource(address, n, source.c_str(), true);
        ASSERT_GT(ControlCountAll(address, n), 0) << source;
    }
    int32_t ControlCountAll(int32_t address, int32_t n)
    {
        int32_t total = 0;
        for (int32_t kind = 0; kind < ScriptControlKindCount; ++kind)
            total += engine->GetScriptControlCount(address, n, kind);
        return total;
    }
    int32_t Value(int32_t kind, int32_t index, int32_t element = 0, int32_t n = 0)
    {
        int32_t value = 0;
        engine->GetScriptControlProperty(&value, Address, n, kind, index, 1, element);
        return kind == ScriptControlButton ? value & 0xFF : value;
    }
    ScriptSlotUIModule* Active() { return module->GetAreaModule(module->GetActiveLevel()); }
    void Tick()
    {
        module->OnEvent(OV::UIA::EventTimerTick, nullptr);
        context->DeliverPendingNotifications(true);
    }

    LayoutOwner layoutOwner;
    ScriptSubFormCtrl* host = nullptr;
    ScriptModule* module = nullptr;
};

TEST_F(ScriptPanels, ChoosesTheControlsAreaByTheRowsTheControlsNeed)
{
    struct Case {
        const char* name;
        std::string init;
        int32_t level;
        int32_t areaBottom;
    };
    const Case cases[] = {
        {"one knob: rows 0 and 1", "declare ui_knob $k (0, 10, 1)\n", 1, 67},
        {"a button on row 3", "declare ui_button $b\nmove_control($b, 1, 3)\n", 2, 108},
        {"a knob declared at row 5", "declare ui_knob $k (0, 10, 1)\nmove_control($k, 2, 6)\n", 3, 150},
        {"a 6 x 6 label", "declare ui_label $l (6, 6)\ndeclare ui_button $b\n", 3, 150},
    };
    ShowPanel(Address);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compile(Address, 0, Script(c.init));
        module->Refresh();
        EXPECT_EQ(module->GetActiveLevel(), c.level);
        for (int32_t level = 1; level <= 3; ++level)
            EXPECT_EQ(module->GetArea(level)->IsVisible(), level == c.level) << level;
        // The editor is closed: the panel ends with the area.
        EXPECT_EQ(module->GetSize().height, c.areaBottom);
        EXPECT_EQ(host->GetRect().bottom - host->GetRect().top, c.areaBottom);
    }
}

TEST_F(ScriptPanels, PlacesWidgetsOnTheGridAndLeavesUnplacedOnesWithoutPlace)
{
    ShowPanel(Address);
    Compile(Address, 0,
            Script("declare ui_button $a\nmove_control($a, 3, 1)\ndeclare ui_button $b\nmove_control($b, 3, 1)\n"
                   "declare ui_knob $k (0, 10, 1)\nmove_control($k, 2, 6)\n"));
    module->Refresh();
    ScriptSlotUIModule* area = Active();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->heightLevel, 3);
    // Button a on its declared cell (column 2, row 0), b on the first free
    // one, the knob at rows 4 and 5 of column 1: widgets 2 px inside their
    // 87 x 18 frames from the cell corners (72 + 92 x, 6 + 21 y).
    OV::VGX::Control* a = area->GetWidget(ScriptControlButton, 0);
    OV::VGX::Control* b = area->GetWidget(ScriptControlButton, 1);
    OV::VGX::Control* k = area->GetWidget(ScriptControlKnob, 0);
    ASSERT_TRUE(a != nullptr && b != nullptr && k != nullptr);
    EXPECT_EQ(a->GetRect().left, 72 + 92 * 2 + 2);
    EXPECT_EQ(a->GetRect().top, 6 + 2);
    EXPECT_EQ(a->GetRect().right, 72 + 92 * 2 + 87 - 2);
    EXPECT_EQ(b->GetRect().left, 72 + 2);
    EXPECT_EQ(k->GetRect().left, 72 + 92);
    EXPECT_EQ(k->GetRect().top, 6 + 21 * 4);
    EXPECT_EQ(static_cast<OV::VGX::SwitchControl*>(a)->item.GetText(), "a");
    EXPECT_GE(a->GetId(), ScriptUIModule::FirstWidgetId);

    // A 6 x 6 label first: the button after it has a widget but no place.
    Compile(Address, 0, Script("declare ui_label $l (6, 6)\nset_text($l, \"hello\")\ndeclare ui_button $b\n"));
    module->Refresh();
    area = Active();
    ASSERT_NE(area, nullptr);
    auto* label = dynamic_cast<OV::VGX::TextEditControl*>(area->GetWidget(ScriptControlLabel, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "hello");
    EXPECT_EQ(label->GetRect().right - label->GetRect().left, 92 * 6 - 5 - 4);
    OV::VGX::Control* hidden = area->GetWidget(ScriptControlButton, 0);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetRect().right, hidden->GetRect().left);
}

TEST_F(ScriptPanels, WidgetChangesReachTheScript)
{
    ShowPanel(Address);
    Compile(Address, 0,
            Script("declare ui_knob $k (0, 10, 1)\ndeclare ui_knob $n (-10, 0, 1)\ndeclare ui_button $b\n"
                   "declare ui_table %t[4] (2, 2, -50)\ndeclare ui_value_edit $v (0, 1000, 10)\n"
                   "declare ui_menu $m\nadd_menu_item($m, \"one\", 5)\nadd_menu_item($m, \"two\", 7)\n"));
    module->Refresh();
    ScriptSlotUIModule* area = Active();
    ASSERT_NE(area, nullptr);
    auto* knob = dynamic_cast<ComboKnob*>(area->GetWidget(ScriptControlKnob, 0));
    auto* negative = dynamic_cast<ComboKnob*>(area->GetWidget(ScriptControlKnob, 1));
    auto* button = dynamic_cast<OV::VGX::SwitchControl*>(area->GetWidget(ScriptControlButton, 0));
    auto* table = dynamic_cast<StepEditor*>(area->GetWidget(ScriptControlTable, 0));
    auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(area->GetWidget(ScriptControlMenu, 0));
    ASSERT_TRUE(knob != nullptr && negative != nullptr && button != nullptr && table != nullptr && menu != nullptr);

    knob->SetValue(0.25f);
    EXPECT_TRUE(area->OnControlEvent(knob->GetId(), ScriptUIModule::ValueChanged, nullptr));
    EXPECT_EQ(Value(ScriptControlKnob, 0), 3);
    negative->SetValue(0.2f);
    area->OnControlEvent(negative->GetId(), ScriptUIModule::ValueChanged, nullptr);
    EXPECT_EQ(Value(ScriptControlKnob, 1), -8);

    button->SetState(1);
    area->OnControlEvent(button->GetId(), ScriptUIModule::ValueChanged, nullptr);
    EXPECT_EQ(Value(ScriptControlButton, 0), 1);

    EXPECT_TRUE(table->bipolar);
    table->values[0] = 0.5f;
    table->values[1] = -0.5f;
    area->OnControlEvent(table->GetId(), ScriptUIModule::ValueChanged, nullptr);
    EXPECT_EQ(Value(ScriptControlTable, 0, 0), 25);
    EXPECT_EQ(Value(ScriptControlTable, 0, 1), -25);

    ASSERT_EQ(menu->GetMenu().GetItemCount(), 2u);
    menu->GetMenu().SelectItemById(7);
    area->OnControlEvent(menu->GetId(), ScriptUIModule::ValueChanged, nullptr);
    // The index, not the item's value.
    EXPECT_EQ(Value(ScriptControlMenu, 0), 1);

    // Other notifications are not changes.
    knob->SetValue(1.0f);
    EXPECT_FALSE(area->OnControlEvent(knob->GetId(), 100002, nullptr));
    EXPECT_EQ(Value(ScriptControlKnob, 0), 3);
}

TEST_F(ScriptPanels, ShowsScriptValuesAndKeepsMenuTextsWhileTheCountStays)
{
    ShowPanel(Address);
    Compile(Address, 0,
            Script("declare ui_knob $k (100, 0, 10)\n$k := 50\nset_knob_unit($k, 2)\ndeclare ui_button $b\n$b := 1\n"
                   "declare ui_menu $m\nadd_menu_item($m, \"one\", 0)\nadd_menu_item($m, \"two\", 1)\n$m := 1\n"));
    module->Refresh();
    ScriptSlotUIModule* area = Active();
    ASSERT_NE(area, nullptr);
    auto* knob = dynamic_cast<ComboKnob*>(area->GetWidget(ScriptControlKnob, 0));
    auto* button = dynamic_cast<OV::VGX::SwitchControl*>(area->GetWidget(ScriptControlButton, 0));
    auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(area->GetWidget(ScriptControlMenu, 0));
    ASSERT_TRUE(knob != nullptr && button != nullptr && menu != nullptr);
    // Bounds declared upside down act as 0..100; the number shows / 10.
    EXPECT_FLOAT_EQ(knob->GetValue(), 0.5f);
    EXPECT_EQ(knob->GetDivisor(), 10.0f);
    ASSERT_TRUE(knob->GetCaption().has_value());
    EXPECT_EQ(*knob->GetCaption(), std::string(1, char(0xAF)));
    EXPECT_EQ(button->GetState(), 1u);
    EXPECT_EQ(menu->GetMenu().GetSelectedIndex(), 1);

    // The menu's item texts stay while their number does.
    menu->GetMenu().RemoveAllItems();
    menu->GetMenu().AppendItem("first", nullptr, 0);
    menu->GetMenu().AppendItem("second", nullptr, 1);
    area->BuildControls(false);
    EXPECT_EQ(menu->GetMenu().GetItem(0)->text, "first");
}

TEST_F(ScriptPanels, TabsShowTitlesAndWriteTheSelectedSlotIntoTheModel)
{
    engine->SetScriptDescription(Address, 2, "Arp");
    ShowPanel(Address);
    auto tab = [&](int32_t k) {
        return dynamic_cast<OV::VGX::SwitchControl*>(module->FindControl(ScriptModule::TabControls[k]));
    };
    for (int32_t k = 0; k < ScriptPanel::TabCount; ++k) {
        ASSERT_NE(tab(k), nullptr);
        EXPECT_EQ(tab(k)->item.GetText(), k == 2 ? "Arp" : "<empty>") << k;
        EXPECT_EQ(tab(k)->GetState(), k == 0 ? 1u : 0u) << k;
    }
    // Pressing a tab, the shown one included, writes the model and
    // refreshes at once.
    for (int32_t k : {3, 3, 0}) {
        module->OnControlMessage(ScriptModule::TabControls[k], 0, nullptr);
        EXPECT_EQ(instrument->scriptIdxEdited, k);
        EXPECT_EQ(module->GetScriptSlot(), k);
        EXPECT_EQ(tab(k)->GetState(), 1u);
    }
    // A selection the model holds outside the tabs shows tab 0.
    instrument->scriptIdxEdited = 1022343211;
    module->Refresh();
    EXPECT_EQ(module->GetScriptSlot(), 0);
}

TEST_F(ScriptPanels, MultiScriptsUseTheMultisSlotsAndSelection)
{
    engine->SetScriptDescription(-1, 1, "Multi one");
    ShowPanel(-1);
    module->OnControlMessage(ScriptModule::TabControls[1], 0, nullptr);
    EXPECT_EQ(engine->rack.selectedMultiScriptSlot, 1);
    EXPECT_EQ(instrument->scriptIdxEdited, 0);
    auto* tab = dynamic_cast<OV::VGX::SwitchControl*>(module->FindControl(ScriptModule::TabControls[1]));
    EXPECT_EQ(tab->item.GetText(), "Multi one");
    Compile(-1, 1, Script("declare ui_button $b\n"));
    module->Refresh();
    ASSERT_NE(Active(), nullptr);
    EXPECT_NE(Active()->GetWidget(ScriptControlButton, 0), nullptr);
    // A multi script's editor opens even with a password.
    engine->rack.multiScriptSlots[1].password = String("pw");
    EXPECT_TRUE(module->RequestUnlock());
}

TEST_F(ScriptPanels, PollingRebuildsOnControlChangesAndUpdatesOnValueChanges)
{
    ShowPanel(Address);
    Compile(Address, 0,
            Script("declare ui_button $b\n", "on ui_control($b)\nend on\n"));
    // Both flags stand after the compile: the first tick rebuilds through
    // the notification and leaves the values flag for the next.
    module->Refresh();
    ScriptSlotUIModule* area = Active();
    ASSERT_NE(area, nullptr);
    Tick();
    EXPECT_FALSE(engine->TakeScriptControlsChanged(Address, 0));
    OV::VGX::Control* rebuilt = Active()->GetWidget(ScriptControlButton, 0);
    ASSERT_NE(rebuilt, nullptr);
    // Values only: the widgets stay and show the new value.
    engine->SetScriptControlValue(Address, 0, ScriptControlButton, 0, 1, 0);
    engine->FindCompiledScript(Address, 0)->valuesChanged = true;
    Tick();
    EXPECT_EQ(Active()->GetWidget(ScriptControlButton, 0), rebuilt);
    EXPECT_EQ(static_cast<OV::VGX::SwitchControl*>(rebuilt)->GetState(), 1u);
}

TEST_F(ScriptPanels, EditOpensOnlyUnlockedSlotsAndShowsBypass)
{
    ShowPanel(Address);
    Compile(Address, 0, Script("declare ui_button $b\n"));
    module->Refresh();
    ScriptSlotUIModule* area = Active();
    ASSERT_NE(area, nullptr);
    auto* edit = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::EditControl));
    auto* bypass = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::BypassControl));
    auto* lock = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::LockControl));
    ASSERT_TRUE(edit != nullptr && bypass != nullptr && lock != nullptr);
    ScriptSlot& slot = instrument->scriptSlots[0];

    bypass->SetState(1);
    area->OnSlotControlEvent(ScriptSlotUIModule::BypassControl, ScriptUIModule::ValueChanged, nullptr);
    EXPECT_TRUE(slot.bypass);

    // A locked slot, freshly loaded: Edit turns back off, the editor stays
    // closed.
    slot.password = String("pw");
    slot.unlocked = false;
    module->Refresh();
    area = Active();
    lock = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::LockControl));
    edit = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::EditControl));
    EXPECT_EQ(lock->GetState(), 1u);
    edit->SetState(1);
    area->OnSlotControlEvent(ScriptSlotUIModule::EditControl, ScriptUIModule::ValueChanged, nullptr);
    EXPECT_EQ(edit->GetState(), 0u);
    EXPECT_FALSE(slot.sourceEditorOpen);

    // Unlocked: the flag follows and the panel makes room for the editor
    // below the area.
    slot.unlocked = true;
    edit->SetState(1);
    area->OnSlotControlEvent(ScriptSlotUIModule::EditControl, ScriptUIModule::ValueChanged, nullptr);
    EXPECT_TRUE(slot.sourceEditorOpen);
    module->Refresh();
    OV::VGX::Control* editor = module->FindControl(ScriptModule::EditorControl);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsVisible());
    EXPECT_EQ(editor->GetRect().top, 67);
    EXPECT_EQ(module->GetSize().height, editor->GetRect().bottom);
}

constexpr const char* InstSource = R"(
form 61301
size 633 300
background none

control 7 SubForm
    rect 0 0 633 300
    class Inst
    form 160
)";

TEST_F(ScriptPanels, TheRacksPerformanceViewTakesTheHeightItsScriptNeeds)
{
    context->Lock();
    Show(61301, InstSource);
    context->Unlock();
    auto* sub = dynamic_cast<OV::VGX::SubFormControl*>(form->FindControl(7));
    ASSERT_NE(sub, nullptr);
    auto* inst = dynamic_cast<Inst*>(sub->GetForm());
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->Layout(false, Address, 0).height, 72);

    Compile(Address, 1,
            Script("declare ui_knob $k (0, 10, 1)\ndeclare ui_button $b\nmove_control($b, 1, 3)\nmake_perfview\n"));
    ASSERT_EQ(instrument->performanceViewSlot, 1);
    auto* view = dynamic_cast<PerfViewModule*>(inst->GetPerfViewPanel());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(inst->Layout(true, Address, 1).height, 68 + 91);
    EXPECT_EQ(view->GetEditAddress(), Address);
    EXPECT_EQ(view->GetScriptSlot(), 1);
    // Built in the performance style at its own grid origin.
    OV::VGX::Control* knob = view->GetWidget(ScriptControlKnob, 0);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetRect().left, 66);
    EXPECT_EQ(knob->GetRect().top, 2);

    // The first tick builds the widgets anew; then a value change by the
    // script leaves them and updates them at the next tick.
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    knob = view->GetWidget(ScriptControlKnob, 0);
    ASSERT_NE(knob, nullptr);
    engine->TakeScriptControlsChanged(Address, 1);
    engine->SetScriptControlValue(Address, 1, ScriptControlKnob, 0, 5, 0);
    engine->FindCompiledScript(Address, 1)->valuesChanged = true;
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(view->GetWidget(ScriptControlKnob, 0), knob);
    EXPECT_FLOAT_EQ(static_cast<ComboKnob*>(knob)->GetValue(), 0.5f);
    // A change of the controls asks the rack area for a new layout.
    const int32_t layouts = layoutOwner.layOuts;
    engine->FindCompiledScript(Address, 1)->controlsChanged = true;
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(layoutOwner.layOuts, layouts + 1);
}

TEST_F(ScriptPanels, AHiddenPerformanceViewDoesNoTickWork)
{
    context->Lock();
    Show(61301, InstSource);
    context->Unlock();
    auto* sub = dynamic_cast<OV::VGX::SubFormControl*>(form->FindControl(7));
    ASSERT_NE(sub, nullptr);
    auto* inst = dynamic_cast<Inst*>(sub->GetForm());
    ASSERT_NE(inst, nullptr);
    Compile(Address, 0, Script("declare ui_knob $k (0, 10, 1)\nmake_perfview\n"));
    inst->Layout(true, Address, 0);
    auto* view = dynamic_cast<PerfViewModule*>(inst->GetPerfViewPanel());
    ASSERT_NE(view, nullptr);
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    ASSERT_FALSE(view->rebuildPending);
    engine->TakeScriptControlsChanged(Address, 0);
    engine->TakeScriptValuesChanged(Address, 0);

    // Switched off in the rack: the script's flags stay for the view to
    // take once it shows again, and the rack is not laid out for it.
    inst->Layout(false, Address, 0);
    const int32_t layouts = layoutOwner.layOuts;
    engine->FindCompiledScript(Address, 0)->controlsChanged = true;
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(layoutOwner.layOuts, layouts);
    EXPECT_TRUE(engine->TakeScriptControlsChanged(Address, 0));
    engine->FindCompiledScript(Address, 0)->valuesChanged = true;
    view->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_TRUE(engine->TakeScriptValuesChanged(Address, 0));
}

TEST_F(ScriptPanels, ThePerformanceViewOverTheSlotsOwnPictureTakesItsKnobs)
{
    context->Lock();
    Show(61301, InstSource);
    context->Unlock();
    auto* sub = dynamic_cast<OV::VGX::SubFormControl*>(form->FindControl(7));
    ASSERT_NE(sub, nullptr);
    auto* inst = dynamic_cast<Inst*>(sub->GetForm());
    ASSERT_NE(inst, nullptr);
    Compile(Address, 0, Script("declare ui_knob $k (0, 10, 1)\nmake_perfview\n"));
    inst->Layout(true, Address, 0);
    auto* view = dynamic_cast<PerfViewModule*>(inst->GetPerfViewPanel());
    ASSERT_NE(view, nullptr);
    const auto knobForm = [&] {
        auto* knob = dynamic_cast<ComboKnob*>(view->GetWidget(ScriptControlKnob, 0));
        return knob != nullptr ? knob->GetFormId() : -1;
    };
    // Performance-style knobs on the plain look, the panel's own knobs
    // over a slot picture, and back again.
    EXPECT_EQ(knobForm(), 194);
    const struct {
        int32_t picture;
        bool highlighted;
        int32_t knobForm;
    } cases[] = {{772, true, 115}, {772, true, 115}, {-1, false, 194}};
    for (const auto& c : cases) {
        inst->ApplySlotPicture(c.picture);
        EXPECT_EQ(view->highlighted, c.highlighted) << c.picture;
        EXPECT_EQ(knobForm(), c.knobForm) << c.picture;
    }
    // Without a performance view the flag stays as it was.
    inst->Layout(false, Address, 0);
    inst->ApplySlotPicture(772);
    EXPECT_FALSE(view->highlighted);
}

} // namespace ScriptPanelsTesting
