// The streaming settings' reload: every registered engine gives the zones of
// its streaming groups their samples again under the preload rule now in
// force, suspended around it; other zones, and zones whose file no longer
// loads, keep what they have.

#include "tests/engine/SoundingEngine.h"

#include "engine/DfdBinding.h"
#include "voice/DfdRenderer.h"
#include "voice/SamplePool.h"

#include <gtest/gtest.h>

#include <filesystem>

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
