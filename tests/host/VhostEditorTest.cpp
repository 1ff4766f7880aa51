#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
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

extern char** environ;

namespace {

// vhost --editor started beside the test, on a display or without one.
class EditorRun {
public:
    EditorRun(const std::string& display, const std::vector<std::string>& arguments, const std::string& errors,
              const std::vector<std::string>& environment = {})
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
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~EditorRun()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }

    // The exit status, or -1 when it has not ended within the time.
    int Wait(std::chrono::seconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// What a window manager sends when the user presses the close button.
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
    XSendEvent(connection, window, False, NoEventMask, &message);
    XSync(connection, False);
    XCloseDisplay(connection);
}

uint32_t SizeField(const std::string& chunk)
{
    return uint8_t(chunk[0]) | uint8_t(chunk[1]) << 8 | uint8_t(chunk[2]) << 16 | uint32_t(uint8_t(chunk[3])) << 24;
}

} // namespace

TEST(VhostEditor, WithoutADisplayItSaysSoAndFails)
{
    std::string folder = TestFolder("vhost_editor_no_display");
    EditorRun run("", {"--seconds", "30", "--save-state", folder + "/state.chunk"}, folder + "/errors");
    EXPECT_EQ(run.Wait(std::chrono::seconds(30)), 1);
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
    EXPECT_EQ(timed.Wait(std::chrono::seconds(60)), 0) << ReadBytes(folder + "/a.errors");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, 1.0);
    // The render thread played the plug-in at the clock's pace meanwhile:
    // about a second of blocks, never more than the run's time allows.
    const std::string errors = ReadBytes(folder + "/a.errors");
    const size_t line = errors.rfind('\n', errors.find(" blocks of ")) + 1;
    long long blocks = -1;
    int frames = 0;
    EXPECT_EQ(std::sscanf(errors.c_str() + line, "vhost: %lld blocks of %d frames rendered", &blocks, &frames), 2)
        << errors;
    EXPECT_EQ(frames, 512);
    EXPECT_GE(blocks * 512, 44100 / 2);
    EXPECT_LE(double(blocks - 1) * 512, elapsed * 44100);
    std::string first = ReadBytes(folder + "/a.chunk");
    ASSERT_GE(first.size(), 56u);
    EXPECT_EQ(SizeField(first), first.size());

    EditorRun closed(display, {"--state", folder + "/a.chunk", "--install-dir", folder + "/install", "--save-state",
                               folder + "/b.chunk"},
                     folder + "/b.errors");
    std::string found = RunCommand("DISPLAY=" + display + " timeout 60 xdotool search --sync --pid " +
                                   std::to_string(closed.Pid()));
    unsigned long window = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(window, 0u) << found;
    EXPECT_EQ(RunCommand("DISPLAY=" + display + " xdotool getwindowname " + std::to_string(window)), "vhost: Vantrel2\n");
    EXPECT_EQ(closed.Wait(std::chrono::seconds(1)), -1) << "it waits for its window";
    SendCloseRequest(display, window);
    EXPECT_EQ(closed.Wait(std::chrono::seconds(30)), 0) << ReadBytes(folder + "/b.errors");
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
        EXPECT_EQ(run.Wait(std::chrono::seconds(30)), 1);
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
            RunCommand("DISPLAY=" + display + " timeout 60 xdotool search --sync --pid " + std::to_string(run.Pid()));
        ASSERT_NE(std::strtoul(found.c_str(), nullptr, 10), 0u) << found;
        kill(run.Pid(), signal);
        EXPECT_EQ(run.Wait(std::chrono::seconds(30)), 0) << ReadBytes(folder + "/errors");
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
    EXPECT_EQ(run.Wait(std::chrono::seconds(30)), 1);
    std::string errors = ReadBytes(folder + "/errors");
    EXPECT_EQ(errors.rfind("vhost: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("headless"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder + "/state.chunk"));
}

// Another program may end the window: destroy it, or cut vhost's
// connection to the server off (as a window manager's "kill" does). Either
// ends the editor as a close request does.
TEST(VhostEditor, AWindowEndedByAnotherProgramEndsItWithTheStateSaved)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string folder = TestFolder("vhost_editor_ended");
    std::filesystem::create_directories(folder + "/install");
    for (bool killClient : {false, true}) {
        SCOPED_TRACE(killClient ? "connection cut off" : "window destroyed");
        const std::string saved = folder + (killClient ? "/killed.chunk" : "/destroyed.chunk");
        EditorRun run(display, {"--install-dir", folder + "/install", "--save-state", saved}, folder + "/errors");
        std::string found =
            RunCommand("DISPLAY=" + display + " timeout 60 xdotool search --sync --pid " + std::to_string(run.Pid()));
        unsigned long window = std::strtoul(found.c_str(), nullptr, 10);
        ASSERT_NE(window, 0u) << found;
        Display* other = XOpenDisplay(display.c_str());
        ASSERT_NE(other, nullptr);
        if (killClient)
            XKillClient(other, window);
        else
            XDestroyWindow(other, window);
        XSync(other, False);
        XCloseDisplay(other);
        EXPECT_EQ(run.Wait(std::chrono::seconds(30)), 0) << ReadBytes(folder + "/errors");
        std::string chunk = ReadBytes(saved);
        ASSERT_GE(chunk.size(), 56u);
        EXPECT_EQ(SizeField(chunk), chunk.size());
    }
}
