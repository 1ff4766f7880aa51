// A new user writes a script in the instrument editor, under Xvfb, with a
// copy of the build's installation folder and a fresh settings folder, on
// a state whose slot 0 holds the default instrument in full size (the
// default multi's slots are banks, which have no edit switch): xdotool
// opens slot 0's editor and its "Script Editor", presses "Edit" of script
// slot 0, types a script whose init callback declares one knob, presses
// "Apply", drags the knob that appears, types the title "demo", sets the
// password "pw" through "Lock with Password" and closes the editor. The
// saved state holds the slot's source ending in a line feed, its title and
// its password; the knob shows in the first cell of the controls area.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Python printing, as Python literals, the first instrument's script slot 0
// source, title and password as the chunk's XML holds them.
const std::string ScriptSlotPython = R"py(
import html
program = xml[xml.find(b'<V2_Program'):]
def value(name):
    found = re.search(rb'<V name="' + name + rb'" value="([^"]*)"/>', program)
    return html.unescape(found.group(1).decode()) if found else None
print(repr(value(b'sourceText')), repr(value(b'description')), repr(value(b'password')))
)py";

// The window's pixels of a rectangle as raw RGB bytes.
std::string Pixels(const std::string& display, unsigned long window, int x, int y, int width, int height)
{
    return RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(window) + " -crop " +
                      std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                      std::to_string(y) + " -depth 8 rgb:-");
}

} // namespace

TEST(VhostScriptEditor, AScriptTypedAppliedTitledAndLockedReachesTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_script_editor");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    ASSERT_EQ(std::system(("'" VANTREL_BANK_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + ScriptSlotPython), "None None None\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);
    const std::string xdotool = "DISPLAY=" + display + " xdotool";

    // The edit view stands 7 pixels into the rack column (the window's
    // right 664 pixels) and 37 below the 51 rows of the header strip; the
    // script slot panel comes first under its tab bar, its controls area
    // (the one-row height while nothing is declared) under the tabs and the
    // editor under the area.
    const auto [left, top] = OpenSlotZeroEditor(display, host);
    const auto [scriptX, scriptY] = Centre("inst_edit.form", 17, left, top);
    ClickAt(display, host, scriptX, scriptY);
    const int panelTop = top + FormControlRect("inst_edit.form", 9)[3];
    const int areaTop = panelTop + 14;
    const auto [slotEditX, slotEditY] = Centre("script_ui_113.form", 9, left, areaTop);
    ClickAt(display, host, slotEditX, slotEditY);
    const int editorTop = areaTop + 53;

    // A click into the text selects the editor; keys reach it from the
    // next tick on.
    const auto [textX, textY] = Centre("script_edit.form", 1, left, editorTop);
    ClickAt(display, host, textX, textY);
    // Line by line: xdotool types a line feed sent to a window as no key
    // at all, so each line ends with the Return key.
    for (const char* line : {"on init", "declare ui_knob $gain (0, 100, 1)", "end on"}) {
        RunCommand(xdotool + " type --delay 40 --window " + std::to_string(host) + " '" + line + "'");
        RunCommand(xdotool + " key --window " + std::to_string(host) + " Return");
    }
    SettleHost(display, host);

    // The first cell of the grid: 72 pixels in, 6 down; a knob sits at its
    // corner in the size of its own form.
    const int cellX = left + 72, cellY = areaTop + 6, knobWidth = 87, knobHeight = 39;
    const std::string before = Pixels(display, host, cellX, cellY, knobWidth, knobHeight);
    const auto [applyX, applyY] = Centre("script_edit.form", 26, left, editorTop);
    ClickAt(display, host, applyX, applyY);
    const std::string after = Pixels(display, host, cellX, cellY, knobWidth, knobHeight);
    ASSERT_EQ(before.size(), size_t(knobWidth * knobHeight * 3));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after != before) << "no knob came into the first cell";
    DragTo(display, host, cellX + knobWidth / 2, cellY + knobHeight / 2, cellX + knobWidth / 2,
           cellY + knobHeight / 2 - 30);

    const auto [titleX, titleY] = Centre("script_edit.form", 16, left, editorTop);
    ClickAt(display, host, titleX, titleY);
    RunCommand(xdotool + " type --delay 40 --window " + std::to_string(host) + " demo");
    RunCommand(xdotool + " key --window " + std::to_string(host) + " Return");
    SettleHost(display, host);

    const auto [lockX, lockY] = Centre("script_edit.form", 21, left, editorTop);
    ClickAt(display, host, lockX, lockY);
    const unsigned long dialog = FindWindow(display, run.Pid(), "^Enter Password$");
    ASSERT_NE(dialog, 0u) << ReadBytes(folder + "/out.errors");
    SettleView(display, dialog);
    for (int field : {16, 17}) {
        const auto [x, y] = Centre("password.form", field, 0, 0);
        ClickAt(display, dialog, x, y);
        // Typed where the focus is: the dialog draws its form in a window
        // inside the one xdotool finds by its title.
        RunCommand(xdotool + " type --delay 40 pw");
        SettleView(display, dialog);
    }
    const auto [okX, okY] = Centre("password.form", 29, 0, 0);
    ClickAt(display, dialog, okX, okY);
    ASSERT_TRUE(WindowGone(display, run.Pid(), "^Enter Password$")) << "the dialog stayed";
    SettleView(display, host);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + ScriptSlotPython),
              "'on init\\ndeclare ui_knob $gain (0, 100, 1)\\nend on\\n' 'demo' 'pw'\n")
        << ReadBytes(folder + "/out.errors");
}
