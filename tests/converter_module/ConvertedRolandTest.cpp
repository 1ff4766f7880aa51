// A Roland object image converted by the built converter library in the
// current dialect: the performance's layer group and its patch of its own
// load into the engine without a message, with their zones.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ConvertedRoland, APerformancesInstrumentsLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // Patches 0 and 1 layered on channel 1, patch 2 alone; the zone count
    // of each instrument in the order written.
    const std::string counts = RunPython("import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                         "from roland_media import *\nfolder = '" + root + "/'\n" + R"(
d = Disk(clusters=8)
d.performance(0, 'LAYERS', [1, 2, 3], extra={48: 0x00, 49: 0x01, 64: 0x80, 65: 0x80, 66: 0x80})
d.patch(1, 'LOW', [1] * 44)
d.patch(2, 'HIGH', [EMPTY] * 44 + [2] * 44)
d.patch(3, 'SOLO', [1] * 20 + [2] * 20)
d.partial(1, 'P1', [1])
d.partial(2, 'P2', [2, 3])
d.sample(1, sample_record('SAW', 0, 100, 3000, mode=0), [(i * 50) % 4000 - 2000 for i in range(3100)], [2])
d.sample(2, sample_record('SQR-L', 0, 100, 2000, mode=0), [(i // 50) % 2 * 3000 for i in range(2100)], [3])
d.sample(3, sample_record('SQR-R', 0, 100, 2000, mode=0), [(i // 40) % 2 * 3000 for i in range(2100)], [4])
open(folder + 'LAYERS.rol', 'wb').write(model_image(d.image, 61, 0))
print(2, 2)
)");
    const std::vector<std::string> patches = ConvertSourceItem(root, root + "/LAYERS.rol", 211, "LAYERS");
    ASSERT_EQ(patches.size(), 2u);
    std::istringstream want(counts);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        int32_t zones = 0;
        want >> zones;
        EXPECT_EQ(instrument->GetZoneCount(), zones);
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

} // namespace
