// A new user adds modulation to the edited group's amplifier under Xvfb,
// with a copy of the build's installation folder and a fresh settings
// folder, on a state whose slot 0 holds the default instrument in full size
// (the default multi's slots are banks without an edit switch): xdotool
// opens slot 0's editor and its "Group Editor", clicks "Create Empty
// Group", double-clicks the new group and types "pads" and Return, turns
// on the amplifier's "Modulation", chooses
// "LFOs" / "sine" on its "add modulator ..." menu, drags the new router
// row's intensity to the left and closes the editor. The saved state holds
// the group "pads" and an LFO (sine) that targets the volume with an
// intensity below 1, where the state it started from holds no modulator.
// A second run starts from a group that plays a stereo sample (the default
// instrument's group has no channels to route): the user turns on "Group
// Start Options", chooses "start on key" and types 36 and 48 into its key
// fields, chooses "time machine" as the source mode, opens "channel
// routing" and left-clicks its first empty cell.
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

// Python printing, for the first internal modulator of the chunk's XML,
// its name, its first target and whether that target's intensity is below
// 1; "none" without one.
const std::string ModulatorPython = R"py(
found = re.search(rb'<V2_IntMod .*?<V name="target" value="([^"]*)"/>\s*'
                  rb'<V name="intensity" value="([^"]*)"/>.*?<V name="name" value="([^"]*)"/>', xml, re.S)
if found:
    print(found.group(3).decode(), found.group(1).decode(), float(found.group(2)) < 1.0)
else:
    print('none')
)py";

int Height(const std::string& form, int id)
{
    const std::vector<int> rect = FormControlRect(form, id);
    return rect[3] - rect[1];
}

// Python printing the first group's first start criterion (mode and key
// range), its playback mode and its routing onto two outputs.
const std::string StartPython = R"py(
group = xml[xml.index(b'<V2_Group '):]
group = group[:group.index(b'</V2_Group>')]
def value(text, name):
    found = re.search(rb'<V name="' + name + rb'" value="([^"]*)"/>', text)
    return found.group(1).decode() if found else 'none'
start = group[group.index(b'<StartCriteria '):] if b'<StartCriteria ' in group else b''
mode = group[group.index(b'<PlaybackMode'):] if b'<PlaybackMode' in group else b''
print(value(start, b'mode'), value(start, b'key_min'), value(start, b'key_max'), value(mode, b'type'),
      value(group, b'outRouting_2'))
)py";

// A menu opens on its button; its items are rows of 16 pixels below a
// margin of 4. The centre of item `index` of the button's menu.
std::pair<int, int> MenuItem(const std::string& form, int id, int left, int top, int index)
{
    const std::vector<int> rect = FormControlRect(form, id);
    return {left + rect[0] + 30, top + rect[1] + 4 + 16 * index + 8};
}

// A double click on the value field, the text typed over its value, and
// Return.
void TypeInto(const std::string& display, unsigned long host, int x, int y, const std::string& text)
{
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " " +
               std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1");
    SettleView(display, host);
    RunCommand("DISPLAY=" + display + " xdotool type --delay 60 " + text);
    RunCommand("DISPLAY=" + display + " xdotool key Return");
    SettleView(display, host);
}

// "DFD   " stands in the source mode menu while the streaming library lies
// beside the module.
bool StreamingLibraryBesideModule()
{
    const std::filesystem::path folder = std::filesystem::path(ModulePath()).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("OV_DFD_", 0) == 0)
            return true;
    return false;
}

} // namespace

TEST(VhostGroupEditor, TheRenamedNewGroupAndTheAmplifiersLfoReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_group_editor");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    ASSERT_EQ(std::system(("'" VANTREL_BANK_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + ModulatorPython), "none\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The edit view stands 7 pixels into the rack column (the window's right
    // 664 pixels) and 37 below the header strip's 51 rows.
    const auto [left, top] = OpenSlotZeroEditor(display, host);

    // The group editor below the view's header: a new empty group, renamed
    // "pads" by a double click on it in the list (its second item).
    const auto [groupX, groupY] = Centre("inst_edit.form", 3, left, top);
    ClickAt(display, host, groupX, groupY);
    const int editorTop = top + FormControlRect("inst_edit.form", 9)[3];
    const auto [createX, createY] = Centre("group_editor.form", 9, left, editorTop);
    ClickAt(display, host, createX, createY);
    const std::vector<int> list = FormControlRect("group_editor.form", 36);
    const std::string at = " mousemove --window " + std::to_string(host) + " " + std::to_string(left + list[0] + 197) +
                           " " + std::to_string(editorTop + list[1] + 10);
    RunCommand("DISPLAY=" + display + " xdotool" + at + " click --repeat 2 --delay 80 1");
    SettleView(display, host);
    RunCommand("DISPLAY=" + display + " xdotool type --delay 60 pads");
    RunCommand("DISPLAY=" + display + " xdotool key Return");
    SettleView(display, host);

    // Below the group editor (its upper part while the start options are
    // off): the source, the group's insert chain, then the amplifier; its
    // rows, and the add row last, below it.
    const int ampTop = editorTop + FormControlRect("group_editor.form", 2)[3] + Height("inst_edit.form", 7) +
                       Height("inst_edit.form", 19);
    const auto [modX, modY] = Centre("group_amp.form", 9, left, ampTop);
    ClickAt(display, host, modX, modY);

    const int rowTop = ampTop + Height("inst_edit.form", 20);
    const std::vector<int> add = FormControlRect("router_add.form", 23);
    ClickAt(display, host, left + (add[0] + add[2]) / 2, rowTop + (add[1] + add[3]) / 2);
    // The menu opens on the button: "External Sources", then "LFOs", one
    // row of 16 pixels each; "sine" heads the sub-menu beside it.
    const int lfosX = left + add[0] + 22, lfosY = rowTop + add[1] + 4 + 16 + 8;
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " " +
               std::to_string(lfosX) + " " + std::to_string(lfosY));
    SettleView(display, host);
    ClickAt(display, host, lfosX + 120, lfosY);

    // The new row takes the add row's place; its intensity dragged left.
    const auto [faderX, faderY] = Centre("router_row.form", 2, left, rowTop);
    DragTo(display, host, faderX, faderY, faderX - 60, faderY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    const std::string saved = ChunkXmlPython(folder + "/out.chunk");
    EXPECT_EQ(RunPython(saved + ModulatorPython), "LFO (sine) volume True\n");
    EXPECT_EQ(RunPython(saved + "print(b'<V2_Group index=\"1\" name=\"pads\"' in xml)\n"), "True\n");
}

TEST(VhostGroupEditor, TheKeyRangeTheSourceModeAndTheRoutedCellReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_group_start");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    // The group of the one zone takes the sample's two channels, routed one
    // to one onto the instrument's two outputs: channel 0 onto output 0 and
    // channel 1 onto output 1, each at 0 dB (code 4).
    RunCommand("sox -n -r 44100 -c 2 -b 16 '" + folder + "/stereo.wav' synth 0.5 sine 440");
    ASSERT_EQ(std::system(("'" VANTREL_WAVE_ZONE_MULTI_PATH "' '" + folder + "/stereo.wav' '" + folder +
                           "/start.vqm'")
                              .c_str()),
              0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + StartPython),
              "none none none none 00000000000000040000000000000040\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    const auto [left, top] = OpenSlotZeroEditor(display, host);
    // The multi opens with the zone's loop editor, which would stand between
    // the group editor and the source: closed first.
    const auto [loopX, loopY] = Centre("inst_edit.form", 2, left, top);
    ClickAt(display, host, loopX, loopY);
    const auto [groupX, groupY] = Centre("inst_edit.form", 3, left, top);
    ClickAt(display, host, groupX, groupY);

    // The start options open row 0 below the editor's upper part.
    const int editorTop = top + FormControlRect("inst_edit.form", 9)[3];
    const auto [optionsX, optionsY] = Centre("group_editor.form", 30, left, editorTop);
    ClickAt(display, host, optionsX, optionsY);
    const int rowTop = editorTop + FormControlRect("group_editor.form", 34)[1];
    const auto [criterionX, criterionY] = Centre("start_criteria_row.form", 23, left, rowTop);
    ClickAt(display, host, criterionX, criterionY);
    const auto [onKeyX, onKeyY] = MenuItem("start_criteria_row.form", 23, left, rowTop, 1);
    ClickAt(display, host, onKeyX, onKeyY);
    // The row's key fields stand in its sub-form.
    const std::vector<int> fields = FormControlRect("start_criteria_row.form", 16);
    const auto [lowX, lowY] = Centre("start_criteria_key.form", 61, left + fields[0], rowTop + fields[1]);
    TypeInto(display, host, lowX, lowY, "36");
    const auto [highX, highY] = Centre("start_criteria_key.form", 60, left + fields[0], rowTop + fields[1]);
    TypeInto(display, host, highX, highY, "48");

    // With one criterion set the editor shows rows 0 and 1 and ends below
    // row 1's separator; the source follows it.
    const int sourceTop = editorTop + FormControlRect("group_editor.form", 33)[3];
    const auto [modeX, modeY] = Centre("group_source_13.form", 16, left, sourceTop);
    ClickAt(display, host, modeX, modeY);
    // "sampler", "DFD" while it streams, the separator, "tone machine",
    // "time machine".
    const int timeMachine = StreamingLibraryBesideModule() ? 4 : 3;
    const auto [timeX, timeY] = MenuItem("group_source_13.form", 16, left, sourceTop, timeMachine);
    ClickAt(display, host, timeX, timeY);

    // Below the source (of the same height in every mode): the group's
    // insert chain, the amplifier, and the routing panel below it once
    // opened.
    const int ampTop = sourceTop + Height("inst_edit.form", 7) + Height("inst_edit.form", 19);
    const auto [routingX, routingY] = Centre("group_amp.form", 21, left, ampTop);
    ClickAt(display, host, routingX, routingY);
    const int mixTop = ampTop + Height("inst_edit.form", 20);
    const std::vector<int> matrix = FormControlRect("up_down_mix.form", 19);
    // The first empty cell: channel 0 onto output 1.
    const auto [cellX, cellY] = Centre("up_down_mix_matrix.form", 1001, left + matrix[0], mixTop + matrix[1]);
    ClickAt(display, host, cellX, cellY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + StartPython),
              "on_key 36 48 time_machine 00000000000000040000000000000044\n");
}
