// Nanoseconds per stereo frame of each effect module beside a LADSPA plugin
// doing the same job, in blocks of 64 and 1024 frames: the gainer and the
// inverter beside "amp" (one instance per channel), the saturation beside
// "shaper", the stereo modeller beside "matrixSpatialiser". Also the output
// stage with a moving and a still level, plain and SSE.
#include "bench/effects/LadspaHost.h"
#include "dsp/src/SimdFlag.h"
#include "effects/DistortionDsp.h"
#include "effects/GainerDsp.h"
#include "effects/InverterDsp.h"
#include "effects/LimiterDsp.h"
#include "effects/LoFiDsp.h"
#include "effects/ModuleClassId.h"
#include "effects/SaturationDsp.h"
#include "effects/StereoModellerDsp.h"
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/MemorySystem.h"
#include "gp/src/Common/SystemInfo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int32_t MaxFrames = 1024;
constexpr float Rate = 48000.0f;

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

void StartHeaps()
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

void Fill(Channel& c, int32_t seed)
{
    for (int32_t i = 0; i < MaxFrames; ++i)
        c.data[i] = 0.8f * std::sin(0.01f * float(i * (seed + 3)));
}

void ReportNsPerFrame(benchmark::State& state, int32_t frames)
{
    state.counters["ns/frame"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A stereo module on two channel buffers, set up as the module management
// does; the output goes to other buffers than the input (as the plugins'
// do) so that the signal never decays into denormals.
// configure, when given, applies settings that a rate change resets.
void RunModule(benchmark::State& state, DspModule& module, int32_t classId,
               const std::function<void(DspModule&)>& configure = {})
{
    StartHeaps();
    const int32_t frames = int32_t(state.range(0));
    std::vector<float> scratch(DspModule::ScratchFloats);
    Channels io;
    Channel* in = io.in;
    Channel* out = io.out;
    Fill(in[0], 0);
    Fill(in[1], 1);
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
    for (auto _ : state) {
        module.Process(0, true);
        benchmark::ClobberMemory();
    }
    ReportNsPerFrame(state, frames);
}

// The same stereo job through LADSPA instances: one per channel for mono
// plugins, one for a stereo plugin.
void RunPlugin(benchmark::State& state, const char* library, const char* label, bool stereo,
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
            state.SkipWithError("plugin missing (scripts/setup installs swh-plugins)");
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

void BM_Gainer(benchmark::State& state)
{
    GainerDsp gainer;
    gainer.gain = gainer.gainTarget = 0.5f;
    RunModule(state, gainer, EffectClassId(EffectGainer));
}

void BM_Inverter(benchmark::State& state)
{
    InverterDsp inverter;
    inverter.phase = true;
    RunModule(state, inverter, EffectClassId(EffectInverter));
}

void BM_AmpPlugin(benchmark::State& state)
{
    RunPlugin(state, "amp_1181.so", "amp", false, [](LadspaPlugin& p) { p.SetControl("Amps gain (dB)", -6.0f); });
}

void BM_Saturation(benchmark::State& state)
{
    SaturationDsp saturation;
    saturation.shape = saturation.shapeTarget = 0.3f;
    RunModule(state, saturation, EffectClassId(EffectSaturation));
}

void BM_ShaperPlugin(benchmark::State& state)
{
    RunPlugin(state, "shaper_1187.so", "shaper", false, [](LadspaPlugin& p) { p.SetControl("Waveshape", 5.0f); });
}

void BM_StereoModeller(benchmark::State& state)
{
    StereoModellerDsp modeller;
    modeller.spread = modeller.spreadTarget = 0.75f;
    modeller.panTarget = modeller.pan = 0.2f;
    RunModule(state, modeller, EffectClassId(EffectStereoModeller));
}

void BM_MatrixSpatialiserPlugin(benchmark::State& state)
{
    RunPlugin(state, "matrix_spatialiser_1422.so", "matrixSpatialiser", true,
              [](LadspaPlugin& p) { p.SetControl("Width", 100.0f); });
}

// The output stage alone on two channels: a level gliding towards a far
// target, or held; range(1) chooses the SSE forms.
void BM_OutputStage(benchmark::State& state, bool moving)
{
    StartHeaps();
    bool saved = SseAvailable;
    SseAvailable = state.range(1) != 0;
    GainerDsp module;
    std::vector<float> scratch(DspModule::ScratchFloats);
    Channels io;
    Channel* in = io.in;
    Channel* out = io.out;
    Fill(in[0], 0);
    Fill(in[1], 1);
    module.SetScratchMemory(scratch.data());
    for (int32_t c = 0; c < 2; ++c) {
        module.SetInput(in[c].data, c);
        module.SetOutput(out[c].data, c);
    }
    const int32_t frames = int32_t(state.range(0));
    for (auto _ : state) {
        module.outLevel = 0.5f;
        module.currentOutLevel = moving ? 0.1f : 0.5f;
        module.WriteOutput(0, frames, true, true);
        benchmark::ClobberMemory();
    }
    SseAvailable = saved;
    ReportNsPerFrame(state, frames);
}

void BM_OutputStageMoving(benchmark::State& state) { BM_OutputStage(state, true); }
void BM_OutputStageStill(benchmark::State& state) { BM_OutputStage(state, false); }

// The limiter beside two look-ahead limiters (one stereo, one mono per
// channel), the distortion beside a tube saturator and the lo-fi (hold and
// quantisation) beside a decimator. Inputs at 0.8 full scale: the limiters
// work all the time.
void BM_Limiter(benchmark::State& state)
{
    LimiterDsp limiter;
    RunModule(state, limiter, EffectClassId(EffectLimiter), [&](DspModule&) {
        limiter.inputGain = 1.5f;
        limiter.releaseCoefficient = LimiterDsp::ReleaseCoefficient(200.0f, Rate);
    });
}

void BM_FastLookaheadLimiterPlugin(benchmark::State& state)
{
    RunPlugin(state, "fast_lookahead_limiter_1913.so", "fastLookaheadLimiter", true, [](LadspaPlugin& p) {
        p.SetControl("Input gain (dB)", 3.5f);
        p.SetControl("Release time (s)", 0.2f);
    });
}

void BM_TapLimiterPlugin(benchmark::State& state)
{
    RunPlugin(state, "tap_limiter.so", "tap_limiter", false, [](LadspaPlugin& p) { p.SetControl("Limit Level [dB]", -3.0f); });
}

// range(1): the curve.
void BM_Distortion(benchmark::State& state)
{
    DistortionDsp distortion;
    RunModule(state, distortion, EffectClassId(EffectDistortion), [&](DspModule&) {
        distortion.drive = distortion.driveBase = 0.6f;
        distortion.curveType = int32_t(state.range(1));
        distortion.dampingFilter.SetCutoffAndResonance(0.88f, 0.0f);
        distortion.dampingFilter.currentCutoff = distortion.dampingFilter.targetCutoff;
    });
}

void BM_TubeWarmthPlugin(benchmark::State& state)
{
    RunPlugin(state, "tap_tubewarmth.so", "tap_tubewarmth", false, [](LadspaPlugin& p) { p.SetControl("Drive", 6.0f); });
}

void BM_LoFi(benchmark::State& state)
{
    LoFiDsp lofi;
    RunModule(state, lofi, EffectClassId(EffectLoFi), [&](DspModule&) {
        lofi.bitsBase = 0.5f;
        lofi.rateBase = 0.1f;
        lofi.UpdateDerivedValues(0.5f, 0.1f, 0.0f);
    });
}

void BM_DecimatorPlugin(benchmark::State& state)
{
    RunPlugin(state, "decimator_1202.so", "decimator", false, [](LadspaPlugin& p) {
        p.SetControl("Bit depth", 8.0f);
        p.SetControl("Sample rate (Hz)", 0.1f * Rate);
    });
}

}

BENCHMARK(BM_Gainer)->Arg(64)->Arg(1024);
BENCHMARK(BM_Inverter)->Arg(64)->Arg(1024);
BENCHMARK(BM_AmpPlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_Saturation)->Arg(64)->Arg(1024);
BENCHMARK(BM_ShaperPlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_StereoModeller)->Arg(64)->Arg(1024);
BENCHMARK(BM_MatrixSpatialiserPlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_OutputStageMoving)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK(BM_OutputStageStill)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK(BM_Limiter)->Arg(64)->Arg(1024);
BENCHMARK(BM_FastLookaheadLimiterPlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_TapLimiterPlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_Distortion)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK(BM_TubeWarmthPlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_LoFi)->Arg(64)->Arg(1024);
BENCHMARK(BM_DecimatorPlugin)->Arg(64)->Arg(1024);
