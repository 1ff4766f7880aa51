// Free-running modulators: one shared block per stamp for all voices of a
// group object, and copies that take over the group object's running state.
#include "tests/modulation/TestModulators.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// A group object that runs free (a ramp of its rendered samples) and the
// voices' copies of it.
struct FreeRunningGroup {
    FreeRunningGroup()
    {
        group.mayRunFree = true;
        group.freeRunning = true;
        group.SetSignalBuffers(area.get());
        group.EnableSharedBlock(true);
        group.BindSharedBlock(true);
    }
    ~FreeRunningGroup()
    {
        for (auto& copy : copies)
            reinterpret_cast<Modulator*>(copy.get())->~Modulator();
    }
    // A voice starting at time: the copy, counted in the group object,
    // restarted and put in step with the group object.
    Modulator* StartVoice(int32_t time)
    {
        copies.emplace_back(new Storage);
        Modulator* copy = group.CloneInto(copies.back().get());
        ++group.voiceCount;
        copy->StartVoice();
        copy->SyncFreeRunningCopy(time);
        return copy;
    }

    struct alignas(16) Storage {
        unsigned char bytes[sizeof(TestModulator)];
    };
    std::unique_ptr<float[]> area{new float[AreaFloats]};
    std::atomic<int32_t> renders{0};
    TestModulator group{SignalLfo, &renders};
    std::vector<std::unique_ptr<Storage>> copies;
};

// Voices of both partitions read one render per stamp; the audio thread
// renders the shared block before the second rendering thread starts, and
// each partition then only reads it.
TEST(FreeRunningThreads, BothPartitionsReadOneRenderPerStamp)
{
    constexpr int32_t Frames = 256;
    FreeRunningGroup g;
    std::vector<Modulator*> voices;
    for (int32_t v = 0; v < 6; ++v)
        voices.push_back(g.StartVoice(0));
    std::vector<std::vector<float>> out(8, std::vector<float>(Frames));
    for (int32_t block = 0; block < 8; ++block) {
        int32_t stamp = block * Frames;
        // A voice that starts 10 frames into block 3 renders 246 frames.
        if (block == 3)
            voices.push_back(g.StartVoice(stamp + 10));
        for (Modulator* voice : voices)
            voice->RenderSharedBlock(stamp, Frames);
        auto renderPartition = [&](int32_t partition) {
            for (size_t v = size_t(partition); v < voices.size(); v += 2) {
                int32_t n = v == 6 && block == 3 ? Frames - 10 : Frames;
                voices[v]->ApplyAdditive(partition, stamp, 1.0f, out[v].data(), n, 1, true);
            }
        };
        std::thread second(renderPartition, 1);
        renderPartition(0);
        second.join();
        EXPECT_EQ(block + 1, g.renders.load()) << "one render per stamp";
        for (size_t v = 0; v < voices.size(); ++v) {
            int32_t skip = v == 6 && block == 3 ? 10 : 0;
            for (int32_t i = 0; i < Frames - skip; ++i)
                ASSERT_EQ(float(stamp + skip + i), out[v][size_t(i)]) << "voice " << v << " block " << block;
        }
    }
    // Every copy stands where the group object stands.
    for (Modulator* voice : voices)
        EXPECT_EQ(g.group.position, static_cast<TestModulator*>(voice)->position);
}

TEST(FreeRunning, ALoneVoiceAdvancesTheGroupObjectByTheElapsedFrames)
{
    FreeRunningGroup g;
    Modulator* first = g.StartVoice(0);
    first->RenderSharedBlock(0, 256);
    EXPECT_EQ(256, g.group.position);
    // The voice ends; the next starts at 1000 with a start delay of 24: the
    // group object has been silent since 256, and runs on as if it had not.
    g.group.voiceCount = 0;
    auto* second = static_cast<TestModulator*>(g.StartVoice(1000 + 24));
    EXPECT_EQ(1024, g.group.position);
    EXPECT_EQ(1024, second->position);
    // With another voice sounding there is nothing to catch up.
    auto* third = static_cast<TestModulator*>(g.StartVoice(2000));
    EXPECT_EQ(1024, g.group.position);
    EXPECT_EQ(1024, third->position);
    // Without the capability nothing is caught up.
    g.group.mayRunFree = false;
    g.group.voiceCount = 0;
    g.StartVoice(3000);
    EXPECT_EQ(1024, g.group.position);
}

TEST(FreeRunning, ALoneFirstVoiceWithoutSharedBlockKeepsItsOwnState)
{
    FreeRunningGroup g;
    g.group.BindSharedBlock(false);
    g.group.position = 77;
    auto* copy = static_cast<TestModulator*>(g.StartVoice(5000));
    EXPECT_EQ(77, g.group.position);
    EXPECT_EQ(77, copy->position) << "the copy's own state, made from the group object";
    copy->position = 3;
    g.StartVoice(5000);
    EXPECT_EQ(3, copy->position);
    // Without a shared block a free-running copy renders on its own.
    float out[8];
    copy->ApplyAdditive(0, 1, 1.0f, out, 8, 1, true);
    EXPECT_EQ(3.0f, out[0]);
    EXPECT_EQ(77, g.group.position);
}

TEST(FreeRunning, SharedBlockComesAndGoes)
{
    FreeRunningGroup g;
    ASSERT_NE(nullptr, g.group.sharedBlock);
    EXPECT_EQ(0, g.group.sharedBlock->count);
    EXPECT_EQ(0, g.group.sharedBlock->stamp);
    // Nothing rendered yet: stamp 0 is not taken as rendered.
    Modulator* voice = g.StartVoice(0);
    float out[4];
    voice->ApplyAdditive(0, 0, 1.0f, out, 4, 1, true);
    EXPECT_EQ(1, g.renders.load());
    EXPECT_EQ(0.0f, out[0]);
    g.group.BindSharedBlock(false);
    EXPECT_EQ(nullptr, g.group.sharedBlock);
    g.group.EnableSharedBlock(false);
    g.group.BindSharedBlock(true);
    EXPECT_EQ(nullptr, g.group.sharedBlock);
}

} // namespace
