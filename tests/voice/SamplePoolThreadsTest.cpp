// The audio thread changes play counts while an editing thread grows and
// purges the pool: the counts stay exact, no slot moves under the audio
// thread, and no sample a voice plays is destroyed.
#include "tests/support/HangCeiling.h"
#include "tests/voice/FakeSampleLoader.h"
#include "voice/SamplePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SamplePoolThreads, PlayCountsHoldWhileThePoolGrowsAndPurges)
{
    FakeSampleLoader loader;
    SamplePool pool(loader);
    loader.files["/lib/held.wav"] = {SampleLoadOk, 1, 64};
    loader.files["/lib/played.wav"] = {SampleLoadOk, 1, 64};
    for (int i = 0; i < 1500; ++i)
        loader.files["/lib/n" + std::to_string(i) + ".wav"] = {SampleLoadOk, 1, 16};

    Sample* held = pool.Acquire(FakeSampleLoader::PathOf("/lib/held.wav"), 0, 0, false, 0);
    Sample* played = pool.Acquire(FakeSampleLoader::PathOf("/lib/played.wav"), 0, 0, false, 0);
    ASSERT_TRUE(held && played);
    // A voice keeps the second sample after its zone lets it go.
    ASSERT_TRUE(pool.VoiceStarted(played));
    pool.Release(played, true);

    std::atomic<bool> stop{false};
    std::atomic<int> starts{0};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_acquire)) {
            for (Sample* sample : {held, played}) {
                if (pool.VoiceStarted(sample)) {
                    starts.fetch_add(1, std::memory_order_relaxed);
                    pool.VoiceEnded(sample);
                }
            }
        }
    });

    // A loaded machine may keep the audio thread waiting: every hundred
    // samples the editor waits until it has played again, so that the pool
    // grows and purges between its plays; a ceiling only a hang reaches.
    const auto awaitPlay = [&] {
        const int before = starts.load();
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (starts.load() == before && std::chrono::steady_clock::now() < ceiling)
            std::this_thread::yield();
        return starts.load() != before;
    };
    std::vector<Sample*> added;
    for (int i = 0; i < 1500; ++i) {
        if (i % 100 == 0 && !awaitPlay()) {
            ADD_FAILURE() << "the audio thread stopped playing at sample " << i;
            break;
        }
        Sample* sample = pool.Acquire(FakeSampleLoader::PathOf("/lib/n" + std::to_string(i) + ".wav"), 0, 0,
                                      false, 0);
        ASSERT_NE(sample, nullptr);
        added.push_back(sample);
        if (i % 3 == 0) {
            pool.Release(added[i / 2], true);
            pool.PurgeUnused();
        }
    }
    stop.store(true, std::memory_order_release);
    audio.join();

    EXPECT_GT(starts.load(), 0);
    EXPECT_GE(pool.GetCapacity(), 1024);
    EXPECT_EQ(pool.GetSample(held->poolIndex), held);
    EXPECT_EQ(pool.GetPlayCount(held->poolIndex), 0);
    EXPECT_EQ(pool.GetSample(played->poolIndex), played);
    EXPECT_EQ(pool.GetPlayCount(played->poolIndex), 1);

    int32_t slot = played->poolIndex;
    pool.VoiceEnded(played);
    pool.PurgeUnused();
    EXPECT_EQ(pool.GetSample(slot), nullptr);
}

} // namespace
