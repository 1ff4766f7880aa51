#include "platform/os/Thread.h"
#include "platform/os/Waitable.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// Two threads hand a turn back and forth through two auto-reset events,
// the turn given by signal: a signal set while the other thread is between
// looking and sleeping must still wake it, every time.
void HandOverTurns(void (*signal)(os::Event&))
{
    auto* ping = new os::Event(false);
    auto* pong = new os::Event(false);
    constexpr int Turns = 20000;
    std::atomic<int> answered{0};
    std::thread other([&] {
        for (int i = 0; i < Turns; ++i) {
            // Timed and unlimited waits alike.
            if (i % 2 == 0)
                ping->Wait(-1);
            else
                while (!ping->Wait(1)) {
                }
            answered.fetch_add(1, std::memory_order_relaxed);
            pong->Set();
        }
    });
    for (int i = 0; i < Turns; ++i) {
        signal(*ping);
        ASSERT_TRUE(pong->Wait(10000)) << "turn " << i;
    }
    other.join();
    EXPECT_EQ(Turns, answered.load());
    EXPECT_FALSE(ping->Wait(0));
    EXPECT_FALSE(pong->Wait(0));
    ping->Release();
    pong->Release();
}

TEST(WaitableThreads, HandsOverManyTurnsWithoutLosingASignal)
{
    HandOverTurns([](os::Event& event) { event.Set(); });
}

// A signal that never waits answers false, having changed nothing, only
// while another thread holds the event's lock; given again until it
// answers true, it loses no turn either.
TEST(WaitableThreads, ASignalThatNeverWaitsLosesNoTurnOnceItAnswersTrue)
{
    HandOverTurns([](os::Event& event) {
        WaitUntil([&] { return event.TrySet(); }, "the event's lock was never free");
    });
}

TEST(WaitableThreads, ManualResetWakesEveryWaiterAndAutoResetOnlyOne)
{
    auto* manual = new os::Event(true);
    auto* automatic = new os::Event(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            manual->Wait(-1);
            if (automatic->Wait(200))
                woken.fetch_add(1);
        });
    manual->Set();
    automatic->Set();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(1, woken.load()) << "one wait takes an auto-reset signal";
    EXPECT_TRUE(manual->Wait(0));
    manual->Release();
    automatic->Release();
}

} // namespace
