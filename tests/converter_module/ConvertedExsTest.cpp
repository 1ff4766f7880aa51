// EXS24 instruments converted by the built converter library in the
// current dialect load into the engine without a message, with the zones
// the python model of the mapping gives (ranges and velocity fades, root
// keys, the sample files and the amplitude envelope of the zone's group)
// and the group records the written patch makes of the model's zone (the
// filter, its envelope, the LFOs with their rates and shapes, the glide,
// every modulation slot and the zone-selection tables), and a note sounds
// where the wheel at rest selects a zone.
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

TEST(ConvertedExs, InstrumentsLoadWithTheModelsZonesAndSound)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // The zones whose sample lies nowhere are left out by the engine, and
    // the excluded group's release byte makes a release of hours: both are
    // left out of the instruments here.
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/readers/exs')\nfrom exs_instruments import *\nFOLDER = '" +
                                        root + "'\n" + R"py(
for name, (zones, groups, samples, params) in mapping_instruments(FOLDER).items():
    groups = [g for g in groups if 'exclude' not in g]
    zones = [z for z in zones if z.get('group', -1) < len(groups) and z['sample'] != 2]
    open('%s/%s.exs' % (FOLDER, name), 'wb').write(instrument(zones, groups, samples, params))
    print('instrument ' + name)
    for n, z in enumerate(zones):
        print('zone %d' % n)
        r = map_zone(z, z.get('group', -1), groups, samples, params, {})
        print('\n'.join(r.lines() + ['rec ' + line for line in patch_records(r)]))
)py");
    const auto want = ModelZones(model);
    const auto records = ModelRecords(model);
    ASSERT_EQ(want.size(), 7u);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const auto& [name, expected] : want) {
        SCOPED_TRACE(name);
        const std::vector<std::string> patches = ConvertSourceItem(root, root + "/" + name + ".exs", 225, name);
        ASSERT_EQ(patches.size(), 1u);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ExpectModelZones(*instrument, expected, records.at(name));
        // The zone-selection instruments pick their zones by the wheel,
        // which rests at 0 where their curves are silent.
        if (name.starts_with("selection"))
            continue;
        const std::vector<float> out = player.Play({{0, 0x90, 60, 60}, {4000, 0x80, 60, 0}}, 6000);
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
