// The time-stretching path around its grain kernels: the loop window and
// end of play it gives the cursor, the tone machine's grain period, which
// reads the step tolerance sends to the unit-step kernel, the silent
// outgoing grain under a voice's first grain, the end of a finished
// cursor, the silence after a renderer stopped (the DC filter included),
// counted loop passes, and a sample without channels.

#include "tests/voice/SliceTestSupport.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <type_traits>

namespace stretch_path_test {

// A voice of a time-stretching mode over a float sample with its own
// exactly sized scratch buffers; marks at 0 and the sample's end.
template <typename Cursor>
struct StretchVoice : SourceVoice<FloatSamples, Cursor> {
    static constexpr int32_t Mode = std::is_same_v<Cursor, ToneMachineCursor>   ? 1
                                    : std::is_same_v<Cursor, TimeMachineSource> ? 2
                                                                                : 5;

    StretchVoice(int32_t channels, int32_t frames) : SourceVoice<FloatSamples, Cursor>(channels, frames)
    {
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 1e30f);
            this->cursor.scratch[b] = scratch[b].data();
        }
        this->cursor.classId = SourceCursorClassId(Mode, false);
        this->cursor.SetSampleRate(44100.0f);
        this->cursor.sliceSource = &this->slices;
        SetBoundaries(this->slices, {0, frames}, frames);
    }

    // Placed at position on key 69 (a tone-machine period of 100 frames).
    void Start(double position = 0.0)
    {
        this->cursor.SetRateBase(1.0);
        this->cursor.SetPosition(position);
        this->Begin();
        this->voice.key = 69;
    }

    std::vector<float> scratch[SourceCursor::ScratchBuffers];
};

// Frame f of every channel: a constant (DC) or noise.
template <typename Voice>
void Fill(Voice& v, int32_t frames, bool noise)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    for (int32_t c = 0; c < v.channelCount; ++c)
        for (int32_t f = 0; f < frames; ++f)
            v.data.SetFloat(c, f, noise ? value(random) : 0.5f);
}

// A ramp: frame f holds Stored(f).
float Stored(int32_t frame) { return float(frame) / 32768.0f; }

template <typename Voice>
void FillRamp(Voice& v, int32_t frames)
{
    for (int32_t c = 0; c < v.channelCount; ++c)
        for (int32_t f = 0; f < frames; ++f)
            v.data.SetFloat(c, f, Stored(f));
}

// The window the cursor plays its loop in, from the loop record at the
// voice's current loop, on a sample of 1000 frames.
TEST(StretchPath, TheCursorLoopsInTheRecordsWindowHeldInsideTheSample)
{
    struct Case {
        const char* name;
        uint8_t mode;
        int32_t start, length;
        int32_t playStart;
        int32_t loopStart, loopEnd;
    } cases[] = {
        {"a loop of 2 frames plays 4", SampleLoopUntilEnd, 100, 2, 0, 100, 104},
        {"a negative length plays 4", SampleLoopUntilEnd, 100, -3, 0, 100, 104},
        {"a start at F - 2 starts at F - 5", SampleLoopUntilEnd, 998, 50, 0, 995, 999},
        {"a start at F - 4 starts at F - 5", SampleLoopUntilEnd, 996, 2, 0, 995, 999},
        {"a start at F - 5 stays", SampleLoopUntilEnd, 995, 2, 0, 995, 999},
        {"a start at F - 5 of 3 frames plays 4", SampleLoopUntilEnd, 995, 3, 0, 995, 999},
        {"a start at F - 4 of 10 frames", SampleLoopUntilEnd, 996, 10, 0, 995, 999},
        {"a negative start starts at 0", SampleLoopUntilEnd, -10, 50, 0, 0, 50},
        {"a negative start's length past the end ends at F - 1", SampleLoopUntilEnd, -10, 2000, 0, 0, 999},
        {"a length past the end ends at F - 1", SampleLoopUntilEnd, 100, 5000, 0, 100, 999},
        {"a length just past the end ends at F - 1", SampleLoopUntilEnd, 100, 2000, 0, 100, 999},
        {"until release loops", SampleLoopUntilRelease, 100, 200, 0, 100, 300},
        {"a one-shot loop gives none", SampleLoopOneShot, 100, 200, 0, -1, -1},
        {"an empty record gives none", SampleLoopOff, 100, 200, 0, -1, -1},
        {"a loop ending before the play start gives none", SampleLoopUntilEnd, 100, 200, 301, -1, -1},
        {"a loop ending at the play start loops", SampleLoopUntilEnd, 100, 200, 300, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StretchVoice<TimeMachineSource> v(1, 1000);
        Fill(v, 1000, false);
        v.Start();
        v.loops.Set(0, c.mode, c.start, c.length, 0);
        v.voice.currentLoop = 0;
        v.voice.ApplyCurrentLoop();
        v.voice.startBound = c.playStart;
        v.voice.endBound = -7;
        v.Render(64, 64);
        EXPECT_EQ(c.loopStart, v.cursor.loopStart);
        EXPECT_EQ(c.loopEnd, v.cursor.loopEnd);
        EXPECT_EQ(993, v.cursor.endPosition) << "play ends at F + the end offset";
    }

    // The window comes from the record itself, not from the voice's copy.
    StretchVoice<TimeMachine2Cursor> v(1, 1000);
    Fill(v, 1000, false);
    v.Start();
    v.loops.Set(0, SampleLoopUntilEnd, 100, 200, 0);
    v.voice.currentLoop = 0;
    v.voice.ApplyCurrentLoop();
    v.loops[0].loopStart = 600;
    v.Render(64, 64);
    EXPECT_EQ(600, v.cursor.loopStart);
    EXPECT_EQ(800, v.cursor.loopEnd);
}

// The tone machine's grain period: the played key's period at the voice's
// rate, at least 16 frames; a rate of 0 falls back to 16 too, a rate so
// small that the period is finite but huge is held to 2^24.
TEST(StretchPath, TheToneMachinesPeriodIsTheKeysPeriodAtTheRateAtLeast16)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float tune;
        int16_t key;
        int32_t period;
    } cases[] = {
        {"key 69 at rate 1", 1.0f, 69, 100},
        {"key 81 at rate 1", 1.0f, 81, 50},
        {"key 93 at rate 1", 1.0f, 93, 25},
        {"key 105 at rate 1: q of 12.5", 1.0f, 105, 16},
        {"key 69 at rate 8: q of 12.5", 8.0f, 69, 16},
        {"key 69 at rate 0.5", 0.5f, 69, 200},
        {"key 127: q of 3.5", 1.0f, 127, 16},
        {"rate 6.26: q of 16.01", 6.26f, 69, 16},
        {"rate 5.9: q of 16.99", 5.9f, 69, 16},
        {"rate 5.5: q of 18.2", 5.5f, 69, 18},
        {"rate 0", 0.0f, 69, 16},
        {"negative rate", -1.0f, 69, 16},
        {"rate not a number", nan, 69, 16},
        {"rate 1e-30", 1e-30f, 69, ToneMachineCursor::LongestPeriod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StretchVoice<ToneMachineCursor> v(1, 2000);
        Fill(v, 2000, false);
        v.Start();
        v.voice.key = c.key;
        v.voice.tuneFactor = c.tune;
        v.Render(256, 256);
        EXPECT_EQ(c.period, v.cursor.grainPeriod);
    }
}

// The voice's effective rate on the stretch paths is its rate without the
// key's pitch, whatever the mode.
template <typename Cursor>
void ExpectEffectiveRateWithoutThePitch()
{
    StretchVoice<Cursor> v(1, 2000);
    Fill(v, 2000, true);
    v.Start();
    v.voice.pitchFactor = 2.0f;
    v.voice.tuneFactor = 0.75f;
    v.Render(128, 128, 1.5f);
    EXPECT_EQ(v.voice.effectiveStep, 0.75f * 1.5f) << "mode " << StretchVoice<Cursor>::Mode;
}

TEST(StretchPath, TheEffectiveRateLeavesTheKeysPitchOut)
{
    ExpectEffectiveRateWithoutThePitch<ToneMachineCursor>();
    ExpectEffectiveRateWithoutThePitch<TimeMachineSource>();
    ExpectEffectiveRateWithoutThePitch<TimeMachine2Cursor>();
}

// Renders 2048 frames of noise through a voice placed half a frame in, at
// a tune (modes 2 and 5) or formant rate (mode 1), with or without
// per-frame factors of 1.
template <typename Cursor>
std::vector<float> RenderAtRate(float rate, bool factors)
{
    StretchVoice<Cursor> v(1, 4000);
    Fill(v, 4000, true);
    v.Start(0.5);
    if constexpr (std::is_same_v<Cursor, ToneMachineCursor>)
        v.cursor.formantRateBase = rate;
    else
        v.voice.tuneFactor = rate;
    const std::vector<float> ones(2048, 1.0f);
    if constexpr (std::is_same_v<Cursor, ToneMachineCursor>) {
        // The tone machine's forcing array is the formant modulation.
        std::vector<std::vector<float>> out(1, std::vector<float>(2048, -9.0f));
        for (int32_t done = 0; done < 2048; done += 256) {
            float* outputs[Sample::MaxChannels] = {out[0].data() + done};
            RenderSourceModePath<FloatSamples>({0, &v.voice, v.data.Segments(), 1, outputs, nullptr, 256, false,
                                                1.0f, nullptr, factors ? ones.data() + done : nullptr});
        }
        return out[0];
    } else {
        return v.Render(2048, 256, 1.0f, factors ? &ones : nullptr)[0];
    }
}

// A rate within 0.000001 of 1 reads as 1: the unit-step kernel copies
// frames (the half-frame fraction left alone); one farther off, or any
// rate with the mode's per-frame array, interpolates.
template <typename Cursor>
void ExpectTheUnitStepWithinTheTolerance(bool fractionsKept)
{
    SCOPED_TRACE(StretchVoice<Cursor>::Mode);
    const std::vector<float> unity = RenderAtRate<Cursor>(1.0f, false);
    EXPECT_EQ(unity, RenderAtRate<Cursor>(1.0000005f, false)) << "1.0000005 counts as 1";
    EXPECT_NE(unity, RenderAtRate<Cursor>(1.000002f, false)) << "1.000002 does not";
    if (fractionsKept) {
        EXPECT_NE(unity, RenderAtRate<Cursor>(1.0f, true)) << "the per-frame array forces the reads";
        EXPECT_EQ(RenderAtRate<Cursor>(1.000002f, false), RenderAtRate<Cursor>(1.000002f, true));
    }
}

TEST(StretchPath, RatesWithinTheToleranceOfOneTakeTheUnitStep)
{
    ExpectTheUnitStepWithinTheTolerance<ToneMachineCursor>(true);
    ExpectTheUnitStepWithinTheTolerance<TimeMachineSource>(true);
    // Time machine 2 starts its grains on whole frames: the forced reads
    // at 1 read the frames themselves.
    ExpectTheUnitStepWithinTheTolerance<TimeMachine2Cursor>(false);
}

// One grain of time machine 2 over the whole ramp: a rate that differs
// from 1 by less than 1e-6 copies every frame as stored; one 2e-6 off
// reads between frames.
TEST(StretchPath, AStepWithinTheToleranceOfOneCopiesTheStoredFrames)
{
    for (float step : {1.0f, 1.0000005f, 0.9999995f, 1.000002f}) {
        SCOPED_TRACE(step);
        StretchVoice<TimeMachine2Cursor> v(1, 3000);
        FillRamp(v, 3000);
        v.Start();
        const std::vector<float> out = v.Render(2048, 256, step)[0];
        const bool copied = step != 1.000002f;
        EXPECT_EQ(copied, out[2000] == Stored(2000));
        for (int32_t f = 0; copied && f < 2048; ++f)
            ASSERT_EQ(Stored(f), out[size_t(f)]) << f;
    }
}

// Started 500 frames in with grains of 88 frames: the first grain begins
// on the grid at 440, and the outgoing grain the cursor set up (from frame
// 0) is silent under it.
TEST(StretchPath, AVoicesFirstGrainSoundsAlone)
{
    StretchVoice<TimeMachineSource> v(1, 3000);
    FillRamp(v, 3000);
    v.cursor.SetGrainSize(2.0f);
    ASSERT_EQ(88, v.cursor.grainSize);
    v.Start(500.0);
    const std::vector<float> out = v.Render(88, 88)[0];
    for (int32_t k = 0; k < 88; ++k)
        ASSERT_EQ(Stored(440 + k), out[size_t(k)]) << k;
}

// The formant rate is the base times 2^exponent by the six-term series;
// exponent 0 and base 1 give exactly 1.
TEST(StretchPath, AFormantOfExponent0AndShift1IsExactly1)
{
    ToneMachineCursor cursor;
    cursor.formantRateBase = 1.0f;
    cursor.formantExponent = 0.0f;
    EXPECT_EQ(1.0f, cursor.GetFormantRate());
    cursor.formantExponent = 0.00001f / 0.6931472f * 0.99f;
    EXPECT_EQ(1.0f, cursor.GetFormantRate()) << "below the series threshold";
    cursor.formantExponent = 1.0f;
    EXPECT_NEAR(2.0f, cursor.GetFormantRate(), 0.002f);
}

// A cursor already finished when the block starts ends the voice and
// leaves the whole block silent, every channel; its position is written
// back.
template <typename Cursor>
void ExpectAFinishedCursorClearsTheBlock()
{
    SCOPED_TRACE(StretchVoice<Cursor>::Mode);
    StretchVoice<Cursor> v(2, 2000);
    Fill(v, 2000, true);
    v.Start();
    v.cursor.finished = true;
    v.cursor.timePosition = -0.75;
    v.voice.position = 99;
    const auto out = v.Render(256, 256);
    EXPECT_EQ(VoiceFinished, v.voice.state);
    EXPECT_EQ(0, v.voice.position) << "a position between -1 and 1 is 0";
    for (const auto& channel : out)
        EXPECT_EQ(std::vector<float>(256, 0.0f), channel);
}

TEST(StretchPath, AFinishedCursorEndsTheVoiceAndClearsTheBlock)
{
    ExpectAFinishedCursorClearsTheBlock<ToneMachineCursor>();
    ExpectAFinishedCursorClearsTheBlock<TimeMachineSource>();
    ExpectAFinishedCursorClearsTheBlock<TimeMachine2Cursor>();
}

// The tone machine on a constant over 1000 frames: ten grains of 100
// frames, and the cursor finishes after frame 999. The block that
// finishes it is silent from there (also through the DC filter) and the
// voice plays on until the next block, which is silent and ends it.
TEST(StretchPath, FramesAfterTheRendererStoppedAreSilentAndTheVoiceEndsNextBlock)
{
    for (bool dc : {false, true}) {
        SCOPED_TRACE(dc ? "DC filter on" : "DC filter off");
        StretchVoice<ToneMachineCursor> v(2, 1000);
        Fill(v, 1000, false);
        v.cursor.dcFilterOn = dc;
        v.Start();
        const auto first = v.Render(1024, 1024);
        EXPECT_TRUE(v.cursor.finished);
        EXPECT_EQ(VoicePlaying, v.voice.state) << "the block that finished the cursor still sounds";
        for (const auto& channel : first) {
            EXPECT_NE(0.0f, channel[999]);
            for (size_t f = 1000; f < 1024; ++f)
                ASSERT_EQ(0.0f, channel[f]) << "frame " << f;
        }
        const auto second = v.Render(256, 256);
        EXPECT_EQ(VoiceFinished, v.voice.state);
        for (const auto& channel : second)
            EXPECT_EQ(std::vector<float>(256, 0.0f), channel);
    }
}

// A loop count of 0 is never lowered: the loop repeats and the voice
// stays in it.
TEST(StretchPath, AnEndlessLoopIsNeverCounted)
{
    StretchVoice<TimeMachineSource> v(2, 3000);
    Fill(v, 3000, true);
    v.Start();
    v.loops.Set(0, SampleLoopUntilEnd, 500, 400, 0);
    v.voice.currentLoop = 0;
    v.voice.ApplyCurrentLoop();
    bool wrapped = false;
    for (int32_t block = 0; block < 40; ++block) {
        v.Render(256, 256);
        wrapped = wrapped || v.cursor.looped;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(0, v.voice.loopCount);
    EXPECT_EQ(0, v.voice.currentLoop);
    EXPECT_EQ(VoicePlaying, v.voice.state);
}

// A counted loop: a block in which the cursor wraps counts one pass,
// however many channels render it, and the pass that uses the count up
// moves the voice to its next loop, whose window the cursor takes in the
// next block.
TEST(StretchPath, ABlockThatWrapsCountsOnePassForAllItsChannels)
{
    StretchVoice<TimeMachineSource> v(2, 3000);
    Fill(v, 3000, true);
    v.Start();
    v.loops.Set(0, SampleLoopUntilEnd, 500, 400, 2);
    v.loops.Set(1, SampleLoopUntilEnd, 1500, 300, 0);
    v.voice.currentLoop = 0;
    v.voice.ApplyCurrentLoop();
    std::vector<int32_t> countsAfterWraps;
    for (int32_t block = 0; block < 12 && v.voice.currentLoop == 0; ++block) {
        v.Render(256, 256);
        if (v.cursor.looped)
            countsAfterWraps.push_back(v.voice.currentLoop == 0 ? v.voice.loopCount : -1);
    }
    EXPECT_EQ((std::vector<int32_t>{1, -1}), countsAfterWraps) << "-1: the voice left the loop";
    EXPECT_EQ(1, v.voice.currentLoop);
    EXPECT_EQ(500, v.cursor.loopStart) << "the next loop's window holds from the next block";
    v.Render(256, 256);
    EXPECT_EQ(1500, v.cursor.loopStart);
    EXPECT_EQ(1800, v.cursor.loopEnd);
}

// A sample without channels renders nothing and clears nothing, also with
// a finished cursor; the position is written back.
TEST(StretchPath, ASampleWithoutChannelsRendersAndClearsNothing)
{
    StretchVoice<TimeMachineSource> v(0, 1000);
    v.Start();
    v.cursor.timePosition = 123.7;
    v.cursor.finished = true;
    std::vector<float> untouched(256, -9.0f);
    float* outputs[Sample::MaxChannels] = {untouched.data()};
    EXPECT_TRUE(RenderSourceModePath<FloatSamples>({0, &v.voice, v.data.Segments(), 0, outputs, nullptr, 256, false,
                                                    1.0f}));
    EXPECT_EQ(std::vector<float>(256, -9.0f), untouched);
    EXPECT_EQ(123, v.voice.position);
    EXPECT_EQ(VoicePlaying, v.voice.state);
}

} // namespace stretch_path_test
