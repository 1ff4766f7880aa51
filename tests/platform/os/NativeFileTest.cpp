#include "platform/os/NativeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Every way of opening leaves a descriptor that blocks as usual, keeps the
// uncached mode it was opened in, and answers the filesystem's transfer size.
TEST(NativeFile, OpenedDescriptorsBlockAndKnowTheirTransferSize)
{
    const std::string folder = std::filesystem::temp_directory_path() / "vantrel-native-file-test";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/data.bin";
    std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);

    const struct {
        os::FileAccess access;
        bool medium;
    } opens[] = {{os::FileAccess::Sequential, false},
                 {os::FileAccess::Random, false},
                 {os::FileAccess::RandomUncached, false},
                 {os::FileAccess::Random, true}};
    for (const auto& open : opens) {
        os::NativeFile file;
        ASSERT_EQ(open.medium ? file.OpenMedium(path.c_str()) : file.Open(path.c_str(), false, false, open.access), 0);
        const int flags = ::fcntl(file.Descriptor(), F_GETFL);
        EXPECT_EQ(flags & O_NONBLOCK, 0) << int(open.access);
        if (open.access != os::FileAccess::RandomUncached) {
            EXPECT_EQ(flags & O_DIRECT, 0);
        }
        // Uncached where the filesystem allows it: then kept, else cached.
        const int direct = ::open(path.c_str(), O_RDONLY | O_DIRECT);
        if (open.access == os::FileAccess::RandomUncached && direct >= 0) {
            EXPECT_NE(flags & O_DIRECT, 0);
        }
        if (direct >= 0)
            ::close(direct);
        EXPECT_EQ(file.BlockSize(), int32_t(status.st_blksize));
    }
    os::NativeFile closed;
    EXPECT_EQ(closed.BlockSize(), 512);
    std::filesystem::remove_all(folder);
}

} // namespace
