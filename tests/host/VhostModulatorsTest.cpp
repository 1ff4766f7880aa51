// A new user edits three modulators in the instrument editor, under Xvfb,
// with a copy of the build's installation folder and a fresh settings
// folder, on a state whose slot 0 holds the default instrument in full
// size, its first group's modulators shown: an AHDSR envelope on the
// volume, a flexible envelope on the pitch and a step modulator on the pan.
// xdotool presses slot 0's edit switch, scrolls the edit view to its end,
// drags the AHDSR panel's "Attack" knob up, right-clicks empty space of the
// flexible envelope's editor, paints a line over the step editor and
// closes the editor. The saved state holds the longer attack, one more
// envelope stage and the painted steps.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace VhostModulatorsTesting {

// Python printing the AHDSR's attack, the flexible envelope's last stage
// and the step modulator's step count and first 16 steps.
const std::string ModulatorsPython = R"py(
text = xml.decode('latin1')
ahdsr = re.search(r'<Envelope type="ahdsr"[^>]*>.*?<V name="attack" value="([^"]*)"', text, re.S)
flexible = re.search(r'<Envelope type="zf3"[^>]*>\s*<V name="releaseEnd" value="([^"]*)"', text, re.S)
steps = re.search(r'<Arpegg[^>]*>(.*?)</Arpegg>', text, re.S)
values = dict(re.findall(r'<V name="step_(\d+)" value="([^"]*)"', steps.group(1))) if steps else {}
print(ahdsr.group(1) if ahdsr else 'none', flexible.group(1) if flexible else 'none',
      ' '.join(values.get(str(i), '0') for i in range(16)))
)py";

struct Modulators {
    double attack = 0.0;
    int releaseEnd = -1;
    std::vector<double> steps;
};

Modulators Read(const std::string& chunk)
{
    std::istringstream in(RunPython(ChunkXmlPython(chunk) + ModulatorsPython));
    Modulators read;
    in >> read.attack >> read.releaseEnd;
    double step = 0.0;
    while (in >> step)
        read.steps.push_back(step);
    return read;
}

// A form's size line: width and height.
std::pair<int, int> FormSize(const std::string& form)
{
    const std::string text = ReadBytes(std::string(VANTREL_SOURCE_DIR) + "/resources/forms/" + form);
    const size_t at = text.find("\nsize ");
    std::istringstream in(at == std::string::npos ? std::string() : text.substr(at + 1, 32));
    std::string word;
    int width = 0, height = 0;
    in >> word >> width >> height;
    return {width, height};
}

int WindowHeight(const std::string& display, unsigned long window)
{
    const std::string shell =
        RunCommand("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + std::to_string(window));
    const size_t at = shell.find("HEIGHT=");
    return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + 7);
}

} // namespace VhostModulatorsTesting

TEST(VhostModulators, AttackStageAndStepsEditedInTheirPanelsReachTheState)
{
    using namespace VhostModulatorsTesting;
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_modulators");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    ASSERT_EQ(std::system(("'" VANTREL_MODULATOR_MULTI_PATH "' '" + folder + "/start.vqm'").c_str()), 0);
    ASSERT_EQ(SaveStartState(folder), 0);
    const Modulators before = Read(folder + "/start.chunk");
    ASSERT_EQ(before.releaseEnd, 2);
    ASSERT_EQ(before.steps.size(), 16u);

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/start.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the edit view stands 7 pixels in and 37 down.
    const auto [left, top] = OpenSlotZeroEditor(display, host);
    // Scrolled to its end, the view's last rows are the three panels and
    // the closing strip, which end 26 rows above the window's bottom, over
    // the status line.
    const std::string wheel = "DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " " +
                              std::to_string(left + 316) + " 400 click 5";
    for (int i = 0; i < 40; ++i)
        RunCommand(wheel);
    SettleHost(display, host);
    const int end = WindowHeight(display, host) - 26 - FormSize("inst_edit_closing.form").second;
    const int stepTop = end - FormSize("modulator_step.form").second;
    const int flexTop = stepTop - FormSize("modulator_flex.form").second;
    const int ahdsrTop = flexTop - FormSize("modulator_ahdsr.form").second;

    // The attack knob turns where its sub-form's dial sits.
    const std::vector<int> knob = FormControlRect("modulator_ahdsr.form", 2);
    const std::vector<int> dial = FormControlRect("knob_9.form", 1);
    const int x = left + knob[0] + (dial[0] + dial[2]) / 2, y = ahdsrTop + knob[1] + (dial[1] + dial[3]) / 2;
    DragTo(display, host, x, y, x, y - 40);

    // A right click above the curve, three quarters into the editor,
    // inserts a breakpoint there.
    const std::vector<int> envelope = FormControlRect("modulator_flex.form", 1);
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(host) + " " +
               std::to_string(left + envelope[0] + (envelope[2] - envelope[0]) * 3 / 4) + " " +
               std::to_string(flexTop + envelope[1] + 20) + " click 3");
    SettleView(display, host);

    // A line painted across the steps, a fifth of the way down.
    const std::vector<int> steps = FormControlRect("modulator_step.form", 3);
    const int paintY = stepTop + steps[1] + (steps[3] - steps[1]) / 5;
    DragInSmallSteps(display, host, left + steps[0] + 3, paintY, left + steps[2] - 3, paintY);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    const Modulators after = Read(folder + "/out.chunk");
    EXPECT_GT(after.attack, before.attack) << before.attack << " -> " << after.attack;
    EXPECT_EQ(after.releaseEnd, before.releaseEnd + 1);
    ASSERT_EQ(after.steps.size(), 16u);
    // Every step takes the line's value: well above the middle, all alike.
    for (size_t i = 0; i < after.steps.size(); ++i) {
        EXPECT_GT(after.steps[i], 0.3) << i;
        EXPECT_NEAR(after.steps[i], after.steps[0], 0.05) << i;
    }
}
