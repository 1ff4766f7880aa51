// The send ring resized on one thread while the audio thread writes and
// reads it: every block arrives whole or not at all, and the audio thread
// never waits for an allocation.
#include "tests/effects/ProbeModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(SendRingThreads, ResizingDropsWholeBlocksOnly)
{
    ProbeModule module;
    module.SetChannelCount(2);
    module.ProcessPerChannel(0, 2);
    module.CreateLock();
    module.ResizeSendRing(256);

    std::atomic<bool> done{false};
    std::thread resizer([&] {
        const int32_t sizes[] = {100, 3000, 256, 1, 5000};
        for (int32_t k = 0; k < 400; ++k)
            module.ResizeSendRing(sizes[k % 5]);
        done = true;
    });

    std::vector<float> left(64), right(64);
    const float* block[2] = {left.data(), right.data()};
    int whole = 0, dropped = 0;
    for (int32_t k = 1; !done || k < 2000; ++k) {
        float value = float(k % 1000 + 1);
        std::fill(left.begin(), left.end(), value);
        std::fill(right.begin(), right.end(), -value);
        module.WriteToSendRing(block, 0, 64);
        module.ReadFromSendRing(64);
        bool allValue = true, allZero = true;
        for (int32_t i = 0; i < 64; ++i) {
            allValue = allValue && module.input[0][i] == value && module.input[1][i] == -value;
            allZero = allZero && module.input[0][i] == 0.0f && module.input[1][i] == 0.0f;
        }
        ASSERT_TRUE(allValue || allZero) << "block " << k;
        allValue ? ++whole : ++dropped;
        std::fill(module.input[0], module.input[0] + 64, 0.0f);
        std::fill(module.input[1], module.input[1] + 64, 0.0f);
    }
    resizer.join();
    EXPECT_GT(whole, 0);
}

}
