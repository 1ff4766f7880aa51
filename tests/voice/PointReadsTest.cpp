// The single-point reads of a channel segment that the frame-by-frame
// bodies use: the backward copy's count and limit, the 4-point read at a
// whole frame in either direction, and full-scale 16-bit values.

#include "tests/voice/KernelFixture.h"

#include "dsp/src/SimdFlag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 16-bit channel whose frame f holds 100 × (f + 1), frame 40 full-scale
// negative.
struct PointReadSample : KernelSample<Int16Samples> {
    PointReadSample() : KernelSample<Int16Samples>(1, 64)
    {
        for (int32_t f = 0; f < 64; ++f)
            SetInt16(0, f, int16_t(100 * (f + 1)));
        SetInt16(0, 40, -32768);
    }
};

float Stored(int32_t v) { return float(v) / 32768.0f; }

TEST(PointReads, TheBackwardCopyStopsAtItsCountOrItsLimit)
{
    using CopyBackward = ResamplingKernel<Int16Samples, Step::Unity, Dir::Bwd, Interp::Copy, Xfade::None, LoopMod::None>;
    PointReadSample data;
    const struct {
        int32_t count, limit;
        std::vector<float> written;
        int32_t index, left;
    } cases[] = {
        // From frame 20 down: 20, 19, 18.
        {3, 10, {Stored(2100), Stored(2000), Stored(1900)}, 4, 0},
        {3, 3, {Stored(2100), Stored(2000)}, 3, 1},
        {6, 5, {Stored(2100), Stored(2000), Stored(1900), Stored(1800)}, 5, 2},
        {0, 10, {}, 1, 0},
        {4, 1, {}, 1, 4},
    };
    const bool sse = SseAvailable;
    for (bool lanes : {false, true}) {
        SseAvailable = lanes;
        for (const auto& c : cases) {
            std::vector<float> out(8, -9.0f);
            RunInputs in{};
            in.readPointer = data.Frame(0, 20);
            in.output = out.data();
            in.limit = c.limit;
            RunState run{c.count, 1, 1.0f};
            CopyBackward::Render(in, run);
            EXPECT_EQ(run.index, c.index) << c.count << " " << c.limit;
            EXPECT_EQ(run.framesLeft, c.left) << c.count << " " << c.limit;
            std::vector<float> expected = c.written;
            expected.resize(out.size(), -9.0f);
            EXPECT_EQ(out, expected) << c.count << " " << c.limit << (lanes ? " lanes" : "");
        }
    }
    SseAvailable = sse;
}

TEST(PointReads, AFourPointReadAtAWholeFrameIsThatFrame)
{
    PointReadSample data;
    const uint8_t* p = data.Frame(0, 30);
    const struct {
        int32_t index;
        float forward, backward;
    } cases[] = {
        {1, Stored(3100), Stored(3100)},
        {2, Stored(3200), Stored(3000)},
        {5, Stored(3500), Stored(2700)},
        // Frame 40 holds -32768: exactly -1.0.
        {11, -1.0f, Stored(2100)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((FrameRead<Int16Samples, Dir::Fwd, Interp::Cubic>::One(p, c.index, 1.0f)), c.forward) << c.index;
        EXPECT_EQ((FrameRead<Int16Samples, Dir::Bwd, Interp::Cubic>::One(p, c.index, 1.0f)), c.backward) << c.index;
    }
    // Between frames the read follows the four frames around the point: on
    // a straight line it is the line.
    EXPECT_FLOAT_EQ((FrameRead<Int16Samples, Dir::Fwd, Interp::Cubic>::One(p, 2, 1.25f)), Stored(3225));
    EXPECT_FLOAT_EQ((FrameRead<Int16Samples, Dir::Bwd, Interp::Cubic>::One(p, 2, 1.25f)), Stored(2975));
}

} // namespace
