// A new user's steps through a bank, a one-line slot, the instrument edit
// header and the master strip, under Xvfb with a fresh settings folder, on
// a state of two rack slots: the default instrument in full size (slot 0)
// and a bank of programs 0 "first" and 2 "third" with its program table
// open (slot 1). xdotool drags the table's cell "001" onto "003", turns
// slot 0's tune knob (the one-line view has none), makes slot 0 one line
// high with its size switch, opens its editor with the edit switch,
// presses undo in the edit header, shows the master strip from the header
// bar, switches its extern sync off and types 140 as the tempo, then
// closes the editor. The saved state holds the two programs swapped, slot
// 0 one line high and its tune as it was (undo took the turn back); the
// settings folder holds the tempo.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros would otherwise take.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The window's pixels inside the rectangle (left, top, right, bottom).
std::vector<unsigned long> PixelsIn(const std::string& display, unsigned long window, const std::vector<int>& rect)
{
    std::vector<unsigned long> pixels;
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return pixels;
    XImage* image = XGetImage(connection, window, rect[0], rect[1], unsigned(rect[2] - rect[0]),
                              unsigned(rect[3] - rect[1]), AllPlanes, ZPixmap);
    if (image != nullptr) {
        for (int y = 0; y < rect[3] - rect[1]; ++y)
            for (int x = 0; x < rect[2] - rect[0]; ++x)
                pixels.push_back(image->f.get_pixel(image, x, y) & 0xFFFFFF);
        image->f.destroy_image(image);
    }
    XCloseDisplay(connection);
    return pixels;
}

std::vector<int> Moved(std::vector<int> rect, int dx, int dy)
{
    return {rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy};
}

int CentreX(const std::vector<int>& rect) { return (rect[0] + rect[2]) / 2; }
int CentreY(const std::vector<int>& rect) { return (rect[1] + rect[3]) / 2; }

// Python printing, from the chunk's XML, the names of slot 1's programs 0
// and 2, slot 0's smallRackUnit and its instrument's tune.
const std::string SlotsPython = R"py(
def container(index):
    return re.search(rb'<V2_Container index="%d".*?</V2_Container>' % index, xml, re.S).group(0)
def program(bank, index):
    found = re.search(rb'<V2_Program index="%d" name="([^"]*)"' % index, bank)
    return found.group(1).decode() if found else '-'
bank, single = container(1), container(0)
small = re.search(rb'<V name="smallRackUnit" value="([^"]*)"/>', single).group(1).decode()
tune = re.search(rb'<V2_Program.*?<V name="tune" value="([^"]*)"/>', single, re.S).group(1).decode()
print(program(bank, 0), program(bank, 2), small, tune)
)py";

} // namespace

TEST(VhostBank, ANewUsersSwapOneLineSlotUndoAndTempoReachTheStateAndTheSettings)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_bank");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string settings = folder + "/settings";

    // The multi, made a state chunk by a render of one note.
    ASSERT_EQ(std::system(("'" VANTREL_BANK_MULTI_PATH "' '" + folder + "/bank.vqm'").c_str()), 0);
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=60, velocity=0, time=120))\n"
              "song.save('" + folder + "/note.mid')\n");
    ASSERT_EQ(std::system(("'" + HostProgram() + "' --quiet --multi '" + folder + "/bank.vqm' --save-state '" +
                           folder + "/bank.chunk' '" + folder + "/note.mid' '" + folder + "/note.wav'")
                              .c_str()),
              0);
    const std::string before = RunPython(ChunkXmlPython(folder + "/bank.chunk") + SlotsPython);
    ASSERT_EQ(before.substr(0, before.rfind(' ')), "first third no") << before;
    const std::string tune = before.substr(before.rfind(' ') + 1);

    EditorRun run(display, {"--settings-dir", settings, "--state", folder + "/bank.chunk", "--save-state",
                            folder + "/out.chunk"},
                  folder + "/errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u) << ReadBytes(folder + "/errors");

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the page's list stands 7 pixels in and 37 down:
    // slot 0's full view (its header and a spacer, 72 rows), then the
    // bank's, whose program table stands at its control 19 with program n
    // in row n / 4 and column n % 4.
    const int rackLeft = WindowWidth(display, host) - 664, rackTop = 51;
    const int listLeft = rackLeft + 7, listTop = rackTop + 37;
    const std::vector<int> table = FormControlRect("bank_view.form", 19);
    const int tableLeft = listLeft + table[0], tableTop = listTop + 72 + table[1];
    const std::vector<int> first = FormControlRect("inst_table.form", 8), third = FormControlRect("inst_table.form", 10);
    DragTo(display, host, tableLeft + CentreX(first), tableTop + CentreY(first), tableLeft + CentreX(third),
           tableTop + CentreY(third));

    // The tune knob, turned while slot 0 is in full size: the one-line
    // view has none. The knob itself stands 9 pixels into the combined
    // control, 21 wide; dragged up, it turns and draws the new value.
    const std::vector<int> combined = Moved(FormControlRect("inst_header.form", 32), listLeft, listTop);
    const std::vector<unsigned long> unturned = PixelsIn(display, host, combined);
    const int knobX = combined[0] + 19, knobY = combined[1] + 19;
    DragTo(display, host, knobX, knobY, knobX, knobY - 40);
    EXPECT_NE(PixelsIn(display, host, combined), unturned) << "the knob did not turn";

    const std::vector<int> size = FormControlRect("inst_header.form", 18);
    ClickAt(display, host, listLeft + CentreX(size), listTop + CentreY(size));
    // One line high now: the one-line view's edit switch opens the editor,
    // whose header takes the rack header bar's place.
    const std::vector<int> edit = FormControlRect("inst_small.form", 1);
    ClickAt(display, host, listLeft + CentreX(edit), listTop + CentreY(edit));
    const std::vector<int> undo = FormControlRect("edit_header.form", 6);
    ClickAt(display, host, rackLeft + CentreX(undo), rackTop + CentreY(undo));

    // "Master" in the full header bar, which stands in the rack column 55
    // pixels in; the strip opens at the top of the rack column. The engine
    // starts following the host's tempo, which disables the tempo field:
    // "Extern Sync" off first, then the field takes the typed value at
    // Return.
    const std::vector<int> master = FormControlRect("header_controls.form", 8);
    ClickAt(display, host, rackLeft + 55 + CentreX(master), CentreY(master));
    const std::vector<int> sync = FormControlRect("master_strip.form", 18);
    ClickAt(display, host, rackLeft + CentreX(sync), rackTop + CentreY(sync));
    const std::vector<int> tempo = FormControlRect("master_strip.form", 7);
    ClickAt(display, host, rackLeft + tempo[2] - 4, rackTop + CentreY(tempo));
    const std::string keys = "DISPLAY=" + display + " xdotool key --window " + std::to_string(host);
    RunCommand(keys + " End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    RunCommand("DISPLAY=" + display + " xdotool type --delay 60 --window " + std::to_string(host) + " 140");
    RunCommand(keys + " Return");
    SettleHost(display, host);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + SlotsPython), "third first yes " + tune)
        << ReadBytes(folder + "/errors");
    const std::string stored = ReadBytes(settings + "/user/settings.conf");
    const size_t at = stored.find("\nmasterTempo=dword:");
    ASSERT_NE(at, std::string::npos) << stored;
    EXPECT_EQ(std::strtoul(stored.c_str() + at + 19, nullptr, 16), 140000u) << stored;
}
