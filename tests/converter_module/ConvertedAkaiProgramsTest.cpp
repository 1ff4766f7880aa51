// Akai programs converted by the built converter library in the current
// dialect: every written instrument loads into the engine without a
// message, with the zones the python model of the mapping gives (ranges
// and crossfade widths).
#include "tests/converter_module/ConvertedBank.h"

#include "engine/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ConvertedAkaiPrograms, VolumeAndS5000InstrumentsLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // An S1000 volume file of two grouped programs and one alone, and an
    // S5000 program with its samples beside it; the model's zones by
    // instrument name, one line each.
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                         "from akai_media import *\nfrom akai_model import *\n"
                                         "import numpy as np, soundfile as sf\nf = '" + root + "/'\n" + R"(
def sample_entry(name, k):
    data = sample_object(name, [(i * k) % 900 - 450 for i in range(4000)], loops=1, mode=0, hold=1,
                         loop_marker=1000, loop_length=2000)
    return dict(name=name, type=S1000_SAMPLE, size=len(data), signature=0x0100, data=data)
samples = [sample_entry(n, k) for k, n in enumerate(['KICK', 'SNARE', 'HAT'], 3)]
names = {s['name'] for s in samples}
roots = {n: 60 for n in names}
programs = {}
for name, groups, number, channel in (('PIANO A', [['KICK'], ['SNARE', 'HAT']], 0, 0), ('PIANO B', [['HAT']], 0, 0),
                                      ('SOLO', [['KICK', ('HAT', 0, 60, 0)]], 3, 4)):
    data = bytearray(program_object(name, groups, program_number=number, channel=channel))
    data[25] = 80
    data[150 + 7] = 60
    if name == 'SOLO':
        data[150 + 30] = 1
    programs[name] = bytes(data)
entries = [dict(name=n, type=S1000_PROGRAM, size=len(d), signature=0x0100, data=d) for n, d in programs.items()]
open(f + 'vol.ak1', 'wb').write(volume_image(entries + samples))
for n in ('Kick', 'Snare'):
    sf.write(f + n + '.wav', (np.arange(3000) * len(n) % 2000 - 1000).astype('int16'), 44100, subtype='PCM_16')
prog = akp_program([['Kick', ('Snare', 0, 64)], [('Snare', 65, 127), 'Kick']])
open(f + 'prog.akp', 'wb').write(prog)
zones = {n: classic_zones(d, names, roots) for n, d in programs.items()}
def line(name, zones):
    ranges = sorted((z[0], z[1], max(z[2], 1), z[3]) + tuple(z[8:12]) for z in zones)
    print(name + '|' + ' '.join(','.join(map(str, r)) for r in ranges))
line('vol Cmbd 1', zones['PIANO A'] + zones['PIANO B'])
line('SOLO', zones['SOLO'])
line('prog', akp_program_zones(prog))
)");
    std::map<std::string, std::string> want;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t bar = line.find('|');
        want[line.substr(0, bar)] = line.substr(bar + 1);
    }
    std::vector<std::string> patches = ConvertSourceItem(root, root + "/vol.ak1", 208, "item");
    const std::vector<std::string> s5000 = ConvertSourceItem(root, root + "/prog.akp", 232, "item");
    patches.insert(patches.end(), s5000.begin(), s5000.end());
    ASSERT_EQ(patches.size(), want.size());
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        std::vector<std::array<int, 8>> ranges;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            ranges.push_back({zone.lowKey, zone.highKey, zone.lowVelocity, zone.highVelocity, zone.fadeLowKey,
                              zone.fadeHighKey, zone.fadeLowVelo, zone.fadeHighVelo});
        }
        std::sort(ranges.begin(), ranges.end());
        std::string got;
        for (const auto& range : ranges) {
            got += got.empty() ? "" : " ";
            for (std::size_t i = 0; i < range.size(); ++i)
                got += (i ? "," : "") + std::to_string(range[i]);
        }
        EXPECT_EQ(got, want[std::filesystem::path(patch).stem().string()]);
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

} // namespace
