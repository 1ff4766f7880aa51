// The hub across threads: jobs raise and lower the busy count from their
// own threads while the GUI thread ticks, and a tick that found the count
// at 0 runs to its end before any job can raise it. A second thread that
// takes the GUI lock waits for the holder to leave every level.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class GuiContextThreads : public FrameTesting::Hub {};

TEST_F(GuiContextThreads, JobsOnOtherThreadsHoldOffWholeTicksAndNotificationsWaitForThem)
{
    Make("A");
    constexpr int Workers = 4;
    constexpr int TickCount = 20000;
    std::atomic<bool> stop{false};
    // Jobs between their raise and their lowering of the busy count.
    std::atomic<int> running{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w)
        workers.emplace_back([&] {
            while (!stop.load()) {
                context->AdjustBusyCount(true);
                running.fetch_add(1);
                std::this_thread::yield();
                running.fetch_sub(1);
                context->AdjustBusyCount(false);
                std::this_thread::yield();
            }
        });

    size_t queued = 0;
    int idle = 0, busy = 0, overlaps = 0;
    for (int i = 0; i < TickCount; ++i) {
        const auto address = int16_t(i % 50);
        size_t before = context->GetPendingCount();
        context->PostNotification(&address, nullptr);
        queued += context->GetPendingCount() - before;

        OV::GP::ScopedLock<OV::GP::CriticalSection> tick(context->GetBusyLock());
        if (context->GetBusyCount() > 0) {
            ++busy;
            continue;
        }
        ++idle;
        // No job runs through a tick that found the count at 0, and none
        // raises it before the tick ends.
        if (running.load() != 0)
            ++overlaps;
        context->DeliverPendingNotifications(true);
        if (context->GetBusyCount() != 0 || running.load() != 0)
            ++overlaps;
    }
    stop = true;
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(context->GetBusyCount(), 0) << "every raise was lowered";
    EXPECT_EQ(idle + busy, TickCount);
    EXPECT_TRUE(Tick());
    EXPECT_EQ(context->GetPendingCount(), 0u);
    EXPECT_EQ(log.size(), queued) << "every queued notification heard once, late or not";
}

TEST_F(GuiContextThreads, ASecondThreadTakesTheGuiLockOnlyOnceTheHolderLeftEveryLevel)
{
    ASSERT_EQ(context->Lock(), 1);
    ASSERT_EQ(context->Lock(), 2);
    std::atomic<bool> started{false};
    std::atomic<int32_t> nesting{-1};
    std::atomic<GuiContext*> seen{nullptr};
    std::thread other([&] {
        started = true;
        nesting = context->Lock();
        seen = GuiContext::Current();
        context->Unlock();
    });
    WaitUntil([&] { return started.load(); }, "the other thread never started");
    // Whether or not the other thread reached the lock meanwhile, it gets
    // it only after both levels here are left.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(nesting.load(), -1);
    EXPECT_EQ(context->Unlock(), 1);
    EXPECT_EQ(GuiContext::Current(), context.get());
    EXPECT_EQ(context->Unlock(), 0);
    other.join();
    EXPECT_EQ(nesting.load(), 1) << "a lock of its own, not a level of this thread's";
    EXPECT_EQ(seen.load(), context.get());
    EXPECT_EQ(GuiContext::Current(), nullptr);
}
