// The loop window under loop modulation: offsets from the entries, the
// start, end and window refreshes with their clamps in both directions,
// snapping to zero crossings, and the kernel moving the window every 32
// frames of a block.

#include "tests/voice/KernelFixture.h"
#include "voice/LoopWindow.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(LoopWindow, EntriesBecomeWholeFrameOffsets)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float entry;
        int32_t frames;
        int32_t offset;
    } cases[] = {
        {0.5f, 44100, 22050}, {-0.00001f, 44100, 0}, {-0.7f / 44100.0f, 44100, 0},
        {NaN, 44100, std::numeric_limits<int32_t>::min()},
        {1e30f, 44100, std::numeric_limits<int32_t>::max()},
        {-1e30f, 44100, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoopModOffset(c.entry, c.frames), c.offset) << c.entry;
}

struct WindowVoice : ::testing::Test {
    static constexpr int32_t N = 10000;
    WindowVoice() : data(1, N) {}
    void Start(int32_t direction, int32_t loopStart, int32_t loopLength)
    {
        table.Set(0, SampleLoopUntilEnd, loopStart, loopLength);
        StartVoice(voice, data.sample, table, 0, 0, direction);
    }
    void Crossings(std::initializer_list<int32_t> positions)
    {
        crossings.Reset(int32_t(positions.size()), N);
        int32_t k = 0;
        for (int32_t p : positions)
            crossings.SetSlicePosition(k++, p);
        voice.zeroCrossings = &crossings;
        voice.loopSnapToZero = 1;
    }
    KernelSample<FloatSamples> data;
    LoopTable table;
    SliceList crossings;
    Voice voice;
};

TEST_F(WindowVoice, StartRefreshesMoveTheWindowAndKeepItsLength)
{
    const struct {
        int32_t direction, loopStart, loopLength, offset;
        int32_t start, length;
    } cases[] = {
        {1, 1000, 500, 0, 1000, 500},
        {1, 1000, 500, 250, 1250, 500},
        // Held so that the window ends on the last frame, or at frame 0.
        {1, 1000, 500, 9000, N - 501, 500},
        {1, 1000, 500, -5000, 0, 500},
        {1, 1000, 500, std::numeric_limits<int32_t>::min(), 0, 500},
        // Backward the record's end is the start: 10000 − 1500.
        {-1, 1000, 500, 0, 8500, 500},
        // A positive offset moves a backward window towards frame 0.
        {-1, 1000, 500, 300, 8800, 500},
    };
    for (const auto& c : cases) {
        Start(c.direction, c.loopStart, c.loopLength);
        RefreshLoopStart(voice, c.offset);
        EXPECT_EQ(voice.loopStart, c.start) << c.direction << " " << c.offset;
        EXPECT_EQ(voice.loopLength, c.length) << c.direction << " " << c.offset;
    }
}

TEST_F(WindowVoice, EndAndWindowRefreshesTakeTheRecordsLength)
{
    const struct {
        bool window;
        int32_t direction, startOffset, lengthOffset;
        int32_t start, length;
    } cases[] = {
        {false, 1, 0, 200, 1000, 700},
        {false, 1, 0, -5000, 1000, 4},
        {false, 1, 0, 50000, 1000, N - 1 - 1000},
        {false, -1, 0, 200, 8500, 700},
        // Both ends from the same entry; the start held for the length asked.
        {true, 1, 100, 200, 1100, 700},
        {true, 1, 9000, 200, N - 701, 700},
        {true, -1, -100, -400, 8400, 100},
    };
    for (const auto& c : cases) {
        Start(c.direction, 1000, 500);
        if (c.window)
            RefreshLoopWindow(voice, c.startOffset, c.lengthOffset);
        else
            RefreshLoopEnd(voice, c.lengthOffset);
        EXPECT_EQ(voice.loopStart, c.start) << c.window << " " << c.direction << " " << c.lengthOffset;
        EXPECT_EQ(voice.loopLength, c.length) << c.window << " " << c.direction << " " << c.lengthOffset;
    }
}

TEST_F(WindowVoice, SnappingTakesTheNearestStartAndAnOutwardEnd)
{
    // Crossings at 0, 1000, 1600 and N; a start of 1290 is nearer 1000, the
    // end 1500 goes out to 1600; the same entry again keeps the window.
    Start(1, 1000, 500);
    Crossings({0, 1000, 1600, N});
    for (int32_t tick = 0; tick < 2; ++tick) {
        RefreshLoopStart(voice, 290);
        EXPECT_EQ(voice.loopStart, 1000) << tick;
        EXPECT_EQ(voice.loopLength, 600) << tick;
    }
    // Backward the searches take frame positions: a start at mirrored 8790
    // (frame 1210) snaps to frame 1000, the end at mirrored 9290 (frame
    // 710) out to frame 0.
    Start(-1, 1000, 500);
    Crossings({0, 1000, 1600, N});
    RefreshLoopStart(voice, 290);
    EXPECT_EQ(voice.loopStart, 9000);
    EXPECT_EQ(voice.loopLength, 1000);
    // An empty list snaps nothing.
    Start(1, 1000, 500);
    Crossings({});
    RefreshLoopStart(voice, 290);
    EXPECT_EQ(voice.loopStart, 1290);
    EXPECT_EQ(voice.loopLength, 500);
}

// On a ramp, the window follows the entry of each 32-frame period: after a
// block the window is the last entry's, and the frames played wrap at the
// window in force.
TEST_F(WindowVoice, TheKernelMovesTheWindowEveryPeriod)
{
    for (int32_t f = 0; f < N; ++f)
        data.SetFloat(0, f, float(f + 1) / 65536.0f);
    Start(1, 1000, 100);
    voice.position = 1050;
    std::vector<float> entries(8);
    for (size_t j = 0; j < entries.size(); ++j)
        entries[j] = float(j) * 10.0f / float(N);
    KernelOutputs out(1, 256);
    out.Render(data, voice, 256, 1.0f, nullptr, entries.data());
    EXPECT_EQ(voice.loopStart, 1070);
    EXPECT_EQ(voice.loopLength, 100);
    // The window starts at 1010 from entry 1 on (after frame 32), so the
    // voice plays on from 1050 to that window's end, 1109, and wraps back
    // by its length to 1010.
    std::vector<float> played = out.channels[0];
    for (int32_t k = 0; k < 60; ++k)
        EXPECT_EQ(played[size_t(k)], float(1050 + k + 1) / 65536.0f) << k;
    EXPECT_EQ(played[60], float(1010 + 1) / 65536.0f);
}

} // namespace
