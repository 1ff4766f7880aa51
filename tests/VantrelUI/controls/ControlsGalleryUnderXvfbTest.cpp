// The gallery program of the custom controls on this process's own Xvfb,
// tried as a person would: xdotool draws a line over the step editor with
// the right button and drags the first surround source below the centre;
// the records the program prints carry the line's step values and the
// source below the centre with the others on its circle; closed by the
// close box, the program saves its window with import as a PNG of the
// window's size.
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"

// Xlib's macros (None, Bool) must come after the test framework's headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace GalleryOnXTesting {

// A printed line: its type name and its key=value words.
struct Line {
    std::string type;
    std::map<std::string, std::string> words;
    bool Has(const std::string& key) const { return words.count(key) != 0; }
    int Int(const std::string& key) const { return Has(key) ? std::stoi(words.at(key)) : -1; }
    double Real(const std::string& key) const { return Has(key) ? std::stod(words.at(key)) : NAN; }
};

Line Parse(const std::string& text)
{
    Line line;
    std::istringstream in(text);
    in >> line.type;
    for (std::string word; in >> word;) {
        size_t equals = word.find('=');
        if (equals != std::string::npos)
            line.words[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return line;
}

// The gallery started on the display, its standard output read line by
// line; killed with the object when it has not ended.
class GalleryRun {
public:
    GalleryRun(const std::string& display, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> words{CONTROLS_GALLERY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables{"DISPLAY=" + display};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            std::string text = *variable;
            if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("VANTREL_WINDOW=", 0) != 0)
                variables.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        output_ = ends[0];
    }
    ~GalleryRun()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }

    // Reads lines until one satisfies the condition (answered) or the
    // time is over (an empty line), by default a hang's ceiling. Every line read is kept.
    template <class Condition>
    Line WaitFor(Condition condition, std::chrono::seconds limit = HangCeiling)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (next_ < lines.size()) {
                const Line& line = lines[next_++];
                if (condition(line))
                    return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd descriptor{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&descriptor, 1, int(left.count())) <= 0)
                return {};
            char bytes[4096];
            ssize_t n = read(output_, bytes, sizeof bytes);
            if (n <= 0)
                return {};
            pending_.append(bytes, size_t(n));
            for (size_t newline; (newline = pending_.find('\n')) != std::string::npos;) {
                lines.push_back(Parse(pending_.substr(0, newline)));
                pending_.erase(0, newline + 1);
            }
        }
    }

    // The exit status, or -1 when it has not ended within the time.
    int Wait(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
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

    std::vector<Line> lines;

private:
    pid_t pid_ = -1;
    int output_ = -1;
    size_t next_ = 0;
    std::string pending_;
};

// What a window manager sends when the user presses the close box.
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

// The width and height a PNG file's header gives, big-endian after the
// signature and the header chunk's length and name; 0 × 0 for another file.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes)
{
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto field = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {field(16), field(20)};
}

} // namespace GalleryOnXTesting

TEST(ControlsGalleryOnX, XdotoolDrawsAStepLineAndDragsASourceBelowTheCentreAndTheWindowIsSaved)
{
    using namespace GalleryOnXTesting;
    const std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    const std::string screenshot = std::string(VANTREL_SCREENSHOTS) + "/controls.png";
    std::filesystem::create_directories(VANTREL_SCREENSHOTS);
    std::filesystem::remove(screenshot);
    // The time is a bound for a run that goes wrong; the close box ends it.
    GalleryRun run(display, {"--seconds", "60", "--screenshot", screenshot});

    const Line window = run.WaitFor([](const Line& l) { return l.type == "window"; });
    ASSERT_EQ(window.type, "window") << "the gallery shows no window";
    const Line steps = run.WaitFor([](const Line& l) { return l.type == "StepEditor" && l.Has("steps"); });
    ASSERT_EQ(steps.Int("steps"), 16);
    const Line field = run.WaitFor([](const Line& l) { return l.type == "SurroundEditor" && l.Has("mode"); });
    ASSERT_EQ(field.Int("mode"), 2);
    ASSERT_EQ(field.Int("sources"), 4);
    const Line first = run.WaitFor([](const Line& l) { return l.type == "SurroundEditor" && l.Int("source") == 0; });
    ASSERT_TRUE(first.Has("pointX"));
    EXPECT_LT(first.Real("y"), 0.5) << "the first source starts above the centre";

    const std::string w = window.words.at("id");
    auto at = [&](int x, int y) {
        return " mousemove --sync --window " + w + " " + std::to_string(x) + " " + std::to_string(y);
    };
    auto xdotool = [&](const std::string& commands) { RunCommand("DISPLAY=" + display + " xdotool" + commands); };

    // A line with the right button from step 2 at 0 (the centre row of
    // the bipolar editor) to step 6 at 1 (its top row).
    const int left = steps.Int("left"), top = steps.Int("top"), bottom = steps.Int("bottom");
    const int stepWidth = (steps.Int("right") - left) / 16, centreRow = top + (bottom - top) / 2;
    xdotool(at(left + 2 * stepWidth + stepWidth / 2, centreRow) + " mousedown 3" +
            at(left + 6 * stepWidth + stepWidth / 2, top) + " mouseup 3");
    const Line summary = run.WaitFor([](const Line& l) { return l.type == "StepEditor" && l.Has("range"); });
    ASSERT_EQ(summary.type, "StepEditor") << "no line was written";
    EXPECT_EQ(summary.Int("step"), 2);
    EXPECT_EQ(summary.Real("value"), 0.0);
    EXPECT_EQ(summary.Int("endStep"), 6);
    EXPECT_EQ(summary.Real("endValue"), 1.0);
    std::vector<std::pair<int, double>> written;
    for (const Line& l : run.lines)
        if (l.type == "StepEditor" && l.Has("cause") && !l.Has("range")) {
            EXPECT_EQ(l.Int("cause"), 1000) << "written by the button's release";
            written.emplace_back(l.Int("step"), l.Real("value"));
        }
    EXPECT_EQ(written, (std::vector<std::pair<int, double>>{{2, 0.0}, {3, 0.25}, {4, 0.5}, {5, 0.75}, {6, 1.0}}));

    // The first source pressed where it is drawn, dragged below the middle
    // of the field (the middle of the editor's rectangle, whatever the
    // pictures' margins) to 0.9 of its height, and let go.
    const int x = first.Int("pointX"), y = first.Int("pointY");
    const int middle = (field.Int("left") + field.Int("right")) / 2;
    const int below = field.Int("top") + (field.Int("bottom") - field.Int("top")) * 9 / 10;
    xdotool(at(x, y) + " mousedown 1" + at((x + middle) / 2, (y + below) / 2) + at(middle, below) + " mouseup 1");
    // Each move reports every source in order; the last report is the
    // arrangement the drag left.
    run.WaitFor([](const Line& l) { return l.type == "SurroundEditor" && l.Int("source") == 0 && l.Real("y") > 0.8; });
    run.WaitFor([](const Line& l) { return l.type == "SurroundEditor" && l.Int("source") == 3; });
    std::vector<Line> last;
    for (const Line& l : run.lines)
        if (l.type == "SurroundEditor" && l.Has("cause")) {
            EXPECT_EQ(l.Int("cause"), 1001) << "reported by a move";
            last.push_back(l);
        }
    ASSERT_GE(last.size(), 4u) << "the drag moved nothing";
    last.erase(last.begin(), last.end() - 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(last[size_t(i)].Int("source"), i);
    EXPECT_NEAR(last[0].Real("x"), 0.5, 0.01);
    EXPECT_GT(last[0].Real("y"), 0.8) << "source 1 below the centre";
    // The others a quarter turn apart on its circle about the centre: left
    // of the centre, above it, right of it.
    const double r = last[0].Real("y") - 0.5;
    const double expected[][2] = {{0.5 - r, 0.5}, {0.5, 0.5 - r}, {0.5 + r, 0.5}};
    for (int i = 1; i < 4; ++i) {
        EXPECT_NEAR(last[size_t(i)].Real("x"), expected[i - 1][0], 0.01) << "source " << i + 1;
        EXPECT_NEAR(last[size_t(i)].Real("y"), expected[i - 1][1], 0.01) << "source " << i + 1;
    }

    SendCloseRequest(display, std::stoul(w));
    EXPECT_EQ(run.Wait(HangCeiling), 0) << "the close box ends the gallery, its window saved";
    EXPECT_EQ(PngSize(ReadBytes(screenshot)), (std::pair<uint32_t, uint32_t>{560, 460}));
}
