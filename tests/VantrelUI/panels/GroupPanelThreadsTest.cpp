// The edit view's switches and refreshes on the editor's thread while a
// load on another thread (a script's, on the worker) fills the edited
// program with an instrument and frees it again, round after round: each
// switch and each refresh takes its turn with the load and finds the
// instrument whole or not at all; a refresh skips the turns the load holds.
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/panels/EffectChainModules.h"
#include "VantrelUI/panels/GroupAmpModule.h"
#include "VantrelUI/panels/GroupEditorModule.h"
#include "VantrelUI/panels/GroupListForm.h"
#include "VantrelUI/panels/GroupRouterAddModule.h"
#include "VantrelUI/panels/GroupSourceModule.h"
#include "VantrelUI/panels/InstSeparatorModule.h"
#include "VantrelUI/panels/MapEditorModule.h"
#include "VantrelUI/panels/ScriptModule.h"
#include "VantrelUI/panels/ScriptSlotUIModule.h"
#include "VantrelUI/panels/StartCritRouterForm.h"
#include "VantrelUI/panels/UpDownMixModule.h"
#include "VantrelUI/rack/InstAuxLevelsModule.h"
#include "VantrelUI/rack/InstHeader.h"
#include "VantrelUI/rack/Multi.h"
#include "VantrelUI/rack/OutputChannel.h"
#include "VantrelUI/rack/OutputModule.h"
#include "VantrelUI/rack/Outputs.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/support/WaitUntil.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using InstEditTesting::EditView;

namespace {

class GroupPanelThreads : public EditView {
public:
    using EditView::View;
    using EditView::RackView;
    using EditView::engine;
    template <class Panel>
    Panel* PanelAt(int32_t id) const
    {
        auto* host = dynamic_cast<InstEditSubFormCtrl*>(Control(id));
        return host != nullptr ? dynamic_cast<Panel*>(host->GetForm()) : nullptr;
    }
    GroupAmpModule* Amp() const { return PanelAt<GroupAmpModule>(InstEdit::Amplifier); }
    GroupSourceModule* Source() const { return PanelAt<GroupSourceModule>(InstEdit::Source); }
    GroupEditorModule* GroupEditor() const { return PanelAt<GroupEditorModule>(InstEdit::GroupEditor); }
    InstSeparatorModule* Separator() const { return PanelAt<InstSeparatorModule>(InstEdit::InsertSeparator); }
    MapEditorModule* MapEditor() const { return PanelAt<MapEditorModule>(InstEdit::MappingEditor); }
    UpDownMixSubForm* Matrix() const
    {
        InstEditSubFormCtrl* host = View()->GetUpDownMixPanel();
        auto* panel = host != nullptr ? dynamic_cast<UpDownMixModule*>(host->GetForm()) : nullptr;
        return panel != nullptr && panel->GetMatrixControl() != nullptr ? panel->GetMatrixControl()->GetTypedForm()
                                                                         : nullptr;
    }
    ScriptModule* Scripts() const
    {
        auto* host = dynamic_cast<ScriptSubFormCtrl*>(Control(InstEdit::ScriptEditor));
        return host != nullptr ? dynamic_cast<ScriptModule*>(host->GetForm()) : nullptr;
    }
    // The switch turned to the state and its message sent, as a click does.
    static void Flip(ModulePanel* panel, int32_t id, uint32_t state)
    {
        if (panel == nullptr)
            return;
        if (auto* control = dynamic_cast<OV::VGX::SwitchControl*>(panel->FindControl(id))) {
            control->SetValue(state);
            panel->OnControlMessage(id, 100001, nullptr);
        }
    }
};

TEST_F(GroupPanelThreads, TheSwitchesAndRefreshesAndALoadOfTheirInstrumentTakeTurns)
{
    const struct {
        const char* name;
        std::function<void(GroupPanelThreads&, uint32_t)> turn;
    } cases[] = {
        {"the amplifier's modulation switch",
         [](GroupPanelThreads& t, uint32_t state) { Flip(t.Amp(), GroupAmpModule::ModulationSwitch, state); }},
        {"the amplifier's channel routing switch",
         [](GroupPanelThreads& t, uint32_t state) { Flip(t.Amp(), GroupAmpModule::ChannelRoutingSwitch, state); }},
        {"the source's modulation switch",
         [](GroupPanelThreads& t, uint32_t state) { Flip(t.Source(), GroupSourceModule::ModulationSwitch, state); }},
        {"the group editor's edit-all switch",
         [](GroupPanelThreads& t, uint32_t state) {
             Flip(t.GroupEditor(), GroupEditorModule::EditAllSwitch, state);
         }},
        {"the insert separator's switch",
         [](GroupPanelThreads& t, uint32_t state) { Flip(t.Separator(), InstSeparatorModule::Switch, state); }},
        {"the editor tabs",
         [](GroupPanelThreads& t, uint32_t state) {
             t.View()->SetGroupEditorShown(state != 0);
             t.View()->SetScriptEditorShown(state != 0);
         }},
        {"the script slot tabs",
         [](GroupPanelThreads& t, uint32_t state) {
             if (ScriptModule* scripts = t.Scripts()) {
                 scripts->SetEditAddress(1);
                 scripts->SelectScriptSlot(int32_t(state));
             }
         }},
        {"the header's performance switch",
         [](GroupPanelThreads& t, uint32_t) {
             if (InstHeader* header = t.View()->GetHeader()) {
                 header->editAddress = 1;
                 header->OnControlMessage(InstHeader::PerformanceSwitch, 100001, nullptr);
             }
         }},
        {"the rack's step to the next instrument",
         [](GroupPanelThreads& t, uint32_t) {
             t.engine->rack.editedAddress = 1;
             t.RackView()->StepEditedInstrument(true);
             t.engine->rack.editedAddress = 1;
         }},
        {"the up/down mix matrix's presses",
         [](GroupPanelThreads& t, uint32_t state) {
             UpDownMixSubForm* matrix = t.Matrix();
             if (matrix == nullptr || matrix->GetCell(0, 0) == nullptr)
                 return;
             const OV::UIA::Rect rect = matrix->GetCell(0, 0)->GetRect();
             OV::UIA::MouseButtonEvent press{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 0,
                                             state != 0 ? 2 : 1, 1};
             matrix->OnEvent(OV::UIA::EventMouseButton, &press);
         }},
        {"the up/down mix matrix's refresh and meters",
         [](GroupPanelThreads& t, uint32_t) {
             if (UpDownMixSubForm* matrix = t.Matrix()) {
                 matrix->Refresh();
                 matrix->OnEvent(OV::UIA::EventTimerTick, nullptr);
             }
         }},
        {"the insert separator's refresh",
         [](GroupPanelThreads& t, uint32_t) {
             if (InstSeparatorModule* separator = t.Separator())
                 separator->Refresh();
         }},
        {"the amplifier's refresh",
         [](GroupPanelThreads& t, uint32_t) {
             if (GroupAmpModule* amp = t.Amp())
                 amp->Refresh();
         }},
        {"the source's refresh",
         [](GroupPanelThreads& t, uint32_t) {
             if (GroupSourceModule* source = t.Source())
                 source->Refresh();
         }},
        {"the amplifier's knob readouts on its tick",
         [](GroupPanelThreads& t, uint32_t) {
             if (GroupAmpModule* amp = t.Amp())
                 amp->OnEvent(OV::UIA::EventTimerTick, nullptr);
         }},
        {"the amplifier's knobs' own value and text readouts",
         [](GroupPanelThreads& t, uint32_t) {
             GroupAmpModule* amp = t.Amp();
             if (amp == nullptr)
                 return;
             for (OV::VGX::Control* control : amp->GetControls())
                 if (auto* knob = dynamic_cast<ComboKnob*>(control)) {
                     amp->GetParameterValue(knob->GetParameterId());
                     amp->GetParameterDisplay(knob->GetParameterId());
                 }
         }},
        {"the mapping editor's tick and pointer",
         [](GroupPanelThreads& t, uint32_t) {
             if (MapEditorModule* map = t.MapEditor()) {
                 map->OnEvent(OV::UIA::EventTimerTick, nullptr);
                 OV::UIA::MouseMoveEvent move{};
                 map->OnEvent(OV::UIA::EventMouseMove, &move);
             }
         }},
    };
    ASSERT_NE(Amp(), nullptr);
    ASSERT_NE(Source(), nullptr);
    ASSERT_NE(GroupEditor(), nullptr);
    ASSERT_NE(Separator(), nullptr);
    instrument->editorOpenScript = true;
    instrument->editorOpenMap = true;
    instrument->upDownMixOpenGroup = true;
    Announce();
    ASSERT_NE(Scripts(), nullptr);
    ASSERT_NE(Matrix(), nullptr);
    ASSERT_NE(MapEditor(), nullptr);
    ASSERT_TRUE(MapEditor()->IsShown());
    // The panels edit program 1 of slot 0, which the load fills and frees.
    engine->rack.editedAddress = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t turns = rack_load_loop::TurnsWhileLoading(
            *engine, [&](int32_t turn) { c.turn(*this, uint32_t(turn % 2)); },
            [](Instrument& loaded) { loaded.EnsureGroup(); });
        EXPECT_GT(turns, 0);
        EXPECT_FALSE(engine->HasInstrument(1));
        EXPECT_TRUE(engine->HasInstrument(0)) << "the instrument edited before is kept";
    }
}

// The editors' own refreshes and ticks, the rack's and the output
// section's: a turn that meets a load leaves its view as it was, and the
// next tick shows what the load changed meanwhile.
TEST_F(GroupPanelThreads, TheEditorsRefreshesAndTicksSkipALoadsTurnAndCatchUpOnTheNextTick)
{
    ASSERT_EQ(instrument->AddGroup(-1), 1);
    instrument->activeGroupIdx = 0;
    instrument->editorOpenMap = true;
    instrument->editorOpenGroup = true;
    instrument->editorOpenScript = true;
    instrument->routersOpenAmp = true;
    Announce();
    ASSERT_NE(MapEditor(), nullptr);
    ASSERT_NE(GroupEditor(), nullptr);
    ASSERT_NE(Scripts(), nullptr);
    GroupListForm* list = GroupEditor()->GetGroupList();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(View()->GetAmpRouters().empty());
    auto* addRow = dynamic_cast<GroupRouterAddModule*>(View()->GetAmpRouters().back()->GetForm());
    ASSERT_NE(addRow, nullptr);
    ASSERT_NE(addRow->GetAddMenu(), nullptr);
    auto* chain = PanelAt<IFXChainModule>(InstEdit::GroupChain);
    ASSERT_NE(chain, nullptr);
    auto* postAmp = dynamic_cast<OV::VGX::SwitchControl*>(chain->FindControl(IFXChainModule::PostAmpSwitchId));
    ASSERT_NE(postAmp, nullptr);
    Flip(GroupEditor(), GroupEditorModule::StartOptionsSwitch, 1);
    controller->GetContext().DeliverPendingNotifications(true);
    auto* criterion = dynamic_cast<StartCritRouterForm*>(GroupEditor()->GetRowHost(0)->GetTypedForm());
    ASSERT_NE(criterion, nullptr);
    ASSERT_NE(criterion->GetSubFormHost(), nullptr);
    // The output section beside the rack, over the built-in outputs.
    engine->rack.SetDefaultOutputs();
    SetViews(false, true, false);
    Area()->Layout();
    auto* section = dynamic_cast<OutputModuleSubFormControl*>(Area()->GetPart(RackPanel::OutputControl));
    OutputModule* outputs = section != nullptr ? section->GetTypedForm() : nullptr;
    ASSERT_NE(outputs, nullptr);
    ASSERT_NE(outputs->GetRow(), nullptr);
    outputs->Refresh();
    auto strip = [outputs] {
        OutputChannelSubFormCtrl* host = outputs->GetRow()->GetStrip(0);
        return host != nullptr ? host->GetTypedForm() : nullptr;
    };
    ASSERT_NE(strip(), nullptr);
    auto strips = [outputs] {
        int32_t count = 0;
        for (int32_t i = 0; i < Outputs::StripCount; ++i)
            count += outputs->GetRow()->GetStrip(i) != nullptr ? 1 : 0;
        return std::to_string(count);
    };
    // The slot's aux sends row in the rack.
    engine->rack.GetSlot(0)->auxSendsVisible = true;
    List(0)->RebuildSlotViews(&controller->GetContext());
    ASSERT_NE(List(0)->GetAuxRow(0), nullptr);
    InstAuxLevelsModule* aux = List(0)->GetAuxRow(0)->GetTypedForm();
    ASSERT_NE(aux, nullptr);
    int32_t auxOutput = -1;
    for (int32_t k = 0; k < InstrumentRack::OutputCount && auxOutput < 0; ++k)
        if (engine->rack.outputs[k].numChannels > 0 && engine->rack.outputs[k].auxIdx == 0)
            auxOutput = k;
    ASSERT_GE(auxOutput, 0);
    // A script with a control in the shown slot: the panel's area shows
    // the slot's bypass, updated when the script marks its values.
    engine->SetScriptSource(0, 0, "on init\ndeclare ui_button $b\nend on\n", true);
    Scripts()->Refresh();
    for (int32_t i = 0; i < 2; ++i) {
        Scripts()->OnEvent(OV::UIA::EventTimerTick, nullptr);
        controller->GetContext().DeliverPendingNotifications(true);
    }
    auto bypass = [this] {
        ScriptSlotUIModule* area = Scripts()->GetAreaModule(Scripts()->GetActiveLevel());
        auto* control = area != nullptr ? dynamic_cast<OV::VGX::SwitchControl*>(
                                              area->FindControl(ScriptSlotUIModule::BypassControl))
                                        : nullptr;
        return control != nullptr ? std::to_string(control->GetState()) : std::string("(none)");
    };
    ASSERT_NE(bypass(), "(none)");
    // The group the panels show, which a row before may have changed.
    auto shownGroup = [this] { return instrument->GetGroup(instrument->activeGroupIdx); };
    auto refresh = [](FormController* form) { return [form] { form->Refresh(); }; };
    auto tick = [](OV::VGX::Form* form) { return [form] { form->OnEvent(OV::UIA::EventTimerTick, nullptr); }; };
    auto text = [](const OV::VGX::Form* form, int32_t id) {
        auto* field = dynamic_cast<const OV::VGX::TextEditControl*>(form->FindControl(id));
        return field != nullptr ? field->GetText() : std::string("(none)");
    };
    const struct {
        const char* name;
        std::function<void()> turn, catchUp, change;
        std::function<std::string()> shown;
    } rows[] = {
        {"the mapping editor's list view switch", refresh(MapEditor()), tick(MapEditor()),
         [this] { instrument->mapEditListMode = !instrument->mapEditListMode; },
         [this] { return std::to_string(MapEditor()->GetSwitch(MapEditorModule::ListViewSwitch)->GetState()); }},
        {"the group editor's group chooser", refresh(GroupEditor()), tick(GroupEditor()),
         [this] { instrument->AddGroup(-1); },
         [this] {
             auto* chooser =
                 dynamic_cast<OV::VGX::ButtonMenu*>(GroupEditor()->FindControl(GroupEditorModule::GroupChooser));
             return std::to_string(chooser != nullptr ? int32_t(chooser->GetMenu().GetItemCount()) : -1);
         }},
        {"the group list's names on its tick", tick(list), tick(list), [this] { instrument->activeGroupIdx = 1; },
         [list] {
             OV::VGX::SwitchControl* name = list->GetNameSwitch(1);
             return std::to_string(name != nullptr ? int32_t(name->item.GetFontId()) : -1);
         }},
        {"the rack's multi name", refresh(RackView()), tick(RackView()),
         [this] { engine->rack.name = String("Loaded multi"); },
         [this, text] { return text(Bar(), MultiControlsNonEditForm::NameField); }},
        {"an output strip's name", [strip] { strip()->Refresh(); },
         [strip] { strip()->OnEvent(OV::UIA::EventTimerTick, nullptr); },
         [this] { engine->rack.outputs[0].name = String("Loaded output"); },
         [strip, text] { return text(strip(), OutputChannel::NameField); }},
        {"the output section's strips", refresh(outputs), tick(outputs),
         [this] {
             for (EngineOutputChannel& output : engine->rack.outputs)
                 if (output.numChannels == 0) {
                     output.numChannels = 2;
                     break;
                 }
         },
         strips},
        {"the amplifier's add menu", refresh(addRow), tick(addRow),
         [this, shownGroup] {
             group = shownGroup();
             Modulator(0, IntModLfo, 0, {{2, -1}});
         },
         [addRow] { return std::to_string(addRow->GetAddMenu()->GetMenu().GetItemCount()); }},
        {"the script panel's tabs", refresh(Scripts()), tick(Scripts()),
         [this] { instrument->scriptSlots[2].description = String("Loaded script"); },
         [this] {
             auto* tab = dynamic_cast<OV::VGX::SwitchControl*>(Scripts()->FindControl(ScriptModule::TabControls[2]));
             return tab != nullptr ? tab->item.GetText() : std::string("(none)");
         }},
        {"the script panel's poll of the script's values", tick(Scripts()), tick(Scripts()),
         [this] {
             instrument->scriptSlots[0].bypass = !instrument->scriptSlots[0].bypass;
             engine->FindCompiledScript(0, 0)->valuesChanged = true;
         },
         bypass},
        {"the aux sends row's bus names", refresh(aux), tick(aux),
         [this, auxOutput] { engine->rack.outputs[auxOutput].name = String("Loaded aux"); },
         [aux] {
             auto* label = dynamic_cast<OV::VGX::LabelControl*>(aux->FindControl(InstAuxLevelsModule::FirstNameLabel));
             return label != nullptr ? label->GetText() : std::string("(none)");
         }},
        {"the group chain's place", refresh(chain), tick(chain),
         [shownGroup] { shownGroup()->fxIdxAmpSplitPoint = shownGroup()->fxIdxAmpSplitPoint == 6 ? 8 : 6; },
         [postAmp] { return std::to_string(postAmp->GetState()); }},
        {"a start criterion's form", refresh(criterion), tick(criterion),
         [shownGroup] { shownGroup()->startCriteria[0].mode = 1; },
         [criterion] { return std::to_string(criterion->GetSubFormHost()->GetFormId()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.catchUp();
        const std::string before = row.shown();
        {
            HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                              "the load lock was never free");
            row.change();
            row.turn();
            EXPECT_EQ(row.shown(), before) << "the turn skipped the load's";
        }
        row.catchUp();
        EXPECT_NE(row.shown(), before) << "the next tick shows the change";
    }
}

// A knob or fader turned while a load on another thread holds the lock
// reads the group its panel was last told, and its write waits for the
// load. The load here leaves another group edited, or loads the edited
// program anew with the same group number edited, and asks the editor a
// question, which ends once the editor's thread waits for it: the write
// then goes into no group, neither the one the knob was told nor the one
// the load left, nothing follows it (no undo step, no value for the
// automation), and the panel's next tick shows the engine's value on the
// knob again. A load that ended wholly between the panel's last readout
// and the turn is refused as well, and so is every turn after it until the
// panel has shown what the load left. The panels of the instrument's own
// settings (an insert effect of the instrument's chain, the slot's aux
// levels, the rack slot view's tune knob and faders) edit no group: the
// load into their program keeps their write out of the instrument it left.
// The group editor's edit-all switch and the group list's edit switches
// write the groups' edit marks under the same check, and so do the list's
// name clicks and its click on its empty area their selection marks. A
// rename goes only into the instrument it began in, though the owner's
// ticks show what a load left while the user types.
TEST_F(GroupPanelThreads, AKnobTurnedWhileALoadChangesTheEditedGroupWritesIntoNoOtherGroup)
{
    ASSERT_EQ(instrument->AddGroup(-1), 1);
    instrument->activeGroupIdx = 0;
    for (Group* each : instrument->groups)
        each->selectedInGroupEditor = 0;
    instrument->ifxBeingEdited = instrument->ifxVisible = true;
    instrument->idxIFXBeingEdited = 0;
    InstrumentEffect(instrument->insertEffects, 0, 7, 14);
    engine->rack.GetSlot(0)->auxSendsVisible = true;
    instrument->editorOpenGroup = true;
    Announce();
    RackView()->RebuildAllLists();
    auto firstKnob = [](ModulePanel* panel) {
        ComboKnob* knob = nullptr;
        for (OV::VGX::Control* control : panel->GetControls())
            if (auto* each = dynamic_cast<ComboKnob*>(control); each != nullptr && knob == nullptr)
                knob = each;
        return knob;
    };
    GroupAmpModule* amp = Amp();
    ASSERT_NE(amp, nullptr);
    ComboKnob* knob = firstKnob(amp);
    ASSERT_NE(knob, nullptr);
    const int32_t id = knob->GetParameterId();
    ComboFader fader;
    fader.SetParameterId(id);
    InstEditSubFormCtrl* effectHost = View()->GetInstrumentEffectPanel();
    auto* effect = effectHost != nullptr ? dynamic_cast<ModulePanel*>(effectHost->GetForm()) : nullptr;
    ASSERT_NE(effect, nullptr);
    ComboKnob* effectKnob = firstKnob(effect);
    ASSERT_NE(effectKnob, nullptr);
    InstAuxLevelsSubFormControl* auxHost = List(0)->GetAuxRow(0);
    InstAuxLevelsModule* aux = auxHost != nullptr ? auxHost->GetTypedForm() : nullptr;
    ASSERT_NE(aux, nullptr);
    auto* auxFader = dynamic_cast<ComboFader*>(aux->FindControl(InstAuxLevelsModule::FirstSendFader + 1));
    ASSERT_NE(auxFader, nullptr);
    GroupEditorModule* editor = GroupEditor();
    ASSERT_NE(editor, nullptr);
    GroupListForm* list = editor->GetGroupList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetEditSwitch(1), nullptr);
    auto* editAll = dynamic_cast<OV::VGX::SwitchControl*>(editor->FindControl(GroupEditorModule::EditAllSwitch));
    ASSERT_NE(editAll, nullptr);
    // What the group switches write: which groups take part in edits, the
    // one each shows first.
    auto edits = [this] {
        return std::vector<float>{float(instrument->groups[0]->selectedForEdit),
                                  float(instrument->groups[1]->selectedForEdit)};
    };
    auto allEdited = [edits] {
        const std::vector<float> each = edits();
        return std::vector<float>{float(each[0] != 0 && each[1] != 0), each[0], each[1]};
    };
    auto editsOfGroup1 = [edits] {
        const std::vector<float> each = edits();
        return std::vector<float>{each[1], each[0]};
    };
    // What the group list's selection marks write, the first what its names
    // show of them: how many groups are styled as edited or selected.
    auto marks = [this] {
        float styled = 0;
        for (int32_t k = 0; k < instrument->GetGroupCount(); ++k) {
            const bool marked = instrument->groups[size_t(k)]->selectedInGroupEditor != 0;
            styled += k == instrument->activeGroupIdx || marked ? 1.0f : 0.0f;
        }
        return std::vector<float>{styled, float(instrument->groups[0]->selectedInGroupEditor),
                                  float(instrument->groups[1]->selectedInGroupEditor)};
    };
    auto styledNames = [list] {
        float styled = 0;
        for (size_t k = 0; k < list->GetCellCount(); ++k)
            styled += list->GetNameSwitch(int32_t(k))->item.GetMode() != OV::VGX::PanelNone ? 1.0f : 0.0f;
        return styled;
    };
    // Whether group 1 holds the name typed: each rename row types its own,
    // so that none reads the name a row before it stored.
    auto renamedTo = [this](std::string typed) {
        return [this, typed] {
            const char* name = instrument->groups[1]->name.Text();
            return std::vector<float>{float(name != nullptr && std::string(name) == typed)};
        };
    };
    InstHeader* header = View()->GetHeader();
    ASSERT_NE(header, nullptr);
    auto* tune = dynamic_cast<ComboKnob*>(header->FindControl(InstHeader::TuneKnob));
    ASSERT_NE(tune, nullptr);
    auto* volume = dynamic_cast<ComboFader*>(header->FindControl(RackSlotPanel::VolumeFader));
    ASSERT_NE(volume, nullptr);
    auto value = [&](FormController* panel, int32_t parameter, int32_t g) {
        return engine
            ->GetParameter(panel->GetEditAddress(), parameter, ValueForm::Normalized, panel->GetModuleSlot(), g,
                           panel->GetPanelMode())
            .AsFloat();
    };
    auto knobEvent = [](FormController* panel, ComboKnob* control) {
        return [panel, control](float v) {
            control->SetValue(v);
            panel->OnComboKnobEvent(ComboEvent{1001, nullptr, 0, 0, control, ComboValueChanged, -1, true});
        };
    };
    auto faderEvent = [](FormController* panel, ComboFader* control) {
        return [panel, control](float v) {
            control->SetValue(v);
            panel->OnComboFaderEvent(ComboFaderEvent{1001, nullptr, 0, 0, control, ComboValueChanged, true});
        };
    };
    // Every value the turn could reach: both groups for the amplifier.
    auto groupValues = [&](FormController* panel, int32_t parameter) {
        return [&value, panel, parameter] {
            return std::vector<float>{value(panel, parameter, 0), value(panel, parameter, 1)};
        };
    };
    auto ownValue = [&](FormController* panel, int32_t parameter) {
        return [&value, panel, parameter] { return std::vector<float>{value(panel, parameter, -1)}; };
    };
    const struct {
        const char* name;
        FormController* panel;
        std::function<void(float)> turn;
        // What the panel's control of the parameter shows.
        std::function<float()> shown;
        std::function<std::vector<float>()> values;
        bool ofGroup;
        // How far the control may show the value from the engine's: its
        // steps, 0 for a control of none.
        float within;
        // The gesture's start before the load, which shows what its write
        // goes into (a rename's field); none for a turn.
        std::function<void()> begin = nullptr;
        // The write goes into a group of its own (the renamed cell's),
        // whatever group the panel shows edited: a load that only leaves
        // another group edited leaves it free to write.
        bool ownGroup = false;
    } turns[] = {
        {"the amplifier's knob", amp, knobEvent(amp, knob), [knob] { return knob->GetValue(); },
         groupValues(amp, id), true, 0.0f},
        {"a fader on the amplifier", amp, faderEvent(amp, &fader), [knob] { return knob->GetValue(); },
         groupValues(amp, id), true, 0.0f},
        {"the instrument's insert effect's knob", effect, knobEvent(effect, effectKnob),
         [effectKnob] { return effectKnob->GetValue(); }, ownValue(effect, effectKnob->GetParameterId()), false,
         1.0f / 1024},
        {"the slot's aux level", aux, faderEvent(aux, auxFader), [auxFader] { return auxFader->GetValue(); },
         ownValue(aux, auxFader->GetParameterId()), false, 0.0f},
        {"the header's tune knob", header, knobEvent(header, tune), [tune] { return tune->GetValue(); },
         ownValue(header, tune->GetParameterId()), false, 0.0f},
        {"the header's volume fader", header, faderEvent(header, volume), [volume] { return volume->GetValue(); },
         ownValue(header, volume->GetParameterId()), false, 0.0f},
        {"the group editor's edit-all switch", editor,
         [editor](float v) { Flip(editor, GroupEditorModule::EditAllSwitch, v > 0.5f ? 1 : 0); },
         [editAll] { return float(editAll->GetState()); }, allEdited, true, 0.0f},
        {"the group list's edit switch of group 1", editor,
         [list](float v) {
             list->GetEditSwitch(1)->SetState(v > 0.5f ? 1 : 0);
             list->OnControlMessage(GroupListForm::EditSwitchBase + 1, 100001, nullptr);
         },
         [list] { return float(list->GetEditSwitch(1)->GetState()); }, editsOfGroup1, true, 0.0f},
        // Marks groups 0 and 1, which the click on the empty area then clears.
        {"the group list's shift-click on group 1's name", editor,
         [list](float) {
             OV::UIA::MouseButtonEvent press{0, 0, OV::UIA::ModifierShift, 1, 1};
             OV::VGX::SwitchNotification click{uint32_t(OV::UIA::EventMouseButton), &press, 1};
             list->OnControlMessage(1, 100001, &click);
         },
         styledNames, marks, true, 0.0f},
        {"the group list's click on its empty area", editor,
         [list](float) {
             // Below the one row of cells, left of the scroll bar.
             OV::UIA::MouseButtonEvent press{10, 50, 0, 1, 1};
             list->OnEvent(OV::UIA::EventMouseButton, &press);
         },
         styledNames, marks, true, 0.0f},
        // The owner's tick while the user types shows what a load left.
        {"the group list's rename of group 1", editor,
         [editor, list](float) {
             editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
             list->EndRenaming(true);
         },
         [list] { return float(list->GetNameSwitch(1)->item.GetText() == "Renamed"); }, renamedTo("Renamed"), true, 0.0f,
         [list] {
             list->StartRenaming(1);
             list->GetRenameField()->SetText("Renamed");
         },
         true},
        // Begun after the load, before the owner's tick showed what it left.
        {"the group list's rename begun after the load", editor,
         [list](float) {
             list->StartRenaming(1);
             if (list->GetRenameTarget() == 1)
                 list->GetRenameField()->SetText("Begun");
             list->EndRenaming(true);
         },
         [list] { return float(list->GetNameSwitch(1)->item.GetText() == "Begun"); }, renamedTo("Begun"), true,
         0.0f, nullptr, true},
    };
    const struct {
        const char* name;
        std::function<void()> change;
        // Only a panel of a group shows the edited group.
        bool groupOnly;
        // Wholly between the panel's last readout and the turn.
        bool endedBeforeTheTurn;
    } loads[] = {
        {"a load that leaves another group edited", [this] { instrument->activeGroupIdx = 1; }, true, false},
        {"a load into the edited program that leaves its group number",
         [this] { engine->rack.GetSlot(0)->CountLoad(); }, false, false},
        {"a load that left another group edited before the turn", [this] { instrument->activeGroupIdx = 1; }, true,
         true},
        {"a load into the edited program that ended before the turn",
         [this] { engine->rack.GetSlot(0)->CountLoad(); }, false, true},
    };
    ParameterCallsTesting::RecordedCalls calls;
    amp->GetContext()->SetParameterCalls(&calls);
    // Once the editor ticks, the load's question waits for the editor's
    // tick, and the editor's wait for the load ends it.
    controller->OnEvent(OV::UIA::EventTimerTick, nullptr);
    for (const auto& turn : turns) {
        turn.panel->Refresh();
        const std::vector<float> before = turn.values();
        const float turned = before[0] < 0.5f ? 0.9f : 0.1f;
        for (const auto& load : loads) {
            if (load.groupOnly && (!turn.ofGroup || turn.ownGroup))
                continue;
            SCOPED_TRACE(std::string(load.name) + ", " + turn.name);
            instrument->activeGroupIdx = 0;
            turn.panel->OnEvent(OV::UIA::EventTimerTick, nullptr);
            ASSERT_EQ(turn.panel->GetModuleIndex(), turn.ofGroup ? 0 : -1);
            const float shown = turn.shown();
            if (turn.within == 0.0f)
                ASSERT_FLOAT_EQ(shown, before[0]);
            else
                ASSERT_NEAR(shown, before[0], turn.within);
            calls.Clear();
            if (turn.begin)
                turn.begin();
            if (load.endedBeforeTheTurn) {
                std::thread([&] {
                    std::lock_guard<std::recursive_mutex> loading(engine->loadMutex);
                    load.change();
                }).join();
                turn.turn(turned);
            } else {
                std::atomic<bool> held{false};
                bool answer = true;
                std::thread loader([&] {
                    std::lock_guard<std::recursive_mutex> loading(engine->loadMutex);
                    load.change();
                    held = true;
                    answer = engine->AskYesNo("Go on?");
                });
                WaitUntil([&] { return held.load(); }, "the load never took the lock");
                turn.turn(turned);
                loader.join();
                EXPECT_FALSE(answer) << "the editor's thread waited for the load";
            }
            EXPECT_EQ(turn.values(), before) << "neither the group the knob was told before the load nor the one "
                                                "the load left, nor the instrument the load left";
            turn.turn(turned);
            EXPECT_EQ(turn.values(), before) << "nor a second turn before the panel showed what the load left";
            EXPECT_EQ(calls.Of("set"), std::vector<ParameterCallsTesting::Call>{}) << "no value for the automation";
            EXPECT_EQ(calls.Of("undo"), std::vector<ParameterCallsTesting::Call>{});
            turn.panel->OnEvent(OV::UIA::EventTimerTick, nullptr);
            EXPECT_FLOAT_EQ(turn.shown(), shown) << "the control shows the engine's value again";
        }
        // Once the panel shows the group edited, the turn writes.
        SCOPED_TRACE(turn.name);
        instrument->activeGroupIdx = 0;
        turn.panel->OnEvent(OV::UIA::EventTimerTick, nullptr);
        if (turn.begin)
            turn.begin();
        turn.turn(turned);
        EXPECT_NE(turn.values(), before);
    }
    amp->GetContext()->SetParameterCalls(nullptr);

    // With the lock free the knob writes into the group edited, once the
    // panel has shown it.
    const float other = value(amp, id, 1);
    instrument->activeGroupIdx = 1;
    amp->OnEvent(OV::UIA::EventTimerTick, nullptr);
    amp->SetParameter(id, ParameterValue::Float(other < 0.5f ? 0.9f : 0.1f));
    EXPECT_NE(value(amp, id, 1), other);
}

// A load on another thread that comes while a knob's or fader's turn is
// under way finds the lock held until the turn's undo step and the value
// for the automation are made: all of them go to the instrument the value
// was written into. The load here only tries the lock, so that its turn
// comes between the write and the undo step or never.
TEST_F(GroupPanelThreads, ATurnsUndoStepAndAutomationValueGoToTheInstrumentItWroteInto)
{
    struct LoadAtUndo : ParameterCallsTesting::RecordedCalls {
        std::function<void()> atUndo;
        void RecordUndoStep(Engine& e, int32_t address, int32_t action, int32_t detail1, int32_t detail2) override
        {
            atUndo();
            RecordedCalls::RecordUndoStep(e, address, action, detail1, detail2);
        }
    };
    GroupAmpModule* amp = Amp();
    ASSERT_NE(amp, nullptr);
    ComboKnob* knob = nullptr;
    for (OV::VGX::Control* control : amp->GetControls())
        if (auto* each = dynamic_cast<ComboKnob*>(control); each != nullptr && knob == nullptr)
            knob = each;
    ASSERT_NE(knob, nullptr);
    InstHeader* header = View()->GetHeader();
    ASSERT_NE(header, nullptr);
    auto* volume = dynamic_cast<ComboFader*>(header->FindControl(RackSlotPanel::VolumeFader));
    ASSERT_NE(volume, nullptr);
    const struct {
        const char* name;
        FormController* panel;
        std::function<void()> turn;
    } rows[] = {
        {"the amplifier's knob", amp,
         [amp, knob] {
             knob->SetValue(knob->GetValue() < 0.5f ? 0.9f : 0.1f);
             amp->OnComboKnobEvent(ComboEvent{1001, nullptr, 0, 0, knob, ComboValueChanged, -1, true});
         }},
        {"the header's volume fader", header,
         [header, volume] {
             volume->SetValue(volume->GetValue() < 0.5f ? 0.9f : 0.1f);
             header->OnComboFaderEvent(ComboFaderEvent{1001, nullptr, 0, 0, volume, ComboValueChanged, true});
         }},
    };
    LoadAtUndo calls;
    calls.atUndo = [this] {
        std::thread([this] {
            std::unique_lock<std::recursive_mutex> loading(engine->loadMutex, std::try_to_lock);
            if (loading.owns_lock())
                engine->rack.GetSlot(0)->CountLoad();
        }).join();
    };
    amp->GetContext()->SetParameterCalls(&calls);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.panel->OnEvent(OV::UIA::EventTimerTick, nullptr);
        const uint32_t loads = engine->rack.GetLoadCount(0);
        calls.Clear();
        row.turn();
        EXPECT_EQ(engine->rack.GetLoadCount(0), loads) << "no load came between the write and its undo step";
        EXPECT_EQ(calls.Of("undo").size(), 1u);
        EXPECT_EQ(calls.Of("set").size(), 2u) << "the value for the automation followed the write";
    }
    amp->GetContext()->SetParameterCalls(nullptr);
}

// A multi script's load of the edited program on the worker: a refresh
// that meets it skips its turn, and the mark the worker leaves once the
// load has let the lock go brings the view up to the loaded instrument on
// the editor's next tick.
TEST_F(GroupPanelThreads, ARefreshThatMetAScriptsLoadCatchesUpAfterIt)
{
    ASSERT_NE(Amp(), nullptr);
    instrument->routersOpenAmp = false;
    Announce();
    auto shown = [this] {
        auto* control = Amp() != nullptr ? dynamic_cast<OV::VGX::SwitchControl*>(
                                               Amp()->FindControl(GroupAmpModule::ModulationSwitch))
                                         : nullptr;
        return control != nullptr ? int32_t(control->GetState()) : -1;
    };
    ASSERT_EQ(shown(), 0);
    std::atomic<int32_t> stage{0};
    std::thread loader([&] {
        std::lock_guard<std::recursive_mutex> loading(engine->loadMutex);
        engine->rack.RemoveInstrument(0, false);
        engine->rack.AddNewInstrument(0);
        Instrument* loaded = engine->rack.GetInstrument(0);
        loaded->EnsureGroup();
        loaded->routersOpenAmp = true;
        stage = 1;
        WaitUntil([&] { return stage == 2; }, "the test never let the load end");
    });
    WaitUntil([&] { return stage == 1; }, "the load never took the lock");
    instrument = engine->rack.GetInstrument(0);
    group = instrument->groups[0];
    Amp()->Refresh();
    EXPECT_EQ(shown(), 0) << "the refresh skipped the load's turn";
    stage = 2;
    loader.join();
    // The worker's mark of the job it ended: a multi script's, kind 213.
    engine->SetFlagBit(-1, 213);
    RackView()->OnEvent(OV::UIA::EventTimerTick, nullptr);
    RackView()->GetContext()->DeliverPendingNotifications(true);
    EXPECT_EQ(shown(), 1);

    // A load that no refresh met: the panel has no turn of its own to catch
    // up, and the mark alone brings the view up to the loaded instrument.
    {
        std::lock_guard<std::recursive_mutex> loading(engine->loadMutex);
        engine->rack.RemoveInstrument(0, false);
        engine->rack.AddNewInstrument(0);
        engine->rack.GetInstrument(0)->EnsureGroup();
    }
    instrument = engine->rack.GetInstrument(0);
    group = instrument->groups[0];
    engine->SetFlagBit(-1, 213);
    RackView()->OnEvent(OV::UIA::EventTimerTick, nullptr);
    RackView()->GetContext()->DeliverPendingNotifications(true);
    EXPECT_EQ(shown(), 0) << "the mark of the load brought no refresh";
}

// A refresh that meets a load skips its turn and leaves the panel as it
// was; the panel's next tick shows what changed meanwhile.
TEST_F(GroupPanelThreads, ARefreshSkippedDuringALoadIsCaughtUpOnTheNextTick)
{
    GroupAmpModule* amp = Amp();
    ASSERT_NE(amp, nullptr);
    auto* modulation = dynamic_cast<OV::VGX::SwitchControl*>(amp->FindControl(GroupAmpModule::ModulationSwitch));
    ASSERT_NE(modulation, nullptr);
    instrument->routersOpenAmp = false;
    amp->Refresh();
    ASSERT_EQ(modulation->GetState(), 0u);
    // The mix matrix, a readout of its panel's: one row for a mono group.
    instrument->upDownMixOpenGroup = true;
    Announce();
    amp = Amp();
    ASSERT_NE(amp, nullptr);
    modulation = dynamic_cast<OV::VGX::SwitchControl*>(amp->FindControl(GroupAmpModule::ModulationSwitch));
    ASSERT_NE(modulation, nullptr);
    UpDownMixSubForm* matrix = Matrix();
    ASSERT_NE(matrix, nullptr);
    auto* mix = dynamic_cast<UpDownMixModule*>(View()->GetUpDownMixPanel()->GetForm());
    ASSERT_NE(mix, nullptr);
    group->channelCount = 1;
    matrix->Refresh();
    ASSERT_FALSE(matrix->GetRowLabel(1)->IsVisible());

    std::atomic<bool> held{false}, release{false};
    std::thread load([&] {
        std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
        held = true;
        WaitUntil([&] { return release.load(); }, "the test never let the load end");
    });
    WaitUntil([&] { return held.load(); }, "the load never took the lock");
    instrument->routersOpenAmp = true;
    amp->Refresh();
    EXPECT_EQ(modulation->GetState(), 0u) << "the refresh skipped its turn";
    group->channelCount = 2;
    matrix->Refresh();
    EXPECT_FALSE(matrix->GetRowLabel(1)->IsVisible()) << "the matrix skipped its turn";
    release = true;
    load.join();

    amp->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(modulation->GetState(), 1u);
    mix->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_TRUE(matrix->GetRowLabel(1)->IsVisible()) << "the matrix's panel's tick shows the second row";

    // Caught up once: the ticks after it refresh nothing until asked again.
    instrument->routersOpenAmp = false;
    amp->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(modulation->GetState(), 1u) << "the skipped refresh ran again on a later tick";
}

} // namespace
