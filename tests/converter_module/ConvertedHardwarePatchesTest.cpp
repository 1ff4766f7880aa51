// Kurzweil libraries and MPC programs converted by the built converter
// library in the current dialect: every written instrument loads into the
// engine without a message, with the zone count the python models give.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ConvertedHardwarePatches, KurzweilAndMpcInstrumentsLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // Program name and zone count, one a line: the Kurzweil library's
    // programs by the zone-table model, then the MPC kit (pads 36-40 alike
    // on a ".snd" sound, pad 42 on a ".wav" one).
    const std::string counts = RunPython(
        "import subprocess, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/hardware/kurzweil')\n"
        "sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/hardware/mpc')\n"
        "from kurzweil_library import *\nimport mpc_files\nF = '" + root + "/'\n" + R"(
L, data = standard_library()
open(F + 'LIB.krz', 'wb').write(data)
for name, zones in sorted(expected_zones(data).items()):
    print(name, len(zones))
open(F + 'KICK.SND', 'wb').write(mpc_files.snd('KICK', [(i * 37) % 2000 - 1000 for i in range(800)]))
subprocess.run(['sox', '-n', '-r', '22050', '-b', '16', '-c', '2', F + 'HAT.WAV', 'synth', '0.05', 'sine', '700'],
               check=True)
notes = {k: mpc_files.note(1) for k in range(36, 41)}
notes[42] = mpc_files.note(2)
open(F + 'KIT.PGM', 'wb').write(mpc_files.program(['KICK', 'HAT'], notes, name='KIT'))
print('KIT 2')
)");
    std::map<std::string, int32_t> want;
    std::istringstream lines(counts);
    for (std::string name; lines >> name;)
        lines >> want[name];
    std::vector<std::string> patches = ConvertSourceItem(root, root + "/LIB.krz", 212, "LIB.krz");
    const std::vector<std::string> kit = ConvertSourceItem(root, root + "/KIT.PGM", 239, "KIT.PGM");
    patches.insert(patches.end(), kit.begin(), kit.end());
    ASSERT_EQ(patches.size(), want.size());
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetZoneCount(), want[std::filesystem::path(patch).stem().string()]);
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

} // namespace
