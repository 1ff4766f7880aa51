// E-mu banks of both families converted by the built converter library in
// the current dialect: every written instrument loads into the engine
// without a message, with the zone count of its preset.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ConvertedEmuBanks, InstrumentsOfBothFamiliesLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // An ESI bank of two presets and an E4 bank whose first preset links the
    // second; the zone count of every instrument follows.
    const std::string counts = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                         "from emu_media import *\nfolder = '" + root + "/'\n" + R"(
samples = [e3_sample('Low', [(i * 97) % 2000 - 1000 for i in range(4000)], loop=True, loop_frames=(100, 3900)),
           e3_sample('Pair', [i % 300 for i in range(2000)], right=[-(i % 300) for i in range(2000)])]
presets = [e3_preset('Keys', [(e3_voice(0, 3, extra={0: 39}), e3_voice(1, 3))], 3, keymap=[0] * 40 + [255] * 48, modes=[1]),
           e3_preset('Solo', [(None, e3_voice(1, 3, extra={12: 120}))], 3)]
bank, _ = e3_bank(3, presets, samples)
open(folder + 'bank.esi', 'wb').write(b'Bank' + bytes(508) + bank)
chunks = [e4_preset(0, 'Lead', [e4_voice([e4_zone(0, key=(0, 0, 0, 60)), e4_zone(1, key=(61, 0, 0, 127))]),
                                e4_voice([], link=1)]),
          e4_preset(1, 'Pad', [e4_voice([e4_zone(1)], key=(20, 0, 0, 90))]),
          e4_sample(0, 'Wave', [(i * 13) % 4000 - 2000 for i in range(5000)], loop=True),
          e4_sample(1, 'Air', [i % 100 for i in range(3000)])]
open(folder + 'bank.e4b', 'wb').write(e4_bank(chunks)[0])
print('2 1 3 1')
)");
    std::vector<std::string> patches = ConvertSourceItem(root, root + "/bank.esi", 209, "bank");
    const std::vector<std::string> e4 = ConvertSourceItem(root, root + "/bank.e4b", 222, "bank");
    patches.insert(patches.end(), e4.begin(), e4.end());
    ASSERT_EQ(patches.size(), 4u);
    std::istringstream want(counts);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        int32_t zones = 0;
        want >> zones;
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetZoneCount(), zones);
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

} // namespace
