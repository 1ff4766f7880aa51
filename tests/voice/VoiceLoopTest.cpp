// A voice's playback state: its fades, its note-off, and the loops it plays
// in order.

#include "tests/voice/KernelFixture.h"
#include "tests/voice/SliceTestSupport.h"
#include "voice/SincTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LoopVoice : ::testing::Test {
    LoopVoice() { sample.frameCount = 1000; }

    // The voice plays loop current of the table from position.
    void Start(int32_t current, int32_t position, int32_t direction = 1)
    {
        StartVoice(voice, sample, table, current, position, direction);
    }

    Sample sample;
    LoopTable table;
    Voice voice;
};

TEST_F(LoopVoice, FadesTakeAtLeastTheShortestTimeAndLeaveFinishedVoicesAlone)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float time;
        float stored;
    } cases[] = {{0.0f, 1.0f}, {-3.0f, 1.0f}, {NaN, 1.0f}, {0.5f, 1.0f}, {25.0f, 25.0f}};
    for (const auto& c : cases) {
        voice.Init(0);
        voice.Release(7, c.time, false);
        EXPECT_EQ(voice.fadeTimeMs, c.stored) << c.time;
        EXPECT_EQ(voice.state, VoiceFadingOut);
        EXPECT_EQ(voice.fadeStartOffset, 7);
        voice.FadeIn(3, c.time, false);
        EXPECT_EQ(voice.fadeTimeMs, c.stored) << c.time;
    }
    // A fade-in turns a fade-out round from its gain; the voice then plays on.
    voice.Init(0);
    voice.Release(0, 10.0f, true);
    voice.fadeGain = 0.4f;
    voice.FadeIn(0, 10.0f, false);
    EXPECT_EQ(voice.state, VoiceFadingIn);
    EXPECT_EQ(voice.fadeGain, 0.4f);
    EXPECT_FALSE(voice.stopAfterFade);
    voice.FadeIn(0, 10.0f, true);
    EXPECT_EQ(voice.fadeGain, 0.0f);

    voice.state = VoiceFinished;
    voice.fadeStartOffset = 5;
    voice.Release(9, 10.0f, true);
    voice.FadeIn(9, 10.0f, true);
    EXPECT_EQ(voice.state, VoiceFinished);
    EXPECT_EQ(voice.fadeStartOffset, 5);
}

TEST_F(LoopVoice, AResetVoiceKeepsNothingOfItsLastNote)
{
    // A voice taken from the pool (a preview is not prepared by a group)
    // plays with no sinc tables, no cursor and no loop until its start sets
    // them.
    SincTable down, up;
    SampleLoop loops[Voice::NoLoop + 1];
    Start(0, 500, -1);
    voice.interpolationTables[0] = &down;
    voice.interpolationTables[1] = &up;
    voice.loopTable = loops;
    voice.crossfading = 1;
    voice.Reset();
    EXPECT_EQ(voice.interpolationTables[0], nullptr);
    EXPECT_EQ(voice.interpolationTables[1], nullptr);
    EXPECT_EQ(voice.loopTable, nullptr);
    EXPECT_EQ(voice.playCursor, nullptr);
    EXPECT_EQ(voice.currentLoop, Voice::NoLoop);
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.direction, 1);
    EXPECT_EQ(voice.crossfading, 0);
    EXPECT_EQ(voice.fadeGain, 1.0f);
}

TEST_F(LoopVoice, LoopBoundsStayInsideTheSample)
{
    const struct {
        int32_t start, length, direction, boundsStart, boundsLength;
    } cases[] = {
        {100, 300, 1, 100, 300},
        {100, 300, -1, 600, 300},
        {-10, 100, 1, 0, 100},
        {996, 50, 1, 995, 5},
        {2000, 50, 1, 995, 5},
        {998, 50, -1, 0, 5},
        {995, 10, 1, 995, 5},
        {100, 0, 1, 100, 4},
        {100, 3, 1, 100, 4},
        {100, -5, 1, 100, 4},
        // A loop may end on the last frame, in either direction, and no
        // further.
        {100, 900, 1, 100, 900},
        {100, 900, -1, 0, 900},
        {100, 901, 1, 100, 900},
        {100, 899, 1, 100, 899},
        // The length is cut from the clamped start: the loop ends inside the
        // sample even when its stored start lies before it.
        {-500, 2000, 1, 0, 1000},
        {-500, 2000, -1, 0, 1000},
    };
    for (const auto& c : cases) {
        table.Set(0, SampleLoopUntilEnd, c.start, c.length);
        Start(0, 0, c.direction);
        EXPECT_EQ(voice.loopStart, c.boundsStart) << c.start << " " << c.length << " " << c.direction;
        EXPECT_EQ(voice.loopLength, c.boundsLength) << c.start << " " << c.length << " " << c.direction;
    }
}

TEST_F(LoopVoice, OnlyUntilEndAndUntilReleaseLoopsLoop)
{
    const struct {
        uint8_t mode;
        int32_t startBound, frames;
        bool looping;
    } cases[] = {
        {SampleLoopUntilEnd, 0, 1000, true},     {SampleLoopUntilRelease, 0, 1000, true},
        {SampleLoopOneShot, 0, 1000, false},     {SampleLoopOff, 0, 1000, false},
        {2, 0, 1000, false},                     {SampleLoopUntilEnd, 400, 1000, true},
        {SampleLoopUntilEnd, 401, 1000, false},  {SampleLoopUntilEnd, 0, 5, true},
        {SampleLoopUntilEnd, 0, 4, false},
    };
    for (const auto& c : cases) {
        sample.frameCount = c.frames;
        table.Set(0, c.mode, 100, 300);
        Start(0, 0);
        voice.startBound = c.startBound;
        EXPECT_EQ(voice.IsLooping(), c.looping) << int(c.mode) << " " << c.startBound << " " << c.frames;
    }
    Start(Voice::NoLoop, 0);
    EXPECT_FALSE(voice.IsLooping());
}

TEST_F(LoopVoice, NoteOffEndsUntilReleaseLoopsAfterTheirPass)
{
    table.Set(0, SampleLoopUntilRelease, 100, 300, 0, true);
    table.Set(1, SampleLoopUntilEnd, 100, 300, 0);
    Start(0, 0);
    voice.NoteOff();
    EXPECT_EQ(voice.keyHeld, 0);
    EXPECT_EQ(voice.loopCount, 1);
    // Heard backwards, an alternating loop also plays its forward pass.
    Start(0, 0, -1);
    voice.NoteOff();
    EXPECT_EQ(voice.loopCount, 2);
    Start(1, 0);
    voice.NoteOff();
    EXPECT_EQ(voice.loopCount, 0);
}

TEST_F(LoopVoice, NoteOffReachesTheVoicesCursor)
{
    // A beat machine's until-release slice loop ends with the key, like the
    // voice's own loops; an until-end one goes on.
    SliceSet slices;
    SetBoundaries(slices, {0, 100, 200, 300, 400}, 400);
    const struct {
        uint8_t mode;
        int32_t repeats;
    } cases[] = {{SampleLoopUntilRelease, 1}, {SampleLoopUntilEnd, SliceCursor::EndlessRepeats}};
    for (const auto& c : cases) {
        SetSliceLoop(slices, 0, c.mode, 1, 2, 0);
        SliceCursor cursor;
        PlaceSliceCursor(cursor, slices, 1.0);
        Start(Voice::NoLoop, 0);
        voice.playCursor = &cursor;
        voice.NoteOff();
        EXPECT_EQ(cursor.remainingRepeats, c.repeats) << int(c.mode);
    }
    // Without a cursor the note-off only touches the voice.
    Start(Voice::NoLoop, 0);
    voice.NoteOff();
    EXPECT_EQ(voice.keyHeld, 0);
}

TEST_F(LoopVoice, AdvanceTakesTheNextLoopThatPlaysBeforeTheEnd)
{
    // An until-release loop is taken while the key is held, skipped after the
    // note-off; loops off, and loops starting at or after the playback end,
    // are skipped.
    table.Set(1, SampleLoopUntilRelease, 500, 100, 2);
    table.Set(2, SampleLoopUntilEnd, 960, 20);
    table.Set(3, SampleLoopUntilEnd, 700, 100, 3);
    Start(0, 0);
    voice.position = 300;
    voice.AdvanceToNextLoop();
    EXPECT_EQ(voice.currentLoop, 1);
    EXPECT_EQ(voice.loopCount, 2);
    EXPECT_EQ(voice.loopStart, 500);
    EXPECT_EQ(voice.position, 300) << "a loop ahead leaves the position";

    Start(0, 300);
    voice.endBound = -40;
    voice.NoteOff();
    voice.AdvanceToNextLoop();
    EXPECT_EQ(voice.currentLoop, 3);
    EXPECT_EQ(voice.loopCount, 3);
    EXPECT_EQ(voice.loopWrapped, 0);

    // A looping loop wholly behind the position: playback goes on from its
    // first-reached point, in either direction.
    Start(0, 900);
    voice.AdvanceToNextLoop();
    EXPECT_EQ(voice.currentLoop, 1);
    EXPECT_EQ(voice.position, 500);
    Start(0, 900, -1);
    voice.AdvanceToNextLoop();
    EXPECT_EQ(voice.currentLoop, 1);
    EXPECT_EQ(voice.loopStart, 400);
    EXPECT_EQ(voice.position, 400);
}

TEST_F(LoopVoice, AdvanceWithoutALoopingLoopUndoesTheJump)
{
    // A one-shot loop is taken, but playback goes back to where the last
    // loop end was crossed; so it does with no loop left, and from no loop.
    table.Set(2, SampleLoopOneShot, 400, 100);
    for (int32_t from : {0, 2, Voice::NoLoop}) {
        Start(from, 100);
        voice.positionBeforeJump = 777;
        voice.AdvanceToNextLoop();
        EXPECT_EQ(voice.currentLoop, from == 0 ? 2 : Voice::NoLoop) << from;
        EXPECT_EQ(voice.position, 777) << from;
    }
    // The spare record: endless, from frame 0, 4 frames long.
    EXPECT_EQ(voice.loopCount, 0);
    EXPECT_EQ(voice.loopStart, 0);
    EXPECT_EQ(voice.loopLength, 4);
}

TEST_F(LoopVoice, APreviewVoiceFadesOutWhenItsLoopRunsOut)
{
    table.Set(0, SampleLoopUntilEnd, 100, 300, 2);
    table.Set(1, SampleLoopUntilEnd, 500, 100);
    Start(0, 350);
    voice.preview = 1;
    voice.loopCount = 0;
    voice.AdvanceToNextLoop();
    EXPECT_EQ(voice.currentLoop, Voice::NoLoop);
    EXPECT_EQ(voice.state, VoiceFadingOut);
    EXPECT_EQ(voice.fadeTimeMs, 10.0f);
    EXPECT_TRUE(voice.stopAfterFade);
    EXPECT_EQ(voice.position, 350);
    EXPECT_EQ(voice.loopStart, 100);
    EXPECT_EQ(voice.loopLength, 300);
}

} // namespace
