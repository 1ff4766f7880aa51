// Nanoseconds per stereo frame of the versatile, ladder, quorvel and phaser
// filters and the 3-band equaliser, each beside the peer doing the same job
// in the same run: the versatile filter against three chained "svf" plugins
// of swh-plugins' svf_1214 per channel, the 3-band equaliser against three
// chained libsox "equalizer" biquads per channel, the phaser filter against
// the "fourByFourPole" plugin of phasers_1217 per channel. The ladder and
// quorvel filters have no packaged peer: they run beside our two-pole
// low-pass.
#include "bench/effects/FilterBenchSupport.h"
#include "bench/effects/LadspaHost.h"
#include "effects/filters/LadderFilter.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/ParametricEq.h"
#include "effects/filters/PhaserFilter.h"
#include "effects/filters/QuorvelFilter.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/VersatileFilter.h"

#include <memory>
#include <string>
#include <string>

namespace {

using namespace filter_bench;

// The sample rate is set here, before RunFilter calls setUp, so that settings which depend on the
// rate are worked out with the right one.
void Connect(FilterBaseDsp& filter, Channels& io, int32_t type, int32_t frames)
{
    filter.classId = EffectClassId(EffectFilter, type);
    filter.SetSampleRate(Rate);
    filter.SetChannelCount(2);
    for (int32_t c = 0; c < 2; ++c) {
        filter.SetInput(io.in[c].data, c);
        filter.SetOutput(io.out[c].data, c);
    }
    filter.SetBlockLength(frames);
}

// Connects, configures and clears one filter, then times it. setUp is a plain function pointer, so
// the lambdas passed in must not capture anything. The state is cleared after the settings, so the
// first timed block carries nothing over from the set-up.
template <typename Filter>
void RunFilter(benchmark::State& state, int32_t type, void (*setUp)(Filter&))
{
    const auto frames = int32_t(state.range(0));
    Channels io;
    Fill(io);
    Filter filter;
    Connect(filter, io, type, frames);
    setUp(filter);
    filter.ClearState();
    for (auto _ : state) {
        filter.Process(0, true);
        benchmark::ClobberMemory();
    }
    Report(state, frames, 1);
}

// Three band-pass-to-high-pass stages a fifth and an octave apart, all in
// full use.
void BM_Versatile(benchmark::State& state)
{
    RunFilter<VersatileFilter>(state, 19, [](VersatileFilter& f) {
        // By index: 0 and 1 are cutoff and resonance, 2 and 3 the shifts of stages B and C, 4 and
        // 5 their resonances, 6 to 8 the types, 9 to 11 the amounts, 12 the gain. The shifts
        // 0.0875 and 0.15 stand as 7 to 12, the semitones of a fifth and an octave.
        const float values[13] = {0.5f, 0.5f, 0.0875f, 0.15f, 0.5f, 0.5f, 0.3f, 0.5f, 0.7f, 1.0f, 1.0f, 1.0f, 0.5f};
        f.SetCutoffAndResonance(values[0], values[1]);
        f.SetShiftB(values[2]);
        f.SetShiftC(values[3]);
        f.SetResonanceB(values[4], true);
        f.SetResonanceC(values[5], true);
        f.SetTypeA(values[6], true);
        f.SetTypeB(values[7], true);
        f.SetTypeC(values[8], true);
        f.SetAmountA(values[9], true);
        f.SetAmountB(values[10], true);
        f.SetAmountC(values[11], true);
        f.SetGain(values[12]);
    });
}

void BM_Equaliser3(benchmark::State& state)
{
    RunFilter<ParametricEq3Dsp>(state, 24, [](ParametricEq3Dsp& eq) {
        eq.SetBand(0, 250.0f, 0.5f, 2.0f);
        eq.SetBand(1, 1450.0f, 0.5f, 0.5f);
        eq.SetBand(2, 7500.0f, 0.5f, 1.5f);
    });
}

void BM_Phaser(benchmark::State& state)
{
    RunFilter<PhaserFilter>(state, 13, [](PhaserFilter& f) { f.SetCutoffAndResonance(0.5f, 0.5f); });
}

void BM_Ladder(benchmark::State& state)
{
    RunFilter<LadderFilter>(state, 17, [](LadderFilter& f) { f.SetCutoffAndResonance(0.5f, 0.5f); });
}

void BM_Quorvel(benchmark::State& state)
{
    RunFilter<QuorvelFilter>(state, 16, [](QuorvelFilter& f) { f.SetCutoffAndResonance(0.5f, 0.5f); });
}

// Uses the cutoff and resonance of the ladder and quorvel runs, so that the three differ in the
// filter alone.
void BM_TwoPoleLowpass(benchmark::State& state)
{
    RunFilter<Lp2Filter>(state, 6, [](Lp2Filter& f) { f.SetCutoffAndResonance(0.5f, 0.5f); });
}

// Plugins of one library chained per channel: each reads what the one
// before it wrote.
void RunPlugins(benchmark::State& state, const char* library, const char* label, int32_t chain,
                void (*setUp)(LadspaPlugin&, int32_t stage))
{
    const auto frames = int32_t(state.range(0));
    Channels io;
    Fill(io);
    std::vector<std::unique_ptr<LadspaPlugin>> plugins;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t k = 0; k < chain; ++k) {
            // Stored channel by channel: with a chain of three, 0 to 2 are the first channel's
            // stages and 3 to 5 the second's. The timed loop runs them in this order, which keeps
            // each stage behind the one that feeds it.
            plugins.push_back(std::make_unique<LadspaPlugin>(library, label, (unsigned long)Rate));
            if (!plugins.back()->Loaded()) {
                state.SkipWithError("plugin missing (scripts/setup installs swh-plugins)");
                return;
            }
            setUp(*plugins.back(), k);
            // Only the first stage reads the input; later ones read and write the output buffer in
            // place. The input thus stays the same for each iteration, but a plugin chained this
            // way must accept one buffer for both ports.
            plugins.back()->ConnectAudio({k == 0 ? io.in[c].data : io.out[c].data}, {io.out[c].data});
        }
    for (auto _ : state) {
        for (auto& p : plugins)
            p->Run((unsigned long)frames);
        benchmark::ClobberMemory();
    }
    Report(state, frames, 1);
}

void BM_SvfPluginTimesThree(benchmark::State& state)
{
    RunPlugins(state, "svf_1214.so", "svf", 3, [](LadspaPlugin& p, int32_t stage) {
        // Stages 0, 1 and 2 become low-pass, high-pass and band-pass at 440, 880 and 1320 Hz.
        // SetControl needs the whole port name, its list of types included.
        p.SetControl("Filter type (0=none, 1=LP, 2=HP, 3=BP, 4=BR, 5=AP)", float(1 + stage % 3));
        p.SetControl("Filter freq", 440.0f * float(stage + 1));
        p.SetControl("Filter Q", 0.5f);
        p.SetControl("Filter resonance", 0.5f);
    });
}

void BM_FourByFourPolePlugin(benchmark::State& state)
{
    RunPlugins(state, "phasers_1217.so", "fourByFourPole", 1, [](LadspaPlugin& p, int32_t) {
        // The port names count from 1: frequencies of 500, 1000, 1500 and 2000 Hz, each with
        // feedback 0.4.
        for (int32_t k = 1; k <= 4; ++k) {
            p.SetControl("Frequency " + std::to_string(k), 500.0f * float(k));
            p.SetControl("Feedback " + std::to_string(k), 0.4f);
        }
    });
}

void BM_SoxEqualizerTimesThree(benchmark::State& state)
{
    const auto frames = int32_t(state.range(0));
    // Frequency, width and gain as libsox reads them; the "o" marks a width in octaves. The
    // centres are those of BM_Equaliser3, and +6 and -6 dB are factors of about 2.0 and 0.5.
    const std::vector<std::string> bands[3] = {{"250", "0.5o", "+6"}, {"1450", "0.5o", "-6"}, {"7500", "0.5o", "+3"}};
    // Three stages need four buffers per channel: stage k reads buffer k and writes buffer k + 1,
    // so buffer 0 keeps the source signal for the next iteration.
    std::vector<sox_sample_t> buffer[2][4];
    std::unique_ptr<SoxEffect> effects[2][3];
    for (int32_t c = 0; c < 2; ++c) {
        for (auto& b : buffer[c])
            b.resize(MaxFrames);
        for (int32_t i = 0; i < MaxFrames; ++i)
            buffer[c][0][size_t(i)] = sox_sample_t(0.8 * std::sin(0.01 * i * (c + 3)) * 2147483647.0);
        for (int32_t k = 0; k < 3; ++k) {
            effects[c][k] = std::make_unique<SoxEffect>("equalizer", bands[k], 1);
            if (!effects[c][k]->Loaded()) {
                state.SkipWithError("libsox effect missing");
                return;
            }
        }
    }
    for (auto _ : state) {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t k = 0; k < 3; ++k)
                effects[c][k]->Flow(buffer[c][k].data(), buffer[c][k + 1].data(), size_t(frames));
        benchmark::ClobberMemory();
    }
    // The chain of three counts as one section, as the whole equaliser does in RunFilter, so both
    // counters show the cost of the full job.
    Report(state, frames, 1);
}

}

BENCHMARK(BM_Versatile)->Arg(64)->Arg(1024);
BENCHMARK(BM_SvfPluginTimesThree)->Arg(64)->Arg(1024);
BENCHMARK(BM_Equaliser3)->Arg(64)->Arg(1024);
BENCHMARK(BM_SoxEqualizerTimesThree)->Arg(64)->Arg(1024);
BENCHMARK(BM_Phaser)->Arg(64)->Arg(1024);
BENCHMARK(BM_FourByFourPolePlugin)->Arg(64)->Arg(1024);
BENCHMARK(BM_Ladder)->Arg(64)->Arg(1024);
BENCHMARK(BM_Quorvel)->Arg(64)->Arg(1024);
BENCHMARK(BM_TwoPoleLowpass)->Arg(64)->Arg(1024);
