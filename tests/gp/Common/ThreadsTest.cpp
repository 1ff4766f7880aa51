/*
 * Checks the locks, events, thread handles and priority mapping that the GP code builds its
 * threading on. The single-threaded tests pin down return values and the behaviour of empty
 * objects; the others start real threads and compare what two sides see of one lock, event or
 * handle. Results cross threads through atomics, or through plain variables read only after a
 * join. Locks and events follow one order throughout: create, use, join the threads that use them,
 * then destroy.
 */
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/Event.h"
#include "gp/src/Common/Thread.h"
#include "platform/os/Thread.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace ThreadsTestScope {

using namespace OV::GP;

TEST(ThreadPriority, LevelsMapToWindowsPriorities)
{
    // Levels 3 and 4 share 15, levels 6 and 7 share -1, and 8, 9 and the negative level give 0
    // just as level 0 does.
    struct Case {
        int level, priority;
    } cases[] = {{0, 0},  {1, 2},  {2, -2}, {3, 15}, {4, 15}, {5, -15},
                 {6, -1}, {7, -1}, {8, 0},  {9, 0},  {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ThreadPriority(c.level).value, c.priority) << "level " << c.level;
}

TEST(CriticalSection, CreateIsIdempotentAndDestroyOfNullDoesNothing)
{
    CriticalSection lock;
    EXPECT_FALSE(lock.IsCreated());
    lock.Destroy();
    EXPECT_EQ(lock.Create(), 1);
    // The copy is only compared byte by byte, never locked: a second Create that built a new
    // record would still answer 1 but change these bytes.
    CriticalSection copy = lock;
    EXPECT_EQ(lock.Create(), 1);
    EXPECT_EQ(std::memcmp(&copy, &lock, sizeof lock), 0) << "the same record is kept";
    lock.Enter();
    lock.Enter(); // re-entrant for its holder
    lock.Leave();
    lock.Leave();
    lock.Destroy();
    EXPECT_FALSE(lock.IsCreated());
}

TEST(CriticalSectionThreads, SerialisesIncrementsAcrossThreads)
{
    CriticalSection lock;
    lock.Create();
    // Deliberately not atomic: only the lock keeps increments from being lost, so 4 threads of
    // 5000 rounds must give exactly 20000.
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                ScopedLock guard(lock);
                ++counter;
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(counter, 20000);
    lock.Destroy();
}

// A thread holds the lock from its first entry to its last leave, whether
// it entered by waiting or by trying; no other thread holds it meanwhile.
TEST(CriticalSectionThreads, TheHolderKnowsItHoldsTheLockUntilItsLastLeave)
{
    CriticalSection lock;
    lock.Create();
    // Asks from a fresh thread and joins it before reading the plain bool. Starting at true means
    // an answer that was never written fails the checks below.
    const auto heldElsewhere = [&] {
        bool held = true;
        std::thread([&] { held = lock.IsHeldByCaller(); }).join();
        return held;
    };
    EXPECT_FALSE(lock.IsHeldByCaller());
    lock.Enter();
    ASSERT_TRUE(lock.TryEnter());
    lock.Enter();
    // Three entries, the middle one by trying, need three leaves. The checks run before each
    // leave, so at level 1 the lock must still count as held, and only the leave after that frees
    // it.
    for (int level = 3; level >= 1; --level) {
        EXPECT_TRUE(lock.IsHeldByCaller()) << level;
        EXPECT_FALSE(heldElsewhere()) << level;
        lock.Leave();
    }
    EXPECT_FALSE(lock.IsHeldByCaller());
    ASSERT_TRUE(lock.TryEnter());
    EXPECT_TRUE(lock.IsHeldByCaller());
    lock.Leave();

    // Taken by another thread, which holds it until told to go.
    std::atomic<bool> entered{false};
    std::atomic<bool> go{false};
    std::atomic<bool> heldThere{false};
    std::thread other([&] {
        ScopedLock guard(lock);
        // Stored before entered, so once the main thread sees entered, this answer is final.
        heldThere = lock.IsHeldByCaller();
        entered = true;
        WaitUntil([&] { return go.load(); }, "the lock's holder was never let go");
    });
    WaitUntil([&] { return entered.load(); }, "the other thread never took the lock");
    EXPECT_TRUE(heldThere.load());
    EXPECT_FALSE(lock.IsHeldByCaller());
    EXPECT_FALSE(lock.TryEnter());
    // Must come before the join: the other thread keeps the lock until it sees go, and the join
    // waits for that thread.
    go = true;
    other.join();
    EXPECT_FALSE(lock.IsHeldByCaller());
    lock.Destroy();
}

// Has no expectations; it passes by finishing. The locks are local to their thread, so the 6000
// create and destroy pairs contend only over whatever those calls share.
TEST(CriticalSectionThreads, LocksCreatedAndDestroyedFromManyThreads)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                CriticalSection locks[3];
                for (auto& lock : locks)
                    lock.Create();
                for (auto& lock : locks)
                    lock.Destroy();
            }
        });
    for (auto& worker : workers)
        worker.join();
}

TEST(Event, WaitsAndResets)
{
    Event automatic, manual;
    ASSERT_EQ(automatic.Create(false), 1);
    ASSERT_EQ(manual.Create(true), 1);
    EXPECT_EQ(automatic.WaitFor(0), 0) << "not signalled: answers at once";
    EXPECT_EQ(automatic.Set(), 1);
    EXPECT_EQ(automatic.WaitFor(0), 1) << "a wait of 0 consumes the signal";
    EXPECT_EQ(automatic.WaitFor(0), 0);
    manual.Set();
    EXPECT_EQ(manual.WaitFor(0), 1);
    // The manual event is still signalled after the wait above, so this returns at once. Success
    // is 0 here, whereas WaitFor answers 1.
    EXPECT_EQ(manual.Wait(), 0);
    manual.Reset();
    EXPECT_EQ(manual.WaitFor(5), 0);
    automatic.Destroy();
    manual.Destroy();
    EXPECT_EQ(automatic.WaitFor(0), 0) << "a destroyed event is never signalled";
}

TEST(EventThreads, SetFromAnotherThreadWakesAnUnlimitedWait)
{
    Event event;
    event.Create(false);
    std::thread setter([&] {
        // Gives the main thread time to be waiting already. If Set came first, the event would
        // keep its signal and the wait would still answer 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_EQ(event.WaitFor(-1), 1);
    setter.join();
    event.Destroy();
}

class CountingThread : public Thread {
public:
    explicit CountingThread(std::atomic<int>& runs, std::atomic<int>* destroyed = nullptr)
        : runs_(runs), destroyed_(destroyed)
    {
    }
    ~CountingThread() override
    {
        if (destroyed_)
            ++*destroyed_;
    }
    void Run() override { ++runs_; }

private:
    // Both counters belong to the test and outlive the object, so they can be read after a thread
    // has deleted itself.
    std::atomic<int>& runs_;
    std::atomic<int>* destroyed_;
};

TEST(ThreadHandleThreads, StartedSuspendedThreadRunsOnlyAfterResume)
{
    std::atomic<int> runs{0};
    CountingThread thread(runs);
    ASSERT_EQ(thread.handle.Start(&thread, thread.priority.value, 0, true), 1);
    EXPECT_NE(thread.handle.Id(), 0u);
    // The wait runs out with 0 because the thread, still suspended, cannot end.
    EXPECT_EQ(thread.handle.WaitFor(20), 0);
    EXPECT_EQ(runs.load(), 0);
    thread.handle.Resume();
    EXPECT_EQ(thread.handle.Wait(), 0);
    EXPECT_EQ(runs.load(), 1);
    thread.handle.Close();
    EXPECT_EQ(thread.handle.Native(), nullptr);
    EXPECT_EQ(thread.handle.Id(), 0u);
}

TEST(ThreadHandleThreads, AutoDeletingThreadDeletesItself)
{
    std::atomic<int> runs{0}, destroyed{0};
    auto* thread = new CountingThread(runs, &destroyed);
    thread->autoDelete = true;
    thread->priority.Set(5);
    ASSERT_EQ(thread->handle.Start(thread, thread->priority.value, 256 * 1024, false), 1);
    // Polls the test's own counter, since the handle is part of the object being deleted and must
    // not be touched after Start. The destructor follows Run, so runs is settled by then.
    ComesBeforeHang([&] { return destroyed.load() != 0; }, std::chrono::milliseconds(2));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(ThreadHandle, EntryPointOfNullAnswersMinusOne)
{
    EXPECT_EQ(Thread::EntryPoint(nullptr), unsigned(-1));
}

TEST(ThreadHandleThreads, EqualityAndThePseudoHandle)
{
    ThreadHandle empty, other, mine;
    EXPECT_TRUE(empty.Equals(other)) << "two empty handles";
    uint32_t id = mine.AttachToCurrentThread();
    EXPECT_EQ(id, os::CurrentThreadId());
    EXPECT_FALSE(mine.Equals(empty));
    EXPECT_FALSE(empty.Equals(mine));
    ThreadHandle again;
    again.AttachToCurrentThread();
    EXPECT_TRUE(mine.Equals(again));
    EXPECT_NE(mine.GetNativeHandle(), nullptr) << "the pseudo handle serves its own thread";
    // A non-null start value, so the null expected below can only come from the call.
    os::Thread* seenElsewhere = reinterpret_cast<os::Thread*>(1);
    std::thread([&] { seenElsewhere = mine.GetNativeHandle(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr) << "and no other";
    EXPECT_EQ(empty.GetNativeHandle(), nullptr);
    mine.SetPriority(PriorityNormal);
    EXPECT_TRUE(mine.CloseNative());
    EXPECT_FALSE(empty.CloseNative());
}

} // namespace ThreadsTestScope
} // namespace
