// The 2-pole and 4-pole low-pass filters on 1, 2 and 8 channels in blocks of
// 1024 frames (channels taken four at a time in SSE), beside libsox's
// "biquad" effect given the same coefficients, one instance per channel and
// section (the 4-pole filter as two biquads in series; its limiter between
// the sections stays idle at this level). The counter "ns/channel-frame"
// sets each against the peer per mono channel. The peer gets a quieter
// signal, so that it never clips.
#include "bench/effects/FilterBenchSupport.h"
#include "effects/filters/FourPoleFilters.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/TwoPoleFilters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t ChannelBlock = 1024;
constexpr int32_t MostBenchChannels = 8;

std::unique_ptr<FilterDsp> MakeBenchFilter(int32_t sections)
{
    std::unique_ptr<FilterDsp> filter;
    if (sections == 1)
        filter = std::make_unique<Lp2Filter>();
    else
        filter = std::make_unique<Lp4Filter>();
    filter->classId = EffectClassId(EffectFilter, sections == 1 ? 6 : 8);
    filter->SetSampleRate(Rate);
    filter->SetCutoffAndResonance(0.5f, 0.5f);
    filter->ClearState();
    return filter;
}

// The filter's sections as the peer's six numbers: b0 b1 b2 1 −a1 −a2.
std::vector<std::vector<std::string>> SoxOptions(const FilterDsp& filter, int32_t sections)
{
    const BiquadSection* k = sections == 1 ? static_cast<const TwoPoleFilterDsp&>(filter).sections
                                           : static_cast<const FourPoleFilterDsp&>(filter).sections;
    std::vector<std::vector<std::string>> options;
    char text[40];
    for (int32_t s = 0; s < sections; ++s) {
        std::vector<std::string> values;
        // The four-pole filter's output gain goes into the last section.
        const float gain = s == sections - 1 && sections > 1 ? filter.filterGain : 1.0f;
        for (double v : {double(k[s].b0 * gain), double(k[s].b1 * gain), double(k[s].b2 * gain), 1.0,
                         -double(k[s].a1), -double(k[s].a2)}) {
            std::snprintf(text, sizeof text, "%.9g", v);
            values.push_back(text);
        }
        options.push_back(values);
    }
    return options;
}

void ReportChannelFrames(benchmark::State& state, int32_t channels)
{
    state.counters["ns/channel-frame"] =
        benchmark::Counter(double(ChannelBlock) * channels * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): sections (1 the 2-pole, 2 the 4-pole); range(1): channels.
void BM_FilterChannels(benchmark::State& state)
{
    StartHeaps();
    const auto sections = int32_t(state.range(0));
    const auto channels = int32_t(state.range(1));
    state.SetLabel(sections == 1 ? "2-pole LP" : "4-pole LP");
    std::unique_ptr<FilterDsp> filter = MakeBenchFilter(sections);
    filter->SetChannelCount(channels);
    std::vector<Channel> in(size_t(channels) + 1), out(size_t(channels) + 1);
    for (int32_t c = 0; c < channels; ++c) {
        Fill(in[size_t(c)], c);
        filter->SetInput(in[size_t(c)].data, c);
        filter->SetOutput(out[size_t(c)].data, c);
    }
    filter->SetBlockLength(ChannelBlock);
    for (auto _ : state) {
        filter->Process(0, true);
        benchmark::ClobberMemory();
    }
    ReportChannelFrames(state, channels);
}

void BM_SoxBiquadChannels(benchmark::State& state)
{
    StartHeaps();
    const auto sections = int32_t(state.range(0));
    const auto channels = int32_t(state.range(1));
    state.SetLabel(sections == 1 ? "biquad" : "biquad x2");
    const std::vector<std::vector<std::string>> options = SoxOptions(*MakeBenchFilter(sections), sections);
    std::vector<std::unique_ptr<SoxEffect>> effects;
    const size_t lanes = static_cast<size_t>(channels);
    std::vector<std::vector<sox_sample_t>> in(lanes), mid(lanes), out(lanes);
    for (int32_t c = 0; c < channels; ++c) {
        in[size_t(c)].resize(ChannelBlock);
        mid[size_t(c)].resize(ChannelBlock);
        out[size_t(c)].resize(ChannelBlock);
        for (int32_t i = 0; i < ChannelBlock; ++i)
            in[size_t(c)][size_t(i)] = sox_sample_t(0.25 * std::sin(0.01 * i * (c + 3)) * 2147483647.0);
        for (int32_t s = 0; s < sections; ++s) {
            effects.push_back(std::make_unique<SoxEffect>("biquad", options[size_t(s)], 1, double(Rate)));
            if (!effects.back()->Loaded()) {
                state.SkipWithError("libsox biquad effect missing");
                return;
            }
        }
    }
    for (auto _ : state) {
        for (int32_t c = 0; c < channels; ++c) {
            if (sections == 1) {
                effects[size_t(c)]->Flow(in[size_t(c)].data(), out[size_t(c)].data(), ChannelBlock);
            } else {
                effects[size_t(2 * c)]->Flow(in[size_t(c)].data(), mid[size_t(c)].data(), ChannelBlock);
                effects[size_t(2 * c + 1)]->Flow(mid[size_t(c)].data(), out[size_t(c)].data(), ChannelBlock);
            }
        }
        benchmark::ClobberMemory();
    }
    ReportChannelFrames(state, channels);
}

} // namespace

BENCHMARK(BM_FilterChannels)->ArgsProduct({{1, 2}, {1, 2, MostBenchChannels}});
BENCHMARK(BM_SoxBiquadChannels)->ArgsProduct({{1, 2}, {1, 2, MostBenchChannels}});
