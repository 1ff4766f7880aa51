// A new user's first steps in the browser's Files tab, under Xvfb, on a
// copy of the build's installation folder: the WAVs of the system's test
// sounds copied into a folder that the settings name as quick jump 1, the
// editor opens with the Files tab revealing that folder, and a double
// click on "Front_Center.wav" makes an instrument of it. The saved state
// then holds an instrument with one zone on that WAV.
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

namespace {

// The browser stands at the window's left below the 51 rows of the header
// strip.
constexpr int HeaderHeight = 51;
constexpr const char* SoundFolder = "/usr/share/sounds/alsa";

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
    if (!std::filesystem::exists(std::string(SoundFolder) + "/Front_Center.wav"))
        GTEST_SKIP() << "alsa-utils' sounds are not installed";
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    const std::string folder = TestFolder("vhost_files");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/library");
    const std::string installed = std::filesystem::path(ModulePath()).parent_path().string() + "/install";
    std::filesystem::copy(installed, folder + "/install", std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::directory_iterator(SoundFolder))
        if (entry.path().extension() == ".wav")
            std::filesystem::copy(entry.path(), folder + "/library/" + entry.path().filename().string());

    // Quick jump 1 names the library folder.
    Path library;
    library.SetFromNativeText((folder + "/library/").c_str());
    std::string stored = library.ToStoredText().Text();
    for (size_t at = 0; (at = stored.find('%', at)) != std::string::npos; at += 3)
        stored.replace(at, 1, "%25");
    const std::string settings = folder + "/settings";
    std::filesystem::create_directories(settings + "/user");
    WriteBytes(settings + "/user/settings.conf", "[Vantrel2]\nidxLastBrowserPathFiles=dword:00000000\n"
                                                 "lastBrowserPathFiles_000=sz:" + stored + "\n");

    EditorRun run(display, {"--install-dir", folder + "/install", "--settings-dir", settings, "--save-state",
                            folder + "/out.chunk"},
                  folder + "/errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u) << ReadBytes(folder + "/errors");
    int header = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
    const auto revealed = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!rowShown() && std::chrono::steady_clock::now() < revealed)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(rowShown()) << "the quick jump's folder was never listed";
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
    const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rackNow() == before && std::chrono::steady_clock::now() < loaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(std::chrono::seconds(60)), 0) << ReadBytes(folder + "/errors");

    const std::string zones = RunPython(ChunkXmlPython(folder + "/out.chunk") + R"(
programs = [p for p in re.split(rb'<V2_Program[\s>/]', xml)[1:] if b'Front_Center.wav' in p]
print(len(programs), len(re.findall(rb'<V2_Zone[\s>/]', programs[0])) if programs else 0)
)");
    EXPECT_EQ(zones, "1 1\n") << ReadBytes(folder + "/errors");
}
