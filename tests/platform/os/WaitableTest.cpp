#include "platform/os/Thread.h"
#include "platform/os/Waitable.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(WaitableThreads, AutoResetReleasesOneWaitAndResets)
{
    auto* event = new os::Event(false);
    EXPECT_FALSE(event->Wait(0));
    event->Set();
    EXPECT_TRUE(event->Wait(0));
    EXPECT_FALSE(event->Wait(0));
    event->Release();
}

TEST(WaitableThreads, ManualResetStaysSignalledUntilReset)
{
    auto* event = new os::Event(true);
    event->Set();
    EXPECT_TRUE(event->Wait(0));
    EXPECT_TRUE(event->Wait(10));
    event->Reset();
    EXPECT_FALSE(event->Wait(0));
    event->Release();
}

struct Flag {
    std::atomic<int> runs{0};
};

unsigned CountRun(void* argument)
{
    static_cast<Flag*>(argument)->runs++;
    return 0;
}

TEST(WaitableThreads, ThreadIsHeldUntilResumedAndSignalsItsEnd)
{
    Flag flag;
    os::Thread* thread = os::Thread::Create(&CountRun, &flag, 0);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread->Id(), 0u);
    EXPECT_FALSE(thread->Wait(20));
    EXPECT_EQ(flag.runs.load(), 0);
    thread->Resume();
    EXPECT_TRUE(thread->Wait(-1));
    EXPECT_EQ(flag.runs.load(), 1);
    EXPECT_TRUE(thread->Wait(0)) << "a thread's end stays signalled";
    thread->Release();
}

} // namespace
