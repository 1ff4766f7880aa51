// The editor drags loop points and sample starts while a fake audio thread
// plays notes on those very zones and the streaming thread serves a
// streaming group: every edit's stores must reach the voices as one group
// (the sanitizers see the races), and no voice may read outside its sample.
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include "engine/core/DfdBinding.h"
#include "engine/model/GroupSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int32_t LoopThreadSampleFrames = 120000;

// A drag: in-progress steps toward the target, then the final call.
template <typename Step>
void Drag(int32_t from, int32_t to, Step step)
{
    for (int32_t i = 1; i <= 4; ++i)
        step(from + (to - from) * i / 4, true);
    step(to, false);
}

} // namespace

TEST(ZoneEditThreads, LoopPointsAndStartsDraggedWhileVoicesPlay)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        SoundingEngine s;
        Engine& engine = *s.engine;
        const auto sine = [](int32_t f, int32_t c) { return int16_t(9000 * std::sin(f * 0.05 + c)); };
        // Keys 0..63: a sample in memory, and one sliced; 64..127 stream.
        Sample* memory = s.LoadStoredSample(2, LoopThreadSampleFrames, 16, sine);
        Zone* plain = s.AddZone(memory, 0, 40, 36);
        Zone* sliced = s.AddZone(memory, 41, 63, 50);
        ASSERT_TRUE(sliced->slices.markers.Reset(3, LoopThreadSampleFrames));
        for (int32_t k = 0; k < 3; ++k)
            sliced->slices.markers.SetSlicePosition(k, k * 30000);
        const int32_t streamingGroup = s.instrument->AddGroup(-1);
        Group* streaming = s.instrument->GetGroup(streamingGroup);
        streaming->playbackMode.type = PlaybackStreaming;
        streaming->volume = 1.0f;
        streaming->channelCount = 2;
        streaming->ResetOutputRouting();
        const Path file = s.LoadStoredSample(2, LoopThreadSampleFrames, 16, sine)->filePath;
        const int32_t streamedIndex = s.instrument->AddZone(streamingGroup);
        ASSERT_EQ(ZoneSampleLoaded, engine.LoadZoneSample(0, streamedIndex, file, Path(), false, true, false));
        Zone* streamed = s.instrument->GetZone(streamedIndex);
        streamed->lowKey = 64;
        streamed->highKey = 127;
        streamed->highVelocity = 127;
        streamed->rootKey = 90;
        s.instrument->RebuildKeyMap();
        ASSERT_EQ(1, streamed->sample->streamed);
        const int32_t zones[] = {0, 1, streamedIndex};
        for (int32_t z : zones)
            engine.SetZoneLoopMode(0, z, 0, SampleLoopUntilEnd, false);

        {
            StandInAudioThread audio(engine, {30, 60, 5, 60, false});
            // What the editor reads of a zone it reads as the audio thread
            // leaves it between blocks: note starts move a zone's start for
            // the moment they prepare a voice.
            const auto read = [&](const int32_t& field) {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
                return field;
            };
            for (int32_t round = 0; round < 6; ++round) {
                for (int32_t z : zones) {
                    Zone* zone = s.instrument->GetZone(z);
                    zone->snapMode = int16_t(round % 3);
                    const int32_t start = 2000 + 7000 * round;
                    Drag(read(zone->loops[0].loopStart), start, [&](int32_t v, bool drag) {
                        engine.SetZoneLoopStart(0, z, 0, v, true, drag);
                    });
                    Drag(read(zone->loops[0].loopLength), 300 + 900 * round, [&](int32_t v, bool drag) {
                        engine.SetZoneLoopLength(0, z, 0, v, round % 2 == 0, drag);
                    });
                    engine.SetZoneLoopCrossfade(0, z, 0, 64 * round);
                    engine.SetZoneLoopTuning(0, z, 0, 0.4f + 0.04f * round);
                    engine.SetZoneLoopMode(0, z, 1, round % 2 ? SampleLoopUntilRelease : SampleLoopOff, true);
                    SampleLoop record;
                    record.SetDefaults();
                    record.mode = round % 2 ? SampleLoopUntilRelease : SampleLoopOff;
                    record.loopStart = 500 * round;
                    record.loopLength = 4000;
                    engine.SetZoneLoop(0, z, 1, record);
                    Drag(read(zone->sampleStart), 1500 * (round % 4), [&](int32_t v, bool drag) {
                        engine.SetZoneSampleStart(0, z, v, drag);
                    });
                    Drag(read(zone->sampleEnd), -2000 * (round % 3), [&](int32_t v, bool drag) {
                        engine.SetZoneSampleEnd(0, z, v, drag);
                    });
                }
                audio.WaitForBlocks(4);
            }
            EXPECT_GT(audio.blocks(), 20);
            EXPECT_GT(audio.streamedVoices(), 0);
            EXPECT_EQ(audio.outside(), 0);
        }
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
        ASSERT_NE(streamed->sample, nullptr);
        EXPECT_EQ(streamed->sample->streamStart, streamed->sampleStart);
        for (Zone* zone : {plain, sliced, streamed}) {
            const SampleLoop& loop = zone->loops[0];
            EXPECT_GE(loop.loopStart, 0);
            EXPECT_LE(int64_t(loop.loopStart) + loop.loopLength, zone->sample->frameCount);
        }
    }
    DfdBinding::Get().Release();
}

// Slot 1 plays the file whose start slot 0's editor drags. The last call
// reloads every streamed use of the file with the whole engine suspended,
// so no voice of slot 1 reads the sample object the reload lets go; the
// steps before it suspend nothing.
TEST(ZoneEditThreads, AStreamedStartReloadsWithEverySlotHeld)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        SoundingEngine s;
        Engine& engine = *s.engine;
        const auto sine = [](int32_t f, int32_t c) { return int16_t(9000 * std::sin(f * 0.05 + c)); };
        const Path file = s.LoadStoredSample(2, LoopThreadSampleFrames, 16, sine)->filePath;
        constexpr int32_t Other = InstrumentRack::ProgramCount;
        Instrument* other = AddInstrument(engine, Other);
        other->volume = 1.0f;
        other->EnsureGroup();
        engine.rack.GetSlot(1)->SetOutput(0, true);
        // Slot 1 hears the notes slot 0 would, on its keys only.
        engine.SetSlotMidiChannel(1, 1);
        // Each slot's group streams the file in one zone.
        const auto streamingZone = [&](int32_t address, Instrument& instrument, int16_t low, int16_t high) {
            Group* group = instrument.GetGroup(0);
            group->playbackMode.type = PlaybackStreaming;
            group->volume = 1.0f;
            group->channelCount = 2;
            group->ResetOutputRouting();
            const int32_t z = instrument.AddZone(0);
            EXPECT_EQ(ZoneSampleLoaded, engine.LoadZoneSample(address, z, file, Path(), false, true, false));
            Zone* zone = instrument.GetZone(z);
            zone->lowKey = low;
            zone->highKey = high;
            zone->highVelocity = 127;
            zone->rootKey = 45;
            instrument.RebuildKeyMap();
            return zone;
        };
        Zone* edited = streamingZone(0, *s.instrument, 100, 110);
        Zone* playing = streamingZone(Other, *other, 30, 60);
        ASSERT_EQ(1, edited->sample->streamed);
        ASSERT_EQ(1, playing->sample->streamed);
        engine.SetZoneLoopMode(Other, 0, 0, SampleLoopUntilEnd, false);
        engine.SetZoneLoopStart(Other, 0, 0, 4000, true, false);
        engine.SetZoneLoopLength(Other, 0, 0, 20000, true, false);

        {
            StandInAudioThread audio(engine, {30, 60, 5, 0, false});
            audio.WaitForBlocks(8);
            for (int32_t round = 0; round < 4; ++round) {
                const int32_t suspensions = engine.GetEngineSuspensionCount();
                for (int32_t step = 1; step <= 4; ++step)
                    engine.SetZoneSampleStart(0, 0, 1500 * round + 300 * step, true);
                EXPECT_EQ(engine.GetEngineSuspensionCount(), suspensions) << "a step suspends nothing";
                engine.SetZoneSampleStart(0, 0, 1500 * round + 1500, false);
                EXPECT_EQ(engine.GetEngineSuspensionCount(), suspensions + 1);
                audio.WaitForBlocks(4);
            }
            EXPECT_GT(audio.streamedVoices(), 0);
            EXPECT_TRUE(audio.heard());
            EXPECT_EQ(audio.outside(), 0);
        }
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
        EXPECT_EQ(engine.rack.GetSlot(1)->suspendCount, 0);
        EXPECT_EQ(edited->sampleStart, 6000);
        ASSERT_NE(playing->sample, nullptr);
        EXPECT_EQ(1, playing->sample->streamed);
    }
    DfdBinding::Get().Release();
}
