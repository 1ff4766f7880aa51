// The request step of a streamed voice on rings of 1000 frames (halves of
// 500) at ring offset 0, the voice at frame 1200 (in half 0, which starts at
// frame 1000): one ring ahead while the resident head still holds the
// frames, else the other half's next frames, with the loop jump where the
// loop ends inside that half and the cross-fade the service applies there.

#include "samples/core/SampleLoop.h"
#include "samples/core/Sample.h"
#include "tests/voice/KernelFixture.h"
#include "voice/DfdRenderer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(DfdRequest, HalvesAreAskedForOneRingAheadOrWithTheLoopJumpInside)
{
    const struct {
        const char* what;
        int32_t head;
        uint8_t mode;
        int32_t loopStart, loopLength, count, xfade;
        bool alternating;
        int32_t half;
        SegmentDescriptor request;
        uint8_t wrap;
        int32_t fade;
    } cases[] = {
        {"head holds the next ring", 5000, SampleLoopOff, 0, 0, 0, 0, false, 0, {2000, 0, -1}, 0, 0},
        {"head ends before it", 1500, SampleLoopOff, 0, 0, 0, 0, false, 1, {1500, 0, -1}, 0, 0},
        {"loop ends inside the half", 1500, SampleLoopUntilEnd, 1000, 800, 0, 300, false, 1, {1500, 300, 1000}, 1, 300},
        {"loop ends at the half's end", 1500, SampleLoopUntilEnd, 1200, 800, 0, 0, false, 1, {1500, 0, -1}, 1, 0},
        {"loop ends after the half", 1500, SampleLoopUntilEnd, 1000, 1100, 0, 0, false, 1, {1500, 0, -1}, 0, 0},
        {"a last pass goes on past the end", 1500, SampleLoopUntilEnd, 1000, 800, 1, 300, false, 1, {1500, 0, -1}, 0, 0},
        {"fade held to the loop", 1500, SampleLoopUntilEnd, 1000, 800, 0, 900, false, 1, {1500, 300, 1000}, 1, 800},
        {"an alternating loop fades not", 1500, SampleLoopUntilEnd, 1000, 800, 0, 300, true, 1, {1500, 300, 1000}, 1, 0},
    };
    for (const auto& c : cases) {
        Sample sample;
        sample.format = SampleFormatFloat;
        sample.channelCount = 1;
        sample.frameCount = 10000;
        sample.streamed = 1;
        auto& set = sample.BufferSetOf(FloatSamples{});
        ASSERT_EQ(0, set.Create(1));
        ASSERT_EQ(0, set.GetElement(0)->AllocateFrames(c.head));
        LoopTable table;
        table.Set(0, c.mode, c.loopStart, c.loopLength, c.count, c.alternating);
        table[0].xfadeLength = c.xfade;
        Voice voice;
        StartVoice(voice, sample, table, c.mode == SampleLoopOff ? Voice::NoLoop : 0, 1200);
        voice.dfd.Reset();
        voice.dfd.ringLength = 1000;
        voice.dfd.ringOffset = 0;
        std::atomic<bool> requested{false};
        EXPECT_FALSE(RequestDfdSegments(voice, &requested, 0, 0)) << c.what;
        EXPECT_TRUE(requested.load()) << c.what;
        const SegmentDescriptor got = voice.dfd.requested[c.half].Load(std::memory_order_relaxed);
        EXPECT_EQ(got.firstStart, c.request.firstStart) << c.what;
        EXPECT_EQ(got.firstLength, c.request.firstLength) << c.what;
        EXPECT_EQ(got.secondStart, c.request.secondStart) << c.what;
        EXPECT_EQ(voice.dfd.requested[1 - c.half].Load(std::memory_order_relaxed).firstStart, -1) << c.what;
        EXPECT_EQ(voice.dfd.halfHasWrap[c.half], c.wrap) << c.what;
        EXPECT_EQ(voice.dfd.serviceFadeLength.load(), c.fade) << c.what;
    }
}

} // namespace
