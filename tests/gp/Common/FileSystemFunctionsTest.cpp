// Existence, deletion, moving, times and folders on disk and in containers.
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Drives.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/gp/Common/FakeMonolith.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// Uses lstat, so a symbolic link counts as existing even if its target is gone. Every lstat
// failure gives false, not just a missing file.
bool Exists(const std::string& nativeText)
{
    struct stat status;
    return lstat(nativeText.c_str(), &status) == 0;
}

TEST(FileSystemFunctions, ExistenceOnDiskAndInContainers)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "a.wav", "x");
    FakeMonolith monolith("", false);
    monolith.AddFolder("Samples/");
    monolith.AddSample("Samples/a.wav", "data");
    // The reader keeps a reference to the monolith, so the monolith is declared first and outlives
    // it. The reader must stay alive through the member checks below, as it is installed only for
    // its lifetime.
    FakeMonolithReader reader(monolith);
    // The container also has to exist as a real file, because the member paths below are built on
    // its disk path.
    WriteBytes(scratch / "kit.vqs", monolith.Bytes());

    EXPECT_TRUE(PathExists(NativePath(scratch / "a.wav")));
    EXPECT_TRUE(PathExists(NativeFolder(scratch.Path())));
    EXPECT_FALSE(PathExists(NativePath(scratch / "b.wav")));
    EXPECT_FALSE(PathExists(Path()));
    Path member, missing;
    member.MakeContainerMember(NativePath(scratch / "kit.vqs"), NativePath("Samples/a.wav"));
    missing.MakeContainerMember(NativePath(scratch / "kit.vqs"), NativePath("Samples/b.wav"));
    EXPECT_TRUE(PathExists(member));
    EXPECT_FALSE(PathExists(missing));
    Path converter;
    converter.SetConverterLocation(ConverterLocation());
    // A converter location names nothing on disk, so it counts as not existing.
    EXPECT_FALSE(PathExists(converter));
}

TEST(FileSystemFunctions, DeleteMakesReadOnlyFilesWritableFirst)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "ro.bin", "x");
    // Nobody has write permission on the file, and the delete must succeed all the same.
    ASSERT_EQ(chmod((scratch / "ro.bin").c_str(), 0444), 0);
    EXPECT_EQ(DeleteFileAtPath(NativePath(scratch / "ro.bin")), ResultOk);
    EXPECT_FALSE(Exists(scratch / "ro.bin"));
    EXPECT_EQ(DeleteFileAtPath(NativePath(scratch / "ro.bin")), ResultOk) << "missing is fine";
    std::filesystem::create_directory(scratch / "folder");
    // A folder is refused, not removed; RemoveFolder and DeleteFolderTree are tested separately
    // for that.
    EXPECT_EQ(DeleteFileAtPath(NativePath(scratch / "folder")), ResultRefusedBySystem);
}

TEST(FileSystemFunctions, MoveNeverReplacesTheDestination)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "a.bin", "a");
    WriteBytes(scratch / "b.bin", "b");
    // The destination is the first argument and the source the second. Here b.bin already exists,
    // so the move is refused and b.bin keeps its own "b".
    EXPECT_EQ(MoveFileToPath(NativePath(scratch / "b.bin"), NativePath(scratch / "a.bin")), ResultRefusedBySystem);
    EXPECT_EQ(ReadBytes(scratch / "b.bin"), "b");
    EXPECT_EQ(MoveFileToPath(NativePath(scratch / "c.bin"), NativePath(scratch / "a.bin")), ResultOk);
    EXPECT_EQ(ReadBytes(scratch / "c.bin"), "a");
    EXPECT_FALSE(Exists(scratch / "a.bin"));
    // The successful move above took a.bin away, so this fails for want of a source, though the
    // destination is free.
    EXPECT_EQ(MoveFileToPath(NativePath(scratch / "d.bin"), NativePath(scratch / "a.bin")), ResultRefusedBySystem);
    std::filesystem::create_directory(scratch / "f1");
    EXPECT_EQ(MoveFileToPath(NativeFolder(scratch / "f2"), NativeFolder(scratch / "f1")), ResultOk);
    EXPECT_TRUE(Exists(scratch / "f2"));

    // Across filesystems (the scratch folder and /dev/shm, when they differ)
    // the file is copied and the original removed.
    struct stat here, shm;
    // A rename cannot cross filesystems, so the copying branch is reached only when the device
    // numbers differ. Where they are equal, or /dev/shm is missing, this part is skipped.
    if (stat(scratch.Path().c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
        // The process id keeps test runs going on at the same time from using the same file in the
        // shared folder.
        std::string away = "/dev/shm/vantrel-move-" + std::to_string(getpid());
        WriteBytes(scratch / "far.bin", std::string(100'000, 'f'));
        chmod((scratch / "far.bin").c_str(), 0640);
        EXPECT_EQ(MoveFileToPath(NativePath(away), NativePath(scratch / "far.bin")), ResultOk);
        EXPECT_EQ(ReadBytes(away), std::string(100'000, 'f'));
        EXPECT_FALSE(Exists(scratch / "far.bin"));
        WriteBytes(scratch / "far.bin", "again");
        // The destination now exists from the first move, so the rule against replacing must hold
        // on the copying route too. Both files have to survive with their contents.
        EXPECT_EQ(MoveFileToPath(NativePath(away), NativePath(scratch / "far.bin")), ResultRefusedBySystem);
        EXPECT_EQ(ReadBytes(away), std::string(100'000, 'f'));
        EXPECT_TRUE(Exists(scratch / "far.bin"));
        // This file lies outside the scratch folder, so the test removes it itself.
        unlink(away.c_str());
    }
}

TEST(FileSystemFunctions, FileTimesAreHundredNanosecondsSince1601)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "t.bin", "x");
    std::filesystem::create_directory(scratch / "dir");
    for (const std::string& name : {std::string("t.bin"), std::string("dir")}) {
        uint32_t high = 1, low = 1;
        EXPECT_EQ(GetFileTimes(NativePath(scratch / name), high, low), 1);
        // Python reads the same timestamp independently. Integer division turns nanoseconds into
        // 100 ns units, and the constant moves the start from 1970 to 1601: one second after 1970
        // is 10000000 units, giving 116444736010000000.
        std::string expected = RunPython("import os\n"
                                         "ns = os.stat('" + scratch / name + "').st_mtime_ns\n"
                                         "print(ns // 100 + 116444736000000000)\n");
        // The high half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        uint64_t time = uint64_t(high) << 32 | low;
        EXPECT_EQ(std::to_string(time) + "\n", expected) << name;
    }
    // Both start at 1 so that the zeros expected below prove that a failed call clears them.
    uint32_t high = 1, low = 1;
    EXPECT_EQ(GetFileTimes(NativePath(scratch / "missing"), high, low), 0);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0u);
}

TEST(FileSystemFunctions, CreateAndRemoveFolders)
{
    ScratchFolder scratch;
    // None of the three levels exists yet, so the parents must be created along with the last
    // folder.
    EXPECT_EQ(CreateFolderPath(NativeFolder(scratch / "a/b/c")), ResultOk);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a/b/c"));
    EXPECT_EQ(CreateFolderPath(NativeFolder(scratch / "a/b/c")), ResultFolderFailed) << "exists already";
    EXPECT_EQ(CreateFolderPath(NativePath(scratch / "a/b/d")), ResultOk) << "a file path is made a folder";
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a/b/d"));
    // A relative path is refused instead of being resolved against the current folder.
    EXPECT_EQ(CreateFolderPath(NativeFolder("relative/x")), ResultFolderFailed);
    // At this point a/b still holds c and d, and only an empty folder can be removed.
    EXPECT_EQ(RemoveFolder(NativeFolder(scratch / "a/b")), ResultFolderFailed) << "not empty";
    EXPECT_EQ(RemoveFolder(NativeFolder(scratch / "a/b/c")), ResultOk);
    EXPECT_FALSE(Exists(scratch / "a/b/c"));
}

TEST(FileSystemFunctions, DeleteFolderTreeWithAndWithoutRecursion)
{
    ScratchFolder scratch;
    // Called twice on the same tree. The second call finds folders left from the first, which
    // create_directories accepts, and ro.txt has been deleted by then, so its read-only mode does
    // not block the rewrite.
    auto build = [&] {
        std::filesystem::create_directories(scratch / "t/sub/deeper");
        WriteBytes(scratch / "t/a.txt", "a");
        WriteBytes(scratch / "t/ro.txt", "r");
        chmod((scratch / "t/ro.txt").c_str(), 0444);
        WriteBytes(scratch / "t/sub/b.wav", "b");
        WriteBytes(scratch / "t/sub/deeper/c.txt", "c");
        WriteBytes(scratch / "t/lib.vqs", "container");
    };
    build();
    // Without recursion only the files directly in t go, the read-only one included. Everything
    // under sub stays, and so does lib.vqs, although its content is just a word and no real
    // container.
    EXPECT_EQ(DeleteFolderTree(NativeFolder(scratch / "t"), false), ResultOk);
    // The / binds tighter than the +, so the scratch path is built before the command text is
    // joined. Sorting is needed because find lists entries in no fixed order.
    EXPECT_EQ(RunCommand("cd '" + scratch / "t" + "' && find . | sort"),
              ".\n./lib.vqs\n./sub\n./sub/b.wav\n./sub/deeper\n./sub/deeper/c.txt\n")
        << "files go, folders and containers stay";

    build();
    // With recursion the container file and the subfolders go as well.
    EXPECT_EQ(DeleteFolderTree(NativeFolder(scratch / "t"), true), ResultOk);
    EXPECT_EQ(RunCommand("cd '" + scratch / "t" + "' && find . | sort"), ".\n") << "the folder itself stays";
    EXPECT_EQ(DeleteFolderTree(NativeFolder(scratch / "missing"), true), ResultScanFailed);
}

TEST(FileSystemFunctions, DeleteNonAudioFilesKeepsAudioAndFolders)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "t/sub");
    // The names cover upper-case and lower-case extensions, a subfolder and a name with no
    // extension. c.AIFF is kept despite its capitals, while t/f is deleted.
    for (const char* name : {"t/a.wav", "t/b.txt", "t/sub/c.AIFF", "t/sub/d.vqi", "t/sub/e.snd", "t/f"})
        WriteBytes(scratch / name, "x");
    DeleteNonAudioFilesInTree(NativeFolder(scratch / "t"));
    EXPECT_EQ(RunCommand("cd '" + scratch / "t" + "' && find . | sort"),
              ".\n./a.wav\n./sub\n./sub/c.AIFF\n./sub/e.snd\n");
}

TEST(FileSystemFunctions, DrivesStartWithTheRootVolume)
{
    std::vector<DriveEntry> drives;
    ListDrives(drives);
    // Stops the test here on an empty list, since drives[0] is read next.
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].path.ToNativeText(), "/");
    EXPECT_EQ(drives[0].kind, FixedDrive);
    EXPECT_STREQ(drives[0].label.Text(), "/");
    for (const DriveEntry& drive : drives)
        EXPECT_FALSE(drive.path.IsFile());
    // The extension comes back without its dot and with its capitals as written.
    EXPECT_STREQ(GetFileExtension(NativePath("/x/y.Wav")).Text(), "Wav");
}

// The drive system of a test: the root and the mounts of a mount table.
class MountTableDriveSystem final : public OV::GP::DriveSystem {
public:
    // The root is put in first by hand, so a table without a row for "/" still yields it at the
    // front of the list.
    explicit MountTableDriveSystem(const std::string& table) : volumes_{{"/", os::VolumeType::Fixed}}
    {
        for (os::Volume& volume : os::ParseMountInfo(table))
            volumes_.push_back(std::move(volume));
    }
    std::vector<os::Volume> Volumes() override { return volumes_; }
    // Answers yes for every drive, so the absence of /media/empty from the expected list below
    // does not come from this answer.
    bool MediaPresent(const OV::GP::DriveInfo&) override { return true; }

private:
    std::vector<os::Volume> volumes_;
};

TEST(FileSystemFunctions, DrivesAreLocalOrNetworkFileSystemsOfTheMountTable)
{
    ScratchFolder scratch;
    // Makes the mount point of the iso9660 row a real folder. Nothing in this test creates
    // /media/empty, the mount point of the other disc row.
    std::filesystem::create_directories(scratch / "disc");
    // Rows follow the Linux mountinfo layout: the fifth field is the mount point, and the file
    // system type follows the lone dash. Of the six rows, tmpfs and the empty disc drop out; the
    // other four and the root make the five expected drives.
    const std::string table = "22 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                              "23 1 0:5 / /run rw - tmpfs tmpfs rw\n"
                              "24 1 0:40 / /mnt/nas rw - nfs4 nas:/share rw\n"
                              "25 1 11:0 / " + scratch / "disc" + " ro - iso9660 /dev/sr0 ro\n"
                              "26 1 11:1 / /media/empty ro - udf /dev/sr1 ro\n"
                              "27 1 0:41 / /mnt/win rw - cifs //server/share rw\n";
    MountTableDriveSystem system(table);
    OV::GP::SetDriveSystem(&system);
    std::vector<DriveEntry> drives;
    ListDrives(drives);
    // The installed pointer refers to a local object, so it is taken back before that object dies.
    // Doing it ahead of the assertions matters, because a failed ASSERT returns from the test at
    // once.
    OV::GP::SetDriveSystem(nullptr);

    const std::pair<std::string, int32_t> expected[] = {
        {"/", FixedDrive},   {"/home/", FixedDrive},    {"/mnt/nas/", NetworkDrive},
        {scratch / "disc/", CdRomDrive}, {"/mnt/win/", NetworkDrive},
    };
    // Equal sizes are required before the loop, which indexes both lists with the same i.
    ASSERT_EQ(drives.size(), std::size(expected)) << "no pseudo file system, no disc drive without its disc";
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].path.ToNativeText(), expected[i].first) << i;
        EXPECT_EQ(drives[i].kind, expected[i].second) << i;
    }
}

} // namespace
