// A new user's first steps in the output section, under Xvfb with the real
// editor of vhost: the header's "Outputs" shows the section, "Add Channel"
// adds an output, its strip's "Config" names it "drums", output 0's first
// insert menu chooses "Reverb", "Make Default" saves the outputs and its
// message is confirmed; the state saved when the editor closes and the
// default output configuration of the installation folder hold it all.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/WindowPing.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The height of a form source's form.
int FormHeight(const std::string& form)
{
    std::string text = ReadBytes(std::string(VANTREL_SOURCE_DIR) + "/resources/forms/" + form);
    int width = 0, height = 0;
    const size_t at = text.find("\nsize ");
    EXPECT_NE(at, std::string::npos) << form;
    if (at != std::string::npos) {
        EXPECT_EQ(std::sscanf(text.c_str() + at + 1, "size %d %d", &width, &height), 2);
    }
    return height;
}

struct WindowSize {
    int width = 0, height = 0;
};

WindowSize SizeOf(const std::string& display, unsigned long window)
{
    Display* connection = XOpenDisplay(display.c_str());
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection, window, &attributes);
    XCloseDisplay(connection);
    return {attributes.width, attributes.height};
}

// The window's pixels (children included), row by row.
std::vector<unsigned long> Pixels(const std::string& display, unsigned long window, WindowSize size)
{
    std::vector<unsigned long> pixels;
    Display* connection = XOpenDisplay(display.c_str());
    XImage* image = XGetImage(connection, window, 0, 0, unsigned(size.width), unsigned(size.height), AllPlanes,
                              ZPixmap);
    if (image != nullptr) {
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                pixels.push_back(image->f.get_pixel(image, x, y) & 0xFFFFFF);
        image->f.destroy_image(image);
    }
    XCloseDisplay(connection);
    return pixels;
}

// The bounding box (left, top, right, bottom) of the pixels that differ
// between the two pictures, below the given row.
std::vector<int> ChangedArea(const std::vector<unsigned long>& before, const std::vector<unsigned long>& after,
                             WindowSize size, int fromRow)
{
    std::vector<int> box{size.width, size.height, 0, 0};
    for (int y = fromRow; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const size_t at = size_t(y) * size_t(size.width) + size_t(x);
            if (before[at] == after[at])
                continue;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
        }
    return box;
}

// The area a menu opened over, against the picture before it: looked at
// until it is drawn and its box stays the same between two looks a tick
// apart (a loaded machine draws it late), or a hang's ceiling has passed.
std::vector<int> OpenedArea(const std::string& display, unsigned long window, WindowSize size,
                            const std::vector<unsigned long>& before, int fromRow)
{
    const auto limit = std::chrono::steady_clock::now() + HangCeiling;
    std::vector<int> last;
    for (;;) {
        const std::vector<unsigned long> now = Pixels(display, window, size);
        std::vector<int> area;
        if (now.size() == before.size())
            area = ChangedArea(before, now, size, fromRow);
        const bool drawn = !area.empty() && area[3] > area[1];
        if ((drawn && area == last) || std::chrono::steady_clock::now() > limit)
            return area;
        last = area;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

TEST(VhostOutputs, ANewUsersOutputDrumsAndReverbReachTheStateAndTheDefaultConfiguration)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_outputs");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/install");

    EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", folder + "/out.chunk"},
                  folder + "/errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u) << ReadBytes(folder + "/errors");

    // "Outputs" in the full header bar, which stands in the rack column
    // (the window less the rack's 664 pixels), 55 pixels in.
    const int rackLeft = SizeOf(display, host).width - 664;
    const std::vector<int> outputs = FormControlRect("header_controls.form", 7);
    ClickAt(display, host, rackLeft + 55 + (outputs[0] + outputs[2]) / 2, (outputs[1] + outputs[3]) / 2);

    // The section fills the rack area's bottom, right above the status
    // line: its frame (label 35) holds the row of strips, as high as a
    // strip (249) and the row's bar (14), with 2 pixels above and 3 below,
    // and the form keeps its bottom gap.
    const std::vector<int> frame = FormControlRect("output_module.form", 35);
    const int sectionHeight = frame[1] + 249 + 14 + 5 + (FormHeight("output_module.form") - frame[3]);
    const WindowSize size = SizeOf(display, host);
    const int sectionTop = size.height - FormHeight("status_line.form") - sectionHeight;
    const int rowLeft = rackLeft + frame[0] + 2, rowTop = sectionTop + frame[1] + 2;
    const std::vector<int> add = FormControlRect("output_module.form", 31);
    ClickAt(display, host, rackLeft + (add[0] + add[2]) / 2, sectionTop + (add[1] + add[3]) / 2);

    // The new output's strip follows "st. 1", "st. 2" (53 pixels each) and
    // "surr. 5.1" (73); its Config switch spans the strip's width less 9
    // pixels on each side, at the bottom.
    const int newStripLeft = rowLeft + 53 + 53 + 73;
    ClickAt(display, host, newStripLeft + 26, rowTop + 234);
    const unsigned long dialog = FindWindow(display, run.Pid(), "^Output Configuration$");
    ASSERT_NE(dialog, 0u) << ReadBytes(folder + "/errors");
    SettleView(display, dialog);
    const std::vector<int> name = FormControlRect("output_config.form", 16);
    ClickAt(display, dialog, name[2] - 4, (name[1] + name[3]) / 2);
    const std::string keys = std::to_string(FirstChild(display, dialog));
    RunCommand(Xdotool(display) + " key --window " + keys +
               " End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    RunCommand(Xdotool(display) + " type --delay 60 --window " + keys + " drums");
    RunCommand(Xdotool(display) + " key --window " + keys + " Return");
    SettleView(display, dialog);
    const std::vector<int> ok = FormControlRect("output_config.form", 29);
    ClickAt(display, dialog, (ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2);
    ASSERT_TRUE(WindowGone(display, run.Pid(), "^Output Configuration$"));
    SettleView(display, host);

    // Output 0's first insert menu: its button ends 2 pixels inside the
    // insert row, which ends 7 pixels inside the 53-pixel strip. The menu
    // opens over the window; its rows are found from what changed: "Empty",
    // a separator, thirteen effects ("Reverb" the eleventh) and "filters".
    const std::vector<unsigned long> before = Pixels(display, host, size);
    ClickAt(display, host, rowLeft + 53 - 7 - 2 - 6, rowTop + 39);
    const std::vector<int> menu = OpenedArea(display, host, size, before, 51);
    ASSERT_EQ(menu.size(), 4u);
    // 4 pixels of margin above and below the rows, a 1-pixel shadow.
    const int rows = 16, rowsHeight = menu[3] - menu[1] - 9;
    ASSERT_GT(rowsHeight, 0) << "no menu opened";
    ASSERT_EQ(rowsHeight % rows, 0) << menu[0] << " " << menu[1] << " " << menu[2] << " " << menu[3];
    const int rowHeight = rowsHeight / rows;
    ClickAt(display, host, menu[0] + 20, menu[1] + 4 + 12 * rowHeight + rowHeight / 2);

    // "Make Default", and its message (under the product's caption)
    // confirmed with its one button, centred 16 pixels above its bottom.
    const std::vector<int> makeDefault = FormControlRect("output_module.form", 41);
    RunCommand(Xdotool(display) + " mousemove --window " + std::to_string(host) + " " +
               std::to_string(rackLeft + (makeDefault[0] + makeDefault[2]) / 2) + " " +
               std::to_string(sectionTop + (makeDefault[1] + makeDefault[3]) / 2) + " click 1");
    const unsigned long box = FindWindow(display, run.Pid(), "^Vantrel2$");
    ASSERT_NE(box, 0u) << ReadBytes(folder + "/errors");
    SettleView(display, box);
    const WindowSize boxSize = SizeOf(display, box);
    ClickAt(display, box, boxSize.width / 2, boxSize.height - 16 - 12);
    ASSERT_TRUE(WindowGone(display, run.Pid(), "^Vantrel2$"));

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");

    // The outputs in order with their channel counts, and the kind of
    // output 0's insert 0.
    const std::string outputsPython = R"py(
outputs = re.findall(rb'<Output index="(\d+)" name="([^"]*)"[^>]*>.*?name="numChannels" value="(\d+)".*?</Output>',
                     xml, re.S)
print(' '.join('%s:%s' % (name.decode(), count.decode()) for index, name, count in outputs))
first = re.search(rb'<Output index="0".*?</Output>', xml, re.S).group(0)
effect = re.search(rb'<V2_Effect index="0".*?</V2_Effect>', first, re.S)
print('reverb' if effect is not None and b'<Reverb' in effect.group(0) else 'no reverb')
)py";
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + outputsPython),
              "st. 1:2 st. 2:2 surr. 5.1:6 drums:2 aux 1:2 aux 2:2 aux 3:2 aux 4:2\nreverb\n")
        << ReadBytes(folder + "/errors");

    // The default output configuration: 8 header bytes, then the zlib
    // stream of its XML.
    const std::string configuration = folder + "/install/default/outputs_rtas.cfg";
    ASSERT_TRUE(std::filesystem::exists(configuration));
    EXPECT_EQ(RunPython("import zlib\n"
                        "xml = zlib.decompress(open('" +
                        configuration +
                        "', 'rb').read()[8:])\n"
                        "print(b'name=\"drums\"' in xml)\n"),
              "True\n");
}
