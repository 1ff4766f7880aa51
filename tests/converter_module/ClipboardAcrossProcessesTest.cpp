// Zones and groups copied in one process and pasted in another, as a user
// copies between two host instances: this process loads an instrument that
// the built converter made from TimGM6mb and copies; a second run of this
// test program pastes into an empty instrument, saves it, loads the saved
// file and writes its field table. Both tables agree, less what a paste
// leaves out, and the samples the paste loaded hold the same data.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/FieldDump.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "platform/clipboard/Clipboard.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::ScopedEnvironment;

constexpr const char* PasteVariable = "VANTREL_CLIPBOARD_PASTE";
constexpr const char* OutputVariable = "VANTREL_CLIPBOARD_OUTPUT";

// The slice list and a hash of every decoded sample value of each zone, as
// lines of the field table's form.
void DumpSlicesAndData(std::ostream& out, const Instrument& instrument)
{
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        const Zone& zone = *instrument.GetZone(z);
        const std::string record = "zone " + std::to_string(z);
        const SliceList& slices = zone.slices.markers;
        if (slices.Exists()) {
            out << "-\t" << record << "\tsliceFrames\t" << slices.GetFrameCount() << '\n';
            for (int32_t k = 0; k < slices.GetCount(); ++k)
                out << "-\t" << record << "\tslice_" << k << '\t' << slices.GetPosition(k) << ' '
                    << slices.GetValue(k) << '\n';
        }
        if (const Sample* sample = zone.sample) {
            uint64_t hash = 1469598103934665603ull;
            for (int32_t c = 0; c < sample->channelCount; ++c)
                for (int32_t f = 0; f < sample->frameCount; ++f)
                    hash = (hash ^ std::bit_cast<uint32_t>(sample->GetChannelValue(c, f))) * 1099511628211ull;
            out << "-\t" << record << "\tdata\t" << hash << '\n';
        }
    }
}

std::string Table(const Instrument& instrument)
{
    std::ostringstream out;
    DumpFields(out, "-", instrument);
    DumpSlicesAndData(out, instrument);
    return out.str();
}

// The records of the table that a paste carries, zones made independent of
// their order and index: each zone's lines (and its loops') become one
// block, and the blocks are sorted. The group lines are kept under their
// group's index; withGroupIndex false drops the zones' group index.
std::vector<std::string> Pasted(const std::string& table, bool groups, bool withGroupIndex)
{
    std::map<std::string, std::string> zones;
    std::vector<std::string> kept;
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file, record, field, value;
        std::getline(fields, file, '\t');
        std::getline(fields, record, '\t');
        std::getline(fields, field, '\t');
        std::getline(fields, value);
        const std::string kind = record.substr(0, record.find(' '));
        if (kind == "zone" || kind == "loop") {
            std::string index = record.substr(record.find(' ') + 1);
            std::string zone = index.substr(0, index.find('.'));
            if (field == "groupIdx" && !withGroupIndex)
                continue;
            std::string name = kind == "loop" ? "loop" + index.substr(index.find('.')) : "zone";
            zones[zone] += name + "." + field + "=" + value + "\n";
        } else if (groups && kind != "instrument" && kind != "voicegroup") {
            kept.push_back(record + "." + field + "=" + value);
        }
    }
    for (auto& [index, lines] : zones)
        kept.push_back(lines);
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Reports the lines only one side has.
void ExpectSameLines(const std::vector<std::string>& pasted, const std::vector<std::string>& source)
{
    std::vector<std::string> onlyPasted, onlySource;
    std::set_difference(pasted.begin(), pasted.end(), source.begin(), source.end(), std::back_inserter(onlyPasted));
    std::set_difference(source.begin(), source.end(), pasted.begin(), pasted.end(), std::back_inserter(onlySource));
    EXPECT_TRUE(onlyPasted.empty() && onlySource.empty())
        << "only pasted:\n" << testing::PrintToString(onlyPasted) << "\nonly in the source:\n"
        << testing::PrintToString(onlySource);
    EXPECT_FALSE(source.empty());
}

std::vector<uint8_t> ClipboardBlock(uint32_t format)
{
    clipboard::Session session;
    std::vector<uint8_t> block;
    EXPECT_EQ(session.Open(false), 0);
    EXPECT_EQ(session.GetData(format, block, 1 << 24), 0);
    return block;
}

void PlaceBlock(uint32_t format, const std::vector<uint8_t>& block)
{
    clipboard::Session session;
    ASSERT_EQ(session.Open(true), 0);
    ASSERT_EQ(session.Empty(), 0);
    ASSERT_EQ(session.SetData(format, block), 0);
}

// The second process: an empty instrument at address 0 takes the
// clipboard's zones (into its group) or groups with their zones (its own
// empty group then goes), is saved, and the saved file's table, with the
// data the paste loaded, is written.
TEST(ClipboardAcrossProcesses, PasteSide)
{
    const char* what = std::getenv(PasteVariable);
    const char* output = std::getenv(OutputVariable);
    if (what == nullptr || output == nullptr)
        GTEST_SKIP() << "run by the copying test";
    ConvertedPlayer player(44100);
    Engine& engine = *player.engine;
    engine.CreateDefaultInstrument(0);
    ASSERT_NE(engine.rack.GetInstrument(0), nullptr);
    ASSERT_EQ(engine.rack.GetInstrument(0)->GetGroupCount(), 1);
    if (std::string(what) == "zones") {
        engine.PasteZones(0, 0);
    } else {
        engine.PasteGroups(0, true);
        ASSERT_EQ(engine.RemoveGroup(0, 0), 0);
    }
    std::ostringstream data;
    DumpSlicesAndData(data, *engine.rack.GetInstrument(0));
    const std::string saved = std::string(output) + ".vqi";
    ASSERT_EQ(engine.WriteInstrumentFile(0, NativePath(saved)), 0);
    ASSERT_EQ(player.Load(1, saved), 0);
    std::ostringstream table;
    DumpFields(table, "-", *engine.rack.GetInstrument(1));
    // The slices as the paste made them; the saved file keeps them too.
    std::ofstream(output) << table.str() << data.str();
}

std::string PasteInAnotherProcess(const std::string& what, const std::string& output)
{
    const ScopedEnvironment paste(PasteVariable, what.c_str());
    const ScopedEnvironment out(OutputVariable, output.c_str());
    RunCommand("/proc/" + std::to_string(getpid()) +
               "/exe --gtest_filter=ClipboardAcrossProcesses.PasteSide >/dev/null");
    return ReadBytes(output);
}

// The copying side: the bank's first instrument converted and loaded at
// address 0, the clipboard in the test's own folder.
struct ConvertedSource {
    void Load()
    {
        const ConvertedBank bank = ConvertBankPresets("/usr/share/sounds/sf2/TimGM6mb.sf2", work / "bank", 1);
        ASSERT_EQ(bank.instruments.size(), 1u);
        ASSERT_EQ(player.Load(0, bank.instruments.front()), 0);
    }

    ScratchFolder work;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", work.Path().c_str()};
    ConvertedPlayer player{44100};
};

TEST(ClipboardAcrossProcesses, ZonesAndGroupsCopiedHereArePastedInAnotherProcess)
{
    ConvertedSource f;
    ASSERT_NO_FATAL_FAILURE(f.Load());
    const ScratchFolder& work = f.work;
    Engine& engine = *f.player.engine;
    Instrument& source = *engine.rack.GetInstrument(0);
    ASSERT_GE(source.GetZoneCount(), 3);

    // A filter in insert slot 2 of the groups selected for edit.
    engine.AddGroupInsertEffect(0, 0, 2, EffectFilter, 6);
    ASSERT_NE(source.GetGroup(0)->GetInsertEffect(2), nullptr);
    source.GetGroup(0)->GetInsertEffect(2)->filter.cutoff = 0.375f;

    // Every zone selected; the first with fades and a second loop, the
    // second sliced into 4, the third with a slice list of no slices.
    for (Zone* zone : source.zones)
        zone->selected = true;
    Zone& faded = *source.GetZone(0);
    faded.fadeLowKey = 3;
    faded.fadeHighKey = 2;
    faded.fadeLowVelo = 5;
    faded.fadeHighVelo = 7;
    faded.zoneVolume = 0.75f;
    faded.zonePan = -0.25f;
    faded.loops[1].mode = SampleLoopUntilRelease;
    faded.loops[1].loopStart = 8;
    faded.loops[1].loopLength = 16;
    faded.loops[1].loopCount = 3;
    faded.loops[1].xfadeLength = 4;
    Zone& sliced = *source.GetZone(1);
    const int32_t frames = sliced.sample->frameCount;
    ASSERT_GT(frames, 100);
    ASSERT_TRUE(sliced.slices.markers.Reset(4, frames));
    for (int32_t k = 0; k < 4; ++k) {
        // Positions a saved file gives back (the sample is converted to the
        // engine's rate as it loads).
        sliced.slices.markers.SetSlicePosition(k, sliced.FileFramePosition(k * (frames / 4), 0, frames));
        sliced.slices.markers.SetSliceFlags(k, uint32_t(k & 1));
    }
    // Loops snap to slices as the wave editor's last step leaves them, so
    // that the saved file gives them back as they are.
    sliced.AlignSlicesToSampleStart();
    sliced.SnapLoopsToSlices();
    for (SampleLoop& loop : sliced.loops)
        if (loop.mode != SampleLoopOff)
            sliced.FitLoopToFileFrames(loop);
    Zone& unsliced = *source.GetZone(2);
    ASSERT_TRUE(unsliced.slices.markers.Reset(0, unsliced.sample->frameCount));
    const std::string table = Table(source);

    engine.CopySelectedZones(0);
    const std::string zones = PasteInAnotherProcess("zones", work / "zones.txt");
    ExpectSameLines(Pasted(zones, false, false), Pasted(table, false, false));

    // The groups: every one selected in the group editor; the second
    // also the active group.
    for (Group* group : source.groups)
        group->selectedInGroupEditor = 1;
    source.activeGroupIdx = source.GetGroupCount() - 1;
    for (const char* record : {"\tintmod ", "\textmod ", "\tinsert ", "\tcriteria "})
        EXPECT_NE(table.find(record), std::string::npos) << record;
    engine.CopySelectedGroups(0);
    const std::string groups = PasteInAnotherProcess("groups", work / "groups.txt");
    ExpectSameLines(Pasted(groups, true, true), Pasted(table, true, true));
}

TEST(ClipboardAcrossProcesses, ARefusedBlockPastesNothingAndAZoneThatCannotBeAddedIsLeftOut)
{
    ConvertedSource f;
    ASSERT_NO_FATAL_FAILURE(f.Load());
    const ScratchFolder& work = f.work;
    Engine& engine = *f.player.engine;
    Instrument& source = *engine.rack.GetInstrument(0);
    const int32_t count = source.GetZoneCount();
    ASSERT_GE(count, 3);
    for (Zone* zone : source.zones)
        zone->selected = true;
    Zone& sliced = *source.GetZone(0);
    const int32_t frames = sliced.sample->frameCount;
    ASSERT_TRUE(sliced.slices.markers.Reset(2, frames));
    sliced.slices.markers.SetSlicePosition(1, frames / 2);
    engine.CopySelectedZones(0);
    const uint32_t format = clipboard::RegisterFormat("__Vantrel2_clp_zone_");
    const std::vector<uint8_t> good = ClipboardBlock(format);
    ASSERT_EQ(good.size(), 592u * size_t(count) + 8 * 3 + 32);

    engine.CreateDefaultInstrument(1);
    Instrument& target = *engine.rack.GetInstrument(1);
    const int32_t before = target.GetZoneCount();

    // The last slice past the sample: every record is sound, and the
    // samples would load, but nothing is pasted.
    std::vector<uint8_t> damaged = good;
    const size_t last = damaged.size() - 8;
    damaged[last] = 0xff, damaged[last + 1] = 0xff, damaged[last + 2] = 0xff, damaged[last + 3] = 0x7f;
    PlaceBlock(format, damaged);
    engine.PasteZones(1, 0);
    EXPECT_EQ(target.GetZoneCount(), before);

    // The second zone's sample is gone: the others are pasted.
    std::vector<uint8_t> missing = good;
    const String location = NativePath(work / "missing.wav").ToStoredText();
    std::memset(missing.data() + 16 + 592 + 4, 0, 320);
    std::memcpy(missing.data() + 16 + 592 + 4, location.Text(), std::strlen(location.Text()));
    PlaceBlock(format, missing);
    engine.PasteZones(1, 0);
    ASSERT_EQ(target.GetZoneCount(), before + count - 1);
    for (int32_t z = 0; z < count - 1; ++z) {
        const int32_t from = z == 0 ? 0 : z + 1;
        EXPECT_EQ(target.GetZone(before + z)->sample, source.GetZone(from)->sample) << z;
        EXPECT_EQ(target.GetZone(before + z)->lowKey, source.GetZone(from)->lowKey) << z;
    }
    EXPECT_EQ(target.GetZone(before)->slices.markers.GetPosition(1), frames / 2);
}

} // namespace
