// Objects are created and destroyed on the editor's thread, the worker and
// the audio thread at once; the engine memory heap keeps them apart.
#include "engine/processing/DspObjectCreation.h"
#include "engine/modules/DspSlot.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(DspSlotThreads, CreationAndClearOnThreeThreadsAtOnce)
{
    constexpr int Threads = 3;
    constexpr int Rounds = 2000;
    DspSlot slots[Threads][4];
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&slots, t] {
            for (int round = 0; round < Rounds; ++round) {
                DspSlot& slot = slots[t][round % 4];
                slot.Clear();
                if (round % 2)
                    CreateAhdsrEnvelope(slot);
                else
                    CreateDbdEnvelope(slot);
                ASSERT_NE(nullptr, slot.object);
                slot.object->index = round;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (auto& row : slots)
        for (DspSlot& slot : row)
            EXPECT_NE(nullptr, slot.object);
}

} // namespace
