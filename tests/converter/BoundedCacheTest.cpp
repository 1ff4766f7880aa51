#include "converter/text/BoundedCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Questions told apart by their bits, as the converter's tables of
// positions are: -0 and 0 are two questions.
struct CacheBitsHash {
    std::size_t operator()(double q) const { return std::hash<uint64_t>()(std::bit_cast<uint64_t>(q)); }
};
struct CacheSameBits {
    bool operator()(double a, double b) const { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
};

TEST(BoundedCache, WorksOutEachQuestionOnceUntilItIsFullThenForgetsAll)
{
    BoundedCache<double, int, CacheBitsHash, CacheSameBits> cache(3);
    int works = 0;
    const auto ask = [&](double question, int answer) {
        return cache.Find(question, [&] {
            ++works;
            return answer;
        });
    };
    struct Step {
        double question;
        int offered, expected, works;
    } steps[] = {
        {1.0, 10, 10, 1}, {1.0, 11, 10, 1}, // remembered: the second answer is never worked out
        {0.0, 20, 20, 2}, {-0.0, 30, 30, 3}, // apart by their bits
        {-0.0, 31, 30, 3}, {0.0, 21, 20, 3},
        {2.0, 40, 40, 4},                    // the fourth question finds the table full
        {2.0, 41, 40, 4}, {1.0, 12, 12, 5},  // and all before it forgotten
    };
    for (const Step& s : steps) {
        EXPECT_EQ(ask(s.question, s.offered), s.expected) << s.question << " offered " << s.offered;
        EXPECT_EQ(works, s.works) << s.question << " offered " << s.offered;
    }
}

TEST(BoundedCacheThreads, ThreadsAskingTogetherGetTheirQuestionsAnswers)
{
    // A small table, so that the threads also clear it under each other.
    BoundedCache<int, std::vector<int>> cache(5);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const int question = (i * 7 + t) % 11;
                const std::vector<int> answer = cache.Find(question, [&] { return std::vector<int>(16, question); });
                if (answer != std::vector<int>(16, question))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
