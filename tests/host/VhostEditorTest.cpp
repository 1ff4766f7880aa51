#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XdndSource.h"
#include "tests/support/XvfbSession.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

uint32_t SizeField(const std::string& chunk)
{
    return uint8_t(chunk[0]) | uint8_t(chunk[1]) << 8 | uint8_t(chunk[2]) << 16 | uint32_t(uint8_t(chunk[3])) << 24;
}

} // namespace

TEST(VhostEditor, WithoutADisplayItSaysSoAndFails)
{
    std::string folder = TestFolder("vhost_editor_no_display");
    EditorRun run("", {"--seconds", "30", "--save-state", folder + "/state.chunk"}, folder + "/errors");
    EXPECT_EQ(run.Wait(HangCeiling), 1);
    std::string errors = ReadBytes(folder + "/errors");
    EXPECT_EQ(errors.rfind("vhost: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("display"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder + "/state.chunk"));
}

// The first run ends by time, the second when its window is asked to close;
// each saves the state, and the second saves what the first handed it.
TEST(VhostEditor, EndsByTimeOrCloseRequestAndSavesTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor");
    std::filesystem::create_directories(folder + "/install");

    auto start = std::chrono::steady_clock::now();
    EditorRun timed(display, {"--seconds", "1", "--install-dir", folder + "/install", "--save-state", folder + "/a.chunk"},
                    folder + "/a.errors");
    EXPECT_EQ(timed.Wait(HangCeiling), 0) << ReadBytes(folder + "/a.errors");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, 1.0);
    // The render thread played the plug-in at the clock's pace meanwhile:
    // every block of the run's second, however late the thread ran, and
    // never more than the run's time allows.
    const std::string errors = ReadBytes(folder + "/a.errors");
    const size_t line = errors.rfind('\n', errors.find(" blocks of ")) + 1;
    long long blocks = -1;
    int frames = 0;
    EXPECT_EQ(std::sscanf(errors.c_str() + line, "vhost: %lld blocks of %d frames rendered", &blocks, &frames), 2)
        << errors;
    EXPECT_EQ(frames, 512);
    EXPECT_GE(blocks * 512, 44100);
    EXPECT_LE(double(blocks - 1) * 512, elapsed * 44100);
    std::string first = ReadBytes(folder + "/a.chunk");
    ASSERT_GE(first.size(), 56u);
    EXPECT_EQ(SizeField(first), first.size());

    EditorRun closed(display, {"--state", folder + "/a.chunk", "--install-dir", folder + "/install", "--save-state",
                               folder + "/b.chunk"},
                     folder + "/b.errors");
    std::string found = RunCommand(Xdotool(display) + " search --sync --pid " +
                                   std::to_string(closed.Pid()));
    unsigned long window = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(window, 0u) << found;
    EXPECT_EQ(RunCommand("DISPLAY=" + display + " xdotool getwindowname " + std::to_string(window)), "vhost: Vantrel2\n");
    EXPECT_EQ(closed.Wait(std::chrono::seconds(1)), -1) << "it waits for its window";
    SendCloseRequest(display, window);
    EXPECT_EQ(closed.Wait(HangCeiling), 0) << ReadBytes(folder + "/b.errors");
    EXPECT_EQ(ReadBytes(folder + "/b.chunk"), first);
}

// Options that only rendering a song reads would be ignored by the editor;
// they are refused, before the editor looks for a display, and named.
TEST(VhostEditor, RefusesTheOptionsOfASong)
{
    std::string folder = TestFolder("vhost_editor_song_options");
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
    };
    const Case cases[] = {
        {{"--param", "3=0.5"}, "--param"},
        {{"--tail", "2"}, "--tail"},
        {{"--outputs", "16"}, "--outputs"},
        {{"--seconds", "1", "--paced"}, "--paced"},
        {{"--max-seconds", "60"}, "--max-seconds"},
        {{"--channel", "2", "--param", "1=0"}, "--channel"},
    };
    for (const auto& [arguments, option] : cases) {
        SCOPED_TRACE(option);
        EditorRun run("", arguments, folder + "/errors");
        EXPECT_EQ(run.Wait(HangCeiling), 1);
        std::string errors = ReadBytes(folder + "/errors");
        EXPECT_EQ(errors.rfind("vhost: " + option + " is for rendering a song: not with --editor\n", 0), 0u) << errors;
        EXPECT_NE(errors.find("usage: vhost"), std::string::npos) << errors;
    }
}

// SIGINT and SIGTERM end the editor as a close request does: exit 0 with
// the state saved.
TEST(VhostEditor, SignalsEndItWithTheStateSaved)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_signals");
    std::filesystem::create_directories(folder + "/install");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string saved = folder + "/" + std::to_string(signal) + ".chunk";
        EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", saved}, folder + "/errors");
        std::string found =
            RunCommand(Xdotool(display) + " search --sync --pid " + std::to_string(run.Pid()));
        ASSERT_NE(std::strtoul(found.c_str(), nullptr, 10), 0u) << found;
        kill(run.Pid(), signal);
        EXPECT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");
        std::string chunk = ReadBytes(saved);
        ASSERT_GE(chunk.size(), 56u);
        EXPECT_EQ(SizeField(chunk), chunk.size());
    }
}

// vhost's own window is made in the window system of a display; the
// headless one of the tests shows nothing, so it is refused.
TEST(VhostEditor, RefusesTheHeadlessWindowSystem)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_headless");
    EditorRun run(display, {"--seconds", "30", "--save-state", folder + "/state.chunk"}, folder + "/errors",
                  {"VANTREL_WINDOW=headless"});
    EXPECT_EQ(run.Wait(HangCeiling), 1);
    std::string errors = ReadBytes(folder + "/errors");
    EXPECT_EQ(errors.rfind("vhost: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("headless"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder + "/state.chunk"));
}

// Another program may end the window: destroy it, or cut vhost's
// connection to the server off (as a window manager's "kill" does). Either
// ends the editor as a close request does, also when the window goes as
// soon as it is made, before the plug-in's view could open in it.
TEST(VhostEditor, AWindowEndedByAnotherProgramEndsItWithTheStateSaved)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_ended");
    std::filesystem::create_directories(folder + "/install");
    enum class Ending { Destroyed, DestroyedAsMade, ConnectionCut };
    const struct {
        Ending ending;
        const char* name;
        const char* chunk;
    } cases[] = {
        {Ending::Destroyed, "window destroyed", "destroyed.chunk"},
        {Ending::DestroyedAsMade, "window destroyed as it is made", "destroyed-as-made.chunk"},
        {Ending::ConnectionCut, "connection cut off", "killed.chunk"},
    };
    for (const auto& [ending, name, chunkName] : cases) {
        SCOPED_TRACE(name);
        const std::string saved = folder + "/" + chunkName;
        Display* other = XOpenDisplay(display.c_str());
        ASSERT_NE(other, nullptr);
        // Told of every top-level window the server makes, vhost's being
        // the only one made meanwhile: destroyed on that news, it is gone
        // (all but always) before vhost asks the plug-in for its view, and
        // vhost goes on without one.
        if (ending == Ending::DestroyedAsMade) {
            XSelectInput(other, DefaultRootWindow(other), SubstructureNotifyMask);
            XSync(other, False);
        }
        EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", saved}, folder + "/errors");
        unsigned long window = 0;
        if (ending == Ending::DestroyedAsMade) {
            ASSERT_TRUE(ComesBeforeHang([&] {
                while (window == 0 && XPending(other) > 0) {
                    XEvent event;
                    XNextEvent(other, &event);
                    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(other))
                        window = event.xcreatewindow.window;
                }
                return window != 0;
            }));
        } else {
            std::string found =
                RunCommand(Xdotool(display) + " search --sync --pid " + std::to_string(run.Pid()));
            window = std::strtoul(found.c_str(), nullptr, 10);
            ASSERT_NE(window, 0u) << found;
        }
        if (ending == Ending::ConnectionCut)
            XKillClient(other, window);
        else
            XDestroyWindow(other, window);
        XSync(other, False);
        XCloseDisplay(other);
        EXPECT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");
        std::string chunk = ReadBytes(saved);
        ASSERT_GE(chunk.size(), 56u);
        EXPECT_EQ(SizeField(chunk), chunk.size());
    }
}

namespace {

// The four areas the editor's panels cover in a window of 908 x 640: the
// header along the top, the browser on the left, the rack on the right and
// the status line along the bottom.
struct PanelArea {
    const char* name;
    int left, top, right, bottom;
};
constexpr PanelArea PanelAreas[] = {
    {"header", 0, 0, 908, 40},
    {"browser", 0, 60, 244, 600},
    {"rack", 244, 60, 908, 600},
    {"status", 0, 624, 908, 640},
};
// What the host's window shows where no view covers it, and what an
// editor that never drew shows.
constexpr unsigned long HostFill = 0x404040, Unpainted = 0x000000;

// The window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
std::vector<unsigned long> WindowPixels(Display* connection, Window window, int width, int height)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(connection, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(image->f.get_pixel(image, x, y) & 0xFFFFFF);
    image->f.destroy_image(image);
    return pixels;
}

// Every area shows something drawn: a pixel that is neither the host's
// fill nor unpainted.
bool PanelsDrawn(const std::vector<unsigned long>& pixels, int width, std::string& missing)
{
    missing.clear();
    for (const PanelArea& area : PanelAreas) {
        bool drawn = false;
        for (int y = area.top; y < area.bottom && !drawn; y += 2)
            for (int x = area.left; x < area.right && !drawn; x += 2) {
                unsigned long pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
                drawn = pixel != HostFill && pixel != Unpainted;
            }
        if (!drawn)
            missing += std::string(missing.empty() ? "" : ", ") + area.name;
    }
    return missing.empty();
}

} // namespace

// The editor's window fills the host's at the first stored view size, 908
// x 640, with its four panels drawn; closing the host's window ends vhost
// with the state saved.
TEST(VhostEditor, ShowsTheEditorsPanelsAt908By640AndSavesTheStateWhenClosed)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_panels");
    std::filesystem::create_directories(folder + "/install");
    EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", folder + "/state.chunk"},
                  folder + "/errors");
    std::string found = RunCommand(Xdotool(display) + " search --sync --all --pid " +
                                   std::to_string(run.Pid()) + " --name '^vhost: '");
    unsigned long hostWindow = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(hostWindow, 0u) << found;

    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    // The editor's window appears inside the host's, and the host's takes
    // its size; its panels are drawn at the first ticks.
    Window editor = 0;
    XWindowAttributes host{}, shown{};
    std::vector<unsigned long> pixels;
    std::string missing = "every panel";
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (std::chrono::steady_clock::now() < end) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection, hostWindow, &root, &parent, &children, &count) && count > 0)
            editor = children[0];
        if (children != nullptr)
            XFree(children);
        if (editor != 0 && XGetWindowAttributes(connection, editor, &shown) && shown.map_state == IsViewable &&
            XGetWindowAttributes(connection, hostWindow, &host) && shown.width == 908 && shown.height == 640 &&
            host.width == 908 && host.height == 640) {
            pixels = WindowPixels(connection, editor, shown.width, shown.height);
            if (pixels.size() == size_t(908 * 640) && PanelsDrawn(pixels, 908, missing))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(connection);
    ASSERT_NE(editor, 0u) << "no editor window inside the host's";
    EXPECT_EQ(shown.width, 908);
    EXPECT_EQ(shown.height, 640);
    EXPECT_EQ(host.width, 908) << "the host's window takes the view's size";
    EXPECT_EQ(host.height, 640);
    EXPECT_TRUE(missing.empty()) << "not drawn: " << missing;

    SendCloseRequest(display, hostWindow);
    EXPECT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");
    std::string chunk = ReadBytes(folder + "/state.chunk");
    ASSERT_GE(chunk.size(), 56u);
    EXPECT_EQ(SizeField(chunk), chunk.size());
}

namespace {

// The V2_Program elements of a saved state chunk's patch.
int ProgramsInChunk(const std::string& chunk)
{
    const std::string count = RunPython(ChunkXmlPython(chunk) + R"(
print(len(re.findall(rb'<V2_Program[\s>/]', xml)))
)");
    return std::atoi(count.c_str());
}

} // namespace

// A new user's first steps in the header: "Load/Save", "new instrument",
// the mini view on and off, the window closed. The saved state holds one
// instrument more than the state the editor started with, and the kept
// settings folder holds the mini view off.
TEST(VhostEditor, TheHeadersNewInstrumentAndTheMiniViewSwitchReachTheStateAndTheSettings)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_header");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/install");
    const std::string settings = folder + "/settings";

    // The state as the editor starts.
    EditorRun first(display, {"--seconds", "1", "--install-dir", folder + "/install", "--settings-dir", settings,
                              "--save-state", folder + "/before.chunk"},
                    folder + "/before.errors");
    ASSERT_EQ(first.Wait(HangCeiling), 0) << ReadBytes(folder + "/before.errors");
    ASSERT_TRUE(std::filesystem::exists(settings)) << "the settings folder is kept";
    const int before = ProgramsInChunk(folder + "/before.chunk");

    EditorRun run(display, {"--install-dir", folder + "/install", "--settings-dir", settings, "--save-state",
                            folder + "/after.chunk"},
                  folder + "/after.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The full bar stands in the rack column (the window less the rack's
    // 664 pixels), 55 pixels in; "Load/Save" is its control 1, whose menu
    // opens over it from its top left corner with "new instrument" first.
    const int width = WindowWidth(display, host);
    const int barLeft = width - 664 + 55;
    const std::vector<int> load = FormControlRect("header_controls.form", 1);
    ClickAt(display, host, barLeft + (load[0] + load[2]) / 2, (load[1] + load[3]) / 2);
    ClickAt(display, host, barLeft + load[0] + 30, load[1] + 11);

    // The mini-view switch stands left of the second logo, which keeps 5
    // pixels from the strip's right edge; on, then off again. The mini
    // view shows the rack column alone, in a narrower window.
    std::vector<int> widths;
    for (int turn = 0; turn < 2; ++turn) {
        const int stripWidth = WindowWidth(display, host);
        widths.push_back(stripWidth);
        const std::vector<int> logo = FormControlRect("header_strip.form", 3);
        const std::vector<int> toggle = FormControlRect("header_strip.form", 10);
        const int logoLeft = stripWidth - 5 - (logo[2] - logo[0]);
        const int toggleLeft = logoLeft - 6 - (toggle[2] - toggle[0]);
        ClickAt(display, host, toggleLeft + (toggle[2] - toggle[0]) / 2, (toggle[1] + toggle[3]) / 2);
    }
    widths.push_back(WindowWidth(display, host));
    EXPECT_LT(widths[1], widths[0]) << "the mini view was on";
    EXPECT_EQ(widths[2], widths[0]) << "and off again";

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/after.errors");
    EXPECT_EQ(ProgramsInChunk(folder + "/after.chunk"), before + 1) << "before: " << before;
    const std::string stored = ReadBytes(settings + "/user/settings.conf");
    EXPECT_NE(stored.find("v2PMiniView=dword:00000000"), std::string::npos) << stored;
}

// A new user's session whose sample has moved into a custom search folder:
// the restored state names the sample where it was, the editor shows
// "Samples Missing", xdotool presses "Search Filesystem", the search finds
// the sample below the first active search folder and the dialog ends by
// itself; the state saved when the editor closes names the new place.
TEST(VhostEditor, SamplesMissingFindsAMovedSampleInACustomSearchFolder)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_samples_missing");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/install");
    std::filesystem::create_directories(folder + "/custom/deeper");
    const std::string settings = folder + "/settings";

    // A multi whose instrument plays sine441.wav beside it, its state saved
    // by a render of one note.
    ASSERT_EQ(std::system(("'" VANTREL_SCRIPTED_SINES_PATH "' '" + folder + "/sines.vqm' - -").c_str()), 0);
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', note=69, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=69, velocity=0, time=120))\n"
              "song.save('" + folder + "/note.mid')\n");
    ASSERT_EQ(std::system(("'" + HostProgram() + "' --quiet --multi '" + folder +
                           "/sines.vqm' --save-state '" + folder + "/s.chunk' '" + folder + "/note.mid' '" + folder +
                           "/out.wav'")
                              .c_str()),
              0);
    std::filesystem::rename(folder + "/sine441.wav", folder + "/custom/deeper/sine441.wav");

    // The custom search folders, scope 2, with the one folder.
    Path custom;
    custom.SetFromNativeText((folder + "/custom/").c_str());
    std::string stored = custom.ToStoredText().Text();
    for (size_t at = 0; (at = stored.find('%', at)) != std::string::npos; at += 3)
        stored.replace(at, 1, "%25");
    std::filesystem::create_directories(settings + "/user");
    WriteBytes(settings + "/user/settings.conf", "[Vantrel2]\nsearchDBScope=dword:00000002\n"
                                                 "numSearchDBCustomFolders=dword:00000001\n"
                                                 "searchDBFolderCustom_0000=sz:" +
                                                     stored + "\n");

    EditorRun run(display, {"--state", folder + "/s.chunk", "--install-dir", folder + "/install", "--settings-dir",
                            settings, "--save-state", folder + "/t.chunk"},
                  folder + "/errors");
    const std::string xdotool = Xdotool(display);
    std::string found =
        RunCommand(xdotool + " search --sync --all --pid " + std::to_string(run.Pid()) + " --name '^Samples Missing$'");
    unsigned long dialog = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(dialog, 0u) << found << ReadBytes(folder + "/errors");
    SettleView(display, dialog);
    const std::vector<int> search = FormControlRect("samples_missing.form", 38);
    ClickAt(display, dialog, (search[0] + search[2]) / 2, (search[1] + search[3]) / 2);

    // The dialog ends by itself once the search has found the sample.
    const auto limit = std::chrono::steady_clock::now() + HangCeiling;
    while (RunCommand("DISPLAY=" + display + " xdotool search --all --pid " + std::to_string(run.Pid()) +
                      " --name '^Samples Missing$' || true") != "") {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the dialog stayed";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    found = RunCommand(xdotool + " search --sync --all --pid " + std::to_string(run.Pid()) + " --name '^vhost: '");
    unsigned long host = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(host, 0u) << found;
    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/errors");

    const std::string names = RunPython(ChunkXmlPython(folder + "/t.chunk") + R"(
# Every zone that plays the sample names it at its new place.
named, moved = xml.count(b'sine441'), xml.count(b'deeper')
print('ok' if named > 0 and moved == named else '%d named, %d at the new place' % (named, moved))
)");
    EXPECT_EQ(names, "ok\n") << ReadBytes(folder + "/errors");
}

// A new user shows the aux sends of the first rack page with the rack
// header bar's "AUX" and types a word behind the multi's name, on the
// default multi of a copy of the build's installation folder; the saved
// state holds slots with their aux sends shown, where the editor started
// with none, and the longer name.
TEST(VhostEditor, TheRackHeaderBarsAuxAndATypedNameReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_rack");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CopyInstallation(folder);
    const std::string shownPython = R"(
print(len(re.findall(rb'<V name="auxSendsVisible" value="yes"/>', xml)))
)";

    EditorRun first(display, {"--seconds", "1", "--install-dir", folder + "/install", "--save-state",
                              folder + "/before.chunk"},
                    folder + "/before.errors");
    ASSERT_EQ(first.Wait(HangCeiling), 0) << ReadBytes(folder + "/before.errors");
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/before.chunk") + shownPython), "0\n");

    EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", folder + "/after.chunk"},
                  folder + "/after.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The rack column is the window's right 664 pixels below the 51 rows of
    // the header strip; the rack header bar is at its top left.
    const int rackLeft = WindowWidth(display, host) - 664, rackTop = 51;
    const std::vector<int> aux = FormControlRect("rack_header_bar.form", 19);
    ClickAt(display, host, rackLeft + (aux[0] + aux[2]) / 2, rackTop + (aux[1] + aux[3]) / 2);
    // Then a click behind the multi's name, a word typed and Return; a tick
    // that refreshes the bar while the word is typed must not take it back.
    const std::vector<int> name = FormControlRect("rack_header_bar.form", 6);
    ClickAt(display, host, rackLeft + name[2] - 4, rackTop + (name[1] + name[3]) / 2);
    RunCommand("DISPLAY=" + display + " xdotool type --delay 60 --window " + std::to_string(host) + " Strings");
    RunCommand("DISPLAY=" + display + " xdotool key --window " + std::to_string(host) + " Return");
    SettleHost(display, host);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/after.errors");
    EXPECT_NE(RunPython(ChunkXmlPython(folder + "/after.chunk") + shownPython), "0\n");
    const std::string namePython = R"py(
print(re.search(rb'<V2_Bank name="([^"]*)"', xml).group(1).decode())
)py";
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/after.chunk") + namePython), "vantrel_defStrings\n");
}

// Audio files dragged from a file manager over the rack's empty room: the
// editor's window says it takes drops, takes them, and one new instrument
// of the dropped sample reaches the saved state.
TEST(VhostEditor, AudioFilesDraggedFromAnotherProgramOntoTheRackMakeAnInstrument)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_rack_drop");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CopyInstallation(folder);
    RunPython(R"(
import struct, wave
with wave.open(')" + folder + R"(/dropped_tone.wav', 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(b''.join(struct.pack('<h', 3000 if (i // 50) % 2 else -3000) for i in range(4410)))
)");
    const std::string tonePython = R"(
print(xml.count(b'dropped_tone'))
)";

    EditorRun first(display, {"--seconds", "1", "--install-dir", folder + "/install", "--save-state",
                              folder + "/before.chunk"},
                    folder + "/before.errors");
    ASSERT_EQ(first.Wait(HangCeiling), 0) << ReadBytes(folder + "/before.errors");
    const int before = ProgramsInChunk(folder + "/before.chunk");

    EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", folder + "/after.chunk"},
                  folder + "/after.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);

    // The default multi's views fill the first page of the rack: the drop
    // goes low on the second page ("17-32"), which is empty.
    const std::vector<int> secondPage = FormControlRect("rack_header_bar.form", 16);
    ClickAt(display, host, WindowWidth(display, host) - 664 + (secondPage[0] + secondPage[2]) / 2,
            51 + (secondPage[1] + secondPage[3]) / 2);
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(connection, host, DefaultRootWindow(connection), WindowWidth(display, host) - 300, 520,
                          &rootX, &rootY, &child);
    XCloseDisplay(connection);
    pid_t source = StartXdndDrag({display, host, rootX, rootY, 5, "file://" + folder + "/dropped_tone.wav\r\n", {},
                                  true, false});
    ASSERT_GT(source, 0);
    XdndOutcome outcome = XdndOutcome::Failed;
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (!XdndDragEnded(source, outcome) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(int(outcome), int(XdndOutcome::Taken)) << "0 taken, 1 not taken, 2 refused, 3 no answer, 5 not aware";
    SettleView(display, host);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/after.errors");
    EXPECT_EQ(ProgramsInChunk(folder + "/after.chunk"), before + 1);
    EXPECT_NE(RunPython(ChunkXmlPython(folder + "/after.chunk") + tonePython), "0\n");
}
