// The engine's undo operations over a patch-file layer of the test's own,
// whose snapshot is a line of the instrument's settings and whose load
// replaces the instrument as the patch loader does (removal first, the
// history restarted at the end): recording, restoring with the editor's
// settings kept, the restore's shield, a failed load or snapshot, two
// engines editing the same address, and programs of a bank swapped with
// their histories.
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/PatchFileServices.h"
#include "engine/core/UndoHistory.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/CaseNames.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the patch loader. A snapshot is one line of volume, name and editorOpenMap, so
// volume 2 with the editor closed gives "2 first 0". failWrites and failLoads are switches a test
// sets, while loads and busyDuringLoad record what the engine did.
class LineSnapshotFiles final : public PatchFileServices {
public:
    void InitDefaultMulti(Engine&) override {}
    void LoadOutputConfiguration(Engine& engine) override { engine.rack.SetDefaultOutputs(); }
    int32_t WriteStateStream(Engine&, int32_t, const uint8_t*& data) override
    {
        data = nullptr;
        return 0;
    }
    bool LoadState(Engine&, const uint8_t*, int32_t) override { return false; }
    int32_t LoadPatchFile(Engine&, int32_t, const Path&, bool, bool, bool, bool, bool, const Path*) override
    {
        return -1;
    }
    void ResetToDefaultMulti(Engine&) override {}

    bool WriteInstrumentSnapshot(Engine& engine, int32_t address, const Path& file) override
    {
        // Refuses before the stream is opened, so a failed write leaves no new or emptied file
        // behind.
        if (failWrites)
            return false;
        const Instrument* instrument = engine.rack.GetInstrument(address);
        // The stream is a temporary that closes at the end of this statement, so the whole line is
        // in the file before the engine is told of success.
        std::ofstream(file.ToNativeText()) << instrument->volume << ' ' << instrument->name.Text() << ' '
                                           << instrument->editorOpenMap;
        return true;
    }

    // Removes the old instrument, perhaps fails, then builds a new one from the line. The steps
    // keep this order so that the engine meets the same half-done states a real load can leave.
    int32_t LoadInstrumentSnapshot(Engine& engine, int32_t address, const Path& file) override
    {
        // Counted before a failure is decided, so failed loads are in the number too.
        ++loads;
        // Accumulates over all loads: one load outside the busy state turns it false for good.
        // Without a GUI set there is nothing to check and the value stays as it was.
        busyDuringLoad = busyDuringLoad && (gui == nullptr || gui->busy > 0);
        // The removal comes before the failure below, so a failed load leaves the address empty
        // and the engine has to bring something back.
        engine.rack.RemoveInstrument(address, false);
        // Counts down, so a value of 1 fails just the next load and lets the one after it succeed.
        if (failLoads > 0) {
            --failLoads;
            return 6;
        }
        float volume = 0.0f;
        std::string name;
        int open = 0;
        // Extraction stops at white space, so a name of two words would push its second word into
        // the flag.
        std::ifstream(file.ToNativeText()) >> volume >> name >> open;
        engine.rack.CreateInstrument(address, false);
        Instrument* instrument = engine.rack.GetInstrument(address);
        instrument->volume = volume;
        instrument->name = String(name.c_str());
        // The one stored flag is spread over all five, so a restore that forgets to put back any
        // single one of the editor's flags is noticed.
        for (bool* flag : {&instrument->editorOpenMap, &instrument->editorOpenSample, &instrument->editorOpenGroup,
                           &instrument->editorOpenScript, &instrument->editorOpenProp})
            *flag = open != 0;
        // 128 addresses make a slot, so address 130 belongs to slot 1. The 9 differs from the 7
        // the restore test sets, which shows whether the engine puts the slot's channel back.
        engine.rack.midiChannel[address / 128] = 9;
        // Called in the middle of a restore, this would throw away the steps being walked through
        // if the engine did not shield them.
        engine.ResetUndoHistory(address);
        return 0;
    }

    // Keeps a balance rather than a flag: above 0 while busy, and back at 0 once each switch on
    // has had its switch off.
    class CountingGui final : public GuiServices {
    public:
        void SetBusy(bool on) override { busy += on ? 1 : -1; }
        int busy = 0;
    };

    // Stays in force until a test clears it, unlike failLoads, which uses itself up.
    bool failWrites = false;
    int failLoads = 0;
    int loads = 0;
    // Borrowed from the test, which owns the object.
    CountingGui* gui = nullptr;
    bool busyDuringLoad = true;
};

// The layer installed and the module's history in a scratch installation
// folder while it lives.
class UndoEngineSetting {
public:
    // The old folder is saved by the initialiser before the body overwrites it. InitFolder comes
    // last because the history is to live under the scratch folder set just before.
    UndoEngineSetting() : kept_(GetPreferences().installDir)
    {
        GetPreferences().installDir = String((scratch.Path() + "/").c_str());
        SetPatchFileServices(&files);
        GetUndoHistory().InitFolder();
    }
    // The history is cleared while the scratch folder still exists, as members go only after this
    // body. The tests declare their engines after the setting, so those are destroyed first, with
    // the layer still installed.
    ~UndoEngineSetting()
    {
        GetUndoHistory().Clear();
        SetPatchFileServices(nullptr);
        GetPreferences().installDir = kept_;
    }
    // The installed layer is this object's own member and the destructor resets global state, so a
    // copy would undo the setting while the original still relies on it.
    UndoEngineSetting(const UndoEngineSetting&) = delete;
    UndoEngineSetting& operator=(const UndoEngineSetting&) = delete;

    ScratchFolder scratch;
    LineSnapshotFiles files;

private:
    String kept_;
};

// The name has to be a single word, since the snapshot's reader stops at the first blank.
Instrument* AddUndoInstrument(Engine& engine, int32_t address, float volume)
{
    Instrument* instrument = AddInstrument(engine, address);
    instrument->volume = volume;
    instrument->name = String("first");
    return instrument;
}

// Answers -1 for an empty address, a volume no test here uses, so a missing instrument fails the
// comparison instead of crashing the test.
float UndoVolumeAt(const Engine& engine, int32_t address)
{
    const Instrument* instrument = engine.rack.GetInstrument(address);
    return instrument != nullptr ? instrument->volume : -1.0f;
}

// Address 130 is program 2 of slot 1 (128 + 2). Its states are the base at volume 1 and steps at 2
// and 3, and the position goes 2, 1, 0 and then straight back to 2.
TEST(EngineUndo, RestoresMoveThroughTheStatesAndKeepTheEditorsSettings)
{
    UndoEngineSetting setting;
    auto engine = MakeEngine();
    LineSnapshotFiles::CountingGui gui;
    setting.files.gui = &gui;
    engine->guiServices = &gui;
    const uint32_t owner = engine->GetUndoOwner();
    UndoHistory& history = GetUndoHistory();
    // The snapshots hold the editors open, but for the last one.
    AddUndoInstrument(*engine, 130, 1.0f)->editorOpenMap = true;
    // Writes the base state, position 0. Later steps are counted from it, and the base itself is
    // not a step.
    engine->ResetUndoHistory(130);
    engine->rack.GetInstrument(130)->volume = 2.0f;
    engine->RecordUndoStep(130, 0, 100, 1);
    engine->rack.GetInstrument(130)->volume = 3.0f;
    engine->rack.GetInstrument(130)->editorOpenMap = false;
    engine->RecordUndoStep(130, 13, 0, 0);
    ASSERT_EQ(history.GetStepCount(owner, 130), 2);
    // The temporary patch is gone after recording, and the end of the test checks the same after
    // restoring.
    EXPECT_FALSE(std::filesystem::exists(history.GetTempPatchPath(owner).ToNativeText()));

    // The editor's own settings, changed after the last step.
    Instrument* edited = engine->rack.GetInstrument(130);
    edited->name = String("renamed");
    auto editorFlags = [](const Instrument& instrument) {
        return std::array<bool, 5>{instrument.editorOpenMap, instrument.editorOpenSample, instrument.editorOpenGroup,
                                   instrument.editorOpenScript, instrument.editorOpenProp};
    };
    edited->editorOpenMap = false;
    edited->editorOpenSample = false;
    edited->editorOpenGroup = false;
    edited->editorOpenScript = false;
    edited->editorOpenProp = false;
    engine->rack.midiChannel[1] = 7;

    ASSERT_TRUE(engine->RestoreUndoStep(130, -1));
    EXPECT_EQ(UndoVolumeAt(*engine, 130), 2.0f);
    const Instrument* restored = engine->rack.GetInstrument(130);
    // The snapshot says "first", so "renamed" can only come from the instrument that was there
    // before the load.
    EXPECT_STREQ(restored->name.Text(), "renamed");
    // The state at volume 2 was saved with the map editor open, and the loader therefore set all
    // five flags. Finding them all false shows that the live settings win over the snapshot.
    EXPECT_EQ(editorFlags(*restored), (std::array<bool, 5>{}));
    EXPECT_EQ(engine->rack.midiChannel[1], 7);
    // The loader's restart of the history did not touch it.
    EXPECT_EQ(history.GetStepCount(owner, 130), 2);
    EXPECT_EQ(history.GetPosition(owner, 130), 1);
    ASSERT_TRUE(engine->RestoreUndoStep(130, -1));
    EXPECT_EQ(UndoVolumeAt(*engine, 130), 1.0f);
    Instrument* base = engine->rack.GetInstrument(130);
    for (bool* flag : {&base->editorOpenMap, &base->editorOpenSample, &base->editorOpenGroup, &base->editorOpenScript,
                       &base->editorOpenProp})
        *flag = true;
    // The opposite case: the last snapshot was saved with the editor closed, so the five true
    // flags must come from the live instrument. The delta of 2 also skips the middle state in one
    // load.
    ASSERT_TRUE(engine->RestoreUndoStep(130, 2));
    EXPECT_EQ(UndoVolumeAt(*engine, 130), 3.0f);
    EXPECT_EQ(editorFlags(*engine->rack.GetInstrument(130)), (std::array<bool, 5>{true, true, true, true, true}));
    // From position 2 of 2 steps, 0 leads nowhere, 1 passes the last step and -3 would reach -1,
    // before the base.
    for (int32_t delta : {0, 1, -3}) {
        EXPECT_FALSE(engine->RestoreUndoStep(130, delta)) << delta;
        EXPECT_EQ(history.GetPosition(owner, 130), 2) << delta;
    }
    // One load for each successful restore; the three refused deltas caused none.
    EXPECT_EQ(setting.files.loads, 3);
    EXPECT_EQ(gui.busy, 0);
    EXPECT_TRUE(setting.files.busyDuringLoad);
    EXPECT_FALSE(std::filesystem::exists(history.GetTempPatchPath(owner).ToNativeText()));
    // The GUI object was declared after the engine and is destroyed before it, so the engine must
    // let go of the pointer first.
    engine->guiServices = nullptr;
}

// Address 1 holds an instrument but its history is never started, which tells a missing history
// apart from a missing instrument.
TEST(EngineUndo, AddressesWithoutAStartedHistoryRecordNothing)
{
    UndoEngineSetting setting;
    auto engine = MakeEngine();
    const uint32_t owner = engine->GetUndoOwner();
    AddUndoInstrument(*engine, 0, 1.0f);
    AddUndoInstrument(*engine, 1, 1.0f);
    engine->ResetUndoHistory(0);
    // Out of range, without instrument, or never started.
    for (int32_t address : {8192, 8192 + 5, 2})
        engine->ResetUndoHistory(address);
    // Recording must not start a history by itself, so the count stays 0 and there is nothing to
    // restore at any of these addresses.
    for (int32_t address : {-1, 8192, 8192 + 5, 2, 1}) {
        engine->RecordUndoStep(address, 13, 0, 0);
        EXPECT_EQ(GetUndoHistory().GetStepCount(owner, address), 0) << address;
        EXPECT_FALSE(engine->RestoreUndoStep(address, -1)) << address;
    }
    EXPECT_FALSE(GetUndoHistory().HasHistory(owner, 1));
    EXPECT_TRUE(GetUndoHistory().HasHistory(owner, 0));
}

// In slot 1, program 2 is address 130 and program 5 is address 133. The two get histories of
// different lengths, one step and two, so that an exchange shows in the counts.
TEST(EngineUndo, SwappedProgramsTakeTheirInstrumentsAndHistoriesAlong)
{
    UndoEngineSetting setting;
    auto engine = MakeEngine();
    const uint32_t owner = engine->GetUndoOwner();
    UndoHistory& history = GetUndoHistory();
    engine->rack.ActivateSlot(1);
    InstrumentSlot& slot = *engine->rack.GetSlot(1);
    // Program 2 went from volume 1 to 2, program 5 from 5 to 6 to 7.
    Instrument* two = AddUndoInstrument(*engine, 130, 1.0f);
    Instrument* five = AddUndoInstrument(*engine, 133, 5.0f);
    engine->ResetUndoHistory(130);
    engine->ResetUndoHistory(133);
    two->volume = 2.0f;
    engine->RecordUndoStep(130, 0, 100, 1);
    five->volume = 6.0f;
    engine->RecordUndoStep(133, 0, 100, 1);
    five->volume = 7.0f;
    engine->RecordUndoStep(133, 13, 0, 0);
    engine->SetSlotProgram(1, 2);

    // The arguments are the slot, a mode and the two program numbers.
    engine->SwapSlotPrograms(1, 1, 2, 5);
    // Whatever suspension the swap used must be lifted again, or the slot would stay silent.
    EXPECT_EQ(slot.suspendCount, 0);
    EXPECT_EQ(engine->rack.GetInstrument(130), five);
    EXPECT_EQ(engine->rack.GetInstrument(133), two);
    EXPECT_EQ(five->address, 130);
    EXPECT_EQ(two->address, 133);
    // The slot's current program now plays what was program 5.
    EXPECT_EQ(engine->rack.GetInstrument(128 + engine->GetActiveSlotProgram(1)), five);
    // The counts have changed places: 130 had one step before the swap and 133 had two.
    EXPECT_EQ(history.GetStepCount(owner, 130), 2);
    EXPECT_EQ(history.GetStepCount(owner, 133), 1);
    // Undo at each number goes back through the history of the instrument
    // now there.
    ASSERT_TRUE(engine->RestoreUndoStep(130, -1));
    // The position travels with the steps. The instrument now at 130 stood at its second step,
    // volume 7, so one step back is 6 and not the 1 of the former program 2.
    EXPECT_EQ(UndoVolumeAt(*engine, 130), 6.0f);
    ASSERT_TRUE(engine->RestoreUndoStep(133, -1));
    EXPECT_EQ(UndoVolumeAt(*engine, 133), 1.0f);

    // Into an empty program: the instrument and its history move, the old
    // number is left empty and the used programs follow.
    Instrument* moving = engine->rack.GetInstrument(133);
    // Program 9 is empty and program 5 is used, so the instrument moves from 133 to 137 (128 + 9).
    engine->SwapSlotPrograms(1, 1, 9, 5);
    EXPECT_EQ(engine->rack.GetInstrument(133), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(137), moving);
    EXPECT_EQ(moving->address, 137);
    EXPECT_FALSE(history.HasHistory(owner, 133));
    EXPECT_EQ(history.GetStepCount(owner, 137), 1);
    // Sorted in a copy, because the order of the slot's own list is not what is tested.
    std::vector<int16_t> used = slot.usedPrograms;
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, (std::vector<int16_t>{2, 9}));
    // The undo before the move left this history at its base, so a step forward to volume 2 shows
    // that the position moved along as well.
    ASSERT_TRUE(engine->RestoreUndoStep(137, 1));
    EXPECT_EQ(UndoVolumeAt(*engine, 137), 2.0f);

    // Other modes, empty slots and two empty programs change nothing.
    Instrument* at130 = engine->rack.GetInstrument(130);
    engine->SwapSlotPrograms(1, 0, 2, 9);
    engine->SwapSlotPrograms(1, 2, 2, 9);
    engine->SwapSlotPrograms(4, 1, 2, 9);
    engine->SwapSlotPrograms(1, 1, 40, 41);
    EXPECT_EQ(engine->rack.GetInstrument(130), at130);
    EXPECT_EQ(at130->address, 130);
    EXPECT_EQ(history.GetStepCount(owner, 130), 2);
    EXPECT_EQ(slot.suspendCount, 0);
}

// The states are volumes 1, 2 and 3, and the restore aims from the last one at the base.
TEST(EngineUndo, AFailedLoadBringsThePreviousStateBackAndAnswersFalse)
{
    UndoEngineSetting setting;
    auto engine = MakeEngine();
    const uint32_t owner = engine->GetUndoOwner();
    AddUndoInstrument(*engine, 0, 1.0f);
    engine->ResetUndoHistory(0);
    engine->rack.GetInstrument(0)->volume = 2.0f;
    engine->RecordUndoStep(0, 13, 0, 0);
    engine->rack.GetInstrument(0)->volume = 3.0f;
    engine->RecordUndoStep(0, 14, 0, 0);

    UndoHistory& history = GetUndoHistory();
    setting.files.failLoads = 1;
    // The first load fails after the fake has removed the instrument. The engine then loads the
    // state it came from, which gives volume 3 again, but it still answers false because the
    // requested state was not reached.
    EXPECT_FALSE(engine->RestoreUndoStep(0, -2));
    EXPECT_EQ(UndoVolumeAt(*engine, 0), 3.0f);
    EXPECT_EQ(history.GetPosition(owner, 0), 2);
    EXPECT_EQ(history.GetStepCount(owner, 0), 2);
    // The failed load and the one that brought the old state back.
    EXPECT_EQ(setting.files.loads, 2);
    // The history still works afterwards.
    EXPECT_TRUE(engine->RestoreUndoStep(0, -2));
    EXPECT_EQ(UndoVolumeAt(*engine, 0), 1.0f);
    // Neither state loads: the position stays where it was all the same.
    setting.files.failLoads = 2;
    // Both the wanted state and the way back fail, so the fake leaves the address empty. Only the
    // position is checked.
    EXPECT_FALSE(engine->RestoreUndoStep(0, 1));
    EXPECT_EQ(history.GetPosition(owner, 0), 0);
}

// Covers both moments at which a snapshot is written: recording a step and starting a history.
TEST(EngineUndo, ASnapshotThatCannotBeWrittenChangesNoStep)
{
    UndoEngineSetting setting;
    auto engine = MakeEngine();
    const uint32_t owner = engine->GetUndoOwner();
    UndoHistory& history = GetUndoHistory();
    AddUndoInstrument(*engine, 0, 1.0f);
    engine->ResetUndoHistory(0);
    engine->rack.GetInstrument(0)->volume = 2.0f;
    engine->RecordUndoStep(0, 13, 0, 0);
    // Leaves one step ahead of the position. If the recording below dropped that step before
    // knowing whether its snapshot could be written, the count would fall to 0.
    ASSERT_TRUE(engine->RestoreUndoStep(0, -1));
    setting.files.failWrites = true;
    engine->RecordUndoStep(0, 14, 0, 0);
    EXPECT_EQ(history.GetStepCount(owner, 0), 1);
    EXPECT_EQ(history.GetPosition(owner, 0), 0);
    setting.files.failWrites = false;
    EXPECT_TRUE(engine->RestoreUndoStep(0, 1));
    EXPECT_EQ(UndoVolumeAt(*engine, 0), 2.0f);
    // A new base that cannot be written leaves no history of the old one.
    setting.files.failWrites = true;
    engine->ResetUndoHistory(0);
    EXPECT_FALSE(history.HasHistory(owner, 0));
    EXPECT_FALSE(engine->RestoreUndoStep(0, -1));
}

// The engines use the same address, so only the owner number keeps their histories apart. Volumes
// 10 and 11 against 20 and 21 show at once whose state was loaded.
TEST(EngineUndo, TwoEnginesEditingAddressZeroUndoTheirOwnEdits)
{
    UndoEngineSetting setting;
    auto first = MakeEngine();
    auto second = MakeEngine();
    for (Engine* engine : {first.get(), second.get()}) {
        float base = engine == first.get() ? 10.0f : 20.0f;
        AddUndoInstrument(*engine, 0, base);
        engine->ResetUndoHistory(0);
        engine->rack.GetInstrument(0)->volume = base + 1.0f;
        engine->RecordUndoStep(0, 13, 0, 0);
    }
    ASSERT_TRUE(first->RestoreUndoStep(0, -1));
    EXPECT_EQ(UndoVolumeAt(*first, 0), 10.0f);
    // The second engine still has its edit, as the undo went to the first one alone.
    EXPECT_EQ(UndoVolumeAt(*second, 0), 21.0f);
    ASSERT_TRUE(second->RestoreUndoStep(0, -1));
    EXPECT_EQ(UndoVolumeAt(*second, 0), 20.0f);
    ASSERT_TRUE(first->RestoreUndoStep(0, 1));
    EXPECT_EQ(UndoVolumeAt(*first, 0), 11.0f);
    EXPECT_EQ(UndoVolumeAt(*second, 0), 20.0f);

    // An engine that goes takes its histories and files with it.
    const uint32_t owner = first->GetUndoOwner();
    // Asked for and copied now, since the path is still needed after the engine and its histories
    // are gone.
    const std::string file = GetUndoHistory().GetBufferPath(owner, 0).ToNativeText();
    ASSERT_TRUE(std::filesystem::exists(file));
    first.reset();
    EXPECT_FALSE(GetUndoHistory().HasHistory(owner, 0));
    EXPECT_FALSE(std::filesystem::exists(file));
    // The second engine stands at its base, yet its one step still counts as a step.
    EXPECT_TRUE(GetUndoHistory().HasSteps(second->GetUndoOwner(), 0));
}

TEST(EngineUndo, ResettingTheRackStartsEveryInstrumentAfreshAndDropsTheRest)
{
    UndoEngineSetting setting;
    auto engine = MakeEngine();
    const uint32_t owner = engine->GetUndoOwner();
    UndoHistory& history = GetUndoHistory();
    for (int32_t address : {0, 130, 131})
        AddUndoInstrument(*engine, address, 1.0f);
    // An address of -1 means the whole rack: each of the three instruments gets its base here.
    engine->ResetUndoHistory(-1);
    for (int32_t address : {0, 130, 131}) {
        engine->rack.GetInstrument(address)->volume = 2.0f;
        engine->RecordUndoStep(address, 13, 0, 0);
        EXPECT_EQ(history.GetStepCount(owner, address), 1) << address;
    }
    // The slot emptied without the history noticing, as a rack reset does.
    engine->rack.GetSlot(1)->Reset();
    // Now 130 and 131 have histories without instruments, and 256 has an instrument without a
    // history. The second reset has to settle both.
    AddUndoInstrument(*engine, 256, 5.0f);
    engine->ResetUndoHistory(-1);
    EXPECT_FALSE(history.HasHistory(owner, 130));
    EXPECT_FALSE(history.HasHistory(owner, 131));
    EXPECT_TRUE(history.HasHistory(owner, 256));
    // The instrument at 0 survived, but its history was restarted, so the step recorded above is
    // gone.
    EXPECT_EQ(history.GetStepCount(owner, 0), 0);
    EXPECT_FALSE(history.HasSteps(owner, -1));
}

// A buffer file damaged under the engine: a restore that cannot read its
// state answers false without touching the instrument, and an edit that
// cannot be appended records nothing.
struct EngineDamageCase {
    // Becomes part of the test's name, for which gtest takes letters, digits and underscores.
    const char* name;
    int damage; // 0 removed, 1 cut short, 2 read-only
    // Whether an undo is expected to work. A read-only buffer can still be read, so that case
    // undoes although nothing can be appended.
    bool undoes;
};

class EngineUndoDamage : public ::testing::TestWithParam<EngineDamageCase> {};

// The immutable flag holds also for a privileged user; false where the
// filesystem has none.
bool SetEngineUndoImmutable(const std::string& path, bool on)
{
    // Permission bits are enough for an ordinary user. A privileged one passes over them, so the
    // file attribute is needed there.
    if (::geteuid() != 0) {
        std::filesystem::permissions(path, on ? std::filesystem::perms::owner_read : std::filesystem::perms::owner_all);
        return true;
    }
    int descriptor = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    // Each call runs only if the one before it worked, so flags that could not be read are never
    // written back.
    bool set = descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    // Changes one bit of the flags just read, so the file's other attributes survive.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    set = set && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return set;
}

// Two steps lead to position 2, then the buffer is damaged. A further edit fails to be recorded in
// all three cases, and an undo follows.
TEST_P(EngineUndoDamage, TheInstrumentAndTheStepsStayAsTheyWere)
{
    UndoEngineSetting setting;
    auto engine = MakeEngine();
    const uint32_t owner = engine->GetUndoOwner();
    UndoHistory& history = GetUndoHistory();
    AddUndoInstrument(*engine, 0, 1.0f);
    engine->ResetUndoHistory(0);
    engine->rack.GetInstrument(0)->volume = 2.0f;
    engine->RecordUndoStep(0, 13, 0, 0);
    engine->rack.GetInstrument(0)->volume = 3.0f;
    engine->RecordUndoStep(0, 14, 0, 0);
    const std::string buffer = history.GetBufferPath(owner, 0).ToNativeText();
    // Cut into the state the undo goes to.
    const UndoStep first = *history.GetStep(owner, 0, 0);
    switch (GetParam().damage) {
    case 0: std::filesystem::remove(buffer); break;
    // The step at index 0 is the state at volume 2. Ending the file two bytes before that state's
    // end makes it unreadable although the file is still there.
    case 1: std::filesystem::resize_file(buffer, std::uintmax_t(first.offset + first.length - 2)); break;
    default:
        if (!SetEngineUndoImmutable(buffer, true))
            GTEST_SKIP() << "the filesystem cannot make the file read-only";
    }
    // A volume that is in no recorded state. If it is still there after the undo, the instrument
    // was not touched.
    engine->rack.GetInstrument(0)->volume = 4.0f;
    engine->RecordUndoStep(0, 15, 0, 0);
    EXPECT_EQ(history.GetStepCount(owner, 0), 2);
    EXPECT_EQ(history.GetPosition(owner, 0), 2);
    EXPECT_EQ(engine->RestoreUndoStep(0, -1), GetParam().undoes);
    EXPECT_EQ(UndoVolumeAt(*engine, 0), GetParam().undoes ? 2.0f : 4.0f);
    EXPECT_EQ(history.GetPosition(owner, 0), GetParam().undoes ? 1 : 2);
    // A state that cannot be read is noticed before the loader is called, so the instrument is not
    // even removed.
    EXPECT_EQ(setting.files.loads, GetParam().undoes ? 1 : 0);
    // An immutable file cannot be deleted, so the flag has to go before the scratch folder does.
    // The checks above are EXPECTs, which do not leave the test early, so this line is reached
    // after a failed one too.
    if (GetParam().damage == 2)
        SetEngineUndoImmutable(buffer, false);
}

INSTANTIATE_TEST_SUITE_P(EngineUndo, EngineUndoDamage,
                         ::testing::Values(EngineDamageCase{"BufferRemoved", 0, false},
                                           EngineDamageCase{"BufferCutShort", 1, false},
                                           EngineDamageCase{"BufferReadOnly", 2, true}),
                         NameFieldOfCase());

} // namespace
