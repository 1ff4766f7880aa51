// EXS24 instruments written by a python writer of the format
// (exs_instruments.py beside this file) in both byte orders: the layout and
// the parameters read back, the zones numbered into programs, and every
// zone mapped as the python model of the format's rules says.

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/exs/ExsInstrument.h"
#include "converter/readers/exs/ExsMapping.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/ZoneLines.h"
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
        ExpectZoneAsModelled(zone, want);
    }
}

TEST(ExsMapping, ZonesOfEveryKindMapAsTheModelSays)
{
    const ScratchFolder folder;
    const std::string model = RunPython(ExsScript(folder, "write_mapping_cases(FOLDER)\n"));
    ExpectZonesAsModelled(folder, model);
}

} // namespace
