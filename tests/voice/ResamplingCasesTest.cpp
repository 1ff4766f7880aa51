// The resampling kernel's frame on a ramp whose frame i holds (i + 1) × 2^-16:
// every unity frame written names the frame it was read from (0 is
// silence). Cases of the segment boundaries, loop wraps and turns, counted
// passes and next loops, the end of the data and the clamps.

#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Frames first … last, stepping by step.
std::vector<int32_t> Frames(int32_t first, int32_t last, int32_t step = 1)
{
    std::vector<int32_t> frames;
    for (int32_t f = first; step > 0 ? f <= last : f >= last; f += step)
        frames.push_back(f);
    return frames;
}

std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RampVoice : ::testing::Test {
    // A mono ramp of frames frames.
    void MakeSample(int32_t frames)
    {
        data = std::make_unique<KernelSample<FloatSamples>>(1, frames);
        for (int32_t f = 0; f < frames; ++f)
            data->SetFloat(0, f, float(f + 1) / 65536.0f);
    }
    void Start(int32_t current, int32_t position, int32_t direction = 1)
    {
        StartVoice(voice, data->sample, table, current, position, direction);
    }
    // Renders blocks of the given sizes and answers the frames read (−1 for
    // silence).
    std::vector<int32_t> Play(std::vector<int32_t> blocks, float pitchFactor = 1.0f)
    {
        int32_t total = 0;
        for (int32_t n : blocks)
            total += n;
        KernelOutputs out(1, total);
        for (int32_t n : blocks)
            out.Render(*data, voice, n, pitchFactor);
        std::vector<int32_t> read;
        for (float v : out.channels[0])
            read.push_back(int32_t(std::lround(v * 65536.0f)) - 1);
        return read;
    }
    std::vector<int32_t> Silence(int32_t n) { return std::vector<int32_t>(size_t(n), -1); }

    std::unique_ptr<KernelSample<FloatSamples>> data;
    LoopTable table;
    Voice voice;
};

TEST_F(RampVoice, PlaybackEndsAtTheEndOfItsRange)
{
    MakeSample(1000);
    const struct {
        int32_t position, endBound, frames;
        std::vector<int32_t> read;
        int32_t positionAfter;
        bool finished;
    } cases[] = {
        // A segment from 100 with 4 frames to its boundary and 10 wanted.
        {100, -896, 10, Frames(100, 103) + std::vector<int32_t>(6, -1), 104, true},
        {900, 0, 256, Frames(900, 999) + std::vector<int32_t>(156, -1), 1000, true},
        {744, 0, 256, Frames(744, 999), 1000, true},
        {744, -100, 256, Frames(744, 899) + std::vector<int32_t>(100, -1), 900, true},
        // Beyond the end, or before the start: held to the sample.
        {1200, 0, 4, std::vector<int32_t>(4, -1), 1000, true},
        {-3, 0, 4, Frames(0, 3), 4, false},
        {1000, 0, 0, {}, 1000, true},
    };
    for (const auto& c : cases) {
        Start(Voice::NoLoop, c.position);
        voice.endBound = c.endBound;
        EXPECT_EQ(Play({c.frames}), c.read) << c.position << " " << c.endBound;
        EXPECT_EQ(voice.position, c.positionAfter) << c.position;
        EXPECT_EQ(voice.state == VoiceFinished, c.finished) << c.position;
    }
    // A step of 2 from 901 reads every second frame up to the end.
    Start(Voice::NoLoop, 901);
    std::vector<int32_t> read = Play({256}, 2.0f);
    EXPECT_EQ(read, Frames(901, 999, 2) + std::vector<int32_t>(206, -1));
    EXPECT_EQ(voice.state, VoiceFinished);
    // Blocks of 256 through 1000 frames: the fourth ends after 232.
    Start(Voice::NoLoop, 0);
    EXPECT_EQ(Play({256, 256, 256, 256}), Frames(0, 999) + std::vector<int32_t>(24, -1));
    EXPECT_EQ(voice.state, VoiceFinished);
}

TEST_F(RampVoice, BackwardPlaybackIsTheExactReverse)
{
    MakeSample(10);
    Start(Voice::NoLoop, 0, -1);
    EXPECT_EQ(Play({12}), Frames(9, 0, -1) + Silence(2));
    EXPECT_EQ(voice.state, VoiceFinished);
    // The range is counted from the end: 3 frames before the end and 2
    // after the start are left out.
    MakeSample(10);
    Start(Voice::NoLoop, 3, -1);
    voice.endBound = -2;
    EXPECT_EQ(Play({6}), Frames(6, 2, -1) + Silence(1));
}

TEST_F(RampVoice, LoopsWrapCountTheirPassesAndHandOver)
{
    MakeSample(10000);
    // Endless: back to the loop start without a gap.
    table.Set(0, SampleLoopUntilEnd, 1000, 1000);
    Start(0, 1990);
    EXPECT_EQ(Play({7, 13}), Frames(1990, 1999) + Frames(1000, 1009));
    EXPECT_EQ(voice.loopWrapped, 1);
    EXPECT_EQ(voice.positionBeforeJump, 2000);

    // Two passes and nothing after: the loop sounds twice, then playback
    // goes on past its end.
    table.Set(0, SampleLoopUntilEnd, 100, 100, 2);
    Start(0, 190);
    EXPECT_EQ(Play({120}), Frames(190, 199) + Frames(100, 199) + Frames(200, 209));
    EXPECT_EQ(voice.currentLoop, Voice::NoLoop);

    // The worked example, scaled down: loop 0 of two passes hands over to an
    // endless loop 1 that lies ahead, so loop 0's region sounds a third
    // time on the way.
    table.Set(1, SampleLoopUntilEnd, 300, 50);
    Start(0, 0);
    EXPECT_EQ(Play({600}), Frames(0, 199) + Frames(100, 199) + Frames(100, 349) + Frames(300, 349));
    EXPECT_EQ(voice.currentLoop, 1);

    // A voice that starts far beyond its loop takes every jump back at once.
    table.Set(1, SampleLoopOff, 0, 0);
    table.Set(0, SampleLoopUntilEnd, 100, 10);
    Start(0, 903);
    EXPECT_EQ(Play({12}), Frames(103, 109) + Frames(100, 104));
    table.Set(0, SampleLoopUntilEnd, 100, 10, 3);
    Start(0, 903);
    EXPECT_EQ(Play({3}), Frames(883, 885)) << "three passes used up, then on from the last";
}

// Each wrap of a counted loop takes one pass; the last hands over. A wrap
// keeps the fraction a step carried past the loop end, and a turn mirrors
// the position, the window and the playable range into the other direction.
TEST_F(RampVoice, WrapsCountTheirPassesKeepTheOvershootAndTurnTheRange)
{
    MakeSample(1000);
    table.Set(0, SampleLoopUntilEnd, 100, 10, 3);
    Start(0, 105);
    const struct {
        int32_t frames;
        std::vector<int32_t> read;
        int32_t loopCount, currentLoop;
    } passes[] = {
        {7, Frames(105, 109) + Frames(100, 101), 2, 0},
        {10, Frames(102, 109) + Frames(100, 101), 1, 0},
        {10, Frames(102, 109) + Frames(110, 111), 0, Voice::NoLoop},
    };
    for (const auto& p : passes) {
        EXPECT_EQ(Play({p.frames}), p.read) << p.loopCount;
        EXPECT_EQ(voice.loopCount, p.loopCount);
        EXPECT_EQ(voice.currentLoop, p.currentLoop);
    }
    EXPECT_EQ(voice.positionBeforeJump, 110);

    // 109 and a step of 1.3 past the loop end: 0.3 frames into the loop.
    table.Set(0, SampleLoopUntilEnd, 100, 10);
    Start(0, 109);
    Play({1}, 1.3f);
    EXPECT_EQ(voice.position, 100);
    EXPECT_EQ(voice.playFraction, 1.3f - 1.0f);

    // An alternating loop of 400 … 499 reached at 500: backward from
    // mirrored 501 (frame 498), the loop's end first, the range mirrored.
    table.Set(0, SampleLoopUntilEnd, 400, 100, 0, true);
    Start(0, 495);
    voice.startBound = 10;
    voice.endBound = -20;
    EXPECT_EQ(Play({5}), Frames(495, 499));
    EXPECT_EQ(voice.direction, -1);
    EXPECT_EQ(voice.loopStart, 500);
    EXPECT_EQ(voice.loopLength, 100);
    EXPECT_EQ(voice.position, 501);
    EXPECT_EQ(voice.positionBeforeJump, 500);
    EXPECT_EQ(voice.startBound, 20);
    EXPECT_EQ(voice.endBound, -10);
    EXPECT_EQ(Play({2}), Frames(498, 497, -1));
}

// A window that moves on past the voice takes effect at the tick that moves
// it: a voice that has not wrapped plays on towards it, a wrapped one goes
// on from its new start. A window that moves to end before where the voice
// started takes the loop out of force: playback goes on to the end of the
// range. Nothing falls silent until a block ends, so none of it depends on
// how playback is cut into blocks.
TEST_F(RampVoice, AMovedWindowTakesEffectAtItsTick)
{
    MakeSample(1000);
    // The tick of frame 32 moves the loop 500 … 599 to 700 … 799.
    const float moved[4] = {0.0f, 0.2f, 0.2f, 0.2f};
    for (bool wrapped : {false, true}) {
        table.Set(0, SampleLoopUntilEnd, 500, 100);
        Start(0, 550);
        voice.loopWrapped = wrapped;
        KernelOutputs out(1, 128);
        out.Render(*data, voice, 64, 1.0f, nullptr, moved);
        EXPECT_EQ(voice.loopStart, 700);
        EXPECT_EQ(voice.position, wrapped ? 732 : 614);
        EXPECT_EQ(voice.state, VoicePlaying);
        out.Render(*data, voice, 64, 1.0f, nullptr, moved);
        std::vector<float> expected;
        for (int32_t f = 550; f < 582; ++f)
            expected.push_back(float(f + 1) / 65536.0f);
        for (int32_t f = wrapped ? 700 : 582; expected.size() < 128; ++f)
            expected.push_back(float(f + 1) / 65536.0f);
        EXPECT_EQ(out.channels[0], expected) << wrapped;
    }

    // The tick of frame 32 ends the loop 600 … 699 at 620, before the start
    // 650.
    const float shorter[4] = {0.0f, -0.08f, -0.08f, -0.08f};
    table.Set(0, SampleLoopUntilEnd, 600, 100);
    Start(0, 660);
    voice.startBound = 650;
    KernelOutputs out(1, 128);
    out.Render(*data, voice, 64, 1.0f, nullptr, nullptr, shorter);
    out.Render(*data, voice, 64, 1.0f, nullptr, nullptr, shorter);
    std::vector<float> expected;
    for (int32_t f = 660; f < 788; ++f)
        expected.push_back(float(f + 1) / 65536.0f);
    EXPECT_EQ(out.channels[0], expected);
    EXPECT_EQ(voice.loopLength, 20);
    EXPECT_FALSE(voice.IsLooping());
    // Out of force, the window no longer follows the entries; nor does the
    // window of a loop that does not loop.
    const float back[2] = {0.0f, 0.0f};
    KernelOutputs later(1, 64);
    later.Render(*data, voice, 64, 1.0f, nullptr, back, back);
    EXPECT_EQ(voice.loopStart, 600);
    EXPECT_EQ(voice.loopLength, 20);
    table.Set(0, SampleLoopOneShot, 600, 100);
    Start(0, 660);
    voice.loopStart = 610;
    voice.loopLength = 30;
    EXPECT_EQ(Play({64}), Frames(660, 723));
    KernelOutputs once(1, 64);
    once.Render(*data, voice, 64, 1.0f, nullptr, back, back);
    EXPECT_EQ(voice.loopStart, 610);
    EXPECT_EQ(voice.loopLength, 30);
}

TEST_F(RampVoice, AlternatingLoopsTurnOnTheirLastFrame)
{
    MakeSample(10000);
    table.Set(0, SampleLoopUntilEnd, 1000, 1000, 0, true);
    Start(0, 1995);
    // Each frame at a turn sounds once.
    EXPECT_EQ(Play({10}), Frames(1995, 1999) + Frames(1998, 1994, -1));
    EXPECT_EQ(voice.direction, -1);
    EXPECT_EQ(voice.loopStart, 8000);
    EXPECT_EQ(voice.position, 8006);
    EXPECT_EQ(Play({994, 4}), Frames(1993, 1000, -1) + Frames(1001, 1004));
    EXPECT_EQ(voice.direction, 1);
    EXPECT_EQ(voice.loopStart, 1000);

    // A turn that uses the loop up with no loop after it is undone: the
    // voice plays on forward past the loop end.
    table.Set(0, SampleLoopUntilEnd, 100, 100, 1, true);
    Start(0, 190);
    EXPECT_EQ(Play({20}), Frames(190, 209));
    EXPECT_EQ(voice.direction, 1);
    EXPECT_EQ(voice.currentLoop, Voice::NoLoop);

    // Released while heard backwards, an until-release loop plays that pass
    // and one more forward pass.
    table.Set(0, SampleLoopUntilRelease, 100, 100, 0, true);
    Start(0, 190);
    EXPECT_EQ(Play({20}), Frames(190, 199) + Frames(198, 189, -1));
    voice.NoteOff();
    EXPECT_EQ(Play({89 + 99 + 10}), Frames(188, 100, -1) + Frames(101, 199) + Frames(200, 209));
    EXPECT_EQ(voice.direction, 1);
}

TEST_F(RampVoice, SegmentStartsHoldTheVoiceToItsLoop)
{
    MakeSample(1000);
    // A wrapped voice before its loop starts at the loop start.
    table.Set(0, SampleLoopUntilEnd, 500, 100);
    Start(0, 420);
    voice.loopWrapped = 1;
    EXPECT_EQ(Play({3}), Frames(500, 502));
    // An edited loop is taken up at the next segment.
    Start(0, 150);
    voice.loopStart = 200;
    voice.loopLength = 100;
    EXPECT_EQ(Play({3}), Frames(150, 152));
    table[0].changed = 1;
    table[0].loopStart = 100;
    table[0].loopLength = 60;
    EXPECT_EQ(Play({10}), Frames(153, 159) + Frames(100, 102));
    // A loop of a sample under 5 frames does not loop.
    MakeSample(4);
    table.Set(0, SampleLoopUntilEnd, 0, 4);
    Start(0, 0);
    EXPECT_EQ(Play({6}), Frames(0, 3) + Silence(2));
    EXPECT_EQ(voice.state, VoiceFinished);
}

TEST_F(RampVoice, StepsFollowTheVoiceTheLoopAndTheClamps)
{
    MakeSample(100000);
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float pitchFactor;
        bool preview;
        float step;
        bool fractionKept;
    } cases[] = {
        {1.0000005f, false, 1.0000005f, false}, {1.000002f, false, 1.000002f, true},
        // A rate that is not a number is no step away from 1: copied.
        {0.71f, true, 1.0f, false},             {NaN, false, 1.0f, false},
        {-2.0f, false, 0.0f, true},             {1e9f, false, MaxStep, true},
    };
    for (const auto& c : cases) {
        Start(Voice::NoLoop, 1000);
        voice.preview = c.preview;
        voice.playFraction = 0.25f;
        Play({4}, c.pitchFactor);
        EXPECT_EQ(voice.effectiveStep, c.step) << c.pitchFactor;
        EXPECT_EQ(voice.playFraction != 0.0f, c.fractionKept) << c.pitchFactor;
    }
    // A preview plays the sample at its own rate: its rate ratio alone,
    // without the pitch factors.
    data->sample.playbackRatio = 2.0;
    Start(Voice::NoLoop, 1000);
    voice.preview = 1;
    EXPECT_EQ(Play({4}, 0.71f), Frames(1000, 1006, 2));
    EXPECT_EQ(voice.effectiveStep, 2.0f);
    data->sample.playbackRatio = 1.0;
    // A unity step copies, whatever fraction the voice had.
    Start(Voice::NoLoop, 1000);
    voice.playFraction = 0.5f;
    EXPECT_EQ(Play({3}), Frames(1000, 1002));
    // So does a rate that is not a number, as no body could step by it.
    Start(Voice::NoLoop, 1000);
    voice.playFraction = 0.5f;
    EXPECT_EQ(Play({3}, NaN), Frames(1000, 1002));
    EXPECT_EQ(voice.playFraction, 0.0f);
    // The loop's tuning enters from its first wrap on, for a preview voice
    // too.
    table.Set(0, SampleLoopUntilEnd, 100, 100);
    table[0].loopTuning = 0.5f;
    Start(0, 198);
    voice.preview = 1;
    std::vector<int32_t> read = Play({5}, 3.0f);
    EXPECT_EQ(std::vector<int32_t>(read.begin(), read.begin() + 3), Frames(198, 199) + Frames(100, 100));
    EXPECT_EQ(voice.effectiveStep, 0.5f);
    EXPECT_EQ(voice.position, 101);
    EXPECT_EQ(voice.playFraction, 0.5f);
}

TEST_F(RampVoice, AHighQualityVoiceReadsEveryStepThroughItsTables)
{
    // Every stepped word of a voice with sinc tables has a body: the block
    // sounds all through its loop's wraps, near the ramp's values.
    BuildSincTables();
    MakeSample(1000);
    table.Set(0, SampleLoopUntilEnd, 100, 100);
    Start(0, 150);
    voice.interpolationTables[0] = &HighDownTable;
    voice.interpolationTables[1] = &HighUpTable;
    std::vector<int32_t> read = Play({64}, 1.5f);
    for (size_t k = 0; k < read.size(); ++k) {
        EXPECT_GE(read[k], 95) << k;
        EXPECT_LE(read[k], 205) << k;
    }
    EXPECT_EQ(voice.state, VoicePlaying);
    EXPECT_EQ(voice.position, 146);
}

TEST_F(RampVoice, AHighQualityVoiceAtAUnityStepCopiesItsFrames)
{
    // Within the tolerance of 1 and without per-frame factors the word has
    // no interpolation bit, so the tables read nothing: every quality plays
    // the stored frames, forwards and backwards.
    BuildSincTables();
    MakeSample(1000);
    const SincTable* pairs[][2] = {{nullptr, nullptr}, {&HighDownTable, &HighUpTable},
                                   {&PerfectDownTable, &PerfectUpTable}};
    for (const float step : {1.0f, 1.0000005f}) {
        for (const int32_t direction : {1, -1}) {
            for (const auto& tables : pairs) {
                Start(Voice::NoLoop, 150, direction);
                voice.interpolationTables[0] = tables[0];
                voice.interpolationTables[1] = tables[1];
                KernelOutputs out(1, 64);
                out.Render(*data, voice, 64, step);
                for (int32_t k = 0; k < 64; ++k) {
                    const int32_t frame = direction > 0 ? 150 + k : 1000 - 1 - 150 - k;
                    ASSERT_EQ(float(frame + 1) / 65536.0f, out.channels[0][size_t(k)])
                        << step << " " << direction << " " << (tables[0] != nullptr) << " " << k;
                }
                EXPECT_EQ(0.0f, voice.playFraction);
            }
        }
    }
}

} // namespace
