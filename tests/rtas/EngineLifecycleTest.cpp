/*
 * Creates and deletes plug-in instances through the test host and checks what each step leaves in
 * the module. The first test compares engine count, worker state, thread count and model heap size
 * with a baseline taken before the instances exist. The other two set a sample rate first, then
 * check the links between engine and editor controller, and how one bypass is taken and given
 * back.
 */
#include "VantrelUI/base/Preferences.h"
#include "engine/core/ParameterJobs.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "VantrelUI/frame/MainController.h"
#include "rtas/PlugInInstance.h"
#include "rtas/SamplerEditor.h"
#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Linux lists one directory entry per live thread of the process here, and the iterator skips the
// dot entries, so the number of entries is the thread count.
int CountThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

} // namespace

TEST(EngineLifecycle, DestroyingTheInstancesGivesBackMemoryAndThreads)
{
    KitHost host;
    // A first instance made and gone, for what the module makes once.
    host.Delete(host.Create());
    // The baselines come after the warm-up instance, or what the module allocates once and keeps
    // would look like a leak at the end.
    int64_t modelBytes = ModelHeap->GetUsedSize();
    int threads = CountThreads();
    ASSERT_EQ(Engine::GetEngineCount(), 0);
    ASSERT_FALSE(IsParameterJobWorkerRunning());

    KitProcessHandle* first = host.Create();
    KitProcessHandle* second = host.Create();
    host.kit.SetSampleRate(first, 44100);
    host.kit.SetSampleRate(second, 48000);
    EXPECT_EQ(Engine::GetEngineCount(), 2);
    EXPECT_TRUE(IsParameterJobWorkerRunning());
    int helpers = GetPreferences().UsesMultiProcessorRendering() ? 1 : 0;
    // The worker is one thread shared by both engines, while helpers count per engine: with
    // multi-processor rendering on, two instances add 1 + 2 = 3 threads, and without it just 1.
    EXPECT_EQ(CountThreads(), threads + 1 + 2 * helpers);

    host.Delete(first);
    EXPECT_EQ(Engine::GetEngineCount(), 1);
    // The shared worker must outlast the first deletion and stop with the last engine.
    EXPECT_TRUE(IsParameterJobWorkerRunning());
    EXPECT_EQ(CountThreads(), threads + 1 + helpers);

    host.Delete(second);
    EXPECT_EQ(Engine::GetEngineCount(), 0);
    EXPECT_FALSE(IsParameterJobWorkerRunning());
    EXPECT_EQ(CountThreads(), threads);
    EXPECT_EQ(ModelHeap->GetUsedSize(), modelBytes);
}

// The GUI services the engine is given are the editor's main controller.
TEST(EngineLifecycle, TheEditorIsAttachedWhenTheRateIsFirstSet)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    Engine* engine = KitHost::EngineOf(process);
    EXPECT_EQ(engine->guiServices, nullptr);
    host.kit.SetSampleRate(process, 44100);
    MainController* controller = KitHost::Native(process)->GetSynth()->GetSamplerEditor()->GetController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(engine->guiServices, static_cast<GuiServices*>(controller));
    EXPECT_EQ(controller->GetContext().GetEngine(), engine);
    EXPECT_EQ(controller->GetPlugInInstance(), engine->hostObject);
    EXPECT_EQ(engine->hostPorts[0].enginePort, 0);
    EXPECT_STREQ(engine->hostPorts[0].name.Text(), "from host");
    EXPECT_EQ(engine->hostMidiOutPortCount, 1);
    EXPECT_STREQ(engine->outputConfigFileName.Text(), "outputs_rtas.cfg");

    // Detaching with false clears the engine's pointer but leaves the controller's context bound
    // to the engine, so the same controller can be attached again below.
    EXPECT_FALSE(engine->DetachGui(false));
    EXPECT_EQ(engine->guiServices, nullptr);
    EXPECT_EQ(controller->GetContext().GetEngine(), engine);
    engine->AttachGui(controller);
    EXPECT_EQ(engine->guiServices, static_cast<GuiServices*>(controller));
    EXPECT_TRUE(engine->DetachGui(true));
    EXPECT_EQ(engine->guiServices, nullptr);
}

// What the instance does when its editor goes: its host interface renders
// silence from then on, one bypass more.
TEST(EngineLifecycle, DisablingTheInstancesProcessingBypassesItsHostInterfaceOnce)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    SamplerSynth* synth = KitHost::Native(process)->GetSynth();
    auto* instance = dynamic_cast<PlugInInstance*>(synth->GetProcessor());
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(synth->IsReady());
    instance->DisableProcessing();
    EXPECT_FALSE(synth->IsReady());
    // Lifting a single bypass must be enough to be ready again; a second one taken by
    // DisableProcessing would keep the synth unready here.
    synth->SetBypass(false);
    EXPECT_TRUE(synth->IsReady());
}
