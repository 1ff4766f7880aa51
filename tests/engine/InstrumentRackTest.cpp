/*
 * Drives the rack of a fake engine through slot and program changes, mute and solo, program
 * changes, slot order and output routing, and checks the state left behind. Instruments are named
 * by address, slot * 128 + program, and the rack passes the work on to its slots. The fake engine
 * records the rack's notifications and undo removals, which lets tests check side effects as well
 * as results. Steps inside a test build on each other, so their order matters, while the fixture
 * gives each test a new engine and rack. The preferences live outside the fixture and must be put
 * back by a test that changes them.
 */
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Settings/RegistryStore.h"
#include "tests/engine/FakeEngine.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/FieldTable.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// Building a std::string from a null pointer is undefined, so a String without text is read as the
// empty string.
std::string Text(const String& s) { return s.Text() ? s.Text() : ""; }

// The order of all slots lies in one flat array, 16 entries to a page; page 2 covers entries 32 to
// 47. The page must be 0 to 3.
std::vector<int32_t> Page(const InstrumentRack& rack, int page)
{
    return std::vector<int32_t>(rack.reorderIdx + page * 16, rack.reorderIdx + page * 16 + 16);
}

std::vector<int32_t> Identity()
{
    std::vector<int32_t> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(i);
    return v;
}

// The rack is a member of the fake engine, so both have the same lifetime and the engine's
// counters start afresh with each test.
class InstrumentRackTest : public ::testing::Test {
protected:
    // Slots 0..n-1 made occupied by one instrument each.
    void Occupy(std::initializer_list<int> slots)
    {
        // The address s * 128 is program 0 of slot s. With the second argument false the output
        // section is refused, so this helper serves slots 0 to 63.
        for (int s : slots)
            rack().CreateInstrument(s * 128, false);
    }
    InstrumentRack& rack() { return engine.rack; }

    FakeEngine engine;
};

// Checks a rack as constructed, then disturbs several fields and expects Reset to bring the same
// defaults back. MIDI channels follow the slot number, starting at 1, so slot 2 returns to channel
// 3.
TEST_F(InstrumentRackTest, ConstructionAndResetDefaults)
{
    InstrumentRack& r = rack();
    for (int j = 0; j < 64; ++j) {
        EXPECT_EQ(j + 1, r.midiChannel[j]);
        EXPECT_EQ(0u, r.slotFlags[j]);
        for (float level : r.auxSendLevel[j])
            EXPECT_EQ(0.0f, level);
        EXPECT_EQ(SlotEmpty, r.slots[j]->state);
        EXPECT_EQ(&engine, r.slots[j]->GetEngine());
        EXPECT_EQ(&engine.workArea, r.slots[j]->workArea);
        EXPECT_EQ(0, r.outputSignal[j]);
    }
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(Identity(), Page(r, p));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(-1, r.multiScripts[i].instrumentAddress);
        EXPECT_EQ(i, r.multiScripts[i].slotIndex);
        EXPECT_TRUE(r.multiScriptSlots[i].restart);
        EXPECT_EQ(0x50, r.multiScriptSlots[i].version);
    }
    // Each row is name, actual value and expected value; the casts to double let flags and
    // integers of different widths share one table.
    ExpectFields({{"loadPurged", double(r.loadPurged), 0},
                  {"editedAddress", double(r.editedAddress), -1},
                  {"libraryID", double(r.libraryID), 0},
                  {"loadingFlags", double(r.loadingFlags), 0},
                  {"modified", double(r.modified), 0},
                  {"compensationLatency", double(r.compensationLatency), 0},
                  {"resizing", double(r.resizing), 0},
                  {"version", double(r.version), 96},
                  {"multiVoiceGroup.maxNumVoices", double(r.multiVoiceGroup.maxNumVoices), 1000000},
                  {"multiVoiceGroup.mode", double(r.multiVoiceGroup.mode), 1},
                  {"multiVoiceGroup.preferReleased", double(r.multiVoiceGroup.preferReleased), 1},
                  {"multiVoiceGroup.msFadeTime", double(r.multiVoiceGroup.msFadeTime), 10},
                  {"multiVoiceGroup.exclusionGroup", double(r.multiVoiceGroup.exclusionGroup), -1},
                  {"multiVoiceGroup.version", double(r.multiVoiceGroup.version), 96}});
    EXPECT_EQ("", Text(r.multiVoiceGroup.name));
    EXPECT_EQ("", Text(r.name));

    Occupy({2});
    r.slotFlags[2] = SlotMuted | SlotSoloed | SlotSilenced;
    r.midiChannel[2] = 0;
    r.auxSendLevel[2][3] = 0.5f;
    r.name = String("Multi");
    r.reorderIdx[5] = 9;
    r.Reset();
    EXPECT_EQ(0u, r.slotFlags[2]);
    EXPECT_EQ(3, r.midiChannel[2]);
    EXPECT_EQ(0.0f, r.auxSendLevel[2][3]);
    EXPECT_EQ("", Text(r.name));
    EXPECT_EQ(Identity(), Page(r, 0));
    EXPECT_EQ(nullptr, r.GetInstrument(256));
    EXPECT_EQ(SlotEmpty, r.slots[2]->state);
}

// Slot 64, addresses 8192 to 8319, is the output section and is reached with the second argument
// true. A refused address leaves the modified flag and the notification count untouched. -1 and
// 8320 lie outside the rack and are refused even with the argument set.
TEST_F(InstrumentRackTest, CreateInstrumentByAddress)
{
    InstrumentRack& r = rack();
    r.CreateInstrument(8192, false);
    EXPECT_EQ(nullptr, r.GetInstrument(8192));
    EXPECT_EQ(0, engine.rackChanges);
    EXPECT_FALSE(r.modified);
    r.CreateInstrument(-1, true);
    r.CreateInstrument(8320, true);
    EXPECT_EQ(0, engine.rackChanges);

    r.CreateInstrument(8192, true);
    Instrument* section = r.GetInstrument(8192);
    ASSERT_NE(nullptr, section);
    EXPECT_EQ(section, r.slots[64]->GetInstrument(0));
    EXPECT_EQ(8192, section->address);
    EXPECT_EQ(1, engine.rackChanges);
    EXPECT_TRUE(r.modified);

    // Address 389 is slot 3, program 5. The first instrument in an empty slot makes it a
    // single-program slot.
    r.CreateInstrument(3 * 128 + 5, false);
    Instrument* i = r.GetInstrument(3 * 128 + 5);
    ASSERT_NE(nullptr, i);
    EXPECT_EQ(&engine, i->GetEngine());
    EXPECT_EQ(SlotSingleProgram, r.slots[3]->state);
    EXPECT_EQ(std::vector<int16_t>{5}, r.slots[3]->usedPrograms);
    // A group and a name are given so that the second creation at this address has something
    // visible to clear. The pointer must stay the same, since other code may hold it.
    i->AddGroup(-1);
    i->name = String("Kept?");
    r.CreateInstrument(3 * 128 + 5, false);
    EXPECT_EQ(i, r.GetInstrument(3 * 128 + 5)) << "an occupied address is cleared, not replaced";
    EXPECT_EQ(0, i->GetGroupCount());
    EXPECT_EQ("", Text(i->name));
    EXPECT_EQ(std::vector<int32_t>{3 * 128 + 5}, engine.undoRemovals);
    EXPECT_EQ(3, engine.rackChanges);

    // Unlike CreateInstrument, this gives the instrument a first group and leaves the notification
    // count at 3: one for the output section and two for address 389.
    r.AddNewInstrument(7 * 128 + 1);
    Instrument* fresh = r.GetInstrument(7 * 128 + 1);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(1, fresh->GetGroupCount());
    EXPECT_EQ(3, engine.rackChanges) << "adding a new instrument does not notify";
    r.AddNewInstrument(-5);
    r.AddNewInstrument(8320);

    // With the second argument true no undo removal is recorded, so the count stays at the one
    // entry from the replacement above; the removal with false adds the second.
    r.RemoveInstrument(7 * 128 + 1, true);
    EXPECT_EQ(nullptr, r.GetInstrument(7 * 128 + 1));
    EXPECT_EQ(SlotEmpty, r.slots[7]->state);
    EXPECT_EQ(1u, engine.undoRemovals.size()) << "undo kept";
    r.RemoveInstrument(3 * 128 + 5, false);
    EXPECT_EQ(2u, engine.undoRemovals.size());
    // 9000 / 128 is 70, past the last slot, so the call has to return before it looks up a slot.
    r.RemoveInstrument(9000, false);
}

// A slot of two programs cleared while memory runs out at each allocation
// in turn is left as it was or empty, never with a program gone and the
// slot still marked as holding them.
TEST_F(InstrumentRackTest, AClearThatRunsOutOfMemoryLeavesTheSlotWholeOrEmpty)
{
    InstrumentRack& r = rack();
    // Each round lets one more allocation succeed before the failure, so every point at which the
    // clear allocates gets its turn. The loop has no upper bound and ends with the first round
    // that meets no failure.
    for (long round = 0;; ++round) {
        SCOPED_TRACE(round);
        // Both programs are created again because the round before may have emptied the slot.
        // Where they survived, creation clears them in place and the count is still two.
        r.CreateInstrument(4 * 128 + 2, false);
        r.CreateInstrument(4 * 128 + 9, false);
        ASSERT_EQ(r.slots[4]->usedPrograms.size(), 2u);
        bool threw = false;
        FailAllocationAfter(round);
        try {
            r.ClearSlot(4);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Switched off before anything else allocates; the checks below and the creations of the
        // next round need memory too.
        FailAllocationAfter(-1);
        const std::size_t left = r.slots[4]->usedPrograms.size();
        if (threw) {
            EXPECT_TRUE(left == 2 || (left == 0 && r.slots[4]->state == SlotEmpty)) << left << " programs left";
        }
        // Asks whether the failure was reached, not whether an exception came out, so a failure
        // handled inside the clear does not end the loop early.
        if (!AllocationFailed())
            break;
    }
    // The last round ran without a failure, so here the clear must have finished its work.
    EXPECT_TRUE(r.slots[4]->usedPrograms.empty());
    EXPECT_EQ(SlotEmpty, r.slots[4]->state);
}

// Activating an empty slot makes it a bank before it has any program, and instruments created
// later do not turn it back into a single-program slot.
TEST_F(InstrumentRackTest, ClearAndActivateSlots)
{
    InstrumentRack& r = rack();
    r.ActivateSlot(4);
    EXPECT_EQ(SlotMultiProgram, r.slots[4]->state);
    r.CreateInstrument(4 * 128 + 2, false);
    r.CreateInstrument(4 * 128 + 9, false);
    EXPECT_EQ(SlotMultiProgram, r.slots[4]->state) << "a bank stays a bank";
    // Forces a state that disagrees with the programs held, to show that activation looks at the
    // programs and not just at the state. The bank state is put back before the clear.
    r.slots[4]->state = SlotEmpty;
    r.ActivateSlot(4);
    EXPECT_EQ(SlotEmpty, r.slots[4]->state) << "a slot holding instruments is not activated";
    r.slots[4]->state = SlotMultiProgram;

    // Emptied so that the comparison below sees the removals of ClearSlot alone.
    engine.undoRemovals.clear();
    r.modified = false;
    r.ClearSlot(4);
    EXPECT_TRUE(r.modified);
    EXPECT_EQ(SlotEmpty, r.slots[4]->state);
    EXPECT_TRUE(r.slots[4]->usedPrograms.empty());
    // Programs are removed from the last to the first: 521, which is program 9, comes before 514,
    // which is program 2.
    EXPECT_EQ((std::vector<int32_t>{4 * 128 + 9, 4 * 128 + 2}), engine.undoRemovals);
    r.modified = false;
    r.ClearSlot(4);
    EXPECT_FALSE(r.modified) << "an empty slot is left alone";
    // Valid slots run from 0 to 64, so these three calls must return without touching the array.
    r.ClearSlot(65);
    r.ClearSlot(-1);
    r.ActivateSlot(99);
}

// The slots a block visits are those that hold a program, whichever way the
// programs came and went; the output section's slot is never among them.
TEST_F(InstrumentRackTest, TheOccupiedSlotsAreThoseThatHoldAProgram)
{
    InstrumentRack& r = rack();
    // Works out the mask from the slots' own program lists, as a second source to hold against the
    // mask the rack reports.
    auto holding = [&] {
        uint64_t bits = 0;
        for (int s = 0; s < InstrumentRack::SlotCount; ++s)
            if (!r.slots[s]->usedPrograms.empty())
                bits |= uint64_t(1) << s;
        return bits;
    };
    // The cast comes before the shift because shifting a plain int by 32 or more is undefined, and
    // slot 63 is among those tested.
    auto bit = [](int s) { return uint64_t(1) << s; };
    struct Step {
        const char* name;
        std::function<void()> change;
        uint64_t occupied;
    };
    // The steps run on one rack, so a mask describes the result of all steps up to its row. The
    // swap moves program 5 to 20, which is why the following removal names 20. Inserting or moving
    // a row changes what later rows should expect.
    const Step steps[] = {
        {"a new rack", [] {}, 0},
        {"created", [&] { r.CreateInstrument(3 * 128 + 5, false); }, bit(3)},
        {"added, last slot", [&] { r.AddNewInstrument(63 * 128); }, bit(3) | bit(63)},
        {"replaced in place", [&] { r.CreateInstrument(3 * 128 + 5, false); }, bit(3) | bit(63)},
        {"a second program", [&] { r.CreateInstrument(3 * 128 + 9, false); }, bit(3) | bit(63)},
        {"the programs swapped", [&] { r.slots[3]->SwapPrograms(1, 5, 20); }, bit(3) | bit(63)},
        {"one of two removed", [&] { r.RemoveInstrument(3 * 128 + 20, false); }, bit(3) | bit(63)},
        {"the last removed", [&] { r.RemoveInstrument(3 * 128 + 9, false); }, bit(63)},
        {"the output section",
         [&] {
             // The address is checked to be occupied, so the unchanged mask shows that the output
             // section is left out and not that its creation failed.
             r.CreateInstrument(InstrumentRack::OutputSectionSlot * 128, true);
             EXPECT_NE(nullptr, r.GetInstrument(InstrumentRack::OutputSectionSlot * 128));
         },
         bit(63)},
        {"a bank of two", [&] { r.CreateInstrument(0, false), r.CreateInstrument(1, false); }, bit(0) | bit(63)},
        {"cleared", [&] { r.ClearSlot(0); }, bit(63)},
        {"a slot reset", [&] { r.slots[63]->Reset(); }, 0},
        {"again", [&] { r.AddNewInstrument(7 * 128), r.AddNewInstrument(8 * 128); }, bit(7) | bit(8)},
        {"a new multi", [&] { r.Reset(); }, 0},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(step.occupied, r.OccupiedSlots()) << step.name;
        EXPECT_EQ(holding(), r.OccupiedSlots()) << step.name;
    }
}

// A slot's load count moves with every change of its instruments, a load
// into the instrument it keeps among them, and only its own slot's: an
// editor holds an answer about a zone only while the count stays, since
// the heap may give a load's new zone the address of the one it freed.
TEST_F(InstrumentRackTest, EveryChangeOfASlotsInstrumentsRaisesItsLoadCountAlone)
{
    InstrumentRack& r = rack();
    std::vector<uint32_t> counts;
    // Lists the slots whose count differs from the snapshot in counts, the output section
    // included. It tests for a difference and not for an amount, since one step may change a slot
    // several times, as the bank of two does.
    auto raised = [&] {
        std::vector<int> slots;
        for (int s = 0; s <= InstrumentRack::OutputSectionSlot; ++s)
            if (r.slots[s]->GetLoadCount() != counts[size_t(s)])
                slots.push_back(s);
        return slots;
    };
    // Resetting the rack has to move the count of all 65 slots, those that were empty included.
    std::vector<int> every;
    for (int s = 0; s <= InstrumentRack::OutputSectionSlot; ++s)
        every.push_back(s);
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<int> raised;
    };
    // The pairs show where nothing may move: adding at an occupied address leaves the instrument
    // alone, whereas creating there reloads it and counts. Swapping 30 with 31 touches two empty
    // programs, while 5 with 20 moves a real one.
    const Step steps[] = {
        {"created", [&] { r.CreateInstrument(3 * 128 + 5, false); }, {3}},
        {"added", [&] { r.AddNewInstrument(63 * 128); }, {63}},
        {"added where one is: nothing", [&] { r.AddNewInstrument(63 * 128); }, {}},
        {"loaded into the instrument the slot keeps", [&] { r.CreateInstrument(3 * 128 + 5, false); }, {3}},
        {"the output section's", [&] { r.CreateInstrument(InstrumentRack::OutputSectionSlot * 128, true); },
         {InstrumentRack::OutputSectionSlot}},
        {"the programs swapped", [&] { r.slots[3]->SwapPrograms(1, 5, 20); }, {3}},
        {"two empty programs swapped: nothing", [&] { r.slots[3]->SwapPrograms(1, 30, 31); }, {}},
        {"removed", [&] { r.RemoveInstrument(3 * 128 + 20, false); }, {3}},
        {"removed where none is: nothing", [&] { r.RemoveInstrument(3 * 128 + 20, false); }, {}},
        {"a bank of two cleared",
         [&] {
             r.CreateInstrument(0, false), r.CreateInstrument(1, false);
             r.ClearSlot(0);
         },
         {0}},
        {"a slot reset", [&] { r.slots[63]->Reset(); }, {63}},
        {"a new multi", [&] { r.Reset(); }, every},
    };
    for (const Step& step : steps) {
        // The snapshot is taken again before each step, so a step is judged by its own effect
        // although the rack carries over from the steps before.
        counts.clear();
        for (int s = 0; s <= InstrumentRack::OutputSectionSlot; ++s)
            counts.push_back(r.slots[s]->GetLoadCount());
        step.change();
        EXPECT_EQ(step.raised, raised()) << step.name;
    }
}

// SlotSilenced is derived from the mute and solo flags and is up to date only after
// UpdateMuteStates, whose result tells whether a solo is in force. Here slot 0 is soloed, so the
// muted slot 1 and the plain slot 2 are both silenced.
TEST_F(InstrumentRackTest, MuteAndSolo)
{
    InstrumentRack& r = rack();
    Occupy({0, 1, 2});
    r.slotFlags[0] = SlotSoloed;
    r.slotFlags[1] = SlotMuted;
    r.slotFlags[5] = SlotSoloed;
    EXPECT_TRUE(r.UpdateMuteStates());
    EXPECT_EQ(0u, r.slotFlags[0] & SlotSilenced);
    EXPECT_NE(0u, r.slotFlags[1] & SlotSilenced);
    EXPECT_NE(0u, r.slotFlags[2] & SlotSilenced);
    EXPECT_EQ(0u, r.slotFlags[5] & SlotSilenced) << "empty slots take no part";

    r.slotFlags[0] = SlotSoloed | SlotMuted;
    r.UpdateMuteStates();
    EXPECT_EQ(0u, r.slotFlags[0] & SlotSilenced) << "a soloed slot is never silenced";

    // The one solo left is on slot 5, which holds no instrument. Muting alone decides again: slot
    // 1 stays silenced and slot 2 is released.
    r.slotFlags[0] = 0;
    r.slotFlags[5] = SlotSoloed;
    EXPECT_FALSE(r.UpdateMuteStates()) << "the solo of an empty slot does not count";
    EXPECT_EQ(0u, r.slotFlags[0] & SlotSilenced);
    EXPECT_NE(0u, r.slotFlags[1] & SlotSilenced);
    EXPECT_EQ(0u, r.slotFlags[2] & SlotSilenced);
}

// Slot 10 has the solo flag but no instrument, so it shows that the clearing passes over empty
// slots as well as over the slot named in the call.
TEST_F(InstrumentRackTest, SoloInPlaceClearsTheOtherSolos)
{
    InstrumentRack& r = rack();
    Occupy({1, 3, 6});
    for (int s : {1, 3, 6, 10})
        r.slotFlags[s] = SlotSoloed;
    r.ClearOtherSolos(3);
    EXPECT_EQ(0u, r.slotFlags[1]);
    EXPECT_EQ(uint32_t(SlotSoloed), r.slotFlags[3]);
    EXPECT_EQ(0u, r.slotFlags[6]);
    EXPECT_EQ(uint32_t(SlotSoloed), r.slotFlags[10]) << "empty slots are left alone";
}

TEST_F(InstrumentRackTest, LatchedSoloKeepsTheOtherSolos)
{
    InstrumentRack& r = rack();
    Occupy({1, 3});
    r.slotFlags[1] = SlotSoloed;
    r.slotFlags[3] = SlotSoloed;
    // The preference applies to the whole process and not to this rack. It is set back to 0 below,
    // both to show the other behaviour on the same flags and to keep the value from reaching later
    // tests.
    GetPreferences().soloMode = 1;
    r.ClearOtherSolos(3);
    EXPECT_EQ(uint32_t(SlotSoloed), r.slotFlags[1]);
    GetPreferences().soloMode = 0;
    r.ClearOtherSolos(3);
    EXPECT_EQ(0u, r.slotFlags[1]);
}

// The channel argument counts from 0 while midiChannel counts from 1, so channel 0 reaches slot 0,
// which has 1. Slot 1, set to 0, is reached as well. The result has a bit for each slot whose
// program changed, here 0b11. Slot 3 is on the right channel but is no bank.
TEST_F(InstrumentRackTest, ProgramChangesReachBanksOnTheirChannel)
{
    InstrumentRack& r = rack();
    r.ActivateSlot(0);
    r.ActivateSlot(1);
    r.ActivateSlot(2);
    Occupy({3});
    r.midiChannel[1] = 0;
    r.midiChannel[3] = 1;
    EXPECT_EQ(0b11u, r.ProgramChange(0, 5)) << "the slots whose program changed";
    EXPECT_EQ(5, r.slots[0]->currentProgram);
    EXPECT_EQ(5, r.slots[1]->currentProgram);
    EXPECT_EQ(0, r.slots[2]->currentProgram) << "listens on channel 3";
    EXPECT_EQ(0, r.slots[3]->currentProgram) << "single-program slots keep their number";
    EXPECT_EQ(0u, r.ProgramChange(0, 5)) << "the same program again changes nothing";
    // Programs end at 127, so 200 is refused and the current program stays.
    EXPECT_EQ(0u, r.ProgramChange(0, 200));
    EXPECT_EQ(5, r.slots[0]->currentProgram);
}

TEST_F(InstrumentRackTest, SlotOrderStaysAPermutation)
{
    InstrumentRack& r = rack();
    // A second 3, a 20 and a -1 break the permutation. The first 3 keeps its place, and the three
    // bad entries are filled with the missing numbers 13, 14 and 15 in rising order; valid entries
    // do not move.
    const int32_t broken[16] = {3, 3, 20, -1, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::copy(broken, broken + 16, r.reorderIdx + 32);
    r.ValidateSlotOrder();
    EXPECT_EQ((std::vector<int32_t>{3, 13, 14, 15, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}), Page(r, 2));
    EXPECT_EQ(Identity(), Page(r, 0));

    // An entry's index is the slot and its value the slot's place. The target counts places before
    // the move: slot 2 goes in front of place 5 and so ends at 4, while slots 3 and 4 move down to
    // 2 and 3.
    r.MoveSlotInPage(1, 2, 5);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), Page(r, 1));
    // The second argument names the slot, not a place: slot 2, now at place 4, goes to place 0,
    // and the slots at places 0 to 3 each move up by one.
    r.MoveSlotInPage(1, 2, 0);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), Page(r, 1));
    r.MoveSlotInPage(3, 15, 16);
    EXPECT_EQ(Identity(), Page(r, 3)) << "the last entry moved behind the last place stays";
    std::vector<int32_t> before = Page(r, 1);
    // Page 4, slot 16 and target 17 are each one past their range and change nothing; target 16 is
    // still valid, as the move to the end above shows.
    r.MoveSlotInPage(4, 0, 3);
    r.MoveSlotInPage(1, 16, 3);
    r.MoveSlotInPage(1, 0, 17);
    EXPECT_EQ(before, Page(r, 1));
}

TEST_F(InstrumentRackTest, DefaultOutputsReferencesAndMixChannels)
{
    InstrumentRack& r = rack();
    r.SetDefaultOutputs();
    const char* names[] = {"st. 1", "st. 2", "surr. 5.1", "aux 1", "aux 2", "aux 3", "aux 4"};
    const int channels[] = {2, 2, 6, 2, 2, 2, 2};
    const int aux[] = {-1, -1, -1, 0, 1, 2, 3};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(names[k], Text(r.outputs[k].name));
        EXPECT_EQ(channels[k], r.outputs[k].numChannels);
        EXPECT_EQ(aux[k], r.outputs[k].auxIdx);
    }
    for (int k = 7; k < 64; ++k)
        EXPECT_EQ(0, r.outputs[k].numChannels);
    // The first 32 entries are routed one to one; the value 64 marks the others as unrouted.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i < 32 ? i : 64, r.hostRouting[i]);

    // A reference holds the channel count above bit 16 and, below it, the output's rank among
    // those of the same width. Output 2 is the first with six channels: 6 * 65536 = 393216. Output
    // 4 is the fourth stereo one, rank 3: 2 * 65536 + 3 = 131075.
    EXPECT_EQ(393216, r.MakeOutputRef(2));
    EXPECT_EQ(131075, r.MakeOutputRef(4));
    EXPECT_EQ(-1, r.MakeOutputRef(64));
    EXPECT_EQ(4, r.FindOutputByRef(131075));
    // This asks for a second six-channel output, which does not exist; a reference that finds no
    // match falls back to output 0, as do the mono one and -1 below.
    EXPECT_EQ(0, r.FindOutputByRef(393217));
    EXPECT_EQ(1, r.FindOutputByRef(2 << 16 | 1));
    EXPECT_EQ(0, r.FindOutputByRef(1 << 16));
    EXPECT_EQ(0, r.FindOutputByRef(-1));
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(k, r.FindOutputByRef(r.MakeOutputRef(k)));

    // Offsets are running sums of the channel counts, so the output after the six-channel one
    // starts at 4 + 6 = 10. The reverse lookup gives output 2 for channel 9, its last, and -1 for
    // channel 18, which is past the total.
    const int offsets[] = {0, 2, 4, 10, 12, 14, 16};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(offsets[k], r.GetOutputChannelOffset(k));
    EXPECT_EQ(-1, r.GetOutputChannelOffset(7));
    EXPECT_EQ(-1, r.GetOutputChannelOffset(-1));
    EXPECT_EQ(2, r.FindOutputOfMixChannel(9));
    EXPECT_EQ(6, r.FindOutputOfMixChannel(17));
    EXPECT_EQ(-1, r.FindOutputOfMixChannel(18));

    // The reset clears effects and channel counts but keeps names, so an effect and a name are set
    // first to tell the two apart.
    r.outputs[3].effects[1].effectType = EffectReverb;
    r.outputs[3].name = String("kept");
    r.ResetOutputChannels();
    EXPECT_EQ(0, r.outputs[3].effects[1].effectType);
    EXPECT_EQ("kept", Text(r.outputs[3].name));
    EXPECT_EQ(0, r.outputs[3].numChannels);
}

// The version of output 0 decides for the whole table. In an old multi 32 meant unrouted and
// becomes 64, and entry 40, beyond the first 32, becomes 64 whatever it held. Entry 1 keeps its
// real routing to 0.
TEST_F(InstrumentRackTest, OldMultisGetTheWiderUnroutedValue)
{
    InstrumentRack& r = rack();
    r.hostRouting[0] = 32;
    r.hostRouting[1] = 0;
    r.hostRouting[40] = 3;
    r.UpgradeOutputRouting();
    EXPECT_EQ(32, r.hostRouting[0]) << "a current multi is left alone";
    r.outputs[0].version = 0x50;
    r.UpgradeOutputRouting();
    EXPECT_EQ(64, r.hostRouting[0]);
    EXPECT_EQ(0, r.hostRouting[1]);
    EXPECT_EQ(64, r.hostRouting[40]);
}

// Despite its name, outputMask receives an output index here: group output 1 gives 1. Values that
// match no output, 64 and -3, give the first output, 0. The default outputs are set up beforehand
// because the lookup runs against them.
TEST_F(InstrumentRackTest, LegacyGroupOutputsResolveThroughReferences)
{
    InstrumentRack& r = rack();
    r.SetDefaultOutputs();
    r.CreateInstrument(0, false);
    Instrument& i = *r.GetInstrument(0);
    for (int g = 0; g < 3; ++g)
        i.AddGroup(-1);
    i.GetGroup(0)->output = 1;
    i.GetGroup(1)->output = 64;
    i.GetGroup(2)->output = -3;
    i.output = 2;
    i.ResolveLegacyGroupOutputs();
    EXPECT_EQ(-1, i.GetGroup(0)->outputMask) << "an instrument with an output is left alone";
    // An output of -1 on the instrument is what lets the groups' old values be resolved; with 2
    // the same call left them at -1.
    i.output = -1;
    i.ResolveLegacyGroupOutputs();
    EXPECT_EQ(1, i.GetGroup(0)->outputMask);
    EXPECT_EQ(0, i.GetGroup(1)->outputMask) << "no mono output: the first output";
    EXPECT_EQ(0, i.GetGroup(2)->outputMask);
}

} // namespace
