// The audio thread's parameter writes take effect in the order it made
// them, also when some wait: behind another thread's rebuild, or behind a
// mode change that the parameter-job worker makes for it while the worker
// is busy with other jobs and the audio thread goes on writing automation.
#include "effects/base/ModuleClassId.h"
#include "engine/parametertable/DeferredParameterWrites.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/core/ParameterJobs.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/engine/PlugInRenderCall.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace writeorder {

constexpr int32_t Address = 2 * 128;

float Native(int32_t id, float normalized)
{
    return float(ConvertParameterValue(id, ValueForm::Normalized, ValueForm::Native, normalized, nullptr));
}

float Word(int32_t n) { return std::bit_cast<float>(n); }

// A stand-in audio thread: renders blocks as the plug-in does and makes the
// given writes after the first `writingBlocks` blocks' events, under the
// engine lock as a script or automation does.
// Settled once it has made its writes and none waits any more.
class AudioThread {
public:
    AudioThread(Engine& engine, int32_t writingBlocks, std::function<void(int32_t block)> writes)
        : engine_(engine), writingBlocks_(writingBlocks), writes_(std::move(writes)), thread_([this] { Run(); })
    {
    }
    ~AudioThread() { Stop(); }
    int32_t Blocks() const { return blocks_.load(); }
    bool WaitUntilSettled()
    {
        const auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (!settled_.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return settled_.load();
    }
    void Stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }

private:
    void Run()
    {
        float left[256], right[256];
        float* outputs[Engine::HostOutputCount] = {left, right};
        for (int32_t block = 0; running_.load(); ++block) {
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine_.lock);
                RenderCallAsThePlugInMakesIt(engine_, outputs, 256);
                if (block < writingBlocks_)
                    writes_(block);
                settled_ = block + 1 >= writingBlocks_ && engine_.deferredWrites.Empty();
            }
            blocks_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Engine& engine_;
    const int32_t writingBlocks_;
    std::function<void(int32_t)> writes_;
    std::atomic<bool> running_{true};
    std::atomic<bool> settled_{false};
    std::atomic<int32_t> blocks_{0};
    std::thread thread_;
};

class ParameterWriteOrderThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = MakeEngine();
        instrument = AddInstrument(*engine, Address);
        ASSERT_NE(instrument, nullptr);
        instrument->EnsureGroup();
        group = instrument->GetGroup(0);
        ModulatorRecordBuilders::AddIntMod(*group, 0, IntModEnvelope, EnvelopeAhdsr, {{2, -1}});
        group->RebuildDspObjects(true);
    }
    void TearDown() override { engine.reset(); }
    // The worker waits in a load until HoldWorker's permit.
    void HoldWorker()
    {
        ASSERT_TRUE(PostParameterJob(engine.get(), JobLoadPatch, -1, JobFile("hold"), 5, 0, 0, 0.0f));
        ASSERT_TRUE(files.WaitForStart("hold"));
    }
    void Write(int32_t id, float value, int32_t subIndex = 0)
    {
        engine->SetParameter(Address, id, ValueForm::Normalized, value, subIndex, 0, 0, true, false);
    }

    InstalledPatchFiles layer;
    RecordingPatchFiles& files = layer.files;
    std::unique_ptr<Engine> engine;
    Instrument* instrument = nullptr;
    Group* group = nullptr;
};

// An envelope switched to the two-stage decay, a time of that decay, and
// the switch back, while an editor rebuilds: the time is stored where the
// decay keeps it, as if the three writes had been made when they came.
TEST_F(ParameterWriteOrderThreads, WritesWaitingForARebuildKeepTheirOrder)
{
    EnvelopeParams& envelope = group->intMods[0]->envelope;
    const float decay = Native(159, 0.6f);
    ASSERT_NE(envelope.decay1, decay);
    std::unique_lock<std::recursive_mutex> editorRebuild(engine->rebuildMutex);
    AudioThread audio(*engine, 1, [&](int32_t) {
        Write(294, Word(EnvelopeDbd));
        Write(159, 0.6f);
        Write(294, Word(EnvelopeAhdsr));
    });
    WaitUntil([&] { return audio.Blocks() >= 3; }, "the audio thread stopped rendering", std::chrono::milliseconds(1));
    editorRebuild.unlock();
    ASSERT_TRUE(audio.WaitUntilSettled());
    audio.Stop();
    EXPECT_EQ(envelope.type, EnvelopeAhdsr);
    EXPECT_EQ(envelope.decay1, decay) << "the time met the two-stage decay";
}

// A mode change goes to the worker, which is busy; the smoothing written
// right after it takes effect after it, in the tone machine, where the old
// mode would have stored nothing.
TEST_F(ParameterWriteOrderThreads, AWriteAfterAHandedOnModeChangeMeetsTheNewMode)
{
    PlaybackMode& mode = group->playbackMode;
    ASSERT_EQ(mode.type, PlaybackSampler);
    const float before = mode.smooth;
    const float smooth = Native(2, 0.7f);
    ASSERT_NE(smooth, before);
    HoldWorker();
    bool storedRightAfter = true;
    AudioThread audio(*engine, 1, [&](int32_t) {
        Write(223, Word(PlaybackToneMachine), -1);
        Write(2, 0.7f, -1);
        storedRightAfter = mode.type != PlaybackSampler || mode.smooth != before;
    });
    WaitUntil([&] { return audio.Blocks() >= 3; }, "the audio thread stopped rendering", std::chrono::milliseconds(1));
    files.Permit(1);
    ASSERT_TRUE(audio.WaitUntilSettled());
    audio.Stop();
    EXPECT_FALSE(storedRightAfter) << "neither write is made on the audio thread while the worker is busy";
    EXPECT_EQ(mode.type, PlaybackToneMachine);
    EXPECT_EQ(mode.smooth, smooth) << "the smoothing reaches the new mode";
}

// Holds the worker as the second job of the engine starts, until permitted
// or gone out of scope.
class HeldSecondJobStart {
public:
    explicit HeldSecondJobStart(Engine& engine) : state_(std::make_shared<State>())
    {
        engine.SetJobStartHook([state = state_] {
            std::unique_lock<std::mutex> guard(state->mutex);
            if (++state->starts == 2) {
                state->changed.notify_all();
                WaitNotified(state->changed, guard, [&] { return state->permitted; }, "the held job was never let go");
            }
        });
    }
    ~HeldSecondJobStart() { Permit(); }
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(state_->mutex);
        return state_->changed.wait_for(guard, HangCeiling, [this] { return state_->starts >= 2; });
    }
    void Permit()
    {
        {
            std::lock_guard<std::mutex> guard(state_->mutex);
            state_->permitted = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int32_t starts = 0;
        bool permitted = false;
    };
    std::shared_ptr<State> state_;
};

// A mode change handed on into the entry the worker's sweep has just left,
// while the worker is busy with the next one and no wake-up reaches it: the
// sweep ends without it, and only a later render call gives the wake-up the
// post owed. The smoothing written right after it still meets the new mode.
TEST_F(ParameterWriteOrderThreads, AModeChangeBehindABusyWorkersSweepIsMadeByTheWakeUpItOwes)
{
    PlaybackMode& mode = group->playbackMode;
    const float before = mode.smooth;
    const float smooth = Native(2, 0.7f);
    ASSERT_NE(smooth, before);
    HeldSecondJobStart held(*engine);
    // Two jobs that change nothing (no rate waits to be applied) take the
    // first two entries before the worker sweeps them; the second holds it.
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    auto post = [&] {
        while (!TryPostParameterJob(engine.get(), JobApplySampleRate, -1, 0))
            if (std::chrono::steady_clock::now() >= ceiling)
                return false;
        return true;
    };
    FailNextParameterJobWakeUps(2);
    ASSERT_TRUE(post());
    ASSERT_TRUE(post());
    RetryParameterJobWakeUp();
    ASSERT_TRUE(held.WaitUntilHeld());
    // Every wake-up fails, as while another thread holds the worker's event.
    FailNextParameterJobWakeUps(INT_MAX);
    bool storedRightAfter = true;
    AudioThread audio(*engine, 1, [&](int32_t) {
        Write(223, Word(PlaybackToneMachine), -1);
        Write(2, 0.7f, -1);
        storedRightAfter = mode.type != PlaybackSampler || mode.smooth != before;
    });
    while (engine->handedOnWrites.load() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the mode change was never handed on";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held.Permit();
    // The worker has ended the second job and its sweep: only the mode
    // change is left in the table, and the worker sleeps.
    while (ParameterJobsInUse() != 1) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the worker never ended its job";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FailNextParameterJobWakeUps(0);
    ASSERT_TRUE(audio.WaitUntilSettled()) << "the mode change waited for a wake-up nobody gave";
    audio.Stop();
    EXPECT_FALSE(storedRightAfter) << "neither write is made on the audio thread while the worker is busy";
    EXPECT_EQ(mode.type, PlaybackToneMachine);
    EXPECT_EQ(mode.smooth, smooth) << "the smoothing reaches the new mode";
}

// Automation goes on block after block behind a mode change that the busy
// worker holds: far more writes than the job table and the waiting list
// have entries. Once the worker is free, every target ends with the value
// of its last write, the mode-dependent smoothing included.
TEST_F(ParameterWriteOrderThreads, AutomationBehindABusyWorkerEndsWithItsLastValues)
{
    PlaybackMode& mode = group->playbackMode;
    constexpr int32_t Blocks = 60;
    constexpr int32_t RoundsPerBlock = 10;
    constexpr int32_t Rounds = Blocks * RoundsPerBlock;
    static_assert(3 * Rounds > ParameterJobCount + DeferredParameterWrites::Capacity);
    auto value = [](int32_t round) { return 0.1f + 0.8f * float(round) / float(Rounds - 1); };
    HoldWorker();
    AudioThread audio(*engine, Blocks, [&](int32_t block) {
        if (block == 0)
            Write(223, Word(PlaybackToneMachine), -1);
        for (int32_t r = block * RoundsPerBlock; r < (block + 1) * RoundsPerBlock; ++r) {
            Write(2, value(r), -1);
            Write(138, value(r), 0);
            Write(152, value(r), 0);
        }
    });
    WaitUntil([&] { return audio.Blocks() >= Blocks; }, "the audio thread stopped rendering",
              std::chrono::milliseconds(1));
    files.Permit(1);
    ASSERT_TRUE(audio.WaitUntilSettled());
    audio.Stop();
    const float last = value(Rounds - 1);
    EXPECT_EQ(mode.type, PlaybackToneMachine);
    EXPECT_EQ(mode.smooth, Native(2, last));
    EXPECT_EQ(group->volume, Native(138, last));
    EXPECT_EQ(group->intMods[0]->envelope.attack, Native(152, last));
}

} // namespace writeorder
