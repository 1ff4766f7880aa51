// Edits as the editors make them, then saved and loaded elsewhere: ranges,
// fades, selection, groups added, duplicated and removed, zones added from
// files, moved and removed, voice groups and the instrument's slot
// settings. The instrument loaded from the saved file holds what the edited
// one held, and xmllint accepts the inflated patch.
#include "engine/Group.h"
#include "engine/Instrument.h"
#include "engine/Zone.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

TEST(ZoneEditRoundTrip, EditedInstrumentsSaveAndLoadAsEdited)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 4, 3000, 44100, 2);
    MessageCapture capture;
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    instrument->GetGroup(0)->name = String("Piano");

    // Zones from files, spread over the keyboard.
    for (int32_t i = 0; i < 4; ++i) {
        int32_t z = engine->AddSampleZone(0, NativePath(samples[size_t(i)]), 0, false);
        ASSERT_EQ(z, i);
        engine->SetZoneRangeValue(0, z, 1, 20 * i + 19, false);
        engine->SetZoneRangeValue(0, z, 0, 20 * i, false);
        engine->SetZoneRangeValue(0, z, 3, 127, false);
        engine->SetZoneRangeValue(0, z, 2, 1 + 10 * i, false);
        engine->SetZoneRangeValue(0, z, 4, 20 * i + 10, false);
    }
    engine->RebuildZoneMaps(0, false);
    // Ranges, fades, volume, pan and tune.
    engine->SetZoneRangeValue(0, 1, 5, 4, false);
    engine->SetZoneRangeValue(0, 1, 6, 30, false);
    engine->SetZoneRangeValue(0, 2, 7, 5, false);
    engine->SetZoneRangeValue(0, 2, 9, std::bit_cast<int32_t>(0.75f), false);
    engine->SetZoneRangeValue(0, 3, 10, std::bit_cast<int32_t>(-0.5f), false);
    engine->SetZoneRangeValue(0, 3, 11, std::bit_cast<int32_t>(1.25f), true);
    engine->AutoCrossfadeZone(0, 0, false, true);
    engine->SelectAllZones(0);
    engine->NudgeSelectedZones(0, true, 1, 0);
    // Groups: a duplicate takes zones 2 and 3, an empty one comes and goes.
    int32_t copy = engine->AddGroup(0, 0);
    ASSERT_EQ(copy, 1);
    EXPECT_EQ(engine->MoveZoneToGroup(0, 2, copy), 0);
    EXPECT_EQ(engine->MoveZoneToGroup(0, 3, copy), 0);
    int32_t empty = engine->AddGroup(0, -1);
    EXPECT_EQ(engine->RemoveGroup(0, empty), 0);
    engine->SetActiveGroup(0, copy);
    engine->SelectSingleZone(0, 0);
    engine->RemoveSelectedZones(0);
    ASSERT_EQ(instrument->GetZoneCount(), 3);
    // Voice groups and the slot's instrument settings.
    VoiceGroup hats;
    hats.name = String("hats");
    hats.maxNumVoices = 3;
    hats.exclusionGroup = 2;
    EXPECT_EQ(engine->SetVoiceGroup(0, 4, hats), 0);
    instrument->GetGroup(copy)->voiceGroup = 4;
    engine->SetMaxVoices(0, false, 24);
    engine->SetInstrumentKeySettings(0, 12, 5, 120, 2, 126, -3, true);
    engine->SetVoiceGroupZeroKillMode(0, 2, 40);
    engine->SetInstrumentPreloadSize(0, 24576);
    // A loaded instrument has no selection.
    engine->DeselectZones(0);

    std::string file = scratch / "edited.vqi";
    ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false), 0);
    auto loaded = MakeEngine();
    ASSERT_EQ(loaded->LoadPatchFile(0, NativePath(file), true, false, false, false, false, nullptr), 0);
    EXPECT_TRUE(SameText(DumpRack(*loaded), DumpRack(*engine)));
    Instrument* back = loaded->rack.GetInstrument(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGroupCount(), 2);
    EXPECT_EQ(back->GetZoneCount(), 3);
    EXPECT_EQ(back->GetZone(0)->fadeHighKey, instrument->GetZone(0)->fadeHighKey);
    EXPECT_EQ(back->transpose, -3);
    EXPECT_EQ(back->voiceGroups[0].maxNumVoices, 24);

    RunPython("import zlib\n"
              "data = open('" + file + "', 'rb').read()[170:]\n"
              "open('" + file + ".xml', 'wb').write(zlib.decompress(data))\n");
    EXPECT_EQ(RunCommand("xmllint --noout " + file + ".xml && echo valid"), "valid\n");
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
