#include "tests/engine/EngineFixture.h"

#include "engine/core/DfdBinding.h"
#include "samples/core/SampleLoop.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "tests/support/WaitUntil.h"
#include "voice/DfdRenderer.h"
#include "voice/SincReads.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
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
        const auto deadline = std::chrono::steady_clock::now() + HangCeiling;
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
            WaitUntil(
                [&] {
                    if (engine.voicePool.GetCount() > 0 && voice->inUse)
                        engine.FreeVoice(*voice);
                    return engine.voicePool.GetCount() == 0 || !voice->inUse;
                },
                "the streaming service never gave a voice back");
        }
    }
    return served;
}

constexpr int32_t ThreadsHeadFrames = 3000;

// Gives the sample its resident head.
void AddThreadsHead(Sample& sample)
{
    auto& set = sample.BufferSetOf(Int16Samples{});
    ASSERT_EQ(0, set.Create(2));
    for (int32_t c = 0; c < 2; ++c) {
        ChannelSegment16& segment = *set.GetElement(uint32_t(c));
        ASSERT_EQ(0, segment.AllocateFrames(ThreadsHeadFrames));
        for (int32_t f = 0; f < ThreadsHeadFrames; ++f) {
            const auto v = uint16_t(ThreadsValue(f, c));
            segment.GetFramePointer()[f * 2] = uint8_t(v);
            segment.GetFramePointer()[f * 2 + 1] = uint8_t(v >> 8);
        }
    }
}

// A fake audio thread's output channels and sinc ring, into which one
// streamed voice of a 16-bit sample renders a block at a time.
struct StreamedBlock {
    std::vector<float> outputs[2] = {std::vector<float>(EngineBase::BlockFrames),
                                     std::vector<float>(EngineBase::BlockFrames)};
    float* channels[2] = {outputs[0].data(), outputs[1].data()};
    std::vector<float> scratch = std::vector<float>(SincRingSize);

    void Render(Engine& engine, Sample& sample, Voice* voice, int32_t frames)
    {
        RenderVoiceDfd<Int16Samples>({0, voice, sample.BufferSetOf(Int16Samples{}).GetElement(0), channels, nullptr,
                                      frames, false, 1.0f, scratch.data(), &engine.streamingRequest,
                                      &engine.streamUnderrun});
    }
};

// Starts a test voice playing the sample from its first frame through the
// loop table given (null: no loop), with its streaming buffers; null, with
// the failure said, when the engine has no voice or buffers for it.
Voice* StartStreamedVoice(Engine& engine, Sample& sample, SampleLoop* loops, std::string& failure)
{
    Voice* voice = StartTestVoice(engine, -1);
    if (voice == nullptr) {
        failure = "no voice";
        return nullptr;
    }
    voice->sample = &sample;
    voice->group = nullptr;
    voice->instrument = nullptr;
    voice->zone = nullptr;
    voice->loopTable = loops;
    voice->currentLoop = loops == nullptr ? Voice::NoLoop : 0;
    voice->position = 0;
    voice->playFraction = 0.0f;
    if (loops != nullptr) {
        voice->keyHeld = 1;
        voice->ApplyCurrentLoop();
    }
    if (!engine.AllocateStreamBuffers(*voice)) {
        failure = "no streaming buffers";
        return nullptr;
    }
    return voice;
}

// Waits until the streaming thread has served both halves' requests.
void WaitForService(const Voice& voice, std::string& failure)
{
    const auto deadline = std::chrono::steady_clock::now() + HangCeiling;
    while (!(voice.dfd.IsSegmentUnchanged(0) && voice.dfd.IsSegmentUnchanged(1))) {
        if (std::chrono::steady_clock::now() > deadline) {
            failure = "a request was not served";
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Ends the voice and waits until the engine has taken it back.
void EndStreamedVoice(Engine& engine, Voice& voice)
{
    voice.state = VoiceFinished;
    WaitUntil(
        [&] {
            if (voice.inUse)
                engine.FreeVoice(voice);
            return !voice.inUse;
        },
        "the streaming service never gave the voice back");
}

// One engine's audio thread playing streamed voices at unity step: after
// every block the requests go to the streaming thread and the block waits
// for them; every frame must be the sample's, and no data may come late.
// Answers the voices played to their end of play.
int32_t PlayStreamedVoices(Engine& engine, Sample& sample, uint32_t seed, int32_t rounds, std::string& failure)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> blockFrames(16, 512);
    StreamedBlock audio;
    int32_t played = 0;
    for (int32_t round = 0; round < rounds && failure.empty(); ++round) {
        Voice* voice = StartStreamedVoice(engine, sample, nullptr, failure);
        if (voice == nullptr)
            return played;
        const int32_t end = 20000 + int32_t(random() % 20000);
        while (voice->position < end && failure.empty()) {
            const int32_t frames = blockFrames(random);
            const int32_t from = voice->position;
            audio.Render(engine, sample, voice, frames);
            if (engine.streamUnderrun.load() || voice->state == VoiceFinished) {
                failure = "the data came late";
                break;
            }
            for (int32_t c = 0; c < 2 && failure.empty(); ++c)
                for (int32_t i = 0; i < frames; ++i)
                    if (audio.outputs[c][size_t(i)] != float(ThreadsValue(from + i, c)) / 32768.0f) {
                        failure = "wrong frame " + std::to_string(from + i);
                        break;
                    }
            engine.DispatchStreamRequests();
            WaitForService(*voice, failure);
        }
        ++played;
        EndStreamedVoice(engine, *voice);
    }
    return played;
}

// One engine's audio thread playing streamed voices through an endless
// loop that moves every few blocks (its old and new ends ahead of the
// voice by more than two blocks, its start behind it). Every other block
// is rendered while the streaming thread fills what the block before asked
// for, so the voice reads the frames its requests keep while the service
// reads the rest of the same halves. Every frame must be the sample's, and no data
// may come late.
int32_t PlayMovingLoops(Engine& engine, Sample& sample, uint32_t seed, int32_t rounds, std::string& failure)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> blockFrames(16, 512);
    StreamedBlock audio;
    std::array<SampleLoop, Voice::NoLoop + 1> loops{};
    int32_t played = 0;
    for (int32_t round = 0; round < rounds && failure.empty(); ++round) {
        for (SampleLoop& loop : loops)
            loop.SetDefaults();
        loops[0].mode = SampleLoopUntilEnd;
        loops[0].loopStart = 4000;
        loops[0].loopLength = 9000;
        loops[0].loopCount = 0;
        Voice* voice = StartStreamedVoice(engine, sample, loops.data(), failure);
        if (voice == nullptr)
            return played;
        int32_t expected = 0;
        for (int32_t block = 0; block < 300 && failure.empty(); ++block) {
            // Both loop ends more than two blocks ahead: the frames after
            // either can be read before the voice gets there.
            if (block > 20 && block % 5 == 0 && voice->loopStart + voice->loopLength - expected > 1100) {
                const int32_t end = expected + 1100 + int32_t(random() % 4000);
                const int32_t length = end - expected + int32_t(random() % 3000);
                voice->loopStart = end - length;
                voice->loopLength = length;
            }
            const int32_t frames = blockFrames(random);
            audio.Render(engine, sample, voice, frames);
            if (engine.streamUnderrun.load() || voice->state == VoiceFinished) {
                failure = "the data came late in block " + std::to_string(block);
                break;
            }
            for (int32_t i = 0; i < frames && failure.empty(); ++i) {
                for (int32_t c = 0; c < 2; ++c)
                    if (audio.outputs[c][size_t(i)] != float(ThreadsValue(expected, c)) / 32768.0f)
                        failure = "wrong frame " + std::to_string(expected) + " in block " + std::to_string(block);
                if (++expected == voice->loopStart + voice->loopLength)
                    expected = voice->loopStart;
            }
            engine.DispatchStreamRequests();
            if (block % 2 == 1)
                WaitForService(*voice, failure);
        }
        ++played;
        EndStreamedVoice(engine, *voice);
    }
    return played;
}

// Two engines, each with a sample of its own, run their audio thread while
// a third thread keeps registering and unregistering engines with the
// streaming library; audio answers the count of what it played or served
// and leaves its failures in the text. Small rings: the tests are about the
// hand-over, not the amount read.
template <typename Audio>
void RunTwoEnginesWhileClientsComeAndGo(const std::string& name, bool withHeads, int32_t expected, Audio audio)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    Preferences& preferences = GetPreferences();
    const bool easyMode = preferences.dfdEasyMode;
    const int32_t slotSize = preferences.dfdChannelSlotSize;
    const int32_t slotCount = preferences.dfdNumChannelSlots;
    preferences.dfdEasyMode = false;
    preferences.dfdChannelSlotSize = 24576;
    preferences.dfdNumChannelSlots = 64;
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string stem = name + "_" + std::to_string(getpid());
    {
        ThreadsStreamedSample a(folder / (stem + "_a.raw"));
        ThreadsStreamedSample b(folder / (stem + "_b.raw"));
        if (withHeads) {
            AddThreadsHead(a.sample);
            AddThreadsHead(b.sample);
        }
        auto first = MakeEngine();
        auto second = MakeEngine();
        EXPECT_EQ(2, DfdBinding::Get().GetClientCount());
        std::string failures[2];
        int32_t counts[2] = {};
        std::atomic<bool> audioDone{false};
        std::thread audio0([&] { counts[0] = audio(*first, a.sample, 0, failures[0]); });
        std::thread audio1([&] { counts[1] = audio(*second, b.sample, 1, failures[1]); });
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
        EXPECT_EQ(expected, counts[0]);
        EXPECT_EQ(expected, counts[1]);
        EXPECT_EQ(2, DfdBinding::Get().GetClientCount());
    }
    DfdBinding::Get().Release();
    preferences.dfdEasyMode = easyMode;
    preferences.dfdChannelSlotSize = slotSize;
    preferences.dfdNumChannelSlots = slotCount;
    std::filesystem::remove(folder / (stem + "_a.raw"));
    std::filesystem::remove(folder / (stem + "_b.raw"));
}

TEST(DfdStreamingThreads, TwoEnginesPlayStreamedVoicesWhileClientsComeAndGo)
{
    RunTwoEnginesWhileClientsComeAndGo("dfd_play_threads", true, 30,
                                       [](Engine& engine, Sample& sample, int32_t which, std::string& failure) {
                                           return PlayStreamedVoices(engine, sample, 3 + which, 30, failure);
                                       });
}

TEST(DfdStreamingThreads, TwoEnginesAreServedWhileClientsComeAndGo)
{
    RunTwoEnginesWhileClientsComeAndGo("dfd_threads", false, 100,
                                       [](Engine& engine, Sample& sample, int32_t which, std::string& failure) {
                                           return RunFakeAudioThread(engine, sample, 1 + which, 25, failure);
                                       });
}

TEST(DfdStreamingThreads, TwoEnginesFollowMovingLoopsWhileTheServiceFillsTheRings)
{
    RunTwoEnginesWhileClientsComeAndGo("dfd_loop_threads", true, 6,
                                       [](Engine& engine, Sample& sample, int32_t which, std::string& failure) {
                                           return PlayMovingLoops(engine, sample, 7 + which, 6, failure);
                                       });
}

} // namespace
