// What the loop and sample-range edits hold still while they work: the end
// of a sliced zone moves its slices and loops with the whole engine
// suspended on the last call only, a loop mode of a slice-machine group is
// stored with the slot suspended, and a reload of streamed samples runs with
// the engine's busy flag raised.
#include "tests/engine/ConvertedZoneEngine.h"
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/SoundingEngine.h"

#include "engine/model/GroupSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t SlicedFrames = 1000;

TEST(ZoneEditSuspension, TheLastEndOfASlicedZoneMovesItsSlicesAndLoops)
{
    SoundingEngine s;
    Zone* zone = s.AddZone(
        s.LoadSample(1, SlicedFrames, [](int32_t f, int32_t) { return float(std::sin(0.1 * f)); }), 0, 127, 60);
    SliceList& list = zone->slices.markers;
    ASSERT_TRUE(list.Reset(4, SlicedFrames));
    for (int32_t k = 0; k < 4; ++k)
        list.SetSlicePosition(k, 250 * k);
    SoundingEngine::SetLoop(*zone, 0, 260, 230, SampleLoopUntilEnd);
    SoundingEngine::SetLoop(*zone, 1, 510, 180, SampleLoopUntilRelease);
    SoundingEngine::SetLoop(*zone, 2, 260, 230, SampleLoopOneShot);
    Engine& e = *s.engine;

    const int32_t suspensions = e.GetEngineSuspensionCount();
    for (int32_t step : {-100, -200, -300})
        EXPECT_EQ(e.SetZoneSampleEnd(0, 0, step, true), 0);
    EXPECT_EQ(zone->sampleEnd, -300);
    EXPECT_EQ(e.GetEngineSuspensionCount(), suspensions) << "a step suspends nothing";
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(zone->loops[0].loopStart, 260);

    EXPECT_EQ(e.SetZoneSampleEnd(0, 0, -300, false), 0);
    EXPECT_EQ(e.GetEngineSuspensionCount(), suspensions + 1);
    EXPECT_FALSE(e.IsSuspended());
    EXPECT_EQ(list.GetPosition(zone->slices.endSlice), 700);
    EXPECT_EQ(list.GetPosition(zone->slices.startSlice), 0);
    struct Want {
        int32_t start, length;
    } wants[] = {{250, 250}, {500, 200}, {260, 230}};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(zone->loops[i].loopStart, wants[i].start);
        EXPECT_EQ(zone->loops[i].loopLength, wants[i].length);
    }
}

// A loop mode stored for a slice-machine group takes the slot's voices
// first; in other modes the voices play on.
TEST(ZoneEditSuspension, ALoopModeOfASliceMachineGroupHoldsTheSlot)
{
    struct Case {
        const char* name;
        int32_t playback;
        int32_t loop;
        int32_t wantVoices;
    } cases[] = {
        {"sampler", PlaybackSampler, 1, 1},
        {"slice machine", PlaybackSliceMachine, 1, 0},
        {"slice machine, refused", PlaybackSliceMachine, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Zone* zone = s.AddZone(
            s.LoadSample(1, 20000, [](int32_t f, int32_t) { return 0.3f * std::sin(0.05f * f); }), 0, 127, 60);
        SoundingEngine::SetLoop(*zone, 0, 1000, 8000);
        s.Play({NoteOn(0, 60)}, 1024);
        ASSERT_EQ(s.engine->voicePool.GetCount(), 1);
        // Only the record changes: the sounding voice is the sampler's.
        s.group->playbackMode.type = c.playback;
        s.engine->SetZoneLoopMode(0, 0, c.loop, SampleLoopUntilRelease, false);
        EXPECT_EQ(s.engine->voicePool.GetCount(), c.wantVoices);
        EXPECT_EQ(s.engine->rack.GetSlot(0)->suspendCount, 0);
        s.group->playbackMode.type = PlaybackSampler;
    }
}

// The loader runs inside the reload: there the busy flag is up, and the
// sample loaded again keeps the volatile flag its zone's sample had.
TEST(ZoneEditSuspension, AReloadOfStreamedSamplesRaisesTheBusyFlag)
{
    ConvertedZoneEngine s;
    Engine& e = *s.engine;
    const int32_t z = s.zone;
    ASSERT_EQ(ZoneSampleLoaded, s.LoadZone());
    Sample* loaded = s.instrument->GetZone(z)->sample;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->isVolatile, 1);
    // Only the flags are asked: the reload takes the zone as streamed.
    loaded->streamed = 1;
    loaded->isVolatile = 0;

    std::vector<bool> seen;
    ConverterStandIn::Hook() = [&] { seen.push_back(e.busy.load()); };
    EXPECT_FALSE(e.busy.load());
    e.ReloadStreamedSamples(Path(), -1);
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_FALSE(e.busy.load());
    const Sample* again = s.instrument->GetZone(z)->sample;
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, loaded);
    EXPECT_EQ(again->isVolatile, 0);
    EXPECT_EQ(again->frameCount, 3000);
}

} // namespace
