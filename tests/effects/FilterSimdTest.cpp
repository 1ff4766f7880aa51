// The section kernels' and the ladder's and quorvel's four-channel forms
// against their one-channel forms, and every section filter and equaliser
// against scipy's sosfilt of its own coefficients: any split of a signal into calls, any channel count and
// either buffer mode gives the same floats, whichever form runs.
#include "dsp/src/SimdFlag.h"
#include "effects/filters/LadderFilter.h"
#include "effects/filters/ParametricEq.h"
#include "effects/filters/QuorvelFilter.h"
#include "tests/effects/FilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct SimdFilterKind {
    std::string name;
    std::function<std::unique_ptr<FilterBaseDsp>()> make;
    // The noise's peak: loud enough for the recurrences' saturations to
    // bite where a kind has them.
    float amplitude = 1.5f;
};

std::unique_ptr<FilterBaseDsp> MakeSimdEq(int32_t bands, float lowest = 180.0f)
{
    std::unique_ptr<ParametricEqDsp> eq;
    if (bands == 1)
        eq = std::make_unique<ParametricEq1Dsp>();
    else if (bands == 2)
        eq = std::make_unique<ParametricEq2Dsp>();
    else
        eq = std::make_unique<ParametricEq3Dsp>();
    eq->SetSampleRate(48000.0f);
    const float hertz[3] = {lowest, 1400.0f, 7000.0f};
    // The three-band equaliser's middle band is flat and skipped.
    const float gain[3] = {2.5f, bands == 3 ? 1.0f : 0.4f, 3.0f};
    for (int32_t b = 0; b < bands; ++b)
        eq->SetBand(b, hertz[b], 1.2f, gain[b]);
    eq->ClearState();
    return eq;
}

// Every class that runs second- or first-order sections: the filter types
// with a glide under way, the four-pole low-pass on its plain kernel, and the
// three equalisers.
const std::vector<SimdFilterKind>& SimdFilterKinds()
{
    static const std::vector<SimdFilterKind> kinds = [] {
        std::vector<SimdFilterKind> list;
        for (int32_t type : FilterTypes())
            list.push_back({"type " + std::to_string(type), [type]() -> std::unique_ptr<FilterBaseDsp> {
                                auto filter = MakeFilter(type);
                                filter->SetSampleRate(48000.0f);
                                filter->SetCutoffAndResonance(0.25f, 0.8f);
                                filter->ClearState();
                                filter->SetCutoffAndResonance(0.7f, 0.8f);
                                return filter;
                            }});
        list.push_back({"plain four-pole", []() -> std::unique_ptr<FilterBaseDsp> {
                            auto filter = std::make_unique<Lp4Filter>();
                            filter->SetSampleRate(48000.0f);
                            filter->SetCutoffAndResonance(0.45f, 0.6f);
                            filter->ClearState();
                            filter->plainKernel = true;
                            return filter;
                        }});
        for (int32_t bands = 1; bands <= 3; ++bands)
            list.push_back({std::to_string(bands) + "-band EQ", [bands] { return MakeSimdEq(bands); }});
        return list;
    }();
    return kinds;
}

// The filters whose own recurrences run on lanes, a glide under way, at a
// moderate level and driven into their saturations (the ladder's pins at
// ±50, the quorvel's feedback held beyond ±4).
const std::vector<SimdFilterKind>& RecurrenceFilterKinds()
{
    static const std::vector<SimdFilterKind> kinds = [] {
        std::vector<SimdFilterKind> list;
        for (int32_t type : {16, 17})
            for (float amplitude : {1.5f, 400.0f})
                list.push_back({"type " + std::to_string(type) + " at " + std::to_string(amplitude),
                                [type]() -> std::unique_ptr<FilterBaseDsp> {
                                    std::unique_ptr<FilterDsp> filter;
                                    if (type == 16)
                                        filter = std::make_unique<QuorvelFilter>();
                                    else
                                        filter = std::make_unique<LadderFilter>();
                                    filter->SetSampleRate(48000.0f);
                                    filter->SetCutoffAndResonance(0.25f, 1.0f);
                                    filter->ClearState();
                                    filter->SetCutoffAndResonance(0.7f, 1.0f);
                                    return filter;
                                },
                                amplitude});
        return list;
    }();
    return kinds;
}

using SimdSignal = std::vector<std::vector<float>>;

SimdSignal SimdNoise(int32_t channels, int32_t frames, float amplitude, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    SimdSignal noise(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (auto& channel : noise)
        for (float& x : channel)
            x = value(random);
    return noise;
}

// Runs the signal through a fresh filter in calls of the given sizes, in
// place (replace) or added onto a second signal; the channels' outputs one
// after the other.
std::vector<float> RunSimdSplit(const SimdFilterKind& kind, const SimdSignal& in, const std::vector<int32_t>& calls,
                                bool replace, bool simd)
{
    auto filter = kind.make();
    const int32_t channels = int32_t(in.size());
    filter->SetChannelCount(channels);
    SimdSignal out = in;
    SimdSignal base = SimdNoise(channels, int32_t(in[0].size()), 0.5f, 99);
    if (!replace)
        out = base;
    SimdSignal source = in;
    const bool saved = SseAvailable;
    SseAvailable = simd;
    int32_t from = 0;
    for (int32_t frames : calls) {
        for (int32_t c = 0; c < channels; ++c) {
            filter->SetInput((replace ? out : source)[size_t(c)].data() + from, c);
            filter->SetOutput(out[size_t(c)].data() + from, c);
        }
        filter->SetBlockLength(frames);
        filter->Process(0, replace);
        from += frames;
    }
    SseAvailable = saved;
    std::vector<float> all;
    for (const auto& channel : out)
        all.insert(all.end(), channel.begin(), channel.end());
    return all;
}

TEST(FilterSimd, EveryFormAndSplitGivesTheSameFloats)
{
    std::mt19937 random(151);
    std::vector<SimdFilterKind> kinds = SimdFilterKinds();
    kinds.insert(kinds.end(), RecurrenceFilterKinds().begin(), RecurrenceFilterKinds().end());
    for (const SimdFilterKind& kind : kinds)
        for (int32_t channels : {1, 2, 3, 4, 5, 7, 16}) {
            // A first call of 0 to 31 frames moves the control grid.
            const int32_t start = int32_t(random() % 32);
            std::vector<int32_t> whole = {start, 1024, 1024};
            std::vector<int32_t> scattered = {start};
            for (int32_t left = 2048; left > 0;) {
                scattered.push_back(std::min<int32_t>(left, 1 + int32_t(random() % 1024)));
                left -= scattered.back();
            }
            const std::vector<int32_t> single(size_t(2048 + start), 1);
            const SimdSignal in = SimdNoise(channels, 2048 + start, kind.amplitude, uint32_t(channels));
            for (bool replace : {true, false}) {
                SCOPED_TRACE(kind.name + ", " + std::to_string(channels) + " channels, replace " +
                             std::to_string(replace));
                const std::vector<float> reference = RunSimdSplit(kind, in, whole, replace, false);
                const size_t bytes = reference.size() * sizeof(float);
                EXPECT_EQ(0, std::memcmp(reference.data(), RunSimdSplit(kind, in, whole, replace, true).data(), bytes))
                    << "four channels at a time";
                EXPECT_EQ(0,
                          std::memcmp(reference.data(), RunSimdSplit(kind, in, scattered, replace, true).data(), bytes))
                    << "calls of 1 to 1024 frames";
                if (channels == 5 || channels == 16) {
                    EXPECT_EQ(0,
                              std::memcmp(reference.data(), RunSimdSplit(kind, in, single, replace, true).data(), bytes))
                        << "one frame per call";
                }
            }
        }
}

// The sections of a filter as sosfilt rows (b0, b1, b2, 1, −a1, −a2) and how
// they combine: 's' in series, 'p' summed; the series output scaled by gain.
struct SosForm {
    char layout = 's';
    double gain = 1.0;
    std::vector<std::vector<double>> rows;
};

template <typename Layer>
bool AppendSos(const FilterBaseDsp& filter, SosForm& form)
{
    const auto* layer = dynamic_cast<const Layer*>(&filter);
    if (layer == nullptr)
        return false;
    for (const auto& s : layer->sections) {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, FirstOrderSection>)
            form.rows.push_back({s.b0, s.b1, 0.0, 1.0, -double(s.a1), 0.0});
        else
            form.rows.push_back({s.b0, s.b1, s.b2, 1.0, -double(s.a1), -double(s.a2)});
    }
    return true;
}

SosForm SosOf(const FilterBaseDsp& filter)
{
    SosForm form;
    if (const auto* eq = dynamic_cast<const ParametricEqDsp*>(&filter)) {
        // The bands in force: every band that is not flat.
        auto add = [&](const auto& bands) {
            for (const EqBand& band : bands)
                if (band.Active())
                    form.rows.push_back({band.section.b0, band.section.b1, band.section.b2, 1.0,
                                         -double(band.section.a1), -double(band.section.a2)});
        };
        if (const auto* one = dynamic_cast<const ParametricEq1Base*>(eq))
            add(one->bands);
        else if (const auto* two = dynamic_cast<const ParametricEq2Base*>(eq))
            add(two->bands);
        else
            add(dynamic_cast<const ParametricEq3Base&>(*eq).bands);
        return form;
    }
    const auto& f = dynamic_cast<const FilterDsp&>(filter);
    if (dynamic_cast<const ParallelPairFilterDsp*>(&f) != nullptr)
        form.layout = 'p';
    else if (dynamic_cast<const FourPoleFilterDsp*>(&f) != nullptr || dynamic_cast<const SixPoleFilterDsp*>(&f) != nullptr)
        form.gain = f.filterGain;
    AppendSos<OnePoleFilterDsp>(f, form) || AppendSos<TwoSectionFilterDsp>(f, form) ||
        AppendSos<TwoPoleFilterDsp>(f, form) || AppendSos<FourPoleFilterDsp>(f, form) ||
        AppendSos<SixPoleFilterDsp>(f, form);
    return form;
}

// With the coefficients frozen and the signal small enough that every clip
// point stays within ±1, each filter is its sections: five channels (one
// group of four and one alone) in blocks of 1024, against sosfilt in double.
// The settings are moderate ones: a float recursion with poles very close
// to z = 1 (an equaliser band at 180 Hz, a resonance of 0.8) departs from the
// double one by its own rounding, about 2e-5, in either form.
TEST(FilterSimd, FrozenFiltersEqualSosfilt)
{
    constexpr int32_t Channels = 5;
    constexpr int32_t Frames = 8192;
    const std::string file = ProcessScratchFile("filter_sosfilt.txt");
    std::ofstream text(file);
    char number[40];
    auto write = [&](double v) {
        std::snprintf(number, sizeof number, "%.17g ", v);
        text << number;
    };
    const SimdSignal in = SimdNoise(Channels, Frames, 0.05f, 7);
    for (const SimdFilterKind& kind : SimdFilterKinds()) {
        auto filter = kind.make();
        if (auto* f = dynamic_cast<FilterDsp*>(filter.get())) {
            // No glide: the coefficients stay as designed. The plain
            // kernel's flag goes with the redesign; the sections stay.
            const bool plain = kind.name == "plain four-pole";
            if (!plain)
                f->SetCutoffAndResonance(0.5f, 0.5f);
            f->ClearState();
        } else {
            filter = MakeSimdEq(int32_t(kind.name[0] - '0'), 500.0f);
        }
        filter->SetChannelCount(Channels);
        const SosForm form = SosOf(*filter);
        SimdSignal out = in;
        const bool saved = SseAvailable;
        SseAvailable = true;
        for (int32_t from = 0; from < Frames; from += 1024) {
            for (int32_t c = 0; c < Channels; ++c) {
                filter->SetInput(out[size_t(c)].data() + from, c);
                filter->SetOutput(out[size_t(c)].data() + from, c);
            }
            filter->SetBlockLength(1024);
            filter->Process(0, true);
        }
        SseAvailable = saved;
        ASSERT_EQ(form.rows.size(), SosOf(*filter).rows.size()) << kind.name;
        text << kind.name << "\n" << form.layout << " ";
        write(form.gain);
        text << "\n";
        for (const auto& row : form.rows)
            for (double v : row)
                write(v);
        text << "\n";
        for (const SimdSignal* signal : {&in, static_cast<const SimdSignal*>(&out)})
            for (const auto& channel : *signal) {
                for (float v : channel)
                    write(v);
                text << "\n";
            }
    }
    text.close();
    const std::string report = RunPython(
        "import numpy as np\n"
        "from scipy import signal\n"
        "lines = open('" + file + "').read().split('\\n')\n"
        "bad = []\n"
        "at = 0\n"
        "while at + 3 < len(lines) and lines[at]:\n"
        "    name = lines[at]; head = lines[at + 1].split(); rows = [float(v) for v in lines[at + 2].split()]\n"
        "    sos = np.array(rows).reshape(-1, 6)\n"
        "    ins = [np.array([float(v) for v in lines[at + 3 + c].split()]) for c in range(5)]\n"
        "    outs = [np.array([float(v) for v in lines[at + 8 + c].split()]) for c in range(5)]\n"
        "    at += 13\n"
        "    for x, y in zip(ins, outs):\n"
        "        if head[0] == 'p':\n"
        "            ref = sum(signal.sosfilt(sos[k:k + 1], x) for k in range(len(sos)))\n"
        "        elif len(sos):\n"
        "            ref = signal.sosfilt(sos, x) * float(head[1])\n"
        "        else:\n"
        "            ref = x\n"
        "        err = np.sqrt(np.mean((y - ref) ** 2) / np.mean(ref ** 2))\n"
        "        if not err <= 1e-5: bad.append('%s %g' % (name, err))\n"
        "print('ok' if not bad else ' '.join(sorted(set(bad))))\n");
    EXPECT_EQ(report, "ok\n");
}

} // namespace
