// The send ring resized on one thread while the audio thread writes and
// reads it: every block arrives whole or not at all, and the audio thread
// never waits for an allocation.
#include "tests/effects/ProbeModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

enum class Block { Whole, Dropped, Torn };

// Writes one 64-frame block of value (left) and -value (right) into the
// ring, reads 64 frames back and tells how it arrived.
Block PassBlock(ProbeModule& module, float value)
{
    std::vector<float> left(64, value), right(64, -value);
    const float* block[2] = {left.data(), right.data()};
    module.WriteToSendRing(block, 0, 64);
    module.ReadFromSendRing(64);
    bool allValue = true, allZero = true;
    for (int32_t i = 0; i < 64; ++i) {
        allValue = allValue && module.input[0][i] == value && module.input[1][i] == -value;
        allZero = allZero && module.input[0][i] == 0.0f && module.input[1][i] == 0.0f;
    }
    std::fill(module.input[0], module.input[0] + 64, 0.0f);
    std::fill(module.input[1], module.input[1] + 64, 0.0f);
    return allValue ? Block::Whole : allZero ? Block::Dropped : Block::Torn;
}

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

    int32_t k = 1;
    for (; !done || k < 2000; ++k)
        ASSERT_NE(Block::Torn, PassBlock(module, float(k % 1000 + 1))) << "block " << k;
    resizer.join();
    // While the resizer runs, every block may meet a resize (one core, or a
    // resizer preempted while it reallocates); once it has finished, the ring
    // must pass blocks whole again.
    EXPECT_EQ(Block::Whole, PassBlock(module, float(k % 1000 + 1))) << "block " << k;
}

}
