// EXS24 instruments written by a python writer of the format
// (exs_instruments.py beside this file) in both byte orders: the layout and
// the parameters read back, the zones numbered into programs, and every
// zone mapped as the python model of the format's rules says.

#include "converter/FileUtil.h"
#include "converter/PathUtil.h"
#include "converter/SessionLog.h"
#include "converter/TextUtil.h"
#include "converter/readers/exs/ExsInstrument.h"
#include "converter/readers/exs/ExsMapping.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/exs/ExsTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

ByteBuffer ReadInstrument(const ScratchFolder& folder, const std::string& name)
{
    ByteBuffer file;
    EXPECT_TRUE(FileUtil::ReadFileToBuffer(file, folder.Path(name))) << name;
    return file;
}

// The byte-order twins of one instrument ("le", "be", "le-j", "be-j"): the
// same layout, the same parameter values, whatever the order and the mask.
TEST(ExsInstrument, ByteOrderTwinsGiveOneLayoutAndOneParameterBlock)
{
    const ScratchFolder folder;
    RunPython(ExsScript(folder, R"py(
zones = [dict(lokey=10 * k, hikey=10 * k + 9, sample=k % 2, group=k % 3 - 1) for k in range(5)]
groups = [dict(), dict(sel=(1, 2, 2), switch_key=36)]
samples = [dict(name='a.wav', folder='/x/'), dict(name='b.aif', folder='/y/')]
params = [(97, 5), (97, 9), (30, 500), (173, 8), (174, -3), (176, 300), (7, 3), (28, 2), (4, 5)]
for big in (False, True):
    for j in (False, True):
        name = ('be' if big else 'le') + ('-j' if j else '')
        open(FOLDER + '/' + name + '.exs', 'wb').write(instrument(zones, groups, samples, params, big=big, j_mask=j))
# A zone chunk whose size has bits above bit 14 set: the 'J' magic keeps
# the low 15 bits for its length.
z = dict(lokey=1, stored_size=0x18000 | ZONE_DATA)
open(FOLDER + '/wide-j.exs', 'wb').write(instrument([z, dict()], [], [dict(name='a.wav')], [], j_mask=True))
open(FOLDER + '/no-params.exs', 'wb').write(instrument([dict()], [], [dict(name='a.wav')], [], with_params=False))
)py"));
    struct Read {
        EXSLayout layout;
        std::vector<int> values;
        bool extended;
    };
    const auto read = [&](const std::string& name) {
        const ByteBuffer file = ReadInstrument(folder, name);
        ExsChunks chunks;
        ReadExsChunks(file, chunks);
        CEXSParams params;
        LoadExsParams(file, chunks.layout, params);
        Read r{chunks.layout, {}, params.Extended()};
        for (const int id : {97, 30, 7, 28, 4, 3, 173, 174, 176, 99})
            r.values.push_back(params.GetParam(id));
        return r;
    };
    const Read le = read("le.exs");
    // The first of two entries of one identifier wins; the defaults fill in
    // what the chunk leaves out (3: 2, 99: none).
    EXPECT_EQ(le.values, (std::vector<int>{5, 500, 3, 2, 5, 2, 8, -3, 300, 0}));
    EXPECT_TRUE(le.extended);
    const int32_t zoneLength = 84 + 136, groupLength = 84 + 112, sampleLength = 84 + 336;
    EXPECT_EQ(le.layout.zoneOffset, 184);
    EXPECT_EQ(le.layout.groupOffset, 184 + 5 * zoneLength);
    EXPECT_EQ(le.layout.sampleOffset, 184 + 5 * zoneLength + 2 * groupLength);
    EXPECT_EQ(le.layout.paramOffset, 184 + 5 * zoneLength + 2 * groupLength + 2 * sampleLength);
    EXPECT_EQ(le.layout.zoneChunkSize, zoneLength);
    EXPECT_EQ(le.layout.sampleChunkSize, sampleLength);
    for (const char* twin : {"be.exs", "le-j.exs", "be-j.exs"}) {
        SCOPED_TRACE(twin);
        const Read r = read(twin);
        EXPECT_EQ(std::memcmp(&r.layout, &le.layout, sizeof le.layout), 0);
        EXPECT_EQ(r.values, le.values);
    }

    const ByteBuffer wide = ReadInstrument(folder, "wide-j.exs");
    ExsChunks chunks;
    ReadExsChunks(wide, chunks);
    EXPECT_EQ(chunks.layout.zoneChunkSize, 84 + ((0x18000 | 136) & 0x7FFF));

    // Without a parameter chunk the start of the file stands in for it:
    // nothing there is an identifier, so every value is its default.
    const Read none = read("no-params.exs");
    EXPECT_EQ(none.layout.paramOffset, 0);
    EXPECT_EQ(none.values, (std::vector<int>{0, 1000, -4, 0, -1, 2, 0, 0, 0, 0}));
}

// Zones numbered into programs: the whole instrument for an instrument
// target, one program per switch key and one for the plain zones when
// split, excluded groups outside every program.
TEST(ExsInstrument, SplitInstrumentsNumberTheirZonesByKeySwitch)
{
    const ScratchFolder folder;
    const std::string model = RunPython(ExsScript(folder, R"py(
cases = {
    'switches': ([dict(sel=(1, 2, 2), switch_key=36), dict(sel=(2, 1, 2), switch_key=37),
                  dict(sel=(2, 2, 1), switch_key=36), dict()], [0, 1, 2, 3, 0, 3]),
    'high-keys': ([dict(sel=(1, 2, 2), switch_key=130), dict(sel=(1, 2, 2), switch_key=129)], [0, 1, 1]),
    'one-high-key': ([dict(sel=(1, 2, 2), switch_key=60), dict(sel=(1, 2, 2), switch_key=140)], [0, 1, 0]),
    'excluded': ([dict(sel=(1, 2, 2), switch_key=40, exclude=1), dict()], [0, 1, 1, 0]),
    'no-groups': ([], [-1, -1]),
    'group-past-the-list': ([dict(sel=(1, 2, 2), switch_key=50)], [0, 7, -1]),
}
for name, (groups, zone_groups) in cases.items():
    zones = [dict(group=g) for g in zone_groups]
    open(FOLDER + '/' + name + '.exs', 'wb').write(
        instrument(zones, groups, [dict(name='a.wav')], [], big=name == 'excluded'))
    for split, kind in ((False, 271), (True, 271), (False, 380)):
        numbers, count = number_programs(zones, groups, split, kind)
        print(name, int(split), kind, count, ' '.join(map(str, numbers)))
)py"));
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::string name;
        int split = 0, kind = 0, count = 0;
        words >> name >> split >> kind >> count;
        std::vector<int32_t> expected;
        for (int32_t n; words >> n;)
            expected.push_back(n);
        const ByteBuffer file = ReadInstrument(folder, name + ".exs");
        ExsChunks chunks;
        ReadExsChunks(file, chunks);
        std::vector<int32_t> numbers;
        int32_t programs = -1;
        EXPECT_EQ(NumberEXSPrograms(file, chunks, kind, split != 0, numbers, programs), 2);
        EXPECT_EQ(programs, count);
        EXPECT_EQ(numbers, expected);
    }
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The zone in the model's terms, one "field value" line each.
std::vector<std::string> ZoneLines(const CVantrelStruct& zone)
{
    const CWAVFileInfo& s = zone.sample;
    const std::pair<const char*, double> fields[] = {
        {"lowKey", s.lowKey}, {"highKey", s.highKey}, {"lowVelocity", s.lowVelocity},
        {"highVelocity", s.highVelocity}, {"fadeLowVelo", zone.fadeLowVelo}, {"fadeHighVelo", zone.fadeHighVelo},
        {"rootKey", s.rootKey}, {"coarseTune", s.coarseTune}, {"fineTune", s.fineTune},
        {"sampleStart", s.sampleStart}, {"sampleEnd", s.sampleEnd}, {"loopStart", s.loopStart},
        {"loopEnd", s.loopEnd}, {"loopCount", s.loopCount}, {"loopOn", s.loopOn}, {"loopMode", s.loopMode},
        {"keyTracking", zone.keyTracking}, {"oneShot", zone.oneShot}, {"reverse", zone.reverse},
        {"instrumentVolume", zone.instrumentVolume}, {"zoneVolume", zone.zoneVolume}, {"zonePan", zone.zonePan},
        {"velocityToVolume", zone.velocityToVolume}, {"voiceMode", zone.voiceMode}, {"maxVoices", zone.maxVoices},
        {"voiceGroup", zone.voiceGroup}, {"releaseTrigger", zone.releaseTrigger},
        {"keySwitchLow", zone.keySwitchLow}, {"keySwitchHigh", zone.keySwitchHigh},
        {"startController", zone.startController}, {"startControllerLow", zone.startControllerLow},
        {"startControllerHigh", zone.startControllerHigh}, {"ampAttack", zone.ampAttack},
        {"ampDecay", zone.ampDecay}, {"ampSustain", zone.ampSustain}, {"ampRelease", zone.ampRelease},
        {"filterCutoff", zone.filterCutoff}, {"filterOn", zone.filterOn}, {"filterResonance", zone.filterResonance},
        {"filterPoles", zone.filterPoles}, {"filterType", zone.filterType},
        {"velocityToCutoff", zone.velocityToCutoff}, {"pitchBendDown", zone.pitchBendDown},
        {"pitchBendUp", zone.pitchBendUp}, {"filterEnvOn", zone.filterEnvOn},
        {"filterEnvIntensity", zone.filterEnvIntensity}, {"filterAttack", zone.filterAttack},
        {"filterDecay", zone.filterDecay}, {"filterSustain", zone.filterSustain},
        {"filterRelease", zone.filterRelease}, {"glideOn", zone.glideOn}, {"glideTime", zone.glideTime},
        {"lfo1Waveform", zone.lfos[0].waveform}, {"lfo1Frequency", zone.lfos[0].frequency},
        {"lfo2Waveform", zone.lfos[1].waveform}, {"lfo2Frequency", zone.lfos[1].frequency}};
    std::vector<std::string> lines;
    for (const auto& [name, value] : fields)
        lines.push_back(std::string(name) + " " + Number(value));
    lines.push_back("file " + N(zone.samplePath));
    lines.push_back("name " + N(s.name));
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        std::string line = "mod" + std::to_string(i);
        for (const int v : {m.source, m.destination, m.amountMin, m.amountRange, m.amount, m.controlSource,
                            m.controlAmountMin, m.controlAmountRange, m.controlAmount})
            line += " " + std::to_string(v);
        std::string points;
        for (int p = 0; m.useTable && p < CMod::PointCount; ++p)
            points += (p ? "," : "") + std::to_string(m.pointX[p]) + ":" + std::to_string(m.pointY[p]);
        lines.push_back(line + " " + (points.empty() ? "-" : points));
    }
    return lines;
}

// Every zone of every instrument the model lists ("instrument <file>"
// lines, then "zone <n>" and the zone's lines) maps to the model's record;
// a model value "None" is one the format leaves open and is not compared.
void ExpectZonesAsModelled(const ScratchFolder& folder, const std::string& model)
{
    std::map<std::string, std::vector<std::string>> expected;
    std::string key;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("instrument ") || line.starts_with("zone "))
            key = line.starts_with("zone ") ? key.substr(0, key.find('|')) + "|" + line : line;
        else
            expected[key].push_back(line);
    }
    ASSERT_FALSE(expected.empty());
    for (const auto& [where, want] : expected) {
        SCOPED_TRACE(where);
        const std::string name = where.substr(11, where.find('|') - 11);
        const int z = std::stoi(where.substr(where.find("|zone ") + 6));
        const ByteBuffer file = ReadInstrument(folder, name);
        ExsChunks chunks;
        ReadExsChunks(file, chunks);
        CEXSParams params;
        LoadExsParams(file, chunks.layout, params);
        FileTable table;
        for (int32_t i = 0; i < chunks.samples; ++i) {
            std::u16string sampleName;
            const std::u16string stored = ReadEXSSamplePath(file, static_cast<int32_t>(chunks.Sample(i)), sampleName);
            table.push_back({stored, sampleName, TextUtil::IntToString(i), stored});
        }
        ExsZoneSite site;
        site.zone = chunks.Zone(z);
        site.groupIndex = ExsBytes(file).Int32(site.zone + ExsZone::GroupIndex);
        site.group = chunks.GroupOf(site.groupIndex);
        site.sample = static_cast<int32_t>(chunks.Sample(ExsBytes(file).Int32(site.zone + ExsZone::SampleIndex)));
        CVantrelStruct zone;
        ASSERT_EQ(MapEXSZone(zone, file, table, site, params), 2);
        std::map<std::string, std::string> got;
        for (const std::string& line : ZoneLines(zone))
            got[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
        std::size_t compared = 0;
        for (const std::string& line : want) {
            const std::string field = line.substr(0, line.find(' ')), value = line.substr(line.find(' ') + 1);
            if (value == "None")
                continue;
            ++compared;
            const auto found = got.find(field);
            ASSERT_NE(found, got.end()) << field;
            char* end = nullptr;
            const double w = std::strtod(value.c_str(), &end);
            if (*end != 0 || field.starts_with("mod")) {
                EXPECT_EQ(found->second, value) << field;
                continue;
            }
            EXPECT_LE(std::fabs(std::strtod(found->second.c_str(), nullptr) - w), 1e-6 * std::max(1.0, std::fabs(w)))
                << field << ": " << found->second << ", the model " << value;
        }
        // Every modulation the mapper made is one the model made.
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto& f) { return f.first.starts_with("mod"); }),
                  std::count_if(want.begin(), want.end(), [](const std::string& l) { return l.starts_with("mod"); }));
        EXPECT_GT(compared, 50u);
    }
}

TEST(ExsMapping, ZonesOfEveryKindMapAsTheModelSays)
{
    const ScratchFolder folder;
    const std::string model = RunPython(ExsScript(folder, "write_mapping_cases(FOLDER)\n"));
    ExpectZonesAsModelled(folder, model);
}

} // namespace
