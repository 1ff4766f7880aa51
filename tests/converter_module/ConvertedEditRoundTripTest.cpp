// Edits as the editors make them on instruments that the built converter
// made from FluidR3_GM (one small, one large of resampled samples), each
// with another converted instrument in the slot beside it: ranges and
// fades, loops dragged and set, sample start and end, groups added,
// duplicated and removed, zones moved, nudged and removed, voice groups and
// the slot's instrument settings. Saved and loaded into a third slot, the
// instrument's field table equals the edited one's, the neighbour's table
// is what it was before the edits, and xmllint accepts the inflated patch.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/FieldDump.h"

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/VoiceGroup.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

std::vector<std::string> editMessages;

int RecordEditMessage(const char*, const char* text, const int*, int, int defaultButton, int)
{
    editMessages.emplace_back(text);
    return defaultButton;
}

std::string FieldsOf(const Engine& engine, int32_t address)
{
    std::ostringstream table;
    const Instrument* instrument = engine.rack.GetInstrument(address);
    if (instrument != nullptr)
        DumpFields(table, "instrument", *instrument);
    return table.str();
}

// The lines of one table that the other lacks, for the failure message;
// looked up in a set, as a search of the other text for each line takes
// minutes on a large instrument.
std::string Unmatched(const std::string& a, const std::string& b)
{
    std::unordered_set<std::string> present;
    std::istringstream others(b);
    for (std::string line; std::getline(others, line);)
        present.insert(line);
    std::istringstream lines(a);
    std::string missing;
    for (std::string line; std::getline(lines, line);)
        if (present.count(line) == 0)
            missing += line + "\n";
    return missing;
}

// The first zone of the instrument whose sample holds at least frames
// frames.
int32_t LongZone(const Instrument& instrument, int64_t frames)
{
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        const Zone* zone = instrument.GetZone(z);
        if (zone->sample != nullptr && zone->sample->frameCount >= frames)
            return z;
    }
    return -1;
}

// The edited instrument and its neighbour: a small one whose long zone
// plays at the engine's rate, and one of 189 groups and 360 zones of
// 32 kHz samples, which the engine resamples as it loads them.
struct EditCase {
    const char* edited;
    const char* beside;
    bool resampled;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.edited; }

class ConvertedEditRoundTrip : public ::testing::TestWithParam<EditCase> {};

// The first loaded position from `from` on that no file frame names: saved
// as the nearest file frame, it would load as another position. `from`
// itself when every loaded position has a file frame (a sample played at
// its own rate).
int32_t BetweenFileFrames(const Sample& sample, int32_t from)
{
    const double f = sample.fileFramesPerStoredFrame;
    for (int32_t p = from; p < from + 8; ++p)
        if (std::llround(double(std::llround(double(p) * f)) / f) != p)
            return p;
    return from;
}

TEST_P(ConvertedEditRoundTrip, AnEditedInstrumentSavesAndLoadsAsEditedBesideAnother)
{
    const std::string bankFile = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    ASSERT_TRUE(std::filesystem::exists(bankFile)) << "scripts/setup installs it";
    ScratchFolder work;
    const ConvertedBank bank = ConvertShared(bankFile, "FluidR3").current;
    auto fileOf = [&](const std::string& name) {
        for (const std::string& file : bank.instruments)
            if (std::filesystem::path(file).filename() == name)
                return file;
        return std::string();
    };
    const std::string edited = fileOf(GetParam().edited);
    const std::string beside = fileOf(GetParam().beside);
    ASSERT_FALSE(edited.empty());
    ASSERT_FALSE(beside.empty());

    editMessages.clear();
    OV::GP::SetMessagePresenter(RecordEditMessage);
    ConvertedPlayer player(44100);
    Engine& engine = *player.engine;
    ASSERT_EQ(player.Load(0, edited), PatchLoaded);
    ASSERT_EQ(player.Load(128, beside), PatchLoaded);
    const std::string neighbour = FieldsOf(engine, 128);
    ASSERT_FALSE(neighbour.empty());
    Instrument& instrument = *engine.rack.GetInstrument(0);
    ASSERT_GE(instrument.GetZoneCount(), 4);

    // Ranges, fades and the zone's levels, as the mapping editor sets them.
    engine.SetZoneRangeValue(0, 0, 1, instrument.GetZone(0)->highKey + 2, false);
    engine.SetZoneRangeValue(0, 0, 2, 10, false);
    engine.SetZoneRangeValue(0, 1, 5, 3, false);
    engine.SetZoneRangeValue(0, 1, 6, 2, false);
    engine.SetZoneRangeValue(0, 1, 9, 0.75f, false);
    engine.SetZoneRangeValue(0, 2, 10, -0.25f, false);
    engine.SetZoneRangeValue(0, 2, 11, 0.5f, true);
    engine.AutoCrossfadeZone(0, 2, false, true);
    engine.SelectSingleZone(0, 3);
    engine.NudgeSelectedZones(0, false, 1, 0);
    engine.NudgeSelectedZones(0, true, -1, 0);

    // Loops and the sample range, as the wave editor drags them: in-progress
    // steps, then the final call.
    const int32_t z = LongZone(instrument, 12000);
    ASSERT_GE(z, 0);
    const int32_t frames = int32_t(instrument.GetZone(z)->sample->frameCount);
    ASSERT_EQ(engine.SetZoneLoopMode(0, z, 0, SampleLoopUntilEnd, false), 0);
    // The drag ends between file frames where there are such positions.
    const int32_t dropped = BetweenFileFrames(*instrument.GetZone(z)->sample, frames / 2);
    EXPECT_EQ(dropped != frames / 2, GetParam().resampled);
    for (int32_t start : {frames / 4, frames / 3, dropped})
        ASSERT_EQ(engine.SetZoneLoopStart(0, z, 0, start, true, start != dropped), 0);
    for (int32_t length : {1000, 3000, 5000})
        ASSERT_EQ(engine.SetZoneLoopLength(0, z, 0, length, false, length != 5000), 0);
    ASSERT_EQ(engine.SetZoneLoopCount(0, z, 0, 3), 0);
    ASSERT_EQ(engine.SetZoneLoopCrossfade(0, z, 0, 400), 0);
    ASSERT_EQ(engine.SetZoneLoopTuning(0, z, 0, 0.625f), 0);
    SampleLoop second = instrument.GetZone(z)->loops[1];
    second.mode = SampleLoopUntilRelease;
    second.loopStart = frames / 5;
    second.loopLength = 2000;
    second.loopCount = 0;
    ASSERT_EQ(engine.SetZoneLoop(0, z, 1, second), 0);
    ASSERT_EQ(engine.SetZoneLoopMode(0, z, 1, SampleLoopUntilRelease, true), 0);
    for (int32_t start : {100, 250, 400})
        ASSERT_EQ(engine.SetZoneSampleStart(0, z, start, start != 400), 0);
    ASSERT_EQ(engine.SetZoneSampleEnd(0, z, -123, true), 0);
    ASSERT_EQ(engine.SetZoneSampleEnd(0, z, -321, false), 0);
    const Zone& looped = *instrument.GetZone(z);
    EXPECT_EQ(looped.sampleStart, 400);
    EXPECT_EQ(looped.sampleEnd, -321);
    EXPECT_EQ(looped.loops[0].loopCount, 3);
    EXPECT_EQ(looped.loops[1].mode, SampleLoopUntilRelease);

    // Groups: a duplicate takes two zones, an empty one comes and goes, a
    // zone is removed.
    const int32_t copy = engine.AddGroup(0, 0);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(engine.MoveZoneToGroup(0, 1, copy), 0);
    EXPECT_EQ(engine.MoveZoneToGroup(0, 2, copy), 0);
    const int32_t empty = engine.AddGroup(0, -1);
    EXPECT_EQ(engine.RemoveGroup(0, empty), 0);
    const int32_t zones = instrument.GetZoneCount();
    engine.SetActiveGroup(0, 0);
    engine.SelectSingleZone(0, zones - 1);
    engine.RemoveSelectedZones(0);
    EXPECT_EQ(instrument.GetZoneCount(), zones - 1);

    // Voice groups and the slot's instrument settings.
    VoiceGroup voices;
    voices.name = String("hammers");
    voices.maxNumVoices = 6;
    voices.exclusionGroup = 3;
    EXPECT_EQ(engine.SetVoiceGroup(0, 5, voices), 0);
    instrument.GetGroup(copy)->voiceGroup = 5;
    engine.SetMaxVoices(0, false, 40);
    engine.SetInstrumentKeySettings(0, 24, 21, 108, 5, 127, 2, true);
    engine.SetVoiceGroupZeroKillMode(0, 1, 25);
    engine.SetInstrumentPreloadSize(0, 32768);
    // A loaded instrument has no selection.
    engine.DeselectZones(0);

    const std::string file = work / "edited.vqi";
    ASSERT_EQ(engine.SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false), 0);
    ASSERT_EQ(player.Load(256, file), PatchLoaded);
    const std::string saved = FieldsOf(engine, 0);
    const std::string loaded = FieldsOf(engine, 256);
    // Compared as one value: a failing EXPECT_EQ of two texts this long
    // would diff them line by line in memory quadratic in their lines.
    EXPECT_TRUE(loaded == saved) << "only in the edited:\n"
                                 << Unmatched(saved, loaded) << "only in the loaded:\n"
                                 << Unmatched(loaded, saved);
    EXPECT_EQ(FieldsOf(engine, 128), neighbour);
    const Instrument& back = *engine.rack.GetInstrument(256);
    EXPECT_EQ(back.defaultKeyKeySwitch, 24);
    EXPECT_EQ(back.dfdChannelPreloadSize, 32768);
    EXPECT_EQ(back.voiceGroups[0].msFadeTime, 25);
    EXPECT_EQ(back.voiceGroups[5].maxNumVoices, 6);
    EXPECT_EQ(back.GetGroupCount(), instrument.GetGroupCount());

    RunPython("import zlib\n"
              "data = open('" + file + "', 'rb').read()[170:]\n"
              "open('" + file + ".xml', 'wb').write(zlib.decompress(data))\n");
    EXPECT_EQ(RunCommand("xmllint --noout '" + file + ".xml' && echo valid"), "valid\n");
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(editMessages.empty()) << editMessages.front();
}

INSTANTIATE_TEST_SUITE_P(FluidR3, ConvertedEditRoundTrip,
                         ::testing::Values(EditCase{"Harmonica.vqi", "Reed Organ.vqi", false},
                                           EditCase{"Yamaha Grand Piano.vqi", "Harmonica.vqi", true}),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return info.index == 0 ? std::string("Harmonica") : std::string("Piano");
                         });

} // namespace
