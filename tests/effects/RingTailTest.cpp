#include "effects/modules/RingTail.h"

#include <gtest/gtest.h>

#include <random>

// The hot loops keep only the last loud position of a block; the tracker must
// end where observing every position one by one would have left it, through
// armed tails, channels going quiet within a block and runs that wrap the ring.
TEST(RingTail, ARunEndsWhereObservingEachPositionEnds)
{
    constexpr int32_t Mask = 63;
    constexpr int32_t Channels = 3;
    std::mt19937 random(7);
    for (int32_t trial = 0; trial < 200; ++trial) {
        RingTail each, run;
        if (trial % 2 == 0) {
            each.Arm(Channels, trial & Mask, Mask);
            run.Arm(Channels, trial & Mask, Mask);
        }
        int32_t position = int32_t(random() & Mask);
        for (int32_t block = 0; block < 12; ++block) {
            const int32_t frames = int32_t(random() % (Mask + 2));
            // Mostly quiet blocks, so markers come round and tails end.
            const uint32_t loudness = random() % 4 == 0 ? 3 : 40;
            for (int32_t ch = 0; ch < Channels; ++ch) {
                int32_t lastLoud = -1;
                for (int32_t i = 0; i < frames; ++i) {
                    const int32_t p = (position + i) & Mask;
                    const bool loud = random() % loudness == 0;
                    each.Observe(ch, p, loud);
                    lastLoud = loud ? p : lastLoud;
                }
                run.ObserveRun(ch, position, frames, lastLoud, Mask);
                ASSERT_EQ(each.marker[ch], run.marker[ch]) << "trial " << trial << " block " << block;
            }
            ASSERT_EQ(each.count, run.count) << "trial " << trial << " block " << block;
            position = (position + frames) & Mask;
        }
    }
}
