// A load on another thread than the editor's (a host's state load, a patch
// load that asks) asks the editor about the samples it names that are
// missing: the editor's thread lets the editor go while the question waits
// for it, and destroys it at once. The detach does not wait for the answer,
// the load is refused as a cancel refuses it, and the editor goes only once
// the load has left it.
#include "engine/core/ParameterJobs.h"
#include "engine/model/Instrument.h"
#include "formats/PatchFileLayer.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Streams/MemoryStream.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/WaitingRequestEditor.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

TEST(StateRequestThreads, AnEditorLetGoWhileALoadsMissingSamplesWaitForItRefusesTheLoadAndOutlivesIt)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 3000, 44100, 1);
    auto source = MakeEngine();
    Instrument* played = AddInstrument(*source, 0);
    played->EnsureGroup();
    ASSERT_EQ(source->LoadZoneSample(0, played->AddZone(0), NativePath(samples[0]), Path(), false, true, true),
              ZoneSampleLoaded);
    const uint8_t* data = nullptr;
    const int32_t size = source->WriteStateStream(-1, data);
    ASSERT_GT(size, 0);
    const std::string image(reinterpret_cast<const char*>(data), std::size_t(size));
    const Path multi = NativePath(scratch / "set.vqm");
    ASSERT_EQ(source->SavePatchFile(-1, multi, Path(), 0, false, true, -1, false), 0);
    std::filesystem::remove(samples[0]);

    struct Case {
        const char* what;
        std::function<bool(Engine&)> load;
    };
    const Case cases[] = {
        {"the host's state",
         [&](Engine& engine) {
             return engine.LoadState(reinterpret_cast<const uint8_t*>(image.data()), int32_t(image.size()));
         }},
        {"a multi loaded asking", [&](Engine& engine) {
             return engine.LoadPatchFile(-1, multi, false, false, false, false, false, nullptr) == PatchLoaded;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = MakeEngine();
        AddInstrument(*engine, 3 * 128)->EnsureGroup();
        auto editor = std::make_unique<WaitingRequestEditor>();
        engine->AttachGui(editor.get());
        MessageCapture capture;
        bool loaded = true;
        std::thread loading([&] { loaded = c.load(*engine); });
        ASSERT_TRUE(editor->WaitUntilAsked());
        engine->DetachGui(true);
        editor.reset();
        loading.join();
        EXPECT_FALSE(loaded);
        EXPECT_NE(engine->rack.GetInstrument(3 * 128), nullptr) << "the rack is as it was";
    }
}

// A job's load on another thread holds the load lock and waits for the
// editor's answer while the host restores a state on the editor's thread
// (the test's): the editor is told that its thread waits, the job's
// question takes no, and the state is restored after the job.
TEST(StateRequestThreads, AStateRestoredOnTheEditorsThreadWhileAJobsLoadAsksTheEditorEndsTheQuestion)
{
    InstallPatchFileServices();
    auto source = MakeEngine();
    AddInstrument(*source, 5 * 128)->EnsureGroup();
    const uint8_t* data = nullptr;
    const int32_t size = source->WriteStateStream(-1, data);
    ASSERT_GT(size, 0);
    const std::string image(reinterpret_cast<const char*>(data), std::size_t(size));

    auto engine = MakeEngine();
    WaitingRequestEditor editor;
    engine->AttachGui(&editor);
    bool answer = true;
    std::thread job([&] {
        std::lock_guard<std::recursive_mutex> load(engine->loadMutex);
        answer = engine->AskYesNo("Go on?");
    });
    ASSERT_TRUE(editor.WaitUntilAsked());
    EXPECT_TRUE(engine->LoadState(reinterpret_cast<const uint8_t*>(image.data()), int32_t(image.size())));
    job.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(editor.WaitingForLoad(), 0) << "the editor was not told that the wait ended";
    EXPECT_NE(engine->rack.GetInstrument(5 * 128), nullptr);
    engine->DetachGui(true);
}

// The host asks for its state, on the editor's thread, while a load on
// another thread asks the editor about its missing samples: the state is
// refused at once (nothing written, 0 answered), as it is while any loader
// works, and the load still waits for its answer. Once the load has ended
// the state is written again.
TEST(StateRequestThreads, TheHostsStateIsRefusedWhileALoadOnAnotherThreadWorks)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 3000, 44100, 1);
    auto source = MakeEngine();
    Instrument* played = AddInstrument(*source, 0);
    played->EnsureGroup();
    ASSERT_EQ(source->LoadZoneSample(0, played->AddZone(0), NativePath(samples[0]), Path(), false, true, true),
              ZoneSampleLoaded);
    const Path multi = NativePath(scratch / "set.vqm");
    ASSERT_EQ(source->SavePatchFile(-1, multi, Path(), 0, false, true, -1, false), 0);
    std::filesystem::remove(samples[0]);

    auto engine = MakeEngine();
    AddInstrument(*engine, 3 * 128)->EnsureGroup();
    auto editor = std::make_unique<WaitingRequestEditor>();
    engine->AttachGui(editor.get());
    MessageCapture capture;
    std::atomic<bool> ended{false};
    std::thread loading([&] {
        engine->LoadPatchFile(-1, multi, false, false, false, false, false, nullptr);
        ended = true;
    });
    ASSERT_TRUE(editor->WaitUntilAsked());
    EXPECT_EQ(engine->GetStateSize(), 0);
    OV::GP::MemoryStream stream;
    stream.OpenGrowable(OV::GP::StreamModeReadWrite, 16, 1.0f);
    OV::GP::BinaryWriter writer(&stream);
    EXPECT_FALSE(engine->GetState(writer));
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_FALSE(ended) << "the state waited for the load";
    EXPECT_EQ(editor->WaitingForLoad(), 0);
    engine->DetachGui(true);
    editor.reset();
    loading.join();
    EXPECT_GT(engine->GetStateSize(), 0);
}

namespace {

// An editor that, the first time a loader makes it busy (with the loader's
// lock held and its work not yet begun), has the host ask for its state on
// a thread of the host's and waits for the answer.
class StateAskingEditor final : public GuiServices {
public:
    explicit StateAskingEditor(Engine& engine) : engine_(engine) {}
    ~StateAskingEditor()
    {
        if (host_.joinable())
            host_.join();
    }

    void SetBusy(bool busy) override
    {
        std::unique_lock<std::mutex> guard(mutex_);
        depth_ += busy ? 1 : -1;
        if (depth_ == 0)
            ended_ = true;
        changed_.notify_all();
        // Only the first busy asks: a loader may be busy again after the
        // test's thread has joined the host's.
        if (!busy || asking_)
            return;
        asking_ = true;
        host_ = std::thread([this] {
            const int32_t size = engine_.GetStateSize();
            std::lock_guard<std::mutex> hold(mutex_);
            size_ = size;
            answered_ = true;
            changed_.notify_all();
        });
        answeredInTheLoad_ = changed_.wait_for(guard, HangCeiling, [this] { return answered_; });
    }

    // The loader's work has ended; then the host's question has its answer.
    bool WaitUntilEnded()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!changed_.wait_for(guard, HangCeiling, [this] { return ended_; }))
            return false;
        guard.unlock();
        if (host_.joinable())
            host_.join();
        return true;
    }
    bool Asked()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return host_.joinable() || answered_;
    }
    bool AnsweredInTheLoad() const { return answeredInTheLoad_; }
    int32_t Size() const { return size_; }

private:
    Engine& engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread host_;
    int32_t depth_ = 0;
    bool ended_ = false;
    bool asking_ = false;
    bool answered_ = false;
    bool answeredInTheLoad_ = false;
    int32_t size_ = -1;
};

} // namespace

// Every loader is counted in before it takes the load lock: the host's
// state asked for once the lock is the loader's, and before the loader's
// own work begins, is refused at once as during the load itself.
TEST(StateRequestThreads, TheHostsStateIsRefusedFromTheMomentALoaderHoldsTheLoadLock)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    const std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 3000, 44100, 1);
    std::string instrumentFile;
    {
        auto source = MakeEngine();
        AddInstrument(*source, 0)->EnsureGroup();
        instrumentFile = scratch / "one.vqi";
        ASSERT_EQ(source->WriteInstrumentFile(0, NativePath(instrumentFile)), 0);
    }
    constexpr int32_t Slot = 2;
    struct Case {
        const char* what;
        // Starts the load; the test's thread is the editor's and the host's.
        std::function<std::thread(Engine&)> start;
    };
    const Case cases[] = {
        {"a script's load on the worker",
         [&](Engine& engine) {
             EXPECT_TRUE(PostParameterJob(&engine, JobLoadPatch, -1, NativePath(instrumentFile), Slot, 0, 0, 0.0f));
             return std::thread();
         }},
        {"a script's return to the default multi on the worker",
         [&](Engine& engine) {
             EXPECT_TRUE(PostParameterJob(&engine, JobUnloadSlot, -1, Path(), -1, 0, 0, 0.0f));
             return std::thread();
         }},
        {"a new default instrument",
         [&](Engine& engine) {
             return std::thread([&engine] { engine.CreateDefaultInstrument(Slot * InstrumentRack::ProgramCount); });
         }},
        {"samples dropped on a program", [&](Engine& engine) {
             return std::thread([&engine, &samples] {
                 engine.CreateInstrumentFromSamples(Slot * InstrumentRack::ProgramCount, {NativePath(samples[0])});
             });
         }},
        // Its re-save pass empties the rack for each patch it re-saves (one
        // without a header), before the patch is read.
        {"a batch re-save", [&](Engine& engine) {
             return std::thread([&engine, &scratch] {
                 const std::string resaved = scratch / "resaved.vqi";
                 std::ofstream(resaved) << "<?xml version=\"1.0\"?>\n";
                 std::vector<Path> patches = {NativePath(resaved)};
                 engine.ResavePatches(NativePath(scratch.Path()), false, nullptr, patches, 1);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = MakeEngine();
        AddInstrument(*engine, 3 * 128)->EnsureGroup();
        StateAskingEditor editor(*engine);
        engine->AttachGui(&editor);
        std::thread loading = c.start(*engine);
        EXPECT_TRUE(editor.WaitUntilEnded());
        if (loading.joinable())
            loading.join();
        // Until the worker's job has let its lock and its count go.
        CancelParameterJobs(engine.get());
        EXPECT_TRUE(editor.Asked());
        EXPECT_TRUE(editor.AnsweredInTheLoad()) << "the state waited for the loader";
        EXPECT_EQ(editor.Size(), 0);
        engine->DetachGui(true);
        EXPECT_GT(engine->GetStateSize(), 0);
    }
}
