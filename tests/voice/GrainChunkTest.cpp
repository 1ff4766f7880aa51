// The grain kernels chunk by chunk, on a float ramp whose frame f holds
// (f + 1) × 2^-16, from hand-set cursor states: counts from the whole
// frames of the remainders, the outgoing grain's read and its mix, the end
// of play, the speed exponent of each chunk, the time machine's grid and
// grain-size control, and the tone machine's first grain, lane mix and
// block boundaries.

#include "tests/voice/SliceTestSupport.h"
#include "voice/FloatFamilyNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float RampAt(int32_t f) { return float(f + 1) / 65536.0f; }

// One channel of a ramp of frames frames, marks as given, and a cursor of
// the mode on them at speed 1 from 0, with its own scratch buffers.
template <typename Cursor>
struct GrainChannel {
    GrainChannel(int32_t frames, const std::vector<int32_t>& marks) : data(1, frames)
    {
        for (int32_t f = 0; f < frames; ++f)
            data.SetFloat(0, f, RampAt(f));
        SetBoundaries(slices, marks, frames);
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 1e30f);
            cursor.scratch[b] = scratch[b].data();
        }
        cursor.SetSampleRate(44100.0f);
        cursor.sliceSource = &slices;
        cursor.SetRateBase(1.0);
        cursor.SetPosition(0.0);
    }

    // Renders frames frames with a unity-step kernel into out from its
    // first frame; answers the frames left unrendered.
    int32_t Render(void (*kernel)(Cursor&, const ChannelRunCall<FloatSamples>&, int32_t&), int32_t frames)
    {
        out.assign(size_t(frames), -9.0f);
        int32_t left = frames;
        kernel(cursor, {0, data.Segments(), out.data(), nullptr, 1.0f}, left);
        return left;
    }

    // The lane 0 grain pair, the fade and the cursor's grain flags.
    void SetGrains(int32_t a, float aRemaining, int32_t b, float bRemaining, float fadeStep, bool fading)
    {
        GrainLane& lane = cursor.lanes[0];
        lane.aPosition = a;
        lane.aRemaining = aRemaining;
        lane.bPosition = b;
        lane.bRemaining = bRemaining;
        lane.fadePosition = 0.0f;
        lane.fadeStep = fadeStep;
        cursor.started = fading;
        cursor.freshStart = !fading;
    }

    KernelSample<FloatSamples> data;
    SliceSet slices;
    Cursor cursor;
    std::vector<float> scratch[SourceCursor::ScratchBuffers];
    std::vector<float> out;
};

// The ramp's frames first, first + 1, … for n frames.
std::vector<float> RampFrames(int32_t first, int32_t n)
{
    std::vector<float> frames;
    for (int32_t k = 0; k < n; ++k)
        frames.push_back(RampAt(first + k));
    return frames;
}

std::vector<float> Part(const std::vector<float>& v, int32_t from, int32_t n)
{
    return std::vector<float>(v.begin() + from, v.begin() + from + n);
}

TEST(GrainChunk, TimeMachine2ChunksCountWholeFramesAndMixTheOutgoingGrainLinearly)
{
    {
        SCOPED_TRACE("a grain longer than the block: copied up to the block's end, no new grain");
        GrainChannel<TimeMachine2Cursor> v(1000, {0, 500, 1000});
        v.SetGrains(100, 300.7f, 0, 0.0f, 0.0f, true);
        EXPECT_EQ(0, v.Render(RenderTimeMachine2Float, 256));
        EXPECT_EQ(RampFrames(100, 256), v.out);
        EXPECT_EQ(356, v.cursor.lanes[0].aPosition);
        EXPECT_EQ(300.7f - 256.0f, v.cursor.lanes[0].aRemaining);
        EXPECT_EQ(256.0, v.cursor.timePosition);
    }
    {
        SCOPED_TRACE("half a frame left: nothing copied, the next grain placed at once, the flags kept");
        GrainChannel<TimeMachine2Cursor> v(400, {0, 100, 200, 300, 400});
        v.cursor.timePosition = 150.0;
        v.SetGrains(37, 0.5f, 0, 0.0f, 0.0f, false);
        EXPECT_EQ(0, v.Render(RenderTimeMachine2Float, 10));
        EXPECT_EQ(RampFrames(100, 10), v.out) << "the slice that holds the position; its outgoing grain not mixed";
        EXPECT_EQ(47, v.cursor.lanes[0].bPosition) << "the outgoing grain read on from where the last one stopped";
        EXPECT_TRUE(v.cursor.freshStart);
        EXPECT_FALSE(v.cursor.started);
    }
    {
        SCOPED_TRACE("under one frame of fade left: no outgoing read");
        GrainChannel<TimeMachine2Cursor> v(1000, {0, 1000});
        v.SetGrains(0, 50.0f, 300, 0.9f, 0.25f, true);
        EXPECT_EQ(0, v.Render(RenderTimeMachine2Float, 20));
        EXPECT_EQ(RampFrames(0, 20), v.out);
        EXPECT_EQ(0.9f, v.cursor.lanes[0].bRemaining);
        EXPECT_EQ(300, v.cursor.lanes[0].bPosition);
    }
    {
        SCOPED_TRACE("a fade step of 1/4: weights 0, 1/4, 1/2, 3/4 for the grain");
        GrainChannel<TimeMachine2Cursor> v(1000, {0, 1000});
        v.SetGrains(0, 50.0f, 200, 4.0f, 0.25f, true);
        EXPECT_EQ(0, v.Render(RenderTimeMachine2Float, 8));
        for (int32_t k = 0; k < 4; ++k) {
            const float w = 0.25f * float(k);
            EXPECT_EQ(RampAt(k) * w + (1.0f - w) * RampAt(200 + k), v.out[size_t(k)]) << k;
        }
        EXPECT_EQ(RampFrames(4, 4), Part(v.out, 4, 4));
        EXPECT_EQ(204, v.cursor.lanes[0].bPosition);
        EXPECT_EQ(1.0f, v.cursor.lanes[0].fadePosition);
    }
    {
        SCOPED_TRACE("no grain after 100 of 256 frames: 156 left, finished");
        GrainChannel<TimeMachine2Cursor> v(1000, {0, 500, 1000});
        v.cursor.timePosition = 950.0;
        v.SetGrains(200, 100.0f, 0, 0.0f, 0.0f, true);
        EXPECT_EQ(156, v.Render(RenderTimeMachine2Float, 256));
        EXPECT_TRUE(v.cursor.finished);
        EXPECT_EQ(RampFrames(200, 100), Part(v.out, 0, 100));
    }
}

TEST(GrainChunk, EachChunkTakesTheSpeedAtItsFirstFrame)
{
    for (const bool modulated : {false, true}) {
        SCOPED_TRACE(modulated);
        GrainChannel<TimeMachine2Cursor> v(2000, {0, 100, 2000});
        v.cursor.SetRateBase(0.3);
        v.cursor.baseSpeedExponent = 0.5f;
        // The first grain ends after 100 frames; the next lasts past the
        // block. The array steps up at that grain boundary.
        std::vector<float> speed(256, 0.0f);
        std::fill(speed.begin() + 100, speed.end(), 1.0f);
        v.cursor.speedModulation = modulated ? speed.data() : nullptr;
        v.SetGrains(0, 100.0f, 0, 0.0f, 0.0f, true);
        EXPECT_EQ(0, v.Render(RenderTimeMachine2Float, 256));
        const double first = double(0.3f) * 2.0;
        const double second = modulated ? double(0.3f) * 8.0 : first;
        EXPECT_NEAR(100.0 * first + 156.0 * second, v.cursor.timePosition, 1e-9);
    }
}

TEST(GrainChunk, TimeMachineGrainsFollowTheirGridFromTheFirstUnmixedGrainOn)
{
    // Grains of 100 frames with one-frame fades, so that each grain's first
    // frame is the outgoing grain's alone.
    const auto start = [](GrainChannel<TimeMachineSource>& v, double position, double speed) {
        v.cursor.baseGrainSize = v.cursor.grainSize = 100;
        v.cursor.grainLengthFactor = 0.0f;
        v.cursor.sampleFrames = v.data.sample.frameCount;
        v.cursor.SetRateBase(speed);
        v.cursor.SetPosition(position);
    };
    {
        SCOPED_TRACE("speed 1 from 130: the sample from the start of the grid cell on");
        GrainChannel<TimeMachineSource> v(2000, {0, 2000});
        start(v, 130.0, 1.0);
        EXPECT_EQ(0, v.Render(RenderTimeMachineFloat, 350));
        EXPECT_EQ(RampFrames(100, 350), v.out);
    }
    {
        SCOPED_TRACE("speed 1/2 from 0: every cell twice, each repeat entered by the outgoing grain alone");
        GrainChannel<TimeMachineSource> v(2000, {0, 2000});
        start(v, 0.0, 0.5);
        EXPECT_EQ(0, v.Render(RenderTimeMachineFloat, 400));
        EXPECT_EQ(RampFrames(0, 100), Part(v.out, 0, 100)) << "the first grain is not faded";
        // Where each later grain begins in the output, the frame where its
        // predecessor stopped, and its cell.
        const int32_t grains[][3] = {{100, 100, 0}, {200, 100, 100}, {300, 200, 100}};
        for (const auto& g : grains) {
            EXPECT_EQ(RampAt(g[1]), v.out[size_t(g[0])]) << "the outgoing grain's next frame at " << g[0];
            EXPECT_EQ(RampFrames(g[2] + 1, 99), Part(v.out, g[0] + 1, 99)) << g[0];
        }
    }
    {
        SCOPED_TRACE("a loop end passed inside a grain wraps at the grain's end");
        GrainChannel<TimeMachineSource> v(2000, {0, 2000});
        start(v, 0.0, 1.0);
        v.cursor.loopStart = 0;
        v.cursor.loopEnd = 150;
        EXPECT_EQ(0, v.Render(RenderTimeMachineFloat, 300));
        EXPECT_EQ(RampFrames(0, 200), Part(v.out, 0, 200));
        EXPECT_EQ(RampFrames(1, 99), Part(v.out, 201, 99));
        EXPECT_TRUE(v.cursor.looped);
    }
    {
        SCOPED_TRACE("a grain past the sample's end is cut there, and the next one finishes the cursor");
        GrainChannel<TimeMachineSource> v(1960, {0, 1960});
        start(v, 1950.0, 1.0);
        EXPECT_EQ(90, v.Render(RenderTimeMachineFloat, 150));
        EXPECT_EQ(RampFrames(1900, 60), Part(v.out, 0, 60));
        EXPECT_TRUE(v.cursor.finished);
    }
}

TEST(GrainChunk, TheGrainSizeMovesOnlyWithItsControl)
{
    const struct {
        float offset;
        bool moves;
    } cases[] = {{0.0009f, false}, {-0.0009f, false}, {0.0011f, true}, {-0.0011f, true}};
    for (const auto& c : cases) {
        GrainChannel<TimeMachineSource> v(20000, {0, 20000});
        v.cursor.baseGrainSize = v.cursor.grainSize = 441;
        v.cursor.sampleFrames = 20000;
        v.cursor.grainSizeOffset = c.offset;
        EXPECT_EQ(0, v.Render(RenderTimeMachineFloat, 10));
        EXPECT_EQ(c.moves, v.cursor.grainSize != 441) << c.offset;
        EXPECT_EQ(float(v.cursor.grainSize), v.cursor.lanes[0].aRemaining + 10.0f) << c.offset;
    }
    // The control of the next grain is the array's value at the first frame
    // after the grain that ends: a grain of 100 frames, then one of 100 ms.
    GrainChannel<TimeMachineSource> v(20000, {0, 20000});
    v.cursor.baseGrainSize = v.cursor.grainSize = 100;
    v.cursor.sampleFrames = 20000;
    std::vector<float> control(110, 0.0f);
    std::fill(control.begin() + 100, control.end(), 1.0f);
    v.cursor.grainSizeModulation = control.data();
    EXPECT_EQ(0, v.Render(RenderTimeMachineFloat, 110));
    EXPECT_EQ(4409, v.cursor.grainSize);
    EXPECT_EQ(4409.0f - 10.0f, v.cursor.lanes[0].aRemaining);
}

// A tone-machine voice of one channel on the ramp, key 69 at 44.1 kHz: a
// grain period of 100 frames.
struct ToneChannel : GrainChannel<ToneMachineCursor> {
    ToneChannel(int32_t frames, const std::vector<int32_t>& marks) : GrainChannel(frames, marks)
    {
        cursor.classId = SourceCursorClassId(1, false);
        cursor.grainPeriod = 100;
    }
};

TEST(GrainChunk, ToneMachineFirstGrainRisesFromSilenceAndLaterOnesFromTheirPredecessor)
{
    // Speed 0: both lanes hold the first mark and the lane mix stays 0.
    ToneChannel v(1000, {0, 1000});
    v.cursor.SetRateBase(0.0);
    v.cursor.smoothing = 0.5f;
    EXPECT_EQ(0, v.Render(RenderToneMachineFloat, 200));
    EXPECT_EQ(1.0f, v.cursor.grainRateRatio) << "a pitch exponent of 0 and no pitch factors: exactly 1";
    float phase = 0.0f;
    for (int32_t k = 0; k < 50; ++k) {
        EXPECT_EQ(GrainFadeWeight(phase) * RampAt(k), v.out[size_t(k)]) << k;
        const float w = GrainFadeWeight(phase);
        EXPECT_EQ(w * RampAt(k) + (1.0f - w) * RampAt(100 + k), v.out[size_t(100 + k)]) << 100 + k;
        phase += 1.0f / 50.0f;
    }
    EXPECT_EQ(RampFrames(50, 50), Part(v.out, 50, 50)) << "a grain lasts one period";
    EXPECT_EQ(RampFrames(50, 50), Part(v.out, 150, 50));
}

TEST(GrainChunk, ToneMachinePitchFactorIsExactlyOneNearAnExponentOfZero)
{
    const struct {
        float exponent;
        bool one;
    } cases[] = {{1e-5f, true}, {-1e-5f, true}, {2e-5f, false}, {0.0f, true}};
    for (const auto& c : cases) {
        ToneChannel v(1000, {0, 1000});
        v.cursor.grainRateExponent = c.exponent;
        v.Render(RenderToneMachineFloat, 10);
        EXPECT_EQ(c.one, v.cursor.grainRateRatio == 1.0f) << c.exponent;
    }
}

TEST(GrainChunk, ToneMachineLaneMixRisesByTheRateAndStopsAtOne)
{
    ToneChannel v(1000, {0, 500, 1000});
    GrainLane& first = v.cursor.lanes[0];
    GrainLane& second = v.cursor.lanes[1];
    first.aPosition = 0;
    first.aRemaining = 50.0f;
    second.aPosition = 600;
    second.aRemaining = 50.0f;
    v.cursor.freshStart = false;
    v.cursor.laneMix = 0.9f;
    v.cursor.laneMixStep = 0.005f;
    v.cursor.SetRateBase(2.0);
    EXPECT_EQ(0, v.Render(RenderToneMachineFloat, 20));
    float mix = 0.9f;
    for (int32_t k = 0; k < 20; ++k) {
        EXPECT_EQ((1.0f - mix) * RampAt(k) + mix * RampAt(600 + k), v.out[size_t(k)]) << k;
        mix = std::min(mix + 0.01f, 1.0f);
    }
    EXPECT_EQ(RampAt(619), v.out[19]) << "lane 1 alone once the mix is full";
    EXPECT_EQ(1.0f, v.cursor.laneMix);
}

TEST(GrainChunk, ToneMachineChunksLastAsLongAsTheNextLanesGrain)
{
    // Lane 1's grain, cut short as the end of the analysis cuts it, holds 10
    // frames and lane 0's 50: the chunk ends after 10, and both lanes take new
    // grains of one period there (speed 0: at the same marks).
    ToneChannel v(1000, {0, 500, 1000});
    GrainLane& first = v.cursor.lanes[0];
    GrainLane& second = v.cursor.lanes[1];
    first.aPosition = 0;
    first.aRemaining = 50.0f;
    second.aPosition = 600;
    second.aRemaining = 10.0f;
    v.cursor.freshStart = false;
    v.cursor.SetRateBase(0.0);
    EXPECT_EQ(0, v.Render(RenderToneMachineFloat, 20));
    EXPECT_EQ(RampFrames(0, 10), Part(v.out, 0, 10));
    EXPECT_EQ(90.0f, first.aRemaining);
    EXPECT_EQ(90.0f, second.aRemaining);
}

TEST(GrainChunk, ToneMachineSoundsAlikeWhereverBlocksEnd)
{
    // Blocks of 100 end the first grain (after the first block's empty
    // chunk) exactly at a block's end.
    const auto play = [](int32_t block) {
        SourceVoice<FloatSamples, ToneMachineCursor> v(1, 3000);
        for (int32_t f = 0; f < 3000; ++f)
            v.data.SetFloat(0, f, std::sin(0.05f * float(f)));
        std::vector<float> scratch(SourceCursor::ScratchBuffers * SourceCursor::ScratchFloats, 1e30f);
        v.cursor.SetScratchBuffers(scratch.data());
        v.cursor.classId = SourceCursorClassId(1, false);
        v.cursor.SetSampleRate(44100.0f);
        v.cursor.sliceSource = &v.slices;
        v.cursor.smoothing = 0.5f;
        SetBoundaries(v.slices, {0, 700, 1500, 3000}, 3000);
        v.cursor.SetRateBase(1.0);
        v.cursor.SetPosition(0.0);
        v.Begin();
        v.voice.key = 69;
        return v.Render(600, block)[0];
    };
    const std::vector<float> reference = play(97);
    for (const int32_t block : {100, 600}) {
        const std::vector<float> out = play(block);
        const auto differ = std::mismatch(reference.begin(), reference.end(), out.begin());
        EXPECT_EQ(reference.size(), size_t(differ.first - reference.begin())) << "the first frame blocks of "
                                                                               << block << " change";
    }
}

} // namespace
