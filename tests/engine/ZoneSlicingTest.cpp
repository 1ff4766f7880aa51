#include "engine/Zone.h"
#include "samples/Sample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct LoopCase {
    uint8_t mode;
    int32_t start, length;
    int32_t expectedStart, expectedLength;
};

TEST(ZoneSlicing, ClampLoopsToSampleKeepsPlayingLoopsInside)
{
    Sample sample;
    sample.frameCount = 1000;
    Zone zone;
    zone.sample = &sample;
    const LoopCase cases[] = {
        {SampleLoopUntilEnd, -20, 100, 0, 100},       // start raised to 0, length kept
        {SampleLoopUntilRelease, 900, 300, 900, 100}, // end cut at the last frame
        {SampleLoopUntilEnd, 10, 990, 10, 990},       // ends exactly at the end
        {SampleLoopUntilEnd, 1200, 5, 1200, -200},    // a start past the end leaves a negative length
        {SampleLoopOneShot, -20, 5000, -20, 5000},    // modes that do not loop stay
        {2, 900, 300, 900, 300},
        {0x80, 900, 300, 900, 300}, // the mode byte is read signed
        {SampleLoopUntilEnd, 500, INT32_MAX, 500, 500},
    };
    for (int i = 0; i < 8; ++i) {
        zone.loops[i].mode = cases[i].mode;
        zone.loops[i].loopStart = cases[i].start;
        zone.loops[i].loopLength = cases[i].length;
    }
    zone.loops[8].mode = SampleLoopUntilEnd;
    zone.loops[8].loopStart = -5;
    zone.ClampLoopsToSample();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(zone.loops[i].loopStart, cases[i].expectedStart) << "loop " << i;
        EXPECT_EQ(zone.loops[i].loopLength, cases[i].expectedLength) << "loop " << i;
    }
    EXPECT_EQ(zone.loops[8].loopStart, -5) << "the spare record is not a loop";

    Zone alone;
    alone.loops[0].mode = SampleLoopUntilEnd;
    alone.loops[0].loopStart = -5;
    alone.ClampLoopsToSample();
    EXPECT_EQ(alone.loops[0].loopStart, -5) << "nothing without a sample";
}

} // namespace
