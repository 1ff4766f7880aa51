// A new user's first search of the browser's database, under Xvfb on a
// copy of the build's installation folder whose database knows a folder of
// Debian's alsa-utils WAVs: the "Database" tab, its Search button, the
// dialog's "Samples" kind, "Front" typed as the name and Search (the first
// sample search tells that it takes longer), then a double click on the
// first hit of the search result; the saved state then holds an instrument
// on "Front_Center.wav".
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/WindowPing.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace DatabaseRun {

constexpr int HeaderHeight = 51, RackWidth = 664;
constexpr const char* AlsaSounds = "/usr/share/sounds/alsa";

void PutU32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char(value >> (8 * i) & 0xFF));
}

// A path's stored text: "@", the root volume, then each folder by its
// name's length and name; a file name as a file component with an empty
// extension.
std::string StoredFolder(const std::filesystem::path& folder)
{
    std::string text = "@v000";
    for (const auto& part : folder.relative_path()) {
        const std::string name = part.string();
        if (name.empty())
            continue;
        char length[4];
        std::snprintf(length, sizeof length, "%03d", int(name.size()));
        text += "d" + std::string(length) + name;
    }
    return text;
}

std::string StoredFile(const std::string& name)
{
    char length[4];
    std::snprintf(length, sizeof length, "%03d", int(name.size()));
    return "@F-0001" + std::string(length) + "000" + name;
}

// The database file: its header, then one folder record holding a sample
// record for every WAV of the folder, in name order.
std::string DatabaseOver(const std::filesystem::path& folder)
{
    constexpr uint32_t SampleBit = 1u << 27;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string bytes;
    PutU32(bytes, 0xF01034E2);
    PutU32(bytes, 264);
    bytes.resize(2348, '\0');
    const std::string path = StoredFolder(folder);
    PutU32(bytes, 0x24524E2B);
    PutU32(bytes, 0);
    PutU32(bytes, uint32_t(files.size()));
    PutU32(bytes, uint32_t(path.size() + 1));
    PutU32(bytes, SampleBit);
    bytes += path + '\0';
    for (const auto& file : files) {
        const std::string name = StoredFile(file.filename().string());
        PutU32(bytes, 0xE4324E01);
        PutU32(bytes, uint32_t(name.size() + 1));
        PutU32(bytes, SampleBit);
        PutU32(bytes, uint32_t(std::filesystem::file_size(file)));
        PutU32(bytes, 48000);
        PutU32(bytes, 16);
        PutU32(bytes, 1);
        bytes.append(8, '\0');
        bytes += name + '\0';
    }
    return bytes;
}

// Where a row of buttons puts one of them at the panel's width, from the
// rectangles of the row in the form: each keeps its share of the room
// between the first one's left edge and the last one's right margin.
std::vector<int> ButtonAt(const std::string& form, const std::vector<int>& ids, int formWidth, int panelWidth,
                          size_t index)
{
    std::vector<std::vector<int>> rects;
    for (int id : ids)
        rects.push_back(FormControlRect(form, id));
    const int left = rects.front()[0], margin = formWidth - rects.back()[2];
    const double scale = double(panelWidth - left - margin) / double(formWidth - left - margin);
    int x = left;
    double run = left;
    for (size_t i = 0; i < rects.size(); ++i) {
        run += (rects[i][2] - rects[i][0]) * scale;
        const int right = i + 1 == rects.size() ? panelWidth - margin : int(std::trunc(run + 0.5));
        if (i == index)
            return {x, rects[i][1], right, rects[i][3]};
        x = right;
    }
    return {};
}

// The shown window of the name, waiting for it up to the seconds; 0 when
// none came.
unsigned long FindWindowNamed(const std::string& display, const std::string& name,
                              int seconds = int(HangCeiling.count()))
{
    const std::string found = RunCommand("DISPLAY=" + display + " timeout " + std::to_string(seconds) +
                                         " xdotool search --sync --onlyvisible --name '^" + name +
                                         "$' | head -1; true");
    return std::strtoul(found.c_str(), nullptr, 10);
}

// How many colours the window shows in the rectangle: 1 while it is one
// fill; 0 when it cannot be read.
int ColoursIn(const std::string& display, unsigned long window, const std::vector<int>& rect)
{
    const std::string count =
        RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(window) + " -crop " +
                   std::to_string(rect[2] - rect[0]) + "x" + std::to_string(rect[3] - rect[1]) + "+" +
                   std::to_string(rect[0]) + "+" + std::to_string(rect[1]) + " +repage -format %k info: 2>/dev/null");
    return std::atoi(count.c_str());
}

// Waits until the rectangle shows more than one colour; a ceiling only a
// hang reaches.
bool WaitForDrawing(const std::string& display, unsigned long window, const std::vector<int>& rect)
{
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (ColoursIn(display, window, rect) < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ColoursIn(display, window, rect) >= 2;
}

// The width of the editor's browser panel once the window has taken the
// editor's size (it may first show at another); a ceiling only a hang
// reaches, 0 then.
int PanelWidth(const std::string& display, unsigned long window)
{
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (WindowWidth(display, window) <= RackWidth && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::max(WindowWidth(display, window) - RackWidth, 0);
}

void Centre(const std::string& display, unsigned long window, const std::vector<int>& rect, int dx = 0, int dy = 0)
{
    ClickAt(display, window, (rect[0] + rect[2]) / 2 + dx, (rect[1] + rect[3]) / 2 + dy);
}

} // namespace DatabaseRun


TEST(VhostDatabase, TheSamplesFoundForFrontLoadFromTheSearchResult)
{
    ASSERT_TRUE(std::filesystem::exists(std::string(DatabaseRun::AlsaSounds) + "/Front_Center.wav"))
        << "alsa-utils' sounds are missing: scripts/setup installs them";
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_database");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/alsa");
    for (const auto& entry : std::filesystem::directory_iterator(DatabaseRun::AlsaSounds))
        if (entry.path().extension() == ".wav")
            std::filesystem::copy(entry.path(), folder + "/alsa/" + entry.path().filename().string());
    CopyInstallation(folder);
    WriteBytes(folder + "/install/QuickAccess.db", DatabaseRun::DatabaseOver(folder + "/alsa"));

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--save-state",
                   folder + "/out.chunk"},
                  folder + "/errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);
    const int panelWidth = DatabaseRun::PanelWidth(display, host);
    ASSERT_GT(panelWidth, 0) << "the editor never took its size";
    // The browser's "Database" tab, then its view's Search button.
    std::vector<int> tab = DatabaseRun::ButtonAt("browser_panel.form", {2, 6, 4, 9, 8}, 252, panelWidth, 1);
    ASSERT_EQ(tab.size(), 4u);
    const std::vector<int> shownTab = {tab[0], tab[1] + DatabaseRun::HeaderHeight, tab[2],
                                       tab[3] + DatabaseRun::HeaderHeight};
    ASSERT_TRUE(DatabaseRun::WaitForDrawing(display, host, shownTab)) << "the browser's tabs were never drawn";
    DatabaseRun::Centre(display, host, tab, 0, DatabaseRun::HeaderHeight);
    std::vector<int> search = DatabaseRun::ButtonAt("browser_database.form", {18, 22, 11, 19}, 252, panelWidth, 2);
    ASSERT_EQ(search.size(), 4u);
    // The view is made when its tab is first chosen: the button is pressed
    // again until the dialog shows, up to a ceiling only a hang reaches.
    unsigned long dialog = 0;
    for (const auto end = std::chrono::steady_clock::now() + HangCeiling;
         dialog == 0 && std::chrono::steady_clock::now() < end;) {
        DatabaseRun::Centre(display, host, search, 0, DatabaseRun::HeaderHeight);
        dialog = DatabaseRun::FindWindowNamed(display, "Database Search", 5);
    }
    ASSERT_NE(dialog, 0u) << ReadBytes(folder + "/errors");
    const std::vector<int> samples = FormControlRect("database_search.form", 26);
    ASSERT_TRUE(DatabaseRun::WaitForDrawing(display, dialog, samples)) << "the dialog was never drawn";
    DatabaseRun::Centre(display, dialog, samples);
    std::vector<int> name = FormControlRect("database_search_samples.form", 1);
    const std::vector<int> area = FormControlRect("database_search.form", 1);
    DatabaseRun::Centre(display, dialog, name, area[0], area[1]);
    RunCommand("DISPLAY=" + display + " xdotool type --delay 100 Front");
    RunCommand("DISPLAY=" + display + " xdotool key Tab");
    DatabaseRun::Centre(display, dialog, FormControlRect("database_search.form", 22));
    // The notice of the first sample search takes the keys as it shows:
    // once it has answered a ping, Return answers it.
    const unsigned long notice = DatabaseRun::FindWindowNamed(display, "Vantrel2");
    ASSERT_NE(notice, 0u) << "no notice of the first sample search";
    ASSERT_EQ(PingWindow(display, notice), Ping::Answered) << "the notice hangs";
    RunCommand("DISPLAY=" + display + " xdotool key Return");
    ASSERT_TRUE(WindowGone(display, run.Pid(), "^Vantrel2$")) << "Return left the notice up";
    // The flat search result below the button rows: the first row under
    // the list's header, a double click on its name.
    // The flat list takes the tree's place: its frame from the tree
    // frame's top, the list 3 pixels inside, the first row below the
    // header row.
    const std::vector<int> treeFrame = FormControlRect("browser_database.form", 4);
    const int x = treeFrame[0] + 50, y = DatabaseRun::HeaderHeight + treeFrame[1] + 3 + 25;
    ASSERT_TRUE(DatabaseRun::WaitForDrawing(display, host, {x - 20, y - 4, x + 40, y + 4})) << "no search result";
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " " + std::to_string(x) +
               " " + std::to_string(y) + " click --repeat 2 --delay 80 1");
    // The double click's load runs on the editor's next ticks.
    SettleView(display, host);
    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + "print(b'Front_Center.wav' in xml)\n"), "True\n");
}
