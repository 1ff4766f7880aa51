// A voice whose position lies past the end of its sample is held to the
// end before it is carried back through its loop: the passes it jumps are
// counted from the last frame, not from where it was placed.

#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LoopEntry, APositionPastTheDataEntersTheLoopFromTheLastFrame)
{
    // Frame f holds (f + 1) × 2^-16. A loop of 150 frames from 100: from
    // 1000 six jumps back land on 100; from 1200 seven would land on 150.
    KernelSample<FloatSamples> data(1, 1000);
    for (int32_t f = 0; f < 1000; ++f)
        data.SetFloat(0, f, float(f + 1) / 65536.0f);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 100, 150);
    for (const int32_t position : {1000, 1200}) {
        Voice voice;
        StartVoice(voice, data.sample, table, 0, position);
        KernelOutputs out(1, 4);
        out.Render(data, voice, 4);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(100 + k, std::lround(out.channels[0][size_t(k)] * 65536.0f) - 1) << position;
    }
}

} // namespace
