// The engine's three status flags between the threads that set them and
// the header bars that take them: a fake audio thread renders blocks and
// sets every flag, then waits until a bar has taken it, while the editor
// ticks on the test's thread. Each set must reach a bar: a take that read
// the flag and cleared it in two steps would lose a set falling between,
// and the count would come up short.
#include "tests/VantrelUI/rack/HeaderTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using HeaderTesting::Header;

using HeaderFlagsThreads = Header;

TEST_F(HeaderFlagsThreads, EverySetOfTheAudioAndStreamingThreadsReachesTheHeaderBars)
{
    constexpr int Rounds = 300;
    std::vector<std::vector<float>> channels(Engine::HostOutputCount, std::vector<float>(Engine::MaxBlockFrames));
    float* outputs[Engine::HostOutputCount];
    for (int32_t h = 0; h < Engine::HostOutputCount; ++h)
        outputs[h] = channels[size_t(h)].data();

    std::atomic<bool> done{false}, hung{false};
    std::atomic<bool>* flags[] = {&engine->streamingTraffic, &engine->streamUnderrun, &engine->overloadFlag};
    std::thread audio([&] {
        for (int round = 0; round < Rounds && !hung.load(); ++round) {
            engine->ProcessBlock(outputs, 0, 64);
            for (std::atomic<bool>* flag : flags)
                flag->store(true, std::memory_order_relaxed);
            // Only a hang reaches the ceiling: the editor ticks all along.
            const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            bool taken = false;
            while (!taken && !hung.load()) {
                taken = true;
                for (std::atomic<bool>* flag : flags)
                    taken = taken && !flag->load(std::memory_order_relaxed);
                if (std::chrono::steady_clock::now() > ceiling)
                    hung = true;
                std::this_thread::yield();
            }
        }
        done = true;
    });
    // The mini view half of the time: whichever bar is active takes them.
    int tick = 0;
    while (!done.load()) {
        GetPreferences().v2PMiniView = (tick++ / 50) % 2 == 1;
        Ticks(1);
    }
    audio.join();
    ASSERT_FALSE(hung.load()) << "a set was never taken";
    for (int32_t flag = 0; flag < 3; ++flag)
        EXPECT_EQ(FullBar()->GetReadouts().GetTakenCount(flag) + MiniBar()->GetReadouts().GetTakenCount(flag), Rounds)
            << "flag " << flag;
}
