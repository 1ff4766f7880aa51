// Nanoseconds per stereo frame of each effect module beside a LADSPA plugin
// doing the same job, in blocks of 64 and 1024 frames: the gainer and the
// inverter beside "amp" (one instance per channel), the saturation beside
// "shaper", the stereo modeller beside "matrixSpatialiser". Also the output
// stage with a moving and a still level, plain and SSE.
#include "bench/effects/ModuleBench.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/StereoModellerDsp.h"

namespace {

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
