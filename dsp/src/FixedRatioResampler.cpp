/*
 * Converts sample blocks between rates with one kernel pair per ratio, generated from small
 * structs that hold the formulas. SetRatio looks the ratio up in Kernels and stores a function
 * pointer, which the caller runs with the state of the channel at hand. RunKernel loads that
 * state, walks the block group by group and stores the history back, so a channel's blocks must be
 * run in order and with the same state. Init has to size the states first.
 */
#include "dsp/src/FixedRatioResampler.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace OV::DSP {

namespace {

// Each ratio: In inputs give Out outputs; output j can be formed once
// Needs[j] inputs of its group have been read. In Output, x[i] is input i of
// the group and p[k] the input k places before x[0] (p[0] unused).
struct Ratio1To1 {
    static constexpr int In = 1, Out = 1;
    static constexpr int Needs[Out] = {1};
    static float Output(int, const float* x, const float*) { return x[0]; }
};

struct Ratio2To1 {
    static constexpr int In = 2, Out = 1;
    static constexpr int Needs[Out] = {2};
    // The weights 0.25, 0.5 and 0.25 are centred on x[0] and add up to 1, so a constant signal
    // keeps its level.
    static float Output(int, const float* x, const float* p) { return 0.5f * (x[0] + 0.5f * (p[1] + x[1])); }
};

struct Ratio3To1 {
    static constexpr int In = 3, Out = 1;
    static constexpr int Needs[Out] = {3};
    static float Output(int, const float* x, const float* p)
    {
        return 0.3333f * (x[1] + x[0] + 0.5f * (p[1] + x[2]));
    }
};

struct Ratio4To1 {
    static constexpr int In = 4, Out = 1;
    static constexpr int Needs[Out] = {4};
    static float Output(int, const float* x, const float* p)
    {
        // Seven weights symmetric about x[0]: 0.25 + 2 × (0.20775 + 0.125 + 0.04225) = 1.
        return 0.25f * x[0] + 0.20775f * (p[1] + x[1]) + 0.125f * (p[2] + x[2]) + 0.04225f * (p[3] + x[3]);
    }
};

// Doubling: the input two places back, then the point half-way between it
// and the input one place back by four-point interpolation. (Weighing the
// inputs two, four and six places back, as if the history held the doubled
// signal, repeated every input and left a strong image of the signal.)
struct Ratio1To2 {
    static constexpr int In = 1, Out = 2;
    static constexpr int Needs[Out] = {0, 1};
    static float Output(int j, const float* x, const float* p)
    {
        if (j == 0)
            return p[2];
        // On a ramp where p[3], p[2], p[1], x[0] are 1, 2, 3, 4, output 0 is 2 and this one is
        // 0.5625 × 5 − 0.0625 × 5 = 2.5.
        return 0.5625f * (p[1] + p[2]) - 0.0625f * (p[3] + x[0]);
    }
};

struct Ratio1To3 {
    static constexpr int In = 1, Out = 3;
    static constexpr int Needs[Out] = {1, 1, 1};
    static float Output(int j, const float* x, const float* p)
    {
        switch (j) {
        case 0:
            return 0.75f * p[1] + 0.25f * x[0];
        case 1:
            return 0.5f * (p[1] + x[0]);
        default:
            return 0.25f * p[1] + 0.75f * x[0];
        }
    }
};

struct Ratio1To4 {
    static constexpr int In = 1, Out = 4;
    static constexpr int Needs[Out] = {1, 1, 1, 1};
    static float Output(int j, const float* x, const float* p)
    {
        // Each older weight and its newer partner add up to 1; the two tables mirror each other
        // and must be changed together.
        static constexpr float older[Out] = {0.899f, 0.6612f, 0.3388f, 0.101f};
        static constexpr float newer[Out] = {0.101f, 0.3388f, 0.6612f, 0.899f};
        return older[j] * p[1] + newer[j] * x[0];
    }
};

struct Ratio3To2 {
    static constexpr int In = 3, Out = 2;
    static constexpr int Needs[Out] = {1, 3};
    static float Output(int j, const float* x, const float* p)
    {
        if (j == 0)
            return 0.5f * (p[1] + x[0]);
        return 0.6667f * (x[1] + 0.25f * (x[0] + x[2]));
    }
};

struct Ratio2To3 {
    static constexpr int In = 2, Out = 3;
    static constexpr int Needs[Out] = {1, 2, 2};
    static float Output(int j, const float* x, const float* p)
    {
        switch (j) {
        case 0:
            return 0.5f * (p[1] + x[0]);
        case 1:
            return 0.75f * x[0] + 0.25f * x[1];
        default:
            return 0.25f * x[0] + 0.75f * x[1];
        }
    }
};

struct Ratio4To3 {
    static constexpr int In = 4, Out = 3;
    // Measured in inputs from x[0], the outputs lie at −5/3, −1/3 and 1, which is 4/3 apart. x[2]
    // and x[3] are not read here; the next group sees them as p[2] and p[1].
    static constexpr int Needs[Out] = {1, 2, 2};
    static float Output(int j, const float* x, const float* p)
    {
        switch (j) {
        case 0:
            return -0.0741f * p[3] + 0.7778f * p[2] + 0.3333f * p[1] - 0.037f * x[0];
        case 1:
            return -0.037f * p[2] + 0.3333f * p[1] + 0.7778f * x[0] - 0.0741f * x[1];
        default:
            return x[1];
        }
    }
};

struct Ratio3To4 {
    static constexpr int In = 3, Out = 4;
    // Output 1 is p[1] itself and needs nothing from the group, so this list is not in rising
    // order.
    static constexpr int Needs[Out] = {1, 0, 2, 3};
    static float Output(int j, const float* x, const float* p)
    {
        switch (j) {
        case 0:
            return -0.0703f * p[3] + 0.8672f * p[2] + 0.2266f * p[1] - 0.0234f * x[0];
        case 1:
            return p[1];
        case 2:
            return -0.0234f * p[2] + 0.2266f * p[1] + 0.8672f * x[0] - 0.0703f * x[1];
        default:
            return -0.0625f * p[1] + 0.5625f * x[0] + 0.5625f * x[1] - 0.0625f * x[2];
        }
    }
};

constexpr int HistoryLength = 6;

template <typename Ratio, bool Replace>
void RunKernel(const float* input, float* output, int32_t count, ResamplerChannelState& state)
{
    if (count <= 0)
        return;
    // p[1..6]: the earlier inputs, newest first.
    float p[HistoryLength + 1];
    p[0] = 0.0f;
    // Fills p[1] to p[6], so the state must hold exactly HistoryLength floats.
    std::memcpy(p + 1, state.words, sizeof state.words);
    for (int32_t start = 0; start < count; start += Ratio::In) {
        int32_t have = std::min<int32_t>(Ratio::In, count - start);
        const float* x = input + start;
        float* y = output + start / Ratio::In * Ratio::Out;
        for (int j = 0; j < Ratio::Out; ++j) {
            // A short last group still has at least one input. With 3:4 and a count of 4, the
            // second group has one, so outputs 4 and 5 are written while 6 and 7 stay untouched.
            // The loop goes on instead of stopping because a later output can need fewer inputs.
            if (Ratio::Needs[j] > have)
                continue;
            float value = Ratio::Output(j, x, p);
            if constexpr (Replace)
                y[j] = value;
            else
                y[j] += value;
        }
        // The group's inputs enter the history only after its outputs are formed, since the
        // formulas count p back from x[0]. Shifting one by one leaves the newest in p[1], also
        // after a short group.
        for (int32_t i = 0; i < have; ++i) {
            std::memmove(p + 2, p + 1, sizeof(float) * (HistoryLength - 1));
            p[1] = x[i];
        }
    }
    std::memcpy(state.words, p + 1, sizeof state.words);
}

struct KernelEntry {
    int32_t in;
    int32_t out;
    ResamplerKernel adding;
    ResamplerKernel replacing;
};

template <typename Ratio>
constexpr KernelEntry Entry()
{
    return {Ratio::In, Ratio::Out, &RunKernel<Ratio, false>, &RunKernel<Ratio, true>};
}

// Init takes entry 0 as the 1:1 kernel, so that entry has to stay first.
constexpr KernelEntry Kernels[] = {
    Entry<Ratio1To1>(), Entry<Ratio2To1>(), Entry<Ratio3To1>(), Entry<Ratio4To1>(),
    Entry<Ratio1To2>(), Entry<Ratio1To3>(), Entry<Ratio1To4>(), Entry<Ratio3To2>(),
    Entry<Ratio2To3>(), Entry<Ratio4To3>(), Entry<Ratio3To4>(),
};

} // namespace

void FixedRatioResampler::Init(int32_t count)
{
    channelCount = std::max<int32_t>(count, 0);
    // States that already exist keep their history and added ones start at 0; Reset clears them
    // all.
    channelStates.resize(size_t(channelCount));
    kernel = Kernels[0].adding;
}

void FixedRatioResampler::Destroy()
{
    channelStates.clear();
    channelStates.shrink_to_fit();
    channelCount = 0;
}

void FixedRatioResampler::SetRatio(int32_t inFactor, int32_t outFactor, bool replace)
{
    // Only positive factors name a ratio (and only they are safe to divide).
    if (inFactor <= 0 || outFactor <= 0)
        return;
    // 4:2 becomes 2:1, but 6:4 is not reduced and matches no entry, so such ratios must be passed
    // in lowest terms.
    if (inFactor % outFactor == 0) {
        inFactor /= outFactor;
        outFactor = 1;
    }
    auto found = std::find_if(std::begin(Kernels), std::end(Kernels), [&](const KernelEntry& entry) {
        return entry.in == inFactor && entry.out == outFactor;
    });
    if (found != std::end(Kernels))
        kernel = replace ? found->replacing : found->adding;
}

void FixedRatioResampler::Reset()
{
    for (ResamplerChannelState& state : channelStates)
        std::fill(std::begin(state.words), std::end(state.words), 0.0f);
}

} // namespace OV::DSP
