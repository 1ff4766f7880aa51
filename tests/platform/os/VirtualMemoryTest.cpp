/*
 * Checks memory commitment, page residency, page locking and the installed memory size against
 * what the kernel itself reports. ResidentPages asks mincore how many pages are in memory, and the
 * first test takes that count before touching a byte, since a read or write would itself bring
 * pages in. Memory is committed, used and then released with the size it was committed with. The
 * lock limit test compares the process limits before and after its calls.
 */
#include "platform/os/VirtualMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Pages of the range that are in memory now.
std::size_t ResidentPages(void* memory, std::size_t bytes)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Rounds up, as mincore fills one byte for each page the range touches: with 4096-byte pages,
    // 12388 bytes need (12388 + 4095) / 4096 = 4 entries.
    std::vector<unsigned char> states((bytes + page - 1) / page);
    // mincore fails when part of the range is not mapped, so 0 means either no page in memory or
    // no mapping; the check after ReleaseMemory accepts both.
    if (::mincore(memory, bytes, states.data()) != 0)
        return 0;
    return std::size_t(std::count_if(states.begin(), states.end(), [](unsigned char s) { return s & 1; }));
}

TEST(VirtualMemory, CommittedPagesArePageAlignedZeroedAndWritable)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Small and huge-page sizes, each on demand and resident.
    for (std::size_t bytes : {3 * page + 100, (std::size_t(2) << 20) + 100}) {
        for (bool resident : {false, true}) {
            SCOPED_TRACE(std::to_string(bytes) + (resident ? " resident" : " on demand"));
            EXPECT_EQ(os::CommitMemory(0, resident), nullptr);
            auto* memory = static_cast<unsigned char*>(os::CommitMemory(bytes, resident));
            ASSERT_NE(memory, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % page, 0u);
            const std::size_t pages = (bytes + page - 1) / page;
            if (resident) {
                EXPECT_EQ(ResidentPages(memory, bytes), pages);
            } else {
                // This must come before the loop that reads the bytes, since each read would back
                // its page.
                EXPECT_EQ(ResidentPages(memory, bytes), 0u);
            }
            for (std::size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(memory[i], 0) << i;
            memory[bytes - 1] = 1;
            os::ReleaseMemory(memory, bytes);
            // Exactly the committed pages went back: the range is free again.
            EXPECT_EQ(ResidentPages(memory, bytes), 0u);
        }
    }
}

// Pages committed on demand come resident for a range that starts and ends
// inside pages: the whole pages around it, nothing beyond, and what was
// written stays.
TEST(VirtualMemory, MakingARangeResidentBacksItsPagesAndKeepsTheirContents)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 8 * page;
    auto* memory = static_cast<unsigned char*>(os::CommitMemory(bytes, false));
    ASSERT_NE(memory, nullptr);
    memory[2 * page + 7] = 0x5A;
    ASSERT_EQ(ResidentPages(memory, bytes), 1u);
    // The range runs from page + 100 to 4 * page + 100 and so touches pages 1 to 4, one page more
    // than its length.
    EXPECT_TRUE(os::MakeResident(memory + page + 100, 3 * page));
    EXPECT_EQ(ResidentPages(memory, page), 0u);
    EXPECT_EQ(ResidentPages(memory + page, 4 * page), 4u);
    EXPECT_EQ(ResidentPages(memory + 5 * page, 3 * page), 0u);
    EXPECT_EQ(memory[2 * page + 7], 0x5A);
    EXPECT_EQ(memory[page + 100], 0);
    EXPECT_TRUE(os::MakeResident(memory, 0));
    os::ReleaseMemory(memory, bytes);
}

TEST(VirtualMemory, LockingAPageIsGrantedOrRefusedButNeverFails)
{
    void* memory = os::CommitMemory(4096, false);
    ASSERT_NE(memory, nullptr);
    os::LockResult result = os::LockMemory(memory, 4096);
    // A refusal passes here, as the outcome depends on the limits of the process; only a granted
    // lock is undone.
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
    // Once the key matches, the loop stops with its number already read; for other lines ignore
    // drops the unit and the line end.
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
