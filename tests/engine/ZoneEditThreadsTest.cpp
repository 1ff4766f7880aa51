// The zone map and group editors against a fake audio thread that plays
// notes on the very zones being edited: ranges, fades, selection and the
// audition switches change, groups come and go, zones are added from files,
// moved and removed, and the voice limits resize the pool. Value edits are
// stores under the engine lock, list changes run with the slot suspended;
// a voice left on a freed zone or a torn read shows under the sanitizers.
#include "engine/Group.h"
#include "engine/Zone.h"
#include "tests/engine/SoundingEngine.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int32_t EditThreadFrames = 256;

class ZoneAudioThread {
public:
    explicit ZoneAudioThread(Engine& engine) : engine_(engine) { thread_ = std::thread([this] { Loop(); }); }
    ~ZoneAudioThread()
    {
        running_ = false;
        thread_.join();
    }
    ZoneAudioThread(const ZoneAudioThread&) = delete;
    ZoneAudioThread& operator=(const ZoneAudioThread&) = delete;

    int blocks() const { return blocks_.load(); }
    bool heard() const { return heard_.load(); }

private:
    void Loop()
    {
        float left[EditThreadFrames];
        float right[EditThreadFrames];
        float* outputs[32] = {left, right};
        int32_t key = 36;
        while (running_) {
            engine_.lock.Enter();
            engine_.ReceiveMidiEvent(0x90, uint8_t(key), uint8_t(20 + key), 0, 0);
            engine_.ReceiveMidiEvent(0x80, uint8_t(key == 36 ? 84 : key - 1), 64, 0, 0);
            engine_.FlushControllerChanges();
            engine_.DispatchDueInputEvents(EditThreadFrames);
            engine_.ProcessEvents(EditThreadFrames);
            engine_.ProcessBlock(outputs, 0, EditThreadFrames);
            engine_.lock.Leave();
            for (float value : left)
                if (std::fabs(value) > 1e-4f)
                    heard_ = true;
            key = key == 84 ? 36 : key + 1;
            ++blocks_;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Engine& engine_;
    std::atomic<bool> running_{true};
    std::atomic<int> blocks_{0};
    std::atomic<bool> heard_{false};
    std::thread thread_;
};

TEST(ZoneEditThreads, RangesGroupsAndZonesChangeWhileTheirVoicesPlay)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(2, 8000, [](int32_t f, int32_t) { return 0.3f * std::sin(0.05f * float(f)); });
    std::vector<int16_t> values(2 * 6000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(9000 * std::sin(double(i / 2) * 0.07));
    std::string wav = s.folder + "/edit-tone.wav";
    WriteTestWav(wav, 44100, 2, values);
    Path file;
    file.SetFromNativeText(wav.c_str());
    for (int32_t k = 0; k < 4; ++k)
        s.AddZone(sample, 36 + 12 * k, 47 + 12 * k, 42 + 12 * k);
    s.engine->RebuildZoneMaps(0, false);
    Engine& engine = *s.engine;
    {
        ZoneAudioThread audio(engine);
        for (int round = 0; round < 20; ++round) {
            int32_t zones = s.instrument->GetZoneCount();
            for (int32_t z = 0; z < zones; ++z) {
                engine.SetZoneRangeValue(0, z, 1, 60 + (round * 7 + z * 13) % 60, round % 2 == 0);
                engine.SetZoneRangeValue(0, z, 0, 30 + (round * 5 + z * 11) % 40, true);
                engine.SetZoneRangeValue(0, z, 5, 3 + round % 9, false);
                engine.SetZoneRangeValue(0, z, 6, 2 + round % 7, false);
                engine.SetZoneRangeValue(0, z, 3, 60 + round * 3, false);
                engine.SetZoneRangeValue(0, z, 9, std::bit_cast<int32_t>(0.5f + 0.02f * float(round)), false);
                engine.AutoCrossfadeZone(0, z, round % 2 == 1, true);
            }
            engine.SelectAllZones(0);
            engine.NudgeSelectedZones(0, round % 3 == 0, round % 2 == 0 ? 1 : -1, 0);
            engine.SelectSingleZone(0, round % zones);
            engine.SetZoneSolo(0, round % 4 == 1);
            engine.SetGroupSolo(0, round % 4 == 2);

            int32_t copy = engine.AddGroup(0, 0);
            ASSERT_GE(copy, 0);
            engine.SetActiveGroup(0, copy);
            int32_t added = engine.AddSampleZone(0, file, copy, true);
            ASSERT_GE(added, 0);
            engine.SetZoneRangeValue(0, added, 1, 84, false);
            engine.SetZoneRangeValue(0, added, 0, 36, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(engine.MoveZoneToGroup(0, added, 0), 0);
            engine.SelectSingleZone(0, added);
            engine.RemoveSelectedZones(0);
            EXPECT_EQ(engine.RemoveGroup(0, copy), 0);
            engine.SetMaxVoices(0, false, 8 + 8 * (round % 3));
        }
        engine.SetZoneSolo(0, false);
        engine.SetGroupSolo(0, false);
        EXPECT_GT(audio.blocks(), 20);
        EXPECT_TRUE(audio.heard());
    }
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_EQ(s.instrument->GetGroupCount(), 1);
    EXPECT_EQ(s.instrument->GetZoneCount(), 4);
}

} // namespace
