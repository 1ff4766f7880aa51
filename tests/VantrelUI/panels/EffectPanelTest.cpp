// The effect panel base on an engine, its forms compiled with the module's
// schemas and shown in a headless window: which effect slot each chain's
// panel edits, the "Modulation" switch opening the routers of the group's
// modulatable effects only, the common controls' pictures and the routers
// switch by chain, Delete removing the effect with the chain's undo step
// (none in the output section), the bypass switch following the engine's
// flag on a timer tick, and a refresh kept while the panel is hidden.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/panels/EffectPanel.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/EffectSlot.h"
#include "formats/PatchFileLayer.h"
#include "formats/elements/ModulePresetElement.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/panels/EffectPanelWindow.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace EffectPanelTesting {

using namespace ParameterControlsTesting;
using ParameterCallsTesting::RecordedCalls;
using ParameterCallsTesting::Undo;

// A kind that counts the refreshes that get past the common part.
class InsertKind : public EffectPanel {
public:
    // The common part runs first because it decides whether the refresh goes ahead or is kept for
    // later. The count rises only when nothing was kept, so a test can tell a refresh that ran
    // from one merely asked for.
    void Refresh() override
    {
        EffectPanel::Refresh();
        if (IsRefreshPending())
            return;
        ++refreshes;
    }
    int refreshes = 0;
};
class SendKind : public InsertKind {
public:
    // In an InstrumentEffectPanel this answer decides what mode 0 edits: the send slot when true,
    // the insert slot when false. Mode 1 edits the insert slot either way.
    bool CanBeSend() const override { return true; }
};
using InsertInst = InstrumentEffectPanel<InsertKind>;
// A kind with a knob of its own, looked up as the common controls are.
class KnobKind : public InsertKind {
public:
    void Realize() override
    {
        // Read before the base call, since that call realizes the panel. Asked afterwards, a first
        // call would look like a repeat and the lookups below would never run.
        const bool first = !IsRealized();
        InsertKind::Realize();
        if (!first)
            return;
        knob = Adopt<ComboKnob>(20);
        // The form made for this kind has no control 21, so the lookup has to come back null.
        absent = Adopt<ComboKnob>(21);
        // This id does exist on the form, but as a switch. A lookup by type must give null for it
        // rather than a wrongly typed pointer.
        notAKnob = Adopt<ComboKnob>(BypassSwitchId);
        ++lookups;
    }
    ComboKnob* knob = nullptr;
    ComboKnob* absent = nullptr;
    ComboKnob* notAKnob = nullptr;
    // Rises once for each pass through the lookups, so it stays at 1 however often the panel is
    // realized.
    int lookups = 0;
};
// A panel of the edited instrument that counts its refreshes.
class Listening : public ModulePanel {
public:
    // Leaves out the base refresh, so unlike InsertKind it counts each call and has no pending
    // state to consider.
    void Refresh() override { ++refreshes; }
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    int refreshes = 0;
};
using SendInst = InstrumentEffectPanel<SendKind>;

// An effect form: the Modulation switch, the bypass switch and the preset
// button with the look given. Form 12 binds its bypass switch to 248, 105
// (a send-capable effect's) to 276.
std::string EffectForm(int32_t formId, int32_t presetPicture, bool withRouters = true)
{
    // The source grows in pieces, each raw string starting with the line break that ends the piece
    // before it. Without that break "form 12" and "size 300 60" would run together.
    std::string source = "form " + std::to_string(formId) + R"(
size 300 60
background bordered 309
)";
    // Without control 9 the panel's GetRoutersSwitch gives null, which is how a test gets a form
    // that has no routers.
    if (withRouters)
        source += R"(
control 9 Switch
    rect 10 5 70 20
    caption.text "Modulation"
)";
    // The last line stays open for the picture number and is then closed with a line break, so a
    // caller can append further controls to the result, as the knob test does with its control 20.
    source += R"(
control 11 Switch
    rect 80 5 110 20
    caption.picture 300

control 16 ButtonMenu
    rect 120 5 170 20
    caption.picture )" + std::to_string(presetPicture) + "\n";
    return source;
}

} // namespace EffectPanelTesting

using namespace EffectPanelTesting;

// The Make and Commit declared here hide the ones of the same names in EffectPanelWindow. These
// panels are built straight from a kind's type instead of a registered name, and their commits
// carry no record.
struct EffectPanels : public EffectPanelWindow {
    // A panel that lives until the test ends, after every window that
    // shows it.
    template <class Panel>
    Panel& Make()
    {
        // The vector owns the panel through a pointer, so the reference handed out stays good when
        // the vector grows. The base fixture's TearDown closes the window before it clears the
        // vector, which keeps the panel alive longer than the window showing it.
        panels.push_back(std::make_unique<Panel>());
        return static_cast<Panel&>(*panels.back());
    }
    // The panel on its form, in a shown window, realized inside the hub's
    // lock.
    void ShowPanel(EffectPanel* panel, const std::string& source, int32_t formId)
    {
        // Tests call this in a loop with one form id, so the window of the previous panel has to
        // be gone before the form is stored again and the next window is made.
        CloseWindow();
        // The form is compiled on each call and stored under its own id. That is how two cases can
        // both use form 12 and still give the preset button different pictures.
        for (const auto& [id, bytes] : WidgetTesting::CompileWithModuleSchemas({{"panel.form", source}}, "309, 300, 242, 243, 317, 459", ""))
            SetModuleResource("FRM", id, bytes);
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        context->Lock();
        ASSERT_EQ(window->GetManager()->AddFormFromResource(panel, formId, true), 1u);
        context->Unlock();
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        // One tick passes before the test takes over, so the panel's first timer work is behind it
        // when the test starts to count refreshes or recorded calls.
        Ticks(1);
    }
    // The record is taken by reference because a chain's entry may still be null and has to point
    // to the slot afterwards. Only the effect type is written here; a test that needs open
    // routers, a bypass or a depth sets it on the slot returned.
    EffectSlot& Put(EffectSlot*& record, int32_t type)
    {
        EffectSlot& slot = *ProvideEffectSlot(record);
        slot.effectType = type;
        return slot;
    }
    // Sends the value change of a control to the panel, as the control
    // would.
    bool Commit(EffectPanel& panel, int32_t id)
    {
        // The lock covers the message alone, and the result tells whether the panel took the
        // message or left it to its kind.
        context->Lock();
        bool handled = panel.OnControlMessage(id, OV::VGX::MessageCommitted, nullptr);
        context->Unlock();
        return handled;
    }

};

// Compares addresses of slots, not their contents: the group, insert and send chains all use slot
// 3, and three of the four slots hold a chorus, so only the pointer shows which chain was found.
TEST_F(EffectPanels, EachChainsPanelFindsItsSlot)
{
    EffectSlot& groupSlot = Put(group->insertFx[3], EffectLoFi);
    EffectSlot& insertSlot = Put(instrument->insertEffects[3], EffectChorus);
    EffectSlot& sendSlot = Put(instrument->sendEffects[3], EffectChorus);
    EffectSlot& outputSlot = engine->rack.GetOutput(1)->effects[2];
    outputSlot.effectType = EffectChorus;
    struct Case {
        const char* what;
        EffectPanel* panel;
        int32_t mode;
        // The selected output insert, with the channel above the low eight bits and the insert
        // within them; -1 means none is selected.
        int32_t selection;
        // A group index of -1 stands for a panel that edits no group. With nothing selected in the
        // output section all three are -1.
        int32_t address, groupIndex, slot;
        EffectSlot* found;
    };
    // In the output row 1 << 8 | 2 is 258: channel 1 gives the address 8192 + 1 = 8193, and the
    // low part gives slot 2. The panel's fixedAddress is 3 in that row too, so a result of 2 shows
    // that the selection decides there.
    Case cases[] = {
        {"group chain", &Make<InsertKind>(), 0, -1, Address, 0, 3, &groupSlot},
        {"group chain, whatever the mode", &Make<SendKind>(), 1, -1, Address, 0, 3, &groupSlot},
        {"instrument insert", &Make<InsertInst>(), 1, -1, Address, -1, 3, &insertSlot},
        {"an insert-only kind in mode 0 still edits the insert", &Make<InsertInst>(), 0, -1, Address, -1,
         3, &insertSlot},
        {"a send-capable kind in mode 0 edits the send", &Make<SendInst>(), 0, -1, Address, -1, 3,
         &sendSlot},
        {"a send-capable kind in mode 1 edits the insert", &Make<SendInst>(), 1, -1, Address, -1, 3,
         &insertSlot},
        {"output section: the selected insert", &Make<SendInst>(), 2, 1 << 8 | 2, 8192 + 1, -1, 2,
         &outputSlot},
        {"output section, nothing selected", &Make<SendInst>(), 2, -1, -1, -1, -1, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.panel->fixedAddress = 3;
        c.panel->panelMode = c.mode;
        ShowPanel(c.panel, EffectForm(12, 242), 12);
        // Set only after the panel is up, so the getters must read the selection when asked and
        // cannot rely on what it was when the panel was realized.
        engine->selectedOutputInsert = c.selection;
        EXPECT_EQ(c.panel->GetEditAddress(), c.address);
        EXPECT_EQ(c.panel->GetModuleIndex(), c.groupIndex);
        EXPECT_EQ(c.panel->GetModuleSlot(), c.slot);
        EXPECT_EQ(c.panel->GetPanelMode(), c.mode);
        EXPECT_EQ(c.panel->FindEffectSlot(), c.found);
    }
    // The selection belongs to the engine and would otherwise carry over into the check below.
    engine->selectedOutputInsert = -1;

    // No instrument edited: a group panel's group is 0, and nothing is
    // found.
    engine->rack.editedAddress = -1;
    InsertKind& idle = Make<InsertKind>();
    idle.fixedAddress = 3;
    ShowPanel(&idle, EffectForm(12, 242), 12);
    EXPECT_EQ(idle.GetModuleIndex(), 0);
    EXPECT_EQ(idle.FindEffectSlot(), nullptr);
}

// Switches on and then off for each chain, and after each commit compares all eight slots with
// what their effect type allows.
TEST_F(EffectPanels, ModulationOpensTheRoutersOfTheGroupsModulatableEffectsOnly)
{
    // Two groups' worth of chains, every effect type in one of them; the
    // empty slot and the compressor start open, so that what changes
    // shows.
    struct Chain {
        std::array<int32_t, 8> types;
    };
    const Chain chains[] = {
        {{EffectLoFi, EffectFilter, EffectEmpty, EffectCompressor, EffectSurroundPanner, EffectSendLevels,
          EffectLimiter, EffectDistortion}},
        {{EffectStereoModeller, EffectSaturation, EffectInverter, EffectLoFi, EffectEmpty, EffectEmpty, EffectEmpty,
          EffectEmpty}},
    };
    for (const Chain& chain : chains) {
        for (int32_t i = 0; i < 8; ++i) {
            EffectSlot& slot = Put(group->insertFx[i], chain.types[size_t(i)]);
            slot.routersOpen = chain.types[size_t(i)] == EffectEmpty || chain.types[size_t(i)] == EffectCompressor;
        }
        InsertKind& panel = Make<InsertKind>();
        panel.fixedAddress = 0;
        ShowPanel(&panel, EffectForm(12, 242), 12);
        OV::VGX::SwitchControl* routers = panel.GetRoutersSwitch();
        ASSERT_NE(routers, nullptr);
        EXPECT_FALSE(routers->focusable);
        // On comes first, so the off round finds routers that the on round opened and has
        // something to close.
        for (uint32_t state : {1u, 0u}) {
            SCOPED_TRACE(state);
            routers->SetValue(state);
            // Zeroed after SetValue and right before the commit, so the count holds only the
            // refreshes that the commit caused.
            panel.refreshes = 0;
            EXPECT_TRUE(Commit(panel, EffectPanel::RoutersSwitchId));
            for (int32_t i = 0; i < 8; ++i) {
                const int32_t type = chain.types[size_t(i)];
                // Relies on the order of the effect type constants: those from
                // EffectSurroundPanner to EffectSendLevels form one unbroken run of modulatable
                // types. A type added inside that run counts as modulatable here.
                const bool modulatable = type >= EffectSurroundPanner && type <= EffectSendLevels;
                // An empty slot is passed over and keeps the open flag it started with. The
                // compressor in slot 3 started open too, but is closed in both rounds; the lo-fi
                // in slot 0 is open for state 1 and closed for state 0.
                const bool expected = type == EffectEmpty ? true : state == 1 && modulatable;
                EXPECT_EQ(group->insertFx[i]->routersOpen, expected) << "slot " << i << ", type " << type;
            }
            EXPECT_EQ(panel.refreshes, 1) << "told at once, the panel itself included";
            EXPECT_EQ(routers->GetState(), state) << "the refresh shows its own slot's routers";
        }
    }

    // An instrument's panel has no group: nothing changes.
    Put(group->insertFx[0], EffectLoFi).routersOpen = false;
    // This panel edits slot 0 of the instrument's inserts, the same number as the group slot just
    // filled. If it reached into the group by slot number, the lo-fi there would open.
    InsertInst& instrumentPanel = Make<InsertInst>();
    instrumentPanel.panelMode = 1;
    instrumentPanel.fixedAddress = 0;
    ShowPanel(&instrumentPanel, EffectForm(12, 243), 12);
    instrumentPanel.GetRoutersSwitch()->SetValue(1);
    Commit(instrumentPanel, EffectPanel::RoutersSwitchId);
    EXPECT_FALSE(group->insertFx[0]->routersOpen);
    // Other messages and controls are the kind's.
    EXPECT_FALSE(instrumentPanel.OnControlMessage(EffectPanel::RoutersSwitchId, 100101, nullptr));
    // The message is one the common part handles, but control 12 is not one of its controls. It
    // must answer false so that a kind can take the message itself.
    EXPECT_FALSE(instrumentPanel.OnControlMessage(12, OV::VGX::MessageCommitted, nullptr));
}

TEST_F(EffectPanels, TheCommonControlsTakeTheirChainsLook)
{
    struct Case {
        const char* what;
        bool group;
        int32_t mode;
        // The picture the form gives the preset button. It is an input to the result: 242 and 243
        // are the plain look, 317 and 459 the button's own look.
        int32_t formLook;
        int32_t bypass, preset;
        bool routersShown;
        int32_t background;
    };
    // The chain picks its member of each look pair. A group turns 459 into 317 and leaves 242 and
    // 317 alone; an instrument turns 242 into 243 and 317 into 459. The output section's picture
    // is 504, tried here with a form that chose 317.
    const Case cases[] = {
        {"group, plain button", true, 0, 243, 300, 242, true, 309},
        {"group, the form chose 317", true, 0, 317, 300, 317, true, 309},
        {"group, the form chose the instrument's own look", true, 0, 459, 300, 317, true, 309},
        {"instrument insert, plain button", false, 1, 242, 460, 243, false, 455},
        {"instrument send, its own look", false, 0, 317, 460, 459, false, 455},
        {"output section", false, 2, 317, 505, 504, false, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast gives both arms of the choice one type; a pointer to InsertKind and one to
        // SendInst would not convert to each other.
        EffectPanel* panel = c.group ? static_cast<EffectPanel*>(&Make<InsertKind>()) : &Make<SendInst>();
        panel->panelMode = c.mode;
        panel->fixedAddress = 0;
        ShowPanel(panel, EffectForm(12, c.formLook), 12);
        panel->ApplyVariantStyle();
        EXPECT_EQ(panel->GetBackground().GetPictureId(), c.background);
        EXPECT_EQ(panel->GetBypassSwitch()->GetPictureId(), c.bypass);
        EXPECT_EQ(panel->GetPresetButton()->GetPictureId(), c.preset);
        EXPECT_NE(panel->GetBypassSwitch()->item.GetPicture(), nullptr) << "the module holds the picture";
        EXPECT_NE(panel->GetPresetButton()->item.GetPicture(), nullptr) << "the module holds the picture";
        EXPECT_EQ(panel->GetBypassSwitch()->GetFramesPerState(), 2u) << "an off and an on frame";
        EXPECT_EQ(panel->GetRoutersSwitch()->IsVisible(), c.routersShown);
        EXPECT_EQ(panel->GetRoutersSwitch()->IsEnabled(), c.routersShown);
        EXPECT_EQ(panel->acceptsModulationDrops, c.mode != OutputSectionMode);
        ASSERT_NE(panel->GetSelectionFrame(), nullptr);
        // The frame spans the form less its insets; in the output section
        // it reaches 14 pixels further right.
        const OV::UIA::Rect& frame = panel->GetSelectionFrame()->GetRect();
        EXPECT_EQ(frame.right - frame.left,
                  panel->GetSize().width - 2 * SelectionFrameInset + (c.mode == OutputSectionMode ? 14 : 0));
    }

    // The kinds without routers blank the switch, in a group too.
    InsertKind& compressor = Make<InsertKind>();
    ShowPanel(&compressor, EffectForm(12, 242), 12);
    // Called directly, since InsertKind does not do it by itself. The switch loses its text as
    // well as its use, so nothing of "Modulation" is left to read.
    compressor.DisableRoutersSwitch();
    EXPECT_FALSE(compressor.GetRoutersSwitch()->IsEnabled());
    EXPECT_EQ(compressor.GetRoutersSwitch()->item.GetText(), "");

    // A form without the switch: nothing to hide, disable or read.
    InsertInst& bare = Make<InsertInst>();
    bare.panelMode = 1;
    ShowPanel(&bare, EffectForm(12, 242, false), 12);
    EXPECT_EQ(bare.GetRoutersSwitch(), nullptr);
    bare.ApplyVariantStyle();
    bare.DisableRoutersSwitch();
    // The handler goes by the id, so the commit counts as handled even though the form has no such
    // switch.
    EXPECT_TRUE(Commit(bare, EffectPanel::RoutersSwitchId));
    EXPECT_EQ(bare.GetBypassSwitch()->GetPictureId(), 460);
}

// Each round fills slot 2 of all three chains, deletes from one panel, and checks that only that
// panel's chain lost its effect and that a single undo step with the chain's number was recorded.
TEST_F(EffectPanels, DeleteRemovesTheEffectWithItsChainsUndoStep)
{
    struct Case {
        const char* what;
        bool group;
        int32_t mode;
    };
    const Case cases[] = {
        {"group insert: step 27", true, 0},
        {"instrument insert: step 28", false, 1},
        {"send: step 29", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three are filled again in each round because the round before removed one of them.
        Put(group->insertFx[2], EffectLoFi);
        Put(instrument->insertEffects[2], EffectChorus);
        Put(instrument->sendEffects[2], EffectChorus);
        EffectPanel* panel = c.group ? static_cast<EffectPanel*>(&Make<InsertKind>()) : &Make<SendInst>();
        panel->panelMode = c.mode;
        panel->fixedAddress = 2;
        ShowPanel(panel, EffectForm(105, 242), 105);
        // Showing the panel makes parameter calls of its own. Clearing here leaves only what the
        // key causes.
        calls.Clear();
        context->Lock();
        panel->OnKey();
        context->Unlock();
        // A removed effect may leave a null record or an empty slot, and either counts as gone.
        // The null test has to come first, since IsEmpty needs a slot.
        const bool groupGone = group->insertFx[2] == nullptr || group->insertFx[2]->IsEmpty();
        const bool insertGone = instrument->insertEffects[2] == nullptr || instrument->insertEffects[2]->IsEmpty();
        const bool sendGone = instrument->sendEffects[2] == nullptr || instrument->sendEffects[2]->IsEmpty();
        EXPECT_EQ(groupGone, c.group);
        EXPECT_EQ(insertGone, !c.group && c.mode == 1);
        EXPECT_EQ(sendGone, !c.group && c.mode == 0);
        const int32_t action = c.group ? 27 : c.mode == 1 ? 28 : 29;
        EXPECT_EQ(calls.Of("undo"), (std::vector<ParameterCallsTesting::Call>{Undo(Address, action, 0, 0)}));
    }

    // A group panel's Delete reaches every selected group holding the same
    // module in that slot: not one holding another effect there, nor one
    // not selected.
    ASSERT_EQ(instrument->AddGroup(-1), 1);
    ASSERT_EQ(instrument->AddGroup(-1), 2);
    ASSERT_EQ(instrument->AddGroup(-1), 3);
    Group* same = instrument->GetGroup(1);
    Group* other = instrument->GetGroup(2);
    Group* unselected = instrument->GetGroup(3);
    // The panel's own group was already selected when the fixture was set up, so three of the four
    // groups are selected and two of those hold a lo-fi in slot 2.
    same->selectedForEdit = other->selectedForEdit = 1;
    unselected->selectedForEdit = 0;
    Put(group->insertFx[2], EffectLoFi);
    Put(same->insertFx[2], EffectLoFi);
    Put(other->insertFx[2], EffectDistortion);
    Put(unselected->insertFx[2], EffectLoFi);
    InsertKind& groupPanel = Make<InsertKind>();
    groupPanel.fixedAddress = 2;
    ShowPanel(&groupPanel, EffectForm(12, 242), 12);
    context->Lock();
    groupPanel.OnKey();
    context->Unlock();
    // False for a missing record as well as for another type, so the checks below hold whichever
    // way a slot was emptied.
    auto holds = [](const Group* g, int32_t type) {
        return g->insertFx[2] != nullptr && g->insertFx[2]->effectType == type;
    };
    EXPECT_FALSE(holds(group, EffectLoFi));
    EXPECT_FALSE(holds(same, EffectLoFi));
    EXPECT_TRUE(holds(other, EffectDistortion));
    EXPECT_TRUE(holds(unselected, EffectLoFi));

    // The output section: the selected insert cleared, the selection gone,
    // no undo step.
    EngineOutputChannel* output = engine->rack.GetOutput(0);
    output->effects[1].effectType = EffectChorus;
    // Channel 0 and insert 1 give the value 1. The panel below gets no fixedAddress, because in
    // this mode the slot comes from the selection.
    engine->selectedOutputInsert = 0 << 8 | 1;
    SendInst& outputPanel = Make<SendInst>();
    outputPanel.panelMode = OutputSectionMode;
    ShowPanel(&outputPanel, EffectForm(105, 242), 105);
    calls.Clear();
    context->Lock();
    outputPanel.OnKey();
    context->Unlock();
    EXPECT_TRUE(output->effects[1].IsEmpty());
    EXPECT_EQ(engine->selectedOutputInsert, -1);
    EXPECT_TRUE(calls.Of("undo").empty());
    // Again with nothing selected: nothing to clear, nothing recorded.
    context->Lock();
    outputPanel.OnKey();
    context->Unlock();
    EXPECT_TRUE(calls.Of("undo").empty());
}

TEST_F(EffectPanels, TheBypassSwitchFollowsTheEnginesFlagOnATick)
{
    EffectSlot& slot = Put(group->insertFx[4], EffectLoFi);
    InsertKind& panel = Make<InsertKind>();
    panel.fixedAddress = 4;
    ShowPanel(&panel, EffectForm(12, 242), 12);
    OV::VGX::SwitchControl* bypass = panel.GetBypassSwitch();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->GetState(), 0u);
    // Set behind the panel's back: nothing shows until the engine flags it.
    slot.bypass = true;
    // A flag left over from showing the panel would make the next tick update the switch and spoil
    // the check that follows.
    engine->ClearChangedParameterFlags();
    Ticks(2);
    EXPECT_EQ(bypass->GetState(), 0u);
    // 248 is the parameter form 12 binds its bypass switch to. The flag only says that the
    // parameter changed; the tick then reads the value from the slot.
    engine->SetFlagBit(Address, 248);
    Ticks(1);
    EXPECT_EQ(bypass->GetState(), 1u) << "within one tick, with no notification";

    // The switch writes the bound parameter back: 248 on an insert form.
    engine->ClearChangedParameterFlags();
    // Setting the control stands for the user's click. The commit below then carries the new state
    // to the slot, which still has its bypass on.
    bypass->SetValue(0);
    calls.Clear();
    EXPECT_TRUE(Commit(panel, EffectPanel::BypassSwitchId));
    ASSERT_EQ(calls.Of("set").size(), 1u);
    EXPECT_EQ(calls.Of("set")[0].a, 248);
    EXPECT_FALSE(slot.bypass);
}

TEST_F(EffectPanels, ARefreshWhileHiddenWaitsUntilThePanelShows)
{
    EffectSlot& slot = Put(group->insertFx[1], EffectLoFi);
    InsertKind& panel = Make<InsertKind>();
    panel.fixedAddress = 1;
    ShowPanel(&panel, EffectForm(12, 242), 12);
    panel.SetShown(false);
    // Both flags change while the panel is hidden, so both switches have something to catch up on
    // when it shows again.
    slot.routersOpen = true;
    slot.bypass = true;
    panel.refreshes = 0;
    context->Lock();
    panel.Refresh();
    context->Unlock();
    EXPECT_TRUE(panel.IsRefreshPending());
    EXPECT_EQ(panel.refreshes, 0) << "the kind stops too";
    EXPECT_EQ(panel.GetRoutersSwitch()->GetState(), 0u);
    context->Lock();
    // Showing the panel has to run the kept refresh by itself. No further Refresh is called, and
    // the count of 1 below shows that it ran once.
    panel.SetShown(true);
    context->Unlock();
    EXPECT_FALSE(panel.IsRefreshPending());
    EXPECT_EQ(panel.refreshes, 1);
    EXPECT_EQ(panel.GetRoutersSwitch()->GetState(), 1u);
    EXPECT_EQ(panel.GetBypassSwitch()->GetState(), 1u);
}

TEST_F(EffectPanels, ThePresetMenuLoadsIntoTheSendSlotFromASendPanelOnly)
{
    // Two chorus presets in the installation's "presets/effects/chorus":
    // one saved from the send slot as a send preset, one from the insert
    // slot as an insert preset.
    ScratchFolder scratch;
    // The preferences outlive this test, so the folder is kept here and put back at the end.
    const String keptInstall = GetPreferences().installDir;
    const std::filesystem::path install = std::filesystem::path(scratch.Path()) / "install";
    const std::filesystem::path folder = install / "presets" / "effects" / "chorus";
    std::filesystem::create_directories(folder);
    GetPreferences().installDir = String((install.string() + "/").c_str());
    InstallPatchFileServices();
    EffectSlot& send = Put(instrument->sendEffects[1], EffectChorus);
    EffectSlot& insert = Put(instrument->insertEffects[1], EffectChorus);
    // The presets get different depths, 0.75 and 0.25, and both slots are then set to 0.5. The
    // depth found after a load therefore tells which preset went into which slot.
    send.chorus.depth = 0.75f;
    ASSERT_EQ(engine->SaveModulePreset(NativePath((folder / "wide.vqp").string()), Address, -1, 1, PresetSendEffect,
                                       Path(), 0, false),
              0);
    insert.chorus.depth = 0.25f;
    ASSERT_EQ(engine->SaveModulePreset(NativePath((folder / "narrow.vqp").string()), Address, -1, 1,
                                       PresetInsertEffect, Path(), 0, false),
              0);
    send.chorus.depth = insert.chorus.depth = 0.5f;

    Path presets = Path::ConstructFromText(String("effects"), true);
    presets.Append(Path::ConstructFromText(String("chorus"), true));
    struct Case {
        const char* what;
        int32_t mode;
        const char* item;
        // The slots are not reset between the cases, so the second row still expects the 0.75 that
        // the first one loaded into the send slot.
        float sendDepth, insertDepth;
    };
    const Case cases[] = {
        {"a send panel loads the send preset into the send slot", 0, "wide  ", 0.75f, 0.5f},
        {"the same effect's insert panel loads the insert preset into the insert slot", 1, "narrow  ", 0.75f,
         0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendInst& panel = Make<SendInst>();
        panel.panelMode = c.mode;
        panel.fixedAddress = 1;
        // Has to be set before the panel is shown, because the preset menu is filled from this
        // folder when the panel is realized.
        panel.presetFolder = presets;
        ShowPanel(&panel, EffectForm(105, 242), 105);
        OV::VGX::PopupMenu& menu = panel.GetPresetButton()->GetMenu();
        int32_t index = -1;
        // The text is compared whole, including the two spaces that follow the preset's name in
        // the menu. If nothing matches, index stays -1 and the assertion below stops the test.
        for (size_t i = 0; i < menu.GetItemCount(); ++i)
            if (menu.GetItem(int32_t(i))->text == c.item)
                index = int32_t(i);
        ASSERT_GE(index, 0) << "the menu lists the folder's presets once realized";
        menu.SelectItemById(-1000);
        ASSERT_TRUE(menu.Choose(&menu, index, 0, nullptr));
        EXPECT_TRUE(Commit(panel, EffectPanel::PresetButtonId));
        EXPECT_FLOAT_EQ(send.chorus.depth, c.sendDepth);
        EXPECT_FLOAT_EQ(insert.chorus.depth, c.insertDepth);
    }
    GetPreferences().installDir = keptInstall;
}

TEST_F(EffectPanels, DeleteThroughTheWindowRemovesTheSelectedPanelsEffectAndTellsTheOthersOnTheNextTick)
{
    Put(group->insertFx[5], EffectDistortion);
    // Another panel of the same instrument, to hear the notification.
    Listening other;
    context->Lock();
    // This panel is in no window, so it has to be realized by hand before it can hear anything.
    other.Realize();
    context->Unlock();
    InsertKind& panel = Make<InsertKind>();
    panel.fixedAddress = 5;
    ShowPanel(&panel, EffectForm(12, 242), 12);
    // Delete reaches the panel only while its selection frame shows.
    constexpr uint32_t DeleteKeycode = 119, DeleteKeysym = 0xFFFF;
    // Sends the key down and up to the window and then dispatches, so the key takes the real way
    // through the window instead of a direct call to OnKey.
    auto pressDelete = [&] {
        screen->InjectKey(window->GetHandle(), DeleteKeycode, DeleteKeysym, true);
        screen->InjectKey(window->GetHandle(), DeleteKeycode, DeleteKeysym, false);
        screen->Dispatch();
    };
    // The frame is not shown yet, so this press has to leave the distortion where it is.
    pressDelete();
    EXPECT_EQ(group->insertFx[5]->effectType, EffectDistortion);
    context->Lock();
    panel.UpdateSelection(true);
    context->Unlock();
    ASSERT_TRUE(panel.IsSelectionFrameShown());
    // Delivers what is already queued before the counters are zeroed, so a later refresh of the
    // other panel can only come from the Delete.
    context->DeliverPendingNotifications(true);
    calls.Clear();
    other.refreshes = panel.refreshes = 0;
    pressDelete();
    EXPECT_TRUE(group->insertFx[5] == nullptr || group->insertFx[5]->IsEmpty());
    EXPECT_EQ(calls.Of("undo"), (std::vector<ParameterCallsTesting::Call>{Undo(Address, 27, 0, 0)}));
    EXPECT_EQ(other.refreshes, 0) << "queued, not told at once";
    context->DeliverPendingNotifications(true);
    EXPECT_EQ(other.refreshes, 1);
    EXPECT_EQ(panel.refreshes, 0) << "the panel itself is left out";
}

TEST_F(EffectPanels, KindsLookUpTheirControlsAsTheCommonOnesOnce)
{
    KnobKind& panel = Make<KnobKind>();
    std::string source = EffectForm(12, 242) + R"(
control 20 ComboKnob
    rect 180 10 267 49
    form 1
)";
    ShowPanel(&panel, source, 12);
    ASSERT_NE(panel.knob, nullptr);
    EXPECT_EQ(panel.knob->controller, &panel) << "drops of modulation sources reach the panel";
    EXPECT_FALSE(panel.knob->focusable);
    // Exactly one entry is wanted: with none the panel would not hear the knob, and with two it
    // would handle each message twice.
    EXPECT_EQ(std::count(panel.knob->GetListeners().begin(), panel.knob->GetListeners().end(), &panel), 1);
    EXPECT_EQ(panel.absent, nullptr);
    EXPECT_EQ(panel.notAKnob, nullptr);
    // The list's type is spelled out because the getters return different control types, which the
    // compiler could not bring to one type by itself.
    for (OV::VGX::Control* common : std::initializer_list<OV::VGX::Control*>{
             panel.GetRoutersSwitch(), panel.GetBypassSwitch(), panel.GetPresetButton()}) {
        ASSERT_NE(common, nullptr);
        EXPECT_FALSE(common->focusable);
        EXPECT_EQ(std::count(common->GetListeners().begin(), common->GetListeners().end(), &panel), 1);
    }
    // Realized again: nothing is looked up or heard twice.
    context->Lock();
    panel.Realize();
    context->Unlock();
    EXPECT_EQ(panel.lookups, 1);
    EXPECT_EQ(std::count(panel.GetBypassSwitch()->GetListeners().begin(),
                         panel.GetBypassSwitch()->GetListeners().end(), &panel),
              1);
}
