// The module's undo history on its own: steps merged by action and details,
// states read back byte for byte, redo steps discarded, histories kept
// apart by engine and address, removed and swapped with their files, and
// every failed file operation leaving the history as it was. The snapshots
// are plain files here: the history never looks inside them.
#include "engine/core/UndoHistory.h"
#include "gp/src/Paths/Path.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Commands.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The installation folder pointed at a scratch folder while it lives.
class UndoInstallFolder {
public:
    // Both members are ready before the body runs, so the old value is saved before it is
    // overwritten. The tests declare this object ahead of their histories, so those are destroyed
    // while the scratch folder still exists.
    UndoInstallFolder() : kept_(GetPreferences().installDir)
    {
        GetPreferences().installDir = String((scratch.Path() + "/").c_str());
    }
    // The preference goes back before the members are destroyed, so it does not name the scratch
    // folder once that is gone.
    ~UndoInstallFolder() { GetPreferences().installDir = kept_; }
    // A copy would put the old preference back a second time, possibly while another holder still
    // needs the scratch folder.
    UndoInstallFolder(const UndoInstallFolder&) = delete;
    UndoInstallFolder& operator=(const UndoInstallFolder&) = delete;

    // The parent of the session folders. A history makes its own folder below this one, so tests
    // of the start-up plant their leftovers here.
    std::string Buffers() const { return scratch / "UndoBuffers"; }

    // Public, so that tests can put files beside the buffer folder and check that these survive.
    ScratchFolder scratch;

private:
    String kept_;
};

// A missing file reads as an empty string, so a comparison with expected content fails instead of
// throwing.
std::string ReadUndoFile(const Path& path)
{
    std::ifstream in(path.ToNativeText(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A snapshot of its own bytes, written where the engine writes them.
Path WriteUndoSnapshot(const UndoHistory& history, uint32_t owner, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the path reaches the history.
    Path path = history.GetTempPatchPath(owner);
    std::ofstream(path.ToNativeText(), std::ios::binary) << bytes;
    return path;
}

// Moves the history as well as reading it: ReadStep shifts the position by delta and writes the
// state found there to a file, whose bytes are returned. Successive calls therefore build on each
// other. A refused step gives a marker that no snapshot here contains.
std::string StateBytes(UndoHistory& history, uint32_t owner, int32_t address, int32_t delta)
{
    Path out = history.GetTempPatchPath(owner);
    if (!history.ReadStep(owner, address, out, delta))
        return "<refused>";
    std::string bytes = ReadUndoFile(out);
    // The file lies where the next snapshot of this owner would. Left behind, it would pass for a
    // fresh snapshot in the tests that push a missing one.
    std::filesystem::remove(out.ToNativeText());
    return bytes;
}

// The three values a push hands to PushStep, in that order. Together they decide whether it joins
// the step before it.
struct UndoPush {
    int32_t action, detail1, detail2;
};

struct MergeCase {
    const char* name;
    std::vector<UndoPush> pushes;
    // The number of steps left after merging, and so also the position after the last push.
    int32_t steps;
};

class UndoMerging : public ::testing::TestWithParam<MergeCase> {};

// Pushes a run of edits on address 5 with the snapshots "state1", "state2" and so on, then checks
// the count and which snapshot each step kept. With five equal pushes one step remains, and it
// holds "state1", not "state5".
TEST_P(UndoMerging, RepeatedActionsOfOneControlOrLoopStayOneStep)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    ASSERT_TRUE(history.HasFolder());
    const uint32_t owner = UndoHistory::NewOwner();
    history.StartHistory(owner, 5, WriteUndoSnapshot(history, owner, "base"));
    const std::vector<UndoPush>& pushes = GetParam().pushes;
    for (std::size_t i = 0; i < pushes.size(); ++i)
        history.PushStep(owner, WriteUndoSnapshot(history, owner, "state" + std::to_string(i + 1)),
                         pushes[i].action, pushes[i].detail1, pushes[i].detail2, 5);
    EXPECT_EQ(history.GetStepCount(owner, 5), GetParam().steps);
    // Recording leaves the position on the newest step, with nothing to redo.
    EXPECT_EQ(history.GetPosition(owner, 5), GetParam().steps);
    // A merged run keeps the state after its first change: undo goes back
    // before the run, redo to its first change.
    EXPECT_EQ(StateBytes(history, owner, 5, -GetParam().steps), "base");
    // Starts from the base, where the undo above left the position, so a distance of 1 reaches the
    // first step.
    EXPECT_EQ(StateBytes(history, owner, 5, 1), "state1");
}

// A push merges when its action and both details equal those of the latest step. In
// SecondKnobBetween the third push equals the first but not the second, so three steps stay.
// Actions 10 and 13 do not merge even when repeated exactly, which is why other tests push 13 when
// they need a separate step for each edit.
INSTANTIATE_TEST_SUITE_P(
    UndoHistory, UndoMerging,
    ::testing::Values(MergeCase{"SameKnobFiveTimes", {{0, 100, 7}, {0, 100, 7}, {0, 100, 7}, {0, 100, 7}, {0, 100, 7}}, 1},
                      MergeCase{"SecondKnobBetween", {{0, 100, 7}, {0, 100, 8}, {0, 100, 7}}, 3},
                      MergeCase{"StartsOfTwoLoops", {{1, 3, 0}, {1, 3, 1}}, 2},
                      MergeCase{"StartOfOneLoopTwice", {{1, 3, 0}, {1, 3, 0}}, 1},
                      MergeCase{"SampleEndTwice", {{9, 2, 0}, {9, 2, 0}}, 1},
                      MergeCase{"SameCodeOtherZone", {{8, 2, 0}, {8, 3, 0}}, 2},
                      MergeCase{"UnlistedCodeTwice", {{10, 0, 0}, {10, 0, 0}}, 2},
                      MergeCase{"ZonesModifiedTwice", {{13, 0, 0}, {13, 0, 0}}, 2}),
    NameFieldOfCase());

TEST(UndoHistory, EveryStateReadsBackByteForByteAndTheRangeIsKept)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    const uint32_t owner = UndoHistory::NewOwner();
    // Sizes that differ, so that a wrong offset or length shows.
    const std::vector<std::string> states = {"base-state", std::string(3000, 'a'), "b", std::string(70000, 'c'),
                                             "dd"};
    history.StartHistory(owner, 130, WriteUndoSnapshot(history, owner, states[0]));
    // The base alone is no step: there is nothing to undo yet.
    EXPECT_FALSE(history.HasSteps(owner, 130));
    for (std::size_t i = 1; i < states.size(); ++i)
        history.PushStep(owner, WriteUndoSnapshot(history, owner, states[i]), 13, 0, 0, 130);
    ASSERT_EQ(history.GetStepCount(owner, 130), 4);
    // PushStep takes the snapshot with it: nothing remains at the temporary path after a recorded
    // step.
    EXPECT_FALSE(std::filesystem::exists(history.GetTempPatchPath(owner).ToNativeText()));
    // The buffer is the base and the steps laid end to end with nothing between them, 73013 bytes
    // here.
    EXPECT_EQ(std::filesystem::file_size(history.GetBufferPath(owner, 130).ToNativeText()),
              10u + 3000u + 1u + 70000u + 2u);
    // Undoes one step at a time from position 4. The first pass lands on state 3, the last on
    // state 0, the base.
    for (int32_t state = 3; state >= 0; --state) {
        EXPECT_EQ(StateBytes(history, owner, 130, -1), states[std::size_t(state)]) << state;
        EXPECT_EQ(history.GetPosition(owner, 130), state);
    }
    // Undone to the base, the instrument still counts as changed.
    EXPECT_TRUE(history.HasSteps(owner, 130));
    // Address -1 asks about all addresses of the owner together.
    EXPECT_TRUE(history.HasSteps(owner, -1));
    // Jumps of several steps: from the base by 4 to the last state, then back by 3 to state 1,
    // where the refusals below begin.
    EXPECT_EQ(StateBytes(history, owner, 130, 4), states[4]);
    EXPECT_EQ(StateBytes(history, owner, 130, -3), states[1]);
    // Refused without a move: no distance, or one that leaves the history.
    for (int32_t delta : {0, -2, 4, INT32_MAX, INT32_MIN}) {
        // From position 1 of 4, a distance of -2 would give -1 and 4 would give 5. INT32_MAX added
        // to 1 does not fit in int32_t, so a check on a plain 32-bit sum could be fooled.
        EXPECT_EQ(StateBytes(history, owner, 130, delta), "<refused>") << delta;
        EXPECT_EQ(history.GetPosition(owner, 130), 1) << delta;
    }
    // Step indices start at 0 with the first edit, not the base. Index 1 is the state "b": it lies
    // after the 10 bytes of the base and the 3000 of the first edit.
    const std::optional<UndoStep> step = history.GetStep(owner, 130, 1);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->offset, 10 + 3000);
    EXPECT_EQ(step->length, 1);
    // Four steps have the indices 0 to 3, so 4 is already past the end. Address 131 has no history
    // at all.
    EXPECT_FALSE(history.GetStep(owner, 130, 4).has_value());
    EXPECT_FALSE(history.GetStep(owner, 131, 0).has_value());
}

TEST(UndoHistory, ANewEditDiscardsTheRedoStepsEvenWhenItIsMerged)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    const uint32_t owner = UndoHistory::NewOwner();
    history.StartHistory(owner, 0, WriteUndoSnapshot(history, owner, "base"));
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "knob"), 0, 100, 7, 0);
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "loop"), 1, 0, 0, 0);
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "zones"), 13, 0, 0, 0);
    // From position 3 back to 1: the knob step is now the latest, and the loop and zones steps
    // wait for redo.
    ASSERT_TRUE(history.MovePosition(owner, 0, -2));
    // Equal to the step at the current position, so it merges: its own bytes are not kept, yet
    // both redo steps go and the buffer shrinks to the end of "knob".
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "knob again"), 0, 100, 7, 0);
    EXPECT_EQ(history.GetStepCount(owner, 0), 1);
    EXPECT_EQ(ReadUndoFile(history.GetBufferPath(owner, 0)), "baseknob");
    // The next step is written right where the shortened buffer ends, so no bytes of the discarded
    // steps lie between.
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "name"), 21, 0, 0, 0);
    EXPECT_EQ(ReadUndoFile(history.GetBufferPath(owner, 0)), "baseknobname");
    EXPECT_EQ(StateBytes(history, owner, 0, -1), "knob");
}

TEST(UndoHistory, OnlyStartedHistoriesOfValidAddressesRecord)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    const uint32_t owner = UndoHistory::NewOwner();
    // One address below the valid range and two above it. Starting a history there is ignored,
    // without an error to the caller.
    for (int32_t address : {-1, 8192, 100000})
        history.StartHistory(owner, address, WriteUndoSnapshot(history, owner, "base"));
    // Address 3 is valid but was not started. A push does not create a history, since there would
    // be no base to undo to.
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "edit"), 13, 0, 0, 3);
    for (int32_t address : {-1, 3, 8192, 100000}) {
        EXPECT_FALSE(history.HasHistory(owner, address)) << address;
        EXPECT_EQ(history.GetStepCount(owner, address), 0) << address;
    }
    EXPECT_EQ(StateBytes(history, owner, 3, -1), "<refused>");
    // Without a folder nothing is kept at all.
    UndoHistory homeless;
    // InitFolder was not called on this one, so it has no folder, hands out an empty snapshot path
    // and ignores the start.
    EXPECT_FALSE(homeless.HasFolder());
    EXPECT_TRUE(homeless.GetTempPatchPath(owner).IsEmpty());
    homeless.StartHistory(owner, 0, Path());
    EXPECT_FALSE(homeless.HasHistory(owner, 0));
}

TEST(UndoHistory, EnginesAndAddressesKeepTheirOwnHistoriesAndFiles)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    const uint32_t first = UndoHistory::NewOwner();
    const uint32_t second = UndoHistory::NewOwner();
    auto start = [&](uint32_t owner, int32_t address, const std::string& bytes) {
        history.StartHistory(owner, address, WriteUndoSnapshot(history, owner, bytes));
    };
    // Action 13 does not merge, so each push adds a step.
    auto push = [&](uint32_t owner, int32_t address, const std::string& bytes) {
        history.PushStep(owner, WriteUndoSnapshot(history, owner, bytes), 13, 0, 0, address);
    };
    start(first, 0, "1:0 base");
    start(second, 0, "2:0 base");
    start(first, 5, "1:5 base");
    start(first, 6, "1:6 base");
    push(first, 0, "1:0 edit");
    push(second, 0, "2:0 edit");
    push(first, 5, "1:5 edit");
    EXPECT_NE(history.GetBufferPath(first, 0).ToNativeText(), history.GetBufferPath(second, 0).ToNativeText());
    EXPECT_EQ(StateBytes(history, first, 0, -1), "1:0 base");
    EXPECT_EQ(StateBytes(history, second, 0, -1), "2:0 base");

    // Only one of two programs has a history: it moves, file and all.
    history.SwapAddresses(first, 5, 7);
    // The history of 5 is now found at 7 with its step and position, so undo and redo there give
    // the bytes recorded under 5. Nothing stays behind at 5.
    EXPECT_FALSE(history.HasHistory(first, 5));
    EXPECT_FALSE(std::filesystem::exists(history.GetBufferPath(first, 5).ToNativeText()));
    EXPECT_EQ(StateBytes(history, first, 7, -1), "1:5 base");
    EXPECT_EQ(StateBytes(history, first, 7, 1), "1:5 edit");
    // Both have one: they change places.
    history.SwapAddresses(first, 7, 6);
    // The history that began at 5 has now reached 6, while the one of 6, a base without steps,
    // lies at 7.
    EXPECT_EQ(StateBytes(history, first, 6, -1), "1:5 base");
    EXPECT_EQ(history.GetStepCount(first, 7), 0);
    EXPECT_EQ(ReadUndoFile(history.GetBufferPath(first, 7)), "1:6 base");
    // A swap of two files must leave nothing at the temporary buffer path, or a later swap could
    // meet old bytes there.
    EXPECT_FALSE(std::filesystem::exists(history.GetTempBufferPath(first).ToNativeText()));

    // One entry goes with its file; the others stay, also those without
    // steps, and so does the other engine's entry at the same address.
    history.RemoveSlotSteps(first, 0);
    EXPECT_FALSE(history.HasHistory(first, 0));
    EXPECT_FALSE(std::filesystem::exists(history.GetBufferPath(first, 0).ToNativeText()));
    EXPECT_TRUE(history.HasHistory(first, 7));
    EXPECT_EQ(history.GetStepCount(second, 0), 1);
    // All of one engine's entries go; the other engine keeps its own.
    history.RemoveSlotSteps(first, -1);
    EXPECT_FALSE(history.HasHistory(first, 6));
    EXPECT_FALSE(history.HasHistory(first, 7));
    EXPECT_FALSE(history.HasSteps(first, -1));
    EXPECT_TRUE(history.HasSteps(second, -1));
    // Both engines keep their files in the same session folder, so this listing would also show a
    // buffer or snapshot left over from the first engine.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(history.GetBufferPath(second, 0).ToNativeText()).parent_path()))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{
                         std::filesystem::path(history.GetBufferPath(second, 0).ToNativeText()).filename()});
}

// Loading a restored state may itself remove and restart the history at that address, which would
// destroy the steps being walked through. The scope makes the history ignore such calls for its
// one owner and address while it lives.
TEST(UndoHistory, ARestoreShieldsItsAddressFromTheLoadersRemovalAndRestart)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    const uint32_t owner = UndoHistory::NewOwner();
    const uint32_t other = UndoHistory::NewOwner();
    history.StartHistory(owner, 0, WriteUndoSnapshot(history, owner, "base"));
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "edit"), 13, 0, 0, 0);
    history.StartHistory(other, 0, WriteUndoSnapshot(history, other, "other"));
    {
        UndoHistory::RestoreScope scope(history, owner, 0);
        history.RemoveSlotSteps(owner, 0);
        // The shield must also hold when the address is covered by a removal of all addresses, not
        // just when it is named.
        history.RemoveSlotSteps(owner, -1);
        history.StartHistory(owner, 0, WriteUndoSnapshot(history, owner, "loaded"));
        // Action 14 differs from the recorded 13, so this push cannot vanish by merging; it is the
        // scope that drops it.
        history.PushStep(owner, WriteUndoSnapshot(history, owner, "pushed"), 14, 0, 0, 0);
        // Another engine's address is not shielded.
        history.RemoveSlotSteps(other, 0);
    }
    EXPECT_EQ(history.GetStepCount(owner, 0), 1);
    // Neither "loaded" nor "pushed" reached the file, and the step from before the scope is still
    // there.
    EXPECT_EQ(ReadUndoFile(history.GetBufferPath(owner, 0)), "baseedit");
    EXPECT_FALSE(history.HasHistory(other, 0));
}

// The ways a buffer file can fail under the history.
enum class BufferDamage { Removed, CutShort, ReadOnly, Replaced };

// One way to damage the buffer and what can still be read afterwards.
struct FailureCase {
    const char* name;
    BufferDamage damage;
    // Whether undoing to the base (which lies whole in every damaged file
    // that can be read) still works.
    bool baseReadable;
};

// Makes the file unwritable also for a privileged user (the immutable
// flag); false where the filesystem cannot.
bool SetUndoImmutable(const std::string& path, bool on)
{
    // Permission bits are enough for an ordinary user, but root writes past them, so root needs
    // the inode flag instead.
    if (::geteuid() != 0) {
        std::filesystem::permissions(path, on ? std::filesystem::perms::owner_read : std::filesystem::perms::owner_all);
        return true;
    }
    int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that just the immutable bit changes. If reading fails,
    // nothing is set and the result is false.
    bool set = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    set = set && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return set;
}

class UndoFailures : public ::testing::TestWithParam<FailureCase> {};

// Builds "base", "first edit" and "second edit", steps back to position 1, damages the buffer,
// then tries a redo and a push. A push that worked would discard the redo step, so the unchanged
// count, position and action show that the failure came before any step was touched.
TEST_P(UndoFailures, AFailedFileOperationChangesNoStep)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    const uint32_t owner = UndoHistory::NewOwner();
    history.StartHistory(owner, 0, WriteUndoSnapshot(history, owner, "base"));
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "first edit"), 13, 0, 0, 0);
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "second edit"), 14, 0, 0, 0);
    ASSERT_TRUE(history.MovePosition(owner, 0, -1));
    const std::string buffer = history.GetBufferPath(owner, 0).ToNativeText();
    bool immutable = false;
    switch (GetParam().damage) {
    case BufferDamage::Removed: std::filesystem::remove(buffer); break;
    // Leaves 11 of 25 bytes: the 4 of the base whole, 7 of the 10 of the first edit, and nothing
    // of the second.
    case BufferDamage::CutShort: std::filesystem::resize_file(buffer, 4 + 10 - 3); break;
    case BufferDamage::ReadOnly:
        immutable = SetUndoImmutable(buffer, true);
        if (!immutable)
            GTEST_SKIP() << "the filesystem cannot make the file read-only";
        break;
    case BufferDamage::Replaced:
        // A folder under the buffer's name: the path exists, but cannot be opened for writing as a
        // file.
        std::filesystem::remove(buffer);
        std::filesystem::create_directory(buffer);
        break;
    }
    // Redo to a state the file no longer holds whole, and a new step.
    EXPECT_EQ(StateBytes(history, owner, 0, 1), GetParam().damage == BufferDamage::ReadOnly ? "second edit" : "<refused>");
    if (GetParam().damage == BufferDamage::ReadOnly) {
        // Reading still works on a read-only file, so the redo above moved to position 2. Going
        // back to 1 gives the push below the same start as in the other cases.
        ASSERT_TRUE(history.MovePosition(owner, 0, -1));
    }
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "third edit"), 15, 0, 0, 0);
    EXPECT_EQ(history.GetStepCount(owner, 0), 2);
    EXPECT_EQ(history.GetPosition(owner, 0), 1);
    // Still the action of the second edit, not the 15 of the failed push.
    EXPECT_EQ(history.GetStep(owner, 0, 1)->action, 14);
    EXPECT_EQ(StateBytes(history, owner, 0, -1), GetParam().baseReadable ? "base" : "<refused>");
    // An immutable file cannot be deleted, so the flag has to go before the scratch folder is
    // cleaned up.
    if (immutable)
        SetUndoImmutable(buffer, false);
    if (GetParam().damage == BufferDamage::ReadOnly) {
        // The failed push neither cut off the redo bytes nor appended its own.
        EXPECT_EQ(ReadUndoFile(history.GetBufferPath(owner, 0)), "basefirst editsecond edit");
    }
}

INSTANTIATE_TEST_SUITE_P(UndoHistory, UndoFailures,
                         ::testing::Values(FailureCase{"BufferRemoved", BufferDamage::Removed, false},
                                           FailureCase{"BufferCutShort", BufferDamage::CutShort, true},
                                           FailureCase{"BufferReadOnly", BufferDamage::ReadOnly, true},
                                           FailureCase{"BufferReplacedByFolder", BufferDamage::Replaced, false}),
                         NameFieldOfCase());

TEST(UndoHistory, AMissingSnapshotRecordsNothingAndKeepsTheRedoSteps)
{
    UndoInstallFolder install;
    UndoHistory history;
    history.InitFolder();
    const uint32_t owner = UndoHistory::NewOwner();
    history.StartHistory(owner, 0, WriteUndoSnapshot(history, owner, "base"));
    history.PushStep(owner, WriteUndoSnapshot(history, owner, "edit"), 13, 0, 0, 0);
    ASSERT_TRUE(history.MovePosition(owner, 0, -1));
    // Nothing lies at this path, because the push of "edit" took its snapshot away. The failure
    // must show before the redo step is discarded.
    history.PushStep(owner, history.GetTempPatchPath(owner), 14, 0, 0, 0);
    EXPECT_EQ(history.GetStepCount(owner, 0), 1);
    EXPECT_EQ(StateBytes(history, owner, 0, 1), "edit");
    // A base that cannot be read leaves no history rather than the old one.
    history.StartHistory(owner, 0, history.GetTempPatchPath(owner));
    // StateBytes removed the file it read, so the start above found no base. Keeping the old steps
    // would offer undo to states of an instrument that has been replaced.
    EXPECT_FALSE(history.HasHistory(owner, 0));
    EXPECT_FALSE(std::filesystem::exists(history.GetBufferPath(owner, 0).ToNativeText()));
}

TEST(UndoHistory, StartUpRemovesWhatEndedSessionsLeftAndNothingElse)
{
    UndoInstallFolder install;
    const std::string buffers = install.Buffers();
    // A session that still runs (another history of this process holds its
    // folder as another process would).
    UndoHistory running;
    // An flock belongs to the open file, not to the process, so a second history here is refused
    // the lock just as another program would be.
    running.InitFolder();
    const uint32_t owner = UndoHistory::NewOwner();
    running.StartHistory(owner, 0, WriteUndoSnapshot(running, owner, "live"));
    // What earlier runs left: a loose buffer file, an ended session's
    // folder, and a link to a folder outside with a file in it.
    std::filesystem::create_directories(buffers + "/session.ended1/inner");
    std::ofstream(buffers + "/UndoBuffer0005.bin") << "old";
    std::ofstream(buffers + "/session.ended1/UndoBuffer0001-1.bin") << "old";
    std::ofstream(buffers + "/session.ended1/inner/x") << "old";
    std::filesystem::create_directories(install.scratch / "outside");
    std::ofstream(install.scratch / "outside/keep") << "keep";
    std::filesystem::create_directory_symlink(install.scratch / "outside", buffers + "/link");

    UndoHistory started;
    started.InitFolder();
    ASSERT_TRUE(started.HasFolder());
    EXPECT_FALSE(std::filesystem::exists(buffers + "/UndoBuffer0005.bin"));
    EXPECT_FALSE(std::filesystem::exists(buffers + "/session.ended1"));
    // The link itself is removed but not followed, so the file behind it survives.
    EXPECT_FALSE(std::filesystem::is_symlink(buffers + "/link"));
    EXPECT_TRUE(std::filesystem::exists(install.scratch / "outside/keep"));
    EXPECT_EQ(ReadUndoFile(running.GetBufferPath(owner, 0)), "live");
    EXPECT_EQ(StateBytes(running, owner, 0, 1), "<refused>");

    // The shut-down takes the session's folder with it.
    const std::string own = std::filesystem::path(started.GetTempPatchPath(owner).ToNativeText()).parent_path();
    // The path was taken before Clear, since a history without a folder hands out an empty one.
    EXPECT_TRUE(std::filesystem::is_directory(own));
    started.Clear();
    EXPECT_FALSE(started.HasFolder());
    EXPECT_FALSE(std::filesystem::exists(own));
    running.Clear();
    // Each history removes its own session folder; the common parent stays, empty.
    EXPECT_TRUE(std::filesystem::is_empty(buffers));
}

// Another process holds a folder with its own flock while this one starts,
// and sees this process's folder held.
const char* const OtherProcessHolder = R"py(
import fcntl, os, sys, time
folder, ready, done = sys.argv[1:4]
os.makedirs(folder)
held = os.open(folder, os.O_RDONLY)
fcntl.flock(held, fcntl.LOCK_EX)
open(folder + '/UndoBuffer0000-1.bin', 'w').write('theirs')
open(ready, 'w').close()
for _ in range(400):
    if os.path.exists(done):
        break
    time.sleep(0.05)
)py";

// Asks for the lock without waiting and prints the answer. A waiting request would hang for as
// long as the history holds its folder.
const char* const OtherProcessProbe = R"py(
import fcntl, os, sys
probe = os.open(sys.argv[1], os.O_RDONLY)
try:
    fcntl.flock(probe, fcntl.LOCK_EX | fcntl.LOCK_NB)
    print('free')
except BlockingIOError:
    print('held')
)py";

TEST(UndoHistory, AnotherProcesssFolderIsKeptAndOursIsHeldForIt)
{
    UndoInstallFolder install;
    const std::string buffers = install.Buffers();
    std::filesystem::create_directories(buffers);
    WriteBytes(install.scratch / "holder.py", OtherProcessHolder);
    WriteBytes(install.scratch / "probe.py", OtherProcessProbe);
    const std::string theirs = buffers + "/session.theirs";
    // Runs beside the test, because the holder does not end until "done" appears or its 400 waits
    // of 0.05 seconds, about 20 seconds, are over.
    std::thread other([&] {
        RunCommand("/usr/bin/python3 '" + install.scratch / "holder.py" + "' '" + theirs + "' '" +
                   install.scratch / "ready" + "' '" + install.scratch / "done" + "'");
    });
    // The holder writes "ready" last, after taking the lock and writing its buffer file, so from
    // here on its folder counts as in use.
    ASSERT_TRUE(ComesBeforeHang([&] { return std::filesystem::exists(install.scratch / "ready"); },
                                std::chrono::milliseconds(25)));
    UndoHistory history;
    history.InitFolder();
    // What was seen is noted while the holder still runs and checked after it has been joined.
    const bool kept = std::filesystem::exists(theirs + "/UndoBuffer0000-1.bin");
    const std::string ours = std::filesystem::path(history.GetTempPatchPath(1).ToNativeText()).parent_path();
    const std::string seen = RunCommand("/usr/bin/python3 '" + install.scratch / "probe.py" + "' '" + ours + "'");
    // Must come after InitFolder and the probe: it lets the holder end, and its lock goes with it.
    WriteBytes(install.scratch / "done", "");
    other.join();
    EXPECT_TRUE(kept);
    EXPECT_EQ(seen, "held\n");
    // Once that process has ended, the next start-up clears its folder.
    UndoHistory next;
    // The lock died with the holder, so its folder now counts as left over. Ours stays, because
    // the first history is still alive and holds it.
    next.InitFolder();
    EXPECT_FALSE(std::filesystem::exists(theirs));
    EXPECT_TRUE(std::filesystem::is_directory(ours));
}

TEST(UndoHistory, ALinkedBufferFolderIsNotEntered)
{
    UndoInstallFolder install;
    std::filesystem::create_directories(install.scratch / "elsewhere");
    std::ofstream(install.scratch / "elsewhere/keep") << "keep";
    // Here the buffer folder itself is the link, not an entry in it. Cleaning up through it would
    // delete files outside the installation, so the history goes without a folder instead.
    std::filesystem::create_directory_symlink(install.scratch / "elsewhere", install.Buffers());
    UndoHistory history;
    history.InitFolder();
    EXPECT_FALSE(history.HasFolder());
    EXPECT_TRUE(std::filesystem::exists(install.scratch / "elsewhere/keep"));
}

} // namespace
