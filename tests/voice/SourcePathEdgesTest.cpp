// Edge cases of the paths of the modes that play through a source object:
// the tolerance that chooses copies over interpolation, the loop a
// stretching cursor takes from the voice, and the end of the last slice.

#include "tests/voice/SliceTestSupport.h"
#include "voice/TimeMachine2Cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A time-machine-2 voice over a 4000-frame ramp (frame f holds f), with its
// own fade buffers.
struct RampGrainVoice : SourceVoice<Int16Samples, TimeMachine2Cursor> {
    RampGrainVoice() : SourceVoice<Int16Samples, TimeMachine2Cursor>(1, 4000)
    {
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 1e30f);
            cursor.scratch[b] = scratch[b].data();
        }
        for (int32_t f = 0; f < 4000; ++f)
            data.SetInt16(0, f, int16_t(f));
        cursor.classId = SourceCursorClassId(5, false);
        cursor.SetSampleRate(44100.0f);
        cursor.sliceSource = &slices;
        SetBoundaries(slices, {0, 700, 1500, 2600, 4000}, 4000);
        cursor.SetRateBase(1.0);
        cursor.SetPosition(0.0);
        Begin();
    }
    std::vector<float> scratch[SourceCursor::ScratchBuffers];
};

// A voice's rate within 1e-6 of 1 reads the grains by copying, as at 1;
// 1.000002 interpolates them.
TEST(SourcePathEdges, RatesWithinTheToleranceOfOneCopyTheGrains)
{
    RampGrainVoice unity;
    const std::vector<float> copied = unity.Render(3000, 128, 1.0f)[0];
    RampGrainVoice near;
    EXPECT_EQ(near.Render(3000, 128, 1.0000005f)[0], copied);
    RampGrainVoice off;
    EXPECT_NE(off.Render(3000, 128, 1.000002f)[0], copied);
}

// The cursor loops over the voice's loop in force, clamped to the sample,
// when it is an until-end or until-release loop that ends at or after the
// voice's start; otherwise it has no loop.
TEST(SourcePathEdges, AStretchingCursorTakesTheLoopInForce)
{
    const struct {
        uint8_t mode;
        int32_t start, length, startBound;
        int32_t loopStart, loopEnd;
    } cases[] = {
        {SampleLoopUntilEnd, 1000, 500, 0, 1000, 1500},
        {SampleLoopUntilRelease, 1000, 500, 0, 1000, 1500},
        {SampleLoopUntilEnd, 1000, 500, 1500, 1000, 1500},
        {SampleLoopUntilEnd, 1000, 500, 1501, -1, -1},
        {SampleLoopOneShot, 1000, 500, 0, -1, -1},
        {SampleLoopOff, 1000, 500, 0, -1, -1},
        // Held to the sample: a start from 0 to 3995, a length of at least
        // 4 that ends before the last frame.
        {SampleLoopUntilEnd, -20, 500, 0, 0, 500},
        {SampleLoopUntilEnd, 3998, 500, 0, 3995, 3999},
        {SampleLoopUntilEnd, 3000, 5000, 0, 3000, 3999},
        {SampleLoopUntilEnd, 1000, -3, 0, 1000, 1004},
    };
    for (const auto& c : cases) {
        RampGrainVoice v;
        v.loops.Set(0, c.mode, c.start, c.length);
        v.voice.currentLoop = 0;
        v.voice.ApplyCurrentLoop();
        v.voice.startBound = c.startBound;
        v.Render(16, 16);
        EXPECT_EQ(v.cursor.loopStart, c.loopStart) << int(c.mode) << " " << c.start << " " << c.startBound;
        EXPECT_EQ(v.cursor.loopEnd, c.loopEnd) << int(c.mode) << " " << c.start << " " << c.startBound;
    }
}

// At the last slice with no slice loop the cursor finishes in the block in
// which the slice's release ends, also when that is the block's last frame.
TEST(SourcePathEdges, TheLastSliceFinishesWhenItsReleaseEnds)
{
    for (int32_t block : {4000, 1000, 100}) {
        SourceVoice<Int16Samples, SliceCursor> v(1, 4000);
        for (int32_t f = 0; f < 4000; ++f)
            v.data.SetInt16(0, f, 1000);
        SetBoundaries(v.slices, {0, 1000, 2000, 3000, 4000}, 4000);
        PlaceSliceCursor(v.cursor, v.slices, 1.0);
        // Steps of 1/512 reach 0 exactly at the slice's end.
        v.cursor.fadeOutLength = 512;
        v.Begin();
        const std::vector<float> out = v.Render(4000, block)[0];
        EXPECT_TRUE(v.cursor.finished) << block;
        EXPECT_EQ(out[3999], 1000.0f / 32768.0f / 512.0f) << block << ": the release's last frame";
    }
}

} // namespace
