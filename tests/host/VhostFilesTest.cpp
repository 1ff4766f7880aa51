// A new user's first steps in the browser's Files tab, under Xvfb, on a
// copy of the build's installation folder: the WAVs of the system's test
// sounds copied into a folder that the settings name as quick jump 1, the
// editor opens with the Files tab revealing that folder, a double click on
// "Front_Center.wav" makes an instrument of it, the row of a saved
// instrument beside them is dragged onto rack slot 3, and the Debian
// SoundFont, chosen by its first letter, goes through "Import" and the
// dialog's "Convert" into the import folders the settings name. The saved
// state then holds an instrument with one zone on that WAV and the saved
// instrument in slot 3, and a converted instrument plays in the host.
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

// The browser stands at the window's left below the 51 rows of the header
// strip.
constexpr int HeaderHeight = 51;
constexpr const char* SoundFolder = "/usr/share/sounds/alsa";
constexpr const char* SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The top of the Files view's list header in the window, found below the
// bar between the tree and the list (its colour in form 51); -1 while the
// window shows no such bar.
int ListHeaderTop(const std::string& display, unsigned long window, const std::string& shot)
{
    RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(window) + " " + shot);
    const std::string found = RunPython("from PIL import Image\n"
                                        "im = Image.open('" + shot + "').convert('RGB')\n"
                                        "bar = [y for y in range(" + std::to_string(HeaderHeight + 50) +
                                        ", im.size[1]) if im.getpixel((100, y)) == (0x3A, 0x41, 0x48)]\n"
                                        "print(bar[0] + 10 if bar else -1)\n");
    return std::atoi(found.c_str());
}

} // namespace

TEST(VhostFiles, ADoubleClickedWavOfTheQuickJumpFolderBecomesAnInstrument)
{
    if (!std::filesystem::exists(std::string(SoundFolder) + "/Front_Center.wav") ||
        !std::filesystem::exists(SoundFont))
        GTEST_SKIP() << "alsa-utils' sounds or the SoundFont are not installed";
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    const std::string folder = TestFolder("vhost_files");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/library");
    CopyInstallation(folder);
    for (const auto& entry : std::filesystem::directory_iterator(SoundFolder))
        if (entry.path().extension() == ".wav")
            std::filesystem::copy(entry.path(), folder + "/library/" + entry.path().filename().string());
    std::filesystem::copy(SoundFont, folder + "/library/TimGM6mb.sf2");
    // A saved instrument, listed right after "Front_Center.wav"; the rack
    // names it after its file when it loads.
    ASSERT_EQ(std::system(("'" VANTREL_SAVED_INSTRUMENT_PATH "' '" + folder + "/library/Front_Keys.vqi'").c_str()), 0);

    // Quick jump 1 names the library folder.
    Path library;
    library.SetFromNativeText((folder + "/library/").c_str());
    std::string stored = library.ToStoredText().Text();
    for (size_t at = 0; (at = stored.find('%', at)) != std::string::npos; at += 3)
        stored.replace(at, 1, "%25");
    const std::string settings = folder + "/settings";
    std::filesystem::create_directories(settings + "/user");
    const auto storedFolder = [](const std::string& native) {
        Path path;
        path.SetFromNativeText(native.c_str());
        std::string text = path.ToStoredText().Text();
        for (size_t at = 0; (at = text.find('%', at)) != std::string::npos; at += 3)
            text.replace(at, 1, "%25");
        return text;
    };
    std::filesystem::create_directories(folder + "/imported/programs");
    std::filesystem::create_directories(folder + "/imported/samples");
    WriteBytes(settings + "/user/settings.conf", "[Vantrel2]\nidxLastBrowserPathFiles=dword:00000000\n"
                                                 "lastBrowserPathFiles_000=sz:" + stored + "\n"
                                                 "vcDestProgramPath=sz:" +
                                                     storedFolder(folder + "/imported/programs/") + "\n"
                                                     "vcDestSamplePath=sz:" +
                                                     storedFolder(folder + "/imported/samples/") + "\n");

    EditorRun run(display, {"--install-dir", folder + "/install", "--settings-dir", settings, "--save-state",
                            folder + "/out.chunk"},
                  folder + "/errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u) << ReadBytes(folder + "/errors");
    int header = -1;
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while ((header = ListHeaderTop(display, host, folder + "/shot.png")) < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GE(header, 0) << "the Files tab was never drawn";
    // Rows of 19 pixels below a header of 19: "..", then the files in
    // byte order, "Front_Center.wav" the first of them. The folder is
    // revealed on the editor's next ticks: the row then shows its name.
    const int row = header + 19 + 19 + 9;
    const auto rowShown = [&] {
        RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(host) + " " + folder +
                   "/shot.png");
        return RunPython("from PIL import Image\n"
                         "im = Image.open('" + folder + "/shot.png').convert('RGB')\n"
                         "print(any(im.getpixel((x, y)) != (0, 0, 0) for x in range(30, 120) for y in range(" +
                         std::to_string(row - 5) + ", " + std::to_string(row + 5) + ")))\n") == "True\n";
    };
    const auto revealed = std::chrono::steady_clock::now() + HangCeiling;
    while (!rowShown() && std::chrono::steady_clock::now() < revealed)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(rowShown()) << "the quick jump's folder was never listed";
    // The saved instrument's row, the one after "Front_Center.wav", dragged
    // onto slot 3 while the rack shows the default multi from its top: the
    // page's list stands 7 pixels in and 37 down, every slot of that multi
    // a bank in full size with its program table closed, 51 rows high.
    const int rackLeft = WindowWidth(display, host) - 664, listTop = HeaderHeight + 37;
    DragInSmallSteps(display, host, 60, row + FileRowHeight, rackLeft + 7 + 300, listTop + 3 * 51 + 25);
    const std::string rackBefore =
        RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(host) + " -crop 664x400+" +
                   std::to_string(WindowWidth(display, host) - 664) + "+" + std::to_string(HeaderHeight) +
                   " +repage rgb:- | md5sum");
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " 60 " +
               std::to_string(row) + " click --repeat 2 --delay 80 1");
    // The instrument loads on the editor's thread: the rack right of the
    // browser changes when it shows there.
    const auto rackNow = [&] {
        return RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(host) +
                          " -crop 664x400+" + std::to_string(WindowWidth(display, host) - 664) + "+" +
                          std::to_string(HeaderHeight) + " +repage rgb:- | md5sum");
    };
    const std::string before = rackBefore;
    const auto loaded = std::chrono::steady_clock::now() + HangCeiling;
    while (rackNow() == before && std::chrono::steady_clock::now() < loaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));


    // The SoundFont, chosen by its first letter (it lists after the
    // files), converted with "Import" and the dialog's "Convert" into the
    // two import folders.
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " 60 " +
               std::to_string(row) + " click 1 key t");
    const int panelWidth = WindowWidth(display, host) - 664;
    // "Import" keeps its share of the row of buttons between "View"'s left
    // edge and the right margin.
    const std::vector<int> view = FormControlRect("browser_files.form", 3);
    const std::vector<int> info = FormControlRect("browser_files.form", 19);
    const std::vector<int> import = FormControlRect("browser_files.form", 24);
    const double scale = double(panelWidth - view[0] - (252 - info[2])) / double(info[2] - view[0]);
    const int importX = view[0] + int((double(import[0] + import[2]) / 2.0 - view[0]) * scale);
    ClickAt(display, host, importX, HeaderHeight + (import[1] + import[3]) / 2);
    const unsigned long dialog = FindWindow(display, run.Pid(), "^Batch Import$");
    ASSERT_NE(dialog, 0u) << ReadBytes(folder + "/errors");
    SettleView(display, dialog);
    const std::vector<int> convert = FormControlRect("batch_import.form", 30);
    ClickAt(display, dialog, (convert[0] + convert[2]) / 2, (convert[1] + convert[3]) / 2);
    // The progress window goes when the conversion ends; the editor's own
    // window stays.
    const auto converted = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    const auto windows = [&] {
        const std::string found = RunCommand("DISPLAY=" + display + " xdotool search --all --onlyvisible --pid " +
                                             std::to_string(run.Pid()) + " --name '.' || true");
        return std::count(found.begin(), found.end(), '\n');
    };
    while (windows() > 1 && std::chrono::steady_clock::now() < converted)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");

    const std::string zones = RunPython(ChunkXmlPython(folder + "/out.chunk") + R"(
programs = [p for p in re.split(rb'<V2_Program[\s>/]', xml)[1:] if b'Front_Center.wav' in p]
print(len(programs), len(re.findall(rb'<V2_Zone[\s>/]', programs[0])) if programs else 0)
)");
    EXPECT_EQ(zones, "1 1\n") << ReadBytes(folder + "/errors");
    const std::string slotThree = RunPython(ChunkXmlPython(folder + "/out.chunk") + R"py(
slot = re.search(rb'<V2_Container index="3"[\s>].*?</V2_Container>', xml, re.S)
names = re.findall(rb'<V2_Program index="\d+" name="([^"]*)"', slot.group(0)) if slot else []
print(b','.join(names).decode())
)py");
    EXPECT_EQ(slotThree, "Front_Keys\n") << ReadBytes(folder + "/errors");

    // The converted patches: our own instrument files in the program folder.
    std::vector<std::string> patches;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "/imported/programs"))
        if (entry.path().extension() == ".vqi")
            patches.push_back(entry.path().string());
    ASSERT_FALSE(patches.empty()) << ReadBytes(folder + "/errors");
    // One of them played by the host: the module's patch loader reads it.
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=60, velocity=0, time=480))\n"
              "song.save('" + folder + "/note.mid')\n");
    std::sort(patches.begin(), patches.end());
    const std::string played = RunCommand("'" + HostProgram() + "' --quiet --tail 1 --patch '" + patches.front() +
                                          "' '" + folder + "/note.mid' '" + folder + "/note.wav' 2>&1; echo status $?");
    EXPECT_TRUE(played.ends_with("status 0\n")) << patches.front() << ": " << played;
    EXPECT_EQ(played.find("could not"), std::string::npos) << played;
}
