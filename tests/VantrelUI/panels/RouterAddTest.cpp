// The "add modulator ..." rows of the edit view: what each row's menu
// offers, and what a choice adds to the group (the kind of modulator, its
// first target and module, the undo step named after it).
#include "VantrelUI/forms/ModulationMenus.h"
#include "VantrelUI/frame/UndoActionNames.h"
#include "VantrelUI/panels/GroupRouterAddModule.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "tests/support/WaitUntil.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using InstEditTesting::EditView;
using ParameterCallsTesting::RecordedCalls;

namespace {

// Ids of internal kinds set bit 16, with the kind in the second byte and the subtype in the
// lowest: 1 << 16 | 1 << 8 | 2 is 65794, kind 1 with subtype 2. The expected assignments below
// repeat the same two numbers.
constexpr int32_t SineLfo = 1 << 16 | 1 << 8 | 0;
constexpr int32_t TriangleLfo = 1 << 16 | 1 << 8 | 2;
constexpr int32_t AhdsrEnvelope = 1 << 16 | 2 << 8 | 0;
// External choices use the bare source number, with bit 16 clear: choosing id 7 must give an
// assignment whose source is 7.
constexpr int32_t PitchBend = 1;
constexpr int32_t Velocity = 7;

// One assignment of the group: a modulator slot and its first target.
struct Assignment {
    bool external;
    int32_t slot;
    // The internal kind, or the external source.
    int32_t kind;
    int32_t subtype;
    // Assignments() fills this from the last target of an internal modulator but from the first
    // target of an external one.
    int32_t tag;
    // The slot of the effect or modulator being driven, or -1 for the sound source and the
    // amplifier.
    int32_t module;
    int32_t targets;
    // Compares all members, so a wrong slot or target count fails a test just as a wrong tag does.
    bool operator==(const Assignment&) const = default;
};

// GoogleTest finds this through the namespace of Assignment and uses it to print failed
// comparisons, so it has to stay in the same namespace as the struct.
std::ostream& operator<<(std::ostream& out, const Assignment& a)
{
    return out << (a.external ? "ext " : "int ") << a.slot << " kind " << a.kind << "/" << a.subtype << " -> tag "
               << a.tag << " module " << a.module << " (" << a.targets << " targets)";
}

} // namespace

// Each test sets up records of the group, opens the matching list of routers, takes the add row at
// its end and makes a choice as the menu would. The result is then read from two sides: the
// group's modulator slots through Assignments() and the recorded undo calls through UndoNames().
class RouterAdd : public EditView {
protected:
    void SetUp() override
    {
        EditView::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below could use a group or controller that was never made.
        if (HasFatalFailure())
            return;
        group->selectedForEdit = 1;
        controller->GetContext().SetParameterCalls(&calls);
    }
    void TearDown() override
    {
        // The context holds a pointer to a member of this class, which is destroyed before the
        // EditView part, so it is detached here. The controller may be null when SetUp failed
        // early.
        if (controller != nullptr)
            controller->GetContext().SetParameterCalls(nullptr);
        EditView::TearDown();
    }
    // The add row that ends the list, refreshed.
    static GroupRouterAddModule* AddRow(const std::vector<InstEditSubFormCtrl*>& list)
    {
        if (list.empty())
            return nullptr;
        // Gives null when the list ends in some other kind of form; the tests assert on the result
        // before using it.
        auto* row = dynamic_cast<GroupRouterAddModule*>(list.back()->GetForm());
        if (row != nullptr)
            row->Refresh();
        return row;
    }
    GroupRouterAddModule* AmpRow()
    {
        // The open flag has to be set before Announce(), and the list is fetched only afterwards,
        // so that it reflects the opened state. The other row helpers keep the same order.
        instrument->routersOpenAmp = true;
        Announce();
        return AddRow(View()->GetAmpRouters());
    }
    GroupRouterAddModule* SourceRow()
    {
        instrument->routersOpenSource = true;
        Announce();
        return AddRow(View()->GetSourceRouters());
    }
    GroupRouterAddModule* EffectRow(int32_t slot, int32_t type, int32_t filter)
    {
        group->fxBeingEdited = 1;
        group->idxFXBeingEdited = slot;
        GroupInsert(slot, type, filter)->routersOpen = true;
        Announce();
        return AddRow(View()->GetEffectRouters());
    }
    // Modulator 0 of the kind, its routers open, driving the amplifier.
    GroupRouterAddModule* ModulatorRow(int32_t kind, int32_t subtype)
    {
        instrument->modVisible = true;
        // The target {2, -1} makes the modulator count as used, so it takes internal slot 0 and
        // appears in Assignments() before anything is chosen.
        Modulator(0, kind, subtype, {{2, -1}})->routersOpen = 1;
        Announce();
        return AddRow(View()->GetModulatorRouters(0));
    }
    // Selecting and notifying are separate steps, since the row reads the menu's selection when
    // the message arrives. ASSERT_TRUE needs a void function and leaves only this one, so the
    // calling test carries on after a failure.
    static void Choose(GroupRouterAddModule* row, int32_t id)
    {
        ASSERT_TRUE(row->GetAddMenu()->GetMenu().SelectItemById(id)) << id;
        row->OnControlMessage(GroupRouterAddModule::AddMenu, 100001, nullptr);
    }
    std::vector<Assignment> Assignments() const
    {
        // Internal modulators come first, in slot order, then external ones. Reading an internal
        // modulator's last target shows what was just added: targets {6, -1} and then {2, -1} are
        // listed as tag 2 with a count of 2.
        std::vector<Assignment> list;
        for (int32_t i = 0; i < Group::IntModCount; ++i)
            if (const IntMod* m = group->GetIntMod(i); m != nullptr && m->IsUsed())
                list.push_back({false, i, m->kind, m->GetSubtype(), m->targets[m->targetCount - 1].target,
                                m->targets[m->targetCount - 1].targetObjIdx, m->targetCount});
        for (int32_t i = 0; i < 32; ++i)
            if (const ExtMod* m = group->GetExtMod(i); m != nullptr && m->IsUsed())
                list.push_back({true, i, m->source, 0, m->targets[0].target, m->targets[0].targetObjIdx,
                                m->targetCount});
        return list;
    }
    std::vector<std::string> UndoNames() const
    {
        // One name per recorded undo call, so comparing the whole vector checks the number of undo
        // steps as well as their wording.
        std::vector<std::string> names;
        for (const auto& call : calls.Of("undo"))
            names.push_back(UndoActionName(call.b, call.c, call.d));
        return names;
    }

    RecordedCalls calls;
};

TEST_F(RouterAdd, EachRowAddsItsModulatorWithItsFirstTarget)
{
    struct Case {
        const char* name;
        // A function rather than a finished row, because the row may only be built after the loop
        // has emptied the group for its case.
        std::function<GroupRouterAddModule*()> open;
        int32_t item;
        // The new assignment, last in the group's lis
        Assignment added;
    };
    // The surround panner's {true, 0, 7, 0, 54, 1, 1} reads: external slot 0, source 7, no
    // subtype, tag 54 on the effect in slot 1, one target. The modulator rows expect internal
    // additions in slot 1, as slot 0 holds the driven modulator, while external ones still start
    // at slot 0.
    const Case cases[] = {
        {"amplifier, LFO sine", [this] { return AmpRow(); }, SineLfo, {false, 0, 1, 0, 2, -1, 1}},
        {"source, pitch bend", [this] { return SourceRow(); }, PitchBend, {true, 0, 1, 0, 6, -1, 1}},
        {"surround panner in slot 1", [this] { return EffectRow(1, EffectSurroundPanner, 0); },
         Velocity, {true, 0, 7, 0, 54, 1, 1}},
        {"saturation", [this] { return EffectRow(0, EffectSaturation, 0); }, SineLfo,
         {false, 0, 1, 0, 45, 0, 1}},
        {"filter subtype 2", [this] { return EffectRow(2, EffectFilter, 2); }, SineLfo,
         {false, 0, 1, 0, 23, 2, 1}},
        {"filter subtype 22", [this] { return EffectRow(2, EffectFilter, 22); }, SineLfo,
         {false, 0, 1, 0, 25, 2, 1}},
        {"lo-fi", [this] { return EffectRow(0, EffectLoFi, 0); }, SineLfo, {false, 0, 1, 0, 48, 0, 1}},
        {"stereo modeller", [this] { return EffectRow(0, EffectStereoModeller, 0); }, SineLfo,
         {false, 0, 1, 0, 42, 0, 1}},
        {"distortion", [this] { return EffectRow(0, EffectDistortion, 0); }, SineLfo,
         {false, 0, 1, 0, 39, 0, 1}},
        {"send levels, sends in slots 2 and 5",
         [this] {
             // The first occupied send decides the tag: slot 2 gives 59 + 2 = 61. The module stays
             // 3, the insert slot of the send levels effect, not the send slot.
             InstrumentEffect(instrument->sendEffects, 2, EffectDelay);
             InstrumentEffect(instrument->sendEffects, 5, EffectReverb);
             return EffectRow(3, EffectSendLevels, 0);
         },
         TriangleLfo, {false, 0, 1, 2, 61, 3, 1}},
        {"LFO modulator", [this] { return ModulatorRow(IntModLfo, 0); }, SineLfo,
         {false, 1, 1, 0, 18, 0, 1}},
        {"step modulator", [this] { return ModulatorRow(IntModStepModulator, 0); }, AhdsrEnvelope,
         {false, 1, 2, 0, 18, 0, 1}},
        {"AHDSR envelope", [this] { return ModulatorRow(IntModEnvelope, EnvelopeAhdsr); }, Velocity,
         {true, 0, 7, 0, 73, 0, 1}},
        {"flexible envelope", [this] { return ModulatorRow(IntModEnvelope, EnvelopeFlexible); },
         Velocity, {true, 0, 7, 0, 89, 0, 1}},
        {"DBD envelope", [this] { return ModulatorRow(IntModEnvelope, EnvelopeDbd); }, PitchBend,
         {true, 0, 1, 0, 78, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records stay allocated and are only marked free, by kind for internal and by active for
        // external ones. The slot numbers in the table hold only if each case starts with an empty
        // group.
        for (IntMod*& m : group->intMods)
            if (m != nullptr)
                m->kind = IntModFree;
        for (ExtMod*& m : group->extMods)
            if (m != nullptr)
                m->active = 0;
        // The running modulators of the last case go before the records
        // take their new kinds.
        group->RebuildDspObjects(true);
        // Cleared before the row is opened, so an undo step caused by merely opening it would also
        // fail the case.
        calls.calls.clear();
        GroupRouterAddModule* row = c.open();
        ASSERT_NE(row, nullptr);
        // This is 1 for the modulator rows, whose driven modulator is already listed, and 0 for
        // the others.
        const size_t before = Assignments().size();
        Choose(row, c.item);
        const std::vector<Assignment> after = Assignments();
        ASSERT_EQ(after.size(), before + 1);
        // Searches the whole list because a new internal modulator is listed ahead of any external
        // ones. The size check above guarantees that front() and back() exist.
        const auto added = std::find(after.begin(), after.end(), c.added);
        EXPECT_NE(added, after.end()) << "wanted " << c.added << ", first " << after.front() << ", last "
                                      << after.back();
        EXPECT_EQ(UndoNames(), std::vector<std::string>{"modulator(s) added"});
    }
}

TEST_F(RouterAdd, AnExistingModulatorGainsATargetAndNoModulatorIsMade)
{
    Modulator(0, IntModLfo, 0, {{6, -1}});
    GroupRouterAddModule* row = AmpRow();
    ASSERT_NE(row, nullptr);
    Choose(row, ExistingModulatorId(0));
    // Still one assignment in slot 0, now with two targets, the new one last.
    EXPECT_EQ(Assignments(), (std::vector<Assignment>{{false, 0, 1, 0, 2, -1, 2}}));
    EXPECT_EQ(group->intMods[0]->targets[1].intensity, 1.0f);
    EXPECT_EQ(UndoNames(), std::vector<std::string>{"modulator target(s) added"});
}

TEST_F(RouterAdd, AnEnvelopesRowOffersTheExternalSourcesOnly)
{
    // The flag says whether only external sources are expected; LFO and step modulators, for
    // contrast, must also offer the sub-menus of internal kinds.
    for (auto [kind, subtype, external] : {std::tuple<int32_t, int32_t, bool>{IntModEnvelope, EnvelopeAhdsr, true},
                                           {IntModEnvelope, EnvelopeDbd, true},
                                           {IntModLfo, 2, false},
                                           {IntModStepModulator, 0, false}}) {
        SCOPED_TRACE(kind * 10 + subtype);
        GroupRouterAddModule* row = ModulatorRow(kind, subtype);
        ASSERT_NE(row, nullptr);
        OV::VGX::PopupMenu& menu = row->GetAddMenu()->GetMenu();
        bool subMenus = false;
        for (size_t i = 0; i < menu.GetItemCount(); ++i)
            subMenus |= menu.GetItem(int32_t(i))->subMenu != nullptr;
        EXPECT_EQ(subMenus, !external);
        if (external) {
            EXPECT_EQ(menu.GetItemCount(), 8u);
            EXPECT_EQ(menu.FindItemById(Velocity), 5);
            EXPECT_EQ(menu.FindItemById(SineLfo), -1);
        }
    }
}

TEST_F(RouterAdd, NothingIsAddedWithoutAChoiceOrWithoutATarget)
{
    // Send levels while the instrument has no send effect: no target.
    GroupRouterAddModule* row = EffectRow(0, EffectSendLevels, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetFirstTargetTag(), 0);
    Choose(row, SineLfo);
    EXPECT_TRUE(Assignments().empty());
    // Looks at the raw kind of each slot instead of relying on IsUsed(), so a slot that was
    // claimed but given no target is noticed.
    for (IntMod* m : group->intMods)
        EXPECT_TRUE(m == nullptr || m->kind == IntModFree) << "no modulator without a target";
    EXPECT_TRUE(UndoNames().empty());

    // The selection is gone before the message arrives.
    row = AmpRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->GetAddMenu()->GetMenu().SelectItemById(SineLfo));
    // The successful selection above proves that the item exists; replacing it with an id of -2
    // leaves the handler without a choice.
    row->GetAddMenu()->GetMenu().SelectItemById(-2);
    row->OnControlMessage(GroupRouterAddModule::AddMenu, 100001, nullptr);
    EXPECT_TRUE(Assignments().empty());
    EXPECT_TRUE(UndoNames().empty());
}

// A choice made while a load on another thread holds the lock waits for
// the load before it reads what the row modulates: the load here leaves
// nothing to modulate, or loads the instrument anew, and asks the editor a
// question, which ends once the editor's thread waits for it; the choice
// then adds nothing.
TEST_F(RouterAdd, AChoiceMadeWhileALoadHoldsTheLockReadsWhatTheLoadLeft)
{
    // Once the editor ticks, the load's question waits for the editor's
    // tick, and the editor's wait for the load ends it.
    controller->OnEvent(OV::UIA::EventTimerTick, nullptr);
    // Each change runs on the loading thread after the row was opened. In the last case the effect
    // and its tag are still there, so checking the target alone would not reveal that the
    // instrument was replaced.
    const struct {
        const char* name;
        std::function<GroupRouterAddModule*()> open;
        std::function<void()> change;
    } rows[] = {
        {"an effect's row, its slot emptied", [this] { return EffectRow(0, EffectSaturation, 0); },
         [this] { group->GetInsertEffect(0)->effectType = 0; }},
        {"a modulator's row, the modulator freed", [this] { return ModulatorRow(IntModLfo, 0); },
         [this] { group->intMods[0]->kind = IntModFree; }},
        {"an effect's row, the instrument loaded anew at its address, its target kept",
         [this] { return EffectRow(0, EffectSaturation, 0); }, [this] { engine->rack.GetSlot(0)->CountLoad(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GroupRouterAddModule* add = row.open();
        // Has to come before the thread starts: returning from the test with a joinable
        // std::thread would terminate the program.
        ASSERT_NE(add, nullptr);
        calls.calls.clear();
        // Set once the loader owns the lock, so the choice below is certain to meet a lock that is
        // already held.
        std::atomic<bool> held{false};
        // Starts as true so that the check for false proves the question was ended. It needs no
        // atomic, since it is read only after join().
        bool answer = true;
        std::thread loader([&] {
            std::lock_guard<std::recursive_mutex> loading(engine->loadMutex);
            held = true;
            answer = engine->AskYesNo("Go on?");
            // Runs after the question has ended but still under the lock, so a choice that waits
            // properly sees the changed state.
            row.change();
        });
        WaitUntil([&] { return held.load(); }, "the load never took the lock");
        Choose(add, SineLfo);
        // A choice that did not wait left the question open: this wait
        // ends it.
        { std::unique_lock<std::recursive_mutex> after = engine->LockLoads(); }
        loader.join();
        EXPECT_FALSE(answer) << "the editor's thread waited for the load";
        // In the second case this also covers the driven modulator, which the load has freed.
        EXPECT_EQ(Assignments(), std::vector<Assignment>{});
        EXPECT_TRUE(UndoNames().empty());
    }
}
