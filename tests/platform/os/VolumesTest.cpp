/*
 * Checks how mount table text becomes volumes and devices, then what the running machine gives.
 * ParseMountInfo turns mountinfo lines into volumes with a root and a type, and MountDevice finds
 * the device for a mount point in such a table. For a mount point listed twice the two differ: the
 * volume list keeps the first mount, the device lookup takes the last. ListVolumes runs on the
 * real machine, so only general rules are checked there, and the eject calls get only targets that
 * must be refused.
 */
#include "platform/os/Volumes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using os::VolumeType;

TEST(Volumes, MountInfoLinesThatAreVolumes)
{
    // Each line gives one volume or none. Mount points come with octal escapes, so \040 (32)
    // becomes a space and \134 (92) a backslash. The number of optional fields before the lone
    // dash varies, as the line with shared:5 and master:1 shows, so the filesystem type has to be
    // found from the dash. A line that ends after the type, without a source, gives nothing.
    struct Case {
        const char* line;
        std::vector<os::Volume> volumes;
    } cases[] = {
        {"28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", {{"/", VolumeType::Fixed}}},
        {"22 28 0:21 / /proc rw,relatime - proc proc rw", {}},
        {"26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw,size=24682196k", {}},
        {"40 28 8:17 / /media/My\\040Disk rw,nosuid shared:5 master:1 - vfat /dev/sdb1 rw",
         {{"/media/My Disk", VolumeType::Fixed}}},
        {"44 28 8:33 / /mnt/back\\134slash rw - ext4 /dev/sdc1 rw", {{"/mnt/back\\slash", VolumeType::Fixed}}},
        {"41 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro", {{"/media/cd", VolumeType::CdRom}}},
        {"45 28 11:0 / /media/bd ro - udf /dev/sr1 ro", {{"/media/bd", VolumeType::CdRom}}},
        {"42 28 0:50 / /mnt/nas rw - nfs4 srv:/export rw", {{"/mnt/nas", VolumeType::Remote}}},
        {"43 28 0:51 / /mnt/share rw - cifs //srv/share rw", {{"/mnt/share", VolumeType::Remote}}},
        {"46 28 0:52 / /mnt/ssh rw - fuse.sshfs me@srv:/ rw", {{"/mnt/ssh", VolumeType::Remote}}},
        // A packaged program's image is no place for a user's files; a disc
        // image mounted from a file is a disc.
        {"47 28 7:3 / /snap/core22/1380 ro,nodev - squashfs /dev/loop3 ro", {}},
        {"48 28 7:4 / /media/image ro - iso9660 /dev/loop4 ro", {{"/media/image", VolumeType::CdRom}}},
        {"garbage", {}},
        {"1 2 3:4 / /mnt/x rw - ext4", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<os::Volume> volumes = os::ParseMountInfo(c.line);
        ASSERT_EQ(volumes.size(), c.volumes.size());
        for (size_t i = 0; i < volumes.size(); ++i) {
            EXPECT_EQ(volumes[i].root, c.volumes[i].root);
            EXPECT_EQ(volumes[i].type, c.volumes[i].type);
        }
    }
}

TEST(Volumes, MountOrderKeptAndMountPointsTakenOnce)
{
    std::vector<os::Volume> volumes = os::ParseMountInfo(
        "41 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
        "22 28 0:21 / /proc rw - proc proc rw\n"
        "40 28 8:17 / /data rw - ext4 /dev/sdb1 rw\n"
        "47 41 8:18 / /media/cd rw - ext4 /dev/sdb2 rw\n");
    // Four lines give two volumes: proc is dropped, and the ext4 mount over /media/cd adds no
    // second entry and leaves the type CdRom.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].root, "/media/cd");
    EXPECT_EQ(volumes[0].type, VolumeType::CdRom);
    EXPECT_EQ(volumes[1].root, "/data");
}

TEST(Volumes, TheMachineListsRootFirst)
{
    std::vector<os::Volume> volumes = os::ListVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].root, "/");
    EXPECT_EQ(volumes[0].type, VolumeType::Fixed);
    for (size_t i = 1; i < volumes.size(); ++i) {
        EXPECT_TRUE(volumes[i].root.starts_with('/')) << volumes[i].root;
        EXPECT_NE(volumes[i].root, "/");
    }
}

// The device behind a mount point, the last mount over it winning; what
// is not a device (a network share, a pseudo filesystem) has none, and no
// device is no eject.
TEST(Volumes, TheDeviceMountedAtAPoint)
{
    const char* table = "41 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                        "42 28 0:50 / /mnt/nas rw - nfs4 srv:/export rw\n"
                        "43 28 8:17 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                        "44 28 8:18 / /media/twice rw - ext4 /dev/sdc1 rw\n"
                        "45 44 8:19 / /media/twice rw - ext4 /dev/sdd1 rw\n"
                        "garbage\n";
    // A trailing slash on the point is accepted, /media is only a parent of mount points and has
    // no device, and the garbage line does not disturb the lookups.
    const struct {
        const char* point;
        const char* device;
    } cases[] = {{"/media/cd", "/dev/sr0"},     {"/media/cd/", "/dev/sr0"}, {"/media/My Disk", "/dev/sdb1"},
                 {"/media/twice", "/dev/sdd1"}, {"/mnt/nas", ""},           {"/media", ""},
                 {"/nowhere", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(os::MountDevice(table, c.point), c.device) << c.point;
    EXPECT_FALSE(os::EjectDevice(""));
    // An existing path is not enough: a directory is refused.
    EXPECT_FALSE(os::EjectDevice("/tmp"));
    EXPECT_FALSE(os::EjectMountedMedium("/nowhere/at/all"));
}

} // namespace
