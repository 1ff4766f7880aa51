// A new user opens an instrument in the instrument editor, under Xvfb,
// with a copy of the build's installation folder and a fresh settings
// folder, on a state whose slot 0 holds the default instrument in full size
// (the default multi's slots are banks, which open programs from their
// tables and have no edit switch): xdotool presses slot 0's edit switch,
// turns on "Group Editor", turns the instrument insert chain's section bar
// off, turns on "Loop Editor" and closes the editor. The saved state holds
// the instrument's group and loop editors open and its insert chain
// hidden, where the state it started from holds none of it.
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

// Python printing the first instrument's editorOpenGroup, editorOpenSample
// and ifxVisible as the chunk's XML holds them: slot 0's comes first.
const std::string EditorStatePython = R"py(
def value(name):
    found = re.search(rb'<V name="' + name + rb'" value="([^"]*)"/>', xml)
    return found.group(1).decode() if found else 'none'
print(value(b'editorOpenGroup'), value(b'editorOpenSample'), value(b'ifxVisible'))
)py";

} // namespace

TEST(VhostInstEdit, TheEditorsOpenedAndTheSectionHiddenReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_inst_edit");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    // The state: the multi of the default instrument and a bank, made a
    // state chunk by a render of one note.
    ASSERT_EQ(std::system(("'" VANTREL_BANK_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + EditorStatePython), "no no yes\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the page's list, and in edit mode the edit view,
    // stand 7 pixels in and 37 down, the list's first row showing slot 0's
    // header.
    const auto [left, top] = OpenSlotZeroEditor(display, host);

    const auto [groupX, groupY] = Centre("inst_edit.form", 3, left, top);
    ClickAt(display, host, groupX, groupY);
    // With the group editor open the insert chain's bar follows the group
    // editor (as high as its upper part while its start-criteria rows are
    // hidden), the source, the group's chain and the amplifier: its top is
    // one pixel above their bottom.
    int barTop = FormControlRect("inst_edit.form", 9)[3] + FormControlRect("group_editor.form", 2)[3];
    for (int id : {7, 19, 20}) {
        const std::vector<int> rect = FormControlRect("inst_edit.form", id);
        barTop += rect[3] - rect[1];
    }
    const auto [barX, barY] = Centre("inst_separator_inserts.form", 1, left, top + barTop - 1);
    ClickAt(display, host, barX, barY);

    const auto [loopX, loopY] = Centre("inst_edit.form", 2, left, top);
    ClickAt(display, host, loopX, loopY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + EditorStatePython), "yes yes no\n");
}
