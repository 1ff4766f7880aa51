// The engine's three status flags between the threads that set them and
// the header bars that take them: a fake audio thread renders blocks and
// sets every flag while the editor ticks on the test's thread. Each set
// falls at the worst moment for the bars: after a bar has taken the flags
// and before it shows them (the bars' test hook waits there for the set).
// A take that read a flag and cleared it in two steps would clear every
// such set unseen, and the count would come up short.
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using HeaderTesting::Header;

namespace {

// Only a hang reaches the ceiling: both sides keep going all along.
constexpr auto Ceiling = HangCeiling;

// Rendezvous of the bars' hook (editor thread) and the audio thread: the
// hook opens window n and waits until set n has been made in it.
struct Rendezvous {
    std::atomic<int> opened{0};
    std::atomic<int> set{0};
    std::atomic<bool> audioDone{false};
    std::atomic<bool> hung{false};

    template <typename Condition>
    void WaitFor(Condition condition)
    {
        const auto ceiling = std::chrono::steady_clock::now() + Ceiling;
        while (!condition() && !hung.load()) {
            if (std::chrono::steady_clock::now() > ceiling)
                hung = true;
            std::this_thread::yield();
        }
    }
};

Rendezvous* rendezvous = nullptr;

void AfterFlagsTaken()
{
    Rendezvous& r = *rendezvous;
    if (r.audioDone.load())
        return;
    const int window = ++r.opened;
    r.WaitFor([&] { return r.set.load() >= window || r.audioDone.load(); });
}

} // namespace

using HeaderFlagsThreads = Header;

TEST_F(HeaderFlagsThreads, EverySetOfTheAudioAndStreamingThreadsReachesTheHeaderBars)
{
    constexpr int Rounds = 300;
    std::vector<std::vector<float>> channels(Engine::HostOutputCount, std::vector<float>(Engine::MaxBlockFrames));
    float* outputs[Engine::HostOutputCount];
    for (int32_t h = 0; h < Engine::HostOutputCount; ++h)
        outputs[h] = channels[size_t(h)].data();

    Rendezvous r;
    rendezvous = &r;
    HeaderReadouts::afterFlagsTaken = &AfterFlagsTaken;
    std::atomic<bool>* flags[] = {&engine->streamingTraffic, &engine->streamUnderrun, &engine->overloadFlag};
    std::thread audio([&] {
        for (int round = 1; round <= Rounds && !r.hung.load(); ++round) {
            engine->ProcessBlock(outputs, 0, 64);
            // Inside the bar's window between its take and its showing.
            r.WaitFor([&] { return r.opened.load() >= round; });
            for (std::atomic<bool>* flag : flags)
                flag->store(true, std::memory_order_relaxed);
            r.set = round;
        }
        r.audioDone = true;
    });
    // The mini view half of the time: whichever bar is active takes them.
    int tick = 0;
    while (!r.audioDone.load()) {
        GetPreferences().v2PMiniView = (tick++ / 50) % 2 == 1;
        Ticks(1);
    }
    audio.join();
    // The last set is taken at the next tick.
    Ticks(1);
    HeaderReadouts::afterFlagsTaken = nullptr;
    rendezvous = nullptr;
    ASSERT_FALSE(r.hung.load()) << "a side never reached the other";
    for (int32_t flag = 0; flag < 3; ++flag)
        EXPECT_EQ(FullBar()->GetReadouts().GetTakenCount(flag) + MiniBar()->GetReadouts().GetTakenCount(flag), Rounds)
            << "flag " << flag;
}
