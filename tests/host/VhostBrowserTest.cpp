// A new user's first step in the browser, under Xvfb with a fresh settings
// folder, on a copy of the build's installation folder: once the editor
// has drawn the browser's tabs, xdotool clicks "Auto" and closes the
// editor; the settings folder then holds lastBrowserView 4, where a run
// without the click leaves the first view, 0.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The browser stands at the window's left below the 51 rows of the header
// strip, as wide as the window less the rack's 664 pixels.
constexpr int HeaderHeight = 51, RackWidth = 664;

// Where the browser puts a tab at its width: the tabs keep their shares of
// the row between the first tab's left edge and the last tab's right
// margin, as form 128 places them at its width of 252.
std::vector<int> TabAt(int panelWidth, int tabIndex)
{
    const int ids[] = {2, 6, 4, 9, 8};
    std::vector<std::vector<int>> tabs;
    for (int id : ids)
        tabs.push_back(FormControlRect("browser_panel.form", id));
    const int left = tabs[0][0], margin = 252 - tabs[4][2];
    const double scale = double(panelWidth - left - margin) / double(252 - left - margin);
    int x = left;
    double run = left;
    for (int i = 0; i < 5; ++i) {
        run += (tabs[size_t(i)][2] - tabs[size_t(i)][0]) * scale;
        const int right = i == 4 ? panelWidth - margin : int(std::trunc(run + 0.5));
        if (i == tabIndex)
            return {x, tabs[size_t(i)][1], right, tabs[size_t(i)][3]};
        x = right;
    }
    return {};
}

// How many colours the window shows in the rectangle: 1 while it is one
// fill, as before the editor drew there; 0 when it cannot be read.
int ColoursIn(const std::string& display, unsigned long window, const std::vector<int>& rect)
{
    const std::string count =
        RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(window) + " -crop " +
                   std::to_string(rect[2] - rect[0]) + "x" + std::to_string(rect[3] - rect[1]) + "+" +
                   std::to_string(rect[0]) + "+" + std::to_string(rect[1]) + " +repage -format %k info: 2>/dev/null");
    return std::atoi(count.c_str());
}

// The value the settings file holds for lastBrowserView, or "none".
std::string StoredLastView(const std::string& settings)
{
    const std::string stored = ReadBytes(settings + "/user/settings.conf");
    const std::string key = "lastBrowserView=dword:";
    const size_t at = stored.find(key);
    return at == std::string::npos ? "none" : stored.substr(at + key.size(), 8);
}

} // namespace

TEST(VhostBrowser, TheAutoTabClickedIsTheViewTheSettingsKeep)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_browser_tab");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CopyInstallation(folder);

    const std::string untouched = folder + "/untouched";
    EditorRun first(display, {"--seconds", "1", "--install-dir", folder + "/install", "--settings-dir", untouched},
                    folder + "/untouched.errors");
    ASSERT_EQ(first.Wait(HangCeiling), 0) << ReadBytes(folder + "/untouched.errors");
    EXPECT_EQ(StoredLastView(untouched), "00000000");

    const std::string settings = folder + "/settings";
    EditorRun run(display, {"--install-dir", folder + "/install", "--settings-dir", settings},
                  folder + "/errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);
    const int panelWidth = WindowWidth(display, host) - RackWidth;
    std::vector<int> tab = TabAt(panelWidth, 4);
    ASSERT_EQ(tab.size(), 4u);
    tab[1] += HeaderHeight;
    tab[3] += HeaderHeight;
    // The tab shows its caption once the editor has drawn the browser.
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (ColoursIn(display, host, tab) < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(ColoursIn(display, host, tab), 2) << "the browser's tabs were never drawn";

    ClickAt(display, host, (tab[0] + tab[2]) / 2, (tab[1] + tab[3]) / 2);
    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");
    EXPECT_EQ(StoredLastView(settings), "00000004") << ReadBytes(settings + "/user/settings.conf");
}
