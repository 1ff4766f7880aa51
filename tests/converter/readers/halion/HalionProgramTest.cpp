// HALion programs written by a python writer of the format
// (halion_programs.py beside this file) in record layouts 0, 1 and 2: every
// zone mapped as the python model of the format's rules says, the driver's
// sample table and walk, the listings, and damaged programs refused or cut
// with their log line.

#include "converter/ConverterDialogs.h"
#include "converter/FileUtil.h"
#include "converter/SessionLog.h"
#include "converter/TextUtil.h"
#include "converter/ZoneSteps.h"
#include "converter/readers/halion/HalionDriver.h"
#include "converter/readers/halion/HalionListing.h"
#include "converter/readers/halion/HalionMapping.h"
#include "converter/readers/halion/HalionProgram.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/ZoneLines.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

std::string HalionScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/halion')\n"
           "from halion_programs import *\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}

std::string HalionLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

ByteBuffer ReadProgram(const ScratchFolder& folder, const std::string& name)
{
    ByteBuffer file;
    EXPECT_TRUE(FileUtil::ReadFileToBuffer(file, folder.Path(name))) << name;
    return file;
}

std::vector<int32_t> SampleChunks(const ByteBuffer& file)
{
    std::vector<int32_t> chunks;
    for (const int32_t chunk : WalkHALionChunks(file))
        if (IsHALionChunk(file, chunk, "HaSm"))
            chunks.push_back(chunk);
    return chunks;
}

// Zones of the three layouts, each field's edge cases spread over them.
const char* const HalionZones = R"py(
sox_sample(FOLDER + '/lib/a.wav', 900)
sox_sample(FOLDER + '/lib/b.aif', 800)
A, B = win(FOLDER + '/lib/a.wav'), win(FOLDER + '/lib/b.aif')
curve = [(6, 1, (10, 40, 80, 120), (0, 1, 1, 0)), (6, 0, (5, 6, 7, 8), (1, 1, 1, 1)), (3, 1, (1, 2, 3, 4), (1, 0, 0, 1))]
zones = [
    dict(layout=0, path=A, name='Alpha', keys=(0, 40, 0, 100), volume=1.0, pan=0.5, fine=0.5, track=1, root=0,
         octave=0, loopon=1, loopstart=100.0, loopend=800.0, start=5.0, end=900.0, vgroup=1, cutoff=0.395, ftype=2,
         depth=0.25, sel=[(2, 0, 0, 0), (5, 0.25, 0.5, 122), (6, 0.0, 1.0, 7)], coarse=-3,
         slots=[(2, 22, 2), (4, 23, 3), (19, 27, 4), (3, 30, 18)], amounts={22: 0.5, 23: 1.0, 27: -2.0, 30: 1.5}),
    dict(layout=1, path=B, name='', keys=(41, 80, 10, 127), volume=0.5, pan=1.0, fine=0.75, track=0, root=5,
         octave=1, loopon=1, loopdir=1, loopstart=10.5, loopend=700.9, start=0.0, end=0.0, vgroup=2, cutoff=0.2,
         slope=1, ftype=1, depth=-0.5, fswitch=1, fenv=[(0.0, 0.2), (0.1, 1.0), (0.2, 0.5), (0.3, 0.0)], fsus=2,
         aenv=[(0.0, 0.0), (0.01, 1.0), (0.05, 1.0), (0.2, 0.6), (0.4, 0.0)], asus=3,
         sel=[(3, 0, 0, 0), (5, 0.0, 1.0, 64), (7, 0.2, 0.6, 11)],
         slots=[(21, 22, 1), (3, 23, 17), (14, 24, 2)], amounts={22: 1.0, 23: -1.0, 24: 2.0},
         depths={11: -0.5, 6: 0.4, 4: -1.0}, curves=curve),
    dict(layout=2, path=A, name='Again', ff=True, keys=(81, 127, 0, 127), volume=1.3, pan=0.0, fine=0.5, track=0,
         root=11, octave=-1, loopon=0, end=900.0, vgroup=0, cutoff=1.0, fswitch=0, depth=0.5,
         aenv=[(0.0, 0.5), (0.02, 0.25), (0.3, 0.0)], asus=1, fenv=[(0.0, 1.0), (0.5, 0.0)], fsus=5,
         sel=[(4, 0, 0, 0), (5, 0.0, 1.0, 7)],
         slots=[(10, 22, 2), (3, 23, 3), (0, 24, 2), (7, 40, 2)], amounts={22: 3.0, 23: -1.0, 24: 1.0},
         depths={6: -0.3, 3: -0.2}, curves=curve),
    dict(layout=0, version=4106, path=win('/nonexistent-halion/c.wav'), name='Gone', sel=[(2, 0, 0, 0)],
         aenv=[(0.0, 1.0)], asus=7, vgroup=200),
]
)py";

// Every zone maps to the model's record; two zones of one sample share
// its table row, and a zone whose sample is nowhere keeps its stored path
// with the row number 3000.
TEST(HalionMapping, ZonesOfEveryLayoutMapAsTheModelSays)
{
    const ScratchFolder folder;
    const std::string model = RunPython(HalionScript(folder, std::string(HalionZones) + R"py(
open(FOLDER + '/p.fxp', 'wb').write(fxp([hasm(z) for z in zones], voices=(8, 4, 2)))
located = {A: (0, A), B: (1, B)}
for n, z in enumerate(zones):
    print('zone %d' % n)
    print('\n'.join(map_zone(z, (8, 4, 2), located).lines()))
)py"));
    std::map<int, std::vector<std::string>> want;
    int zoneNumber = -1;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("zone "))
            zoneNumber = std::stoi(line.substr(5));
        else
            want[zoneNumber].push_back(line);
    }
    const ByteBuffer file = ReadProgram(folder, "p.fxp");
    const std::vector<int32_t> chunks = SampleChunks(file);
    ASSERT_EQ(chunks.size(), 4u);
    const FileTable table = {{folder.Path("lib/a.wav"), u"Alpha", u"0", folder.Path("lib/a.wav")},
                             {folder.Path("lib/b.aif"), u"", u"1", folder.Path("lib/b.aif")}};
    for (std::size_t z = 0; z < chunks.size(); ++z) {
        SCOPED_TRACE("zone " + std::to_string(z));
        CVantrelStruct zone;
        ASSERT_EQ(MapHALionZone(zone, file, table, chunks[z]), 2);
        ExpectZoneAsModelled(zone, want[static_cast<int>(z)], 50);
    }
    EXPECT_EQ(GetHALionVersionCode(file, chunks[0]), 0);
    EXPECT_EQ(GetHALionVersionCode(file, chunks[1]), 1);
    EXPECT_EQ(GetHALionVersionCode(file, chunks[2]), 2);
}

} // namespace
