// SampleCell instruments and a bank converted by the built converter library
// in the current dialect: every written file loads into the engine without a
// message, with the zones of its instruments.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ConvertedSampleCell, InstrumentsAndBanksLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/hardware/samplecell')\nimport samplecell_banks as B\nB.write_plain('" +
              root + "/plain')\n");
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    const struct {
        const char* name;
        int zones;
    } instruments[] = {{"Keys", 6}, {"Pad", 3}};
    for (const auto& c : instruments) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> patches = ConvertSourceItem(root, root + "/plain/" + c.name, 227, c.name);
        ASSERT_EQ(patches.size(), 1u);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetZoneCount(), c.zones);
    }
    // A bank of two channels is one file of two programs.
    ConvertSourceItem(root, root + "/plain/Bank", 227, "Bank");
    const std::string bank = root + "/out/Bank/Bank.vqb";
    ASSERT_TRUE(std::filesystem::exists(bank));
    ConvertedPlayer player(44100);
    ASSERT_EQ(player.Load(-1, bank), PatchLoaded);
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

} // namespace
