// The streaming settings' reload: every registered engine gives the zones of
// its streaming groups their samples again under the preload rule now in
// force, suspended around it; other zones, and zones whose file no longer
// loads, keep what they have.

#include "tests/engine/ConvertedZoneEngine.h"
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/ZonePositions.h"

#include "engine/core/DfdBinding.h"
#include "gp/src/Common/ScopeExit.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "voice/DfdRenderer.h"
#include "voice/SamplePool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

struct PreloadOverride {
    PreloadOverride(bool on, int32_t bytes)
    {
        GetPreferences().overrideInstDFD = on;
        GetPreferences().overrideInstPreloadSize = bytes;
    }
    ~PreloadOverride()
    {
        GetPreferences().overrideInstDFD = false;
        GetPreferences().overrideInstPreloadSize = 61440;
    }
};

} // namespace

TEST(DfdReload, ClientsReloadTheirStreamedZonesUnderThePreloadRuleInForce)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        SoundingEngine s;
        Engine& engine = *s.engine;
        const int32_t memoryGroup = s.instrument->AddGroup(-1);
        s.group->playbackMode.type = PlaybackStreaming;
        const auto value = [](int32_t f, int32_t c) { return int16_t(f % 1000 - 500 + c * 7); };
        Sample* fileA = s.LoadStoredSample(2, 200000, 16, value);
        Sample* fileB = s.LoadStoredSample(2, 200000, 16, value);
        const Path pathA = fileA->filePath;
        const Path pathB = fileB->filePath;
        // Two streamed zones on one file, one on another, and a zone held
        // in memory in a group that does not stream.
        int32_t zones[4];
        const std::pair<const Path*, int32_t> layout[4] = {{&pathA, 0}, {&pathA, 0}, {&pathB, 0}, {&pathA, memoryGroup}};
        for (int32_t i = 0; i < 4; ++i) {
            zones[i] = s.instrument->AddZone(layout[i].second);
            ASSERT_EQ(ZoneSampleLoaded, engine.LoadZoneSample(0, zones[i], *layout[i].first, Path(), false, true, false));
        }
        auto sampleOf = [&](int32_t i) { return s.instrument->GetZone(zones[i])->sample; };
        Sample* memoryCopy = sampleOf(3);
        ASSERT_EQ(61440, sampleOf(0)->preloadBytes);
        ASSERT_EQ(1, sampleOf(0)->streamed);
        ASSERT_EQ(sampleOf(0), sampleOf(1));
        ASSERT_EQ(0, memoryCopy->preloadBytes);

        {
            PreloadOverride preload(true, 12288);
            DfdBinding::Get().ReloadClientSamples();
            EXPECT_FALSE(engine.IsSuspended());
            for (int32_t i : {0, 1, 2}) {
                EXPECT_EQ(12288, sampleOf(i)->preloadBytes) << i;
                EXPECT_EQ(1, sampleOf(i)->streamed) << i;
                EXPECT_EQ(12288 / 2, StreamHeadFrames(*sampleOf(i))) << i;
            }
            EXPECT_EQ(sampleOf(0), sampleOf(1));
            EXPECT_TRUE(sampleOf(0)->filePath.Equals(pathA));
            EXPECT_TRUE(sampleOf(2)->filePath.Equals(pathB));
            EXPECT_EQ(memoryCopy, sampleOf(3));
            // The samples of the old rule are gone from the pool.
            for (int32_t slot = 0; slot < engine.samplePool.GetCapacity(); ++slot)
                if (Sample* held = engine.samplePool.GetSample(slot)) {
                    EXPECT_NE(61440, held->preloadBytes);
                }
        }

        // Only the zones of the named file; one whose file no longer loads
        // keeps its sample.
        PreloadOverride preload(true, 24576);
        std::filesystem::remove(pathB.ToNativeText());
        Sample* keptB = sampleOf(2);
        engine.Suspend();
        engine.ReloadStreamedSamples(pathB, -1);
        EXPECT_EQ(keptB, sampleOf(2));
        EXPECT_EQ(12288, sampleOf(0)->preloadBytes);
        engine.ReloadStreamedSamples(Path(), 0);
        engine.Resume();
        EXPECT_EQ(24576, sampleOf(0)->preloadBytes);
        EXPECT_EQ(keptB, sampleOf(2));
    }
    DfdBinding::Get().Release();
}

// Every streamed zone of a file takes the file anew, in every slot, even
// when nothing about its sample's identity changed (the file was rewritten
// in place): the imported mark is kept; purged samples and samples in memory
// stay. A streamed zone's new start reloads it from there with the last call
// of the drag.
TEST(DfdReload, StreamedZonesTakeTheirFileAnew)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        SoundingEngine s;
        Engine& engine = *s.engine;
        s.group->playbackMode.type = PlaybackStreaming;
        const int32_t memoryGroup = s.instrument->AddGroup(-1);
        Instrument* other = AddInstrument(engine, 128);
        other->EnsureGroup();
        other->GetGroup(0)->playbackMode.type = PlaybackStreaming;
        const auto first = [](int32_t f, int32_t c) { return int16_t(f % 1000 - 500 + c); };
        const auto second = [](int32_t f, int32_t c) { return int16_t(3000 - f % 700 - c); };
        const Path pathA = s.LoadStoredSample(2, 200000, 16, first)->filePath;
        const Path pathB = s.LoadStoredSample(2, 200000, 16, first)->filePath;
        const Path rewritten = s.LoadStoredSample(2, 200000, 16, second)->filePath;

        struct Placed {
            int32_t address, group;
            const Path* file;
            bool purged;
        } placed[] = {
            {0, 0, &pathA, false}, {0, 0, &pathA, false}, {0, 0, &pathB, true}, {0, memoryGroup, &pathA, false},
            {128, 0, &pathA, false},
        };
        std::vector<Zone*> zones;
        for (const Placed& p : placed) {
            Instrument* instrument = engine.rack.GetInstrument(p.address);
            const int32_t z = instrument->AddZone(p.group);
            ASSERT_EQ(ZoneSampleLoaded, engine.LoadZoneSample(p.address, z, *p.file, Path(), p.purged, true, false));
            zones.push_back(instrument->GetZone(z));
        }
        Sample* streamed = zones[0]->sample;
        Sample* purged = zones[2]->sample;
        Sample* inMemory = zones[3]->sample;
        ASSERT_EQ(1, streamed->streamed);
        ASSERT_TRUE(purged->IsPurged());
        ASSERT_EQ(0, inMemory->streamed);
        ASSERT_EQ(streamed, zones[4]->sample);
        streamed->isVolatile = 1;
        std::filesystem::copy_file(rewritten.ToNativeText(), pathA.ToNativeText(),
                                   std::filesystem::copy_options::overwrite_existing);

        engine.Suspend();
        EXPECT_EQ(0, engine.ReloadStreamedSamples(Path(), -1));
        engine.Resume();
        Sample* fresh = zones[0]->sample;
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, streamed);
        EXPECT_EQ(fresh, zones[1]->sample);
        EXPECT_EQ(fresh, zones[4]->sample);
        EXPECT_EQ(1, fresh->streamed);
        EXPECT_EQ(1, fresh->isVolatile);
        EXPECT_FLOAT_EQ(fresh->GetChannel0Value(10), float(second(10, 0)) / 32768.0f);
        EXPECT_EQ(purged, zones[2]->sample);
        EXPECT_EQ(inMemory, zones[3]->sample);
        EXPECT_FALSE(engine.busy);
        EXPECT_FALSE(s.instrument->modified) << "a reload changes nothing the user saves";

        // The start of zone 0 dragged: only the drawing follows, then the
        // zone streams from its new start; the other zones of the file
        // take it anew from theirs.
        for (int32_t step : {1000, 3000, 5000})
            engine.SetZoneSampleStart(0, 0, step, true);
        EXPECT_EQ(0, zones[0]->sampleStart);
        EXPECT_EQ(5000, zones[0]->playStart);
        EXPECT_EQ(fresh, zones[0]->sample);
        engine.SetZoneSampleStart(0, 0, 5000, false);
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(5000, zones[0]->sampleStart);
        ASSERT_NE(zones[0]->sample, nullptr);
        EXPECT_EQ(5000, zones[0]->sample->streamStart);
        EXPECT_FLOAT_EQ(zones[0]->sample->GetChannel0Value(0), float(second(5000, 0)) / 32768.0f);
        EXPECT_NE(zones[1]->sample, fresh);
        EXPECT_EQ(zones[1]->sample, zones[4]->sample);
        EXPECT_EQ(0, zones[1]->sample->streamStart);
        EXPECT_TRUE(s.instrument->modified);
    }
    DfdBinding::Get().Release();
}

// The reload throws on its way (memory that runs out while a file loads
// again, say): the engine or slot it suspended sounds again, its busy flag
// is down again, and the zone keeps its sample, whether the streaming
// settings reloaded every client, a streamed zone's new start reloaded its
// file or the zone's sample was being replaced.
TEST(DfdReload, AReloadThatThrowsLeavesTheEngineSuspendedNoLonger)
{
    struct Case {
        const char* what;
        std::function<void(Engine&, int32_t)> reload;
    } cases[] = {
        {"the streaming settings", [](Engine&, int32_t) { DfdBinding::Get().ReloadClientSamples(); }},
        {"a streamed zone's new start", [](Engine& e, int32_t z) { e.SetZoneSampleStart(0, z, 100, false); }},
        // Another bank's, which the pool has not loaded yet.
        {"the zone's sample replaced by another's",
         [](Engine& e, int32_t z) {
             e.ReplaceZoneSample(0, z, ConverterStandIn::BankLocation(u"/library/other.sf2"), true, false);
         }},
    };
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertedZoneEngine s;
        Engine& engine = *s.engine;
        const int32_t z = s.zone;
        ASSERT_EQ(ZoneSampleLoaded, s.LoadZone());
        Sample* kept = s.instrument->GetZone(z)->sample;
        // Only the flag is asked: the reload takes the zone as streamed.
        kept->streamed = 1;
        int32_t thrown = 0;
        ConverterStandIn::Hook() = [&] {
            ++thrown;
            throw std::runtime_error("the file could not be had");
        };
        EXPECT_THROW(c.reload(engine, z), std::runtime_error);
        EXPECT_EQ(thrown, 1);
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
        EXPECT_FALSE(engine.busy);
        EXPECT_EQ(kept, s.instrument->GetZone(z)->sample) << "the zone keeps the sample it had";
        // The load that threw left no sample in the pool that nothing holds.
        engine.samplePool.PurgeUnused();
        for (int32_t slot = 0; slot < engine.samplePool.GetCapacity(); ++slot) {
            if (const Sample* held = engine.samplePool.GetSample(slot)) {
                EXPECT_EQ(kept, held) << "slot " << slot;
            }
        }
    }
    DfdBinding::Get().Release();
}

// A reload whose new sample is in other frames than the one it replaces
// (the engine's rate changed since the load, or a streamed file now fits
// its preload and is loaded whole, converted to the engine's rate): the
// zone's start, loop and slices name the same file frames as before, which
// is what a save writes of them.
TEST(SampleReload, PositionsNameTheSameFileFramesWhenTheNewSampleIsInOtherFrames)
{
    const struct Case {
        const char* what;
        bool streamed;
        std::function<void(SoundingEngine&)> reload;
    } cases[] = {
        {"the instrument's reload after the engine's rate changed", false,
         [](SoundingEngine& s) {
             s.engine->SetSampleRate(22050);
             s.engine->ReloadSamplesWithProgress(0, -1, false, true, false);
         }},
        {"the streamed reload of a file its preload now holds whole", true,
         [](SoundingEngine& s) {
             s.instrument->dfdChannelPreloadSize = 4 * 1024 * 1024;
             s.engine->Suspend();
             s.engine->ReloadStreamedSamples(Path(), -1);
             s.engine->Resume();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        const OV::GP::ScopeExit release([] { DfdBinding::Get().Release(); });
        // A file at half the engine's rate, written by an engine at its rate.
        SoundingEngine writer(22050);
        const Path file =
            writer.LoadStoredSample(2, 200000, 16, [](int32_t f, int32_t) { return int16_t(f % 1000 - 500); })->filePath;
        SoundingEngine s(44100);
        if (c.streamed)
            s.group->playbackMode.type = PlaybackStreaming;
        const int32_t z = s.instrument->AddZone(0);
        ASSERT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, file, Path(), false, true, false));
        Zone& zone = *s.instrument->GetZone(z);
        const double scale = zone.sample->fileFramesPerStoredFrame;
        ASSERT_EQ(zone.sample->streamed, c.streamed ? 1 : 0);
        ASSERT_TRUE(PlacePositions(zone, 4001, 10001, 5001, 20000));
        const std::vector<int32_t> before = PositionsInFile(zone);

        c.reload(s);
        ASSERT_NE(zone.sample, nullptr);
        ASSERT_NE(zone.sample->fileFramesPerStoredFrame, scale);
        EXPECT_EQ(zone.sample->streamed, 0);
        EXPECT_EQ(PositionsInFile(zone), before);
    }
}
