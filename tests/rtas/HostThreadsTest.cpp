#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int32_t Frames = 256;

// Renders blocks with the song's events into one long output.
std::vector<float> RenderSong(const KitEntryTable& kit, KitProcessHandle* process, int blocks)
{
    std::vector<float> song;
    KitHost::Buffers buffers(PlugInOutputs, Frames, PlugInOutputs);
    for (int b = 0; b < blocks; ++b) {
        KitRenderCall call{nullptr, 0, buffers.pointers.data(), PlugInOutputs, Frames, Frames, 0, int64_t(b) * Frames, 0};
        kit.Render(process, &call);
        song.insert(song.end(), buffers.data.begin(), buffers.data.end());
    }
    return song;
}

void QueueSong(const KitEntryTable& kit, KitProcessHandle* process)
{
    std::vector<KitMidiEvent> events;
    for (int i = 0; i < 40; ++i) {
        events.push_back({int64_t(i) * 300, {0x90, uint8_t(48 + i % 24), 100, 0}});
        events.push_back({int64_t(i) * 300 + 200, {0xB0, 7, uint8_t(i * 3), 0}});
        events.push_back({int64_t(i) * 300 + 250, {0x80, uint8_t(48 + i % 24), 0, 0}});
    }
    kit.QueueMidi(process, events.data(), int32_t(events.size()));
}

} // namespace

TEST(HostThreads, SuspendsAndRateChangesWhileAnAudioThreadRenders)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        KitHost::Buffers buffers(PlugInOutputs, Frames, PlugInOutputs);
        for (int64_t position = 0; !stop; position += Frames) {
            KitRenderCall call{nullptr, 0, buffers.pointers.data(), PlugInOutputs, Frames, Frames, 0, position, 0};
            host.kit.Render(process, &call);
            EXPECT_TRUE(buffers.AllFinite());
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 20; ++round) {
        engine->Suspend();
        EXPECT_EQ(engine->GetSuspendState(), 2);
        engine->Resume();
        host.kit.SetSampleRate(process, round % 2 == 0 ? 48000 : 44100);
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(engine->GetSuspendState(), 0);
}

TEST(HostThreads, TwoInstancesOnTwoAudioThreadsRenderWhatTheyRenderAlone)
{
    KitHost host;
    constexpr int Blocks = 64;
    std::vector<float> alone[2];
    for (int i = 0; i < 2; ++i) {
        KitProcessHandle* process = host.Create();
        host.kit.SetSampleRate(process, i == 0 ? 44100 : 48000);
        QueueSong(host.kit, process);
        alone[i] = RenderSong(host.kit, process, Blocks);
        host.Delete(process);
    }
    KitProcessHandle* processes[2] = {host.Create(), host.Create()};
    std::vector<float> together[2];
    for (int i = 0; i < 2; ++i) {
        host.kit.SetSampleRate(processes[i], i == 0 ? 44100 : 48000);
        QueueSong(host.kit, processes[i]);
    }
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] { together[i] = RenderSong(host.kit, processes[i], Blocks); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(alone[i].data(), together[i].data(), alone[i].size() * sizeof(float)), 0) << i;
}
