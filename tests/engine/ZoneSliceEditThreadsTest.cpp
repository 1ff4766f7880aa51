// The editor adds, removes, flags, clears and detects a zone's slices and
// expands them into groups while a fake audio thread plays that zone in
// slice mode: the list a voice reads is never one being replaced or freed
// (the sanitizers see a stale read), and every suspension ends.
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include "engine/model/GroupSettings.h"

#include <gtest/gtest.h>

#include <cmath>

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
        StandInAudioThread audio(engine, {40, 80, 4, 0, false});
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
            audio.WaitForBlocks(4);
        }
        EXPECT_GT(audio.blocks(), 20);
    }
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_GT(s.instrument->GetGroupCount(), 1);
    EXPECT_GT(zone->slices.markers.GetCount(), 2);
}
