/*
 * Checks the process-wide drive list: how volumes become drives, how a drive is found by root or
 * path, and how a change reaches the listeners. FakeDriveSystem supplies the volumes and media,
 * InitDrives and ScanDrives turn them into entries, and NotifyDriveChange updates the entries and
 * calls the listeners. The Drives fixture installs the fake before a test, then ends the list and
 * withdraws the fake afterwards. RecordingListener objects of a test share one log, which shows
 * the order of calls across them.
 */
#include "gp/src/Paths/Drives.h"

#include "gp/src/Paths/GPPath.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace DrivesTestScope {

using namespace OV::GP;
// The base library's path, not the program's own of the same name.
using OV::GP::Path;
using os::VolumeType;

// Volumes and media as a test wants them.
class FakeDriveSystem final : public DriveSystem {
public:
    std::vector<os::Volume> Volumes() override
    {
        // The lock is for DriveThreads, where notifications on several threads can ask for the
        // volumes at once.
        std::lock_guard lock(mutex);
        return volumes;
    }
    bool MediaPresent(const DriveInfo& drive) override
    {
        std::lock_guard lock(mutex);
        asked.push_back(drive.root);
        return !emptyRoots.contains(drive.root);
    }

    std::mutex mutex;
    std::vector<os::Volume> volumes;
    std::set<std::string> emptyRoots;
    std::vector<std::string> asked;
};

struct Call {
    int event;
    std::string root;
    uint32_t kind;
    char letter;
    bool operator==(const Call&) const = default;
};

class RecordingListener final : public DriveListener {
public:
    RecordingListener(std::vector<std::pair<int, Call>>& log, int id) : log_(log), id_(id) {}
    void OnDriveChange(int event, const DriveInfo& drive) override
    {
        log_.push_back({id_, {event, drive.root, drive.kind, drive.letter}});
    }

private:
    std::vector<std::pair<int, Call>>& log_;
    int id_;
};

class Drives : public ::testing::Test {
protected:
    void SetUp() override { SetDriveSystem(&system); }
    void TearDown() override
    {
        // ExitDrives comes first, while the fake is still installed. The fake is a member of the
        // fixture, so its pointer has to be withdrawn before the fixture is destroyed.
        ExitDrives();
        SetDriveSystem(nullptr);
    }

    DriveInfo Listed(const std::string& root)
    {
        DriveInfo drive;
        EXPECT_TRUE(FindDrive(root, drive)) << root;
        return drive;
    }

    FakeDriveSystem system;
};

TEST_F(Drives, ScanKindsAndMediaChecks)
{
    system.volumes = {
        {"a:\\", VolumeType::Removable}, {"B:\\", VolumeType::Removable},
        {"C:\\", VolumeType::Fixed},     {"D:\\", VolumeType::CdRom},
        {"E:\\", VolumeType::CdRom},     {"F:\\", VolumeType::Remote},
        {"G:\\", VolumeType::Removable}, {"H:\\", VolumeType::NoRootDir},
        {"I:\\", VolumeType::RamDisk},   {"J:\\", VolumeType(9)},
    };
    system.emptyRoots = {"A:", "B:", "D:"};
    ASSERT_EQ(InitDrives(), 1);

    // Roots lose their trailing backslash and letters become capitals, so "a:\" is listed as "A:".
    // A removable volume is a floppy drive at A: and B:, listed even when empty, but a removable
    // drive at G:. Volumes without a root directory and RAM disks count as fixed, and an unknown
    // type is listed with kind 0.
    struct Case {
        const char* root;
        uint32_t kind;
    } listed[] = {
        {"A:", FloppyDriveBit}, {"B:", FloppyDriveBit},   {"C:", FixedDriveBit},
        {"E:", CdRomDriveBit},  {"F:", NetworkDriveBit},  {"G:", RemovableDriveBit},
        {"H:", FixedDriveBit},  {"I:", FixedDriveBit},    {"J:", 0},
    };
    for (const Case& c : listed) {
        SCOPED_TRACE(c.root);
        DriveInfo drive = Listed(c.root);
        EXPECT_EQ(drive.kind, c.kind);
        EXPECT_EQ(drive.letter, c.root[0]);
    }
    DriveInfo drive;
    EXPECT_FALSE(FindDrive("D:", drive)) << "an empty CD-ROM drive is not listed";
    EXPECT_EQ(system.asked, (std::vector<std::string>{"D:", "E:", "F:", "G:", "J:"}))
        << "floppy and fixed drives are not asked for their medium";

    EXPECT_TRUE(FindDriveOfPath(Path("c:\\x\\y.wav"), drive));
    EXPECT_EQ(drive.root, "C:");
    EXPECT_FALSE(FindDriveOfPath(Path("d:\\x\\y.wav"), drive));

    system.volumes.clear();
    // An empty volume list makes the scan return false and drops the entries of the former one.
    EXPECT_FALSE(ScanDrives());
    EXPECT_FALSE(FindDrive("C:", drive));
}

TEST_F(Drives, MountPointsAreDrivesWithoutLetters)
{
    system.volumes = {{"/", VolumeType::Fixed},
                      {"/mnt/usb", VolumeType::Fixed},
                      {"/media/cd", VolumeType::CdRom},
                      {"/mnt/nas", VolumeType::Remote}};
    ASSERT_EQ(InitDrives(), 1);
    EXPECT_EQ(Listed("\\").kind, FixedDriveBit);
    EXPECT_EQ(Listed("\\mnt\\usb").letter, 0);
    EXPECT_EQ(Listed("\\media\\cd").kind, CdRomDriveBit);
    EXPECT_EQ(Listed("\\mnt\\nas").kind, NetworkDriveBit);

    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"/mnt/usb/take.wav", "\\mnt\\usb"}, {"/mnt/usb", "\\mnt\\usb"},
        {"/mnt/usbstick/a", "\\"},           {"/home/a.wav", "\\"},
        {"/media/cd/", "\\media\\cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DriveInfo drive;
        ASSERT_TRUE(FindDriveOfPath(Path(c.path), drive));
        EXPECT_EQ(drive.root, c.root);
    }
    DriveInfo drive;
    // Without a leading separator the path is on no drive, even though the root volume is listed.
    EXPECT_FALSE(FindDriveOfPath(Path("relative/a.wav"), drive));
}

TEST_F(Drives, NotifyUpdatesTheListAndCallsListenersLastFirst)
{
    system.volumes = {{"C:\\", VolumeType::Fixed}, {"E:\\", VolumeType::CdRom}};
    ASSERT_EQ(InitDrives(), 1);
    std::vector<std::pair<int, Call>> log;
    // Listener 1 has no filter; 2 and 3 are filtered by letter, regardless of case, and 4 by root.
    // The null listener added last is ignored.
    RecordingListener all(log, 1), onlyK(log, 2), onlyC(log, 3), rootK(log, 4);
    AddDriveListener(&all);
    AddDriveListener(&onlyK, "", 'k');
    AddDriveListener(&onlyC, "", 'C');
    AddDriveListener(&rootK, "K:");
    AddDriveListener(nullptr);

    system.volumes.push_back({"K:\\", VolumeType::CdRom});
    // The notice carries kind 0, yet the listeners receive CdRomDriveBit: the drive they are
    // handed comes from the list after the new scan. K: passes the filters of 4 and 2 but not the
    // C filter of 3, and the latest added is called first.
    NotifyDriveChange(DriveArrived, {"K:", 0, 'K'});
    EXPECT_EQ(Listed("K:").kind, CdRomDriveBit) << "an arrival scans the drives again";
    Call arrivedK{DriveArrived, "K:", CdRomDriveBit, 'K'};
    EXPECT_EQ(log, (std::vector<std::pair<int, Call>>{{4, arrivedK}, {2, arrivedK}, {1, arrivedK}}));

    log.clear();
    // E: is still among the fake's volumes, so a scan would have listed it again. The kind handed
    // on is that of the dropped entry, not the 0 passed in.
    NotifyDriveChange(DriveRemoved, {"E:", 0, 'E'});
    DriveInfo drive;
    EXPECT_FALSE(FindDrive("E:", drive)) << "a removal drops the entry without a scan";
    EXPECT_EQ(log, (std::vector<std::pair<int, Call>>{{1, {DriveRemoved, "E:", CdRomDriveBit, 'E'}}}));

    log.clear();
    RemoveDriveListener(&all);
    NotifyDriveChange(DriveRemoved, {"C:", 0, 'C'});
    EXPECT_EQ(log, (std::vector<std::pair<int, Call>>{{3, {DriveRemoved, "C:", FixedDriveBit, 'C'}}}));
}

TEST_F(Drives, ListenerMayRemoveListenersWhileCalled)
{
    system.volumes = {{"/", VolumeType::Fixed}, {"/mnt/usb", VolumeType::Fixed}};
    ASSERT_EQ(InitDrives(), 1);
    std::vector<std::pair<int, Call>> log;
    RecordingListener first(log, 1), last(log, 3);
    struct Remover final : DriveListener {
        std::vector<DriveListener*> victims;
        void OnDriveChange(int, const DriveInfo&) override
        {
            for (DriveListener* victim : victims)
                RemoveDriveListener(victim);
        }
    } remover;
    // The remover is called between the two others. It takes out last, which has been called
    // already, and itself, and first must still get its call.
    remover.victims = {&remover, &last};
    AddDriveListener(&first);
    AddDriveListener(&remover);
    AddDriveListener(&last);

    NotifyDriveChange(DriveRemoved, {"\\mnt\\usb", 0, 0});
    Call removed{DriveRemoved, "\\mnt\\usb", FixedDriveBit, 0};
    EXPECT_EQ(log, (std::vector<std::pair<int, Call>>{{3, removed}, {1, removed}}));
    DriveInfo drive;
    EXPECT_FALSE(FindDrive("\\mnt\\usb", drive)) << "a drive without a letter is found by its root";
    EXPECT_TRUE(FindDrive("\\", drive));
}

TEST_F(Drives, NothingHappensBeforeInit)
{
    std::vector<std::pair<int, Call>> log;
    RecordingListener listener(log, 1);
    AddDriveListener(&listener);
    // Without InitDrives there is no list: the notice reaches no listener, and ScanDrives returns
    // false without asking the fake for media.
    NotifyDriveChange(DriveArrived, {"C:", 0, 'C'});
    EXPECT_TRUE(log.empty());
    DriveInfo drive;
    EXPECT_FALSE(FindDrive("C:", drive));
    EXPECT_FALSE(ScanDrives());
    EXPECT_TRUE(system.asked.empty());
}

TEST_F(Drives, LetteredPathsExistOnlyOnListedDrives)
{
    // "Q:/take.wav" names a file in the current folder; the drive list decides.
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch / "Q:");
    scratch.WriteFile("Q:/take.wav", "RIFF");
    // The current folder belongs to the whole process, so both answers are taken first and the
    // folder is put back before they are checked.
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(scratch.Path());

    system.volumes = {{"C:\\", VolumeType::Fixed}};
    InitDrives();
    bool onUnlistedDrive = Path("Q:\\take.wav").Exists();
    system.volumes.push_back({"Q:\\", VolumeType::Fixed});
    ScanDrives();
    bool onListedDrive = Path("Q:\\take.wav").Exists();
    std::filesystem::current_path(saved);

    EXPECT_FALSE(onUnlistedDrive);
    EXPECT_TRUE(onListedDrive);
}

TEST_F(Drives, TheMachineListsItsRootVolume)
{
    SetDriveSystem(nullptr);
    ASSERT_EQ(InitDrives(), 1);
    DriveInfo root = Listed("\\");
    EXPECT_EQ(root.kind, FixedDriveBit);
    EXPECT_EQ(root.letter, 0);
    DriveInfo drive;
    ASSERT_TRUE(FindDriveOfPath(Path(VANTREL_TEST_BINARY_DIR), drive));
    EXPECT_TRUE(CheckMedia(drive));
}

TEST(DriveThreads, NotificationsWhileListenersComeAndGo)
{
    FakeDriveSystem system;
    system.volumes = {{"/", VolumeType::Fixed}, {"/mnt/a", VolumeType::Removable}};
    SetDriveSystem(&system);
    ASSERT_EQ(InitDrives(), 1);

    struct Counter final : DriveListener {
        std::atomic<int> calls{0};
        void OnDriveChange(int, const DriveInfo&) override { ++calls; }
    } steady, coming;
    AddDriveListener(&steady);

    constexpr int Rounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < Rounds; ++i)
                NotifyDriveChange((i + t) % 2, {"\\mnt\\a", 0, 0});
        });
    threads.emplace_back([&] {
        // coming is registered only for moments, so its number of calls depends on timing and is
        // not checked.
        for (int i = 0; i < Rounds; ++i) {
            AddDriveListener(&coming);
            RemoveDriveListener(&coming);
            DriveInfo drive;
            FindDrive("\\", drive);
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    // The threads are joined, so the count is final: 3 * 200 = 600. steady must be called once for
    // each notice, whether or not \mnt\a is listed at that moment.
    EXPECT_EQ(steady.calls, 3 * Rounds);
    ExitDrives();
    SetDriveSystem(nullptr);
}

} // namespace DrivesTestScope
} // namespace
