// A load on another thread than the editor's (a host's state load, a patch
// load that asks) asks the editor about the samples it names that are
// missing: the editor's thread lets the editor go while the question waits
// for it, and destroys it at once. The detach does not wait for the answer,
// the load is refused as a cancel refuses it, and the editor goes only once
// the load has left it.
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
#include <filesystem>
#include <functional>
#include <memory>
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
