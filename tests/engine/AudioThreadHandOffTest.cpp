// What the audio thread hands on to the parameter-job worker, the rate the
// host's first block brings and the writes that would suspend, reload or
// recompile, is posted without waiting for a lock: another thread may hold
// the job table (a post, a cancel, the worker's sweep) or the worker's
// event. A post the table cannot take now is made by a later call.
#include "engine/core/ParameterJobs.h"
#include "engine/model/Instrument.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <mutex>

namespace {

// The worker takes this lock before any job: held, it keeps the jobs posted
// meanwhile waiting.
using HeldWorker = std::lock_guard<std::recursive_mutex>;

// Voice resets of no slot, which do nothing, until the table is full.
void FillJobTable(Engine& engine)
{
    int32_t posted = 0;
    while (PostParameterJob(&engine, JobResetVoices, -1, Path(), InstrumentRack::SlotCount, 0, 0, 0.0f))
        ++posted;
    ASSERT_GT(posted, 0);
}

// Counts the locks the calls to f take on this thread.
class LockTally {
public:
    template <typename F>
    auto operator()(F f)
    {
        const long before = LockCount();
        CountLocks(true);
        auto result = f();
        CountLocks(false);
        locks += LockCount() - before;
        return result;
    }
    long locks = 0;
};

float RateOf(Engine& engine)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    return engine.sampleRate;
}

TEST(AudioThreadHandOffs, TheFirstRateIsHandedOnWithoutALockAndByALaterCallWhenTheTableIsFull)
{
    auto engine = MakeEngine();
    LockTally tally;
    auto handOn = [&] { return tally([&] { return engine->HandOnSampleRate(48000); }); };
    {
        HeldWorker heldWorker(engine->loadMutex);
        FillJobTable(*engine);
        EXPECT_TRUE(handOn()) << "the blocks wait for the rate";
        EXPECT_EQ(0, engine->handedOnRate.load()) << "the full table took no job";
    }
    // Every call hands it on again until the table takes it, and then waits
    // for the worker to apply it.
    EXPECT_TRUE(PollUntil([&] { return !handOn(); }));
    EXPECT_EQ(48000.0f, RateOf(*engine));
    EXPECT_EQ(0, tally.locks);
}

// The table takes the rate, but the worker cannot be woken (another thread
// holds its event): the blocks that wait for the rate give the wake-up the
// post owes, since no render call's tempo update comes before them.
TEST(AudioThreadHandOffs, TheBlocksWaitingForARateWhoseWakeUpFailedGiveIt)
{
    auto engine = MakeEngine();
    LockTally tally;
    auto handOn = [&] { return tally([&] { return engine->HandOnSampleRate(48000); }); };
    FailNextParameterJobWakeUps(1);
    EXPECT_TRUE(handOn()) << "the blocks wait for the rate";
    EXPECT_TRUE(PollUntil([&] { return !handOn(); }));
    EXPECT_EQ(48000.0f, RateOf(*engine));
    EXPECT_EQ(0, tally.locks);
}

TEST(AudioThreadHandOffs, AHeavyWriteIsHandedOnWithoutALockAndByALaterCallWhenTheTableIsFull)
{
    auto engine = MakeEngine();
    constexpr int32_t address = 2 * 128;
    Instrument* instrument = AddInstrument(*engine, address);
    ASSERT_NE(instrument, nullptr);
    instrument->cc7MaxVolume = 0;
    // The worker stores under the engine lock: the value is read under it.
    auto maxVolume = [&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        return instrument->cc7MaxVolume;
    };
    engine->CaptureAudioThread();
    LockTally tally;
    {
        HeldWorker heldWorker(engine->loadMutex);
        FillJobTable(*engine);
        // A write that recompiles the instrument's scripts, inside a render
        // call as a script callback makes it.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        tally([&] {
            return engine->SetParameter(address, 208, ValueForm::Normalized, std::bit_cast<float>(int32_t(90)), 0,
                                        -1, 0, false, false);
        });
        EXPECT_EQ(0, engine->handedOnWrites.load()) << "the full table took no job";
        EXPECT_EQ(0, instrument->cc7MaxVolume);
    }
    // Every render call's deferred-write step hands it on again until the
    // table takes it, and its tempo update gives the wake-up the post owes
    // when the worker was going to sleep.
    EXPECT_TRUE(PollUntil([&] {
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            tally([&] {
                engine->MakeDeferredWrites();
                RetryParameterJobWakeUp();
                return 0;
            });
        }
        return maxVolume() == 90;
    }));
    EXPECT_EQ(0, tally.locks);
}

} // namespace
