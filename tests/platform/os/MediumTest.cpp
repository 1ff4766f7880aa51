/*
 * Checks opening a file or device as a read-only medium, and the queries for disk space.
 * OpenMedium and the space functions answer 0 for success or an errno value, which the tests
 * compare directly. The medium test uses one NativeFile for a regular file, for the paths that
 * must be refused and for a block device of the machine, opening it again without closing it in
 * between.
 */
#include "platform/os/FileSystem.h"
#include "platform/os/NativeFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

TEST(Medium, RegularFilesAndBlockDevicesOpenForReadingOnly)
{
    const std::string folder = std::filesystem::temp_directory_path() / "vantrel-medium-test";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/image.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    os::NativeFile medium;
    ASSERT_EQ(medium.OpenMedium(file.c_str()), 0);
    EXPECT_EQ(medium.Size(), 10);
    char bytes[4] = {};
    // Position 6 of 10 bytes leaves exactly the four that are read next, \"6789\".
    ASSERT_TRUE(medium.SetPosition(6));
    EXPECT_EQ(medium.Read(bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_EQ(medium.Write("x", 1), -1) << "opened for reading only";

    EXPECT_EQ(medium.OpenMedium(folder.c_str()), EISDIR);
    EXPECT_EQ(medium.OpenMedium("/dev/null"), ENXIO) << "character devices are no media";
    EXPECT_EQ(medium.OpenMedium((folder + "/missing").c_str()), ENOENT);
    std::filesystem::remove_all(folder);

    // A block device of this machine is accepted as a medium (it may still
    // be refused by its permissions or for want of a disc).
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block")) {
        const std::string device = "/dev/" + entry.path().filename().string();
        // A name listed by the kernel need not have a device node, in a container for instance;
        // such entries are passed over.
        if (!std::filesystem::is_block_file(device))
            continue;
        const int result = medium.OpenMedium(device.c_str());
        EXPECT_NE(result, ENXIO) << device;
        EXPECT_NE(result, EISDIR) << device;
        if (result == 0) {
            EXPECT_GE(medium.Size(), 0) << device;
        }
        // One device with a node is enough; without any, the loop ends and nothing is checked.
        break;
    }
}

TEST(Medium, SpaceAvailableToTheProcess)
{
    uint64_t total = 0, free = 0, available = 0;
    ASSERT_EQ(os::DiskSpace("/", total, free), 0);
    ASSERT_EQ(os::AvailableSpace("/", available), 0);
    // Free space can include blocks reserved for privileged processes, so what this process may
    // use can be less, but not more.
    EXPECT_LE(available, free);
    EXPECT_EQ(os::AvailableSpace("/nonexistent/folder", available), ENOENT);
    // The earlier successful call left its result in this variable; the failing one has to set it
    // back to 0.
    EXPECT_EQ(available, 0u);
}

} // namespace
