// The 4-point runs of the resampling kernel's bodies on their own: where a
// run stops (count, limit, a step of 0 or below 1/8), which frames it reads
// forward and backward (the frame before the read pointer included), the
// stored values' scale in every format, and the polynomial against the
// Lagrange weights in double precision; the four-lane path and the frame
// loop alike in every case.

#include "tests/engine/KernelBuild.h"
#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace four_point_runs_test {

struct FourPointRun {
    std::vector<float> out;
    RunState state;
};

// One run of the cubic body of the step and direction from the frame at
// position (index 1, the phase given), writing into an output of count + 8
// frames that start at −9. Per-frame steps take factors × step.
template <typename Format, Step S, Dir D>
FourPointRun RunCubic(KernelSample<Format>& data, int32_t position, float step, const float* factors,
                      int32_t count, int32_t limit, float phase, bool sse)
{
    FourPointRun run{std::vector<float>(size_t(std::max(count, 0) + 8), -9.0f), {count, 1, phase}};
    RunInputs in{};
    in.readPointer = data.Frame(0, position);
    in.output = run.out.data();
    in.pitchFactors = factors;
    in.step = SplitStep(HoldStep(_mm_set_ss(step)));
    in.stepFactor = step;
    in.limit = limit;
    KernelBuild build(sse);
    ResamplingKernel<Format, S, D, Interp::Cubic, Xfade::None, LoopMod::None>::Render(in, run.state);
    return run;
}

// The 4-point Lagrange interpolation through a, b, c, d at nodes −1 … 2,
// at t, in double precision.
double Lagrange(double a, double b, double c, double d, double t)
{
    return -a * t * (t - 1) * (t - 2) / 6 + b * (t + 1) * (t - 1) * (t - 2) / 2 - c * (t + 1) * t * (t - 2) / 2 +
           d * (t + 1) * t * (t - 1) / 6;
}

// Runs on a ramp of 200 frames (frame f holds (f + 1) / 256): how many
// frames each run writes and where it leaves index and phase, in both
// paths; every frame below the count, the rest untouched.
TEST(FourPointRuns, RunsStopAtTheCountOrTheLimitAndLeaveTheRest)
{
    KernelSample<FloatSamples> data(1, 200);
    for (int32_t f = 0; f < 200; ++f)
        data.SetFloat(0, f, float(f + 1) / 256.0f);
    struct Case {
        const char* name;
        float step;
        int32_t count, limit;
        float phase;
        int32_t written, index;
        float endPhase;
    } cases[] = {
        {"the limit after 40 of 100", 1.0f, 100, 41, 1.0f, 40, 41, 1.0f},
        {"a limit of 31", 1.0f, 100, 31, 1.0f, 30, 31, 1.0f},
        {"a run of 31", 1.0f, 31, 150, 1.0f, 31, 32, 1.0f},
        {"a count of 0", 1.0f, 0, 150, 1.25f, 0, 1, 1.25f},
        {"a negative count", 1.0f, -3, 150, 1.25f, 0, 1, 1.25f},
        {"a start at the limit", 1.0f, 100, 1, 1.25f, 0, 1, 1.25f},
        {"a step of 0", 0.0f, 100, 2, 1.5f, 100, 1, 1.5f},
        {"a step of 1/16 up to the limit 5", 0.0625f, 100, 5, 1.0f, 64, 5, 1.0f},
        {"a step of 1/16 from phase 1.75", 0.0625f, 100, 5, 1.75f, 52, 5, 1.0f},
        {"a step of 2.5 to the limit 100", 2.5f, 100, 100, 1.0f, 40, 101, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FourPointRun frames = RunCubic<FloatSamples, Step::Const, Dir::Fwd>(data, 10, c.step, nullptr, c.count,
                                                                                   c.limit, c.phase, false);
        const FourPointRun lanes = RunCubic<FloatSamples, Step::Const, Dir::Fwd>(data, 10, c.step, nullptr, c.count,
                                                                                  c.limit, c.phase, true);
        EXPECT_EQ(frames.out, lanes.out) << "the four-lane path writes the frame loop's floats";
        EXPECT_EQ(frames.state.framesLeft, lanes.state.framesLeft);
        EXPECT_EQ(frames.state.index, lanes.state.index);
        EXPECT_EQ(frames.state.phase, lanes.state.phase);
        EXPECT_EQ(std::max(c.count, 0) - c.written, std::max(frames.state.framesLeft, 0));
        EXPECT_EQ(c.index, frames.state.index);
        EXPECT_EQ(c.endPhase, frames.state.phase);
        for (int32_t k = 0; k < int32_t(frames.out.size()); ++k)
            EXPECT_EQ(k < c.written, frames.out[size_t(k)] != -9.0f) << "frame " << k;
        if (c.step == 0.0f) {
            for (int32_t k = 1; k < c.written; ++k)
                ASSERT_EQ(frames.out[0], frames.out[size_t(k)]) << "a step of 0 repeats its frame";
        }
    }
}

// Whole positions read the frames themselves: forward from the read
// pointer up, backward from it down; per-frame factors of 0 hold the
// position.
TEST(FourPointRuns, WholePositionsReadTheFramesInPlayOrder)
{
    KernelSample<Int16Samples> data(1, 100);
    for (int32_t f = 0; f < 100; ++f)
        data.SetInt16(0, f, int16_t(100 * f - 5000));
    const auto frame = [](int32_t f) { return float(100 * f - 5000) / 32768.0f; };
    for (bool sse : {false, true}) {
        SCOPED_TRACE(sse ? "four lanes" : "frame loop");
        const FourPointRun forward =
            RunCubic<Int16Samples, Step::Const, Dir::Fwd>(data, 40, 1.0f, nullptr, 40, 60, 1.0f, sse);
        const FourPointRun backward =
            RunCubic<Int16Samples, Step::Const, Dir::Bwd>(data, 40, 1.0f, nullptr, 40, 60, 1.0f, sse);
        for (int32_t k = 0; k < 40; ++k) {
            ASSERT_EQ(frame(40 + k), forward.out[size_t(k)]) << "forward frame " << k;
            ASSERT_EQ(frame(40 - k), backward.out[size_t(k)]) << "backward frame " << k;
        }
        const std::vector<float> factors{1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};
        const FourPointRun held =
            RunCubic<Int16Samples, Step::PerFrame, Dir::Bwd>(data, 40, 1.0f, factors.data(), 8, 60, 1.0f, sse);
        const int32_t expected[] = {40, 39, 39, 39, 38, 37, 37, 36};
        for (int32_t k = 0; k < 8; ++k)
            EXPECT_EQ(frame(expected[k]), held.out[size_t(k)]) << "factor of 0, frame " << k;
        EXPECT_EQ(6, held.state.index);
    }
}

// A read at index 1 reaches the frame before the read pointer, on the
// side opposite to playback: the guard frame before frame 0 forward, the
// frame after it backward.
TEST(FourPointRuns, IndexOneReadsTheFrameBehindTheReadPointer)
{
    KernelSample<FloatSamples> data(1, 8);
    const float values[] = {0.1f, -0.3f, 0.7f, 0.2f, -0.5f, 0.9f, 0.4f, -0.8f};
    for (int32_t f = 0; f < 8; ++f)
        data.SetFloat(0, f, values[f]);
    const float guard = 0.6f;
    std::memcpy(data.Frame(0, -1), &guard, sizeof guard);
    for (bool sse : {false, true}) {
        const FourPointRun forward =
            RunCubic<FloatSamples, Step::Const, Dir::Fwd>(data, 0, 0.25f, nullptr, 4, 2, 1.5f, sse);
        EXPECT_NEAR(Lagrange(guard, values[0], values[1], values[2], 0.5), forward.out[0], 1e-6);
        const FourPointRun backward =
            RunCubic<FloatSamples, Step::Const, Dir::Bwd>(data, 3, 0.25f, nullptr, 4, 2, 1.5f, sse);
        EXPECT_NEAR(Lagrange(values[4], values[3], values[2], values[1], 0.5), backward.out[0], 1e-6);
    }
}

// The stored values' scale: 16-bit × 2^-15, 24-bit (low byte first, sign
// from bit 23) × 2^-23, floats as stored; read at whole positions.
TEST(FourPointRuns, StoredValuesScaleToFullScaleOne)
{
    KernelSample<Int24Samples> wide(1, 4);
    const uint8_t bytes[4][3] = {{0x00, 0x00, 0x80}, {0xFF, 0xFF, 0x7F}, {0x01, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}};
    for (int32_t f = 0; f < 4; ++f)
        std::memcpy(wide.Frame(0, f), bytes[f], 3);
    KernelSample<Int16Samples> narrow(1, 4);
    const int16_t shorts[] = {-32768, 32767, 1, -1};
    for (int32_t f = 0; f < 4; ++f)
        narrow.SetInt16(0, f, shorts[f]);
    for (bool sse : {false, true}) {
        const FourPointRun w = RunCubic<Int24Samples, Step::Const, Dir::Fwd>(wide, 0, 1.0f, nullptr, 4, 5, 1.0f, sse);
        EXPECT_EQ(-1.0f, w.out[0]);
        EXPECT_EQ(8388607.0f / 8388608.0f, w.out[1]);
        EXPECT_EQ(1.0f / 8388608.0f, w.out[2]);
        EXPECT_EQ(-1.0f / 8388608.0f, w.out[3]);
        const FourPointRun n =
            RunCubic<Int16Samples, Step::Const, Dir::Fwd>(narrow, 0, 1.0f, nullptr, 4, 5, 1.0f, sse);
        EXPECT_EQ(-1.0f, n.out[0]);
        EXPECT_EQ(32767.0f / 32768.0f, n.out[1]);
        EXPECT_EQ(1.0f / 32768.0f, n.out[2]);
        EXPECT_EQ(-1.0f / 32768.0f, n.out[3]);
    }
}

// Every frame of a run at an uneven step is the Lagrange polynomial of its
// four neighbours at its fraction, in every format and direction, per
// frame or constant; the four-lane path gives the frame loop's floats.
template <typename Format, Step S, Dir D>
void ExpectLagrangeFrames()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(-32768, 32767);
    KernelSample<Format> data(1, 600);
    std::vector<double> stored(600);
    for (int32_t f = 0; f < 600; ++f) {
        const int16_t v = int16_t(value(random));
        data.SetInt16(0, f, v);
        stored[size_t(f)] = v / 32768.0;
    }
    std::vector<float> factors(200);
    for (float& x : factors)
        x = 0.5f + float(random() % 1000) / 1000.0f;
    const float step = 0.8125f;
    const int32_t position = D == Dir::Fwd ? 100 : 450;
    const float* f = S == Step::PerFrame ? factors.data() : nullptr;
    const FourPointRun frames = RunCubic<Format, S, D>(data, position, step, f, 200, 300, 1.375f, false);
    const FourPointRun lanes = RunCubic<Format, S, D>(data, position, step, f, 200, 300, 1.375f, true);
    EXPECT_EQ(frames.out, lanes.out);
    EXPECT_EQ(0, frames.state.framesLeft);
    const auto at = [&](int32_t j) { return stored[size_t(D == Dir::Fwd ? position + j : position - j)]; };
    // At the positions the kernel steps through (its own position
    // arithmetic, tested apart), the polynomial in double precision.
    int32_t i = 1;
    __m128 phase = _mm_set_ss(1.375f);
    for (int32_t k = 0; k < 200; ++k) {
        const double t = double(_mm_cvtss_f32(phase)) - 1.0;
        ASSERT_NEAR(Lagrange(at(i - 2), at(i - 1), at(i), at(i + 1), t), frames.out[size_t(k)], 1e-6)
            << "frame " << k;
        const float r = S == Step::PerFrame ? step * factors[size_t(k)] : step;
        AdvancePosition(i, phase, SplitStep(_mm_set_ss(r)));
    }
    EXPECT_EQ(i, frames.state.index);
}

TEST(FourPointRuns, FramesAreTheLagrangePolynomialOfTheirNeighbours)
{
    ExpectLagrangeFrames<Int16Samples, Step::Const, Dir::Fwd>();
    ExpectLagrangeFrames<Int24Samples, Step::Const, Dir::Bwd>();
    ExpectLagrangeFrames<FloatSamples, Step::PerFrame, Dir::Fwd>();
    ExpectLagrangeFrames<Int16Samples, Step::PerFrame, Dir::Bwd>();
}

} // namespace four_point_runs_test
