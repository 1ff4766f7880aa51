// The zone map and group editors against a fake audio thread that plays
// notes on the very zones being edited: ranges, fades, selection and the
// audition switches change, groups come and go, zones are added from files,
// moved and removed (one by one, with the selected groups, and by purging
// the empty ones), and the voice limits resize the pool. Value edits are
// stores under the engine lock, list changes run with the slot suspended;
// a voice left on a freed zone or a torn read shows under the sanitizers.
#include "engine/model/Group.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include <bit>
#include <cmath>

namespace {

int Agree(const char*, const char*, const int*, int, int, int) { return OV::GP::AnswerOk; }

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
    // The removal of groups with zones asks first: the user agrees.
    OV::GP::SetMessagePresenter(&Agree);
    {
        StandInAudioThread audio(engine, {36, 84, 1, 0, true});
        for (int round = 0; round < 20; ++round) {
            int32_t zones = s.instrument->GetZoneCount();
            for (int32_t z = 0; z < zones; ++z) {
                engine.SetZoneRangeValue(0, z, 1, 60 + (round * 7 + z * 13) % 60, round % 2 == 0);
                engine.SetZoneRangeValue(0, z, 0, 30 + (round * 5 + z * 11) % 40, true);
                engine.SetZoneRangeValue(0, z, 5, 3 + round % 9, false);
                engine.SetZoneRangeValue(0, z, 6, 2 + round % 7, false);
                engine.SetZoneRangeValue(0, z, 3, 60 + round * 3, false);
                engine.SetZoneRangeValue(0, z, 9, 0.5f + 0.02f * float(round), false);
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
            audio.WaitForBlocks(4);
            EXPECT_EQ(engine.MoveZoneToGroup(0, added, 0), 0);
            engine.SelectSingleZone(0, added);
            engine.RemoveSelectedZones(0);
            EXPECT_EQ(engine.RemoveGroup(0, copy), 0);

            // A duplicate with a sounding zone goes as the selected group
            // (with the zone), an empty one by the purge.
            const int32_t selected = engine.AddGroup(0, 0);
            ASSERT_GE(selected, 0);
            const int32_t zone = engine.AddSampleZone(0, file, selected, true);
            ASSERT_GE(zone, 0);
            engine.SetZoneRangeValue(0, zone, 1, 84, false);
            engine.SetZoneRangeValue(0, zone, 0, 36, true);
            ASSERT_GE(engine.AddGroup(0, -1), 0);
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
                s.instrument->GetGroup(selected)->selectedInGroupEditor = 1;
            }
            engine.SetActiveGroup(0, selected);
            audio.WaitForBlocks(4);
            engine.RemoveSelectedGroups(0);
            EXPECT_EQ(s.instrument->GetZoneCount(), 4);
            audio.WaitForBlocks(2);
            engine.PurgeEmptyGroups(0);
            EXPECT_EQ(s.instrument->GetGroupCount(), 1);
            engine.SetMaxVoices(0, false, 8 + 8 * (round % 3));
        }
        engine.SetZoneSolo(0, false);
        engine.SetGroupSolo(0, false);
        EXPECT_GT(audio.blocks(), 20);
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(audio.outside(), 0);
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_EQ(s.instrument->GetGroupCount(), 1);
    EXPECT_EQ(s.instrument->GetZoneCount(), 4);
}

} // namespace
