// A new user's first steps in the rack, under Xvfb, on the default multi of
// a copy of the build's installation folder: its slots are banks in full
// size with their program tables folded. xdotool drags slot 0's volume fader to the left and clicks its
// mute switch, then closes the editor; the saved state holds the bank's
// lower volume and its mute, where the state saved by a run without clicks
// holds neither.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Python printing the first slot's volume and its mute as the chunk's XML
// holds them.
const std::string SlotZeroPython = R"py(
volume = re.search(rb'<V2_Container index="0"[^>]*>\s*<Parameters>.*?<V name="volume" value="([^"]*)"/>', xml, re.S)
mute = re.search(rb'<V name="mute_slot000" value="([^"]*)"/>', xml)
print(volume.group(1).decode() if volume else 'none', mute.group(1).decode() if mute else 'none')
)py";

} // namespace

TEST(VhostRack, TheFirstBanksVolumeFaderAndMuteReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_rack_bank");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CopyInstallation(folder);

    EditorRun first(display, {"--seconds", "1", "--install-dir", folder + "/install", "--save-state",
                              folder + "/before.chunk"},
                    folder + "/before.errors");
    ASSERT_EQ(first.Wait(HangCeiling), 0) << ReadBytes(folder + "/before.errors");
    const std::string before = RunPython(ChunkXmlPython(folder + "/before.chunk") + SlotZeroPython);
    const double volumeBefore = std::atof(before.c_str());
    ASSERT_EQ(before.substr(before.find(' ')), " no\n") << before;
    ASSERT_GT(volumeBefore, 0.0) << before;

    EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", folder + "/after.chunk"},
                  folder + "/after.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the page's list stands 7 pixels in and 37 down, its
    // first row showing slot 0's bank.
    const int rowLeft = WindowWidth(display, host) - 664 + 7, rowTop = 51 + 37;
    const std::vector<int> fader = FormControlRect("bank_view.form", 100);
    const int faderX = rowLeft + (fader[0] + fader[2]) / 2, faderY = rowTop + (fader[1] + fader[3]) / 2;
    DragTo(display, host, faderX, faderY, faderX - 30, faderY);
    const std::vector<int> mute = FormControlRect("bank_view.form", 3);
    ClickAt(display, host, rowLeft + (mute[0] + mute[2]) / 2, rowTop + (mute[1] + mute[3]) / 2);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/after.errors");
    const std::string after = RunPython(ChunkXmlPython(folder + "/after.chunk") + SlotZeroPython);
    EXPECT_LT(std::atof(after.c_str()), volumeBefore) << "before: " << before << "after: " << after;
    EXPECT_EQ(after.substr(after.find(' ')), " yes\n") << after;
}
