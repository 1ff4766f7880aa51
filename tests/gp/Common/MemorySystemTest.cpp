// The memory start-up: the question on small machines, the working-set
// attempts and the locking decision they make, and the three global heaps,
// one of them hammered from several threads.
#include "HeapWalker.h"
#include "MemoryTestSupport.h"

#include "gp/src/Memory/HeapChunk.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t MB = 1048576;

// Compared character by character with the text shown, so the spelling and line breaks here must
// equal those of the start-up's own string.
const char* const QuestionText = "WARNING: your system has less than 384MB RAM!\n"
                                 "Vantrel2 will propably not function correctly!\n"
                                 "Press 'Yes' to try anyway (not recommended) or 'No' to quit";

// One machine and the start it should get. The working-set attempts settle locking: it ends up on
// when an attempt is accepted or none is made, and off when every attempt is refused. 300 MB,
// answered with Yes, tries only 172, gets nothing and runs unlocked; 256 MB tries nothing and runs
// locked.
struct StartCase {
    const char* name;
    uint64_t installed;
    int answer;            // to the question, when asked
    int acceptWorkingSet;  // position of the attempt that succeeds, -1: none
    bool asks;
    std::vector<uint64_t> maxima; // working-set maxima tried, in MB
    int result;
    bool locking;
};

// Counts down in steps of 128 with both ends included, so 768 to 128 gives six values. Keep
// downToMB at 128 or above: the counter is unsigned, and going below zero would wrap it to a huge
// value that keeps the loop running.
std::vector<uint64_t> Maxima(uint64_t fromMB, uint64_t downToMB)
{
    std::vector<uint64_t> maxima;
    for (uint64_t m = fromMB; m >= downToMB; m -= 128)
        maxima.push_back(m);
    return maxima;
}

class MemoryStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(MemoryStart, AsksTriesAndDecidesAsThePolicySays)
{
    const StartCase& c = GetParam();
    FakeSystemMemory system;
    MessageCapture messages(c.answer);
    system.installed = c.installed;
    system.acceptWorkingSet = c.acceptWorkingSet;
    // Starts from the opposite of the expected flag, so the check below passes only if the
    // start-up sets it. This has to follow the construction of system, which switches locking off.
    SetMemoryLocking(!c.locking);

    ASSERT_EQ(InitMemorySystem(), c.result);

    if (c.asks) {
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], QuestionText);
        EXPECT_EQ(messages.buttons[0], (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo}));
        EXPECT_EQ(messages.defaults[0], OV::GP::AnswerYes);
        EXPECT_EQ(messages.icons[0], OV::GP::IconStop);
    } else {
        EXPECT_TRUE(messages.texts.empty());
    }
    ASSERT_EQ(system.workingSets.size(), c.maxima.size());
    for (size_t i = 0; i < c.maxima.size(); ++i) {
        EXPECT_EQ(system.workingSets[i].second, c.maxima[i] * MB) << "attempt " << i;
        EXPECT_EQ(system.workingSets[i].first, c.maxima[i] * MB - 64 * MB) << "attempt " << i;
    }
    if (c.result != ResultOk) {
        EXPECT_EQ(ModelHeap, nullptr);
        EXPECT_EQ(SampleHeap, nullptr);
        EXPECT_EQ(SamplePoolHeap, nullptr);
        return;
    }
    EXPECT_EQ(IsMemoryLockingEnabled(), c.locking);
    EXPECT_TRUE(IsLowMemoryWarningPending());
    // Has to come before system is destroyed, so that the heaps are taken down through the same
    // calls that set them up.
    ExitMemorySystem();
}

const StartCase startCases[] = {
    {"exactly384MB", 384 * MB, -1, -1, false, {256, 128}, ResultOk, false},
    {"below384MBAnsweredYes", 300 * MB, OV::GP::AnswerYes, -1, true, {172}, ResultOk, false},
    {"below384MBAnsweredNo", 300 * MB, OV::GP::AnswerNo, -1, true, {}, ResultRefusedByUser, false},
    {"oneGigabyteSecondAttemptAccepted", 1024 * MB, -1, 1, false, {768, 640}, ResultOk, true},
    {"oneGigabyteNothingAccepted", 1024 * MB, -1, -1, false, Maxima(768, 128), ResultOk, false},
    {"exactly256MB", 256 * MB, OV::GP::AnswerYes, -1, true, {}, ResultOk, true},
    {"installedMemoryUnknown", 0, -1, -1, false, {}, ResultOk, true},
    {"largeMachineFirstAttemptAccepted", 24576 * MB, -1, 0, false, {24320}, ResultOk, true},
};

INSTANTIATE_TEST_SUITE_P(Machines, MemoryStart, ::testing::ValuesIn(startCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST(MemorySystem, CreatesThreeLockedGrowingHeapsAndTakesThemDown)
{
    FakeSystemMemory system;
    // With the installed memory unknown there is no question and no working-set attempt, and
    // locking ends up on, which the count of three locks below relies on.
    system.installed = 0;
    // Installed before the start so that its clearing can be seen; it is installed again below for
    // the same check on the exit.
    RecordingSink sink;
    ASSERT_EQ(InitMemorySystem(), ResultOk);
    EXPECT_EQ(GetMemoryMessageSink(), nullptr) << "the start-up clears the sink";
    struct Expected {
        MemoryHeap* heap;
        int32_t chunkBytes;
    } heaps[] = {{ModelHeap, 1048576}, {SampleHeap, 2097152}, {SamplePoolHeap, 131072}};
    for (const Expected& e : heaps) {
        ASSERT_NE(e.heap, nullptr);
        EXPECT_EQ(e.heap->GetDefaultChunkSize(), e.chunkBytes);
        EXPECT_FALSE(e.heap->IsFixed());
        ASSERT_EQ(e.heap->ChunkCount(), 1);
        EXPECT_EQ(e.heap->GetTotalSize(), e.chunkBytes);
    }
    EXPECT_EQ(system.locks, 3) << "each first chunk is locked";

    SetMemoryMessageSink(&sink);
    ExitMemorySystem();
    EXPECT_EQ(GetMemoryMessageSink(), nullptr);
    EXPECT_EQ(ModelHeap, nullptr);
    EXPECT_EQ(SampleHeap, nullptr);
    EXPECT_EQ(SamplePoolHeap, nullptr);
    EXPECT_EQ(system.unlocks, 3);
}

TEST(MemorySystem, StartsOnThisMachine)
{
    // Keeps a real dialog off the screen. With no answer chosen it picks the default button, Yes,
    // so a small machine still starts.
    MessageCapture messages;
    ASSERT_EQ(InitMemorySystem(), ResultOk);
    void* block = SampleHeap->Allocate(10000);
    EXPECT_NE(block, nullptr);
    SampleHeap->Free(block);
    ExitMemorySystem();
    SetMemoryLocking(false);
}

// Each worker allocates, resizes and frees blocks of the model heap, some
// larger than a chunk, and checks that no other thread wrote into them.
TEST(MemoryHeapThreads, OneGlobalHeapServesSeveralThreads)
{
    ASSERT_EQ(InitMemorySystem(), ResultOk);
    constexpr int Workers = 4;
    constexpr int Steps = 4000;
    std::atomic<int> damaged{0};
    std::atomic<bool> running{true};

    auto work = [&](int worker) {
        // A fixed seed per worker repeats the same draws in each run; the interleaving of the
        // threads still varies.
        std::mt19937 random(uint32_t(worker) + 1);
        std::vector<std::unique_ptr<MemoryBlock>> blocks;
        // 0x10 to 0x13, one per worker, so a byte written by another worker shows up as a wrong
        // mark.
        auto mark = uint8_t(0x10 + worker);
        auto intact = [&](const MemoryBlock& block) {
            const auto* bytes = static_cast<const uint8_t*>(block.GetData());
            for (int32_t i = 0; i < block.GetSize(); ++i)
                if (bytes[i] != mark)
                    return false;
            return true;
        };
        for (int step = 0; step < Steps; ++step) {
            // Below 45 allocates, 45 to 79 frees, 80 to 99 resizes; an empty list forces an
            // allocation. The large sizes come with 0 and 50 only, so resizing stays at 6000 bytes
            // or less.
            int action = std::uniform_int_distribution<int>(0, 99)(random);
            int32_t size = action % 50 == 0 ? std::uniform_int_distribution<int32_t>(1048576, 2500000)(random)
                                            : std::uniform_int_distribution<int32_t>(1, 6000)(random);
            if (blocks.empty() || action < 45) {
                auto block = std::make_unique<MemoryBlock>(true);
                block->SetHeap(ModelHeap);
                if (block->Allocate(size, false) == ResultOk) {
                    std::memset(block->GetData(), mark, size_t(block->GetSize()));
                    blocks.push_back(std::move(block));
                }
                continue;
            }
            size_t index = std::uniform_int_distribution<size_t>(0, blocks.size() - 1)(random);
            // Checked before the block is freed or refilled, as either destroys the evidence.
            if (!intact(*blocks[index]))
                ++damaged;
            if (action < 80) {
                blocks.erase(blocks.begin() + std::ptrdiff_t(index));
            } else if (blocks[index]->Resize(size, false) == ResultOk) {
                // Refilled over the new size, since grown bytes carry no mark yet. A block whose
                // resize failed stays in the list and must still hold its old marks.
                std::memset(blocks[index]->GetData(), mark, size_t(size));
            }
        }
        for (auto& block : blocks)
            if (!intact(*block))
                ++damaged;
    };
    std::vector<std::thread> threads;
    for (int worker = 0; worker < Workers; ++worker)
        threads.emplace_back(work, worker);
    std::thread observer([&] {
        while (running) {
            // The sums are read under the heap's lock, between two changes.
            EXPECT_EQ(ModelHeap->GetTotalSize() % 16, 0);
            EXPECT_GE(ModelHeap->GetUsedSize(), 0);
            std::this_thread::yield();
        }
    });
    for (auto& thread : threads)
        thread.join();
    // Cleared only after the workers are done, so the observer watches the whole run, and before
    // its join, which would otherwise never return.
    running = false;
    observer.join();

    EXPECT_EQ(damaged, 0);
    // The blocks left over went with each worker's list. The heap should be back to one chunk with
    // a single entry, with no extra chunk or fragment remaining.
    EXPECT_EQ(ModelHeap->GetUsedSize(), 0);
    EXPECT_EQ(ModelHeap->ChunkCount(), 1);
    heapwalk::Picture picture = heapwalk::Walk(*ModelHeap);
    ASSERT_EQ(picture.chunks.size(), 1u);
    EXPECT_EQ(picture.chunks[0].size(), 1u);
    ExitMemorySystem();
    SetMemoryLocking(false);
}

} // namespace
