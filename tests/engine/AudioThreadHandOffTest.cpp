// What the audio thread hands on to the parameter-job worker, the rate the
// host's first block brings, the writes that would suspend, reload or
// recompile, and its scripts' jobs, is posted without waiting for a lock:
// another thread may hold the job table (a post, a cancel, the worker's
// sweep) or the worker's event. A post the table cannot take now is made by
// a later call.
#include "engine/core/ParameterJobs.h"
#include "engine/model/Instrument.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/LockCounter.h"
#include "tests/support/ReturnsWithin.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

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

// The job table held on a thread of its own, as a post or the worker's
// sweep holds it.
class HeldJobTable : public HeldOnThread {
public:
    HeldJobTable()
        : HeldOnThread([] { ParameterJobTableLock().lock(); }, [] { ParameterJobTableLock().unlock(); },
                       "the job table was never free")
    {
    }
};

// Patch files that exist, in a folder of the run's own, removed with it.
class PatchFolder {
public:
    PatchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "scriptjobs-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            folder_ = pattern;
    }
    ~PatchFolder()
    {
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    PatchFolder(const PatchFolder&) = delete;
    PatchFolder& operator=(const PatchFolder&) = delete;

    // The file's path, the file made.
    std::string Make(const std::string& relative) const
    {
        const std::filesystem::path path = std::filesystem::path(folder_) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "patch";
        return path.string();
    }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

// Runs a render call's part on a thread of its own that becomes the audio
// thread, as a host's next call may come on another thread: a call that
// waits fails the test instead of hanging it. Counts the locks and
// allocations the action takes.
struct AudioThreadCall {
    template <typename F>
    void operator()(Engine& engine, F action)
    {
        ReturnsWithin([&] {
            engine.CaptureAudioThread();
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            const long allocationsBefore = ThreadAllocationCount();
            const long locksBefore = LockCount();
            CountLocks(true);
            action();
            CountLocks(false);
            locks += LockCount() - locksBefore;
            allocations += ThreadAllocationCount() - allocationsBefore;
        });
    }
    long locks = 0;
    long allocations = 0;
};

TEST(AudioThreadHandOffs, AScriptsJobsArePostedWithoutWaitingAndHandedOnInTheirOrderByLaterCalls)
{
    InstalledPatchFiles layer;
    auto engine = MakeEngine();
    PatchFolder patches;
    ASSERT_FALSE(patches.Folder().empty());
    const std::vector<std::string> names = {"first", "second", "third", "fourth"};
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(patches.Make(name));
    auto load = [&](int32_t n) { return engine->PostScriptJob(JobLoadPatch, -1, files[n].c_str(), 3, 0, 0, 0.0f); };
    AudioThreadCall audio;
    // A post made as the worker goes to sleep owes it the wake-up, and a
    // job meets the table busy while the worker's sweep holds it: the
    // host's later render calls give the one and hand on the other, so the
    // waits make them too.
    auto loaded = [&](size_t count) {
        return PollUntil([&] {
            audio(*engine, [&] { engine->UpdateTempo(nullptr); });
            return layer.files.Loads().size() >= count;
        });
    };
    {
        HeldJobTable held;
        audio(*engine, [&] {
            EXPECT_TRUE(load(0));
            EXPECT_TRUE(load(1));
        });
        EXPECT_EQ(0u, engine->loadingSlotsMask.load()) << "the held table took no job";
    }
    // The next job goes behind those that wait: it hands them on first.
    audio(*engine, [&] { EXPECT_TRUE(load(2)); });
    EXPECT_TRUE(loaded(3));
    {
        HeldJobTable held;
        audio(*engine, [&] { EXPECT_TRUE(load(3)); });
    }
    // With no job after it, the next render call hands it on.
    audio(*engine, [&] { engine->UpdateTempo(nullptr); });
    EXPECT_TRUE(loaded(4));
    EXPECT_EQ(names, layer.files.LoadedFiles());
    EXPECT_EQ(0, audio.locks);
    EXPECT_EQ(0, audio.allocations);
}

// However long another thread holds the table, the jobs the audio thread's
// scripts post meanwhile wait for it, in their order, as long as the table
// would have had room for them: a job is dropped only where the jobs in the
// table and those waiting fill its entries.
TEST(AudioThreadHandOffs, AScriptsJobsWaitWhileTheTableHasRoomForThemAndAreDroppedWhereItWouldBeFull)
{
    InstalledPatchFiles layer;
    auto engine = MakeEngine();
    PatchFolder patches;
    ASSERT_FALSE(patches.Folder().empty());
    std::vector<std::string> names;
    std::vector<std::string> files;
    for (int32_t n = 0; n < 100; ++n) {
        names.push_back("many-" + std::to_string(n));
        files.push_back(patches.Make(names.back()));
    }
    auto load = [&](const std::string& file) {
        return engine->PostScriptJob(JobLoadPatch, -1, file.c_str(), 3, 0, 0, 0.0f);
    };
    AudioThreadCall audio;
    // Render calls until the worker has loaded count files: each hands on
    // what waits and gives a wake-up a post owes.
    auto renderUntilLoaded = [&](size_t count) {
        return PollUntil([&] {
            audio(*engine, [&] { engine->UpdateTempo(nullptr); });
            return layer.files.Loads().size() >= count;
        });
    };
    {
        HeldJobTable held;
        audio(*engine, [&] {
            for (const std::string& file : files)
                EXPECT_TRUE(load(file)) << file;
        });
    }
    ASSERT_TRUE(renderUntilLoaded(names.size()));
    EXPECT_EQ(names, layer.files.LoadedFiles());
    // The worker frees a load's entry after the file has loaded: the entries
    // counted below start from an empty table.
    ASSERT_TRUE(PollUntil([] { return ParameterJobsInUse() == 0; }));

    // The worker held, the table keeps two entries free: two loads wait for
    // them, the next two are dropped. Another thread's post takes one of the
    // two meanwhile: the second load waits for an entry the worker frees.
    std::vector<std::string> last;
    for (int32_t n = 0; n < 4; ++n)
        last.push_back(patches.Make("last-" + std::to_string(n)));
    {
        HeldWorker heldWorker(engine->loadMutex);
        for (int32_t n = 0; n < ParameterJobCount - 2; ++n)
            ASSERT_TRUE(PostParameterJob(engine.get(), JobResetVoices, -1, Path(), InstrumentRack::SlotCount, 0, 0,
                                         0.0f));
        {
            HeldJobTable held;
            audio(*engine, [&] {
                EXPECT_TRUE(load(last[0]));
                EXPECT_TRUE(load(last[1]));
                EXPECT_FALSE(load(last[2]));
                EXPECT_FALSE(load(last[3]));
            });
        }
        ASSERT_TRUE(PostParameterJob(engine.get(), JobResetVoices, -1, Path(), InstrumentRack::SlotCount, 0, 0, 0.0f));
        audio(*engine, [&] { engine->UpdateTempo(nullptr); });
        EXPECT_FALSE(engine->waitingScriptJobs.Empty()) << "the full table left the second load waiting";
    }
    ASSERT_TRUE(renderUntilLoaded(names.size() + 2));
    EXPECT_TRUE(engine->waitingScriptJobs.Empty());
    ASSERT_TRUE(PollUntil([] { return ParameterJobsInUse() == 0; }));
    std::vector<std::string> expected = names;
    expected.insert(expected.end(), {"last-0", "last-1"});
    EXPECT_EQ(expected, layer.files.LoadedFiles());
    EXPECT_EQ(0, audio.locks);
    EXPECT_EQ(0, audio.allocations);
}

// The audio thread's script jobs run in the order posted even when the later
// one takes an entry ahead of the worker's sweep and the earlier one waits
// behind it.
TEST(AudioThreadHandOffs, AScriptsJobsRunInTheOrderPostedWhereverTheTableTakesThem)
{
    InstalledPatchFiles layer;
    auto engine = MakeEngine();
    PatchFolder patches;
    ASSERT_FALSE(patches.Folder().empty());
    const std::string first = patches.Make("script-first");
    const std::string second = patches.Make("script-second");
    auto postLoad = [&](const std::string& name) {
        return PostParameterJob(engine.get(), JobLoadPatch, -1, JobFile(name), 1, 0, 0, 0.0f);
    };
    AudioThreadCall audio;
    // Posted by the audio thread's script; a post that found the table held
    // by the worker's sweep is handed on until it is in.
    auto postScriptLoad = [&](const std::string& file) {
        audio(*engine, [&] { EXPECT_TRUE(engine->PostScriptJob(JobLoadPatch, -1, file.c_str(), 1, 0, 0, 0.0f)); });
        return PollUntil([&] {
            bool posted = false;
            audio(*engine, [&] {
                engine->HandOnScriptJobs();
                posted = engine->waitingScriptJobs.Empty();
            });
            return posted;
        });
    };
    // The worker waits in entry 3, entries 0..2 free behind it.
    ASSERT_TRUE(postLoad("hold-0"));
    ASSERT_TRUE(layer.files.WaitForStart("hold-0"));
    ASSERT_TRUE(postLoad("early-1"));
    ASSERT_TRUE(postLoad("early-2"));
    ASSERT_TRUE(postLoad("hold-3"));
    layer.files.Permit(1);
    ASSERT_TRUE(layer.files.WaitForStart("hold-3"));
    ASSERT_TRUE(PollUntil([&] { return engine->pendingSlotLoads[1].load() == 1; }));
    // The first script load takes entry 0, behind the sweep; two loads fill
    // 1 and 2, so the second takes entry 4, ahead of it.
    ASSERT_TRUE(postScriptLoad(first));
    ASSERT_TRUE(postLoad("into-1"));
    ASSERT_TRUE(postLoad("into-2"));
    ASSERT_TRUE(postScriptLoad(second));
    layer.files.Permit(1);
    ASSERT_TRUE(layer.files.WaitForLoads(8));
    EXPECT_EQ((std::vector<std::string>{"hold-0", "early-1", "early-2", "hold-3", "script-first", "script-second",
                                        "into-1", "into-2"}),
              layer.files.LoadedFiles());
}

// A script holds an event back while the slot it loads into is loading: a
// load that waits for the table makes its slot loading from the moment it
// waits, until the load the table took has ended.
TEST(AudioThreadHandOffs, AScriptsLoadThatWaitsForTheTableHoldsBackTheEventsForItsSlot)
{
    InstalledPatchFiles layer;
    auto engine = MakeEngine();
    PatchFolder patches;
    ASSERT_FALSE(patches.Folder().empty());
    const std::string file = patches.Make("hold");
    InputEvent event;
    event.Reset();
    event.type = EventNoteOn;
    event.data1 = 60;
    event.data2 = 100;
    event.slotSet = uint64_t(1) << 3;
    auto dispatched = [&] {
        bool taken = false;
        AudioThreadCall audio;
        audio(*engine, [&] { taken = engine->DispatchInputEvent(event); });
        return taken;
    };
    AudioThreadCall audio;
    {
        HeldJobTable held;
        audio(*engine, [&] { EXPECT_TRUE(engine->PostScriptJob(JobLoadPatch, -1, file.c_str(), 3, 0, 0, 0.0f)); });
        EXPECT_FALSE(dispatched()) << "the waiting load's slot is loading";
        EXPECT_EQ(1, event.waiting);
    }
    audio(*engine, [&] { engine->UpdateTempo(nullptr); });
    ASSERT_TRUE(layer.files.WaitForStart("hold"));
    EXPECT_FALSE(dispatched()) << "the running load's slot is loading";
    layer.files.Permit(1);
    ASSERT_TRUE(PollUntil([&] { return engine->loadingSlotsMask.load() == 0; }));
    EXPECT_TRUE(dispatched()) << "the slot is loaded";
    EXPECT_EQ(0, event.waiting);
}

// A path is held whole in the job, never cut: one of the scripts' longest
// texts reaches the worker whole; a longer one is refused with a message.
TEST(AudioThreadHandOffs, AScriptsPathIsPostedWholeOrRefusedWithAMessage)
{
    InstalledPatchFiles layer;
    auto engine = MakeEngine();
    PatchFolder patches;
    ASSERT_FALSE(patches.Folder().empty());
    // Folders of 100 characters, then a file name that makes the length.
    auto pathOf = [&](std::size_t length) {
        std::string relative = std::string(100, 'f') + "/" + std::string(100, 'g') + "/";
        const std::size_t used = patches.Folder().size() + 1 + relative.size();
        relative += "long-" + std::string(length - used - 5, 'n');
        return relative;
    };
    const std::string whole = patches.Make(pathOf(ScriptJobPathLimit));
    ASSERT_EQ(ScriptJobPathLimit, whole.size());
    const std::string longer = patches.Make(pathOf(ScriptJobPathLimit + 1));
    AudioThreadCall audio;
    audio(*engine, [&] { EXPECT_TRUE(engine->PostScriptJob(JobLoadPatch, -1, whole.c_str(), 3, 0, 0, 0.0f)); });
    ASSERT_TRUE(layer.files.WaitForLoads(1));
    EXPECT_EQ(std::filesystem::path(whole).filename().string(), layer.files.LoadedFiles()[0]);
    struct Case {
        int32_t kind;
        const char* message;
    };
    const Case cases[] = {
        {JobLoadPatch, "SCRIPT WARNING: patch file path too long"},
        {JobLoadImpulseResponse, "SCRIPT WARNING: IR sample path too long"},
    };
    for (const Case& c : cases) {
        audio(*engine, [&] { EXPECT_FALSE(engine->PostScriptJob(c.kind, -1, longer.c_str(), 4, 1, 0, 0.0f)); });
        String text;
        ASSERT_EQ(1, engine->TakeStatusText(text)) << c.message;
        EXPECT_STREQ(c.message, text.Text());
    }
    EXPECT_EQ(0u, engine->loadingSlotsMask.load()) << "the longer path took no job";
    EXPECT_EQ(1u, layer.files.LoadedFiles().size());
}

} // namespace
