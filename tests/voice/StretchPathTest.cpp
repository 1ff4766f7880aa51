// The time-stretching path's set-up of a block: the loop window it hands the
// cursor, the tone machine's grain period, the choice between copying and
// resampling reads, and the silent outgoing grain under a voice's first
// grain.

#include "engine/GroupSettings.h"
#include "tests/voice/SliceTestSupport.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A stretching voice over frames frames of a ramp (frame f holds f), one
// mark at 0, with the scratch buffers its cursor reads.
template <typename Cursor>
struct StretchVoice : SourceVoice<Int16Samples, Cursor> {
    StretchVoice(int32_t mode, int32_t frames) : SourceVoice<Int16Samples, Cursor>(1, frames)
    {
        for (int32_t f = 0; f < frames; ++f)
            this->data.SetInt16(0, f, int16_t(f));
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 0.0f);
            this->cursor.scratch[b] = scratch[b].data();
        }
        this->cursor.classId = SourceCursorClassId(mode, false);
        this->cursor.SetSampleRate(44100.0f);
        this->cursor.sliceSource = &this->slices;
        SetBoundaries(this->slices, {0, frames}, frames);
    }

    void Start(double speed, double position = 0.0)
    {
        this->cursor.SetRateBase(speed);
        this->cursor.SetPosition(position);
        this->Begin();
        this->voice.key = 69;
    }

    std::vector<float> scratch[SourceCursor::ScratchBuffers];
};

float Stored(int32_t frame) { return float(frame) / 32768.0f; }

TEST(StretchPath, TheCursorLoopsInTheLoopRecordHeldInsideTheSample)
{
    const struct {
        uint8_t mode;
        int32_t start, length, startBound;
        int32_t loopStart, loopEnd;
    } cases[] = {
        {SampleLoopUntilEnd, -10, 50, 0, 0, 50},
        {SampleLoopUntilEnd, 100, 2, 0, 100, 104},
        {SampleLoopUntilEnd, 996, 10, 0, 995, 999},
        {SampleLoopUntilEnd, 995, 3, 0, 995, 999},
        {SampleLoopUntilEnd, 100, 2000, 0, 100, 999},
        {SampleLoopUntilRelease, 100, 200, 0, 100, 300},
        {SampleLoopOneShot, 100, 200, 0, -1, -1},
        {SampleLoopOff, 100, 200, 0, -1, -1},
        // A loop that ends before the voice's play start is not played.
        {SampleLoopUntilEnd, 100, 200, 301, -1, -1},
        {SampleLoopUntilEnd, 100, 200, 300, 100, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.start << " " << c.length << " " << c.startBound);
        StretchVoice<TimeMachineSource> v(PlaybackTimeMachine, 1000);
        v.loops.Set(0, c.mode, c.start, c.length);
        v.Start(1.0);
        v.voice.currentLoop = 0;
        v.voice.ApplyCurrentLoop();
        v.voice.startBound = c.startBound;
        v.Render(64, 64);
        EXPECT_EQ(c.loopStart, v.cursor.loopStart);
        EXPECT_EQ(c.loopEnd, v.cursor.loopEnd);
        EXPECT_EQ(1000, v.cursor.endPosition);
    }
}

TEST(StretchPath, TheToneMachinesGrainPeriodIsOnePeriodOfTheKeyAtLeast16Frames)
{
    // 44.1 kHz: key 69 (440 Hz) at the voice's rate r repeats its grains
    // every 44100 / (440 r) frames.
    const struct {
        int16_t key;
        float rate;
        int32_t period;
    } cases[] = {
        {69, 1.0f, 100}, {69, 0.5f, 200}, {81, 1.0f, 50}, {69, 8.0f, 16}, {93, 1.0f, 25}, {105, 1.0f, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.rate);
        StretchVoice<ToneMachineCursor> v(PlaybackToneMachine, 3000);
        v.Start(1.0);
        v.voice.key = c.key;
        v.Render(64, 64, c.rate);
        EXPECT_EQ(c.period, v.cursor.grainPeriod);
    }
}

TEST(StretchPath, AStepWithinTheToleranceOfOneCopiesTheStoredFrames)
{
    // One grain over the whole ramp: a step that differs from 1 by less
    // than 1e-6 copies every frame as stored; a step 2e-6 off reads between
    // frames.
    for (float step : {1.0f, 1.0000005f, 0.9999995f, 1.000002f}) {
        SCOPED_TRACE(step);
        StretchVoice<TimeMachine2Cursor> v(PlaybackTimeMachine2, 3000);
        v.Start(1.0);
        const std::vector<float> out = v.Render(2048, 256, step)[0];
        const bool copied = step != 1.000002f;
        EXPECT_EQ(copied, out[2000] == Stored(2000));
        for (int32_t f = 0; copied && f < 2048; ++f)
            ASSERT_EQ(Stored(f), out[size_t(f)]) << f;
    }
}

TEST(StretchPath, AVoicesFirstGrainSoundsAlone)
{
    // Started 500 frames in with grains of 88 frames: the first grain
    // begins on the grid at 440, and the outgoing grain the cursor set up
    // (from frame 0) is silent under it.
    StretchVoice<TimeMachineSource> v(PlaybackTimeMachine, 3000);
    v.cursor.SetGrainSize(2.0f);
    ASSERT_EQ(88, v.cursor.grainSize);
    v.Start(1.0, 500.0);
    const std::vector<float> out = v.Render(88, 88)[0];
    for (int32_t k = 0; k < 88; ++k)
        ASSERT_EQ(Stored(440 + k), out[size_t(k)]) << k;
}

} // namespace
