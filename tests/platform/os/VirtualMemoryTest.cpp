#include "platform/os/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(VirtualMemory, CommittedPagesArePageAlignedZeroedAndWritable)
{
    EXPECT_EQ(os::CommitMemory(0), nullptr);
    constexpr std::size_t bytes = 3 * 4096 + 100;
    auto* memory = static_cast<unsigned char*>(os::CommitMemory(bytes));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % uintptr_t(::sysconf(_SC_PAGESIZE)), 0u);
    for (std::size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(memory[i], 0) << i;
    memory[bytes - 1] = 1;
    os::ReleaseMemory(memory, bytes);
}

TEST(VirtualMemory, LockingAPageIsGrantedOrRefusedButNeverFails)
{
    void* memory = os::CommitMemory(4096);
    ASSERT_NE(memory, nullptr);
    os::LockResult result = os::LockMemory(memory, 4096);
    EXPECT_NE(result, os::LockResult::Failed);
    if (result == os::LockResult::Locked)
        os::UnlockMemory(memory, 4096);
    os::ReleaseMemory(memory, 4096);
}

TEST(VirtualMemory, InstalledMemoryIsWhatTheKernelReports)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    while (meminfo >> key >> kilobytes && key != "MemTotal:")
        meminfo.ignore(256, '\n');
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(os::InstalledMemory(), kilobytes * 1024);
}

TEST(VirtualMemory, ALimitThatIsLargeEnoughIsNeverLowered)
{
    rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &before), 0);
    EXPECT_TRUE(os::AllowLockedMemory(0));
    if (before.rlim_cur != RLIM_INFINITY) {
        EXPECT_TRUE(os::AllowLockedMemory(before.rlim_cur));
    }
    rlimit after;
    ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
}

} // namespace
