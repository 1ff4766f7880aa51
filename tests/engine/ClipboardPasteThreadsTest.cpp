// Zones and groups pasted into the instrument whose notes a fake audio
// thread plays: every paste adds zones that load their samples and groups
// whose records and running objects are built, all with the slot
// suspended, so that no block meets a zone or group half pasted.
#include "engine/model/Group.h"
#include "engine/model/Zone.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <cmath>

namespace {

TEST(ClipboardPasteThreads, PastedZonesAndGroupsJoinWhileTheInstrumentPlays)
{
    SoundingEngine s;
    const testing_support::ScopedEnvironment runtime("XDG_RUNTIME_DIR", s.folder.c_str());
    std::vector<int16_t> values(2 * 6000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(9000 * std::sin(double(i / 2) * 0.07));
    const std::string wav = s.folder + "/paste-tone.wav";
    WriteTestWav(wav, 44100, 2, values);
    Path file;
    file.SetFromNativeText(wav.c_str());
    Engine& engine = *s.engine;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t z = engine.AddSampleZone(0, file, 0, false);
        ASSERT_GE(z, 0);
        s.instrument->GetZone(z)->lowKey = int16_t(36 + 16 * k);
        s.instrument->GetZone(z)->highKey = int16_t(51 + 16 * k);
        s.instrument->GetZone(z)->lowVelocity = 1;
        s.instrument->GetZone(z)->highVelocity = 127;
        s.instrument->GetZone(z)->selected = true;
    }
    s.instrument->GetZone(1)->slices.markers.Reset(3, 6000);
    engine.RebuildZoneMaps(0, false);
    engine.CopySelectedZones(0);
    {
        StandInAudioThread audio(engine, {36, 84, 1, 0, true});
        for (int round = 0; round < 6; ++round) {
            engine.PasteZones(0, 0);
            audio.WaitForBlocks(4);
            if (round == 2)
                engine.CopySelectedGroups(0);
            if (round >= 2)
                engine.PasteGroups(0, round % 2 == 0);
            audio.WaitForBlocks(4);
        }
        EXPECT_GT(audio.blocks(), 6);
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(audio.outside(), 0);
    }
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    // Rounds 0..2 paste 3 zones each; from the group copy of round 2 on
    // the clipboard holds no zone block, and the zone pastes do nothing.
    // The groups pasted at rounds 2 and 4 carry the 12 zones group 0 held
    // when it was copied.
    EXPECT_EQ(s.instrument->GetZoneCount(), 3 + 3 * 3 + 2 * 12);
    EXPECT_EQ(s.instrument->GetGroupCount(), 1 + 4);
}

} // namespace
