// An Ensoniq instrument converted by the built converter library in the
// current dialect: the written instrument loads into the engine without a
// message, with the zones of every patch select.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ConvertedEnsoniq, AnInstrumentOfEveryPatchSelectLoadsIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
              "from ensoniq_media import *\nfolder = '" + root + "/'\n" + R"(
inst, off = piano_instrument()
open(folder + 'Piano.efe', 'wb').write(efe_file(inst))
)");
    const std::vector<std::string> patches = ConvertSourceItem(root, root + "/Piano.efe", 192, "Piano");
    ASSERT_EQ(patches.size(), 1u);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    ConvertedPlayer player(44100);
    ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
    const Instrument* instrument = player.engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->GetZoneCount(), 13);
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

} // namespace
