// MachFive programs and a multi converted by the built converter library
// in the current dialect load into the engine without a message, with the
// zones the python model of the mapping gives (ranges, root keys and the
// amplitude envelopes), the multi's programs as one instrument, and a
// note sounds.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ModelZoneNumbers.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The python script both writes the bank and prints the zones its mapping expects, so one set of
// keygroup tables feeds the converter and the model. Each converted patch is then loaded and its
// zones are compared number by number with the printed ones, regardless of their order.
TEST(ConvertedMachFive, ProgramsAndMultisLoadWithTheModelsZonesAndSound)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // The keygroup whose sample lies nowhere is left out by the engine, so
    // the program here has none.
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/readers/machfive')\nfrom machfive_programs import *\n"
                                        "FOLDER = '" +
                                        root + "'\n" + R"py(
BANK = FOLDER + '/Lib/Bank.m5b'
BASE = win(BANK)
sox_sample(BANK + '/Samples/a.wav', 4000)
sox_sample(BANK + '/Samples/Sub/b.aif', 3000)
H = dict(octave=1, tune=-250, bend=7, lfoA=(1, 2.5, 0.1, 2), lfoB=(5, 4.0, 0.25, 1))
K = [dict(sample='Samples/a.wav', keys=(36, 59, 1, 127), root=48, gain=2.0, amp=(0.01, 0.02, 0.3, 0.75, 1.25),
          slots={64: (10, 2.0), 80: (10, 0.5)}, vel={292: -0.5}),
     dict(keys=(0, 10, 0, 127)),
     dict(sample='Samples/Sub/b.aif', keys=(60, 72, 10, 100), root=66, gain=0.5, ftype=5, cutoff=1000.0,
          amp=(0.0, 0.0, 0.2, 0.5, 0.1), slots={64: (7, 1.0), 132: (15, 0.75)}),
     dict(sample='Samples//a.wav', keys=(73, 90, 0, 127), root=80, amp=(0.05, 0.0, 1.0, 1.0, 0.5))]
SECOND = [dict(sample='Samples/Sub/b.aif', keys=(0, 47, 0, 127), root=40, amp=(0.0, 0.0, 0.5, 1.0, 0.2))]
save(BANK + '/presets/Prog.m5p', program(K, H))
save(BANK + '/presets/Second.m5p', program(SECOND))
save(FOLDER + '/Lib/Multis/Live/Set.m5m', multi({0: ('Bank.m5b', 'Second'), 3: ('Bank.m5b', 'Prog')}))
for name, zones in (('Prog', [map_zone(k, H, BASE) for k in K if 'sample' in k]),
                    ('Set', [map_zone(k, {}, BASE) for k in SECOND] +
                     [map_zone(k, H, BASE) for k in K if 'sample' in k])):
    print('instrument ' + name)
    for n, z in enumerate(zones):
        print('zone %d' % n)
        print('\n'.join(z.lines()))
)py");
    // Parses the printed lines into a list of zones under each instrument name. Of the four
    // keygroups in K, three have a sample, so Prog expects 3 zones and Set expects 4: the one of
    // SECOND and the same three.
    const auto want = ModelZones(model);
    ASSERT_EQ(want.size(), 2u);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    // Both tests in this file record into this one list, so messages left from an earlier test
    // must go before anything is loaded.
    shownConverterMessages.clear();
    for (const auto& [name, expected] : want) {
        SCOPED_TRACE(name);
        // The name printed by the model doubles as the file's stem; the multi lies outside the
        // bank folder, while the programs lie in its presets.
        const std::string source =
            root + (name == "Set" ? "/Lib/Multis/Live/Set.m5m" : "/Lib/Bank.m5b/presets/" + name + ".m5p");
        const std::vector<std::string> patches = ConvertSourceItem(root, source, 292, name);
        // The multi refers to two programs, yet it too must come out as a single patch.
        ASSERT_EQ(patches.size(), 1u);
        // A fresh player for each name keeps address 0 free of the instrument loaded in the
        // previous round.
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        std::vector<ZoneNumbers> got;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            ASSERT_NE(zone.sample, nullptr) << z;
            got.push_back(LoadedZone(*instrument, zone));
        }
        // Sorting needs a copy because the model's list is const here. With both sides sorted, the
        // order in which the converter writes zones doesn't matter.
        std::vector<ZoneNumbers> sorted = expected;
        std::sort(got.begin(), got.end());
        std::sort(sorted.begin(), sorted.end());
        // This and the size check in the loop have to stop the test, since the indexing after them
        // relies on equal lengths.
        ASSERT_EQ(got.size(), sorted.size());
        for (std::size_t z = 0; z < got.size(); ++z) {
            ASSERT_EQ(got[z].size(), sorted[z].size()) << z;
            // The tolerance is relative plus a small absolute part: an expected 48 may differ by
            // 0.0049, and an expected 0 still by 0.0001.
            for (std::size_t i = 0; i < got[z].size(); ++i)
                EXPECT_NEAR(got[z][i], sorted[z][i], 1e-4 * std::fabs(sorted[z][i]) + 1e-4)
                    << "zone " << z << " field " << i;
        }
        // Key 30 lies in the range 0 to 47 written for Second, but the sampled ranges written for
        // Prog start at 36. Changing this key or Prog's octave setting can therefore leave Prog
        // silent.
        const std::vector<float> out = player.Play({{0, 0x90, 30, 100}, {4000, 0x80, 30, 0}}, 6000);
        float peak = 0.0f;
        for (const float value : out)
            peak = std::max(peak, std::fabs(value));
        EXPECT_GT(peak, 0.001f);
    }
    OV::GP::SetMessagePresenter(nullptr);
    // The list was cleared once before the loop, so it holds the messages of both instruments, and
    // each one is reported as its own failure.
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

// A sample named in another case than its file and one found beside the
// program: the engine, which opens the paths as written, finds both.
TEST(ConvertedMachFive, SamplesTheSearchFindsLoad)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // Kick.wav is asked for in lower case, and Snare.wav is asked for in Samples but exists only
    // in presets, next to the program. On a case-sensitive file system neither path opens as the
    // program writes it.
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/readers/machfive')\nfrom machfive_programs import *\nFOLDER = '" +
              root + "'\n" + R"py(
BANK = FOLDER + '/Lib/Bank.m5b'
sox_sample(BANK + '/Samples/Kick.wav', 4000)
sox_sample(BANK + '/presets/Snare.wav', 3000)
save(BANK + '/presets/Found.m5p', program([dict(sample='samples/kick.wav', keys=(0, 59, 0, 127)),
                                           dict(sample='Samples/Snare.wav', keys=(60, 127, 0, 127))]))
)py");
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    const std::vector<std::string> patches =
        ConvertSourceItem(root, root + "/Lib/Bank.m5b/presets/Found.m5p", 292, "Found");
    ASSERT_EQ(patches.size(), 1u);
    ConvertedPlayer player(44100);
    ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
    const Instrument* instrument = player.engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    // Checked before the loop because it indexes two zones; a keygroup dropped for want of its
    // sample would also show up here.
    ASSERT_EQ(instrument->GetZoneCount(), 2);
    for (int32_t z = 0; z < 2; ++z)
        EXPECT_NE(instrument->GetZone(z)->sample, nullptr) << z;
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

} // namespace
