/*
 * Runs the host program's editor as a child process and works it from outside, through X11
 * connections, xdotool commands and short Python scripts. A session starts with an EditorRun,
 * whose process id leads FindEditorWindow to the window; the other helpers take that window and
 * the display name, so no state is shared beyond these. Input helpers send a step and then ping
 * the editor's view, so that the next step meets an editor that has finished the last one.
 * Positions come from form sources or from a screenshot.
 */
#include "tests/host/EditorSession.h"

#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/WindowPing.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

// posix_spawn wants null-ended arrays of char pointers, and these point into the strings of
// `words` and `variables`. Both vectors must therefore be complete before their pointers are
// gathered: a later push_back could move the strings and leave the pointers dangling.
EditorRun::EditorRun(const std::string& display, const std::vector<std::string>& arguments, const std::string& errors,
                     const std::vector<std::string>& environment)
{
    std::vector<std::string> words{HostProgram(), "--editor"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        // An inherited DISPLAY must not reach the child beside the one added below, and with an
        // empty `display` the child must have none. rfind with position 0 tests the start of the
        // text alone.
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("VANTREL_WINDOW=", 0) != 0)
            variables.push_back(text);
    }
    if (!display.empty())
        variables.push_back("DISPLAY=" + display);
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error goes to the `errors` file, emptied first so that it holds this
    // run's output alone.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // EXPECT and not ASSERT, as ASSERT returns from the function and a constructor does not allow
    // that. posix_spawn does not search PATH, so argv[0] has to be the program's path.
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
}

EditorRun::~EditorRun()
{
    // Wait sets pid_ to -1 once it has collected the child. The guard matters: kill with -1 would
    // signal every process the user may signal. The waitpid after the kill keeps the dead child
    // from staying a zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Asks every 20 ms without blocking, so that a hanging child cannot hold the test past the limit.
// A child ended by a signal gives -1 too, the same as one still running.
int EditorRun::Wait(std::chrono::seconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The system may give a collected process id to another process, so the destructor
            // must not signal it any more.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// The message carries WM_DELETE_WINDOW as the first long of a WM_PROTOCOLS client message, hence
// format 32. ASSERT leaves this function alone when the display does not open; the calling test
// goes on, marked as failed.
void SendCloseRequest(const std::string& display, unsigned long window)
{
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected. XSync then waits until the server has handled
    // it.
    XSendEvent(connection, window, False, NoEventMask, &message);
    XSync(connection, False);
    XCloseDisplay(connection);
}

std::vector<int> FormControlRect(const std::string& form, int id)
{
    std::string text = ReadBytes(std::string(VANTREL_SOURCE_DIR) + "/resources/forms/" + form);
    // The line break before and the space after make the number match whole: id 1 does not find
    // "control 12 ".
    const std::string opening = "\ncontrol " + std::to_string(id) + " ";
    size_t at = text.find(opening);
    EXPECT_NE(at, std::string::npos) << form << " control " << id;
    // EXPECT lets the function go on, and npos must not become an offset into the text. Callers
    // get an empty rectangle in a test that has already failed.
    if (at == std::string::npos)
        return {0, 0, 0, 0};
    at = text.find("rect ", at);
    std::vector<int> rect(4);
    EXPECT_EQ(std::sscanf(text.c_str() + at, "rect %d %d %d %d", &rect[0], &rect[1], &rect[2], &rect[3]), 4);
    return rect;
}

// The script skips the first 56 bytes and looks for zlib streams byte by byte: a start is 0x78
// with the two bytes, read as one number, divisible by 31, as 0x789C = 30876 = 31 * 996. A
// complete stream is added to `xml` and skipped whole; a chance match that fails to inflate moves
// the search one byte on. The path stands in a quoted Python string, so it must hold no single
// quote or backslash.
std::string ChunkXmlPython(const std::string& chunk)
{
    return R"(
import re, zlib
data = open(')" + chunk + R"(', 'rb').read()[56:]
xml = b''
at = 0
while at + 2 <= len(data):
    if data[at] == 0x78 and ((data[at] << 8) | data[at + 1]) % 31 == 0:
        stream = zlib.decompressobj()
        try:
            xml += stream.decompress(data[at:])
            if stream.eof:
                at = len(data) - len(stream.unused_data)
                continue
        except zlib.error:
            pass
    at += 1
)";
}

int WindowWidth(const std::string& display, unsigned long window)
{
    Display* connection = XOpenDisplay(display.c_str());
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection, window, &attributes);
    XCloseDisplay(connection);
    return attributes.width;
}

void SettleView(const std::string& display, unsigned long host)
{
    // A window gone meanwhile (a dialog a click closed) leaves nothing to ask.
    const unsigned long view = FirstChild(display, host);
    // Only NoAnswer fails the test, a looser demand than SettleHost's Answered, because the view
    // may also close between the search for it and the ping.
    if (view != 0)
        EXPECT_NE(PingWindow(display, view), Ping::NoAnswer) << "the editor hangs";
}

// The host is asked first because it passes the input on: a view asked before that could answer
// without having received it.
void SettleHost(const std::string& display, unsigned long host)
{
    EXPECT_EQ(PingWindow(display, host), Ping::Answered) << "vhost hangs";
    SettleView(display, host);
}

// The position counts from the window's top-left corner. Move and click go in one xdotool call, so
// nothing comes between them.
void ClickAt(const std::string& display, unsigned long window, int x, int y)
{
    RunCommand("DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(window) + " " +
               std::to_string(x) + " " + std::to_string(y) + " click 1");
    // The click taken, and what it changed shown.
    SettleView(display, window);
}

// The form's own coordinates are halved in whole pixels and then shifted. A rect of 10 20 31 40
// with the form at (100, 50) gives (100 + 41 / 2, 50 + 60 / 2) = (120, 80).
std::pair<int, int> Centre(const std::string& form, int id, int left, int top)
{
    const std::vector<int> rect = FormControlRect(form, id);
    return {left + (rect[0] + rect[2]) / 2, top + (rect[1] + rect[3]) / 2};
}

ViewPlace OpenSlotZeroEditor(const std::string& display, unsigned long window)
{
    // The column keeps to the right edge, so the place depends on the window's width: 1000 pixels
    // give left = 1000 - 664 + 7 = 343 and top = 88. The header clicked and the edit view that
    // follows share this corner.
    const ViewPlace view{WindowWidth(display, window) - 664 + 7, 51 + 37};
    const auto [x, y] = Centre("inst_header.form", 1, view.left, view.top);
    ClickAt(display, window, x, y);
    return view;
}

// The button stays down between the separate xdotool calls. Multiplying before dividing makes the
// last step land exactly on the target: a way of 10 pixels passes 1, 3, 5, 6, 8 and 10.
void DragTo(const std::string& display, unsigned long window, int x, int y, int toX, int toY, int button)
{
    const std::string to = "DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(window) + " ";
    RunCommand(to + std::to_string(x) + " " + std::to_string(y) + " mousedown " + std::to_string(button));
    // In steps, each taken by a tick of its own.
    for (int step = 1; step <= 6; ++step) {
        // Waiting before the move lets the editor take the press, or the previous move, by itself;
        // without it several moves could fall into one tick.
        SettleView(display, window);
        RunCommand(to + std::to_string(x + (toX - x) * step / 6) + " " + std::to_string(y + (toY - y) * step / 6));
    }
    SettleView(display, window);
    RunCommand("DISPLAY=" + display + " xdotool mouseup " + std::to_string(button));
    SettleView(display, window);
}

// The start of a shell command, to which the caller adds the arguments. It is for calls that may
// wait without end, such as a search with --sync.
std::string Xdotool(const std::string& display)
{
    return "DISPLAY=" + display + " timeout " + std::to_string(HangCeiling.count()) + " xdotool";
}

unsigned long FindWindow(const std::string& display, pid_t pid, const std::string& name)
{
    // --sync waits for a match to appear, and --all asks that process id and name both match. The
    // name is a regular expression in single quotes. strtoul reads the first id when several are
    // printed and makes 0 of empty output.
    const std::string found = RunCommand(Xdotool(display) + " search --sync --onlyvisible --all --pid " +
                                         std::to_string(pid) + " --name '" + name + "'");
    return std::strtoul(found.c_str(), nullptr, 10);
}

bool WindowGone(const std::string& display, pid_t pid, const std::string& name)
{
    const auto limit = std::chrono::steady_clock::now() + HangCeiling;
    // No --onlyvisible, so a window that is hidden but not destroyed still counts as there.
    // xdotool's search ends with a failure status when nothing matches; since that is the awaited
    // result, "|| true" turns it into success.
    while (RunCommand("DISPLAY=" + display + " xdotool search --all --pid " + std::to_string(pid) + " --name '" +
                      name + "' || true") != "") {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

unsigned long FindEditorWindow(const std::string& display, const EditorRun& run)
{
    // Shown, not only made: vhost shows its window once the plug-in's view
    // inside it has its size, which the view's first opening builds, and
    // restores the state after; its loop runs once both are done.
    const unsigned long host = FindWindow(display, run.Pid(), "^vhost: ");
    // With no window there is nothing to ping; the 0 goes to the caller, who has to check it.
    if (host != 0) {
        EXPECT_EQ(PingWindow(display, host), Ping::Answered) << "vhost hangs";
        SettleView(display, host);
    }
    return host;
}

void WriteFilesQuickJump(const std::string& settingsDir, const std::string& folder)
{
    Path path;
    path.SetFromNativeText(folder.c_str());
    // '%' is the settings file's escape character.
    std::string stored = path.ToStoredText().Text();
    // Stepping 3 on passes the "%25" just written. A smaller step back onto its own '%' would find
    // it again and never end. "a%b" becomes "a%25b".
    for (size_t at = 0; (at = stored.find('%', at)) != std::string::npos; at += 3)
        stored.replace(at, 1, "%25");
    std::filesystem::create_directories(settingsDir + "/user");
    WriteBytes(settingsDir + "/user/settings.conf",
               "[Vantrel2]\nidxLastBrowserPathFiles=dword:00000000\nlastBrowserPathFiles_000=sz:" + stored + "\n");
}

// Works in two stages, first finding the list and then waiting for its first name, each with a
// time limit of its own, so a failing call can take twice the ceiling. Each try overwrites `shot`
// with a new picture.
int WaitForFileRows(const std::string& display, unsigned long window, const std::string& shot)
{
    const std::string grab = "DISPLAY=" + display + " import -silent -window " + std::to_string(window) + " " + shot;
    // The list header's top is 10 rows below the bar between the tree and
    // the list (its colour in form 51), which stands below the browser's
    // tabs under the header strip of 51 rows.
    int header = -1;
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (header < 0 && std::chrono::steady_clock::now() < end) {
        RunCommand(grab);
        // Goes down the pixel column x = 100 from y = 101 to the first pixel of the bar's colour.
        // A bar at y = 110 gives a header at 120; -1 means that it is not drawn yet.
        header = std::atoi(RunPython("from PIL import Image\n"
                                     "im = Image.open('" + shot + "').convert('RGB')\n"
                                     "bar = [y for y in range(101, im.size[1]) "
                                     "if im.getpixel((100, y)) == (0x3A, 0x41, 0x48)]\n"
                                     "print(bar[0] + 10 if bar else -1)\n")
                               .c_str());
        if (header < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (header < 0)
        return -1;
    // Below the header and "..": the folder is revealed on the editor's
    // next ticks, and the first file row then shows its name.
    const int row = header + FileRowHeight + FileRowHeight + FileRowHeight / 2;
    // A name counts as shown once a pixel that is not black stands in the ten rows around the
    // middle, between x = 30 and 119.
    const auto shown = [&] {
        RunCommand(grab);
        return RunPython("from PIL import Image\n"
                         "im = Image.open('" + shot + "').convert('RGB')\n"
                         "print(any(im.getpixel((x, y)) != (0, 0, 0) for x in range(30, 120) for y in range(" +
                         std::to_string(row - 5) + ", " + std::to_string(row + 5) + ")))\n") == "True\n";
    };
    const auto revealed = std::chrono::steady_clock::now() + HangCeiling;
    while (!shown()) {
        if (std::chrono::steady_clock::now() >= revealed)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return row;
}

void DragInSmallSteps(const std::string& display, unsigned long window, int x, int y, int toX, int toY)
{
    const std::string to = "DISPLAY=" + display + " xdotool mousemove --window " + std::to_string(window) + " ";
    RunCommand(to + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    // About 12 pixels a step along the longer axis, but at least 6 steps: 300 pixels take 25
    // steps, while 50 pixels would give 4 and so take 6.
    const int steps = std::max(6, std::max(std::abs(toX - x), std::abs(toY - y)) / 12);
    for (int step = 1; step <= steps; ++step) {
        SettleView(display, window);
        RunCommand(to + std::to_string(x + (toX - x) * step / steps) + " " +
                   std::to_string(y + (toY - y) * step / steps));
    }
    // Held over the target for a few of the editor's ticks.
    for (int tick = 0; tick < 3; ++tick)
        SettleView(display, window);
    RunCommand("DISPLAY=" + display + " xdotool mouseup 1");
    SettleView(display, window);
}

void CopyInstallation(const std::string& folder)
{
    // The installation is looked for beside the built module. The target folder must exist
    // already, and copy throws when it fails or meets a file that is there.
    const std::string installed = std::filesystem::path(ModulePath()).parent_path().string() + "/install";
    std::filesystem::copy(installed, folder + "/install", std::filesystem::copy_options::recursive);
}

int SaveStartState(const std::string& folder)
{
    // The note lasts 120 of 480 ticks per beat, 0.125 seconds at MIDI's default tempo. "start.vqm"
    // must be in the folder before the call; a result of 0 means that the render succeeded.
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=60, velocity=0, time=120))\n"
              "song.save('" + folder + "/note.mid')\n");
    return std::system(("'" + HostProgram() + "' --quiet --multi '" + folder + "/start.vqm' --save-state '" +
                        folder + "/start.chunk' '" + folder + "/note.mid' '" + folder + "/note.wav'")
                           .c_str());
}
