// Regions on several threads at once: each region belongs to one thread at a
// time, while every thread takes nodes from and returns them to the one
// shared pool.
#include "gp/src/Screen/Region.h"
#include "tests/gp/Common/RegionTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace RegionThreadsTestScope {

using OV::GP::Region;
using namespace RegionTesting;

constexpr int Workers = 4;

TEST(RegionThreads, ConcurrentOperationsStayCorrect)
{
    // Each worker keeps a ring of live regions so that the threads together
    // hold more nodes than the pool's first page and pages come and go.
    auto work = [](unsigned seed) {
        std::mt19937 random(seed);
        constexpr int Live = 256;
        std::vector<std::unique_ptr<Region>> kept(Live);
        for (int round = 0; round < 320; ++round) {
            std::vector<Rect> rectsA = RandomRects(random, 9), rectsB = RandomRects(random, 9);
            Region a, b;
            Build(a, rectsA);
            Build(b, rectsB);
            PixelSet pixelsA = PixelsOf(rectsA), pixelsB = PixelsOf(rectsB);
            auto joined = std::make_unique<Region>();
            Region cut, common;
            Region::Union(*joined, a, b);
            Region::Subtract(cut, a, b);
            Region::Intersect(common, a, b);
            EXPECT_TRUE(IsWellFormed(*joined));
            EXPECT_TRUE(IsWellFormed(cut));
            EXPECT_TRUE(IsWellFormed(common));
            EXPECT_TRUE(SamePixels(PixelsOf(*joined), pixelsA | pixelsB));
            EXPECT_TRUE(SamePixels(PixelsOf(cut), pixelsA - pixelsB));
            EXPECT_TRUE(SamePixels(PixelsOf(common), pixelsA & pixelsB));
            Rect probe = RandomRect(random);
            EXPECT_EQ(cut.TestRect(probe.left, probe.top, probe.right, probe.bottom),
                      ExpectedTestRect(pixelsA - pixelsB, probe));
            kept[round % Live] = std::move(joined);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Workers; ++t)
        threads.emplace_back(work, 100 + t);
    for (auto& thread : threads)
        thread.join();
}

TEST(RegionThreads, RegionsBuiltOnOneThreadAreFreedOnAnother)
{
    // Producers build regions and hand them over; the consumer unites them
    // all and frees them, so nodes go back to the pool from a thread other
    // than the one that took them.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::unique_ptr<Region>> queue;
    int producersLeft = Workers;
    constexpr int PerProducer = 200;

    std::vector<std::vector<Rect>> produced(Workers);
    auto produce = [&](int index) {
        std::mt19937 random(500 + index);
        for (int i = 0; i < PerProducer; ++i) {
            std::vector<Rect> rects = RandomRects(random, 6);
            auto region = std::make_unique<Region>();
            Build(*region, rects);
            produced[index].insert(produced[index].end(), rects.begin(), rects.end());
            std::lock_guard lock(mutex);
            queue.push_back(std::move(region));
            ready.notify_one();
        }
        std::lock_guard lock(mutex);
        --producersLeft;
        ready.notify_one();
    };

    Region total;
    std::thread consumer([&] {
        for (;;) {
            std::unique_ptr<Region> region;
            {
                std::unique_lock lock(mutex);
                WaitNotified(ready, lock, [&] { return !queue.empty() || producersLeft == 0; },
                             "the producers stopped producing");
                if (queue.empty())
                    return;
                region = std::move(queue.front());
                queue.pop_front();
            }
            Region::Union(total, total, *region);
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < Workers; ++t)
        producers.emplace_back(produce, t);
    for (auto& thread : producers)
        thread.join();
    consumer.join();

    std::vector<Rect> all;
    for (const auto& rects : produced)
        all.insert(all.end(), rects.begin(), rects.end());
    EXPECT_TRUE(IsWellFormed(total));
    EXPECT_TRUE(SamePixels(PixelsOf(total), PixelsOf(all)));
}

} // namespace RegionThreadsTestScope
} // namespace
