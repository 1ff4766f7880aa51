/*
 * Checks that copying settings between two send modules carries over the levels, bypass, output
 * level and partition while the receiver keeps its own gain states and factors, and that
 * processing then leaves the signal as it was.
 */
#include "effects/modules/SendLevelsDsp.h"

#include <gtest/gtest.h>

namespace {

TEST(SendLevelsDsp, CopyTakesTheLevelsAndKeepsTheRampAndTheFactors)
{
    SendLevelsDsp from, to;
    for (int32_t k = 0; k < SendLevelsDsp::Sends; ++k) {
        EXPECT_EQ(1.0f, to.factors[k]) << "a new module multiplies by 1";
        from.levels[k] = 0.1f * float(k + 1);
        // 9 and 7 differ from the receiver's 0.25 and 0.5, so a copy that took either array over
        // would fail below.
        from.gainStates[k] = 9.0f;
        from.factors[k] = 7.0f;
        to.gainStates[k] = 0.25f;
        to.factors[k] = 0.5f;
    }
    from.bypass = true;
    from.outLevel = 0.3f;
    from.sendFXOutPartition = 2;
    to.CopySettings(from);
    for (int32_t k = 0; k < SendLevelsDsp::Sends; ++k) {
        // Repeats the setup's float expression, so exact equality needs no tolerance.
        EXPECT_EQ(0.1f * float(k + 1), to.levels[k]);
        EXPECT_EQ(0.25f, to.gainStates[k]) << "the working level glides on from where it stands";
        EXPECT_EQ(0.5f, to.factors[k]);
    }
    EXPECT_TRUE(to.bypass);
    EXPECT_EQ(0.3f, to.outLevel);
    EXPECT_EQ(2, to.sendFXOutPartition);
    // Its own processing leaves the chain's signal alone.
    float signal[4] = {1.0f, -2.0f, 3.0f, 0.5f};
    // Input and output share one buffer, so any write by Process would land in signal itself.
    to.SetInput(signal, 0);
    to.SetOutput(signal, 0);
    to.SetBlockLength(4);
    to.Process(0, true);
    EXPECT_EQ(-2.0f, signal[1]);
}

}
