#include "tests/engine/EngineFixture.h"

#include "engine/DfdBinding.h"
#include "gp/src/Common/Path.h"
#include "samples/Sample.h"
#include "VantrelUI/Preferences.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t ThreadsSampleFrames = 200000;
constexpr int32_t ThreadsDataOffset = 12;

int16_t ThreadsValue(int32_t f, int32_t c) { return int16_t((f * 13 + c * 7777) % 30000 - 15000); }

// A streamed 16-bit stereo sample on its own file.
struct ThreadsStreamedSample {
    explicit ThreadsStreamedSample(const std::filesystem::path& file)
    {
        std::vector<int16_t> data;
        data.reserve(size_t(ThreadsSampleFrames) * 2);
        for (int32_t f = 0; f < ThreadsSampleFrames; ++f) {
            data.push_back(ThreadsValue(f, 0));
            data.push_back(ThreadsValue(f, 1));
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(std::string(ThreadsDataOffset, 'h').data(), ThreadsDataOffset);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * 2));
        out.close();
        Path path;
        path.SetFromNativeText(file.c_str());
        EXPECT_EQ(0, sample.ownStreamFile.Open(path, false, false, true, 0));
        sample.streamed = 1;
        sample.format = SampleFormatInt16;
        sample.channelCount = 2;
        sample.frameCount = ThreadsSampleFrames;
        sample.dataOffset = ThreadsDataOffset;
    }
    ~ThreadsStreamedSample() { sample.ownStreamFile.Close(); }
    Sample sample;
};

// One engine's audio thread: starts voices on the sample, requests both
// halves of their rings at random places, has the requests served and
// waits for them between blocks, checks the frames and frees the voices.
// Answers the voices that found their data.
int32_t RunFakeAudioThread(Engine& engine, Sample& sample, uint32_t seed, int32_t rounds, std::string& failure)
{
    std::mt19937 random(seed);
    int32_t served = 0;
    for (int32_t round = 0; round < rounds && failure.empty(); ++round) {
        Voice* voices[4] = {};
        for (Voice*& voice : voices) {
            voice = StartTestVoice(engine, -1);
            if (voice == nullptr) {
                failure = "no voice";
                return served;
            }
            voice->sample = &sample;
            if (!engine.AllocateStreamBuffers(*voice)) {
                failure = "no streaming buffers";
                return served;
            }
            const int32_t half = voice->dfd.ringLength / 2;
            std::uniform_int_distribution<int32_t> start(0, ThreadsSampleFrames - 1);
            std::uniform_int_distribution<int32_t> split(0, half - 1);
            voice->dfd.requested[0].Store({start(random), 0, -1}, std::memory_order_relaxed);
            voice->dfd.requested[1].Store({start(random), split(random), start(random)}, std::memory_order_relaxed);
        }
        engine.streamingRequest.store(true, std::memory_order_release);
        engine.DispatchStreamRequests();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (Voice* voice : voices) {
            while (!(voice->dfd.IsSegmentUnchanged(0) && voice->dfd.IsSegmentUnchanged(1))) {
                if (std::chrono::steady_clock::now() > deadline) {
                    failure = "a request was not served";
                    return served;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            const SegmentDescriptor first = voice->dfd.loaded[0].Load(std::memory_order_acquire);
            const auto* ring = static_cast<const int16_t*>(voice->streamBuffers[1]);
            if (first.firstStart < ThreadsSampleFrames && ring[0] != ThreadsValue(first.firstStart, 1)) {
                failure = "wrong frames in a ring";
                return served;
            }
            ++served;
        }
        for (Voice* voice : voices) {
            voice->state = VoiceFinished;
            // A voice the service is still busy with is freed a block later.
            while (engine.voicePool.GetCount() > 0 && voice->inUse) {
                engine.FreeVoice(*voice);
                if (voice->inUse)
                    std::this_thread::yield();
            }
        }
    }
    return served;
}

TEST(DfdStreamingThreads, TwoEnginesAreServedWhileClientsComeAndGo)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    // Small rings: the test is about the hand-over, not the amount read.
    Preferences& preferences = GetPreferences();
    const bool easyMode = preferences.dfdEasyMode;
    const int32_t slotSize = preferences.dfdChannelSlotSize;
    const int32_t slotCount = preferences.dfdNumChannelSlots;
    preferences.dfdEasyMode = false;
    preferences.dfdChannelSlotSize = 24576;
    preferences.dfdNumChannelSlots = 64;
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string stem = "dfd_threads_" + std::to_string(getpid());
    {
        ThreadsStreamedSample a(folder / (stem + "_a.raw"));
        ThreadsStreamedSample b(folder / (stem + "_b.raw"));
        auto first = MakeEngine();
        auto second = MakeEngine();
        ASSERT_EQ(2, DfdBinding::Get().GetClientCount());
        std::string failures[2];
        int32_t served[2] = {};
        std::atomic<bool> audioDone{false};
        std::thread audio0([&] { served[0] = RunFakeAudioThread(*first, a.sample, 1, 25, failures[0]); });
        std::thread audio1([&] { served[1] = RunFakeAudioThread(*second, b.sample, 2, 25, failures[1]); });
        std::thread registrar([&] {
            while (!audioDone.load()) {
                auto passing = MakeEngine();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        audio0.join();
        audio1.join();
        audioDone = true;
        registrar.join();
        EXPECT_EQ("", failures[0]);
        EXPECT_EQ("", failures[1]);
        EXPECT_EQ(100, served[0]);
        EXPECT_EQ(100, served[1]);
        EXPECT_EQ(2, DfdBinding::Get().GetClientCount());
    }
    DfdBinding::Get().Release();
    preferences.dfdEasyMode = easyMode;
    preferences.dfdChannelSlotSize = slotSize;
    preferences.dfdNumChannelSlots = slotCount;
    std::filesystem::remove(folder / (stem + "_a.raw"));
    std::filesystem::remove(folder / (stem + "_b.raw"));
}

} // namespace
