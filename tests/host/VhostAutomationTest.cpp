// A new user binds a MIDI controller in the browser's Auto tab, under Xvfb,
// with a copy of the build's installation folder and a fresh settings
// folder, on a state whose slot 0 holds the default instrument in full
// size: xdotool opens slot 0's editor, chooses the "Auto" tab and its
// "Midi Automation" mode, drags the row "CC 7" onto the instrument
// header's volume fader and closes the editor. The saved state binds
// controller 7 to the instrument's volume (parameter 138), where the state
// it started from binds nothing.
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

namespace AutomationRun {

constexpr int HeaderHeight = 51, RackWidth = 664;
// The source list's rows (and its header row) as its row font and the
// view's row insets make them.
constexpr int SourceRowHeight = 18;

// Python printing every binding of the chunk's XML as "mode number tag".
const std::string BindingsPython = R"py(
for body in re.findall(rb'<AutObj[^>]*>(.*?)</AutObj>', xml, re.S):
    def value(name):
        found = re.search(rb'<V name="' + name + rb'" value="([^"]*)"/>', body)
        return found.group(1).decode() if found else 'none'
    print(value(b'adressMode'), value(b'adress'), value(b'parTag'))
print('end')
)py";

std::pair<int, int> Centre(const std::vector<int>& rect, int left, int top)
{
    return {left + (rect[0] + rect[2]) / 2, top + (rect[1] + rect[3]) / 2};
}

} // namespace AutomationRun

TEST(VhostAutomation, ControllerSevenDraggedOntoTheVolumeFaderIsBoundToIt)
{
    using namespace AutomationRun;
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_automation");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);
    ASSERT_EQ(std::system(("'" VANTREL_BANK_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + BindingsPython), "end\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // Slot 0's editor: its header's edit switch in the rack column (the
    // window's right 664 pixels below the header strip, the list 7 in and
    // 37 down).
    const int left = WindowWidth(display, host) - RackWidth + 7, top = HeaderHeight + 37;
    const auto [editX, editY] = Centre(FormControlRect("inst_header.form", 1), left, top);
    ClickAt(display, host, editX, editY);

    // The browser at the window's left below the header strip: its "Auto"
    // tab, then the view's "Midi Automation" switch. Both rows stretch with
    // the panel, so the centres in the forms lie inside the buttons.
    const auto [tabX, tabY] = Centre(FormControlRect("browser_panel.form", 8), 0, HeaderHeight);
    ClickAt(display, host, tabX, tabY);
    const auto [midiX, midiY] = Centre(FormControlRect("browser_automation.form", 19), 0, HeaderHeight);
    ClickAt(display, host, midiX, midiY);

    // Row "CC 7": the eighth row under the list's header, the list 3 pixels
    // inside its frame; dragged onto the header's volume fader.
    const std::vector<int> frame = FormControlRect("browser_automation.form", 5);
    const int rowX = frame[0] + 3 + 20, rowY = HeaderHeight + frame[1] + 3 + SourceRowHeight * 8 + SourceRowHeight / 2;
    const auto [faderX, faderY] = Centre(FormControlRect("inst_header.form", 100), left, top);
    DragInSmallSteps(display, host, rowX, rowY, faderX, faderY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    const std::string bindings = RunPython(ChunkXmlPython(folder + "/out.chunk") + BindingsPython);
    EXPECT_EQ(bindings, "midi_ctrl 7 volume\nend\n");
}
