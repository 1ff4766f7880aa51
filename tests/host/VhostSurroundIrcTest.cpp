// A new user edits the surround panner and the convolution of an
// instrument, under Xvfb, with a copy of the build's installation folder:
// the state's slot 0 holds the default instrument with a surround panner of
// two sources in its first insert and a convolution without impulse in its
// first send, both panels open, and the browser's Files tab shows the
// folder of a WAV file through quick jump 1. xdotool presses the slot's edit
// switch and scrolls the edit view to its end; source 1 is found by its
// picture in the speaker field and dragged down and left; the WAV's row of
// the Files tab is clicked and dragged onto the convolution's display; the
// editor closes. The saved state holds source 1 at its new place and the
// impulse file.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Python printing source 1's place and whether the impulse file is named.
const std::string SurroundStatePython = R"py(
def value(name):
    found = re.search(rb'<V name="' + name + rb'" value="([^"]*)"/>', xml)
    return found.group(1).decode() if found else 'none'
print('%.2f %.2f %d' % (float(value(b'src_01_x')), float(value(b'src_01_y')), xml.count(b'dropped_ir')))
)py";

// Python printing the centres of the source pictures (discs filled with
// 0x95D4DC, 16 pixels across) in a screenshot given as ImageMagick's text
// listing, from left to right.
const std::string SourceDiscsPython = R"py(
import re, subprocess, sys
listing = subprocess.run(['convert', sys.argv[1], 'txt:-'], capture_output=True, text=True).stdout
points = set()
for line in listing.splitlines():
    found = re.match(r'(\d+),(\d+): .*#95D4DC', line)
    if found:
        points.add((int(found.group(1)), int(found.group(2))))
blobs = []
while points:
    stack = [points.pop()]
    blob = []
    while stack:
        x, y = stack.pop()
        blob.append((x, y))
        # A source's number may cut its disc in two: neighbours up to
        # three pixels apart belong together.
        for n in ((x + dx, y + dy) for dx in range(-3, 4) for dy in range(-3, 4)):
            if n in points:
                points.remove(n)
                stack.append(n)
    xs = [p[0] for p in blob]
    ys = [p[1] for p in blob]
    if 60 <= len(blob) <= 200 and max(xs) - min(xs) <= 15 and max(ys) - min(ys) <= 15:
        blobs.append(((min(xs) + max(xs) + 1) // 2, (min(ys) + max(ys) + 1) // 2))
print(' '.join('%d %d' % b for b in sorted(blobs)))
)py";

} // namespace

TEST(VhostSurroundIrc, TheMovedSourceAndTheDroppedImpulseReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_surround_irc");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/library");
    WriteFilesQuickJump(folder + "/settings", folder + "/library/");
    CopyInstallation(folder);

    RunPython("import numpy as np, soundfile as sf\n"
              "t = np.arange(11025) / 44100.0\n"
              "noise = np.random.RandomState(3).uniform(-1, 1, len(t)) * np.exp(-t * 12)\n"
              "sf.write('" + folder + "/library/dropped_ir.wav', np.stack([noise, noise], 1), 44100, "
              "subtype='PCM_16')\n");
    ASSERT_EQ(std::system(("'" VANTREL_SURROUND_MULTI_PATH "' '" + folder + "/start.vqm' surround").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/start.chunk") + SurroundStatePython), "0.70 0.30 0\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // Slot 0's header in the rack column's first row; the edit view then
    // stands there, scrolled to its end by the wheel.
    const int width = WindowWidth(display, host);
    const std::vector<int> edit = FormControlRect("inst_header.form", 1);
    ClickAt(display, host, width - 664 + 7 + (edit[0] + edit[2]) / 2, 51 + 37 + (edit[1] + edit[3]) / 2);
    const std::string window = " --window " + std::to_string(host);
    RunCommand("DISPLAY=" + display + " xdotool mousemove" + window + " " + std::to_string(width - 332) + " 300");
    for (int i = 0; i < 40; ++i)
        RunCommand("DISPLAY=" + display + " xdotool click 5");
    SettleHost(display, host);

    // The two sources, 0 at x 0.3 and 1 at x 0.7 of the field.
    RunCommand("DISPLAY=" + display + " import -silent -window " + std::to_string(host) + " '" + folder +
               "/field.png'");
    std::ofstream(folder + "/discs.py") << SourceDiscsPython;
    std::istringstream discs(RunCommand("/usr/bin/python3 '" + folder + "/discs.py' '" + folder + "/field.png'"));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(discs >> x0 >> y0 >> x1 >> y1) << "the sources' pictures are not in the window";
    ASSERT_EQ(y0, y1);
    ASSERT_GT(x1, x0);
    DragTo(display, host, x1, y1, x1 - 30, y1 + 40);

    // The field (form 112's control 1) puts a source's picture centre at
    // its left + 2 + trunc(133 x) + 12 and its top + 2 + trunc(141 y) + 8,
    // for the 24 x 16 speaker and 16 x 16 source pictures; the send's
    // panel stands 267 pixels below the insert's (the panel, the send
    // section's bar and its chain), with its display at form 75's
    // control 66.
    const int panelLeft = x0 - (2 + 39 + 12) - 266, panelTop = y0 - (2 + 42 + 8) - 8;
    const std::vector<int> display66 = FormControlRect("effect_convolution.form", 66);
    const int impulseX = panelLeft + (display66[0] + display66[2]) / 2;
    const int impulseY = panelTop + 267 + (display66[1] + display66[3]) / 2;
    // The WAV, the folder's only file, selected with a click on its row and
    // dragged from there.
    const int row = WaitForFileRows(display, host, folder + "/shot.png");
    ASSERT_GE(row, 0) << "the quick jump's folder was never listed";
    ClickAt(display, host, 60, row);
    DragInSmallSteps(display, host, 60, row, impulseX, impulseY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    std::istringstream state(RunPython(ChunkXmlPython(folder + "/out.chunk") + SurroundStatePython));
    float x = 0.0f, y = 0.0f;
    int named = 0;
    ASSERT_TRUE(state >> x >> y >> named);
    EXPECT_LT(x, 0.6f) << "source 1 moved left";
    EXPECT_GT(y, 0.4f) << "source 1 moved down";
    EXPECT_GE(named, 1) << "the impulse file is the convolution's";
}
