#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void End(pid_t& pid, int signal)
{
    if (pid <= 0)
        return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts Xvfb and answers its display name, or "" with `pid` left at -1.
std::string Start(pid_t& pid)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "";
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // A test that crashes takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(pipeEnds[0]);
        // Its notes on the display numbers it tried in vain are no failure.
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        std::string fd = std::to_string(pipeEnds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return "";
    }
    // The server writes its display number once it listens.
    std::string number;
    pollfd descriptor{pipeEnds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&descriptor, 1, 10000) > 0) {
        char bytes[16];
        ssize_t n = read(pipeEnds[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        number.append(bytes, size_t(n));
    }
    close(pipeEnds[0]);
    if (number.find('\n') == std::string::npos) {
        End(pid, SIGTERM);
        return "";
    }
    return ":" + number.substr(0, number.find('\n'));
}

pid_t sessionPid = -1;
std::string sessionDisplay;

void EndSession() { End(sessionPid, SIGTERM); }

} // namespace

std::string XvfbDisplay()
{
    if (sessionDisplay.empty() && sessionPid < 0) {
        sessionDisplay = Start(sessionPid);
        if (sessionPid > 0)
            std::atexit(&EndSession);
    }
    EXPECT_FALSE(sessionDisplay.empty()) << "Xvfb did not start";
    return sessionDisplay;
}

XvfbServer::XvfbServer() : display_(Start(pid_)) { EXPECT_FALSE(display_.empty()) << "Xvfb did not start"; }

XvfbServer::~XvfbServer() { End(pid_, SIGTERM); }

void XvfbServer::Kill() { End(pid_, SIGKILL); }
