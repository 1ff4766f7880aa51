// A new user turns a filter up in the instrument editor, under Xvfb, with
// a copy of the build's installation folder and a fresh settings folder,
// on a state whose slot 0 holds the default instrument in full size with a
// 4-pole low-pass in its first group's first insert, that insert's panel
// open: xdotool presses slot 0's edit switch, drags the filter panel's
// cutoff knob up 40 pixels and closes the editor. The saved state holds
// the filter with a higher cutoff than the state it started from.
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

// Python printing the filter type and cutoff of the chunk's first filter.
const std::string FilterPython = R"py(
found = re.search(rb'<Filter type="([^"]*)"[^>]*>\s*<V name="cutoff" value="([^"]*)"/>', xml)
print(found.group(1).decode(), found.group(2).decode()) if found else print('none')
)py";

int Height(const std::string& form, int id)
{
    const std::vector<int> rect = FormControlRect(form, id);
    return rect[3] - rect[1];
}

} // namespace

TEST(VhostFilterPanels, TheCutoffTurnedUpInTheFilterPanelReachesTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_filter_panels");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    // The state: the multi made a state chunk by a render of one note.
    ASSERT_EQ(std::system(("'" VANTREL_FILTER_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    const std::string before = RunPython(ChunkXmlPython(folder + "/start.chunk") + FilterPython);
    ASSERT_EQ(before.substr(0, 8), "lp4pole ") << before;
    const double cutoffBefore = std::stod(before.substr(8));

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the edit view stands 7 pixels in and 37 down.
    const auto [left, top] = OpenSlotZeroEditor(display, host);

    // The group's effect panel follows the tab bar, the source and the
    // group's insert chain; the knob turns where its sub-form's knob sits.
    const int panelTop = top + FormControlRect("inst_edit.form", 9)[3] + Height("inst_edit.form", 7) +
                         Height("inst_edit.form", 19);
    const std::vector<int> knob = FormControlRect("filter_single.form", 2);
    const std::vector<int> dial = FormControlRect("knob_9.form", 1);
    const int x = left + knob[0] + (dial[0] + dial[2]) / 2, y = panelTop + knob[1] + (dial[1] + dial[3]) / 2;
    DragTo(display, host, x, y, x, y - 40);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    const std::string after = RunPython(ChunkXmlPython(folder + "/out.chunk") + FilterPython);
    ASSERT_EQ(after.substr(0, 8), "lp4pole ") << after;
    EXPECT_GT(std::stod(after.substr(8)), cutoffBefore + 0.05) << before << " -> " << after;
}
