// A HALion program of zones in the three record layouts, converted by the
// built converter library in the current dialect: the instrument inflates,
// passes xmllint and refers to the program's sample files, loads into the
// engine without a message with the zones the python model of the mapping
// gives (ranges, root keys and the amplitude envelopes summed by their
// peak) and the group records the written patch makes of the model's zone
// (the filter and its envelope, the LFO, every modulation slot and the
// curve's table), and a note sounds.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ModelZoneNumbers.h"

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ConvertedHalion, ProgramsLoadWithTheModelsZonesAndSound)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/readers/halion')\nfrom halion_programs import *\nFOLDER = '" +
                                        root + "'\n" + R"py(
sox_sample(FOLDER + '/lib/a.wav', 900)
sox_sample(FOLDER + '/lib/b.aif', 800)
A, B = win(FOLDER + '/lib/a.wav'), win(FOLDER + '/lib/b.aif')
# A high-pass filter with the wheel on the volume and the bend on the pitch
# folded into the bend range; the wheel on the volume through a curve of a
# negative depth and the bend on the release time; a low-pass of 4 poles
# with its envelope, an LFO on the resonance, velocity on the pan past full
# depth and the release velocity on the volume.
zones = [dict(layout=0, path=A, name='a', keys=(0, 40, 1, 127), root=0, octave=1, vgroup=1, cutoff=0.394, ftype=1,
              slots=[(4, 22, 2), (3, 23, 4)], amounts={22: 1.0, 23: 2.0}),
         dict(layout=1, path=B, name='b', keys=(41, 80, 1, 127), root=5, octave=0, vgroup=2,
              aenv=[(0.0, 0.0), (0.01, 1.0), (0.05, 1.0), (0.2, 0.6), (0.4, 0.0)], asus=3,
              slots=[(4, 22, 2), (19, 23, 19)], amounts={22: 1.0, 23: 1.0}, depths={8: -0.5},
              curves=[(8, 1, (20, 40, 80, 100), (0, -1, -1, 0))]),
         dict(layout=2, path=A, name='a', keys=(81, 127, 1, 127), root=2, octave=0,
              aenv=[(0.0, 0.5), (0.02, 0.25), (0.3, 0.0)], asus=1, cutoff=0.505, slope=1,
              fenv=[(0.0, 0.0), (0.02, 1.0), (0.1, 0.5), (0.3, 0.0)], fsus=2, depth=0.5, fswitch=1,
              slots=[(1, 22, 1), (18, 23, 3), (14, 24, 2)], amounts={22: 1.0, 23: -1.5, 24: 1.0}, depths={5: -0.3})]
open(FOLDER + '/Prog.fxp', 'wb').write(fxp([hasm(z) for z in zones], voices=(8, 4, 2)))
print('instrument Prog')
for n, z in enumerate(zones):
    print('zone %d' % n)
    r = map_zone(z, (8, 4, 2), {A: (0, A), B: (1, B)})
    print('\n'.join(r.lines() + ['rec ' + line for line in patch_records(r)]))
)py");
    const auto want = ModelZones(model);
    ASSERT_EQ(want.size(), 1u);
    const std::vector<std::string> patches = ConvertSourceItem(root, root + "/Prog.fxp", 251, "Prog");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                        "/tests/converter/readers/halion')\nfrom halion_programs import *\ncheck_patch('" +
                        patches[0] + "', ['" + root + "/lib/a.wav', '" + root + "/lib/b.aif', '" + root +
                        "/lib/a.wav'])\nprint('checked')\n"),
              "checked\n");
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    {
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ExpectModelZones(*instrument, want.begin()->second, ModelRecords(model).begin()->second);
        // The zone above key 80 starts at once; the one below rises slowly.
        const std::vector<float> out = player.Play({{0, 0x90, 100, 100}, {4000, 0x80, 100, 0}}, 6000);
        float peak = 0.0f;
        for (const float value : out)
            peak = std::max(peak, std::fabs(value));
        EXPECT_GT(peak, 0.001f);
    }
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

} // namespace
