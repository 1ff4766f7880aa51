// Two module instances load, read, filter and purge samples on two threads
// at once: the process-wide sample scratch (decode buffer, file window, DC
// filter, shared stream files) must serve both without mixing their data.
#include "tests/engine/EngineFixture.h"

#include "samples/core/Sample.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ThreadCount = 2;
constexpr int Rounds = 6;
constexpr int32_t Frames = 60000;

// A file of its own for each thread, with values of its own.
std::vector<int16_t> Pattern(int seed)
{
    std::vector<int16_t> values(size_t(Frames) * 2);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t((int64_t(i) * (7919 + 2 * seed) + seed * 104729) % 60000 - 30000);
    return values;
}

// The whole data of a loaded sample, read through the file window, and a
// fingerprint of its own data after DC removal.
struct Reading {
    std::vector<float> fromFile;
    double filtered = 0.0;
    bool operator==(const Reading&) const = default;
};

Reading Read(Engine& engine, const Path& path)
{
    Reading reading;
    Sample* sample = engine.samplePool.Acquire(path, 0, 0, false, 0);
    if (sample == nullptr) {
        ADD_FAILURE() << "load failed: " << engine.samplePool.lastLoadResult;
        return reading;
    }
    for (int32_t f = 0; f < sample->frameCount; f += 97)
        for (int32_t c = 0; c < sample->channelCount; ++c)
            reading.fromFile.push_back(sample->GetSampleFloat(f, c, true));
    sample->RemoveDcOffset();
    for (int32_t f = 0; f < sample->frameCount; f += 13)
        reading.filtered += sample->GetSampleFloat(f, 1, false);
    engine.samplePool.Release(sample, true);
    engine.samplePool.PurgeUnused();
    return reading;
}

TEST(SampleLoadingThreads, TwoEnginesLoadReadAndPurgeAtOnce)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vantrel-loading-threads-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<Path> paths(ThreadCount);
    for (int t = 0; t < ThreadCount; ++t) {
        std::filesystem::path file = folder / ("sample" + std::to_string(t) + ".wav");
        WriteTestWav(file, 44100, 2, Pattern(t));
        paths[t].SetFromNativeText(file.string().c_str());
    }
    // Each engine converts to a rate of its own, so that both decode through
    // the scratch buffer.
    const int32_t rates[ThreadCount] = {48000, 32000};
    std::vector<Reading> expected(ThreadCount);
    for (int t = 0; t < ThreadCount; ++t) {
        auto engine = MakeEngine();
        engine->SetSampleRate(rates[t]);
        expected[t] = Read(*engine, paths[t]);
    }

    std::barrier start(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            auto engine = MakeEngine();
            engine->SetSampleRate(rates[t]);
            start.arrive_and_wait();
            for (int round = 0; round < Rounds; ++round)
                EXPECT_TRUE(Read(*engine, paths[t]) == expected[t]) << "engine " << t << " round " << round;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::filesystem::remove_all(folder);
}

} // namespace
