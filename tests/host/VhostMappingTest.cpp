// A new user maps samples in the mapping editor, under Xvfb, with a copy of
// the build's installation folder and a fresh settings folder, on a state
// whose slot 0 holds the default instrument (one group, no zones) in full
// size: xdotool presses slot 0's edit switch and turns on "Mapping
// Editor"; the browser's Files tab shows a copy of the WAV files of the
// system's sound folder through quick jump 1, where the first three rows
// are selected with a click and a Shift-click and dragged onto the map at
// key 36, at the height that makes zones three keys wide; a click on an
// empty place, a click on the first new zone, its right border dragged two
// keys right, "List View" turned on and the editor closed. The saved state
// holds exactly the zones 36..40, 39..41 and 42..44 on those samples, and
// the instrument's list mode.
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

// Python printing each zone's low key, high key and sample file name, one
// zone a line, then the instrument's list mode.
const std::string ZonesPython = R"py(
def value(block, name):
    found = re.search(rb'<V name="' + name + rb'" value="([^"]*)"/>', block)
    return found.group(1).decode() if found else 'none'
for zone in re.findall(rb'<V2_Zone .*?</V2_Zone>', xml, re.S):
    sample = re.search(rb'([A-Za-z_]+\.wav)', zone)
    print(value(zone, b'lowKey'), value(zone, b'highKey'), sample.group(1).decode() if sample else 'none')
print(value(xml, b'mapEditListMode'))
)py";

const char* const SoundFolder = "/usr/share/sounds/alsa";
const char* const Sounds[] = {"Front_Center.wav", "Front_Left.wav", "Front_Right.wav"};

} // namespace

TEST(VhostMapping, SamplesDroppedOnTheMapBecomeZonesThatTheUserEdits)
{
    for (const char* sound : Sounds)
        if (!std::filesystem::exists(std::string(SoundFolder) + "/" + sound))
            GTEST_SKIP() << "the system's sound files are missing";
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_mapping");
    std::filesystem::remove_all(folder);
    // The system's sounds; the three dragged are the first in byte order.
    std::filesystem::create_directories(folder + "/library");
    for (const auto& entry : std::filesystem::directory_iterator(SoundFolder))
        if (entry.path().extension() == ".wav")
            std::filesystem::copy(entry.path(), folder + "/library/" + entry.path().filename().string());
    WriteFilesQuickJump(folder + "/settings", folder + "/library/");
    CopyInstallation(folder);

    // The state: the multi of the default instrument and a bank, made a
    // state chunk by a render of one note.
    ASSERT_EQ(std::system(("'" VANTREL_BANK_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + ZonesPython), "no\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the edit view stands 7 pixels in and 37 down, and
    // the mapping editor, the first panel shown, right under its tab bar.
    const auto [left, top] = OpenSlotZeroEditor(display, host);
    const auto [mapX, mapY] = Centre("inst_edit.form", 1, left, top);
    ClickAt(display, host, mapX, mapY);

    // The zone map form fills the map area 60 of the panel; its scroll
    // bars (15 pixels) take its right and bottom edges, and the keyboard
    // strip (43 pixels high) stands 14 pixels above the bottom of what is
    // left. Keys are 6 pixels wide at the first zoom; dropped zones are
    // trunc(13 × spread + 0.5) keys wide, spread being the height above
    // the strip over the map's height.
    const int panelTop = top + FormControlRect("inst_edit.form", 9)[3];
    const std::vector<int> area = FormControlRect("map_editor.form", 60);
    const int mapLeft = left + area[0], mapTop = panelTop + area[1];
    const int stripTop = (area[3] - area[1]) - 15 - 43 - 14;
    const int keyWidth = 6;
    const auto keyX = [&](int key) { return mapLeft + key * keyWidth + keyWidth / 2; };
    // Spread 3 / 13: three keys.
    const int dropY = mapTop + stripTop - stripTop * 3 / 13;

    const int row = WaitForFileRows(display, host, folder + "/shot.png");
    ASSERT_GE(row, 0) << "the quick jump's folder was never listed";
    ClickAt(display, host, 60, row);
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " 60 " +
               std::to_string(row + 2 * FileRowHeight) + " keydown shift click 1 keyup shift");
    SettleView(display, host);
    DragInSmallSteps(display, host, 60, row, keyX(36), dropY);

    // An empty place deselects; the first zone (keys 36..38 over every
    // velocity) is then selected alone and its right border, the last
    // pixel column of key 38, dragged two keys right.
    const int middleY = mapTop + stripTop / 2;
    ClickAt(display, host, keyX(100), middleY);
    ClickAt(display, host, keyX(37), middleY);
    const int border = mapLeft + 39 * keyWidth - 1;
    DragTo(display, host, border, middleY, border + 2 * keyWidth, middleY);

    const auto [listX, listY] = Centre("map_editor.form", 4, left, panelTop);
    ClickAt(display, host, listX, listY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + ZonesPython),
              "36 40 Front_Center.wav\n39 41 Front_Left.wav\n42 44 Front_Right.wav\nyes\n");
}
