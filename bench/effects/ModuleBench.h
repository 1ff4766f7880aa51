#pragma once
// What the effect benchmarks share: stereo channel buffers, the heaps, the
// report in nanoseconds per frame, and the runs of a module and of a LADSPA
// plugin doing the same job.

#include "bench/effects/LadspaHost.h"
#include "dsp/src/SimdFlag.h"
#include "effects/base/DspModule.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/SystemInfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

inline constexpr int32_t MaxFrames = 1024;
inline constexpr float Rate = 48000.0f;

struct alignas(16) Channel {
    float data[MaxFrames];
};

// The input and output channels of one run, the outputs set off from the
// inputs by a cache line so that loads and stores of one frame do not fall
// on the same offset within a 4 KiB page (which slows both sides alike).
struct Channels {
    Channel in[2];
    float gap[16];
    Channel out[2];
};

inline void StartHeaps()
{
    static const bool started = [] {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        InitMemorySystem();
        // As the module start-up sets it.
        SseAvailable = (OV::GP::SystemInfo.featureFlags & OV::GP::FeatureSse) != 0;
        return true;
    }();
    (void)started;
}

inline void Fill(Channel& c, int32_t seed)
{
    for (int32_t i = 0; i < MaxFrames; ++i)
        c.data[i] = 0.8f * std::sin(0.01f * float(i * (seed + 3)));
}

inline void ReportNsPerFrame(benchmark::State& state, int32_t frames)
{
    state.counters["ns/frame"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What a module's run feeds it: the same signal block after block, the
// signal copied in afresh before each block (for modules that change their
// inputs in place), or silence after a second of the signal (the tail).
enum class ModuleInput { Signal, FreshSignal, SilentTail };

// A stereo module on two channel buffers, set up as the module management
// does; the output goes to other buffers than the input (as the plugins'
// do) so that the signal never decays into denormals.
// configure, when given, applies settings that a rate change resets.
inline void RunModule(benchmark::State& state, DspModule& module, int32_t classId,
                      const std::function<void(DspModule&)>& configure = {}, ModuleInput feed = ModuleInput::Signal)
{
    StartHeaps();
    const int32_t frames = int32_t(state.range(0));
    std::vector<float> scratch(DspModule::ScratchFloats);
    Channels io;
    Channel* in = io.in;
    Channel* out = io.out;
    Channel source[2];
    Fill(source[0], 0);
    Fill(source[1], 1);
    in[0] = source[0];
    in[1] = source[1];
    module.classId = classId;
    module.SetSampleRate(Rate);
    module.ClearState();
    if (configure)
        configure(module);
    module.SetChannelCount(2);
    module.SetScratchMemory(scratch.data());
    if (module.UsesOwnBuffers())
        module.ProcessPerChannel(0, 2);
    module.currentOutLevel = module.outLevel;
    module.currentOutLevelDry = module.outLevelDry;
    for (int32_t c = 0; c < 2; ++c) {
        module.SetInput(in[c].data, c);
        module.SetOutput(out[c].data, c);
    }
    module.SetBlockLength(frames);
    if (feed == ModuleInput::SilentTail) {
        for (int32_t done = 0; done < int32_t(Rate); done += frames) {
            in[0] = source[0];
            in[1] = source[1];
            module.Process(0, true);
        }
        in[0] = in[1] = Channel{};
    }
    for (auto _ : state) {
        // Only the block's frames: the peers pay for no copy at all.
        if (feed == ModuleInput::FreshSignal)
            for (int32_t c = 0; c < 2; ++c)
                std::copy_n(source[c].data, frames, in[c].data);
        module.Process(0, true);
        benchmark::ClobberMemory();
    }
    ReportNsPerFrame(state, frames);
}

// The same stereo job through LADSPA instances: one per channel for mono
// plugins, one for a stereo plugin.
inline void RunPlugin(benchmark::State& state, const char* library, const char* label, bool stereo,
               const std::function<void(LadspaPlugin&)>& setUp)
{
    const int32_t frames = int32_t(state.range(0));
    Channels io;
    Channel* in = io.in;
    Channel* out = io.out;
    Fill(in[0], 0);
    Fill(in[1], 1);
    std::vector<std::unique_ptr<LadspaPlugin>> plugins;
    for (int32_t k = 0; k < (stereo ? 1 : 2); ++k) {
        plugins.push_back(std::make_unique<LadspaPlugin>(library, label, (unsigned long)Rate));
        if (!plugins.back()->Loaded()) {
            state.SkipWithError("plugin missing (scripts/setup installs swh-plugins and tap-plugins)");
            return;
        }
        setUp(*plugins.back());
        if (stereo)
            plugins.back()->ConnectAudio({in[0].data, in[1].data}, {out[0].data, out[1].data});
        else
            plugins.back()->ConnectAudio({in[k].data}, {out[k].data});
    }
    for (auto _ : state) {
        for (auto& p : plugins)
            p->Run((unsigned long)frames);
        benchmark::ClobberMemory();
    }
    ReportNsPerFrame(state, frames);
}
