// The cost of the host adapter: one host block through the kit's render
// entry, the host interface and the plug-in instance into the engine, beside
// the engine's own block alone, with no voices sounding, in ns per block.
#include "bench/BenchFolder.h"
#include "engine/core/Engine.h"
#include "platform/rtas/PlugInKitTable.h"
#include "rtas/ModuleMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" const void* _PI_GetRoutineDescriptor(int32_t selector);

namespace {

constexpr int32_t Outputs = 16;
// Only the address of this byte matters: it stands in for the module handle, the same one at
// attach and detach.
const char ModuleToken = 0;

int32_t AnswerGestalt(void*, uint32_t selector) { return selector == KitFourCC("vqta") ? 1 : 0; }

// The module started as a host loads it, with private settings.
struct LoadedModule {
    // The order counts: folders, settings file and environment are in place before the attach, so
    // nothing it reads from them comes from the user's own settings.
    LoadedModule()
    {
        root = MakeBenchFolder("host_bench");
        std::filesystem::create_directories(root + "/user");
        std::filesystem::create_directories(root + "/machine");
        std::filesystem::create_directories(root + "/install");
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before the module starts.
        std::ofstream(root + "/machine/settings.conf") << "[Vantrel2]\nInstallDir=sz:" << root << "/install\n";
        setenv("VANTREL_SETTINGS_DIR", (root + "/user").c_str(), 1);
        setenv("VANTREL_MACHINE_SETTINGS_DIR", (root + "/machine").c_str(), 1);
        DllMain(&ModuleToken, ModuleProcessAttach);
        kit = static_cast<const KitEntryTable*>(_PI_GetRoutineDescriptor(KitEntryTableSelector));
        KitHostServices services{&AnswerGestalt, nullptr, nullptr, 4};
        kit->SetHostServices(&services);
    }
    ~LoadedModule() { DllMain(&ModuleToken, ModuleProcessDetach); }

    std::string root;
    const KitEntryTable* kit;
};

LoadedModule& Module()
{
    // Built at the first call and kept until the process exits, so the module attaches once
    // however many benchmarks and sizes run.
    static LoadedModule module;
    return module;
}

void HostBlock(benchmark::State& state)
{
    const KitEntryTable& kit = *Module().kit;
    int32_t frames = int32_t(state.range(0));
    int32_t error = 0;
    KitProcessHandle* process = kit.CreateProcess(KitFourCC("ovSS"), &error);
    kit.SetSampleRate(process, 44100);
    std::vector<float> buffers(size_t(Outputs) * size_t(frames));
    float* outputs[Outputs];
    // The channels lie one after another in a single buffer: at 512 frames, channel 3 starts at
    // sample 1536.
    for (int32_t c = 0; c < Outputs; ++c)
        outputs[c] = buffers.data() + size_t(c) * size_t(frames);
    KitTransport transport{1, 0, 120.0, 4, 4, 0, 0, 0};
    int64_t position = 0;
    for (auto _ : state) {
        // Set for each block inside the timed loop, so its cost counts as part of the host block.
        kit.SetTransport(process, &transport);
        KitRenderCall call{nullptr, 0, outputs, Outputs, frames, frames, 0, position, 0};
        kit.Render(process, &call);
        // Successive blocks join without a gap: at 512 frames the positions run 0, 512, 1024.
        position += frames;
        benchmark::DoNotOptimize(buffers.data());
    }
    kit.DeleteProcess(process);
}

void BareEngineBlock(benchmark::State& state)
{
    // Called for its effect alone: the module is attached and the private settings are in place
    // before the engine is built, even when this benchmark runs first.
    Module();
    int32_t frames = int32_t(state.range(0));
    Engine engine;
    engine.SetSampleRate(44100);
    engine.LoadOutputConfiguration();
    std::vector<float> buffers(size_t(Outputs) * size_t(frames));
    // Entries past the first 16 stay null.
    float* outputs[Engine::HostOutputCount] = {};
    for (int32_t c = 0; c < Outputs; ++c)
        outputs[c] = buffers.data() + size_t(c) * size_t(frames);
    for (auto _ : state) {
        // A block longer than the engine's maximum is rendered in pieces, the last taking what
        // remains, so one iteration still covers the same frames as one host block.
        for (int32_t done = 0; done < frames; done += Engine::MaxBlockFrames)
            engine.ProcessBlock(outputs, 0, std::min(frames - done, Engine::MaxBlockFrames));
        benchmark::DoNotOptimize(buffers.data());
    }
}

BENCHMARK(BareEngineBlock)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(HostBlock)->Arg(64)->Arg(512)->Arg(4096);

} // namespace
