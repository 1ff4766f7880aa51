// Edits as the editors make them, then saved and loaded elsewhere: ranges,
// fades, selection, groups added, duplicated and removed, zones added from
// files, moved and removed, voice groups and the instrument's slot
// settings. The instrument loaded from the saved file holds what the edited
// one held, and xmllint accepts the inflated patch. Loops and the played
// range set on a sample converted to the engine's rate come back as set.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the engine through its editing calls, saves the result as a patch, loads it again and
// compares the two instruments. The first test makes one long chain of edits and compares whole
// rack dumps between two engines. The second runs a table of loop and sample range edits, one zone
// per edit, on samples whose rate differs from the engine's, and compares positions before and
// after the trip. In both, the edited instrument stays loaded as the reference, and a captured
// message box counts as a failure.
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
        // The new zone's index is returned, and the calls below address the zone by it, so a wrong
        // index stops the test here.
        int32_t z = engine->AddSampleZone(0, NativePath(samples[size_t(i)]), 0, false);
        ASSERT_EQ(z, i);
        // Indices 1 and 0 give each zone its own span of 20 keys: zone 2 gets 40 to 59.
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
    engine->SetZoneRangeValue(0, 2, 9, 0.75f, false);
    engine->SetZoneRangeValue(0, 3, 10, -0.5f, false);
    engine->SetZoneRangeValue(0, 3, 11, 1.25f, true);
    engine->AutoCrossfadeZone(0, 0, false, true);
    engine->SelectAllZones(0);
    engine->NudgeSelectedZones(0, true, 1, 0);
    // Groups: a duplicate takes zones 2 and 3, an empty one comes and goes.
    int32_t copy = engine->AddGroup(0, 0);
    ASSERT_EQ(copy, 1);
    EXPECT_EQ(engine->MoveZoneToGroup(0, 2, copy), 0);
    EXPECT_EQ(engine->MoveZoneToGroup(0, 3, copy), 0);
    int32_t empty = engine->AddGroup(0, -1);
    // The removal must not shift the duplicate's index, since copy is used again below.
    EXPECT_EQ(engine->RemoveGroup(0, empty), 0);
    engine->SetActiveGroup(0, copy);
    // Replaces the selection of all zones made above; otherwise the removal on the next line would
    // take more than zone 0.
    engine->SelectSingleZone(0, 0);
    engine->RemoveSelectedZones(0);
    ASSERT_EQ(instrument->GetZoneCount(), 3);
    // Voice groups and the slot's instrument settings.
    VoiceGroup hats;
    hats.name = String("hats");
    hats.maxNumVoices = 3;
    hats.exclusionGroup = 2;
    EXPECT_EQ(engine->SetVoiceGroup(0, 4, hats), 0);
    // The group refers to its voice group by slot number, so this has to match the slot hats was
    // stored in.
    instrument->GetGroup(copy)->voiceGroup = 4;
    // This limit lands in voice group 0, where it is read back after loading, so it does not
    // collide with hats in slot 4.
    engine->SetMaxVoices(0, false, 24);
    engine->SetInstrumentKeySettings(0, 12, 5, 120, 2, 126, -3, true);
    engine->SetVoiceGroupZeroKillMode(0, 2, 40);
    engine->SetInstrumentPreloadSize(0, 24576);
    // A loaded instrument has no selection.
    engine->DeselectZones(0);

    std::string file = scratch / "edited.vqi";
    ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false), 0);
    // A second engine starts without the edits, so what its dump shows can only have come from the
    // file.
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

    // The zlib stream starts after the first 170 bytes of the file, so these are cut off before
    // inflating.
    RunPython("import zlib\n"
              "data = open('" + file + "', 'rb').read()[170:]\n"
              "open('" + file + ".xml', 'wb').write(zlib.decompress(data))\n");
    // The shell reaches echo only if xmllint exits with success, and --noout keeps the document
    // out of the output, so exactly one line is expected.
    EXPECT_EQ(RunCommand("xmllint --noout " + file + ".xml && echo valid"), "valid\n");
    EXPECT_TRUE(capture.messages.empty());
}

// One edit of a zone's loops or played range through the editors' setters,
// and the position it asked for, read back from the zone.
struct PositionEdit {
    const char* name;
    // Returns void because the ASSERT macros need that. A failed one leaves only this function,
    // and the test goes on to its own checks.
    std::function<void(Engine&, int32_t z, int32_t frames)> apply;
    std::function<int64_t(const Zone&)> read;
    // Takes the frame count of the loaded sample, since some edits are limited by the sample's
    // end.
    std::function<int64_t(int32_t frames)> asked;
};

// Sets the length before the start, because a start is held to the frame count minus the current
// length. The other way round, a longer loop left in the zone could pull the new start back.
void LoopOn(Engine& engine, int32_t z, int32_t start, int32_t length)
{
    ASSERT_EQ(engine.SetZoneLoopMode(0, z, 0, SampleLoopUntilEnd, false), 0);
    ASSERT_EQ(engine.SetZoneLoopLength(0, z, 0, length, true, false), 0);
    ASSERT_EQ(engine.SetZoneLoopStart(0, z, 0, start, true, false), 0);
}

// Widens before adding, so a start and length near the 32-bit limit cannot overflow.
int64_t LoopEnd(const SampleLoop& loop) { return int64_t(loop.loopStart) + loop.loopLength; }

const std::vector<PositionEdit>& PositionEdits()
{
    // Built once and kept in a fixed order, because an edit's position here is also the index of
    // the zone it is applied to.
    static const std::vector<PositionEdit> edits = {
        {"loop start, dragged",
         [](Engine& e, int32_t z, int32_t) {
             LoopOn(e, z, 0, 10000);
             // The last argument is true for the steps of the drag and false for the final one,
             // and only the final position is expected to stick.
             for (int32_t start : {100001, 130001, 151250})
                 ASSERT_EQ(e.SetZoneLoopStart(0, z, 0, start, true, start != 151250), 0);
         },
         [](const Zone& zone) { return zone.loops[0].loopStart; }, [](int32_t) { return 151250; }},
        {"loop length, dragged",
         [](Engine& e, int32_t z, int32_t) {
             LoopOn(e, z, 20000, 4000);
             for (int32_t length : {5001, 7001, 9999})
                 ASSERT_EQ(e.SetZoneLoopLength(0, z, 0, length, true, length != 9999), 0);
         },
         [](const Zone& zone) { return zone.loops[0].loopLength; }, [](int32_t) { return 9999; }},
        {"loop start moved, its end kept",
         [](Engine& e, int32_t z, int32_t) {
             LoopOn(e, z, 20000, 20001);
             ASSERT_EQ(e.SetZoneLoopStart(0, z, 0, 30001, true, false), 0);
             // Reads the start back rather than assuming 30001, since the setter may have moved it
             // by a frame. If it stored 30000, the length becomes 10001 and the end stays at
             // 40001.
             const int32_t start = e.rack.GetInstrument(0)->GetZone(z)->loops[0].loopStart;
             ASSERT_EQ(e.SetZoneLoopLength(0, z, 0, 40001 - start, true, false), 0);
         },
         [](const Zone& zone) { return LoopEnd(zone.loops[0]); }, [](int32_t) { return 40001; }},
        {"whole loop",
         [](Engine& e, int32_t z, int32_t) {
             SampleLoop loop;
             loop.SetDefaults();
             loop.mode = SampleLoopUntilRelease;
             loop.loopStart = 70001;
             loop.loopLength = 5003;
             loop.loopCount = 2;
             ASSERT_EQ(e.SetZoneLoop(0, z, 1, loop), 0);
         },
         [](const Zone& zone) { return zone.loops[1].loopStart; }, [](int32_t) { return 70001; }},
        {"loop start past the end keeps its length",
         [](Engine& e, int32_t z, int32_t frames) {
             // With 220500 frames this asks for 220509 and expects 215499, the last start at which
             // 5001 frames still fit.
             LoopOn(e, z, 0, 5001);
             ASSERT_EQ(e.SetZoneLoopStart(0, z, 0, frames + 9, true, false), 0);
         },
         [](const Zone& zone) { return zone.loops[0].loopStart; }, [](int32_t frames) { return frames - 5001; }},
        {"loop length past the end ends at the end",
         [](Engine& e, int32_t z, int32_t frames) {
             // Only 3001 frames follow the start, so the 5000 asked for are cut to what is left
             // and the start stays put.
             LoopOn(e, z, frames - 3001, 1001);
             ASSERT_EQ(e.SetZoneLoopLength(0, z, 0, 5000, true, false), 0);
         },
         [](const Zone& zone) { return LoopEnd(zone.loops[0]); }, [](int32_t frames) { return frames; }},
        {"loop ends moved by a step",
         [](Engine& e, int32_t z, int32_t) {
             LoopOn(e, z, 50000, 8000);
             // The move acts on the selected zones, so this zone is selected just for the call.
             // The end goes from 58000 to 58007.
             e.SelectSingleZone(0, z);
             e.MoveZoneLoopEnds(0, -1, 7);
             e.DeselectZones(0);
         },
         [](const Zone& zone) { return LoopEnd(zone.loops[0]); }, [](int32_t) { return 58007; }},
        {"sample start, dragged",
         [](Engine& e, int32_t z, int32_t) {
             for (int32_t start : {250, 333, 403})
                 ASSERT_EQ(e.SetZoneSampleStart(0, z, start, start != 403), 0);
         },
         [](const Zone& zone) { return zone.sampleStart; }, [](int32_t) { return 403; }},
        {"sample start near the end keeps four frames",
         [](Engine& e, int32_t z, int32_t frames) { e.SetZoneSampleStart(0, z, frames - 2, false); },
         [](const Zone& zone) { return zone.sampleStart; }, [](int32_t frames) { return frames - 4; }},
        {"sample end, dragged",
         [](Engine& e, int32_t z, int32_t) {
             // The sample end is an offset back from the last frame, so -122 drops 122 frames.
             for (int32_t end : {-51, -99, -122})
                 ASSERT_EQ(e.SetZoneSampleEnd(0, z, end, end != -122), 0);
         },
         [](const Zone& zone) { return zone.sampleEnd; }, [](int32_t) { return -122; }},
        {"sample end up to the start keeps four frames",
         [](Engine& e, int32_t z, int32_t frames) {
             // These two calls would leave a single frame to play. Four are kept, so with the
             // start at frames - 1001 the end stops at -997.
             e.SetZoneSampleStart(0, z, frames - 1001, false);
             e.SetZoneSampleEnd(0, z, -1000, false);
         },
         [](const Zone& zone) { return int64_t(zone.sample->frameCount) + zone.sampleEnd - zone.sampleStart; },
         [](int32_t) { return 4; }},
    };
    return edits;
}

// The fields a saved zone carries of its positions: the played range and
// the loops that are stored.
std::string PositionsOf(const Zone& zone)
{
    // Gives text such as "start 0 end 0 loop0 20000+9999". Loops that are not saved are left out,
    // since a loaded zone could not match them.
    std::string text = "start " + std::to_string(zone.sampleStart) + " end " + std::to_string(zone.sampleEnd);
    for (int32_t i = 0; i < Zone::LoopCount; ++i)
        if (zone.loops[i].IsSaved())
            text += " loop" + std::to_string(i) + " " + std::to_string(zone.loops[i].loopStart) + "+" +
                    std::to_string(zone.loops[i].loopLength);
    return text;
}

TEST(ZoneEditRoundTrip, PositionsSetOnAConvertedSampleComeBackAsSet)
{
    ScratchFolder scratch;
    // Up to the engine's rate by a ratio with no whole step, by exactly
    // two, and down from a higher rate.
    for (int32_t rate : {32000, 22050, 48000}) {
        SCOPED_TRACE(rate);
        // Each rate gets its own folder, so its sample and patch do not replace those of another
        // rate.
        const std::string folder = scratch / std::to_string(rate);
        std::filesystem::create_directories(folder);
        // Five seconds at any of these rates come to about 220500 frames once converted to 44100.
        const std::string sample = WriteTestWavs(folder, 1, rate * 5, rate, 1).front();
        MessageCapture capture;
        auto engine = MakeEngine();
        Instrument* instrument = AddInstrument(*engine, 0);
        instrument->EnsureGroup();
        const std::vector<PositionEdit>& edits = PositionEdits();
        for (size_t i = 0; i < edits.size(); ++i)
            ASSERT_EQ(engine->AddSampleZone(0, NativePath(sample), 0, false), int32_t(i));
        const int32_t frames = int32_t(instrument->GetZone(0)->sample->frameCount);
        // The table uses fixed positions, up to a loop start of 151250 with a length of 10000,
        // which must fit without being cut at the end.
        ASSERT_GT(frames, 200000);
        for (size_t i = 0; i < edits.size(); ++i) {
            SCOPED_TRACE(edits[i].name);
            edits[i].apply(*engine, int32_t(i), frames);
            // Where every loaded position has a file frame, the setter
            // stores what it was asked; elsewhere the nearest that has one.
            const int64_t stored = edits[i].read(*instrument->GetZone(int32_t(i)));
            // From 48000 each loaded frame has a file frame close enough to come back exactly.
            // From 22050 file frame n lies at loaded frame 2n, so an odd position such as 100001
            // has none and may be stored one frame away.
            if (rate > 44100)
                EXPECT_EQ(stored, edits[i].asked(frames));
            else
                EXPECT_LE(std::llabs(stored - edits[i].asked(frames)), 1);
        }

        const std::string file = folder + "/edited.vqi";
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false), 0);
        // Loads into another slot of the same engine, so the edited instrument in slot 0 is still
        // there to compare with.
        ASSERT_EQ(engine->LoadPatchFile(128, NativePath(file), true, false, false, false, false, nullptr), 0);
        const Instrument* back = engine->rack.GetInstrument(128);
        ASSERT_NE(back, nullptr);
        // Has to hold before the loop below, which looks up a loaded zone for each edit.
        ASSERT_EQ(back->GetZoneCount(), int32_t(edits.size()));
        for (size_t i = 0; i < edits.size(); ++i)
            EXPECT_EQ(PositionsOf(*back->GetZone(int32_t(i))), PositionsOf(*instrument->GetZone(int32_t(i))))
                << edits[i].name;
        EXPECT_TRUE(capture.messages.empty());
    }
}

} // namespace
