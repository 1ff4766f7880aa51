// The editor adds, removes, flags, clears and detects a zone's slices and
// expands them into groups while a fake audio thread plays that zone in
// slice mode: the list a voice reads is never one being replaced or freed
// (the sanitizers see a stale read), and every suspension ends.
#include "tests/engine/SoundingEngine.h"

#include "engine/GroupSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int32_t SliceThreadFrames = 256;

// Renders as the plug-in instance does, under the engine lock, with notes
// coming and going on the sliced zone's keys.
class SliceEditAudioThread {
public:
    explicit SliceEditAudioThread(Engine& engine) : engine_(engine) { thread_ = std::thread([this] { Loop(); }); }
    ~SliceEditAudioThread()
    {
        running_ = false;
        thread_.join();
    }
    SliceEditAudioThread(const SliceEditAudioThread&) = delete;
    SliceEditAudioThread& operator=(const SliceEditAudioThread&) = delete;

    int blocks() const { return blocks_.load(); }

private:
    void Loop()
    {
        float left[SliceThreadFrames];
        float right[SliceThreadFrames];
        float* outputs[32] = {left, right};
        int32_t key = 40;
        while (running_) {
            engine_.lock.Enter();
            engine_.ReceiveMidiEvent(0x90, uint8_t(key), 100, 0, 0);
            engine_.ReceiveMidiEvent(0x80, uint8_t(key > 44 ? key - 4 : key + 4), 64, 0, 0);
            engine_.FlushControllerChanges();
            engine_.DispatchDueInputEvents(SliceThreadFrames);
            engine_.ProcessEvents(SliceThreadFrames);
            engine_.ProcessBlock(outputs, 0, SliceThreadFrames);
            engine_.lock.Leave();
            key = key == 80 ? 40 : key + 1;
            ++blocks_;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Engine& engine_;
    std::atomic<bool> running_{true};
    std::atomic<int> blocks_{0};
    std::thread thread_;
};

} // namespace

TEST(ZoneEditThreads, SlicesEditedWhileVoicesPlayThem)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    const int32_t frames = 60000;
    Sample* sample = s.LoadSample(1, frames, [](int32_t f, int32_t) {
        return float(0.6 * std::exp(-(f % 6000) / 800.0) * std::sin(f * 0.07));
    });
    Zone* zone = s.AddZone(sample, 0, 127, 60);
    s.group->playbackMode.type = PlaybackSliceMachine;
    s.group->playbackMode.speed = 1.0f;
    s.RebuildModulators();
    ASSERT_EQ(engine.DetectZoneSlices(0, 0, 0.6f, false), 1);
    ASSERT_GT(engine.GetZoneSliceCount(0, 0), 2);
    {
        SliceEditAudioThread audio(engine);
        for (int32_t round = 0; round < 8; ++round) {
            for (int32_t k = 1; k < 6; ++k)
                engine.AddZoneSlice(0, 0, 1000 * k + 97 * round);
            engine.ToggleZoneSliceFlag(0, 0, round % 4);
            engine.RemoveZoneSlice(0, 0, 1 + round % 3);
            engine.RemoveZoneSlice(0, 0, 2);
            for (int32_t step = 0; step < 3; ++step)
                engine.DetectZoneSlices(0, 0, 0.3f + 0.1f * step, step < 2);
            if (round % 3 == 2) {
                engine.ClearZoneSlices(0, 0);
                engine.SliceZoneIfUnsliced(0, 0, 0.5f);
            }
            if (round == 5)
                engine.ExpandSlicesToGroups(0, 0, 90, true, 1.0f, 5.0f, true, false, 0.2f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GT(audio.blocks(), 20);
    }
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_GT(s.instrument->GetGroupCount(), 1);
    EXPECT_GT(zone->slices.markers.GetCount(), 2);
}
