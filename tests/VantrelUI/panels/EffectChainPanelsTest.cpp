// The three effect chain panels, made by their registered names on the
// module's own forms in a headless window over an engine: which modules a
// chain takes from a module drag and where, the add menus of each chain
// and a choice in them with its undo step, the reordering of insert
// effects by dragging an icon, and the "Edit" switch, the double click and
// the selection that open a slot's effect panel.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/IFXIcon.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/panels/EffectChainModules.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "formats/PatchFileLayer.h"
#include "formats/elements/ModulePresetElement.h"
#include "tests/VantrelUI/panels/EffectPanelWindow.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <filesystem>
#include <string>
#include <vector>

namespace EffectChainTesting {

using namespace ParameterControlsTesting;

// The name and form id choose what is built, while chain tells the panel which effects it edits
// and tells the tests which slot array to read. The two are separate because one form can serve
// two chains.
struct ChainCase {
    const char* name;
    int32_t formId;
    Chain chain;
};

const ChainCase GroupChain{"IFXChainModuleGroup", 137, Chain::Group};
const ChainCase InsertChain{"IFXChainModuleInst", 138, Chain::Insert};
const ChainCase SendChain{"SFXChainModule", 139, Chain::Send};
// The group's form in panel mode 1 edits the instrument's inserts.
const ChainCase GroupFormInInstrumentMode{"IFXChainModuleGroup", 137, Chain::Insert};

// Class ids as a module drag carries them. 0x40708 is also the id the icon test expects from a
// filter slot of type 8, so a dropped FourPoleLowPass must give filter type 8.
constexpr int32_t Reverb = 0x41100, Compressor = 0x40200, FourPoleLowPass = 0x40708, Lfo = 0x10100;

// Keeps the menu's order, so a position in the result is also the index that SelectItemByIndex
// takes.
std::vector<std::string> Texts(const OV::VGX::PopupMenu& menu)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < int32_t(menu.GetItemCount()); ++i)
        texts.push_back(menu.GetItem(i)->text);
    return texts;
}

// The text must match exactly, including the trailing space the items carry. The result is null
// when no item matches or the item has no sub menu, and the menu keeps ownership of it.
const OV::VGX::PopupMenu* SubMenu(const OV::VGX::PopupMenu& menu, const char* text)
{
    for (int32_t i = 0; i < int32_t(menu.GetItemCount()); ++i)
        if (menu.GetItem(i)->text == text)
            return menu.GetItem(i)->subMenu.get();
    return nullptr;
}

} // namespace EffectChainTesting

using namespace EffectChainTesting;

// Shared steps for the tests below. State is set up in the engine first, then Make builds and
// refreshes a panel over it. Calls made straight into the panel hold the context lock, while
// Press, Move and Release go through the window. Results are read back from the engine's own
// slots, the edit flags and the recorded calls.
struct EffectChains : public EffectPanelWindow {
    // Hides the base's Make template, hence the qualified call inside. The refresh makes the
    // controls show what the engine holds at this moment, so chains should be filled before the
    // call. A null panel is passed on for the test to assert.
    EffectChainPanel* Make(const ChainCase& c)
    {
        EffectChainPanel* panel = EffectPanelWindow::Make<EffectChainPanel>(c.name, c.formId, c.chain);
        if (panel != nullptr)
            Refresh(*panel);
        return panel;
    }
    // Needed again after a test changes slots or edit flags, since the panel's icons and switch
    // are checked only after they have been brought up to date.
    void Refresh(EffectChainPanel& panel)
    {
        context->Lock();
        panel.Refresh();
        context->Unlock();
    }
    // Hands the event straight to the panel without routing through the window, so the event's
    // point must already be in the coordinates the panel expects for that kind of event.
    bool Send(EffectChainPanel& panel, int32_t code, void* data)
    {
        context->Lock();
        const bool handled = panel.OnEvent(code, data);
        context->Unlock();
        return handled;
    }
    // Reports a control as committed but does not change it. A menu choice or a switch value has
    // to be set before this call, because the message carries no data.
    void Commit(EffectChainPanel& panel, int32_t id)
    {
        context->Lock();
        panel.OnControlMessage(id, OV::VGX::MessageCommitted, nullptr);
        context->Unlock();
    }
    // Empties all three chains, whichever one a case uses, so that cases looping over the same
    // engine cannot see each other's effects.
    void ClearChains()
    {
        for (int32_t i = 0; i < EffectChainPanel::SlotCount; ++i) {
            engine->RemoveGroupInsertEffect(Address, 0, i);
            engine->RemoveInstrumentInsertEffect(Address, i);
            engine->RemoveSendEffect(Address, i);
        }
    }
    // Points into the engine's own arrays rather than at a copy, so reading after a change gives
    // the new state. An empty slot is a null entry.
    EffectSlot* const* Slots(Chain chain)
    {
        return chain == Chain::Group ? group->insertFx
               : chain == Chain::Insert ? instrument->insertEffects
                                        : instrument->sendEffects;
    }
    // The effect types of the chain's eight slots, 0 for empty ones.
    std::vector<int32_t> Types(Chain chain)
    {
        std::vector<int32_t> types;
        for (int32_t i = 0; i < EffectChainPanel::SlotCount; ++i)
            types.push_back(Slots(chain)[i] != nullptr ? Slots(chain)[i]->effectType : 0);
        return types;
    }
    // The point is in the coordinates of the control's parent: the panel for an icon, but the
    // icon's form for its remove switch.
    static OV::UIA::Point Centre(const OV::VGX::Control& control)
    {
        const OV::UIA::Rect r = control.GetRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The placeholders drawn pressed.
    static std::vector<int32_t> Pressed(const EffectChainPanel& panel)
    {
        std::vector<int32_t> pressed;
        for (int32_t i = 0; i < EffectChainPanel::SlotCount; ++i)
            if (panel.GetPlaceholder(i)->pressCounter > 0)
                pressed.push_back(i);
        return pressed;
    }
};

// For each pairing of chain and module, a drag over must only announce the result, and the drop
// must then carry it out with a single undo step.
TEST_F(EffectChains, ADraggedModuleGoesOnlyIntoAnEmptySlotOfAChainThatTakesIt)
{
    struct Case {
        ChainCase chain;
        int32_t module;
        bool taken;
    };
    // Reverb is refused by the group chain only, Compressor and the filter by the send chain only,
    // and the LFO by all. The last two rows show that the group's form follows its mode: as an
    // instrument chain it takes a Reverb.
    const Case cases[] = {
        {GroupChain, Reverb, false},     {InsertChain, Reverb, true},         {SendChain, Reverb, true},
        {GroupChain, Compressor, true},  {InsertChain, Compressor, true},     {SendChain, Compressor, false},
        {GroupChain, FourPoleLowPass, true}, {InsertChain, FourPoleLowPass, true}, {SendChain, FourPoleLowPass, false},
        {GroupChain, Lfo, false},        {InsertChain, Lfo, false},           {SendChain, Lfo, false},
        {GroupFormInInstrumentMode, Reverb, true}, {GroupFormInInstrumentMode, Lfo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chain.name << " module " << std::hex << c.module);
        ClearChains();
        calls.Clear();
        EffectChainPanel* panel = Make(c.chain);
        ASSERT_NE(panel, nullptr);
        // The chains are empty here, so no icon shows in slot 2, but its rectangle still gives the
        // place to aim at.
        const OV::UIA::Point at = Centre(*panel->GetIcon(2));
        // Both events point at this entry, so it has to outlive them.
        ModuleDragEntry entry{c.module};
        OV::UIA::DragEvent over{GetModuleDragFormat(), &entry, 0, at.x, at.y, nullptr, 0};
        Send(*panel, OV::UIA::EventDragOver, &over);
        // The panel accepts by naming itself in the event. A refused module must leave the field
        // as something else.
        EXPECT_EQ(over.accepting == panel, c.taken);
        EXPECT_EQ(Pressed(*panel), c.taken ? std::vector<int32_t>{2} : std::vector<int32_t>{});
        EXPECT_EQ(Types(c.chain.chain), std::vector<int32_t>(8, 0)) << "a drag over adds nothing";
        // A separate event for the drop, so nothing the drag over wrote into the first one can
        // influence it.
        OV::UIA::DragEvent drop{GetModuleDragFormat(), &entry, 0, at.x, at.y, nullptr, 0};
        Send(*panel, OV::UIA::EventDrop, &drop);
        // A taken module fills slot 2 alone, with the effect type that ModuleKindOf derives from
        // its class id.
        std::vector<int32_t> expected(8, 0);
        if (c.taken)
            expected[2] = ModuleKindOf(c.module);
        EXPECT_EQ(Types(c.chain.chain), expected);
        EXPECT_TRUE(Pressed(*panel).empty()) << "the drop released the placeholder";
        if (c.taken && c.module == FourPoleLowPass) {
            EXPECT_EQ(Slots(c.chain.chain)[2]->filter.type, 8);
        }
        // The log was cleared at the start of the case, so this counts the drop's own step. A
        // refused drop must record none.
        EXPECT_EQ(calls.Of("undo").size(), c.taken ? 1u : 0u);
    }
}

// An insert chain takes a Reverb, as the test above shows, so a refusal here can only come from
// the slot being occupied.
TEST_F(EffectChains, AnOccupiedSlotRefusesADropAndOnlyTheHoveredEmptySlotIsPressed)
{
    engine->SetInstrumentInsertEffect(Address, 1, EffectCompressor, 0);
    EffectChainPanel* panel = Make(InsertChain);
    ASSERT_NE(panel, nullptr);
    // An occupied slot shows its icon; this confirms that the panel saw the effect before the drop
    // is aimed at it.
    ASSERT_TRUE(panel->GetIcon(1)->IsVisible());
    ModuleDragEntry entry{Reverb};
    const OV::UIA::Point empty = Centre(*panel->GetIcon(3));
    OV::UIA::DragEvent over{GetModuleDragFormat(), &entry, 0, empty.x, empty.y, nullptr, 0};
    Send(*panel, OV::UIA::EventDragOver, &over);
    EXPECT_EQ(Pressed(*panel), std::vector<int32_t>{3});
    const OV::UIA::Point occupied = Centre(*panel->GetIcon(1));
    OV::UIA::DragEvent onto{GetModuleDragFormat(), &entry, 0, occupied.x, occupied.y, nullptr, 0};
    Send(*panel, OV::UIA::EventDragOver, &onto);
    EXPECT_EQ(onto.accepting, nullptr);
    EXPECT_TRUE(Pressed(*panel).empty()) << "leaving the empty slot released its placeholder";
    // The drop must repeat the refusal by itself: the Compressor stays in slot 1, the Reverb
    // appears nowhere, and no undo step is recorded.
    OV::UIA::DragEvent drop{GetModuleDragFormat(), &entry, 0, occupied.x, occupied.y, nullptr, 0};
    Send(*panel, OV::UIA::EventDrop, &drop);
    EXPECT_EQ(Types(Chain::Insert), (std::vector<int32_t>{0, EffectCompressor, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(calls.Of("undo").empty());
    // A file drag is no module drag.
    OV::UIA::DragEvent files{GetFileDragFormat(), &entry, 0, empty.x, empty.y, nullptr, 0};
    Send(*panel, OV::UIA::EventDragOver, &files);
    EXPECT_EQ(files.accepting, nullptr);
}

// Compares texts and order, since the test of menu choices picks its items by index.
TEST_F(EffectChains, TheAddMenusOfferEachChainItsModules)
{
    // The order counts: index 5 is "4-pole LP ", which the test of menu choices expects to give
    // filter type 8.
    const std::vector<std::string> filters = {
        "1-pole LP ", "1-pole HP ", "2-pole BP ", "2-pole LP ", "2-pole HP ", "4-pole LP ", "4-pole HP ", "4-pole BP ",
        "4-pole BR ", "6-pole LP ", "phaser ",    "vowel A ",   "vowel B ",   "quorvel ",   "4-stage ladder ",
        "3x2 versatile "};
    const std::vector<std::string> eqs = {"1-band EQ ", "2-band EQ ", "3-band EQ "};
    const std::vector<std::string> groupEffects = {"Compressor ", "Limiter ",         "Inverter ",
                                                   "Surround Panner ", "Saturation ", "Lo-Fi ",
                                                   "Stereo Modeller ", "Distortion ", "Send Levels "};
    const std::vector<std::string> sendEffects = {"Phaser ", "Flanger ",     "Chorus ", "Reverb ",
                                                  "Delay ",  "Convolution ", "Gainer "};
    // An instrument's list is the group's nine effects followed by the seven send effects. Reverb,
    // at index 3 among the send effects, is therefore at 9 + 3 = 12.
    std::vector<std::string> instrumentEffects = groupEffects;
    instrumentEffects.insert(instrumentEffects.end(), sendEffects.begin(), sendEffects.end());
    for (const ChainCase& c : {GroupChain, InsertChain, SendChain, GroupFormInInstrumentMode}) {
        SCOPED_TRACE(testing::Message() << c.name << " panel mode " << (c.chain == Chain::Insert ? 1 : 0));
        EffectChainPanel* panel = Make(c);
        ASSERT_NE(panel, nullptr);
        // The chain's presets lie in a folder of their own.
        ASSERT_EQ(panel->presetFolder.GetComponentCount(), 1);
        EXPECT_STREQ(panel->presetFolder.GetComponentName(0).Text(),
                     c.chain == Chain::Send ? "effect chains (send)" : "effect chains (insert)");
        ASSERT_NE(panel->GetPresetButton(), nullptr);
        EXPECT_GT(panel->GetPresetButton()->GetMenu().GetItemCount(), 0u) << "at least the save item";
        for (int32_t i = 0; i < EffectChainPanel::SlotCount; ++i) {
            ASSERT_NE(panel->GetAddButton(i), nullptr) << i;
            const OV::VGX::PopupMenu& menu = panel->GetAddButton(i)->GetMenu();
            // A send chain offers its effects directly, without the three sub menus, so the checks
            // below do not apply to it.
            if (c.chain == Chain::Send) {
                EXPECT_EQ(Texts(menu), sendEffects);
                continue;
            }
            EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Filters ", "EQs ", "Effects "}));
            ASSERT_NE(SubMenu(menu, "Effects "), nullptr);
            EXPECT_EQ(Texts(*SubMenu(menu, "Filters ")), filters);
            EXPECT_EQ(Texts(*SubMenu(menu, "EQs ")), eqs);
            // The chain decides the list, not the form: the group's form in instrument mode must
            // offer the longer one.
            EXPECT_EQ(Texts(*SubMenu(menu, "Effects ")), c.chain == Chain::Group ? groupEffects : instrumentEffects);
        }
    }
}

// Follows a choice from the menu to the engine: the slot is filled, one undo step is recorded, the
// slot becomes the selected one and its panel is flagged open.
TEST_F(EffectChains, AChoiceInAnAddMenuFillsTheSlotRecordsItsUndoStepAndOpensItsPanel)
{
    struct Case {
        ChainCase chain;
        int32_t slot;
        const char* subMenu;
        int32_t item;
        int32_t type, filter, undo;
    };
    // Each undo number belongs to a chain: 24 for group, 25 for insert, 26 for send. The last row
    // uses the group's form yet expects 25, because its mode edits the instrument. Its item 13 is
    // Delay: nine group effects, then index 4 of the send effects.
    const Case cases[] = {
        {GroupChain, 0, "Effects ", 5, EffectLoFi, 0, 24},
        {InsertChain, 0, "Filters ", 5, EffectFilter, 8, 25},
        {InsertChain, 7, "Effects ", 12, EffectReverb, 0, 25},
        {SendChain, 4, nullptr, 3, EffectReverb, 0, 26},
        {GroupFormInInstrumentMode, 1, "Effects ", 13, EffectDelay, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chain.name << " slot " << c.slot);
        ClearChains();
        // All three edit flags start off, so the flag found set at the end must come from the
        // choice.
        instrument->ifxBeingEdited = instrument->sfxBeingEdited = false;
        group->fxBeingEdited = 0;
        EffectChainPanel* panel = Make(c.chain);
        ASSERT_NE(panel, nullptr);
        calls.Clear();
        OV::VGX::PopupMenu& root = panel->GetAddButton(c.slot)->GetMenu();
        // SubMenu hands out a const pointer, but selecting an item changes the menu. The cast is
        // valid because root itself is not const.
        auto* menu = c.subMenu != nullptr ? const_cast<OV::VGX::PopupMenu*>(SubMenu(root, c.subMenu)) : &root;
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->SelectItemByIndex(c.item));
        // The item is selected in a nested menu, yet the commit carries the id of the add button,
        // which is how the panel knows the slot.
        Commit(*panel, panel->GetAddButton(c.slot)->GetId());
        const EffectSlot* added = Slots(c.chain.chain)[c.slot];
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->effectType, c.type);
        EXPECT_EQ(added->filter.type, c.filter);
        EXPECT_EQ(calls.Of("undo"), (std::vector<ParameterCallsTesting::Call>{
                                        ParameterCallsTesting::Undo(Address, c.undo, 0, 0)}));
        EXPECT_EQ(panel->GetModuleSlot(), c.slot);
        // Each chain has its own edit flag, and the group's is a number rather than a bool.
        const bool open = c.chain.chain == Chain::Group  ? group->fxBeingEdited != 0
                          : c.chain.chain == Chain::Send ? instrument->sfxBeingEdited
                                                         : instrument->ifxBeingEdited;
        EXPECT_TRUE(open);
    }
}

// Tries every gap in a full row, always dragging slot 3, in both kinds of chain that can be
// reordered.
TEST_F(EffectChains, AnIconDraggedAlongTheRowMovesItsEffectWithoutAnUndoStep)
{
    // Eight different types, so any wrong order shows up. All of them are on the group's list and
    // so also on the instrument's.
    const int32_t types[] = {EffectCompressor, EffectLimiter,        EffectInverter,   EffectSaturation,
                             EffectLoFi,       EffectStereoModeller, EffectDistortion, EffectSendLevels};
    for (const ChainCase& c : {GroupChain, InsertChain, GroupFormInInstrumentMode}) {
        // A position is a gap, not a slot: n lies before icon n, and 8 lies after the last icon.
        // Eight slots therefore have nine positions.
        for (int32_t position = 0; position <= 8; ++position) {
            SCOPED_TRACE(testing::Message() << c.name << " to position " << position);
            ClearChains();
            for (int32_t i = 0; i < 8; ++i) {
                if (c.chain == Chain::Group)
                    engine->AddGroupInsertEffect(Address, 0, i, types[i], 0);
                else
                    engine->SetInstrumentInsertEffect(Address, i, types[i], 0);
            }
            EffectChainPanel* panel = Make(c);
            ASSERT_NE(panel, nullptr);
            // The drag source, drop position and markers belong to IFXChainModule, not to the
            // common panel type that Make returns.
            auto* chain = dynamic_cast<IFXChainModule*>(panel);
            ASSERT_NE(chain, nullptr);
            // Filling the chain is over, so an undo step found later could only come from the
            // drag.
            calls.Clear();
            const OV::UIA::Point from = Centre(*panel->GetIcon(3));
            Press(Left, from.x, from.y);
            EXPECT_EQ(chain->GetDragSource(), 3);
            EXPECT_EQ(panel->GetModuleSlot(), 3) << "the press selected the slot";
            // Just inside the icon's left edge, or past the last icon's
            // right edge.
            const OV::UIA::Rect target = panel->GetIcon(position < 8 ? position : 7)->GetRect();
            const int32_t x = position < 8 ? target.left + 1 : target.right + 2;
            Move(x, target.top + 5, LeftHeld);
            // Gaps 3 and 4 are the two sides of the dragged slot itself. Dropping there would
            // change nothing, so no position is offered.
            const bool moves = position != 3 && position != 4;
            EXPECT_EQ(chain->GetDropPosition(), moves ? position : -1);
            // At most one marker may show, the one at the offered gap. Over a gap beside the
            // source none may show.
            for (int32_t k = 0; k < IFXChainModule::MarkerCount; ++k)
                EXPECT_EQ(chain->GetMarker(k)->IsVisible(), moves && k == position) << "marker " << k;
            Release(Left, x, target.top + 5);
            std::vector<int32_t> expected(std::begin(types), std::end(types));
            // Taking slot 3 out first shifts the later effects down by one, so gaps beyond it
            // insert one place earlier. Position 6 inserts at index 5, giving 0 1 2 4 5 3 6 7;
            // position 1 needs no correction and gives 0 3 1 2 4 5 6 7.
            if (moves) {
                expected.erase(expected.begin() + 3);
                expected.insert(expected.begin() + (position > 3 ? position - 1 : position), types[3]);
            }
            EXPECT_EQ(Types(c.chain), expected);
            EXPECT_TRUE(calls.Of("undo").empty());
            // The release must clear the whole drag state, source, position and markers, even when
            // nothing moved.
            EXPECT_EQ(chain->GetDragSource(), -1);
            EXPECT_EQ(chain->GetDropPosition(), -1);
            for (int32_t k = 0; k < IFXChainModule::MarkerCount; ++k)
                EXPECT_FALSE(chain->GetMarker(k)->IsVisible());
        }
    }
}

// Checks the image alone: when it is attached to the window, where it lies, and that it is gone
// after the release.
TEST_F(EffectChains, TheDraggedIconsImageFollowsThePointerWithinTheWindow)
{
    engine->SetInstrumentInsertEffect(Address, 0, EffectCompressor, 0);
    engine->SetInstrumentInsertEffect(Address, 1, EffectLimiter, 0);
    EffectChainPanel* panel = Make(InsertChain);
    auto* chain = dynamic_cast<IFXChainModule*>(panel);
    ASSERT_NE(chain, nullptr);
    IFXIcon& image = chain->GetDragImage();
    // Without a drag the image belongs to no window, so a null owner is how the test tells that it
    // is hidden.
    EXPECT_EQ(image.GetOwner(), nullptr);
    const OV::UIA::Rect icon = panel->GetIcon(1)->GetRect();
    Press(Left, icon.left + 10, icon.top + 30);
    ASSERT_NE(image.GetOwner(), nullptr) << "the image shows above every form";
    EXPECT_EQ(image.GetRect(), icon) << "it starts on the icon";
    // The image is an icon with a form of its own, so it must have been given the dragged effect's
    // name rather than merely cover the right place.
    ASSERT_NE(image.GetTypedForm(), nullptr);
    ASSERT_NE(image.GetTypedForm()->GetNameLabel(), nullptr);
    EXPECT_EQ(image.GetTypedForm()->GetNameLabel()->GetText(),
              panel->GetIcon(1)->GetTypedForm()->GetNameLabel()->GetText());
    Move(200, 20, LeftHeld);
    // On a move the image's top left corner goes to the pointer; the grab point of 10, 30 inside
    // the icon is not kept. With a size of 44, the pointer at 200, 20 gives 200 to 244 and 20 to
    // 64.
    EXPECT_EQ(image.GetRect(), (OV::UIA::Rect{200, 20, 244, 64}));
    // Past the window's right and bottom edges, and its left and top, the
    // image stops at the edge.
    const OV::UIA::Size extent = window->GetManager()->GetExtent();
    Move(extent.width + 50, extent.height + 50, LeftHeld);
    EXPECT_EQ(image.GetRect(), (OV::UIA::Rect{extent.width - 44, extent.height - 44, extent.width, extent.height}));
    Move(-30, -30, LeftHeld);
    EXPECT_EQ(image.GetRect(), (OV::UIA::Rect{0, 0, 44, 44}));
    // The pointer lies over no gap here, so the release ends the drag without moving anything.
    Release(Left, -30, -30);
    EXPECT_EQ(image.GetOwner(), nullptr) << "the release took the image away";
    EXPECT_EQ(Types(Chain::Insert), (std::vector<int32_t>{EffectCompressor, EffectLimiter, 0, 0, 0, 0, 0, 0}));
}

// Slots 0 and 1 are filled and slot 0 is dragged, which leaves gaps with an effect on one side and
// gaps with none.
TEST_F(EffectChains, NoPositionIsShownBetweenEmptySlotsOrBesideAnEmptyEnd)
{
    engine->SetInstrumentInsertEffect(Address, 0, EffectCompressor, 0);
    engine->SetInstrumentInsertEffect(Address, 1, EffectLimiter, 0);
    EffectChainPanel* panel = Make(InsertChain);
    auto* chain = dynamic_cast<IFXChainModule*>(panel);
    ASSERT_NE(chain, nullptr);
    const OV::UIA::Point from = Centre(*panel->GetIcon(0));
    Press(Left, from.x, from.y);
    struct Case {
        int32_t position, shown;
    };
    // Gap 2 has the Limiter on its left and is offered. Gaps 3 and 5 lie between two empty slots,
    // and gap 8 follows an empty last slot, so all three give -1.
    for (Case c : {Case{2, 2}, Case{3, -1}, Case{5, -1}, Case{8, -1}}) {
        SCOPED_TRACE(c.position);
        const OV::UIA::Rect target = panel->GetIcon(c.position < 8 ? c.position : 7)->GetRect();
        Move(c.position < 8 ? target.left + 1 : target.right + 2, target.top + 5, LeftHeld);
        EXPECT_EQ(chain->GetDropPosition(), c.shown);
    }
    // The last move left no drop position, so this release must leave the chain as it was.
    Release(Left, 0, 0);
    EXPECT_EQ(Types(Chain::Insert), (std::vector<int32_t>{EffectCompressor, EffectLimiter, 0, 0, 0, 0, 0, 0}));
}

// Covers what an icon takes from its slot, namely visibility, module id and selection, and then
// its remove button.
TEST_F(EffectChains, EachOccupiedSlotShowsItsModulesIconWhichKnowsWhereItLies)
{
    for (const ChainCase& chain : {GroupChain, InsertChain, SendChain}) {
        SCOPED_TRACE(chain.name);
        ClearChains();
        // The send menu offers no filters, so that chain gets a Delay.
        const int32_t type = chain.chain == Chain::Send ? EffectDelay : EffectFilter;
        if (chain.chain == Chain::Group)
            engine->AddGroupInsertEffect(Address, 0, 2, type, 8);
        else if (chain.chain == Chain::Insert)
            engine->SetInstrumentInsertEffect(Address, 2, type, 8);
        else
            engine->SetSendEffect(Address, 2, type);
        // Set before the panel is made, so its first refresh already draws slot 2 as selected. All
        // three indexes are set, whichever chain the case uses.
        group->idxFXBeingEdited = instrument->idxIFXBeingEdited = instrument->idxSFXBeingEdited = 2;
        EffectChainPanel* panel = Make(chain);
        ASSERT_NE(panel, nullptr);
        for (int32_t i = 0; i < EffectChainPanel::SlotCount; ++i) {
            EXPECT_EQ(panel->GetIcon(i)->IsVisible(), i == 2) << i;
            EXPECT_EQ(panel->GetIcon(i)->IsEnabled(), i == 2) << i;
        }
        IFXIconForm* icon = panel->GetIcon(2)->GetTypedForm();
        ASSERT_NE(icon, nullptr);
        // A filter's id includes its type: the filter slot of type 8 reports 0x40708, not one id
        // for all filters.
        EXPECT_EQ(icon->GetModuleClassId(), type == EffectFilter ? 0x40708 : 0x41200);
        EXPECT_TRUE(icon->IsSelected());
        ASSERT_NE(icon->GetRemoveSwitch(), nullptr);
        EXPECT_TRUE(icon->GetRemoveSwitch()->IsVisible());
        // A press on the remove button is the icon's: the effect goes, and
        // the slot is not selected anew.
        group->idxFXBeingEdited = instrument->idxIFXBeingEdited = instrument->idxSFXBeingEdited = 5;
        const OV::UIA::Rect at = panel->GetIcon(2)->GetRect();
        const OV::UIA::Point remove = Centre(*icon->GetRemoveSwitch());
        // The switch's centre is relative to the icon's form, so the icon's corner is added. The
        // panel lies at the window's origin here, which makes the sum a window point.
        Press(Left, at.left + remove.x, at.top + remove.y);
        Release(Left, at.left + remove.x, at.top + remove.y);
        EXPECT_EQ(Types(chain.chain), std::vector<int32_t>(8, 0));
        EXPECT_EQ(panel->GetModuleSlot(), 5);
    }
}

// Two values are involved: the flag in the instrument, and the switch, which shows on only if the
// flag is set and the selected slot holds an effect.
TEST_F(EffectChains, TheEditFlagOpensOnlyAnOccupiedSelectedSlot)
{
    engine->SetSendEffect(Address, 1, EffectDelay);
    EffectChainPanel* panel = Make(SendChain);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetEditSwitch(), nullptr);
    // Selected slot 0 is empty: the switch shows off, flag or not.
    instrument->idxSFXBeingEdited = 0;
    instrument->sfxBeingEdited = true;
    Refresh(*panel);
    EXPECT_EQ(panel->GetEditSwitch()->GetState(), 0u);
    // A press on an icon selects its slot.
    const OV::UIA::Point icon = Centre(*panel->GetIcon(1));
    // The flag has been on all along. Selecting the occupied slot 1 is enough to turn the switch
    // on at the next refresh.
    Press(Left, icon.x, icon.y);
    Release(Left, icon.x, icon.y);
    EXPECT_EQ(instrument->idxSFXBeingEdited, 1);
    Refresh(*panel);
    EXPECT_EQ(panel->GetEditSwitch()->GetState(), 1u);
    // A double click on an empty part of the panel toggles the flag.
    OV::UIA::MouseButtonEvent twice{300, 60, 0, Left, 3};
    // Sent twice because the double click toggles: the first turns the flag off, the second turns
    // it on again.
    Send(*panel, OV::UIA::EventMouseButton, &twice);
    EXPECT_FALSE(instrument->sfxBeingEdited);
    Send(*panel, OV::UIA::EventMouseButton, &twice);
    EXPECT_TRUE(instrument->sfxBeingEdited);
    // The switch sets the flag to its value.
    panel->GetEditSwitch()->SetValue(0);
    // The message has no data, so the panel has to take the new value from the switch itself.
    Commit(*panel, panel->GetEditSwitch()->GetId());
    EXPECT_FALSE(instrument->sfxBeingEdited);
}

// The two switches act as a pair: committing one sets the group's parameter, turns that switch on
// and turns the other off.
TEST_F(EffectChains, TheGroupChainSitsBeforeOrAfterTheAmplifier)
{
    EffectChainPanel* panel = Make(GroupChain);
    ASSERT_NE(panel, nullptr);
    auto* pre = dynamic_cast<OV::VGX::SwitchControl*>(panel->FindControl(IFXChainModule::PreAmpSwitchId));
    auto* post = dynamic_cast<OV::VGX::SwitchControl*>(panel->FindControl(IFXChainModule::PostAmpSwitchId));
    ASSERT_NE(pre, nullptr);
    ASSERT_NE(post, nullptr);
    calls.Clear();
    // Nothing sets the switch's value first, so the states checked below come from the panel's own
    // handling of the commit.
    Commit(*panel, IFXChainModule::PostAmpSwitchId);
    EXPECT_EQ(calls.Of("set"), (std::vector<ParameterCallsTesting::Call>{
                                   ParameterCallsTesting::SetInteger(211, 6, Address, 0)}));
    EXPECT_EQ(post->GetState(), 1u);
    EXPECT_EQ(pre->GetState(), 0u);
    // Cleared so that the next check sees only the call made by the second switch.
    calls.Clear();
    Commit(*panel, IFXChainModule::PreAmpSwitchId);
    EXPECT_EQ(calls.Of("set"), (std::vector<ParameterCallsTesting::Call>{
                                   ParameterCallsTesting::SetInteger(211, 8, Address, 0)}));
    EXPECT_EQ(post->GetState(), 0u);
    EXPECT_EQ(pre->GetState(), 1u);
}

// The group's form carries the place switches in both modes, but the parameter belongs to a group.
// In instrument mode a click must therefore send nothing.
TEST_F(EffectChains, OnlyAGroupsChainHearsItsPlaceSwitches)
{
    for (const ChainCase& c : {GroupChain, GroupFormInInstrumentMode}) {
        SCOPED_TRACE(testing::Message() << c.name << " panel mode " << (c.chain == Chain::Insert ? 1 : 0));
        EffectChainPanel* panel = Make(c);
        ASSERT_NE(panel, nullptr);
        OV::VGX::Control* post = panel->FindControl(IFXChainModule::PostAmpSwitchId);
        ASSERT_NE(post, nullptr) << "the group's form holds the switches in either mode";
        calls.Clear();
        // A real click through the window, not a Commit, so the path from the pointer to the
        // switch is covered too.
        const OV::UIA::Point at = Centre(*post);
        Press(Left, at.x, at.y);
        Release(Left, at.x, at.y);
        // A click commits the switch on its press and its release: each
        // time the group's chain moves after the amplifier.
        const std::vector<ParameterCallsTesting::Call> sets = calls.Of("set");
        if (c.chain == Chain::Group) {
            // Without this the loop below would pass on an empty list.
            ASSERT_FALSE(sets.empty());
            for (const ParameterCallsTesting::Call& set : sets)
                EXPECT_EQ(set, ParameterCallsTesting::SetInteger(IFXChainModule::ChainPlaceParameter,
                                                                  IFXChainModule::PostAmpPlace, Address, 0));
        } else {
            EXPECT_TRUE(sets.empty()) << "the instrument's chain has no place in a group";
        }
    }
}

// The other tests leave the panel at the window's origin, where panel points and window points are
// equal. Moving it by 40, 30 reveals any place that mixes up the two.
TEST_F(EffectChains, ThePanelFindsDropsAndDragsWhereverItLiesInTheWindow)
{
    const OV::UIA::Point offset{40, 30};
    engine->SetInstrumentInsertEffect(Address, 0, EffectCompressor, 0);
    engine->SetInstrumentInsertEffect(Address, 1, EffectLimiter, 0);
    EffectChainPanel* panel = Make(InsertChain);
    ASSERT_NE(panel, nullptr);
    context->Lock();
    window->GetManager()->MoveForm(panel, offset);
    context->Unlock();
    Ticks(1);

    // A drag over names a point of the panel, a drop one of the window.
    ModuleDragEntry entry{Reverb};
    // A point of the panel. The drag over uses it as it is, while the drop below adds the offset:
    // a centre at 100, 20 would be dropped at 140, 50.
    const OV::UIA::Point slot = Centre(*panel->GetIcon(2));
    OV::UIA::DragEvent over{GetModuleDragFormat(), &entry, 0, slot.x, slot.y, nullptr, 0};
    Send(*panel, OV::UIA::EventDragOver, &over);
    EXPECT_EQ(Pressed(*panel), std::vector<int32_t>{2});
    OV::UIA::DragEvent drop{GetModuleDragFormat(), &entry, 0, slot.x + offset.x, slot.y + offset.y, nullptr, 0};
    Send(*panel, OV::UIA::EventDrop, &drop);
    EXPECT_EQ(Types(Chain::Insert), (std::vector<int32_t>{EffectCompressor, EffectLimiter, EffectReverb, 0, 0, 0, 0, 0}));

    // The pointer's window points: the image starts on the icon and follows
    // the pointer, and the marker left of slot 0 takes the dragged effect
    // there.
    Refresh(*panel);
    // The Reverb just dropped lies in slot 2, and the panel has been refreshed so that its icon
    // can be dragged.
    auto* chain = dynamic_cast<IFXChainModule*>(panel);
    ASSERT_NE(chain, nullptr);
    const OV::UIA::Rect icon = panel->GetIcon(2)->GetRect();
    Press(Left, icon.left + offset.x + 10, icon.top + offset.y + 30);
    ASSERT_EQ(chain->GetDragSource(), 2);
    // The image lies in the window and the icon in the panel, so the icon's rectangle has to be
    // shifted by the offset to compare them.
    const OV::UIA::Rect shown{icon.left + offset.x, icon.top + offset.y, icon.right + offset.x, icon.bottom + offset.y};
    EXPECT_EQ(chain->GetDragImage().GetRect(), shown);
    const OV::UIA::Rect first = panel->GetIcon(0)->GetRect();
    // One unit inside the left edge of slot 0's icon is gap 0, expressed as a window point because
    // the pointer moves in the window.
    const OV::UIA::Point to{first.left + 1 + offset.x, first.top + 5 + offset.y};
    Move(to.x, to.y, LeftHeld);
    EXPECT_EQ(chain->GetDragImage().GetRect(), (OV::UIA::Rect{to.x, to.y, to.x + 44, to.y + 44}));
    EXPECT_EQ(chain->GetDropPosition(), 0);
    Release(Left, to.x, to.y);
    // Moving slot 2 to gap 0 pushes the other two effects one slot to the right.
    EXPECT_EQ(Types(Chain::Insert), (std::vector<int32_t>{EffectReverb, EffectCompressor, EffectLimiter, 0, 0, 0, 0, 0}));
}

// When the engine does not add the effect, everything around it still happens: the slot is
// selected, its edit flag is set and the undo step is recorded.
TEST_F(EffectChains, AnEffectTheEngineRefusesStillSelectsAndOpensItsSlot)
{
    struct Case {
        ChainCase chain;
        int32_t slot, module, undo;
    };
    // A Compressor is no send effect; an instrument's inserts hold one
    // surround panner (slot 0's).
    const Case cases[] = {
        {SendChain, 3, EffectClassId(EffectCompressor) & 0xFFFF, 26},
        {InsertChain, 4, EffectClassId(EffectSurroundPanner) & 0xFFFF, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain.name);
        ClearChains();
        // Occupies the instrument's one place for a surround panner, so the second case's panner
        // for slot 4 is refused. It does not affect the send case.
        engine->SetInstrumentInsertEffect(Address, 0, EffectSurroundPanner, 0);
        instrument->ifxBeingEdited = instrument->sfxBeingEdited = false;
        instrument->idxIFXBeingEdited = instrument->idxSFXBeingEdited = 0;
        EffectChainPanel* panel = Make(c.chain);
        ASSERT_NE(panel, nullptr);
        calls.Clear();
        context->Lock();
        // Called directly because the send chain's add menu offers no Compressor, so a menu choice
        // could not lead here.
        panel->AddEffect(c.slot, c.module);
        context->Unlock();
        // Reads a null slot as type 0, so the check passes for an empty slot and reports the type
        // if one was added.
        EXPECT_EQ(Slots(c.chain.chain)[c.slot] != nullptr ? Slots(c.chain.chain)[c.slot]->effectType : 0, 0);
        EXPECT_EQ(panel->GetModuleSlot(), c.slot);
        EXPECT_TRUE(c.chain.chain == Chain::Send ? instrument->sfxBeingEdited : instrument->ifxBeingEdited);
        EXPECT_EQ(calls.Of("undo"), (std::vector<ParameterCallsTesting::Call>{
                                        ParameterCallsTesting::Undo(Address, c.undo, 0, 0)}));
        // The switch stays off: the selected slot holds nothing.
        Refresh(*panel);
        EXPECT_EQ(panel->GetEditSwitch()->GetState(), 0u);
    }
}

// Saves a chain as a preset, empties the chain, and then brings it back through the preset button
// of a newly made panel.
TEST_F(EffectChains, AChainPresetChosenFromThePresetButtonRefillsThatChain)
{
    ScratchFolder scratch;
    // The installation folder, whose "presets" the menus list, is the
    // scratch folder until the test ends.
    struct InstallFolder {
        explicit InstallFolder(const std::string& folder) : kept(GetPreferences().installDir)
        {
            // The final slash is added here, so the preference always holds a folder text.
            GetPreferences().installDir = String((folder + "/").c_str());
        }
        ~InstallFolder() { GetPreferences().installDir = kept; }
        String kept;
    } install(scratch.Path());
    InstallPatchFileServices();
    struct Case {
        ChainCase chain;
        const char* folder;
        int32_t kind, first, second;
    };
    // Group and insert chains share a folder and a preset kind. Both cases therefore save to the
    // same file, and the insert case's preset replaces the group's.
    const Case cases[] = {
        {GroupChain, "effect chains (insert)", PresetInsertChain, EffectCompressor, EffectDistortion},
        {InsertChain, "effect chains (insert)", PresetInsertChain, EffectLimiter, EffectReverb},
        {SendChain, "effect chains (send)", PresetSendChain, EffectReverb, EffectDelay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain.name);
        ClearChains();
        // Group 0 for the group's chain, and -1 for chains that belong to the instrument itself.
        const int32_t groupIndex = c.chain.chain == Chain::Group ? 0 : -1;
        const int32_t types[] = {c.first, c.second};
        for (int32_t i = 0; i < 2; ++i) {
            if (c.chain.chain == Chain::Group)
                engine->AddGroupInsertEffect(Address, 0, i, types[i], 0);
            else if (c.chain.chain == Chain::Insert)
                engine->SetInstrumentInsertEffect(Address, i, types[i], 0);
            else
                engine->SetSendEffect(Address, i, types[i]);
        }
        const std::filesystem::path file = std::filesystem::path(scratch.Path()) / "presets" / c.folder / "two.vqp";
        // The folder has to exist before the preset is saved into it.
        std::filesystem::create_directories(file.parent_path());
        ASSERT_EQ(engine->SaveModulePreset(NativePath(file.string()), Address, groupIndex, 0, c.kind, Path(), 0, false),
                  0);
        // With every chain empty, effects found at the end can only have come from the preset.
        ClearChains();
        ASSERT_EQ(Types(c.chain.chain), std::vector<int32_t>(8, 0));

        // The realized panel lists the preset first, above the save item.
        EffectChainPanel* panel = Make(c.chain);
        // The panel is made after the file is saved, so that its menu can list the preset.
        ASSERT_NE(panel, nullptr);
        OV::VGX::ButtonMenu* button = panel->GetPresetButton();
        ASSERT_NE(button, nullptr);
        ASSERT_GT(button->GetMenu().GetItemCount(), 1u);
        // Compares only the file's name without extension, the first three letters, whatever the
        // item's text adds after it.
        EXPECT_EQ(button->GetMenu().GetItem(0)->text.substr(0, 3), "two");
        ASSERT_TRUE(button->GetMenu().SelectItemByIndex(0));
        // The choice takes effect on this commit, which names the preset button. The two effects
        // must return to slots 0 and 1 in their saved order.
        Commit(*panel, button->GetId());
        EXPECT_EQ(Types(c.chain.chain), (std::vector<int32_t>{c.first, c.second, 0, 0, 0, 0, 0, 0}));
    }
}
