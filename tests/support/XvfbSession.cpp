#include "tests/support/XvfbSession.h"

#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

// The descriptor the server writes its display number to.
constexpr int DisplayNumberDescriptor = 3;

// Between fork and exec in a process with threads: only calls that are
// safe there. The server gets stdin, stdout, a quiet stderr and the display
// number's pipe, none of the test's other descriptors.
[[noreturn]] void ExecServer(pid_t parent, int displayWrite)
{
    // A test that crashes takes its server with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    if (displayWrite != DisplayNumberDescriptor)
        dup2(displayWrite, DisplayNumberDescriptor);
    else
        fcntl(DisplayNumberDescriptor, F_SETFD, 0);
    // Its notes on the display numbers it tried in vain are no failure.
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0 && quiet != STDERR_FILENO)
        dup2(quiet, STDERR_FILENO);
    close_range(DisplayNumberDescriptor + 1, ~0u, CLOSE_RANGE_CLOEXEC);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
}

void End(pid_t& pid, int& keeper, int signal)
{
    if (pid > 0) {
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (keeper >= 0) {
        close(keeper);
        keeper = -1;
    }
}

// Starts Xvfb and answers its display name, or "" with `pid` left at -1.
// The server's death signal follows the thread that forked it, not the
// process: a thread of its own forks it and stays until `keeper` is closed
// (when the server has ended), so that a test thread that ends first
// cannot take the server with it.
std::string Start(pid_t& pid, int& keeper)
{
    int displayPipe[2], keeperPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0)
        return "";
    if (pipe2(keeperPipe, O_CLOEXEC) != 0) {
        close(displayPipe[0]);
        close(displayPipe[1]);
        return "";
    }
    std::promise<pid_t> forked;
    std::future<pid_t> child = forked.get_future();
    std::thread([forked = std::move(forked), displayWrite = displayPipe[1], stay = keeperPipe[0]]() mutable {
        const pid_t parent = getpid();
        const pid_t server = fork();
        if (server == 0)
            ExecServer(parent, displayWrite);
        forked.set_value(server);
        char byte;
        while (read(stay, &byte, 1) < 0 && errno == EINTR) {
        }
        close(stay);
    }).detach();
    pid = child.get();
    keeper = keeperPipe[1];
    close(displayPipe[1]);
    if (pid < 0) {
        close(displayPipe[0]);
        End(pid, keeper, SIGTERM);
        return "";
    }
    // The server writes its display number once it listens.
    std::string number;
    pollfd descriptor{displayPipe[0], POLLIN, 0};
    const int ceiling = int(std::chrono::duration_cast<std::chrono::milliseconds>(HangCeiling).count());
    while (number.find('\n') == std::string::npos && poll(&descriptor, 1, ceiling) > 0) {
        char bytes[16];
        ssize_t n = read(displayPipe[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        number.append(bytes, size_t(n));
    }
    close(displayPipe[0]);
    if (number.find('\n') == std::string::npos) {
        End(pid, keeper, SIGTERM);
        return "";
    }
    return ":" + number.substr(0, number.find('\n'));
}

pid_t sessionPid = -1;
int sessionKeeper = -1;
std::string sessionDisplay;

void EndSession() { End(sessionPid, sessionKeeper, SIGTERM); }

} // namespace

std::string XvfbDisplay()
{
    if (sessionDisplay.empty() && sessionPid < 0) {
        sessionDisplay = Start(sessionPid, sessionKeeper);
        if (sessionPid > 0)
            std::atexit(&EndSession);
    }
    EXPECT_FALSE(sessionDisplay.empty()) << "Xvfb did not start";
    return sessionDisplay;
}

int XvfbServerProcess() { return sessionPid; }

XvfbServer::XvfbServer() : display_(Start(pid_, keeper_)) { EXPECT_FALSE(display_.empty()) << "Xvfb did not start"; }

XvfbServer::~XvfbServer() { End(pid_, keeper_, SIGTERM); }

void XvfbServer::Kill()
{
    // A killed server cannot remove its socket file, as one that ends on
    // a signal it catches does. While it lives no other server can hold its
    // display number, so the file is its own to remove; its clients keep
    // their connections until the kill breaks them.
    if (pid_ > 0 && display_.size() > 1)
        std::remove(("/tmp/.X11-unix/X" + display_.substr(1)).c_str());
    End(pid_, keeper_, SIGKILL);
}
