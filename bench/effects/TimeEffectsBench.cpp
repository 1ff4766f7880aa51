// Nanoseconds per stereo frame of the time-based effects beside peers doing
// the same job, in blocks of 64 and 1024 frames: the reverb beside libsox's
// "reverb" and "tap_reverb", the delay beside "tap_stereo_echo", the chorus
// beside "multivoiceChorus" (one per channel, two voices) and
// "tap_chorusflanger", the flanger beside "flanger" (one per channel), the
// phaser beside "lfoPhaser" (one per channel). Each module also runs its
// silent tail: silence after a second of signal.
#include "bench/effects/ModuleBench.h"
#include "bench/effects/SoxEffect.h"
#include "effects/modules/ChorusDsp.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/modules/ReverbDsp.h"

#include <utility>

namespace {

// The settings the slots would give: a medium room, a quarter-second
// ping-pong delay, a 20 ms chorus, a short flanger and a full-depth phaser.
void SetUpReverb(DspModule& m)
{
    auto& r = static_cast<ReverbDsp&>(m);
    r.combFeedback = 0.5f * 0.3f + 0.65f;
    r.damping = 1.0f - 0.35f * 0.5f;
    r.stereoWidth = 1.0f;
    r.preDelayLine.writePosition = (r.ringPosition + 480) & 8191;
    r.inputFilter.SetCutoffAndResonance(0.625f, 0.0f);
    r.inputFilter.currentCutoff = r.inputFilter.targetCutoff;
}

void SetUpDelay(DspModule& m)
{
    auto& d = static_cast<DelayDsp&>(m);
    d.line.writePosition = (d.line.readPosition + 12000) & (DelayDsp::RingLength - 1);
    d.feedback = 0.98f * 0.5f;
    d.dampingCoefficient = 1.0f - 0.7f * 0.5f;
    d.panning = 0.5f;
}

void SetLfos(ModulatedDelayDsp& m, float hz, float offset)
{
    for (SineLfo& l : m.lfo)
        l.SetFrequency(hz);
    m.lfo[1].SetPhase(offset);
    m.lfo[2].SetPhase(0.015);
    m.lfo[3].SetPhase(0.015 + offset);
}

void SetUpChorus(DspModule& m)
{
    auto& c = static_cast<ChorusDsp&>(m);
    c.baseDelay = 960;
    c.halfDelay = 480;
    c.depth = 37.5;
    c.phaseOffset = 0.25f;
    SetLfos(c, 1.0f, 0.25);
}

void SetUpFlanger(DspModule& m)
{
    auto& f = static_cast<FlangerDsp&>(m);
    f.baseDelay = 72;
    f.depth = 36.0;
    f.feedback = 0.95f * 0.5f;
    f.phaseOffset = 0.25f;
    SetLfos(f, 0.5f, 0.25);
}

void SetUpPhaser(DspModule& m)
{
    auto& p = static_cast<PhaserDsp&>(m);
    p.depth = 1.0f;
    p.feedback = 0.85f * 0.5f;
    p.phaseOffset = 0.25f;
    for (SineLfo& l : p.lfo)
        l.SetFrequency(0.5f);
    p.lfo[1].SetPhase(0.25);
}

template <typename Module>
std::unique_ptr<DspModule> Make()
{
    return std::make_unique<Module>();
}

// range(1): 1 runs the silent tail. Only a module that changes its inputs in
// place (the reverb) needs the signal copied in afresh before each block.
void BM_Module(benchmark::State& state, std::unique_ptr<DspModule> (*make)(), int32_t effect,
               void (*setUp)(DspModule&), ModuleInput signal)
{
    std::unique_ptr<DspModule> module = make();
    RunModule(state, *module, EffectClassId(effect), setUp,
              state.range(1) != 0 ? ModuleInput::SilentTail : signal);
}

// A peer plugin with its controls.
struct Peer {
    const char* library;
    const char* label;
    bool stereo;
    std::vector<std::pair<const char*, float>> controls;
};

void BM_Plugin(benchmark::State& state, const Peer& peer)
{
    RunPlugin(state, peer.library, peer.label, peer.stereo, [&](LadspaPlugin& p) {
        for (const auto& [name, value] : peer.controls)
            p.SetControl(name, value);
    });
}

const Peer TapReverb{"tap_reverb.so", "tap_reverb", true,
                     {{"Decay [ms]", 2500.0f}, {"Dry Level [dB]", -70.0f}, {"Comb Filters", 1.0f},
                      {"Allpass Filters", 1.0f}, {"Bandpass Filter", 1.0f}, {"Enhanced Stereo", 1.0f}}};
const Peer TapStereoEcho{"tap_echo.so", "tap_stereo_echo", true,
                         {{"L Delay [ms]", 250.0f}, {"R/Haas Delay [ms]", 250.0f}, {"L Feedback [%]", 50.0f},
                          {"R/Haas Feedback [%]", 50.0f}, {"Cross Mode", 1.0f}}};
const Peer MultivoiceChorus{"multivoice_chorus_1201.so", "multivoiceChorus", false,
                            {{"Number of voices", 2.0f}, {"Delay base (ms)", 20.0f}, {"Voice separation (ms)", 0.5f},
                             {"Detune (%)", 1.0f}, {"LFO frequency (Hz)", 2.0f}}};
const Peer TapChorusFlanger{"tap_chorusflanger.so", "tap_chorusflanger", true,
                            {{"Frequency [Hz]", 1.0f}, {"L/R Phase Shift [deg]", 90.0f}, {"Depth [%]", 50.0f},
                             {"Delay [ms]", 20.0f}, {"Contour [Hz]", 100.0f}}};
const Peer SwhFlanger{"flanger_1191.so", "flanger", false,
                   {{"Delay base (ms)", 1.5f}, {"Max slowdown (ms)", 1.5f}, {"LFO frequency (Hz)", 0.5f},
                    {"Feedback", -0.5f}}};
const Peer LfoPhaser{"phasers_1217.so", "lfoPhaser", false,
                     {{"LFO rate (Hz)", 0.5f}, {"LFO depth", 1.0f}, {"Feedback", 0.5f}, {"Spread (octaves)", 1.0f}}};

// libsox's reverb (wet only) on interleaved stereo.
void BM_SoxReverb(benchmark::State& state)
{
    const auto frames = int32_t(state.range(0));
    SoxEffect reverb("reverb", {"-w", "50"}, 2, Rate);
    if (!reverb.Loaded()) {
        state.SkipWithError("libsox reverb missing");
        return;
    }
    std::vector<sox_sample_t> in(size_t(2 * MaxFrames)), out(size_t(2 * MaxFrames));
    for (int32_t i = 0; i < MaxFrames; ++i)
        for (int32_t c = 0; c < 2; ++c)
            in[size_t(2 * i + c)] = sox_sample_t(0.8 * std::sin(0.01 * i * (c + 3)) * 2147483647.0);
    for (auto _ : state) {
        reverb.Flow(in.data(), out.data(), size_t(frames));
        benchmark::ClobberMemory();
    }
    ReportNsPerFrame(state, frames);
}

}

BENCHMARK_CAPTURE(BM_Module, Reverb, Make<ReverbDsp>, EffectReverb, SetUpReverb, ModuleInput::FreshSignal)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK(BM_SoxReverb)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(BM_Plugin, tap_reverb, TapReverb)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(BM_Module, Delay, Make<DelayDsp>, EffectDelay, SetUpDelay, ModuleInput::Signal)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK_CAPTURE(BM_Plugin, tap_stereo_echo, TapStereoEcho)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(BM_Module, Chorus, Make<ChorusDsp>, EffectChorus, SetUpChorus, ModuleInput::Signal)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK_CAPTURE(BM_Plugin, multivoiceChorus, MultivoiceChorus)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(BM_Plugin, tap_chorusflanger, TapChorusFlanger)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(BM_Module, Flanger, Make<FlangerDsp>, EffectFlanger, SetUpFlanger, ModuleInput::Signal)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK_CAPTURE(BM_Plugin, flanger, SwhFlanger)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(BM_Module, Phaser, Make<PhaserDsp>, EffectPhaser, SetUpPhaser, ModuleInput::Signal)->ArgsProduct({{64, 1024}, {0, 1}});
BENCHMARK_CAPTURE(BM_Plugin, lfoPhaser, LfoPhaser)->Arg(64)->Arg(1024);
