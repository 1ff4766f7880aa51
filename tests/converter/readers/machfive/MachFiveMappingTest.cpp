// MachFive programs written by a python writer of the format
// (machfive_programs.py beside this file): every keygroup that names a
// sample maps as the python model of the format's rules says, and the
// listings of a program and of a multi name the samples where they lie.

#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/machfive/MachFiveLayout.h"
#include "converter/readers/machfive/MachFiveListing.h"
#include "converter/readers/machfive/MachFiveMapping.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/ZoneLines.h"
#include "tests/converter/readers/machfive/MachFiveTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

std::map<int, std::vector<std::string>> MachFiveModelByZone(const std::string& model, std::vector<std::string>& rest)
{
    std::map<int, std::vector<std::string>> want;
    int zone = -1;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("zone "))
            zone = std::stoi(line.substr(5));
        else if (line.starts_with("item "))
            rest.push_back(line.substr(5));
        else
            want[zone].push_back(line);
    }
    return want;
}

std::vector<std::string> MachFiveListed(const std::u16string& path, bool firstOnly)
{
    CSamplerObject request;
    request.SetPathAndName(u"", path);
    request.FileType = MachFiveFileType;
    SamplerObjectList items;
    EnumerateMachFive(items, request, false, firstOnly);
    std::vector<std::string> got;
    for (const auto& item : items)
        got.push_back(std::to_string(item->LocatorL) + "\t" + std::to_string(item->LocatorS) + "\t" +
                      std::to_string(item->FileType) + "\t" + N(item->DisplayName) + "\t" + N(item->SourcePath) +
                      "\t" + N(item->NameCopy) + "\t" + std::to_string(item->FlagH) + std::to_string(item->IsFolder));
    return got;
}

// Every keygroup with a sample maps to the model's record: ranges shifted
// by the octave, tune, levels, the three envelopes, the filter table, LFO
// records shared by two slots, a third record's slots dropped and a fourth
// one's refused, velocity and key amounts. The listing of the program
// gives one item per such keygroup, and the multi's listing those of its
// programs.
TEST(MachFiveMapping, KeygroupsMapAndListAsTheModelSays)
{
    const ScratchFolder folder;
    const std::string model = RunPython(MachFiveScript(folder, std::string(MachFiveKeygroups) + R"py(
data = program(K, H)
save(BANK + '/presets/Prog.m5p', data)
# The whole program with its first record's id spoiled.
save(BANK + '/presets/NotKeyg.m5p', data[:HEADER] + b'kexg' + data[HEADER + 4:])
save(FOLDER + '/Lib/Multis/Live/Set.m5m', multi({2: ('Bank.m5b', 'Prog'), 4: ('Bank.m5b', 'Gone')}))
at = HEADER
n = 0
for k in K:
    size = len(keygroup(k))
    if k.get('sample') is not None:
        print('zone %d' % n)
        print('\n'.join(map_zone(k, H, BASE).lines()))
        n += 1
        path = BASE + '\\' + sample_name(k['sample'])
        leaf = path.split('\\')[-1]
        os_path = unwin(path)
        print('item %d\t%d\t%d\t%s\t%s' % (at, os.path.getsize(os_path) if os.path.exists(os_path) else 0,
                                          199 if leaf.endswith('.aif') else 198, leaf, os_path))
    at += size
)py"));
    std::vector<std::string> items;
    const auto want = MachFiveModelByZone(model, items);
    ASSERT_EQ(want.size(), 8u);
    const std::u16string path = folder.Path("Lib/Bank.m5b/presets/Prog.m5p");
    ByteBuffer file;
    ASSERT_TRUE(FileUtil::ReadFileToBuffer(file, path));
    const MachFiveWalk walk = WalkMachFiveKeygroups(file);
    EXPECT_EQ(N(walk.fault), "");
    const std::u16string base = MachFiveSampleBase(path);
    EXPECT_EQ(N(base), N(folder.Path("Lib/Bank.m5b")) + "\\");
    int n = 0;
    for (const MachFiveKeygroup& keygroup : walk.keygroups) {
        if (!keygroup.NamesSample())
            continue;
        SCOPED_TRACE("zone " + std::to_string(n));
        CVantrelStruct zone;
        ASSERT_EQ(MapMachFiveZone(zone, file, file, base + MachFiveSampleName(file, keygroup), keygroup, 0), 2);
        ExpectZoneAsModelled(zone, want.at(n), 45);
        ++n;
    }
    EXPECT_EQ(n, 8);

    // Items: location, size, kind, name, path, the request's path, flags.
    std::vector<std::string> expected;
    for (const std::string& item : items)
        expected.push_back(item.substr(0, item.rfind('\t')) + "\t" + N(FromOsPath(item.substr(item.rfind('\t') + 1))) +
                           "\t" + N(path) + "\t00");
    EXPECT_EQ(MachFiveListed(path, false), expected);
    EXPECT_EQ(MachFiveListed(path, true), std::vector<std::string>(expected.begin(), expected.begin() + 1));
    const std::u16string multiPath = folder.Path("Lib/Multis/Live/Set.m5m");
    std::vector<std::string> fromMulti;
    for (const std::string& item : expected)
        fromMulti.push_back(item.substr(0, item.rfind('\t', item.size() - 4)) + "\t" + N(multiPath) + "\t00");
    EXPECT_EQ(MachFiveListed(multiPath, false), fromMulti);
    // A file that is no program lists nothing.
    EXPECT_EQ(MachFiveListed(folder.Path("Lib/Bank.m5b/Samples/a.wav"), false), std::vector<std::string>{});
    // Nor does a program whose first record is not a keygroup, though its
    // header is whole and good keygroups follow.
    EXPECT_EQ(MachFiveListed(folder.Path("Lib/Bank.m5b/presets/NotKeyg.m5p"), false), std::vector<std::string>{});
}

// Envelope times and LFO rates and delays that are no finite number (a
// damaged file) are held, each with its log line: to 0, and an LFO's rate
// to the rate the zone's LFO has without one. Sustain levels, infinite or
// NaN, are held to 0 alike.
TEST(MachFiveMapping, TimesAndRatesThatAreNoNumbersAreHeldAndLogged)
{
    const ScratchFolder folder;
    RunPython(MachFiveScript(folder, R"py(
nan, inf = float('nan'), float('inf')
save(FOLDER + '/Lib/Bank.m5b/presets/Odd.m5p', program(
    [dict(sample='Samples/a.wav', env3=(nan, inf, -inf, inf, nan), amp=(inf, nan, nan, nan, -inf),
          fenv=(-inf, nan, inf, 0.5, nan), slots={64: (4, 1.0), 80: (10, 0.5)}, lfoA=(0, -inf, nan, 0))],
    dict(lfoA=(1, nan, inf, 2))))
)py"));
    const std::u16string path = folder.Path("Lib/Bank.m5b/presets/Odd.m5p");
    ByteBuffer file;
    ASSERT_TRUE(FileUtil::ReadFileToBuffer(file, path));
    const MachFiveWalk walk = WalkMachFiveKeygroups(file);
    ASSERT_EQ(walk.keygroups.size(), 1u);
    const std::size_t logStart = ReadBytes(ToOsPath(SessionLogPath())).size();
    CVantrelStruct zone;
    ASSERT_EQ(MapMachFiveZone(zone, file, file, MachFiveSampleBase(path) + u"Samples\\a.wav", walk.keygroups[0], 0), 2);
    const float times[] = {zone.pitchAttack, zone.pitchHold, zone.pitchDecay, zone.pitchRelease,
                           zone.ampAttack,   zone.ampHold,   zone.ampDecay,   zone.ampRelease,
                           zone.filterAttack, zone.filterHold, zone.filterDecay, zone.filterRelease,
                           zone.lfos[0].delay, zone.lfos[1].delay};
    for (const float time : times)
        EXPECT_EQ(time, 0.0f);
    EXPECT_EQ(zone.lfos[0].frequency, 5.0f);
    EXPECT_EQ(zone.lfos[1].frequency, 3.0f);
    EXPECT_EQ(zone.pitchSustain, 0);
    EXPECT_EQ(zone.ampSustain, 0);
    EXPECT_EQ(zone.filterSustain, 63);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath())).substr(logStart);
    for (const char* line : {"MachFive keygroup at 3664: pitchAttack is no finite number; held to 0",
                             "MachFive keygroup at 3664: ampRelease is no finite number; held to 0",
                             "MachFive keygroup at 3664: pitchSustain is no finite number; held to 0",
                             "MachFive keygroup at 3664: ampSustain is no finite number; held to 0",
                             "MachFive keygroup at 3664: filterRelease is no finite number; held to 0",
                             "MachFive LFO record at 116: rate is no finite number; held to 5",
                             "MachFive LFO record at 116: delay is no finite number; held to 0",
                             "MachFive LFO record at 4116: rate is no finite number; held to 3"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Resonance, filter-envelope amount and pan that are no finite number are
// held to 0 (no resonance, no filter envelope, the middle), each with its
// log line, rather than carried to the largest or smallest integer.
TEST(MachFiveMapping, LevelsThatAreNoNumbersAreHeldAndLogged)
{
    const ScratchFolder folder;
    RunPython(MachFiveScript(folder, R"py(
for name, v in (('nan', float('nan')), ('inf', float('inf')), ('minus-inf', float('-inf'))):
    save(FOLDER + '/Lib/Bank.m5b/presets/%s.m5p' % name, program(
        [dict(sample='Samples/a.wav', ftype=1, cutoff=1000.0, res=v, fenv_amount=v, pan=v)], {}))
)py"));
    for (const char* name : {"nan", "inf", "minus-inf"}) {
        SCOPED_TRACE(name);
        const std::u16string path = folder.Path(std::string("Lib/Bank.m5b/presets/") + name + ".m5p");
        ByteBuffer file;
        ASSERT_TRUE(FileUtil::ReadFileToBuffer(file, path));
        const MachFiveWalk walk = WalkMachFiveKeygroups(file);
        ASSERT_EQ(walk.keygroups.size(), 1u);
        const std::size_t logStart = ReadBytes(ToOsPath(SessionLogPath())).size();
        CVantrelStruct zone;
        ASSERT_EQ(
            MapMachFiveZone(zone, file, file, MachFiveSampleBase(path) + u"Samples\\a.wav", walk.keygroups[0], 0), 2);
        EXPECT_EQ(zone.filterOn, 1);
        EXPECT_EQ(zone.filterResonance, 0);
        EXPECT_EQ(zone.filterEnvIntensity, 0);
        EXPECT_EQ(zone.filterEnvOn, 0);
        EXPECT_EQ(zone.zonePan, 0);
        const std::string log = ReadBytes(ToOsPath(SessionLogPath())).substr(logStart);
        for (const char* field : {"filterResonance", "filterEnvIntensity", "zonePan"})
            EXPECT_NE(log.find(std::string("MachFive keygroup at 3664: ") + field +
                               " is no finite number; held to 0"),
                      std::string::npos)
                << field << "\n" << log;
    }
}

} // namespace
