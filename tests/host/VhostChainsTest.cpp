// A new user fills the instrument's effect chains, under Xvfb, with a copy
// of the build's installation folder and a fresh settings folder, on a
// state whose slot 0 holds the default instrument in full size: xdotool
// presses slot 0's edit switch, drags "Reverb" from the browser's Modules
// tab onto the send chain's first slot, opens the insert chain's first add
// menu, chooses "4-pole LP" under "Filters " and closes the editor. The
// saved state holds a Reverb (type 17) in the first send slot and a filter
// of type 8 in the first insert slot.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Python printing, for each effect of the instrument's insert and send
// chains, the chain, its slot, its kind's element and that element's type
// (a 4-pole low-pass filter, type 8, is "lp4pole"), one effect a line.
const std::string ChainsPython = R"py(
for name in (b'ProgramInsertFX', b'ProgramSendFX'):
    chain = re.search(b'<' + name + b'>(.*?)</' + name + b'>', xml, re.S)
    for index, body in re.findall(rb'<V2_Effect index="(\d+)"[^>]*>(.*?)</V2_Effect>', chain.group(1) if chain else b'', re.S):
        kind = re.search(rb'<(?!V )(\w+)(?: type="([^"]*)")?', body)
        print(name.decode(), index.decode(), kind.group(1).decode(), (kind.group(2) or b'-').decode())
)py";

} // namespace

TEST(VhostChains, AReverbDroppedOnTheSendsAndAFilterChosenForTheInsertsReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_chains");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    // The state: the multi of the default instrument and a bank, made a
    // state chunk by a render of one note.
    ASSERT_EQ(std::system(("'" VANTREL_BANK_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + ChainsPython), "");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the edit view stands 7 pixels in and 37 down.
    const auto [left, top] = OpenSlotZeroEditor(display, host);

    const auto height = [](int id) {
        const std::vector<int> rect = FormControlRect("inst_edit.form", id);
        return rect[3] - rect[1];
    };
    // Below the tab bar: the source, the group's insert chain, the
    // amplifier and the bar over the instrument's inserts, which overlaps
    // its neighbours by a pixel each.
    const int chainTop = top + FormControlRect("inst_edit.form", 9)[3] + height(7) + height(19) + height(20) +
                         height(24) - 2;
    // Below it: the send chain, under the bar over the sends.
    const int sendTop = chainTop + height(21) + height(25) - 2;

    // The browser's Modules tab (the browser and its views stand below the
    // header strip at the window's left), its "Effects" list without the
    // information box ("Info" off), scrolled to its end: "Reverb" is the
    // fifth entry from the bottom, each 48 pixels high with a gap of 2
    // below. The list ends 8 pixels above the browser, which ends 19 pixels
    // above the window's bottom.
    const std::string geometry =
        RunCommand("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + std::to_string(host));
    const size_t heightAt = geometry.find("HEIGHT=");
    ASSERT_NE(heightAt, std::string::npos) << geometry;
    const int windowBottom = std::stoi(geometry.substr(heightAt + 7));
    const std::vector<int> modules = FormControlRect("browser_panel.form", 4);
    ClickAt(display, host, (modules[0] + modules[2]) / 2, 51 + (modules[1] + modules[3]) / 2);
    for (int id : {31, 32}) {
        const std::vector<int> rect = FormControlRect("browser_modules.form", id);
        ClickAt(display, host, (rect[0] + rect[2]) / 2, 51 + (rect[1] + rect[3]) / 2);
    }
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) +
               " 110 300 click --repeat 40 --delay 20 5");
    SettleView(display, host);
    const int reverbY = windowBottom - 19 - 8 - 2 - 4 * 50 - 24;
    const std::vector<int> sendSlot = FormControlRect("effect_chain_send.form", 100);
    DragInSmallSteps(display, host, 110, reverbY, left + (sendSlot[0] + sendSlot[2]) / 2,
                     sendTop + (sendSlot[1] + sendSlot[3]) / 2);

    const std::vector<int> add = FormControlRect("effect_chain_insert.form", 2);
    ClickAt(display, host, left + (add[0] + add[2]) / 2, chainTop + (add[1] + add[3]) / 2);
    // The menu opens on the button, one row of 16 pixels each below a
    // margin of 4: "Filters " first. Its sub-menu of sixteen rows opens
    // beside it, its first row level with it unless that would take it past
    // the window's bottom, where it then ends; "4-pole LP " is its sixth.
    const int rowX = left + add[0] + 12, rowY = chainTop + add[1] + 4 + 8;
    const int subMenuRows = windowBottom - (16 * 16 + 2 * 4) + 4;
    const int itemY = std::min(rowY + 5 * 16, subMenuRows + 5 * 16 + 8);
    const std::string window = " mousemove --window " + std::to_string(host) + " ";
    RunCommand("DISPLAY=" + display + " xdotool" + window + std::to_string(rowX) + " " + std::to_string(rowY));
    SettleView(display, host);
    RunCommand("DISPLAY=" + display + " xdotool" + window + std::to_string(rowX + 110) + " " + std::to_string(rowY));
    SettleView(display, host);
    ClickAt(display, host, rowX + 110, itemY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + ChainsPython), "ProgramInsertFX 0 Filter lp4pole\nProgramSendFX 0 Reverb -\n");
}
