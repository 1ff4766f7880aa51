// The parameter-job worker under several threads: posters (one of them a
// fake audio thread that renders its engine and posts between blocks) post
// jobs of every kind to three engines while one engine is destroyed and the
// worker is stopped and restarted; and destroying engines while jobs wait
// for editors.
#include "engine/core/ParameterJobs.h"

#include "VantrelUI/base/Preferences.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/LetGoGate.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Jobs per posting thread; each holds its last fifth back until the worker
// has been restarted, so that jobs are posted on both sides of the restart.
constexpr int JobsPerPoster = 2500;
constexpr int JobsBeforeTheRestart = JobsPerPoster * 4 / 5;

bool PostThreadedLoad(Engine& engine, int32_t slot, const std::string& file)
{
    return PostParameterJob(&engine, JobLoadPatch, -1, JobFile(file), slot, 0, 0, 0.0f);
}

class ParameterJobThreads : public ::testing::Test {
protected:
    void SetUp() override { engine = MakeEngine(); }
    void TearDown() override
    {
        if (engine != nullptr)
            engine->DetachGui(false);
        engine.reset();
    }

    InstalledPatchFiles layer;
    RecordingPatchFiles& files = layer.files;
    std::unique_ptr<Engine> engine;
};

// A load job a poster had taken: its file, and whether it was posted after
// the worker's restart (no later start can have dropped it).
struct TakenLoad {
    Engine* engine;
    std::string file;
    bool afterRestart;
};

// Posts jobs of every kind to the engines it is given, cycling through them;
// the third engine only while it lives.
class JobPoster {
public:
    JobPoster(int id, std::vector<Engine*> engines, std::shared_mutex& lastEngineLock, const bool& lastEngineGone,
              const std::atomic<int>& restarts)
        : id_(id), engines_(std::move(engines)), lastEngineLock_(lastEngineLock), lastEngineGone_(lastEngineGone),
          restarts_(restarts)
    {
    }

    bool MayPost(int n) const { return n < JobsBeforeTheRestart || restarts_.load() > 0; }

    // Job n of this poster.
    void Post(int n)
    {
        size_t target = size_t(id_ + n) % engines_.size();
        std::shared_lock<std::shared_mutex> guard(lastEngineLock_);
        if (target == engines_.size() - 1 && lastEngineGone_)
            target = size_t(n) % (engines_.size() - 1);
        Engine* engine = engines_[target];
        const bool afterRestart = restarts_.load() > 0;
        const int32_t slot = n % InstrumentRack::SlotCount;
        const std::string file = "p" + std::to_string(id_) + "-" + std::to_string(n);
        switch (n % 5) {
        case 0:
            if (PostThreadedLoad(*engine, slot, file))
                taken.push_back({engine, file, afterRestart});
            break;
        case 1: PostParameterJob(engine, JobResetVoices, -1, Path(), n % 7 == 0 ? -1 : slot, 0, 0, 0.0f); break;
        case 2: PostParameterJob(engine, JobUnloadSlot, -1, Path(), slot, 0, 0, 0.0f); break;
        case 3: PostParameterJob(engine, JobLoadImpulseResponse, slot * 128, JobFile(file), 0, 1, 0, 0.0f); break;
        default: PostParameterJob(engine, 128 + n % 9, slot * 128, Path(), 0, 0, 1, 0.5f); break;
        }
    }

    std::vector<TakenLoad> taken;

private:
    int id_;
    std::vector<Engine*> engines_;
    std::shared_mutex& lastEngineLock_;
    const bool& lastEngineGone_;
    const std::atomic<int>& restarts_;
};

TEST_F(ParameterJobThreads, EveryTakenJobRunsOnceWhileAnEngineGoesAndTheWorkerRestarts)
{
    constexpr int JobsPerBlock = 2;
    // The editor outlives the engine it is attached to, whose jobs may still
    // run until the engine goes.
    WaitingEditor editor;
    auto second = MakeEngine();
    auto last = MakeEngine();
    second->AttachGui(&editor);
    AddInstrument(*engine, 0);
    const int32_t killMode = GetPreferences().overloadVoiceKillMode;
    GetPreferences().overloadVoiceKillMode = 0;

    std::shared_mutex lastEngineLock;
    bool lastEngineGone = false;
    std::atomic<int> restarts{0};
    std::atomic<int> posted{0};
    std::vector<JobPoster> posters;
    for (int id = 0; id < 4; ++id)
        posters.emplace_back(id, std::vector<Engine*>{engine.get(), second.get(), last.get()}, lastEngineLock,
                             lastEngineGone, restarts);

    std::vector<std::thread> threads;
    // The fake audio thread renders the first engine and posts, as script
    // callbacks do, inside its render calls; it renders on until the jobs
    // are done, since suspending its engine waits for its blocks.
    std::atomic<bool> rendering{true};
    std::thread audio([&] {
        float buffer[256];
        float* outputs[32] = {buffer, buffer};
        for (int n = 0; rendering.load();) {
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                engine->ProcessEvents(256);
                engine->ProcessBlock(outputs, 0, 256);
                for (int k = 0; k < JobsPerBlock && n < JobsPerPoster && posters[0].MayPost(n); ++k, ++n, ++posted)
                    posters[0].Post(n);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int id = 1; id < 4; ++id)
        threads.emplace_back([&, id] {
            for (int n = 0; n < JobsPerPoster; ++n, ++posted) {
                WaitUntil([&] { return posters[size_t(id)].MayPost(n); }, "a poster's turn never came",
                          std::chrono::milliseconds(1));
                posters[size_t(id)].Post(n);
                if (n % 2 == 1)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    ASSERT_TRUE(PollUntil([&] { return posted.load() > JobsPerPoster; }));
    Engine* gone = last.get();
    {
        std::unique_lock<std::shared_mutex> guard(lastEngineLock);
        lastEngineGone = true;
    }
    last.reset();
    const size_t loadsBeforeTheEnd = files.Loads().size();
    ASSERT_TRUE(PollUntil([&] { return posted.load() > 2 * JobsPerPoster; }));
    Engine::StopWorkerThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Engine::StartWorkerThread();
    ++restarts;
    for (std::thread& thread : threads)
        thread.join();
    const bool drained = PollUntil([&] {
        return posted.load() == 4 * JobsPerPoster && engine->loadingSlotsMask.load() == 0 &&
               second->loadingSlotsMask.load() == 0;
    });
    rendering = false;
    audio.join();
    ASSERT_TRUE(drained);

    std::map<std::string, int> runs;
    std::vector<RecordedLoad> loads = files.Loads();
    for (size_t i = 0; i < loads.size(); ++i) {
        ++runs[loads[i].file];
        if (i >= loadsBeforeTheEnd) {
            EXPECT_NE(gone, loads[i].engine) << "a job ran for a destroyed engine: " << loads[i].file;
        }
    }
    int mustRun = 0;
    for (const JobPoster& poster : posters)
        for (const TakenLoad& load : poster.taken) {
            const int count = runs[load.file];
            EXPECT_LE(count, 1) << load.file;
            if (load.afterRestart && load.engine != gone) {
                ++mustRun;
                EXPECT_EQ(1, count) << "a taken job never ran: " << load.file;
            }
        }
    EXPECT_GT(mustRun, 0);
    for (Engine* e : {engine.get(), second.get()})
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
            ASSERT_EQ(0, e->pendingSlotLoads[s].load()) << s;
    second.reset();
    GetPreferences().overloadVoiceKillMode = killMode;
}

TEST_F(ParameterJobThreads, CancellingWaitsForTheEnginesRunningJobAndDropsItsOthers)
{
    auto other = MakeEngine();
    ASSERT_TRUE(PostThreadedLoad(*engine, 0, "hold-running"));
    ASSERT_TRUE(files.WaitForStart("hold-running"));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(PostThreadedLoad(*engine, 1, "never-" + std::to_string(i)));
    ASSERT_TRUE(PostThreadedLoad(*other, 0, "other"));

    std::atomic<bool> destroyed{false};
    std::thread gui([&] {
        engine.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed.load()) << "the engine went while its job ran";
    files.Permit(1);
    gui.join();
    ASSERT_TRUE(PollUntil([&] { return other->loadingSlotsMask.load() == 0; }));
    EXPECT_EQ((std::vector<std::string>{"hold-running", "other"}), files.LoadedFiles());
    other.reset();
}

// A GUI thread that destroys an engine never waits for another engine's job,
// which may itself wait for that GUI thread.
TEST_F(ParameterJobThreads, CancellingDoesNotWaitForAnotherEnginesJob)
{
    auto other = MakeEngine();
    WaitingEditor editor;
    other->AttachGui(&editor);
    ASSERT_TRUE(PostThreadedLoad(*other, 0, "ask-other"));
    ASSERT_TRUE(editor.WaitUntilAsking());
    ASSERT_TRUE(PostThreadedLoad(*engine, 1, "never"));
    ReturnsWithin([&] { engine.reset(); });
    editor.Answer();
    ASSERT_TRUE(files.WaitForLoads(1));
    EXPECT_EQ((std::vector<std::string>{"ask-other"}), files.LoadedFiles());
    other->DetachGui(false);
    other.reset();
}

// The engine lets its editor go before it cancels: its own job's question
// takes the default answer, and the destruction ends.
TEST_F(ParameterJobThreads, DestroyingAnEngineWhoseJobWaitsForItsEditorReturns)
{
    WaitingEditor editor;
    engine->AttachGui(&editor);
    ASSERT_TRUE(PostThreadedLoad(*engine, 0, "ask-own"));
    ASSERT_TRUE(editor.WaitUntilAsking());
    ReturnsWithin([&] { engine.reset(); });
    EXPECT_EQ((std::vector<std::string>{"ask-own"}), files.LoadedFiles());
}

// An editor that only counts its busy calls, without a lock of its own, so
// that nothing but the engine orders its coming and going against the jobs.
class CountingBusyEditor final : public GuiServices {
public:
    void SetBusy(bool) override { calls.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<int> calls{0};
};

// The editor is attached and let go on the GUI thread while the worker
// unloads slots, whose unloads raise and lower its busy count.
TEST_F(ParameterJobThreads, AnEditorComesAndGoesWhileTheWorkerUnloadsSlots)
{
    CountingBusyEditor editor;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        ASSERT_NE(AddInstrument(*engine, s * 128), nullptr);
    ASSERT_TRUE(PostThreadedLoad(*engine, 0, "hold-first"));
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        ASSERT_TRUE(PostParameterJob(engine.get(), JobUnloadSlot, -1, Path(), s, 0, 0, 0.0f));
    ASSERT_TRUE(PostThreadedLoad(*engine, 1, "last"));
    files.Permit(1);
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (files.Loads().size() < 2 && std::chrono::steady_clock::now() < end) {
        engine->AttachGui(&editor);
        engine->DetachGui(false);
    }
    ASSERT_EQ(files.Loads().size(), 2u);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        EXPECT_EQ(engine->rack.GetSlot(s)->state, SlotEmpty) << s;
}

// An editor whose raise, or lowering, of its busy count from the worker
// lasts until the engine has let it go, and which records the calls in
// itself: a call that outlives it writes into freed memory.
class GatedBusyEditor final : public GuiServices {
public:
    GatedBusyEditor(Engine& engine, LetGoGate& gate, bool gatedBusy)
        : engine_(engine), gate_(gate), gatedBusy_(gatedBusy)
    {
    }
    ~GatedBusyEditor() { gate_.NoteDestroyed(); }

    void SetBusy(bool busy) override
    {
        if (busy != gatedBusy_) {
            calls_.push_back(busy);
            return;
        }
        gate_.Enter();
        gate_.HoldUntilLetGo(engine_);
        calls_.push_back(busy);
        gate_.Leave();
    }

private:
    Engine& engine_;
    LetGoGate& gate_;
    const bool gatedBusy_;
    std::vector<bool> calls_;
};

// The editor's thread lets the editor go and destroys it while a job on the
// worker is inside its busy call, raising or lowering: the destruction
// waits for that call, and the job's lowering of the count, after the
// detach, calls nothing.
TEST_F(ParameterJobThreads, AnEditorLetGoWhileTheWorkerChangesItsBusyCountOutlivesTheCall)
{
    size_t loads = 0;
    for (const bool gatedBusy : {true, false}) {
        SCOPED_TRACE(gatedBusy ? "raising" : "lowering");
        LetGoGate gate;
        auto* editor = new GatedBusyEditor(*engine, gate, gatedBusy);
        ASSERT_NE(AddInstrument(*engine, 0), nullptr);
        engine->AttachGui(editor);
        ASSERT_TRUE(PostParameterJob(engine.get(), JobUnloadSlot, -1, Path(), 0, 0, 0, 0.0f));
        ASSERT_TRUE(gate.WaitUntilEntered());
        // The load tells when the unload has ended. Jobs run in table
        // order, not in the order of posting, so it is posted only once the
        // unload runs: posted beside it, it could take an entry ahead of
        // the worker's sweep while the unload's lies behind, and run first.
        ASSERT_TRUE(PostThreadedLoad(*engine, 1, "after"));
        ReturnsWithin([&] {
            engine->DetachGui(false);
            delete editor;
        });
        EXPECT_TRUE(gate.Left());
        EXPECT_FALSE(gate.DestroyedWhileInside()) << "the editor was destroyed inside its busy call";
        // Its slot's loading mark goes last, when its job has left the table.
        ASSERT_TRUE(PollUntil([&] { return engine->loadingSlotsMask.load() == 0; }));
        ASSERT_EQ(files.Loads().size(), ++loads);
        EXPECT_EQ(engine->rack.GetSlot(0)->state, SlotEmpty);
    }
}

} // namespace
